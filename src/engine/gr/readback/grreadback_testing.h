// What the frame system's and the controls' tests read back of the
// graphics they drew: the real front end on the recording back end, with
// the models each render call was given (seen through the device's render
// watch), per frame, and queries of the front end's own objects. It defines
// nothing of gr.h. Linked as engine_gr_readback; never in the product.
//
// A frame ends at the back end's present: the frames are cut where the
// recording log holds one. Each drawn model keeps the rectangle its
// vertices cover after the model's world transform and its view: for the
// frame system's models that is the screen rectangle in UI units. Text
// models of the test font (fnt/grfontfixed_testing.h), which this library
// registers, carry their string.
#pragma once

#include "engine/gr/fnt/grfontfixed_testing.h"
#include "engine/gr/gr.h"
#include "engine/gr/record/grrecord_testing.h"

#include <cstdint>
#include <string>
#include <vector>

enum GrReadbackKind : uint32_t {
    GR_READBACK_DEVICE,
    GR_READBACK_TEXTURE,
    GR_READBACK_MATERIAL,
    GR_READBACK_GEOSET,
    GR_READBACK_MODEL,
    GR_READBACK_FONT,
    GR_READBACK_IMAGE,
    GR_READBACK_LIGHT,
    GR_READBACK_LIGHT_ZONE,
    GR_READBACK_KINDS,
};

// Objects of that kind alive now: texture data objects (a solid
// material's own texture counts), shared materials, fixed fonts, image bits
// not freed.
uint32_t GrReadbackLiveCount(GrReadbackKind kind);
// Every live object but devices; 0 after a clean shutdown.
uint32_t GrReadbackLiveObjects();
// What of that is still alive, for a failing leak check.
std::string GrReadbackDescribeLive();

// The device the frame system is given, a real one on the recording back
// end; it is the current device, and its render calls are watched.
HGrDevice GrReadbackDeviceCreate();
// Forgets the frames, the logs, the transforms and every setting (not the
// objects), and frees the memory they held; the adapter's capability flags
// (GrTestSetCaps) go back to 0. This and GrReadbackDeviceCreate start the file
// layer and register the image library's and the front end's conversions
// first, once, as a program's start-up does (GrTestingStartFileLayer,
// ImgRegisterAll, GrRegisterAll).
void GrReadbackReset();
// Writes a one-level "ARGB 8888" TGA file (whatever its name's extension)
// of dims filled with argb but for its first pixel (first), for tests whose
// art must exist on disk; false when it cannot be written.
bool GrReadbackWriteArtFile(const std::string& path, GrDims dims, uint32_t argb, uint32_t first);

struct GrReadbackRect {
    float left, bottom, right, top;
    bool operator==(const GrReadbackRect& other) const {
        return left == other.left && bottom == other.bottom && right == other.right && top == other.top;
    }
};

// A model as it was drawn.
struct GrReadbackDrawn {
    HGrModel model;            // the handle passed in (may be closed since)
    const void* object;        // the model object, stable while it lives
    GrViewport viewport;
    GrReadbackRect rect;           // empty models: all 0
    uint32_t call;             // which GrDeviceRenderModels of the frame drew it
    uint32_t color;            // ARGB: a solid material's asked colour, else the first texel
    uint32_t alpha;
    uint32_t visible;
    uint32_t tag;
    std::u16string text;       // text models only
    const void* lightZone;     // the zone bound to the model, or null
    uint32_t lightsOn;         // enabled lights of that zone when it was drawn
    uint32_t hazeFar;          // the haze setting's far distance when it was drawn (0: off)
};
struct GrReadbackFrame {
    std::vector<GrReadbackDrawn> drawn;
    std::vector<GrViewport> viewports;   // every viewport the device sent in it, in order
    uint32_t renderCalls = 0;
    uint32_t clears = 0;
    std::vector<uint32_t> clearFlags;   // of every GrDeviceClear, in order
};

// A picture of a drawn frame for people reading a failure: each visible
// model's rect filled with its colour, blended by its alpha, on a
// width x height image of UI units (y upward), written as a binary PPM.
// Tests never compare its pixels. False when the file cannot be written.
bool GrReadbackWritePpm(const GrReadbackFrame& frame, const char* path, uint32_t width, uint32_t height);

// The frames the device presented, oldest first (the last 16), and the one
// being recorded.
const std::vector<GrReadbackFrame>& GrReadbackFrames();
const GrReadbackFrame& GrReadbackCurrentFrame();
uint32_t GrReadbackEndFrameCount();

// Model, texture and cursor read-back. A model's rect is its vertices
// after its world transform (0) and, once GrModelSetView bound one, the
// view.
const void* GrReadbackModelObject(HGrModel model);
GrReadbackRect GrReadbackModelRect(HGrModel model);
std::u16string GrReadbackModelText(HGrModel model);
uint32_t GrReadbackModelCacheCount(HGrModel model);
uint32_t GrReadbackModelLayer(HGrModel model);
// The vertices and indices of the model's geosets, one after another.
std::vector<GrVertexXyzUv> GrReadbackModelVertices(HGrModel model);
std::vector<uint16_t> GrReadbackModelIndices(HGrModel model);

// What a material was made of. Equal materials are one shared object, and
// the sort order is the one the material resolved (2 opaque, 11
// translucent for the default 0).
struct GrReadbackMaterialInfo {
    const void* object;               // the material object
    uint32_t color;                   // solid materials: the colour asked for
    std::vector<const void*> textures;       // the texture objects, in layer order
    std::vector<std::string> textureNames;   // the file of each while it has one, or empty
    std::vector<uint32_t> texOps;
    std::vector<uint32_t> layerFlags;
    uint32_t flags;
    uint32_t sortOrder;
};
GrReadbackMaterialInfo GrReadbackMaterial(HGrMaterial material);
GrReadbackMaterialInfo GrReadbackModelMaterial(HGrModel model, uint32_t submodel = 0);
// A pixel of level 0 of a 2-D texture, as ARGB, named by its object
// (GrReadbackMaterialInfo, GrReadbackCursor) or handle; pending loads and blits are
// finished first.
uint32_t GrReadbackTextureObjectPixel(const void* texture, uint32_t x, uint32_t y);
uint32_t GrReadbackTexturePixel(HGrTexture texture, uint32_t x, uint32_t y);
GrDims GrReadbackTextureDims(HGrTexture texture);
// Writes a pixel of level 0 of an "ARGB 8888" texture (its own data
// first when others share it); the back end re-reads it.
void GrReadbackTextureSetPixel(HGrTexture texture, uint32_t x, uint32_t y, uint32_t argb);

const void* GrReadbackModelLightZone(HGrModel model);
// Whether GrModelSetView bound a view to the model.
bool GrReadbackModelHasView(HGrModel model);

// The device's cursor: its texture, the hot spot of the last cursor
// command and how many the device sent.
struct GrReadbackCursor {
    const void* texture;       // the texture object, null when hidden
    GrPoint hotSpot;
    uint32_t calls;
};
GrReadbackCursor GrReadbackGetCursor();

