// The terrain's texture manager: what the texture task needs to paint a
// chunk - the light settings and direction, the tile textures with their
// colours and atlas, the tile-variant generator, the corner order of one
// chunk, the composition buffer and the images being composed - and the
// display, material and shine settings of the chunks' materials.
//
// A texture build runs in phases, each a step the update manager pays for
// in work units: 0 the corner order, 1 the shadow map, 2 the light map,
// 3 and 4 the far chunks' colour image and its mips, 5 the textures and
// the material. The steps take the texture task whose phase and step they
// advance; one that cannot pay its cost does nothing and answers false.
#pragma once

#include "engine/gr/gr.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trnmapmgr.h"
#include "engine/map/terrain/trntask.h"
#include "engine/map/terrain/trntexfile.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t TRN_COMPOSE_BUFFER_BYTES = 65536;
constexpr uint32_t TRN_CORNER_ORDER_BYTES = CHUNK_SIZE * CHUNK_SIZE;
constexpr float TRN_DEFAULT_LIGHT_ANGLE = 0.6981317f;
// The step values of the light phase: synthesis steps, then the encoding.
constexpr uint32_t TRN_LIGHT_STEP_ENCODE = 0x10000;
// Blend levels of the far chunks' colour image.
constexpr uint32_t TILE_LEVELS = 4;
// A corner order byte of four equal types.
constexpr uint8_t TRN_CORNER_ORDER_PLAIN = 0xE4;
// The validation words of the program materials.
constexpr uint32_t TRN_VALIDATE_PENDING = 1;
constexpr uint32_t TRN_VALIDATE_OK = 2;
enum : uint32_t { TRN_PROGRAM_NEAR = 0, TRN_PROGRAM_PASSES = 1, TRN_PROGRAM_FAR = 2, TRN_PROGRAM_KINDS = 3 };

namespace ITerrain {

struct TexMgr {
    uint32_t m_displayMode = 0;          // 0 normal, 1 overlay
    uint32_t materialVariant = 0;        // 1: the alternate fixed materials
    HGrTexture m_overlayTexture = nullptr;
    HGrTexture solidTexture = nullptr;
    uint32_t textureQuality = 0;         // 0..4
    float ambient = 0.55f;
    float diffuse = 0.7f;
    uint32_t terrainColor = 0;           // 5-6-5 in both halves
    float lightAngle = TRN_DEFAULT_LIGHT_ANGLE;
    CVector3 lightDir = {0.7660444f, 0.0f, 0.6427876f};
    TArray<uint16_t> tileColors;
    TileTextureCache cache;
    RandomMinStd random = {0, 0};
    int32_t cornerOrderChunk[2] = {-1, -1};
    uint8_t cornerOrder[TRN_CORNER_ORDER_BYTES] = {};
    uint8_t* composition = nullptr;      // TRN_COMPOSE_BUFFER_BYTES
    uint8_t* shadowMap = nullptr;        // the decoded shadow map of the build
    void* m_lightMap = nullptr;          // DXT5, being composed
    void* m_loResBuffer = nullptr;       // DXT1, being composed
    uint32_t validation[TRN_PROGRAM_KINDS] = {TRN_VALIDATE_PENDING, TRN_VALIDATE_PENDING, TRN_VALIDATE_PENDING};
    float nScale = 1.0f;
    float shineHeight = 0.0f;
    HGrTexture shineTexture = nullptr;
    float shineScale = 0.0f;
    float shineStrength = 0.0f;
    HHandle programs[6] = {};            // the shader programs, made when first used
    bool interactive = false;            // graphics objects are made
    bool layersLogged = false;           // a tile needing a fourth layer was logged
};

}  // namespace ITerrain

// interactive: whether graphics objects are made (a converting or server
// context makes none).
void TrnTexMgrInit(ITerrain::TexMgr* mgr, uint32_t textureQuality, bool interactive);
void TrnTexMgrDestroy(ITerrain::TexMgr* mgr);
// Texture phase 5 leaves the task here: the build is done.
constexpr uint32_t TRN_TEXTURE_PHASE_DONE = 6;

