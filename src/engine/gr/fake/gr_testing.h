// The recording fake of part of gr.h for the tests of the frame system and
// the controls: its own textures, materials, geosets and
// models on real handles, with what the tests read back; the device is the
// real one on the recording back end, and what the front end holds of its
// own is read through grrecord_testing.h. Linked as engine_gr_fake; never
// in the product.
//
// Objects are counted per kind while they live, so a test can end with a
// leak check. Drawn models are kept per frame (GrDeviceEndFrame closes one)
// with the rectangle their vertices cover after the model's world transform:
// for the frame system's models that is the screen rectangle in UI units.
// Text models of the test font (fnt/grfontfixed_testing.h), which the fake
// registers, carry their string. ARGB8888 textures keep real pixels, on
// which blits copy or blend; DXT1 textures keep their decoded pixels too. A
// shared copy of a modifiable texture (flag 0x40) is a copy of its own;
// files loaded as cursors (flag 0x4) are 32 x 32.
#pragma once

#include "engine/gr/fnt/grfontfixed_testing.h"
#include "engine/gr/gr.h"
#include "engine/gr/record/grrecord_testing.h"

#include <cstdint>
#include <string>
#include <vector>

enum GrFakeKind : uint32_t {
    GR_FAKE_DEVICE,
    GR_FAKE_TEXTURE,
    GR_FAKE_MATERIAL,
    GR_FAKE_GEOSET,
    GR_FAKE_MODEL,
    GR_FAKE_FONT,
    GR_FAKE_IMAGE,
    GR_FAKE_LIGHT,
    GR_FAKE_LIGHT_ZONE,
    GR_FAKE_KINDS,
};

// Objects of that kind alive now (image bits: blocks not freed).
uint32_t GrFakeLiveCount(GrFakeKind kind);
// Every live object but devices; 0 after a clean shutdown.
uint32_t GrFakeLiveObjects();
// What of that is still alive, for a failing leak check.
std::string GrFakeDescribeLive();

// The device the frame system is given, a real one on the recording back
// end; it is the current device. Its frame ends close the fake's frames.
HGrDevice GrFakeDeviceCreate();
// Forgets the logs, the transforms and every setting (not the objects),
// and frees the memory they held; the adapter's capability flags
// (GrTestSetCaps) go back to 0.
void GrFakeReset();
// GrTextureCreateFromFile fails for this name from now on.
void GrFakeFailFile(const char* fileName);

struct GrFakeRect {
    float left, bottom, right, top;
    bool operator==(const GrFakeRect& other) const {
        return left == other.left && bottom == other.bottom && right == other.right && top == other.top;
    }
};

// A model as it was drawn.
struct GrFakeDrawn {
    HGrModel model;            // the handle passed in (may be closed since)
    const void* object;        // the model object, stable while it lives
    GrViewport viewport;
    GrFakeRect rect;           // empty models: all 0
    uint32_t call;             // which GrDeviceRenderModels of the frame drew it
    uint32_t color;            // ARGB: a solid material's colour, else the first texel
    uint32_t alpha;
    uint32_t visible;
    uint32_t tag;
    std::u16string text;       // text models only
    const void* lightZone;     // the zone bound to the model, or null
    uint32_t lightsOn;         // enabled lights of that zone when it was drawn
    uint32_t hazeFar;          // the haze setting's far distance when it was drawn (0: off)
};
struct GrFakeFrame {
    std::vector<GrFakeDrawn> drawn;
    std::vector<GrViewport> viewports;   // every viewport the device sent in it, in order
    uint32_t renderCalls = 0;
    uint32_t clears = 0;
    std::vector<uint32_t> clearFlags;   // of every GrDeviceClear, in order
};

// A picture of a drawn frame for people reading a failure: each visible
// model's rect filled with its colour, blended by its alpha, on a
// width x height image of UI units (y upward), written as a binary PPM.
// Tests never compare its pixels. False when the file cannot be written.
bool GrFakeWritePpm(const GrFakeFrame& frame, const char* path, uint32_t width, uint32_t height);

// The frames closed by GrDeviceEndFrame, oldest first (the last 16), and
// the one being recorded.
const std::vector<GrFakeFrame>& GrFakeFrames();
const GrFakeFrame& GrFakeCurrentFrame();
uint32_t GrFakeEndFrameCount();

// Model, texture and cursor read-back. A model's rect is its vertices
// after its world transform and, once GrModelSetView bound one, the view.
const void* GrFakeModelObject(HGrModel model);
GrFakeRect GrFakeModelRect(HGrModel model);
std::u16string GrFakeModelText(HGrModel model);
uint32_t GrFakeModelCacheCount(HGrModel model);
uint32_t GrFakeModelLayer(HGrModel model);
// The vertices and indices of the model's geosets, one after another.
std::vector<GrVertexXyzUv> GrFakeModelVertices(HGrModel model);
std::vector<uint16_t> GrFakeModelIndices(HGrModel model);

// What a material was made of.
struct GrFakeMaterialInfo {
    const void* object;               // the material object
    uint32_t color;                   // solid materials
    std::vector<const void*> textures;
    std::vector<std::string> textureNames;   // the file of each, or empty
    std::vector<uint32_t> texOps;
    std::vector<uint32_t> layerFlags;
    uint32_t colorArg, alphaArg;
    uint32_t flags;
    uint32_t sortOrder;
};
GrFakeMaterialInfo GrFakeMaterial(HGrMaterial material);
GrFakeMaterialInfo GrFakeModelMaterial(HGrModel model, uint32_t submodel = 0);
const void* GrFakeTextureObject(HGrTexture texture);
// A pixel of an ARGB8888 texture named by its object (GrFakeMaterialInfo).
uint32_t GrFakeTextureObjectPixel(const void* texture, uint32_t x, uint32_t y);
uint32_t GrFakeTextureFlags(HGrTexture texture);
GrDims GrFakeTextureDims(HGrTexture texture);
uint32_t GrFakeTextureFormat(HGrTexture texture);
// Textures that keep pixels only.
uint32_t GrFakeTexturePixel(HGrTexture texture, uint32_t x, uint32_t y);
void GrFakeTextureSetPixel(HGrTexture texture, uint32_t x, uint32_t y, uint32_t argb);

const void* GrFakeModelLightZone(HGrModel model);
// How many times each model had a view bound (GrModelSetView).
uint32_t GrFakeModelViewCount(HGrModel model);

struct GrFakeCursor {
    const void* texture;       // the texture object, null when hidden
    GrPoint hotSpot;
    uint32_t calls;
};
GrFakeCursor GrFakeGetCursor();

