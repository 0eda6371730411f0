// The accessor table: how a back end reads front-end objects.
//
// The back end knows front-end objects only by DDI id (ddi.h). When it
// needs an object's data it calls one of these 44 functions, handed over by
// address in the create-context command (12); slot numbers are the
// contract, so the fields stay in this order. Every accessor looks its id up
// in the id manager of the id's type (an id that is not registered asserts,
// except where a slot says otherwise) and runs on the game context's
// thread, inside the front end's flush.
//
// Pointers an accessor returns point into front-end memory, valid until the
// object changes or the next call of the same accessor.
//
// A slot whose front-end owner is not built yet is null; a back end calls a
// null slot only at its peril, and the recording back end skips it.
#pragma once

#include <cstdint>

struct GrMatrix;      // a 3 x 4 transform record of the matrix library

// One texture stage as the front end describes it to the back end; the last
// record of a pass (alphaOp GR_TEXOPS, 24) closes it and names in colorOp how
// the pass combines with the frame buffer.
struct DdiStageDef {
    uint32_t argMask;         // the inputs the stage reads
    int32_t colorOp;          // 0 to 23, or the pass's frame-buffer operation
    int32_t alphaOp;          // 0 to 23, 24 in the closing record
    uint32_t texFlags;        // the layer's texture flags and the carried bits
    int32_t texLayer;         // texture slot, -1 for none
    int32_t texArray;         // coordinate set 0 to 7, negative: generated
    int32_t texTransform;     // model texture transform, -1 for none
    int32_t pixelProgramId;   // -1 but in a program's closing record
    int32_t vertexProgramId;  // -1 but in a program's closing record
};
static_assert(sizeof(DdiStageDef) == 36, "nine 32-bit words");

