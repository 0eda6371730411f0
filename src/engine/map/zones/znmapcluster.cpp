// Level-0 cards: their textures packed into one atlas, and each 4 x 4 block
// of level-0 cells drawn as one graphics model holding an instance of its
// cards' geometry per plant, coloured white and faded by distance.
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/materials/grmatconst.h"
#include "engine/gr/transform/grmatrix.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/zones/zncardprograms.h"
#include "engine/map/zones/zntypes.h"
#include "engine/model/model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Class k covers 64 << k texels, so each class has twice the area of the one before. Class 16 is
// the full ATLAS_MAX square.
constexpr uint32_t CLASS_COUNT = 17;   // 8 x 8 .. 2048 x 2048
constexpr uint32_t CARD_SIDE_MIN = 8;
constexpr uint32_t CARD_SIDE_MAX = 512;
constexpr uint32_t ATLAS_MAX = 2048;
constexpr float BLOCK_SIZE = 384.0f;   // 4 x 4 level-0 cells
// Blocks fade over the last 768 units of their reach, the width of two blocks.
constexpr float CLUSTER_FADE_BAND = 768.0f;
// The offsets and light rows divide by this, while LightMapAt picks the chunk with
// CHUNK_WORLD_SIZE. The two must agree, or a block would sample the wrong part of its map.
constexpr float LIGHT_MAP_CHUNK = 3072.0f;
constexpr uint32_t CLUSTER_LAYER = 8;
constexpr uint32_t CARD_MATERIAL_FLAGS = GR_MATERIAL_DISABLE_CULLING;
constexpr uint32_t CAPS_SHADERS = GR_CAPS_VS_1_1 | GR_CAPS_PS_1_1;
// Coordinate set 1 of the cluster geometry: the x and y of each card's
// translation, which the turned model space makes its foot's x and z.
constexpr uint32_t TEXGEN_FEET = 0x10;
constexpr uint32_t FRAME_BLEND_ALPHA = 3;

// The width doubles at odd classes and the height at even ones: 8 x 8, 16 x 8, 16 x 16, 32 x 16
// and so on. ZonesPackAtlas relies on this order when it splits nodes.
void ClassSize(uint32_t k, uint32_t* width, uint32_t* height) {
    *width = 8u << ((k + 1) / 2);
    *height = 8u << (k / 2);
}

// Accepts powers of two from 8 to 512 that are square or twice as wide as high. Any other size
// falls into class 0 and gets an 8 x 8 place.
uint32_t SizeClass(uint32_t width, uint32_t height) {
    const bool valid = width >= CARD_SIDE_MIN && width <= CARD_SIDE_MAX && height >= CARD_SIDE_MIN &&
                       height <= CARD_SIDE_MAX && width >= height && height >= width / 2 &&
                       std::has_single_bit(width) && std::has_single_bit(height);
    if (!valid)
        return 0;
    // The class is the base-2 logarithm of the area in 8 x 8 units: 64 x 32 gives 2048 / 64 = 32,
    // class 5.
    return uint32_t(std::countr_zero(width * height / 64));
}

// A built-in card: an upright quad one unit wide and high, its texture
// coordinates over the whole texture.
HGrGeoset DefaultCardGeoset() {
    struct Vertex {
        float x, y, z, u, v;
    };
    // The foot lies at z = 0 and the top at z = -48, as the model's z runs against its up. The
    // texture's v is therefore 1 at the foot and 0 at the top.
    const Vertex vertices[4] = {{-24, 0, 0, 0, 1}, {24, 0, 0, 1, 1}, {24, 0, -48, 1, 0}, {-24, 0, -48, 0, 0}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    return GrGeosetCreate(4, GR_VERTEX_FORMAT_XYZ_UV, vertices, 6, indices, 0);
}

// The reach is rounded down to whole cells, then three are added. With cells of 96, detail 1 gives
// 20 + 3 = 23 cells, or 2208; detail 2 switches to the larger factor and gives 83 cells, or 7968.
float ClusterReach(float detail) {
    const float reach = detail < 2 ? detail * 1920 : detail * 3840;
    return (std::floor(reach / ZONE_CELL_SIZE) + 3) * ZONE_CELL_SIZE;
}

// Returns the alpha of a whole block from the distance between its centre and the eye across the
// ground. At detail 1 the band starts at 2208 - 768 = 1440, so at 1824 the block is half faded:
// 127.5 rounds to 128.
uint8_t ClusterFade(const Zones* zones, const ZoneCluster& c) {
    const float R = ClusterReach(zones->detail);
    const float dx = c.position.x - zones->eye.x, dy = c.position.y - zones->eye.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 > R * R)
        return 0;
    const float D = std::sqrt(d2);
    // The lower bound of 0 guards against rounding at the very edge, where a slightly negative
    // value would wrap to a high alpha in the byte.
    if (D > R - CLUSTER_FADE_BAND)
        return uint8_t(std::lround(255 * std::max(0.0f, 1 - (D - (R - CLUSTER_FADE_BAND)) / CLUSTER_FADE_BAND)));
    return 255;
}

