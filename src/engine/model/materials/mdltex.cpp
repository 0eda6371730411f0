// Model textures: opening what a geometry's materials name, the mip-level
// display's textures, and the built-in textures, materials and program.
#include "engine/model/materials/mdlmtlset.h"

#include "base/file/file.h"
#include "base/os/ospath.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "engine/gr/img/grimage.h"
#include "engine/model/materials/mdleffects.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/file/mdlmtl.h"
#include "engine/model/load/mdlname.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/materials/mdlmtlbuild.h"

#include <cstring>

namespace {

constexpr uint32_t TEX_FLAG_SECOND_FLAG_BIT = 0x8;    // a layered material's flags2 bit: texture flag 0x20
constexpr uint32_t TEX_FLAG_LAYERED = 0x20;
constexpr uint32_t TEX_FLAG_MODIFIABLE = 0x40;
constexpr uint32_t TEX_FLAG_BLIT_SOURCE = 0x80;
// MdlTex creates with this flag and does not free the pixel data afterwards, although its earlier
// failure returns do.
constexpr uint32_t TEX_CREATE_TAKE_BITS = 0x1;

// The built-in textures and materials, the glow program and the texture mode.
struct CModelTexState {
    // Tested by MdlTex and ModelTexLoad to build the built-ins on demand, and asserted by the
    // built-in getters.
    bool texInitialized = false;
    HGrTexture textures[MODEL_TEX_BUILTINS] = {};
    HGrMaterial materials[MODEL_MTL_BUILTINS] = {};
    HGrMaterialProgram glowProgram = nullptr;
    uint32_t texMode = 0;
    // A count, not a switch: each on adds one and each off takes one away.
    int32_t immediate = 0;
};

CModelTexState s_tex;

// The create call takes one array per layer property, so with one layer the address of each
// parameter or local serves as an array of one.
HGrMaterial OneLayer(HGrTexture texture, uint32_t texOp, uint32_t texFlags, uint32_t materialFlags) {
    int32_t texArray = 0, texTransform = 0;
    return GrMaterialCreateLayered(1, &texture, &texOp, &texFlags, &texArray, &texTransform, materialFlags, 0);
}

// A UTF-16 unit becomes at most three bytes of UTF-8 (a surrogate pair is four bytes for two
// units), so three bytes per character hold a path of SYS_MAX_PATH with its terminator.
HGrTexture Open(const char16_t* path, bool cube, uint32_t flags) {
    char narrow[SYS_MAX_PATH * 3];
    StrToUtf8(narrow, path, sizeof(narrow));
    return cube ? GrTextureCubeCreateFromFile(narrow, flags) : GrTextureCreateFromFile(narrow, flags);
}

// One layer or slot's texture: its plain texture, or its blit slot's.
void LoadLayer(CModelGeometry* geom, const char16_t* fileName, uint8_t pathByte, uint8_t mode, uint32_t baseFlags,
               uint32_t blitSourceFlag, HGrTexture* blitTexs, uint32_t instanceFlags) {
    // The path byte packs two things: 0x83 is path 3 with the cube bit set, 0x03 the same path as
    // a flat texture.
    const uint32_t path = pathByte & 0x7F;
    const bool cube = pathByte & 0x80;
    const uint32_t count = geom->texturePaths.Count();
    // An index past the path table leaves the geometry and the blit slots as they were.
    if (path >= count)
        return;
    // A texture that does not open is replaced by one shared from the missing texture, so the
    // built-ins must exist before LoadLayer runs; ModelTexLoad sees to that.
    auto open = [&](uint32_t at, uint32_t flags) {
        HGrTexture texture = ModelTexOpen(fileName, geom->texturePaths.strings[at].c_str(), cube, flags);
        return texture ? texture : GrTextureCreateShared(ModelBuiltinTex(MODEL_TEX_MISSING));
    };
    // The low five bits of the mode choose a blit slot. A value of MODEL_NUM_TEX_BLITIDS or more
    // is no slot and means the layer's plain texture.
    const uint32_t slot = mode & 0x1F;
    if (slot >= MODEL_NUM_TEX_BLITIDS) {
        // Opened once per path: the first layer to name it decides the texture flags, and later
        // layers reuse the texture even if theirs differ.
        if (!geom->m_baseTexs[path])
            geom->m_baseTexs[path] = open(path, baseFlags);
        return;
    }
    // A slot filled by the caller or by an earlier layer is kept.
    if (blitTexs[slot])
        return;
    // The source belongs to the geometry, so later loads find it open.
    // MODEL_CREATE_NO_BLIT_FALLBACK stops only the opening: a source that is already there still
    // fills the slot below.
    if (!geom->m_blitSources[slot] && !(instanceFlags & MODEL_CREATE_NO_BLIT_FALLBACK)) {
        // Only a flat source is made modifiable. With baseFlags 0x20 and a blitSourceFlag that is
        // not zero, a flat texture opens with 0xE0 and a cube with 0xA0.
        geom->m_blitSources[slot] =
            open(path, (cube ? baseFlags : baseFlags | TEX_FLAG_MODIFIABLE) | (blitSourceFlag ? TEX_FLAG_BLIT_SOURCE : 0));
        // The second texture is the next entry of the path table, so a layer on the last path has
        // none. It is tried only when the source has just been opened.
        if ((mode & MDL_MODE_SECOND_TEXTURE) && !geom->m_blitSeconds[slot] && path + 1 < count)
            geom->m_blitSeconds[slot] = open(path + 1, 0);
    }
    // The caller's slot gets its own shared texture, not the handle the geometry keeps.
    if (geom->m_blitSources[slot])
        blitTexs[slot] = GrTextureCreateShared(geom->m_blitSources[slot]);
}

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95 is
// 64. Zero is ruled out first.
bool IsPowerOfTwo(uint32_t x) { return x && !(x & (x - 1)); }

// Recolours the end points of the first (width x height) / 16 blocks of
// each level below the first: 1 red, 2 green, 3 and on blue, keeping each
// DXT1 block's mode. Returns the levels down to where the smaller side is 1.
uint32_t ColourMips(void* const* bits, uint32_t format, uint32_t width, uint32_t height) {
    // In each RGB565 pair the first value is the larger. Written in this order it selects DXT1's
    // four-colour mode, and swapped its three-colour mode.
    static const uint16_t s_colours[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};
    const uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    // DXT3 and DXT5 blocks start with eight bytes of alpha, which stay untouched; a DXT1 block
    // starts with its end points.
    const uint32_t colourAt = format == GR_FORMAT_DXT1 ? 0 : 8;
    uint32_t level = 1;
    // A 64 x 16 image passes through 32 x 8, 16 x 4, 8 x 2 and 4 x 1, then stops at level 5
    // because 16 >> 5 is 0. The 5 returned counts level 0 as well.
    for (; (width >> level) >= 1 && (height >> level) >= 1; ++level) {
        const uint32_t w = width >> level, h = height >> level;
        const uint16_t* pair = s_colours[level < 3 ? level - 1 : 2];
        auto* blocks = static_cast<uint8_t*>(bits[level]);
        for (uint32_t b = 0; b < w * h / 16; ++b) {
            uint8_t* c = blocks + b * blockBytes + colourAt;
            const uint16_t first = uint16_t(c[0] | c[1] << 8), second = uint16_t(c[2] | c[3] << 8);
            // DXT1 reads its mode from the order of the end points, and in three-colour mode index
            // 3 is transparent black. A block holding 0x1234, 0x5678 is in that mode, so at level
            // 1 it gets 0xF000, 0xF800 and its transparent texels stay so.
            const bool fourColour = format != GR_FORMAT_DXT1 || first > second;
            const uint16_t a = fourColour ? pair[0] : pair[1], z = fourColour ? pair[1] : pair[0];
            c[0] = uint8_t(a);
            c[1] = uint8_t(a >> 8);
            c[2] = uint8_t(z);
            c[3] = uint8_t(z >> 8);
        }
    }
    return level;
}

}  // namespace

