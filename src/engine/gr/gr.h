// The graphics front end: the device's frame, viewport and cursor, textures,
// materials, geosets, models, transforms and image bits.
//
// Every object is a handle the caller owns and closes (HandleClose); an
// object that keeps another holds its own reference, so a caller may close
// its handle to a material as soon as a model holds it. A null device means
// the current one. Everything here runs on the game context's thread.
//
// The front end runs on the back end a program selects by name
// (device/ddi.h): the product's Direct3D 9 back end, the recording one in
// tests, which read back what was drawn through engine_gr_readback.
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/models/grfvf.h"

#include <cstdint>

using HGrDevice = HHandle;
using HGrTexture = HHandle;
using HGrMaterial = HHandle;
using HGrGeoset = HHandle;
using HGrModel = HHandle;
using HGrLight = HHandle;
using HGrLightZone = HHandle;

constexpr uint32_t GR_MODES = 3;
constexpr uint32_t GR_METRICS = 26;
constexpr uint32_t GR_SORTS = 17;
// The pixel formats (GR_FORMATS, GR_FORMAT_*) are the image library's.

// Device metrics (GrDeviceGetMetric, GrDeviceGetModeMetric): the settings
// the back end reads and the values it reports, one number each.
constexpr uint32_t GR_METRIC_DEPTH = 0;                   // colour bits in full screen
constexpr uint32_t GR_METRIC_LOCKABLE_BACK_BUFFER = 2;
constexpr uint32_t GR_METRIC_FRAME_CAP = 3;               // frames per second
constexpr uint32_t GR_METRIC_GAMMA = 4;                   // 16.16 fixed point
constexpr uint32_t GR_METRIC_ANTIALIAS = 5;               // level 0 to 4
constexpr uint32_t GR_METRIC_WINDOW_X = 6;
constexpr uint32_t GR_METRIC_WINDOW_Y = 7;
constexpr uint32_t GR_METRIC_REFRESH = 8;                 // full-screen refresh rate
constexpr uint32_t GR_METRIC_SHADER_QUALITY = 9;
constexpr uint32_t GR_METRIC_BACK_BUFFER_X = 10;
constexpr uint32_t GR_METRIC_BACK_BUFFER_Y = 11;
constexpr uint32_t GR_METRIC_FILTERING = 12;              // anisotropic filtering on
constexpr uint32_t GR_METRIC_TEXTURE_LOD = 13;            // level-of-detail bias
constexpr uint32_t GR_METRIC_TRILINEAR = 14;
constexpr uint32_t GR_METRIC_VSYNC = 15;
constexpr uint32_t GR_METRIC_FILL = 16;                   // window fill style
constexpr uint32_t GR_METRIC_DEVICE_ID = 17;
constexpr uint32_t GR_METRIC_VENDOR_ID = 18;
constexpr uint32_t GR_METRIC_CAPS = 19;                   // the GR_CAPS_* bits
constexpr uint32_t GR_METRIC_TIER_A = 20;                 // the description's two quality tiers
constexpr uint32_t GR_METRIC_TIER_B = 21;
constexpr uint32_t GR_METRIC_DISPLAY_REFRESH = 22;
constexpr uint32_t GR_METRIC_TEXTURE_MAX_CX = 23;
constexpr uint32_t GR_METRIC_TEXTURE_MAX_CY = 24;
constexpr uint32_t GR_METRIC_VIDEO_MEMORY = 25;           // bytes
static_assert(GR_METRIC_VIDEO_MEMORY < GR_METRICS);

