// Texture phase 5 and the choice of the chunks' materials.
#include "engine/map/terrain/trntexmaterial.h"

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/materials/grmatconst.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns finished texture data into a terrain chunk's material and picks which kind of material the
// device can run. TrnFinishNearTexture and TrnFinishFarTexture end a chunk's texture task: they
// pay its cost, wrap the built buffers in textures, ask TrnTexNearMaterial or TrnTexFarMaterial
// for a material and stage it on the chunk. Those two go from the richest form down to plain
// layers, guided by the display mode, the device's capability bits, the texture quality and the
// validation words. Programs, shine settings and validation results live in the texture manager
// and carry over from chunk to chunk. The rest sets the light and shine constants and fills the
// near vertices' atlas coordinates.
constexpr uint32_t CAPS_PROGRAMS = GR_CAPS_PIXEL_PROGRAMS;
// This mask and CAPS_SHINE count only when every bit is present, so they are tested with == after
// the AND. CAPS_PROGRAMS is tested for any bit at all.
constexpr uint32_t CAPS_PLAIN_PROGRAM = GR_CAPS_PS_1_1 | GR_CAPS_VS_USABLE;
constexpr uint32_t CAPS_SHINE = GR_CAPS_VS_1_1 | GR_CAPS_PS_1_1;
// The two words differ in one bit: 384 is 0x180 and 8576 is 0x2180.
constexpr uint32_t LAYER_FLAGS_LOW = 384, LAYER_FLAGS_HIGH = 8576;
constexpr uint32_t LAYERED_EXTRA_FLAGS = 0x62;
constexpr uint32_t OVERLAY_LAYER_FLAGS = 0x980;
constexpr uint32_t OP_LOAD = 0, OP_MODULATE = 3, OP_ADD = 4, OP_BLEND = 7;
constexpr uint32_t KEEP_ALPHA = 16;
constexpr int32_t NEAR_COST = 500;
// Indexed by the clamped texture level. TrnFinishFarTexture caps the price at 1000, so level 0
// costs 1000 and not 1300.
constexpr int32_t FAR_COST[4] = {1300, 900, 90, 50};

// All or nothing: when the units fall short they stay as they were, so the caller can return false
// and try the same step again with a fresh budget.
bool Pay(int32_t* units, int32_t cost) {
    if (*units < cost)
        return false;
    *units -= cost;
    return true;
}

uint32_t Caps() { return GrDeviceGetMetric(nullptr, GR_METRIC_CAPS); }

// Programs are created on first use and kept in the manager, so callers borrow the handle and must
// not close it. An entry that is still null after creation is tried again on the next call.
HGrMaterialProgram Program(ITerrain::TexMgr* mgr, uint32_t which) {
    // The index has no check at run time, so the enum and the array must keep the same length.
    static_assert(TRN_PROGRAMS == sizeof(mgr->programs) / sizeof(mgr->programs[0]));
    HHandle* s_programs = mgr->programs;
    if (!s_programs[which]) {
        uint32_t bytes = 0, count = 0;
        const uint32_t* tokens = TrnTexProgramTokens(which, &bytes);
        const char* const* names = TrnTexProgramConstants(which, &count);
        // The kind argument comes from the enum's order: TRN_PROGRAM_SHINE_VERTEX_TEXTURED and
        // everything after it are created with 1. A pixel program added behind it would be created
        // as the wrong kind.
        s_programs[which] =
            GrMaterialProgramCreate(which >= TRN_PROGRAM_SHINE_VERTEX_TEXTURED ? 1 : 0, bytes, tokens, count, names);
    }
    return s_programs[which];
}