// Fills path and returns true, or returns false when an archive model names something outside the
// archive or the joined path is too long. Callers must not use path after false.
bool ModelResolveContentPath(const char16_t* fileName, const char16_t* name, char16_t* path, uint32_t chars) {
    if (ExtractArchiveFileId(fileName)) {
        // Content of the archive names content of the archive only.
        if (!ExtractArchiveFileId(name))
            return false;
        StrCopy(path, name, chars);
        return true;
    }
    char16_t dir[SYS_MAX_PATH], joined[SYS_MAX_PATH];
    PathGetDir(dir, fileName, SYS_MAX_PATH);
    // A rooted name, or a model name with no directory part, leaves nothing to join, so the name
    // is used as given.
    if (!*dir || !PathIsRelative(name)) {
        StrCopy(path, name, chars);
        return true;
    }
    // The 2 leaves room for a separator and the terminator; a sum of exactly SYS_MAX_PATH still
    // fits.
    if (StrLen(dir) + StrLen(name) + 2 > SYS_MAX_PATH)
        return false;
    PathCombine(joined, dir, name, SYS_MAX_PATH);
    // The original lower-cases the joined path, which on a file system
    // that keeps case would miss files named in capitals: the name is
    // used as the model gives it.
    return PathFromString(path, joined, chars);
}