// Capability flags: metric 19, and an adapter's flags (GrDeviceEnumAdapter).
// The Direct3D 9 back end sets them under its own names (DX9_CAPS_*, tied to
// these by static_assert).
constexpr uint32_t GR_CAPS_CUBE_MIP_FILTER = 0x1;
constexpr uint32_t GR_CAPS_ANISOTROPY_4 = 0x2;
constexpr uint32_t GR_CAPS_ANISOTROPY_8 = 0x4;
constexpr uint32_t GR_CAPS_ANISOTROPY_16 = 0x8;
constexpr uint32_t GR_CAPS_TRILINEAR = 0x10;
constexpr uint32_t GR_CAPS_FULLSCREEN_GAMMA = 0x20;
// A hardware device, which shows a hardware cursor.
constexpr uint32_t GR_CAPS_HW_CURSOR = 0x40;
constexpr uint32_t GR_CAPS_HARDWARE_RASTER = 0x80;
constexpr uint32_t GR_CAPS_HARDWARE_TNL = 0x100;
// Pixel programs rather than material blocks; post-processing stays off.
constexpr uint32_t GR_CAPS_PIXEL_PROGRAMS = 0x200;
constexpr uint32_t GR_CAPS_MULTISAMPLE_2 = 0x400;
constexpr uint32_t GR_CAPS_MULTISAMPLE_3 = 0x800;
constexpr uint32_t GR_CAPS_MULTISAMPLE_4 = 0x1000;
constexpr uint32_t GR_CAPS_MULTISAMPLE_8 = 0x2000;
constexpr uint32_t GR_CAPS_NONPOW2 = 0x4000;
constexpr uint32_t GR_CAPS_PS_1_1 = 0x8000;               // pixel shaders
constexpr uint32_t GR_CAPS_PS_1_4 = 0x10000;
constexpr uint32_t GR_CAPS_PS_2_0 = 0x20000;
// The reference device; on an adapter, one that must not be used.
constexpr uint32_t GR_CAPS_UNUSABLE = 0x40000;
constexpr uint32_t GR_CAPS_RENDER_TARGET = 0x80000;
constexpr uint32_t GR_CAPS_RENDER_TARGET_DEPTH = 0x100000;   // render to textures
constexpr uint32_t GR_CAPS_STENCIL = 0x200000;
constexpr uint32_t GR_CAPS_VS_USABLE = 0x400000;
constexpr uint32_t GR_CAPS_VS_1_1 = 0x800000;
constexpr uint32_t GR_CAPS_ALWAYS = 0x2000000;

// Vertex format 257: position x, y, z and one texture coordinate pair.
constexpr uint32_t GR_VERTEX_FORMAT_XYZ_UV = 257;
struct GrVertexXyzUv {
    float x, y, z;
    float u, v;
};

struct GrDims {
    uint32_t x, y;
};
struct GrPoint {
    int32_t x, y;
};
struct GrRect {
    int32_t left, top, right, bottom;
};
// A rectangle of float coordinates, y upward.
struct GrRectF {
    float left, bottom, right, top;
};
// A viewport in fractions of the window, y upward.
struct GrViewport {
    float left, bottom, right, top;
};
struct GrVector3 {
    float x, y, z;
};

// ---------------------------------------------------------------------------
// Device: modes 0 full screen, 1 hidden, 2 windowed; GR_METRICS settings per
// mode. A frame runs from the first drawing call to GrDeviceEndFrame; calls
// that read a result back from the back end may not run inside a sub-frame
// (from the first queued drawing work to the next flush).

struct SysHwndTag;
using SysHwnd = SysHwndTag*;

// interfaceId 0: the default interface. Null when the back end refused.
HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice templateDevice);
uint32_t GrDeviceGetDefaultInterface();
// 1 when the adapter exists; the name (when nameChars and nameBuffer are
// given), capability flags (metric 19's bits; 0x40000: not usable) and video
// memory are written where asked for.
uint32_t GrDeviceEnumAdapter(uint32_t interfaceId, uint32_t adapter, uint32_t nameChars, char16_t* nameBuffer,
                             uint32_t* capabilityFlags, uint32_t* videoMemory);
// 1 when the mode exists; count modeIndex up from 0 until it fails.
uint32_t GrDeviceEnumMode(uint32_t interfaceId, uint32_t adapter, uint32_t modeIndex, uint32_t* width,
                          uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate);
uint32_t GrDeviceIsCreated();
void GrDeviceSetCurrent(HGrDevice device);
// 3 when there is no device.
uint32_t GrDeviceGetInterface(HGrDevice device);

