// The chunks' textures and materials (texture phase 5), the terrain's shader
// programs and fixed material blocks, the shine and light constants, and
// the layer coordinates of near-mode vertices.
//
// A material kind is chosen from the device's capability bits: program
// materials where the device runs pixel programs (each kind validated by the
// device the first time it is made, and never made again once rejected),
// else explicit passes or layered materials, else the fixed blocks. The
// shine materials draw the plain pass and a pass of the map's cube map
// above it, faded out with height.
#pragma once

#include "engine/map/terrain/trntexmgr.h"
#include "engine/map/terrain/trnupdategeo.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
    TRN_PROGRAM_NEAR_PLAIN,
    TRN_PROGRAM_FAR_PLAIN,
    TRN_PROGRAM_SHINE_TEXTURED,
    TRN_PROGRAM_SHINE_SIMPLE,
    TRN_PROGRAM_SHINE_VERTEX_TEXTURED,
    TRN_PROGRAM_SHINE_VERTEX_SIMPLE,
    TRN_PROGRAMS,
};

enum : uint32_t {
    TRN_BLOCK_NEAR,
    TRN_BLOCK_NEAR_ALT,
    TRN_BLOCK_FAR,
    TRN_BLOCK_FAR_ALT,
    TRN_BLOCK_NEAR_SHINE_SIMPLE,
    TRN_BLOCK_NEAR_SHINE,
    TRN_BLOCK_FAR_SHINE_SIMPLE,
    TRN_BLOCK_FAR_SHINE,
    TRN_BLOCKS,
};

// What a choice made, for the log and the tests.
enum TrnMaterialKind : uint32_t {
    TRN_MATERIAL_NONE,
    TRN_MATERIAL_NEAR_PROGRAM,
    TRN_MATERIAL_NEAR_PASSES,
    TRN_MATERIAL_NEAR_LAYERED,
    TRN_MATERIAL_NEAR_BLOCK,
    TRN_MATERIAL_NEAR_SHINE_PROGRAM,
    TRN_MATERIAL_NEAR_SHINE_BLOCK,
    TRN_MATERIAL_NEAR_SHINE_SIMPLE_PROGRAM,
    TRN_MATERIAL_NEAR_SHINE_SIMPLE_BLOCK,
    TRN_MATERIAL_FAR_PROGRAM,
    TRN_MATERIAL_FAR_LAYERED,
    TRN_MATERIAL_FAR_BLOCK,
    TRN_MATERIAL_FAR_SHINE_PROGRAM,
    TRN_MATERIAL_FAR_SHINE_BLOCK,
    TRN_MATERIAL_FAR_SHINE_SIMPLE_PROGRAM,
    TRN_MATERIAL_FAR_SHINE_SIMPLE_BLOCK,
    TRN_MATERIAL_NEAR_OVERLAY,
    TRN_MATERIAL_FAR_OVERLAY,
};

const uint32_t* TrnTexProgramTokens(uint32_t program, uint32_t* bytes);
const char* const* TrnTexProgramConstants(uint32_t program, uint32_t* count);
const std::vector<uint8_t>& TrnTexBlockBytes(uint32_t block);

// The layer flag word of the tile layers for a texture quality.
uint32_t TrnLayerFlagWord(uint32_t quality);

// The material of a near chunk (textures: the light map) or a far chunk
// (the colour image and the light map), for the display mode, the shine
// and the device's capabilities. cube is the map's cube map at the chunk,
// looked up only when the shine applies (null: no shine). *kind says what
// was made.
HGrMaterial TrnTexNearMaterial(ITerrain::TexMgr* mgr, HGrTexture lightMap, HGrTexture cube, float minZ,
                               TrnMaterialKind* kind);
HGrMaterial TrnTexFarMaterial(ITerrain::TexMgr* mgr, HGrTexture colour, HGrTexture lightMap, HGrTexture cube,
                              float minZ, TrnMaterialKind* kind);
// Whether a chunk whose lowest point is minZ shines.
bool TrnTexChunkShines(const ITerrain::TexMgr* mgr, float minZ);

// Texture phase 5: the images become textures, the material is chosen, the
// light map goes to the chunk and the material is staged on it. cube is
// the map's cube map at the chunk (null when the map has none).
bool TrnFinishNearTexture(ITerrain::TexMgr* mgr, const ITerrain::ChunkTable* chunks, ITerrain::TextureTask* task,
                          HGrTexture cube, int32_t* units);
bool TrnFinishFarTexture(ITerrain::TexMgr* mgr, const ITerrain::ChunkTable* chunks, ITerrain::TextureTask* task,
                         HGrTexture cube, int32_t* units);

// The device constants of the terrain's light, every frame: colours as bytes
// blue, green, red.
void TrnTexSetLightConstants(const ITerrain::TexMgr* mgr, const uint8_t diffuse[3], float diffuseScale,
                             const uint8_t ambient[3], float ambientScale, const CVector3& lightDirection);
// The shine settings and, with a device, their constants; fileName names
// the shine texture (null: none).
void TrnTexSetShine(ITerrain::TexMgr* mgr, const char* fileName, float strength, float scale, float nScale,
                    float height);

// The layer coordinates of a near chunk's tile quads (out as
// TrnUpdateNearQuads made them), the tiles' variants drawn as the far path
// draws them.
void TrnFillNearBlend(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, TrnCoord chunk,
                      ITerrain::NearVertex* vertices, const ITerrain::NearTile* tiles);