// The rectangle the terrain's chunks divide (the zones' own without one).
CRect ChunkRect(const Zones* zones) { return zones->terrain ? zones->terrain->mapRect : zones->rect; }

// A new handle to the light map of the terrain chunk holding (x, y), or
// null while it has none.
HGrTexture LightMapAt(const Zones* zones, float x, float y) {
    const ITerrain::Terrain* t = zones->terrain;
    // Zero dimensions are turned away here because the clamps below subtract one from them.
    if (!t || t->type != TERRAIN_TYPE_CLIENT || !t->chunkDims.x || !t->chunkDims.y)
        return nullptr;
    const CRect& r = t->mapRect;
    // Written as a negated test so that a NaN coordinate is rejected too.
    if (!(x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1))
        return nullptr;
    const uint32_t cx = std::min(uint32_t((x - r.x0) / CHUNK_WORLD_SIZE), uint32_t(t->chunkDims.x - 1));
    // Rows count down from the north edge. A point exactly on y0 is accepted above and would give
    // a row one past the last, so the minimum pulls it back.
    const uint32_t cy = std::min(uint32_t((r.y1 - y) / CHUNK_WORLD_SIZE), uint32_t(t->chunkDims.y - 1));
    return TrnGetLightMap(t, {cx * CHUNK_SIZE, cy * CHUNK_SIZE}, nullptr);
}

// The rows that take a map position from the cluster's centre to the light
// map of its chunk (u across from the chunk's west edge, v down from its
// north edge), as the cluster's own constants.
void SetLightRows(const ZoneCluster& c) {
    // With an offset of 1536, a point 768 east of the centre gets u = (768 + 1536) / 3072 = 0.75.
    // In the v row y is negated, because v grows southward.
    const float u[4] = {1 / LIGHT_MAP_CHUNK, 0, 0, c.chunkOffset.x / LIGHT_MAP_CHUNK};
    const float v[4] = {0, -1 / LIGHT_MAP_CHUNK, 0, c.chunkOffset.y / LIGHT_MAP_CHUNK};
    // The identifiers are looked up once, on the first call, and kept.
    static const uint32_t s_u = GrMatConstGetId(ZONES_CARD_LIGHT_ROW_U), s_v = GrMatConstGetId(ZONES_CARD_LIGHT_ROW_V);
    uint32_t words[4];
    // The setter takes 32-bit words, so the floats are passed as their bit patterns.
    std::memcpy(words, u, sizeof words);
    GrModelSetSubmodelValue(c.model, 0, s_u, words);
    std::memcpy(words, v, sizeof words);
    GrModelSetSubmodelValue(c.model, 0, s_v, words);
}

// Returns null when there are no tokens for the program; ZonesCardMaterial then gives up on
// program materials.
HGrMaterialProgram CardProgram(uint32_t program) {
    uint32_t bytes = 0, constants = 0;
    const uint32_t* tokens = ZonesCardProgramTokens(program, &bytes);
    const char* const* names = ZonesCardProgramConstants(program, &constants);
    return tokens ? GrMaterialProgramCreate(program == ZONES_CARD_VERTEX ? 1 : 0, bytes, tokens, constants, names)
                  : nullptr;
}

// While this is null, ZonesBuildAtlas uses ModelGetClusterInfo. A change takes effect at the next
// atlas build.
ZonesCardLoader s_cardLoader = nullptr;

}  // namespace

