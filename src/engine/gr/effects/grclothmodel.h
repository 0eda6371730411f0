// What cloth and clouds read of the graphics model that carries them (tag
// 'grmd', DDI id type 5): its stamp, a submodel's transform palette and
// geometry, and a transform by index. The graphics models install these
// readers in the front end's start-up (GrRegisterAll); tests install their
// own over them. Without a reader cloth does not step and mesh emitters emit
// from their paths.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

struct GrMatrix;
class CGrIdObject;
class CRefObject;

struct GrModelReader {
    // GrModelGetStamp: the word kept with the combined transforms.
    uint32_t (*getStamp)(CRefObject* model);
    uint32_t (*getSubmodelCount)(CRefObject* model);
    // IGrModelGetSubmodelTransforms: the submodel's world palette, brought
    // up to date first.
    void (*getSubmodelTransforms)(CRefObject* model, uint32_t submodel, uint32_t* count,
                                  const GrMatrix** transforms);
    // IGrModelGetSubmodelGeometry: the geometry the submodel draws now (a
    // geoset, DDI type 4, or drawable geometry, type 2).
    CGrIdObject* (*getSubmodelGeometry)(CRefObject* model, uint32_t submodel);
    // IGrModelGetWorldTransform: the combined transform that holds a world
    // index, or null when the model has no such index.
    const GrMatrix* (*getWorldTransform)(CRefObject* model, uint32_t index);
};

// Null uninstalls.
void IGrModelReaderSet(const GrModelReader* reader);
const GrModelReader* IGrModelReaderGet();
// The model object behind a handle (tag 'grmd', DDI type 5), or null for a
// null handle.
CRefObject* IGrModelReaderResolve(HGrModel model);