// Can return null, so the caller supplies the substitute, as LoadLayer does with the missing
// texture.
HGrTexture ModelTexOpen(const char16_t* fileName, const char16_t* texName, bool cube, uint32_t texFlags) {
    char16_t path[SYS_MAX_PATH];
    if (!ModelResolveContentPath(fileName, texName, path, SYS_MAX_PATH)) {
        LogMsg(LOG_SEVERITY_WARNING, u"Model: texture '%s' may not be opened", texName);
        return nullptr;
    }
    return Open(path, cube, texFlags);
}

// Reads the image into memory, tints its lower mip levels through ColourMips and creates a texture
// from the result. Each check that fails returns a texture shared from the built-in white instead
// of null.
HGrTexture MdlTex(const char16_t* fileName, const char16_t* texName) {
    // This comes before the first check, since the white fallback asserts that the built-ins
    // exist.
    if (!s_tex.texInitialized)
        ModelTexInit();
    char16_t path[SYS_MAX_PATH];
    if (!ModelResolveContentPath(fileName, texName, path, SYS_MAX_PATH))
        return GrTextureCreateShared(ModelBuiltinTex(MODEL_TEX_WHITE));
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageReadFile(path, &bits, &palette, &format, &dims, &levels)) {
        LogMsg(LOG_SEVERITY_ERROR, u"MdlTex: can't load texture '%s'", MdlNameReference(path).c_str());
        return GrTextureCreateShared(ModelBuiltinTex(MODEL_TEX_WHITE));
    }
    if (!IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y)) {
        LogMsg(LOG_SEVERITY_ERROR, u"MdlTex: Invalid texture dimensions for '%s'", MdlNameReference(path).c_str());
        // Once the read has succeeded, bits belongs to this function, and every return before
        // GrTextureCreate has to free it.
        MemFree(bits);
        return GrTextureCreateShared(ModelBuiltinTex(MODEL_TEX_WHITE));
    }
    // ColourMips edits DXT blocks in place; the pixels of another format would be overwritten as
    // if they were block end points.
    if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5) {
        MemFree(bits);
        return GrTextureCreateShared(ModelBuiltinTex(MODEL_TEX_WHITE));
    }
    const uint32_t count = ColourMips(bits, format, dims.x, dims.y);
    const GrDims size{dims.x, dims.y};
    return GrTextureCreate(bits, format, &size, count, TEX_CREATE_TAKE_BITS);
}