// 3 until a mode is selected, and when there is no device.
uint32_t GrDeviceGetMode(HGrDevice device);
void GrDeviceSetMode(HGrDevice device, uint32_t mode);
// 0 when the metric holds no value.
uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);
uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric);
void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value);
// 1 when the back end accepted the current settings.
uint32_t GrDeviceValidate(HGrDevice device);
void GrDeviceDisableCaps(HGrDevice device, uint32_t mask);
void GrDeviceSetTitle(HGrDevice device, const char16_t* title);
SysHwnd GrDeviceGetWindow(HGrDevice device);
// Input-method commands 0 to 6 on the back end's window; 1 on success.
uint32_t GrDeviceImeCommand(HGrDevice device, uint32_t command, uint32_t first, uint32_t second);
// The back end re-creates its device; 0 on success.
uint32_t GrDeviceReset(HGrDevice device);
uint32_t GrDeviceGetResetCount(HGrDevice device);

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* argb);
// The back end ends any open scene and draws what follows from its default
// state (device null: the current one).
void GrDeviceResetState(HGrDevice device);
void GrDeviceSetViewport(HGrDevice device, const GrViewport* viewport);
// count planes of four floats (a, b, c, d); 0 removes them.
void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float* planes);
// Haze: a stack of settings whose top applies. Haze shows only when far is
// not 0 and far >= near; haze by height only when top > bottom.
void GrDeviceSetHaze(HGrDevice device, uint32_t argb, float nearDistance, float farDistance);
void GrDeviceSetHazeHeight(HGrDevice device, float bottom, float top);
void GrDevicePushHaze(HGrDevice device);
// Popping the last setting asserts.
void GrDevicePopHaze(HGrDevice device);
// Four floats; the back end reads them by index.
void GrDeviceSetConstant(HGrDevice device, uint32_t index, const float* vector);
// Draws into the texture until the target returns to the back buffer
// (null); "texture || useDepthBuffer". A texture only outside a sub-frame.
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, uint32_t useDepthBuffer);
// A handle of its own on the texture drawn into now; null while drawing to
// the back buffer.
HGrTexture GrDeviceGetRenderTarget(HGrDevice device);
// The back buffer into a texture of the same size; 1 on success.
uint32_t GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture);
// The back end uploads the textures at once; 0 for a null handle.
uint32_t GrDevicePreloadTextures(HGrDevice device, uint32_t count, const HGrTexture* textures);
// Reads the current target into bits of an uncompressed format.
void GrDeviceCapture(HGrDevice device, uint32_t format, const GrDims* dims, void* bits);
// 1 when the back end can draw the material on the device; 0 while the
// material is still loading. Not inside a sub-frame.
uint32_t GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);
void GrDeviceSetDebugMode(HGrDevice device, uint32_t debugMode);
uint32_t GrDeviceGetDebugMode(HGrDevice device);
// 1 on success.
uint32_t GrDeviceFlush(HGrDevice device);
void GrDeviceEndFrame(HGrDevice device);

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags);
// A 32 x 32 texture with its hot spot, or null to hide the hardware cursor.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const GrPoint* hotSpot);

// ---------------------------------------------------------------------------
// Textures and image bits

HGrTexture GrTextureCreate(const void* bits, uint32_t format, const GrDims* dims, uint32_t levels,
                           uint32_t flags);
HGrTexture GrTextureCreateEmpty(uint32_t format, const GrDims* dims, uint32_t levels, uint32_t flags);
HGrTexture GrTextureCreateFromFile(const char* fileName, uint32_t flags);
HGrTexture GrTextureCreateShared(HGrTexture texture);
HGrTexture GrTextureCreateSolidEx(const uint32_t* argb, uint32_t flags);
// Copies sourceRect (x1, y1 exclusive) of the source's level levelOffset to
// destPos, with the blit flags (GR_BLT_*), now or queued behind what either
// texture still waits for.
void GrTextureBlt(HGrTexture dest, const GrPoint* destPos, HGrTexture source, const GrRect* sourceRect,
                  uint32_t levelOffset, uint32_t bltFlags);
void GrTextureBltWhole(HGrTexture dest, const GrPoint* destPos, HGrTexture source, uint32_t bltFlags);

// Image bits: the level table of the image library, one block holding every
// level (levels 0 = the full chain). *palette, when asked for, points at the
// block's 256 entries for "P 8" and is null for other formats. Null for a
// format or dimensions no image can have.
void* GrImageAlloc(uint32_t format, const GrDims* dims, uint32_t levels, uint32_t** palette);
// Frees bits of GrImageAlloc or of the image readers; null is allowed.
void GrImageFree(void* bits);