void ZonesSetCardLoader(ZonesCardLoader loader) { s_cardLoader = loader; }

// First finds the smallest size class that can hold everything by carrying the counts upward, then
// hands out places from a tree of that size. Returns false if even the largest atlas is too small;
// the places then all stay at (0, 0) and the size is reported as 2048 x 2048.
bool ZonesPackAtlas(const std::vector<std::pair<uint32_t, uint32_t>>& sizes, std::vector<ZoneAtlasPlace>* places,
                    uint32_t* atlasWidth, uint32_t* atlasHeight) {
    places->assign(sizes.size(), {0, 0});
    std::vector<uint32_t> classes(sizes.size());
    uint32_t count[CLASS_COUNT] = {};
    for (size_t i = 0; i < sizes.size(); ++i) {
        classes[i] = SizeClass(sizes[i].first, sizes[i].second);
        ++count[classes[i]];
    }
    uint32_t carried[CLASS_COUNT];
    std::copy(count, count + CLASS_COUNT, carried);
    // Two nodes of one class fill one of the next, and an odd one takes a whole node. Three 8 x 8
    // textures carry as 3, 2, 1, so they need class 2, which is 16 x 16.
    for (uint32_t k = 0; k + 1 < CLASS_COUNT; ++k)
        carried[k + 1] += (carried[k] + 1) / 2;
    // More than one node of the largest class would mean more than one atlas: seventeen 512 x 512
    // textures carry as 17, 9, 5, 3, 2.
    if (carried[CLASS_COUNT - 1] > 1) {
        LogMsg(2, "Maximum groundcover texture budget exceeded");
        *atlasWidth = *atlasHeight = ATLAS_MAX;
        return false;
    }
    uint32_t top = CLASS_COUNT - 1;
    // Steps down while a single node of the class below still holds everything. It stops where
    // that class needs two nodes or holds nothing.
    while (top > 0 && carried[top - 1] == 1)
        --top;
    // With no textures all carries are 0, so the loop above would leave the largest class in
    // place.
    if (sizes.empty())
        top = 0;
    ClassSize(top, atlasWidth, atlasHeight);
    // A binary tree over the atlas: a node of class k splits into two of
    // class k - 1, halving its width when k is odd and its height when it
    // is even. Free nodes are kept per class; the largest textures go first.
    std::vector<ZoneAtlasPlace> free[CLASS_COUNT];
    free[top].push_back({0, 0});
    std::vector<size_t> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Placing the largest first keeps big nodes from being broken up by small textures. The stable
    // sort keeps equal sizes in input order, so the same input gives the same layout.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return classes[a] > classes[b]; });
    for (size_t i : order) {
        const uint32_t k = classes[i];
        uint32_t from = k;
        // Takes the smallest free node that is large enough. The carried counts guarantee that
        // there is one, which the assertion checks.
        while (from <= top && free[from].empty())
            ++from;
        ASSERT(from <= top);
        // Split down to class k, keeping the second half of each split free.
        ZoneAtlasPlace node = free[from].back();
        free[from].pop_back();
        // The texture keeps the first half of each split, so its corner never moves. Three 8 x 8
        // textures in a 16 x 16 atlas land at (0, 0), (8, 0) and (0, 8).
        for (uint32_t c = from; c > k; --c) {
            uint32_t w, h;
            ClassSize(c, &w, &h);
            const ZoneAtlasPlace second = c % 2 ? ZoneAtlasPlace{node.x + w / 2, node.y}
                                                : ZoneAtlasPlace{node.x, node.y + h / 2};
            free[c - 1].push_back(second);
        }
        (*places)[i] = node;
    }
    return true;
}