// Opens the textures of the layered materials and then of the binary textures. Plain ones are kept
// in the geometry, while blit slots are filled in the caller's blitTexs, which must have
// MODEL_NUM_TEX_BLITIDS entries.
void ModelTexLoad(CMdlGeometryRecord* record, uint32_t blitSourceFlag, HGrTexture* blitTexs, uint32_t instanceFlags) {
    CModelGeometry* geom = &record->m_geom;
    const char16_t* fileName = record->Name();
    if (!s_tex.texInitialized)
        ModelTexInit();
    // LoadLayer indexes m_baseTexs by path, so there must be an entry for each path. The array
    // only grows, which keeps textures opened by an earlier load.
    if (geom->m_baseTexs.size() < geom->texturePaths.Count())
        geom->m_baseTexs.resize(geom->texturePaths.Count(), nullptr);
    for (const CModelLayeredMtl& mtl : geom->m_layeredMtls) {
        const uint32_t flags = mtl.flags2 & TEX_FLAG_SECOND_FLAG_BIT ? TEX_FLAG_LAYERED : 0;
        // The second test stops a material whose layer range runs past the layer array.
        for (uint32_t i = 0; i < mtl.shaderCount && mtl.firstLayer + i < geom->m_layers.size(); ++i) {
            const CModelLayer& layer = geom->m_layers[mtl.firstLayer + i];
            LoadLayer(geom, fileName, layer.texPathIndex, layer.mode, flags, blitSourceFlag, blitTexs, instanceFlags);
        }
    }
    // These come second with no base flags, so a path that a layered material has already opened
    // keeps that material's flags.
    for (const CModelBinaryTex& tex : geom->m_binaryTexs)
        LoadLayer(geom, fileName, tex.texPathIndex, tex.mode, 0, blitSourceFlag, blitTexs, instanceFlags);
}

// May run again only after ModelTexShutdown, as a second run would overwrite handles that are
// still open.
void ModelTexInit() {
    ASSERT_MSG(!s_tex.texInitialized, "!s_texInitialized");
    // Entry t becomes textures[t], so the order must match the MODEL_TEX_ indices. The top byte is
    // alpha: 0x60FF0000 is red at 96 of 255.
    static constexpr uint32_t s_colours[MODEL_TEX_BUILTINS] = {0x00000000, 0xFF300000, 0xFFFFFFFF, 0xFFFF0000,
                                                               0xFF00FF00, 0x60FF0000, 0x6000FF00, 0x600000FF};
    for (uint32_t t = 0; t < MODEL_TEX_BUILTINS; ++t)
        s_tex.textures[t] = GrTextureCreateSolid(&s_colours[t]);
    // The materials are built on the textures made by the loop above, so they have to come after
    // it.
    s_tex.materials[MODEL_MTL_SOLID_RED] = OneLayer(s_tex.textures[MODEL_TEX_RED], 0, 0, 0x80);
    s_tex.materials[MODEL_MTL_SOLID_GREEN] = OneLayer(s_tex.textures[MODEL_TEX_GREEN], 0, 0, 0x80);
    s_tex.materials[MODEL_MTL_SOLID_WHITE] = OneLayer(s_tex.textures[MODEL_TEX_WHITE], 0, 0, 0x80);
    s_tex.materials[MODEL_MTL_LINE_WHITE] = OneLayer(s_tex.textures[MODEL_TEX_WHITE], 0, 0x400000, 0x80);
    s_tex.materials[MODEL_MTL_ERROR] = OneLayer(s_tex.textures[MODEL_TEX_WHITE], 0, 0x400062, 0x80);
    s_tex.materials[MODEL_MTL_TRANSLUCENT_RED] = OneLayer(s_tex.textures[MODEL_TEX_TRANSLUCENT_RED], 7, 0, 0x80);
    s_tex.materials[MODEL_MTL_TRANSLUCENT_GREEN] = OneLayer(s_tex.textures[MODEL_TEX_TRANSLUCENT_GREEN], 7, 0, 0x80);
    s_tex.materials[MODEL_MTL_TRANSLUCENT_BLUE] = OneLayer(s_tex.textures[MODEL_TEX_TRANSLUCENT_BLUE], 7, 0, 0x80);
    s_tex.materials[MODEL_MTL_PLAIN_WHITE] = OneLayer(s_tex.textures[MODEL_TEX_WHITE], 7, 26, 0);
    uint32_t bytes = 0, constants = 0;
    const uint32_t* tokens = ModelGlowProgramTokens(&bytes);
    const char* const* names = ModelGlowProgramConstants(&constants);
    s_tex.glowProgram = GrMaterialProgramCreate(0, bytes, tokens, constants, names);
    s_tex.texInitialized = true;
}