// Render targets, sheets, cube textures and the per-frame texture work.
using HGrTextureSheet = HHandle;
using HGrTextureCube = HHandle;
// A render target: no pixels in the front end, one level, "ARGB 8888" with
// alpha else "XRGB 8888" (Ex: the format given, extra passes flag 0x200).
HGrTexture GrTextureCreateRenderTarget(const GrDims* dims, uint32_t alpha);
HGrTexture GrTextureCreateRenderTargetEx(const GrDims* dims, uint32_t format, uint32_t extra);
void GrTextureSetRenderTargetDims(HGrTexture texture, const GrDims* dims, uint32_t format);
// Drops the largest level (invalidate: the device copy goes too).
void GrTextureRemoveLevel(HGrTexture texture, uint32_t invalidate);
// Recolours the texture (identity: 0, 1, 0, 1, 1; hue in radians) or
// unpacks its two half-range alphas (key 0 or 1), at once or queued.
void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                     float lightness);
void GrTextureUnpack(HGrTexture texture, uint32_t key);
// The alpha (0 to 255) of the texel under (u, v) of a level, once the
// texture's load and modifications are done; 255 when the texture has no
// "DXT5" pixels to read.
uint32_t GrTextureSampleAlpha(HGrTexture texture, const float* uv, uint32_t level);
// limited 0 lifts the per-frame budget of modification work, else 60 units.
void GrTextureLimitModifications(uint32_t limited);
// The end of frame: pending texture files within the budget, then queued
// modifications; then the cube files.
void GrTexturePollFiles();
void GrTextureCubePollFiles();
// Sheets: one large texture whose rectangles small users get as textures
// of their own; a rectangle goes back when its texture's last reference
// does. Alloc fails (null) when nothing of exactly dims fits.
HGrTextureSheet GrTextureSheetCreate(const GrDims* dims);
HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, const GrDims* dims, GrRect* rect);
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
uint32_t GrTextureSheetCanAlloc(HGrTextureSheet sheet, const GrDims* dims);
uint32_t GrTextureSheetIsFull(HGrTextureSheet sheet);
// Cube textures: faces[f][level], six faces of one format and chain.
HGrTextureCube GrTextureCubeCreate(void* const* const* faces, uint32_t format, const GrDims* dims,
                                   uint32_t levels, uint32_t flags);
HGrTextureCube GrTextureCubeCreateFromFile(const char* fileName, uint32_t flags);

// ---------------------------------------------------------------------------
// Materials, geosets and models

// A solid-colour texture in one layer: it replaces what is below when the
// colour is opaque, else blends. Sort order 0.
HGrMaterial GrMaterialCreateSolid(const uint32_t* argb, uint32_t materialFlags, uint32_t textureFlags);
HGrMaterial GrMaterialCreateSolidPlain(const uint32_t* argb);

// Materials: how geometry is coloured. Equal definitions share one
// material. Sort order GR_SORT_DEFAULT lets the material choose; an order
// that does not suit the material's translucency is replaced and logged.
// Arrays that may be null read as zeros.
constexpr uint32_t GR_SORT_DEFAULT = 0;
constexpr uint32_t GR_MATERIAL_DISABLE_CULLING = 0x80;
// The material flags of flat materials drawn over the scene: the interface's
// fills and art, the text pages and the post-processing passes.
constexpr uint32_t GR_MATERIAL_OVERLAY_FLAGS = 0x3E0;
// Defined by a binary material's own data: never given to one.
constexpr uint32_t GR_MATERIAL_BINARY_INVALID = 0x718418;
using HGrMaterialProgram = HHandle;

// Texture layers, each combined with those under it by its operation
// (below 16); the layers under the highest load (operation 0) above layer 0
// are dropped. texFlags, texArray and texTransform may be null.
HGrMaterial GrMaterialCreateLayered(uint32_t layerCount, const HGrTexture* textures, const uint32_t* texOps,
                                    const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                                    uint32_t materialFlags, uint32_t sortOrder);
// Explicit passes of stages (stageCount[p] per pass, stageTotalCount in
// all); a stage's texture may be null. The last three arrays may be null.
HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                   uint32_t stageTotalCount, const uint32_t* argMask, const HGrTexture* textures,
                                   const uint32_t* texColorOp, const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                   const int32_t* texArray, const int32_t* texTransform, uint32_t materialFlags,
                                   uint32_t sortOrder);
// Per pass a pixel program, an optional vertex program, a texture count and
// a frame-buffer blend. The back end may not draw it: ask the device.
HGrMaterial GrMaterialCreateProgram(uint32_t passCount, const HGrMaterialProgram* pixelProgram,
                                    const HGrMaterialProgram* vertexProgram, const uint32_t* textureCount,
                                    const HGrTexture* textures, const uint32_t* texFlags, const int32_t* texArray,
                                    const int32_t* texTransform, const uint32_t* frameBlend, uint32_t materialFlags,
                                    uint32_t sortOrder);
// A material block in memory (copied) or a material file (loaded in the
// background); texTransform maps the block's transform slots to the
// model's. A block or file that cannot be used gives a material that is
// never drawn.
HGrMaterial GrMaterialCreateBinary(uint32_t bytes, const void* data, uint32_t textureCount, const HGrTexture* textures,
                                   uint32_t texTransformCount, const uint32_t* texTransform, uint32_t materialFlags);