// Loads the geometry and texture of each listed card, packs the textures by the sizes in the card
// list and copies them into one atlas. Entry i belongs to card i, and plants refer to it as i + 1.
// The old atlas is freed first, so the function can be called again; with no cards it leaves none.
void ZonesBuildAtlas(Zones* zones) {
    ZonesFreeAtlas(zones);
    const uint32_t cards = uint32_t(zones->cardList.size());
    if (!cards)
        return;
    std::vector<const char16_t*> names(cards);
    for (uint32_t i = 0; i < cards; ++i)
        names[i] = zones->cardList[i]->name.c_str();
    std::vector<HGrGeoset> geosets(cards, nullptr);
    std::vector<uint32_t> textureIndices(cards, 0), flags(cards, 0);
    std::vector<HGrTexture> textures(cards, nullptr);
    uint32_t textureCount = 0;
    (s_cardLoader ? s_cardLoader : ModelGetClusterInfo)(cards, names.data(), geosets.data(), &textureCount, textureIndices.data(), textures.data(),
                        flags.data());
    zones->cardEntries.assign(cards, {});
    std::vector<std::pair<uint32_t, uint32_t>> sizes(cards);
    for (uint32_t i = 0; i < cards; ++i) {
        ZoneCardEntry& e = zones->cardEntries[i];
        ASSERT_MSG(!geosets[i] || textureIndices[i] < textureCount, "texIndex[index] < texCount");
        HGrTexture texture = geosets[i] ? textures[textureIndices[i]] : nullptr;
        if (geosets[i] && texture) {
            e.geoset = geosets[i];
            // Several cards may share one loaded texture, so each entry takes its own handle. The
            // loader's handles are all closed once after the loop.
            e.texture = HandleDuplicate(texture);
            e.flags = flags[i];
        } else {
            // A card that does not load is drawn as the built-in quad.
            if (geosets[i])
                HandleClose(geosets[i]);
            // The entry's flags stay 0 and its texture null, so nothing is copied into its place
            // in the atlas.
            e.geoset = DefaultCardGeoset();
            e.texture = nullptr;
        }
        e.width = zones->cardList[i]->width;
        e.height = zones->cardList[i]->height;
        sizes[i] = {e.width, e.height};
    }
    for (uint32_t t = 0; t < textureCount; ++t)
        if (textures[t])
            HandleClose(textures[t]);
    std::vector<ZoneAtlasPlace> places;
    ZonesPackAtlas(sizes, &places, &zones->atlasWidth, &zones->atlasHeight);
    // The blocks' techniques read the programs' device-wide constants too.
    if ((GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_SHADERS) == CAPS_SHADERS)
        ZonesCardSetConstants();
    const GrDims dims{zones->atlasWidth, zones->atlasHeight};
    // DXT3 stores blocks of 4 x 4 texels. Places are always multiples of 8, so every copy starts
    // on a block border.
    zones->atlas = GrTextureCreateEmpty(GR_FORMAT_DXT3, &dims, 0, 0);
    for (uint32_t i = 0; i < cards; ++i) {
        ZoneCardEntry& e = zones->cardEntries[i];
        e.atlasX = places[i].x;
        e.atlasY = places[i].y;
        // The atlas may have failed to create. The entries are still filled in, and
        // ZonesBuildCluster returns early without an atlas.
        if (zones->atlas && e.texture) {
            const GrPoint at{int32_t(e.atlasX), int32_t(e.atlasY)};
            GrTextureBltWhole(zones->atlas, &at, e.texture, 0);
        }
    }
}

// Handles are set to null or dropped once closed, so a second call does nothing. The programs go
// too and are made again on demand, but programsFailed and programValidated keep their values.
void ZonesFreeAtlas(Zones* zones) {
    for (ZoneCardEntry& e : zones->cardEntries) {
        if (e.geoset)
            HandleClose(e.geoset);
        if (e.texture)
            HandleClose(e.texture);
    }
    zones->cardEntries.clear();
    if (zones->atlas)
        HandleClose(zones->atlas);
    zones->atlas = nullptr;
    for (HGrMaterialProgram& program : zones->cardPrograms) {
        if (program)
            HandleClose(program);
        program = nullptr;
    }
}