struct GrDdiAccessors {
    // 0: collage id -> texture count and their DDI ids.
    void (*IGrCollageGetTextures)(uint32_t collageId, uint32_t* count, const uint32_t** textureIds);
    // 1: does nothing.
    void (*IGrDeviceDriverError)(uint32_t deviceId);
    // 2: the device-wide constant values, four floats each, by constant id.
    void (*IGrDeviceGetConstants)(uint32_t deviceId, uint32_t* count, const float** values);
    // 3: 1 and the value when the metric of the current mode is valid, else
    // 0 with *value untouched.
    uint32_t (*IGrDeviceGetMetric)(uint32_t deviceId, uint32_t metric, uint32_t* value);
    // 4: 1 and the current mode (0 to 2) when one is selected, else 0.
    uint32_t (*IGrDeviceGetMode)(uint32_t deviceId, uint32_t* mode);
    // 5: the parent window: always none.
    void* (*IGrDeviceGetParentWindow)(uint32_t deviceId);
    // 6: the narrow title, "Untitled" when none is set.
    const char* (*IGrDeviceGetTitle)(uint32_t deviceId);
    // 7: stores a metric and marks it valid; with mark, and when mode is the
    // current mode, raises the metric's change bit.
    void (*IGrDeviceSetModeMetric)(uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value,
                                   uint32_t mark);
    // 8: stores the mode when it differs; with mark, sets the change mask to
    // every bit but 0x80000.
    void (*IGrDeviceSetMode)(uint32_t deviceId, uint32_t mode, uint32_t mark);
    // 9: counts a reset and makes the next present skip (its flag word 1).
    void (*IGrDeviceNotifyReset)(uint32_t deviceId);
    // 10 to 12: a dynaset's vertex format, index count (0: unindexed) and
    // vertex count.
    uint32_t (*IGrDynasetGetFvf)(uint32_t dynasetId);
    uint32_t (*IGrDynasetGetIndexCount)(uint32_t dynasetId);
    uint32_t (*IGrDynasetGetVertexCount)(uint32_t dynasetId);
    // 13: writes the dynaset's vertices (in the format asked for) and 16-bit
    // indices into the back end's memory; *transformed set means they are in
    // world space already.
    void (*IGrDynasetFill)(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                           uint16_t* indices, uint32_t dynasetId, uint32_t viewId, const GrMatrix* world,
                           uint32_t* transformed, uint32_t materialFlags);
    // 14: per vertex a x + b y + c z + d with the plane (a, b, c, d) of its
    // transform group (the first plane for formats without groups, and for
    // group words at or above planeCount: vertices are content).
    void (*IGrFvfComputeDepths)(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                                const float* planes, uint32_t planeCount);
    // 15: converts vertices between formats, applying the group matrices
    // (grfvf.h); a group byte at or above transformCount takes the first.
    void (*IGrFvfConvert)(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                          const GrMatrix* transforms, uint32_t transformCount);
    // 16: a geoset's 16-bit indices and its vertex count.
    void (*IGrGeosetGetIndices)(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                                uint32_t* vertexCount);
    // 17: a geoset's vertices and their format.
    void (*IGrGeosetGetVertices)(uint32_t geosetId, uint32_t* vertexCount, const void** vertices, uint32_t* fvf);
    // 18: the back end of deviceId now holds a resource for (type, id).
    void (*IGrIdSetDirty)(uint32_t deviceId, uint32_t type, uint32_t id);
    // 19: the model's four-character owner tag (diagnostics only).
    uint32_t (*IGrModelGetOwnerTag)(uint32_t modelId);
    // 20: adds to one of the counters a back end feeds.
    void (*GrPerfAddCounter)(uint32_t counter, uint32_t value);
    // 21: a performance graph's description; for an id that is not
    // registered only the two counts are written, both 0.
    void (*IGrPerfGraphGetInfo)(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                                const char16_t* const** seriesNames, const uint32_t** seriesColors,
                                float* rangeMin, float* rangeMax, uint32_t* toggleCount,
                                const char16_t* const** toggleNames, uint32_t* toggleBits);
    // 22: stores the overlay's toggle bits in the graph.
    void (*IGrPerfGraphSetToggles)(uint32_t graphId, uint32_t bits);
    // 23: 1 and the pass's stage records; 0 when the shader has no such pass,
    // the pass's count then 2 and the built-in default pass copied.
    uint32_t (*IGrShaderGetPass)(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages,
                                 uint32_t* shaderFlags, uint32_t* lastPass);
    // 24, 25: named material constants.
    uint32_t (*GrMatConstRegister)(const char* name, uint32_t registerCount);
    const char* (*IGrMatConstGetName)(uint32_t constantId);
    // 26: the binary shader's data chunk of that tag, its byte count, its
    // flags and its texture-transform list.
    const void* (*IGrShaderGetBinary)(uint32_t shaderId, uint32_t chunkTag, uint32_t* chunkBytes,
                                      uint32_t* shaderFlags, uint32_t* transformCount,
                                      const uint32_t** transforms);
    // 27, 28: a material program of type 8 or 9: its bytes and constant
    // names.
    void (*IGrMaterialProgramGetA)(uint32_t programId, uint32_t* bytes, const void** program,
                                   uint32_t* constantCount, const char* const** constantNames);
    void (*IGrMaterialProgramGetB)(uint32_t programId, uint32_t* bytes, const void** program,
                                   uint32_t* constantCount, const char* const** constantNames);
    // 29: whether the shader is binary.
    uint32_t (*IGrShaderIsBinary)(uint32_t shaderId);
    // 30: after an upload, the front end may drop its copy of the bits.
    uint32_t (*IGrTextureReleaseBits)(uint32_t textureId);
    // 31: converts one level of a 2-D texture into the back end's memory (a
    // placeholder for a texture without bits yet).
    void (*DdiTextureBlt)(uint32_t textureId, void* dest, uint32_t destFormat, uint32_t destPitch,
                          uint32_t level);
    // 32: converts a rectangle of a 2-D texture (command 34) into each of
    // the first `levels` levels the back end locked (dest and destPitches
    // per level; position, dims and rectangle in level 0's texels); nothing
    // for an id no longer registered.
    void (*IGrTextureBltRect)(uint32_t textureId, void* const* dest, uint32_t destFormat, const int32_t* destPos,
                              const uint32_t* destDims, const uint32_t* destPitches, const int32_t* sourceRect,
                              uint32_t levels);
    // 33: as 31 for one face of a cube texture.
    void (*DdiTextureCubeBlt)(uint32_t textureId, uint32_t face, void* dest, uint32_t destFormat,
                              uint32_t destPitch, uint32_t level);
    // 34: dimensions, level count and texture flags.
    void (*IGrTextureGetDesc)(uint32_t textureId, uint32_t* width, uint32_t* height, uint32_t* levels,
                              uint32_t* flags);
    // 35: 1 with candidate k's pixel format and bits per pixel (k 0 the
    // texture's own), 0 when the candidates are exhausted.
    uint32_t (*IGrTextureGetFormat)(uint32_t textureId, uint32_t candidate, uint32_t* format,
                                    uint32_t* bitsPerPixel);
    // 36: 0 for a 2-D texture, 2 for a cube texture.
    uint32_t (*IGrTextureGetType)(uint32_t textureId);
    // 37: whether the id is registered (no assertion).
    uint32_t (*IGrTextureIsValid)(uint32_t textureId);
    // 38: the view and projection matrices (16 floats each, row-vector form)
    // and the eye position (3 floats).
    void (*IGrViewGetMatrices)(uint32_t viewId, float* view, float* projection, float* eye);
    // 39: one plane (4 floats) per world transform of the submodel.
    void (*IGrViewGetDepthPlanes)(uint32_t viewId, uint32_t modelId, uint32_t submodel, const float** planes);
    // 40: the submodel's world transforms, not copied.
    void (*IGrModelGetWorld)(uint32_t modelId, uint32_t submodel, const GrMatrix** world);
    // 41: the world transforms as 4 x 4 matrices (16 floats each).
    void (*IGrModelGetTransforms)(uint32_t modelId, uint32_t submodel, uint32_t* count, const float** matrices);
    // 42: four floats per entry (-1 entries skipped): the 2 x 2 part of the
    // texture transform the index names.
    void (*IGrModelGetTexTransforms)(uint32_t modelId, uint32_t count, const uint32_t* indexes,
                                     const float** out);
    // 43: one 4 x 4 texture projection per entry (-1 entries skipped).
    void (*IGrModelGetTexProjections)(uint32_t modelId, uint32_t count, const uint32_t* indexes,
                                      const uint32_t* fullFlags, const float** out);
};

constexpr uint32_t GR_DDI_ACCESSORS = 44;
static_assert(sizeof(GrDdiAccessors) == GR_DDI_ACCESSORS * sizeof(void (*)()), "44 slots, nothing between");

// The front end's table, as the create-context command hands it over.
const GrDdiAccessors* IGrDdiGetAccessors();