HGrMaterial GrMaterialCreateFromFile(const char* fileName, uint32_t textureCount, const HGrTexture* textures,
                                     uint32_t texTransformCount, const uint32_t* texTransform,
                                     uint32_t materialFlags);
// Whether the material can be drawn now (with material flag 0x2: once its
// definition and every texture have loaded).
uint32_t GrMaterialIsReady(HGrMaterial material);
// The end of frame: takes the material files that have been read.
void GrMaterialPollFiles();
// Shader bytecode (kind 0 pixel, else vertex) with its constants' names.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data, uint32_t constantCount,
                                           const char* const* constants);

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFormat, const void* vertices, uint32_t indexCount,
                         const uint16_t* indices, uint32_t flags);
// One submodel per geoset (or dynamic geometry) with its material;
// visible (1) and colors (ARGB 0xFFFFFFFF) may be null.
HGrModel GrModelCreate(uint32_t geosetCount, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const uint32_t* visible, const uint32_t* colors);
// A new model sharing the geometry and materials, with copies of the rest;
// owner tag 0.
HGrModel GrModelClone(HGrModel model);
// Bakes count static geosets of at most one vertex group into one model of
// one submodel: geoset i moved by the world matrix of rows x, y, z
// WorldTransform[4 i..4 i + 3] and its first coordinates by the texture
// rows x, y TextureTransform[3 i..3 i + 2]. Each 4-bit code k of texGen
// fills coordinate set k where a geoset lacks it: 1 with the x and y of its
// translation, 2 with zeros.
HGrModel GrModelCreateEx(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                         const float* xWorldTransform, const float* yWorldTransform, const float* zWorldTransform,
                         const float* xTextureTransform, const float* yTextureTransform, uint32_t texGen);
void GrModelSetColor(HGrModel model, const uint32_t* argb);
void GrModelSetSubmodelColor(HGrModel model, uint32_t submodel, const uint32_t* argb);
void GrModelSetSubmodelVisible(HGrModel model, uint32_t submodel, uint32_t shown);
uint32_t GrModelGetSubmodelCount(HGrModel model);
void GrModelSetMaterial(HGrModel model, HGrMaterial material);
// Not while the model is queued for drawing in this frame.
void GrModelSetGeosets(HGrModel model, uint32_t count, const HGrGeoset* geosets);
void GrModelSetSubmodelGeoset(HGrModel model, uint32_t submodel, HGrGeoset geoset);
// The current world matrix becomes world transform slot, and back.
void GrModelLoadTransform(HGrModel model, uint32_t slot);
// The current texture (projection) matrix at index; the array grows with
// zeroed matrices.
void GrModelSetTexTransform(HGrModel model, uint32_t index);
void GrModelSetTexProjection(HGrModel model, uint32_t index);
// Four values under key, passed to the back end with the submodel's draws.
void GrModelSetSubmodelValue(HGrModel model, uint32_t submodel, uint32_t key, const uint32_t* values);
// A unit direction; tolerance 0 a thin ray, else a cone widening by that
// much per unit. flags bit 0 skips translucent submodels. Lowers *nearest.
uint32_t GrModelIntersectRay(HGrModel model, const GrVector3* origin, const GrVector3* direction, float tolerance,
                             float* nearest, uint32_t flags);
void GrModelListSetDefaultLightZone(uint32_t count, const HGrModel* models);
// How far the models' world spheres reach across the plane from the centre
// (x, y), and the heights they span: reach 0 and the range (+inf, -inf)
// when no sphere has a radius.
void GrModelListGetExtent(uint32_t count, const HGrModel* models, const float center[2], float* reach,
                          float zRange[2]);
void GrModelSetOwnerTag(HGrModel model, uint32_t tag);
void GrModelSetLayer(HGrModel model, uint32_t classNumber);
void GrModelSetTransform(HGrModel model, uint32_t slot);
void GrModelSetAlpha(HGrModel model, uint32_t alpha);
void GrModelSetVisible(HGrModel model, uint32_t shown);
void GrModelSetSubmodelMaterial(HGrModel model, uint32_t submodel, HGrMaterial material);
void GrModelSetView(HGrModel model);
void GrModelListSetView(uint32_t count, const HGrModel* models);
void GrModelListAddCache(uint32_t count, const HGrModel* models);
void GrModelListReleaseCache(uint32_t count, const HGrModel* models);
// Each model keeps a reference to the zone (null: none).
void GrModelListSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone);