// A program material of a kind with a validation word: made unless the
// device rejected it before, and validated the first time.
HGrMaterial Validated(uint32_t* word, HGrMaterial material) {
    // A material that could not be made says nothing about the device's verdict, so the word is
    // left alone and may still be pending.
    if (!material)
        return nullptr;
    // The word moves once, from pending to OK or to 0. Later materials of the same kind skip the
    // device check, and the warning is logged only at that one change.
    if (*word & TRN_VALIDATE_PENDING) {
        if (GrDeviceValidateMaterial(nullptr, material)) {
            *word = TRN_VALIDATE_OK;
        } else {
            *word = 0;
            LogMsg(LOG_SEVERITY_WARNING, "Terrain: the device rejects a program material; falling back");
        }
    }
    // This function owns the material it is given: a rejected one is closed here, and the null
    // result sends the caller on to its next simpler form.
    if (!*word) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// A shine material's validation has no word: it is validated each time.
HGrMaterial ValidatedOnce(HGrMaterial material) {
    // Null passes straight through. A rejected material is closed here, so the caller gets either
    // a usable handle or null and has nothing to clean up.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// The device-wide constants of the shine programs. "grZhot" holds zero,
// a half, one and two, which the fade clamps between.
void SetShineConstants(const ITerrain::TexMgr* mgr) {
    // Nothing is lost without a device: the settings stay in the manager, and Block and
    // ShinePrograms call this again when they make a shine material.
    if (!GrDeviceIsCreated())
        return;
    const float scale = mgr->shineScale, strength = mgr->shineStrength, height = mgr->shineHeight;
    // A scale of 4 gives 0.25 in all four components; a scale of 0 gives 0 instead of a division
    // by zero.
    const float inverse = scale != 0 ? 1.0f / scale : 0.0f;
    const float shinyScale[4] = {inverse, inverse, inverse, inverse};
    const float shinyStrength[4] = {strength, strength, strength, strength};
    // A height of 10 gives -1 / 20 = -0.05, and a height of 0 gives 0, again to avoid the
    // division.
    const float shinyHeight[4] = {height != 0 ? -1.0f / (2.0f * height) : 0.0f, 0, 0, 0};
    const float nScaleValue[4] = {mgr->nScale, 0, 0, 0};
    const float one[4] = {1, 0, 0, 0};
    const float step[4] = {-0.472f, 17.857141f, -2, 3};
    const float zhot[4] = {0, 0.5f, 1, 2};
    const struct {
        const char* name;
        const float* value;
    } constants[] = {{"trnShinyScale", shinyScale}, {"trnShinyStrength", shinyStrength},
                     {"trnShinyHeight", shinyHeight}, {"trnNScale", nScaleValue},
                     {"trnConst0", one},           {"trnShinyStep", step},
                     {"grZhot", zhot}};
    for (const auto& c : constants)
        GrDeviceSetConstant(nullptr, GrMatConstGetId(c.name), c.value);
}

// The comparison relies on the enum's order: blocks numbered from TRN_BLOCK_NEAR_SHINE_SIMPLE up
// get the shine constants set first. Materials made here do not pass through the validation that
// program materials get.
HGrMaterial Block(ITerrain::TexMgr* mgr, uint32_t block, uint32_t count, const HGrTexture* textures) {
    if (block >= TRN_BLOCK_NEAR_SHINE_SIMPLE)
        SetShineConstants(mgr);
    const std::vector<uint8_t>& bytes = TrnTexBlockBytes(block);
    return GrMaterialCreateBinary(uint32_t(bytes.size()), bytes.data(), count, textures, 0, nullptr, 0);
}

// The manager owns the texture, and TrnTexSetShine closes it. The colour matters only when there
// is no texture yet; one loaded from a file or made earlier is returned unchanged.
HGrTexture ShineTexture(ITerrain::TexMgr* mgr, uint32_t argb) {
    if (!mgr->shineTexture)
        mgr->shineTexture = GrTextureCreateSolidEx(&argb, 0);
    return mgr->shineTexture;
}

// A plain pass and a shine pass of programs. Textured, the shine pass
// samples the shine texture's normal at stage 0 and the cube map at stage
// 3 (stages 1 and 2 only carry the tangent frame); simple, the cube map at
// stage 0.
HGrMaterial ShinePrograms(ITerrain::TexMgr* mgr, uint32_t plainProgram, uint32_t plainTextures,
                          const HGrTexture* plain, HGrTexture cube, HGrTexture shine) {
    // A null shine texture selects the simple form, with one shine stage instead of four.
    const bool textured = shine != nullptr;
    const HGrMaterialProgram pixels[2] = {Program(mgr, plainProgram),
                                          Program(mgr, textured ? TRN_PROGRAM_SHINE_TEXTURED : TRN_PROGRAM_SHINE_SIMPLE)};
    // The plain pass runs without a vertex program; only the shine pass has one.
    const HGrMaterialProgram vertices[2] = {
        nullptr, Program(mgr, textured ? TRN_PROGRAM_SHINE_VERTEX_TEXTURED : TRN_PROGRAM_SHINE_VERTEX_SIMPLE)};
    // Eight is the exact maximum: a near material has four plain textures and the textured shine
    // pass adds four.
    HGrTexture textures[8] = {};
    int32_t texArray[8] = {};
    uint32_t n = 0;
    for (; n < plainTextures; ++n) {
        textures[n] = plain[n];
        // The near pass numbers its four stages 0 to 3, while both far stages use 0.
        texArray[n] = plainTextures == 4 ? int32_t(n) : 0;
    }
    const uint32_t shineCount = textured ? 4 : 1;
    // The textures of both passes form one flat list that counts splits, so n runs on while k
    // restarts. A textured far material lists colour, light map, shine, shine, shine, cube with
    // texArray 0, 0, 0, 1, 2, 3.
    for (uint32_t k = 0; k < shineCount; ++k, ++n) {
        textures[n] = textured && k < 3 ? shine : cube;
        texArray[n] = int32_t(k);
    }
    const uint32_t counts[2] = {plainTextures, shineCount};
    // The second pass is added to what the first one wrote, so the shine can only brighten the
    // plain terrain.
    const uint32_t frameBlend[2] = {OP_LOAD, OP_ADD};
    SetShineConstants(mgr);
    return ValidatedOnce(GrMaterialCreateProgram(2, pixels, vertices, counts, textures, nullptr, texArray, nullptr,
                                                 frameBlend, 0, 0));
}

}  // namespace

// Quality 2 still gets the low word and quality 3 the high one. The same threshold decides whether
// the textured shine is tried.
uint32_t TrnLayerFlagWord(uint32_t quality) { return quality < 3 ? LAYER_FLAGS_LOW : LAYER_FLAGS_HIGH; }

// A strength of 0 turns shine off everywhere. Otherwise minus minZ may not exceed the shine
// height: with a height of 100, a chunk with minZ -50 shines (50 <= 100) and one with minZ -150
// does not.
bool TrnTexChunkShines(const ITerrain::TexMgr* mgr, float minZ) {
    return mgr->shineStrength != 0 && !(mgr->shineHeight < -minZ);
}

// The caller owns the returned material and must close it. On the last step of each path the kind
// is set before the material is created, so it tells which form was chosen, not that creation
// worked.
HGrMaterial TrnTexNearMaterial(ITerrain::TexMgr* mgr, HGrTexture lightMap, HGrTexture cube, float minZ,
                               TrnMaterialKind* kind) {
    const HGrTexture atlas = mgr->cache.atlas.texture;
    const uint32_t layerFlags = TrnLayerFlagWord(mgr->textureQuality);
    const uint32_t caps = Caps();
    *kind = TRN_MATERIAL_NONE;
    switch (mgr->m_displayMode) {
    case 0:
        break;
    // The overlay takes the light map's place in the fourth layer, and returning here bypasses
    // shine, programs and validation.
    case 1: {
        ASSERT(mgr->m_overlayTexture);
        const HGrTexture textures[4] = {atlas, atlas, atlas, mgr->m_overlayTexture};
        const uint32_t ops[4] = {OP_LOAD, OP_BLEND, OP_BLEND, OP_MODULATE};
        const uint32_t flags[4] = {layerFlags, layerFlags, layerFlags, OVERLAY_LAYER_FLAGS};
        const int32_t texArray[4] = {0, 1, 2, 3};
        *kind = TRN_MATERIAL_NEAR_OVERLAY;
        return GrMaterialCreateLayered(4, textures, ops, flags, texArray, nullptr, 0, 0);
    }
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'm_displayMode'");
        return nullptr;
    }
    // Shine needs a cube map and both the vertex and pixel bits. Whether it is built from programs
    // or from a binary block is a separate test on CAPS_PROGRAMS.
    if (cube && TrnTexChunkShines(mgr, minZ) && (caps & CAPS_SHINE) == CAPS_SHINE) {
        const HGrTexture plain[4] = {atlas, atlas, atlas, lightMap};
        if (mgr->textureQuality >= 3) {
            const HGrTexture shine = ShineTexture(mgr, 0xff0000ff);
            const HGrTexture textures[6] = {atlas, atlas, atlas, lightMap, cube, shine};
            HGrMaterial m = (caps & CAPS_PROGRAMS) ? ShinePrograms(mgr, TRN_PROGRAM_NEAR_PLAIN, 4, plain, cube, shine)
                                                   : Block(mgr, TRN_BLOCK_NEAR_SHINE, 6, textures);
            // If the textured form fails, control drops to the simple form below, and if that
            // fails too, to the materials without shine.
            if (m) {
                *kind = (caps & CAPS_PROGRAMS) ? TRN_MATERIAL_NEAR_SHINE_PROGRAM : TRN_MATERIAL_NEAR_SHINE_BLOCK;
                return m;
            }
        }
        const HGrTexture textures[5] = {atlas, atlas, atlas, lightMap, cube};
        HGrMaterial m = (caps & CAPS_PROGRAMS) ? ShinePrograms(mgr, TRN_PROGRAM_NEAR_PLAIN, 4, plain, cube, nullptr)
                                               : Block(mgr, TRN_BLOCK_NEAR_SHINE_SIMPLE, 5, textures);
        if (m) {
            *kind = (caps & CAPS_PROGRAMS) ? TRN_MATERIAL_NEAR_SHINE_SIMPLE_PROGRAM
                                           : TRN_MATERIAL_NEAR_SHINE_SIMPLE_BLOCK;
            return m;
        }
    }
    const HGrTexture textures[4] = {atlas, atlas, atlas, lightMap};
    const int32_t texArray[4] = {0, 1, 2, 3};
    if (!(caps & CAPS_PROGRAMS)) {
        *kind = TRN_MATERIAL_NEAR_BLOCK;
        return Block(mgr, mgr->materialVariant ? TRN_BLOCK_NEAR_ALT : TRN_BLOCK_NEAR, 4, textures);
    }
    // A validation word of 0 means the device has already refused this kind, so the material is
    // not even created. Pending and OK both let it through.
    if ((caps & CAPS_PLAIN_PROGRAM) == CAPS_PLAIN_PROGRAM && mgr->validation[TRN_PROGRAM_NEAR]) {
        const HGrMaterialProgram pixel = Program(mgr, TRN_PROGRAM_NEAR_PLAIN);
        const uint32_t count = 4, frameBlend = OP_LOAD;
        if (HGrMaterial m = Validated(&mgr->validation[TRN_PROGRAM_NEAR],
                                      GrMaterialCreateProgram(1, &pixel, nullptr, &count, textures, nullptr, texArray,
                                                              nullptr, &frameBlend, 0, 0))) {
            *kind = TRN_MATERIAL_NEAR_PROGRAM;
            return m;
        }
    }
    if (mgr->validation[TRN_PROGRAM_PASSES]) {
        const uint32_t bufferOp = OP_LOAD, stageCount = 4;
        // The light map is blended and not modulated like the overlay. Its alpha holds 255 minus
        // the intensity and its colour the terrain colour, so an intensity of 200 stores alpha 55,
        // and darker texels have the higher alpha.
        const uint32_t colorOps[4] = {OP_LOAD, OP_BLEND, OP_BLEND, OP_BLEND};
        const uint32_t alphaOps[4] = {KEEP_ALPHA, KEEP_ALPHA, KEEP_ALPHA, KEEP_ALPHA};
        const uint32_t argMask[4] = {};
        if (HGrMaterial m = Validated(&mgr->validation[TRN_PROGRAM_PASSES],
                                      GrMaterialCreatePasses(1, &bufferOp, &stageCount, 4, argMask, textures, colorOps,
                                                             alphaOps, nullptr, texArray, nullptr, 0, 0))) {
            *kind = TRN_MATERIAL_NEAR_PASSES;
            return m;
        }
    }
    // The last resort passes only the three atlas layers; the light map stays in the textures
    // array but lies beyond the count of 3.
    const uint32_t ops[3] = {OP_LOAD, OP_BLEND, OP_BLEND};
    const uint32_t flags[3] = {layerFlags | LAYERED_EXTRA_FLAGS, layerFlags | LAYERED_EXTRA_FLAGS,
                               layerFlags | LAYERED_EXTRA_FLAGS};
    *kind = TRN_MATERIAL_NEAR_LAYERED;
    return GrMaterialCreateLayered(3, textures, ops, flags, texArray, nullptr, 0, 0);
}

// The same descent as TrnTexNearMaterial, but with one colour texture in place of the three atlas
// layers and without the step that tries GrMaterialCreatePasses. The caller closes the result.
HGrMaterial TrnTexFarMaterial(ITerrain::TexMgr* mgr, HGrTexture colour, HGrTexture lightMap, HGrTexture cube,
                              float minZ, TrnMaterialKind* kind) {
    const uint32_t layerFlags = TrnLayerFlagWord(mgr->textureQuality);
    const uint32_t caps = Caps();
    *kind = TRN_MATERIAL_NONE;
    switch (mgr->m_displayMode) {
    case 0:
        break;
    case 1: {
        ASSERT(mgr->m_overlayTexture);
        const HGrTexture textures[2] = {colour, mgr->m_overlayTexture};
        const uint32_t ops[2] = {OP_LOAD, OP_MODULATE};
        const uint32_t flags[2] = {layerFlags, OVERLAY_LAYER_FLAGS};
        const int32_t texArray[2] = {0, 1};
        *kind = TRN_MATERIAL_FAR_OVERLAY;
        return GrMaterialCreateLayered(2, textures, ops, flags, texArray, nullptr, 0, 0);
    }
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'm_displayMode'");
        return nullptr;
    }
    if (cube && TrnTexChunkShines(mgr, minZ) && (caps & CAPS_SHINE) == CAPS_SHINE) {
        const HGrTexture plain[2] = {colour, lightMap};
        if (mgr->textureQuality >= 3) {
            const HGrTexture shine = ShineTexture(mgr, 0xff8080ff);
            const HGrTexture textures[4] = {colour, lightMap, cube, shine};
            HGrMaterial m = (caps & CAPS_PROGRAMS) ? ShinePrograms(mgr, TRN_PROGRAM_FAR_PLAIN, 2, plain, cube, shine)
                                                   : Block(mgr, TRN_BLOCK_FAR_SHINE, 4, textures);
            if (m) {
                *kind = (caps & CAPS_PROGRAMS) ? TRN_MATERIAL_FAR_SHINE_PROGRAM : TRN_MATERIAL_FAR_SHINE_BLOCK;
                return m;
            }
        }
        const HGrTexture textures[3] = {colour, lightMap, cube};
        HGrMaterial m = (caps & CAPS_PROGRAMS) ? ShinePrograms(mgr, TRN_PROGRAM_FAR_PLAIN, 2, plain, cube, nullptr)
                                               : Block(mgr, TRN_BLOCK_FAR_SHINE_SIMPLE, 3, textures);
        if (m) {
            *kind = (caps & CAPS_PROGRAMS) ? TRN_MATERIAL_FAR_SHINE_SIMPLE_PROGRAM : TRN_MATERIAL_FAR_SHINE_SIMPLE_BLOCK;
            return m;
        }
    }
    const HGrTexture textures[2] = {colour, lightMap};
    if (!(caps & CAPS_PROGRAMS)) {
        *kind = TRN_MATERIAL_FAR_BLOCK;
        return Block(mgr, mgr->materialVariant ? TRN_BLOCK_FAR_ALT : TRN_BLOCK_FAR, 2, textures);
    }
    if ((caps & CAPS_PLAIN_PROGRAM) == CAPS_PLAIN_PROGRAM && mgr->validation[TRN_PROGRAM_FAR]) {
        const HGrMaterialProgram pixel = Program(mgr, TRN_PROGRAM_FAR_PLAIN);
        const uint32_t count = 2, frameBlend = OP_LOAD;
        // Unlike the near material's 0 to 3, both textures use 0.
        const int32_t texArray[2] = {0, 0};
        if (HGrMaterial m = Validated(&mgr->validation[TRN_PROGRAM_FAR],
                                      GrMaterialCreateProgram(1, &pixel, nullptr, &count, textures, nullptr, texArray,
                                                              nullptr, &frameBlend, 0, 0))) {
            *kind = TRN_MATERIAL_FAR_PROGRAM;
            return m;
        }
    }
    // Only the colour texture is passed here, so this fallback is drawn without the light map.
    const uint32_t op = OP_LOAD, flags = layerFlags | LAYERED_EXTRA_FLAGS;
    const int32_t texArray = 0;
    *kind = TRN_MATERIAL_FAR_LAYERED;
    return GrMaterialCreateLayered(1, textures, &op, &flags, &texArray, nullptr, 0, 0);
}

bool TrnFinishNearTexture(ITerrain::TexMgr* mgr, const ITerrain::ChunkTable* chunks, ITerrain::TextureTask* task,
                          HGrTexture cube, int32_t* units) {
    ASSERT(task);
    ITerrain::Chunk* chunk = TrnChunkTableGet(chunks, task->coord);
    ASSERT(chunk);
    ASSERT_MSG(chunk->textureLevel <= 0, "level == 0");
    // Payment comes before any change. On false, the task's phase and the light map buffer are
    // untouched and the call can be repeated.
    if (!Pay(units, NEAR_COST))
        return false;
    // A full chain from 256 down to 1 has 9 levels.
    const GrDims dims = {256, 256};
    HGrTexture lightMap = GrTextureCreate(mgr->m_lightMap, GR_FORMAT_DXT5, &dims, 9, 1);
    // The manager gives up the buffer once the texture is made, so the next chunk's build does not
    // start with this one's.
    mgr->m_lightMap = nullptr;
    TrnMaterialKind kind;
    HGrMaterial material = TrnTexNearMaterial(mgr, lightMap, cube, chunk->minZ, &kind);
    TrnChunkSetLightMap(chunk, lightMap);
    TrnChunkStageMaterial(chunk, material);
    // These are this function's own references, dropped only after the chunk has been given both.
    // A null material is still staged and the task still ends as done; only the close is skipped.
    if (material)
        HandleClose(material);
    HandleClose(lightMap);
    task->phase = TRN_TEXTURE_PHASE_DONE;
    task->step = 0;
    return true;
}

bool TrnFinishFarTexture(ITerrain::TexMgr* mgr, const ITerrain::ChunkTable* chunks, ITerrain::TextureTask* task,
                         HGrTexture cube, int32_t* units) {
    ASSERT(task);
    ITerrain::Chunk* chunk = TrnChunkTableGet(chunks, task->coord);
    ASSERT(chunk);
    // A negative level counts as 0; the clamp also keeps the index inside FAR_COST.
    const uint32_t level = uint32_t(std::clamp(chunk->textureLevel, 0, 3));
    if (!Pay(units, std::min(1000, FAR_COST[level])))
        return false;
    // Both chains run down to 1 x 1. At level 2 the colour is 256 x 256 with 11 - 2 = 9 levels and
    // the light map 64 x 64 with 9 - 2 = 7.
    const GrDims colourDims = {1024u >> level, 1024u >> level};
    const GrDims lightDims = {256u >> level, 256u >> level};
    HGrTexture colour = GrTextureCreate(mgr->m_loResBuffer, GR_FORMAT_DXT1, &colourDims, 11 - level, 17);
    HGrTexture lightMap = GrTextureCreate(mgr->m_lightMap, GR_FORMAT_DXT5, &lightDims, 9 - level, 1);
    // Both buffers are released from the manager together, before the next chunk is built.
    mgr->m_loResBuffer = nullptr;
    mgr->m_lightMap = nullptr;
    TrnMaterialKind kind;
    HGrMaterial material = TrnTexFarMaterial(mgr, colour, lightMap, cube, chunk->minZ, &kind);
    TrnChunkSetLightMap(chunk, lightMap);
    TrnChunkStageMaterial(chunk, material);
    if (material)
        HandleClose(material);
    HandleClose(colour);
    HandleClose(lightMap);
    task->phase = TRN_TEXTURE_PHASE_DONE;
    task->step = 0;
    return true;
}

void TrnTexSetLightConstants(const ITerrain::TexMgr* mgr, const uint8_t diffuse[3], float diffuseScale,
                             const uint8_t ambient[3], float ambientScale, const CVector3& lightDirection) {
    (void)mgr;
    // The ids are looked up on the first call only and then kept for the life of the program.
    static const uint32_t s_ambientId = GrMatConstGetId("lightAmbient");
    static const uint32_t s_litId = GrMatConstGetId("lightDiffusePlusAmbient");
    // Bytes blue, green, red; the constants red, green, blue.
    float amb[4], lit[4];
    for (uint32_t ch = 0; ch < 3; ++ch) {
        amb[ch] = ambientScale * float(ambient[2 - ch]) / 255.0f;
        // The light's z weighs the diffuse part, as it would on level ground. Ambient byte 51 at
        // scale 1 gives 0.2; with diffuse 255 at scale 1 and z 0.5 the sum is 0.7, and with z 1 it
        // is 1.2, cut to 1. The ambient constant itself is not cut.
        lit[ch] = std::min(amb[ch] + lightDirection.z * diffuseScale * float(diffuse[2 - ch]) / 255.0f, 1.0f);
    }
    amb[3] = lit[3] = 1.0f;
    GrDeviceSetConstant(nullptr, s_ambientId, amb);
    GrDeviceSetConstant(nullptr, s_litId, lit);
}

void TrnTexSetShine(ITerrain::TexMgr* mgr, const char* fileName, float strength, float scale, float nScale,
                    float height) {
    if (mgr->shineTexture)
        HandleClose(mgr->shineTexture);
    // Cleared so that the closed handle is not used again. Without a file name it stays null, and
    // ShineTexture makes a solid one when a textured shine material needs it.
    mgr->shineTexture = nullptr;
    mgr->nScale = nScale;
    mgr->shineHeight = height;
    mgr->shineScale = scale;
    mgr->shineStrength = strength;
    if (fileName)
        mgr->shineTexture = GrTextureCreateFromFile(fileName, 0);
    // Must follow the assignments above, since it reads the values back from the manager.
    SetShineConstants(mgr);
}

void TrnFillNearBlend(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, TrnCoord chunk,
                      ITerrain::NearVertex* vertices, const ITerrain::NearTile* tiles) {
    // Seeding from the chunk's coordinate makes the draws repeatable when the chunk is filled
    // again. Each tile draws once in index order, so skipping or reordering tiles would change the
    // variants of those that follow.
    TrnSeedTileRandom(mgr, chunk);
    for (uint32_t i = 0; i < CHUNK_SIZE * CHUNK_SIZE; ++i) {
        const ITerrain::NearTile& tile = tiles[i];
        const uint8_t types[4] = {TrnTileType(mapMgr, tile.cornerIds[0]), TrnTileType(mapMgr, tile.cornerIds[1]),
                                  TrnTileType(mapMgr, tile.cornerIds[2]), TrnTileType(mapMgr, tile.cornerIds[3])};
        const uint32_t variant = TrnDrawVariant(mgr, tile.twoBit);
        float uv[TRN_TILE_LAYERS][4][2];
        TrnAtlasTileLayers(mgr, mapMgr, tile.cornerIds, TrnCornerOrderByte(types), variant, uv);
        // The layers come out as layer, corner, coordinate, but a vertex needs all its layers
        // together. Layer 2 lands in floats 4 and 5 of the set, and corner 2 of tile 5 is vertex 4
        // * 5 + 2 = 22. The vertex array must therefore hold four entries for each tile of the
        // chunk.
        for (uint32_t v = 0; v < 4; ++v) {
            float set[TRN_TILE_LAYERS * 2];
            for (uint32_t l = 0; l < TRN_TILE_LAYERS; ++l) {
                set[2 * l] = uv[l][v][0];
                set[2 * l + 1] = uv[l][v][1];
            }
            std::memcpy(vertices[4 * i + v].blend, set, sizeof(set));
        }
    }
}