// Frees the images of a build that is dropped.
void TrnTexDropBuild(ITerrain::TexMgr* mgr);

// The tile textures of a terrain (names from its dependency list, a record
// per name made unique ignoring the case of A-Z, one table entry per name;
// none: the "SolidWhite" record), their colours and the atlas. Only archive
// paths are opened; any other name is logged and drawn white.
void TrnTexSetTileTextures(ITerrain::TexMgr* mgr, uint32_t count, const char16_t* const* names);
// lightDir = (cos a, 0, sin a).
void TrnTexSetLightAngle(ITerrain::TexMgr* mgr, float angle);
// The map-wide texture of the overlay display mode (a duplicate is kept,
// the previous one closed; null: none).
void TrnTexSetOverlayTexture(ITerrain::TexMgr* mgr, HGrTexture texture);
// The texture quality (0..4), which also gives the layer flag word.
void TrnTexSetTextureQuality(ITerrain::TexMgr* mgr, uint32_t quality);
// The display mode (0 normal, 1 overlay) and the material variant: true
// when the value changed, and the terrain then re-textures its window.
bool TrnTexSetDisplayMode(ITerrain::TexMgr* mgr, uint32_t mode);
bool TrnTexSetMaterialVariant(ITerrain::TexMgr* mgr, uint32_t value);
// The light settings; the terrain then re-lights its window.
void TrnTexSetAmbient(ITerrain::TexMgr* mgr, float level);
void TrnTexSetDiffuse(ITerrain::TexMgr* mgr, float level);
void TrnTexSetTerrainColor(ITerrain::TexMgr* mgr, uint8_t blue, uint8_t green, uint8_t red);
void TrnTexSetTerrainColor565(ITerrain::TexMgr* mgr, uint16_t value);
// The per-texture colours, one per tile texture name.
const uint16_t* TrnTexGetTileColors(const ITerrain::TexMgr* mgr, uint32_t* count);
// The terrain colour word from bytes blue, green, red: dimmed to a
// brightest channel of 0.15, then 5-6-5 in both halves.
uint32_t TrnTerrainColor565(uint8_t blue, uint8_t green, uint8_t red);

// ---------------------------------------------------------------------------
// Lighting

// One sample's intensity (0..255) from its height and its four neighbours'
// (north, west, east, south; a neighbour beyond the grid passes h0).
uint8_t TrnSampleIntensity(float h0, float hN, float hW, float hE, float hS, const CVector3& lightDir);
// Intensities of a row-major dims.x x dims.y height array, appended to out
// in 32 x 32 blocks, one per chunk (chunk rows, then chunks, then rows of
// the block).
void TrnComputeIntensity(TrnCoord dims, const CVector3& lightDir, const float* heights, TArray<uint8_t>* out);
// Recomputes the intensity grid over a rect of samples (x1, y1 exclusive,
// limited to dims + 1).
void TrnComputeIntensityRect(ITerrain::MapMgr* mapMgr, const CVector3& lightDir, TrnRect rect);
// The sample rect a chunk's light task recomputes.
TrnRect TrnChunkIntensityRect(const ITerrain::MapMgr* mapMgr, TrnCoord chunk);

// Texture phase 1: the chunk's shadow map decoded (zeroed, logged, when its
// coding fails).
bool TrnTexShadowStep(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, const ITerrain::ChunkTable* chunks,
                      ITerrain::TextureTask* task, int32_t* units);
// Texture phase 2: the light map synthesised at the chunk's texture level
// and encoded into m_lightMap (DXT5, all levels).
bool TrnTexLightStep(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, const ITerrain::ChunkTable* chunks,
                     ITerrain::TextureTask* task, int32_t* units);
// The light values of one tile: (8 >> level) texels a side into out with
// the stride, from the corner intensities (TL, TR, BL, BR) darkened by the
// decoded shadow map at the tile's place (tile column and row of the chunk).
void TrnShadeTile(uint32_t level, const uint8_t corners[4], const uint8_t* shadowMap, TrnCoord tile, uint8_t* out,
                  uint32_t stride);