// ---------------------------------------------------------------------------
// Shapes and solid colours. Shape vertices are position, normal and one uv
// pair (format 0x105) with 16-bit indices; uv mode 1 keeps the coordinates
// within 0..1. Solid textures are 4 x 4 with three levels: "DXT1" for an
// opaque or a fully transparent colour, else "DXT5".

// Null after the assertion when max < min on an axis.
HGrGeoset GrGeosetCreateBox(const GrVector3* minPoint, const GrVector3* maxPoint);
// A closed cylinder around centre (x, y) from z[0] to z[1]: its caps face
// the way the pair's order says, whatever the heights. rings >= 3.
HGrGeoset GrGeosetCreateCylinder(const float center[2], float radius, const float z[2], uint32_t rings);
HGrGeoset GrGeosetCreateQuad(const GrRectF* rect, float z, uint32_t uvMode);
// 0 flags.
HGrTexture GrTextureCreateSolid(const uint32_t* argb);
HGrTextureCube GrTextureCubeCreateSolid(const uint32_t* argb, uint32_t flags);
// One-submodel models of the shapes with the material (rings >= 3).
HGrModel GrModelCreateDisc(const GrVector3* center, float radius, uint32_t rings, uint32_t uvMode,
                           HGrMaterial material);
HGrModel GrModelCreateShape(const float center[2], float radius, const float z[2], uint32_t rings,
                            HGrMaterial material);
HGrModel GrModelCreateQuad(const GrRectF* rect, float z, uint32_t uvMode, HGrMaterial material);

// ---------------------------------------------------------------------------
// Lights: each lives in a light zone; models draw lit by the enabled lights
// of the zones bound to them, and of the built-in zone. Colours are 32-bit
// words whose low three bytes (blue, green, red) are scaled by intensity / 255.

constexpr uint32_t GR_LIGHT_DIRECTIONAL = 0;
constexpr uint32_t GR_LIGHT_OMNI = 1;   // a point light
constexpr uint32_t GR_LIGHTTYPES = 2;

// Flag 1: models bound to the zone get no light of the built-in zone.
HGrLightZone GrLightZoneCreate(uint32_t flags);
// Point lights with a range are found by area once the zone has a partition
// of the world rectangle (chunkTiles a power of two from 2 below 64); a null
// zone is the built-in zone.
void GrLightZoneSetPartition(HGrLightZone zone, const GrRectF* rect, uint32_t chunkTiles);
// The zone of models that have none of their own (no reference is taken),
// and back to the built-in zone.
void GrLightZoneSetDefault(HGrLightZone zone);
void GrLightZoneResetDefault();
// A light of the built-in zone, which the first such light creates.
HGrLight GrLightCreate(uint32_t type, const uint32_t* color, float intensity);
// The light holds a reference to its zone and starts enabled.
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint32_t* color, float intensity);
void GrLightSetDiffuse(HGrLight light, const uint32_t* color, float intensity);
void GrLightSetAmbient(HGrLight light, const uint32_t* color, float intensity);
// Directional lights; inWorld turns the direction by the current world
// transform.
void GrLightSetDirection(HGrLight light, const GrVector3* direction, uint32_t inWorld);
// Point lights; inWorld moves the position by the current world transform.
// A light without a range (far +infinity, as made) reaches every model.
void GrLightSetPosition(HGrLight light, const GrVector3* position, uint32_t inWorld);
void GrLightSetRange(HGrLight light, float nearDistance, float farDistance);
// Switch the light on or off; nothing happens when it already is.
void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);

// ---------------------------------------------------------------------------
// Transforms: one current matrix per kind; a factor applied to a kind acts
// before what the kind held (current = current x factor, column vectors).

constexpr uint32_t GR_TRANSFORM_PROJECTION = 0;
constexpr uint32_t GR_TRANSFORM_VIEW = 1;
constexpr uint32_t GR_TRANSFORM_WORLD = 2;
constexpr uint32_t GR_TRANSFORM_TEXTURE = 3;
constexpr uint32_t GR_TRANSFORM_TEXTURE_PROJECTION = 4;
constexpr uint32_t GR_TRANSFORMS = 5;

constexpr uint32_t GR_PERSPECTIVE_DIAGONAL = 0;
constexpr uint32_t GR_PERSPECTIVE_HORIZONTAL = 1;
constexpr uint32_t GR_PERSPECTIVE_VERTICAL = 2;

