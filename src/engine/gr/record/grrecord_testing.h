// What the front end holds, read back for tests that run it on the
// recording back end, and the recording adapter's answers those tests set.
// It reads the front end's own objects and the back end's log; it defines
// nothing of gr.h, so any program of the front end may link it. Linked as
// engine_gr_record_testing; never in the product.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>
#include <string>
#include <vector>

enum GrTestKind : uint32_t {
    GR_TEST_DEVICE,
    GR_TEST_TEXTURE,   // texture data objects, 2-D and cube
    GR_TEST_MATERIAL,
    GR_TEST_GEOSET,
    GR_TEST_MODEL,
    GR_TEST_LIGHT,
    GR_TEST_LIGHT_ZONE,
    GR_TEST_KINDS,
};

// Objects of that kind alive now.
uint32_t GrTestLiveCount(GrTestKind kind);
// Every live object but devices; 0 once a test released what it made.
uint32_t GrTestLiveObjects();
// What of that is still alive, for a failing leak check.
std::string GrTestDescribeLive();

// A device on the recording back end, the current device.
HGrDevice GrTestDeviceCreate();
// The device of a fuzz target: made by the first call, after the image
// readers are registered and the back end reset, and kept for the process.
HGrDevice GrTestFuzzDevice();
// Forgets the back end's log and the transforms; while no device is left,
// the back end's settings and the frame counters too.
void GrTestReset();

// A model's geometry: the vertices and indices of its geosets (of the
// x, y, z, u, v format), one after another; and its layer.
std::vector<GrVertexXyzUv> GrTestModelVertices(HGrModel model);
std::vector<uint16_t> GrTestModelIndices(HGrModel model);
uint32_t GrTestModelLayer(HGrModel model);
// The positions of a model's vertices in any format that starts with one,
// geoset by geoset, with the number of submodels.
std::vector<GrVector3> GrTestModelPositions(HGrModel model, uint32_t* submodels = nullptr);

// A texture's creation flags and size (of level 0).
uint32_t GrTestTextureFlags(HGrTexture texture);
GrDims GrTestTextureDims(HGrTexture texture);

// What a submodel's material was made of: its textures (the texture
// objects, in layer order) and, for a layered material, the layers'
// operations and flags.
struct GrTestMaterialInfo {
    std::vector<const void*> textures;
    std::vector<uint32_t> texOps;
    std::vector<uint32_t> layerFlags;
    uint32_t flags;
    uint32_t sortOrder;
};
GrTestMaterialInfo GrTestModelMaterial(HGrModel model, uint32_t submodel = 0);

// What a light holds now.
struct GrTestLightInfo {
    const void* zone;     // the zone object
    uint32_t type;
    float diffuse[3];     // blue, green, red: the colour's bytes x intensity / 255
    float ambient[3];
    GrVector3 vector;     // the normalised direction, or the position
    uint32_t enabled;
};
GrTestLightInfo GrTestLight(HGrLight light);
// Every light alive, oldest first.
std::vector<GrTestLightInfo> GrTestLiveLights();
const void* GrTestLightZoneObject(HGrLightZone zone);
uint32_t GrTestLightZoneFlags(HGrLightZone zone);

// Saves not yet popped: of a transform kind, and of the current device's
// haze settings above the first one.
uint32_t GrTestTransformDepth(uint32_t kind);
uint32_t GrTestHazeDepth();

// The input method commands the back end ran, oldest first (until the log
// is cleared).
struct GrTestImeCommand {
    uint32_t command, arg1, arg2;
};
std::vector<GrTestImeCommand> GrTestImeCommands();

// What the back end was given to draw: the draw items of the draw batches
// in the log (a submodel each), in the order it drew them, frame by frame.
struct GrTestDrawItem {
    uint32_t modelId;
    const void* model;   // the model object under that id now, or null
    uint32_t submodel;
    uint32_t argb;
    uint32_t viewId;
};
struct GrTestDrawnFrame {
    std::vector<GrTestDrawItem> items;
    bool presented;   // the device ended it (the frame end's present)
};
// Every frame of the log, oldest first; the last is the one being drawn
// (not presented) when anything came after the last present.
std::vector<GrTestDrawnFrame> GrTestDrawnFrames();

// Whether the back end accepts a device's settings from now on.
void GrTestSetValidate(uint32_t result);
// The capability flags the recording adapter reports from now on.
void GrTestSetCaps(uint32_t caps);