// Tries the lit materials that suit the device, then falls back to a layered one without the light
// map. The lit flags are cleared first and set again only on success, so flags and kind match the
// returned material. The caller owns that handle, which may be null in the layered case.
HGrMaterial ZonesCardMaterial(Zones* zones, HGrTexture lightMap, bool soft, uint32_t* flags,
                              ZoneCardMaterialKind* kind) {
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const bool shaders = (caps & CAPS_SHADERS) == CAPS_SHADERS;
    const HGrTexture textures[2] = {zones->atlas, lightMap};
    const uint32_t lit = CLUSTER_FLAG_MULTITEXTURED | (soft ? CLUSTER_FLAG_ALPHA : 0);
    *flags &= ~(CLUSTER_FLAG_MULTITEXTURED | CLUSTER_FLAG_ALPHA);
    if (shaders && lightMap && !(caps & GR_CAPS_PIXEL_PROGRAMS)) {
        // Four variants: soft adds 2 and detail of 2 or more adds 1, so a soft block at detail 2
        // uses number 3.
        const std::vector<uint8_t>& block = ZonesCardBlockBytes((soft ? 2 : 0) + (zones->detail >= 2 ? 1 : 0));
        if (HGrMaterial material = GrMaterialCreateBinary(uint32_t(block.size()), block.data(), 2, textures, 0,
                                                          nullptr, CARD_MATERIAL_FLAGS)) {
            *flags |= lit;
            *kind = ZONE_CARD_BLOCK;
            return material;
        }
    }
    if (shaders && lightMap && (caps & GR_CAPS_PIXEL_PROGRAMS) && !zones->programsFailed) {
        // The programs are made on first need and kept in the zones, so all blocks share one pair.
        for (uint32_t p = 0; p < 2; ++p)
            if (!zones->cardPrograms[p])
                zones->cardPrograms[p] = CardProgram(p);
        HGrMaterial material = nullptr;
        if (zones->cardPrograms[ZONES_CARD_PIXEL] && zones->cardPrograms[ZONES_CARD_VERTEX]) {
            const uint32_t count = 2, blend = soft ? FRAME_BLEND_ALPHA : 0;
            const int32_t arrays[2] = {0, 1};
            material = GrMaterialCreateProgram(1, &zones->cardPrograms[ZONES_CARD_PIXEL],
                                               &zones->cardPrograms[ZONES_CARD_VERTEX], &count, textures, nullptr,
                                               arrays, nullptr, &blend, CARD_MATERIAL_FLAGS, 0);
        }
        // The first is asked of the device; one it refuses ends the
        // program materials for the life of the zones.
        if (material && !zones->programValidated) {
            if (GrDeviceValidateMaterial(nullptr, material)) {
                zones->programValidated = true;
                // The constants are set once here, after the device has accepted the first program
                // material.
                ZonesCardSetConstants();
            } else {
                HandleClose(material);
                material = nullptr;
            }
        }
        if (material) {
            *flags |= lit;
            *kind = ZONE_CARD_PROGRAM;
            return material;
        }
        // Reached when a program, the material or its validation fails. Later calls then skip this
        // branch instead of failing again for each block.
        zones->programsFailed = true;
    }
    // Operation 1 draws opaque where the card's alpha passes the test: the
    // blades stand out of the quads.
    const uint32_t op = 1, texFlags = 0;
    *kind = ZONE_CARD_LAYERED;
    return GrMaterialCreateLayered(1, &zones->atlas, &op, &texFlags, nullptr, nullptr, CARD_MATERIAL_FLAGS, 0);
}