void GrTransformIdentity(uint32_t kind);
// Saves the current matrix of the kind; Pop makes the matrix saved count
// pushes ago current again and drops the saves after it.
void GrTransformPush(uint32_t kind);
void GrTransformPop(uint32_t kind, uint32_t count);
// Looks from eye to target with the unit up vector.
void GrTransformLookAt(uint32_t kind, const GrVector3* eye, const GrVector3* target, const GrVector3* up);
void GrTransformTranslate(uint32_t kind, const GrVector3* offset);
void GrTransformScaleTranslate(uint32_t kind, const GrVector3* scale, const GrVector3* offset);
// x, y in -1..1: the world point on the near plane (1/1024 of the depth)
// or, with farPlane, on the far plane.
void GrTransformScreenToWorld(GrVector3* out, float x, float y, uint32_t farPlane);
void GrTransformPerspective(uint32_t kind, float fov, float depth, float aspect, uint32_t type);
// The same field of view measured another way (GR_PERSPECTIVE_*).
float GrPerspectiveConvertFov(float fov, float aspect, uint32_t from, uint32_t to);

// ---------------------------------------------------------------------------
// Start-up: the front end's registries (the vertex converters, then the
// assemblers), filled in their fixed order by one call of the program's
// start-up sequence before anything converts vertices or creates graphics
// objects. Later calls do nothing.

void GrRegisterAll();

// ---------------------------------------------------------------------------
// Cloth and the effects (clouds, lightning, streaks): drawable geometry that
// models draw as submodels; the model engine builds and drives them from the
// descriptions of its model files. Calls that take content check it and fail
// softly (a null handle, a logged refusal) instead of asserting.

using HGrCloth = HHandle;
using HGrCloud = HHandle;
using HGrLightning = HHandle;
using HGrStreak = HHandle;

// A range of a setting as given: min <= max.
struct GrRangeF {
    float min, max;
};

// Cloth: vertices are records of a position and texCoordSets (1 to 4)
// pairs; the first lockedCount follow the skeleton. Flags GR_CLOTH_*.
constexpr uint32_t GR_CLOTH_DOUBLE_SIDED = 0x1;
constexpr uint32_t GR_CLOTH_NORMALIZE = 0x2;
constexpr uint32_t GR_CLOTH_SOFT_LOCK = 0x4;
constexpr uint32_t GR_CLOTH_COLLIDE_CYLINDER = 0;
constexpr uint32_t GR_CLOTH_COLLIDE_PLANE = 1;
constexpr uint32_t GR_CLOTH_COLLIDE_SPHERE = 2;
constexpr uint32_t GR_CLOTH_COLLIDE_TYPES = 3;

// Null when the data does not describe a cloth that can be drawn safely.
HGrCloth GrClothCreate(uint32_t texCoordSets, uint32_t vertexCount, const float* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint32_t* vertexGroups,
                       uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformCount,
                       const uint32_t* transformIndices, uint32_t flags);
// 0 when the collider type is not one of GR_CLOTH_COLLIDE_*.
uint32_t GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t transformIndex, const GrVector3* position,
                            const GrVector3* direction, float radius);
// Replaces the level's constraints; pairs of vertex indices beyond the level
// are dropped. Returns the number kept.
uint32_t GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t* pairs,
                               const float* restLengths);
// Level 1: its first vertexCount vertices are level 0's; each dropped level-0
// vertex is rebuilt from three weighted level-1 sources. 0 when refused.
uint32_t GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                       const float* weights, const uint16_t* sources);
// One weight per unlocked vertex: 0 simulated, 1 follows the animation.
uint32_t GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights);
void GrClothSetLod(HGrCloth cloth, uint32_t level);
// At most one fixed step of 1/30 s, under the submodel's transforms.
void GrClothSimulate(HGrCloth cloth, float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                     const GrVector3* acceleration, float mass);
void GrClothEnable(uint32_t enabled);

