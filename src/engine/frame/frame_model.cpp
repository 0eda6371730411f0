// The small models frame content is made of: flat quads, quads cut from an
// art file, nine-part stretchable art and outlines; and the cache of art
// textures by file name.
//
// Every builder takes a rect in the frame's client coordinates, already
// snapped to pixels, and returns a model that holds the only references to
// its geoset and material. Texture v runs down the image (v = 0 is the top
// row), so a quad's top edge takes the smaller v.
#include "core/error/error.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "engine/frame/frame_artkey.h"
#include "engine/frame/frame_record.h"

#include <cmath>

namespace {

constexpr uint32_t FRAME_MODEL_TAG = HandleTag("frme");
constexpr uint32_t FRAME_MODEL_CLASS = 6;
constexpr uint32_t ART_TEXTURE_FLAGS = 48;
constexpr uint32_t ART_LAYER_FLAGS = 0x12;
constexpr uint32_t ART_NO_LAYER_FLAGS = 0x100000;
constexpr uint32_t ART_MODEL_FLAGS = 0x180;
constexpr uint32_t ART_SORT_BLENDED = 12;
constexpr uint32_t ART_TEXOP_BLENDED = 13;

constexpr uint32_t OUTLINE_SIDE = 32;
constexpr uint32_t OUTLINE_TEXOP = 7;
constexpr uint32_t OUTLINE_LAYER_FLAGS = 0x400312;

struct ArtEntry : FrameArtKey {
    HGrTexture texture = nullptr;
    CHashLink m_link;
};

THash<ArtEntry, FrameArtKey>& ArtCache() {
    static THash<ArtEntry, FrameArtKey> s_cache{&ArtEntry::m_link};
    return s_cache;
}

// The cached texture of an art file (the cache keeps the reference).
HGrTexture ArtTexture(const char* artFilename) {
    ASSERT_MSG(artFilename, "artFilename");
    FrameArtKey key;
    key.m_name = artFilename;
    ArtEntry* entry = ArtCache().Find(key);
    if (!entry) {
        HGrTexture texture = GrTextureCreateFromFile(artFilename, ART_TEXTURE_FLAGS);
        ASSERT_MSG(texture, "texture");
        entry = new ArtEntry;
        entry->m_name = StrDup(artFilename);
        entry->texture = texture;
        ArtCache().Add(entry, key.GetHash());
    }
    ASSERT_MSG(entry->texture, "ptr->texture");
    return entry->texture;
}

// The settings every frame model shares; takes over geoset and material.
HGrModel FinishModel(HGrGeoset geoset, HGrMaterial material) {
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT_MSG(model, "model");
    GrModelSetOwnerTag(model, FRAME_MODEL_TAG);
    GrModelSetLayer(model, FRAME_MODEL_CLASS);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    HandleClose(geoset);
    HandleClose(material);
    return model;
}

HGrModel BuildModel(const GrVertexXyzUv* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                    HGrMaterial material) {
    HGrGeoset geoset = GrGeosetCreate(vertexCount, GR_VERTEX_FORMAT_XYZ_UV, vertices, indexCount, indices, 0);
    return FinishModel(geoset, material);
}

// The inner lines of one axis of a nine-part model and the texture
// coordinates on them. low/high are the rect's edges, lowBorder/highBorder
// the borders in units and texels, side the art size in texels, half the
// half-texel inset. lowAtZero: the texture coordinate grows from low to
// high (u); otherwise it falls (v runs down the image while y runs up).
struct NineAxis {
    float line[4];
    float tex[4];
};

NineAxis NineAxisLines(float low, float high, float lowBorder, float highBorder, float side, bool lowAtZero) {
    float half = 0.5f / side;
    bool mirrored = high < low;
    float innerLow = mirrored ? low - lowBorder : low + lowBorder;
    float innerHigh = mirrored ? high + highBorder : high - highBorder;
    // Texture coordinates measured from the low edge of the art's axis.
    float texLow = (lowBorder / side) * (1 - 2 * half) + half;
    float texHigh = (1 - highBorder / side) * (1 - 2 * half) + half;
    bool crossed = mirrored ? innerHigh >= innerLow : innerHigh <= innerLow;
    if (crossed) {
        float split = low + (high - low) * lowBorder / (lowBorder + highBorder);
        innerLow = innerHigh = split;
        texLow = std::fabs(split - low) / side;
        texHigh = 1 - std::fabs(high - split) / side;
    }
    NineAxis axis{{low, innerLow, innerHigh, high}, {half, texLow, texHigh, 1 - half}};
    if (!lowAtZero)
        for (float& t : axis.tex)
            t = 1 - t;
    return axis;
}

}  // namespace

HGrMaterial FrameModelArtMaterial(const char* artFilename, uint32_t texOp, uint32_t flags) {
    HGrTexture texture = ArtTexture(artFilename);
    uint32_t layerFlags = flags & ART_NO_LAYER_FLAGS ? flags : flags | ART_LAYER_FLAGS;
    return GrMaterialCreateLayered(1, &texture, &texOp, &layerFlags, 0, 0, FRAME_MATERIAL_FLAGS,
                                   texOp >= ART_TEXOP_BLENDED ? ART_SORT_BLENDED : 0);
}