// Closes materials before the textures they use, and clears handles and flag so that a later
// ModelTexInit starts afresh.
void ModelTexShutdown() {
    if (s_tex.texInitialized) {
        for (HGrMaterial& material : s_tex.materials)
            HandleCloseSafe(material), material = nullptr;
        for (HGrTexture& texture : s_tex.textures)
            HandleCloseSafe(texture), texture = nullptr;
        HandleCloseSafe(s_tex.glowProgram);
        s_tex.glowProgram = nullptr;
        s_tex.texInitialized = false;
    }
    // The effect tables and material sets are freed even if the built-ins were never made.
    ModelEffectsFree(ModelEffectsArchiveTable());
    ModelEffectsFree(ModelEffectsArtTable());
    ModelMtlSetFreeAll();
}

bool ModelTexIsInitialized() { return s_tex.texInitialized; }

// Equal end points put the block in three-colour mode, where index 3 would be transparent black.
// The index bytes 0xAA select index 2 for each texel, the average of the two end points, which is
// white too.
HGrTexture ModelTexCreateWhite(uint32_t texFlags) {
    // One DXT1 block, both end points white, every index the first colour:
    // it serves all three levels.
    static const uint8_t s_block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    // The levels are 4 x 4, 2 x 2 and 1 x 1, and each takes one whole block.
    const void* levels[3] = {s_block, s_block, s_block};
    const GrDims dims{4, 4};
    return GrTextureCreate(levels, GR_FORMAT_DXT1, &dims, 3, texFlags);
}

// Returns the handle held in the table without a new reference, so callers must not close it;
// those here that need their own go through GrTextureCreateShared.
HGrTexture ModelBuiltinTex(ModelBuiltinTexture which) {
    ASSERT_MSG(s_tex.texInitialized, "s_texInitialized");
    return s_tex.textures[which];
}

HGrMaterial ModelBuiltinMtl(ModelBuiltinMaterial which) {
    ASSERT_MSG(s_tex.texInitialized, "s_texInitialized");
    return s_tex.materials[which];
}

// Unlike ModelBuiltinMtl, this gives the caller a handle of its own to close.
HGrMaterial ModelBuiltinMtlHandle(ModelBuiltinMaterial which) { return HandleDuplicate(ModelBuiltinMtl(which)); }

// Does not assert: the result is null before ModelTexInit and after ModelTexShutdown.
HGrMaterialProgram ModelGlowProgram() { return s_tex.glowProgram; }

// A change of mode frees all material sets, while setting the current value again keeps them.
// Values are compared as they are, so going from 1 to 2 counts as a change.
void ModelSetTexMode(uint32_t on) {
    if (on == s_tex.texMode)
        return;
    ModelMtlSetFreeAll();
    s_tex.texMode = on;
}

uint32_t ModelGetTexMode() { return s_tex.texMode; }

// Calls must be paired: two on and one off leave the count at 1.
void ModelSetMaterialsImmediate(uint32_t on) { s_tex.immediate += on ? 1 : -1; }

int32_t ModelGetMaterialsImmediate() { return s_tex.immediate; }