// Clouds: particles released by emitters along their transforms' paths.
constexpr uint32_t GR_CLOUD_QUAD_GEOMETRY = 0x1;
constexpr uint32_t GR_CLOUD_FLAT_QUADS = 0x2;
constexpr uint32_t GR_CLOUD_SHAPE_RING = 0;
constexpr uint32_t GR_CLOUD_SHAPE_LINE = 1;
constexpr uint32_t GR_CLOUD_SHAPE_MESH = 2;
constexpr uint32_t GR_CLOUD_SHAPE_RECT = 3;
constexpr uint32_t GR_CLOUD_SHAPE_SPHERE = 4;
constexpr uint32_t GR_CLOUD_SHAPES = 5;
constexpr uint32_t GR_CLOUD_OBSTACLE_BOUNCE = 0;
constexpr uint32_t GR_CLOUD_OBSTACLE_SLIDE = 1;
constexpr uint32_t GR_CLOUD_OBSTACLE_STOP = 2;
constexpr uint32_t GR_CLOUD_OBSTACLE_KILL = 3;
constexpr uint32_t GR_CLOUD_OBSTACLE_TYPES = 4;
// Quads index their vertices with 16 bits: no cloud holds more particles.
constexpr uint32_t GR_CLOUD_MAX_PARTICLES = 16383;

HGrCloud GrCloudCreate(uint32_t transformIndex, float scale, const GrVector3* force, const GrVector3* gravity,
                       float drag, const GrRangeF* particleLifetime, float rebirthProbability,
                       HGrCloud rebirthCloud, uint32_t flags);
uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const GrRangeF* shapeSize,
                           const GrVector3* baseVelocity, const GrRangeF* pathSpeed, const GrRangeF* radialSpeed,
                           const GrRangeF* randomSpeed, const GrRangeF* particleMass);
void GrCloudSetColorRamp(HGrCloud cloud, uint32_t keyCount, const float* keyTimes, const uint32_t* keyColors);
void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t keyCount, const float* keyTimes, const float* keyScales);
void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellsAcross, uint32_t cellsDown, uint32_t startCell,
                        uint32_t frameCount, float framesPerSecond);
// planes: four floats each (nx, ny, nz, d; in front when n . p + d > 0).
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float* planes, const uint32_t* types,
                         const float* losses);
void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                            const uint32_t* submodels);
// The current world transform becomes the emitter's.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter);
// Non-zero while the cloud has live particles.
uint32_t GrCloudUpdate(HGrCloud cloud, float seconds, const GrVector3* unused, uint32_t enabledCount,
                       const uint32_t* enabledFlags);
// The seconds the last live particle still has.
float GrCloudGetRemaining(HGrCloud cloud);
// Removes the emitters; then as GrCloudGetRemaining.
float GrCloudStop(HGrCloud cloud);

// Lightning: bolts from sources to the targets they may strike.
constexpr uint32_t GR_LIGHTNING_END_RING = 0;
constexpr uint32_t GR_LIGHTNING_END_HEMISPHERE = 1;
constexpr uint32_t GR_LIGHTNING_END_SPHERE = 2;
constexpr uint32_t GR_LIGHTNING_END_SHAPES = 3;
constexpr uint32_t GR_LIGHTNING_RANDOM_PHASE = 0x1;
constexpr uint32_t GR_LIGHTNING_MAX_TARGETS = 32;

HGrLightning GrLightningCreate(uint32_t transformIndex, const GrRangeF* boltLifetime, float reshapeFrequency,
                               uint32_t numSegments, float scrollSpeed, float textureLength, float halfWidth,
                               float amplitude, uint32_t flags);
uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, const GrRangeF* scatter,
                              const GrVector3* position, uint32_t targetMask);
void GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const GrRangeF* scatter,
                          const GrVector3* position);
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period,
                          const GrRangeF* scatter, const GrVector3* position, uint32_t targetMask);
void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, const GrRangeF* scatter,
                          const GrVector3* position);
void GrLightningSetColorRamp(HGrLightning lightning, uint32_t keyCount, const float* keyTimes,
                             const uint32_t* keyColors);
// Non-zero while bolts exist.
uint32_t GrLightningUpdate(HGrLightning lightning, float seconds, uint32_t sourceMask, uint32_t targetMask);

// Streaks: ribbons left behind by moving edges.
constexpr uint32_t GR_STREAK_SOLID = 0x1;
constexpr uint32_t GR_STREAK_TEXTURE_FIXED = 0x2;
constexpr uint32_t GR_STREAK_BY_DISTANCE = 0x4;

HGrStreak GrStreakCreate(uint32_t transformIndex);
uint32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureScale, uint32_t flags);
void GrStreakUpdateEmitter(HGrStreak streak, uint32_t emitter, float dt, const GrVector3* top,
                           const GrVector3* topVelocity, const GrVector3* bottom, const GrVector3* bottomVelocity);
void GrStreakSetColor(HGrStreak streak, uint32_t emitter, uint32_t color);
void GrStreakUpdateBounds(HGrStreak streak);