// Gathers the cards of one block, builds a transform and an atlas rectangle for each, and makes
// one model of them all. A block without cards gets no cluster. The atlas must be built first,
// since the geometry and texture places come from its entries.
void ZonesBuildCluster(Zones* zones, int32_t bx, int32_t by) {
    if (zones->cardEntries.empty() || !zones->atlas)
        return;
    std::vector<const ZoneProp*> cards;
    for (int32_t y = by * 4; y < by * 4 + 4; ++y) {
        for (int32_t x = bx * 4; x < bx * 4 + 4; ++x) {
            uint32_t count = 0, slots = 0;
            const ZoneProp* plants = ZonesCellPlants(zones, 0, x, y, &count, &slots);
            // A cardIndex of 0 means that the plant has no card; other values are one more than
            // the entry's index.
            for (uint32_t i = 0; plants && i < count; ++i)
                if (plants[i].cardIndex && plants[i].cardIndex <= zones->cardEntries.size())
                    cards.push_back(&plants[i]);
        }
    }
    if (cards.empty())
        return;
    auto cluster = std::make_unique<ZoneCluster>();
    cluster->bx = bx;
    cluster->by = by;
    float z = 0;
    for (const ZoneProp* p : cards)
        z += p->position.z;
    // The centre of the block across the ground, at the average height of its cards. For bx = 12,
    // x is 12.5 x 384 = 4800.
    cluster->position = {(float(bx) + 0.5f) * BLOCK_SIZE, (float(by) + 0.5f) * BLOCK_SIZE, z / float(cards.size())};
    const CRect chunks = ChunkRect(zones);
    // The chunk's west edge and north edge, measured from the corner of the rectangle. With x0 =
    // 0, a centre at 4800 lies in the chunk starting at 3072, so the offset is 1728.
    const float chunkX = std::floor((cluster->position.x - chunks.x0) / LIGHT_MAP_CHUNK) * LIGHT_MAP_CHUNK;
    const float chunkY = std::floor((chunks.y1 - cluster->position.y) / LIGHT_MAP_CHUNK) * LIGHT_MAP_CHUNK;
    cluster->chunkOffset = {cluster->position.x - chunks.x0 - chunkX, chunks.y1 - cluster->position.y - chunkY};
    const size_t n = cards.size();
    std::vector<HGrGeoset> geosets(n);
    std::vector<float> wx(4 * n), wy(4 * n), wz(4 * n), tu(3 * n), tv(3 * n);
    uint32_t extra = 0;
    const float aw = float(zones->atlasWidth), ah = float(zones->atlasHeight);
    for (size_t i = 0; i < n; ++i) {
        const ZoneProp& p = *cards[i];
        const ZoneCardEntry& e = zones->cardEntries[p.cardIndex - 1];
        geosets[i] = e.geoset;
        // One soft card makes the whole block soft, because all its cards share one material.
        extra |= e.flags & 1;
        const CVector3& f = p.forward;
        const CVector3 u{-p.up.x, -p.up.y, -p.up.z};   // the model's z runs against its up
        // The cross product of forward and u. The three vectors become the columns that turn the
        // card's own axes into map directions.
        const CVector3 r{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
        const CVector3 o{p.position.x - cluster->position.x, p.position.y - cluster->position.y,
                         p.position.z - cluster->position.z};
        // The cluster's model space is the map's turned a quarter about x
        // (x, z, -y): the translation's x and y, which the geometry's set 1
        // receives, are then the card's foot's x and height, which the sway
        // bends the card about.
        const float rows[3][4] = {{r.x, f.x, u.x, o.x}, {r.z, f.z, u.z, o.z}, {-r.y, -f.y, -u.y, -o.y}};
        std::copy(rows[0], rows[0] + 4, &wx[4 * i]);
        std::copy(rows[1], rows[1] + 4, &wy[4 * i]);
        std::copy(rows[2], rows[2] + 4, &wz[4 * i]);
        // Scales the card's 0 to 1 coordinates to its share of the atlas and moves them to its
        // place. A card 64 wide at 128 in an atlas 256 wide gets u x 0.25 + 0.5.
        const float texU[3] = {float(e.width) / aw, 0, float(e.atlasX) / aw};
        const float texV[3] = {0, float(e.height) / ah, float(e.atlasY) / ah};
        std::copy(texU, texU + 3, &tu[3 * i]);
        std::copy(texV, texV + 3, &tv[3 * i]);
    }
    cluster->soft = extra != 0;
    cluster->lightMap = LightMapAt(zones, cluster->position.x, cluster->position.y);
    ZoneCardMaterialKind kind;
    cluster->material = ZonesCardMaterial(zones, cluster->lightMap, cluster->soft, &cluster->flags, &kind);
    cluster->model = GrModelCreateEx(uint32_t(n), geosets.data(), cluster->material, wx.data(), wy.data(), wz.data(),
                                     tu.data(), tv.data(), TEXGEN_FEET);
    if (cluster->model) {
        // Back from the turned space to the map, at the block's centre.
        const float toMap[3][4] = {{1, 0, 0, cluster->position.x},
                                   {0, 0, -1, cluster->position.y},
                                   {0, 1, 0, cluster->position.z}};
        GrMatrix world;
        GrMatrixFromRows(&world, toMap[0], toMap[1], toMap[2]);
        // GrModelSetTransform reads the current world transform, so the matrix is loaded between a
        // push and a pop to leave the caller's own unchanged.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoad(GR_TRANSFORM_WORLD, &world);
        GrModelSetTransform(cluster->model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetLayer(cluster->model, CLUSTER_LAYER);
        const uint32_t white = 0xFFFFFFFF;
        GrModelSetSubmodelColor(cluster->model, 0, &white);
        SetLightRows(*cluster);
        // Matches the opaque white just set. ZonesRenderClusters sends a new colour only when the
        // fade differs from this value.
        cluster->fade = 255;
    }
    // Stored even when the model could not be made, so that ZonesReleaseCluster still closes the
    // material and the light map.
    zones->clusters[ZonesKey(bx, by)] = std::move(cluster);
}

// Gives light to blocks that were built while their chunk had no light map. Blocks that already
// hold one, or have no model, are skipped, so repeated calls cost little.
void ZonesLightClusters(Zones* zones) {
    for (auto& [key, c] : zones->clusters) {
        if (c->lightMap || !c->model)
            continue;
        HGrTexture lightMap = LightMapAt(zones, c->position.x, c->position.y);
        if (!lightMap)
            continue;
        ZoneCardMaterialKind kind;
        // Works on a copy, so the block's own flags change only if the new material is really
        // used.
        uint32_t flags = c->flags;
        HGrMaterial material = ZonesCardMaterial(zones, lightMap, c->soft, &flags, &kind);
        if (kind == ZONE_CARD_LAYERED) {
            // No device for lit cards: the light map stays unused.
            if (material)
                HandleClose(material);
            // Keeping the handle marks the block as done, so it is not tried again on the next
            // call.
            c->lightMap = lightMap;
            continue;
        }
        // The model gets the new material before the old one is closed, so it is never left with a
        // closed one.
        GrModelSetMaterial(c->model, material);
        if (c->material)
            HandleClose(c->material);
        c->material = material;
        c->lightMap = lightMap;
        c->flags = flags;
    }
}

// Does nothing for a block that has no cluster. Otherwise it closes what the cluster holds and
// removes it.
void ZonesReleaseCluster(Zones* zones, int32_t bx, int32_t by) {
    auto it = zones->clusters.find(ZonesKey(bx, by));
    if (it == zones->clusters.end())
        return;
    ZoneCluster* c = it->second.get();
    // The draw lists hold plain pointers to clusters, so they must be cleared of this one before
    // it is destroyed.
    for (auto& list : zones->clusterLists)
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
    if (c->model)
        HandleClose(c->model);
    if (c->material)
        HandleClose(c->material);
    if (c->lightMap)
        HandleClose(c->lightMap);
    // Comes last, because erasing the entry destroys the cluster that c points to.
    zones->clusters.erase(it);
}

// Pass 1 draws from the second list and any other pass from the first. Both use the same eye and
// the same stored fade.
void ZonesRenderClusters(Zones* zones, uint32_t pass, TArray<HGrModel>* models) {
    for (ZoneCluster* c : zones->clusterLists[pass == 1 ? 1 : 0]) {
        const uint8_t fade = ClusterFade(zones, *c);
        if (fade != c->fade) {
            c->fade = fade;
            // The fade goes into the top byte as alpha over white, so 128 gives 0x80FFFFFF.
            const uint32_t colour = (uint32_t(fade) << 24) | 0xFFFFFF;
            GrModelSetSubmodelColor(c->model, 0, &colour);
        }
        // Only blocks with a lit material need the second texture's transform; layered ones have
        // had this flag cleared.
        if (c->flags & CLUSTER_FLAG_MULTITEXTURED) {
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            const GrVector3 scale{1 / LIGHT_MAP_CHUNK, -1 / LIGHT_MAP_CHUNK, 1}, offset{0, 1, 0};
            GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, &scale, &offset);
            const GrVector3 shift{c->chunkOffset.x, c->chunkOffset.y, 0};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
            GrModelSetTexTransform(c->model, 0);
        }
        // A fully faded block is left out of the draw, but its cluster stays and returns once the
        // eye comes near again.
        if (c->fade)
            models->Add(c->model);
    }
}