// ---------------------------------------------------------------------------
// Corner order and tile layers

// The corner order byte of four corner types.
uint8_t TrnCornerOrderByte(const uint8_t types[4]);
// Texture phase 0 for a chunk (nothing when the buffer holds it already).
void TrnComputeCornerOrder(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, TrnCoord chunk);
// The texture type of a tile id; ids beyond the tile table rank highest.
uint8_t TrnTileType(const ITerrain::MapMgr* mapMgr, uint32_t id);
void TrnSeedTileRandom(ITerrain::TexMgr* mgr, TrnCoord chunk);
// A tile's variant from its two-bit value; draws one number whatever the
// value.
uint32_t TrnDrawVariant(ITerrain::TexMgr* mgr, uint32_t twoBit);
// The two-bit value of tile (x, y).
uint32_t TrnTwoBitValue(const ITerrain::MapMgr* mapMgr, uint32_t x, uint32_t y);

// One layer of a tile: the tile id and, for the far path, the sub-tile of
// its transition set; for the near path the quadrant code (0xFFFF none).
struct TrnTileLayer {
    uint32_t id;
    uint32_t code;
};
constexpr uint32_t TRN_TILE_LAYERS = 3;
constexpr uint32_t TRN_LAYER_NONE = 0xFFFF;
constexpr uint32_t TRN_QUADRANT_TURNED = 0x8000;
// The mask composition table: per corner mask the first and second quadrant
// codes (TRN_LAYER_NONE for none).
extern const uint16_t g_trnMaskQuadrants[16][2];
// The base sub-tile of each variant.
extern const uint8_t g_trnVariantSubtile[4];
// The layers of a tile for the far path (code = sub-tile) or the near path
// (code = quadrant code); answers how many, at most three. *overflow is set
// when a fourth was needed and dropped.
uint32_t TrnTileLayers(const uint8_t ids[4], const uint8_t types[4], uint8_t order, uint32_t variant, bool near,
                       TrnTileLayer layers[TRN_TILE_LAYERS], bool* overflow);

// ---------------------------------------------------------------------------
// Far chunks: the colour image

// Composes one tile of a blend level into out (blocks per tile side
// 8 >> level, outStride blocks between rows).
void TrnBlendTile(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, uint32_t level, const uint8_t ids[4],
                  uint8_t order, uint32_t variant, uint8_t* out, uint32_t outStride);
// Texture phase 3: the blend levels of the chunk's colour image.
bool TrnTexBlendStep(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, const ITerrain::ChunkTable* chunks,
                     ITerrain::TextureTask* task, int32_t* units);
// Texture phase 4: its remaining mips.
bool TrnTexBlendMipsStep(ITerrain::TexMgr* mgr, const ITerrain::ChunkTable* chunks, ITerrain::TextureTask* task,
                         int32_t* units);

// ---------------------------------------------------------------------------
// Near chunks: the tile atlas and the layers of each tile quad

// The atlas's layout for count tile textures (at most MAP_TILE_MAX_COUNT)
// and its transparent tile, without any texture.
void TrnAtlasLayout(ITerrain::TileAtlas* atlas, uint32_t count);
// The layout, the atlas texture and its transparent tile (graphics).
void TrnAtlasInit(ITerrain::TileAtlas* atlas, uint32_t count);
void TrnAtlasClose(ITerrain::TileAtlas* atlas);
// The record's atlas coordinates, and with graphics its image into the
// atlas (the record gives up the image).
void TrnAtlasAdvance(ITerrain::TileAtlas* atlas, ITerrain::TileTexture* record);
void TrnAtlasAdd(ITerrain::TileAtlas* atlas, ITerrain::TileTexture* record);
// The three layers' texture coordinates of a tile quad: uv[layer][vertex]
// (u, v), vertices in the quad's order.
void TrnAtlasTileLayers(const ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, const uint8_t ids[4],
                        uint8_t order, uint32_t variant, float uv[TRN_TILE_LAYERS][4][2]);