HGrModel FrameModelQuad(const FrameRect* rect, FramePoint texA, FramePoint texB, HGrMaterial material) {
    ASSERT_MSG(rect, "rect");
    ASSERT_MSG(material, "material");
    const GrVertexXyzUv vertices[4] = {{rect->left, rect->bottom, 0, texA.x, texB.y},
                                       {rect->right, rect->bottom, 0, texB.x, texB.y},
                                       {rect->left, rect->top, 0, texA.x, texA.y},
                                       {rect->right, rect->top, 0, texB.x, texA.y}};
    static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    // The model keeps its own reference; the caller keeps its handle.
    HGrMaterial own = HandleDuplicate(material);
    return BuildModel(vertices, 4, indices, 6, own);
}

HGrModel FrameModelArtQuad(const FrameRect* rect, const char* artFilename, GrDims artDims, GrDims texPos,
                           GrDims texSize, uint32_t texOp, uint32_t flags) {
    ASSERT_MSG(rect, "rect");
    HGrMaterial material = FrameModelArtMaterial(artFilename, texOp, flags | ART_MODEL_FLAGS);
    float w = float(artDims.x);
    float h = float(artDims.y);
    float uA = (float(texPos.x) + 0.5f) / w;
    float uB = (float(texPos.x + texSize.x) - 0.5f) / w;
    float vA = (float(texPos.y) + 0.5f) / h;
    float vB = (float(texPos.y + texSize.y) - 0.5f) / h;
    const GrVertexXyzUv vertices[4] = {{rect->left, rect->bottom, 0, uA, vB},
                                       {rect->right, rect->bottom, 0, uB, vB},
                                       {rect->right, rect->top, 0, uB, vA},
                                       {rect->left, rect->top, 0, uA, vA}};
    static const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    return BuildModel(vertices, 4, indices, 6, material);
}

HGrModel FrameModelNine(const FrameRect* rect, const FrameRect* borders, const char* artFilename, GrDims artDims,
                        uint32_t texOp, uint32_t flags) {
    ASSERT_MSG(rect, "rect");
    ASSERT_MSG(borders, "borders");
    HGrMaterial material = FrameModelArtMaterial(artFilename, texOp, flags | ART_MODEL_FLAGS);
    // Each texture strip is shown in the screen strip of the same border:
    // the bottom border's texels in the bottom strip, the top's in the top.
    NineAxis x = NineAxisLines(rect->left, rect->right, borders->left, borders->right, float(artDims.x), true);
    NineAxis y = NineAxisLines(rect->bottom, rect->top, borders->bottom, borders->top, float(artDims.y), false);
    GrVertexXyzUv vertices[16];
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t col = 0; col < 4; ++col)
            vertices[row * 4 + col] = {x.line[col], y.line[row], 0, x.tex[col], y.tex[row]};
    uint16_t indices[54];
    uint32_t n = 0;
    for (uint16_t row = 0; row < 3; ++row)
        for (uint16_t col = 0; col < 3; ++col) {
            uint16_t bl = uint16_t(row * 4 + col);
            const uint16_t quad[6] = {bl, uint16_t(bl + 4), uint16_t(bl + 1),
                                      uint16_t(bl + 1), uint16_t(bl + 4), uint16_t(bl + 5)};
            for (uint16_t index : quad)
                indices[n++] = index;
        }
    return BuildModel(vertices, 16, indices, 54, material);
}

HGrModel FrameModelOutline(const FrameRect* rect, uint32_t argb, uint32_t pattern) {
    ASSERT_MSG(rect, "rect");
    GrDims dims{OUTLINE_SIDE, OUTLINE_SIDE};
    void** image = static_cast<void**>(GrImageAlloc(GR_FORMAT_ARGB8888, &dims, 1, nullptr));
    uint32_t* pixels = static_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < OUTLINE_SIDE; ++y)
        for (uint32_t i = 0; i < OUTLINE_SIDE; ++i)
            pixels[y * OUTLINE_SIDE + i] = pattern >> i & 1 ? argb : 0;
    HGrTexture texture = GrTextureCreate(image, GR_FORMAT_ARGB8888, &dims, 1, ART_TEXTURE_FLAGS);
    GrImageFree(image);
    uint32_t texOp = OUTLINE_TEXOP;
    uint32_t layerFlags = OUTLINE_LAYER_FLAGS;
    HGrMaterial material = GrMaterialCreateLayered(1, &texture, &texOp, &layerFlags, 0, 0, FRAME_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    const float l = rect->left, b = rect->bottom, r = rect->right, t = rect->top;
    const float w = (r - l) / float(OUTLINE_SIDE);
    const float h = (t - b) / float(OUTLINE_SIDE);
    // Two vertices per edge; each degenerate triangle is drawn by the
    // wire-frame material as its edge's line.
    const GrVertexXyzUv vertices[8] = {{l, b, 0, 0, 0}, {r, b, 0, w, 0}, {l, t, 0, 0, 0}, {r, t, 0, w, 0},
                                       {l, b, 0, 0, 0}, {l, t, 0, h, 0}, {r, b, 0, 0, 0}, {r, t, 0, h, 0}};
    static const uint16_t indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    return BuildModel(vertices, 8, indices, 12, material);
}

void FrameFlushArtCache() {
    THash<ArtEntry, FrameArtKey>& cache = ArtCache();
    while (ArtEntry* entry = cache.Head()) {
        entry->m_link.Unlink();
        HandleCloseSafe(entry->texture);
        MemFree(const_cast<char*>(entry->m_name));
        delete entry;
    }
}
