// The entry points that make a model from a file name.
#include "engine/model/inst/mdlinst.h"
#include "engine/model/load/mdlload.h"

#include "core/error/error.h"

HModel ModelCreate(const char16_t* fileName, const GrVector3* position, uint32_t flags,
                   const HGrTexture* blitTextures) {
    ASSERT_MSG(fileName, "fileName");
    CMdlGeometryRecord* geom = nullptr;
    CMdlSkeletonRecord* skel = nullptr;
    HHandle file = nullptr;
    // The loader hands out the records, read now or found in the cache, and
    // keeps the file open until the build is done with it.
    ModelFileLoad(fileName, &geom, &skel, &file);
    HModel model = ModelCreateFromRecords(geom, skel, position, flags, blitTextures);
    HandleCloseSafe(file);
    return model;
}

HModel ModelCreatePlain(const char16_t* fileName, const GrVector3* position) {
    return ModelCreate(fileName, position, 0, nullptr);
}
