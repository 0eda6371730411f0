// The dome: its geometry, the sky's texture cache, the sun billboard, the
// choice of the two heaviest sky layers and their materials, and the
// frame's constants and transforms.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/materials/grmatconst.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/sky/sky.h"
#include "engine/map/sky/sky_internal.h"
#include "engine/map/sky/skyprograms.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t SKY_LAYER = 4;
constexpr uint32_t DOME_FLAGS = 192, DOME_LAYERED_FLAGS = 448, HIGH_FLAGS = 449;
// The sorts rank the materials within the layer the models share: dome 3, sun 4, high clouds 7,
// and the cloud discs of skyclouds.cpp at 8.
constexpr uint32_t DOME_SORT = 3, HIGH_SORT = 7, SUN_SORT = 4;
constexpr uint32_t SUN_LAYER_FLAGS = 384, SUN_OP = 7;

// h is the height and r the radius, both as fractions of the far distance; t is the vertical
// texture coordinate, which also sets the ring's brightness.
struct Ring {
    float h, r, t;
};
// The first six rings form an upright wall of full radius and the rest a flat lid closing to a
// point. t falls from 1 at the horizon to nearly 0 overhead, and neighbours in this table are
// joined by triangles, so the order matters.
constexpr Ring s_rings[SKY_DOME_RINGS] = {{0, 1, 1},          {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},
                                          {0.125f, 1, 0.875f}, {0.25f, 1, 0.75f},      {1, 1, 0.25f},
                                          {1, 0.5f, 0.125f},  {1, 0.25f, 0.0625f},    {1, 0.125f, 0.03125f},
                                          {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f}};

// Null is accepted and the handle is left null, so BuildSun can call this before there is a sun,
// and SkyDestroy on whatever was built.
void Close(HHandle* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

// A model takes its transform from the top of the world stack, so an identity is pushed for the
// call and popped again to leave the caller's stack unchanged.
void IdentityTransform(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

HGrModel DomeModel(MapSky* sky) {
    std::vector<SkyVertex> vertices;
    std::vector<uint16_t> indices;
    SkyDomeGeometry(sky->farDist, &vertices, &indices);
    HGrGeoset geoset = GrGeosetCreate(uint32_t(vertices.size()), SKY_VERTEX_FORMAT, vertices.data(),
                                      uint32_t(indices.size()), indices.data(), 0);
    if (!geoset)
        return nullptr;
    const uint32_t white = 0xFFFFFFFF;
    // Plain white only stands in until BuildLayerMaterials gives the model its real material.
    HGrMaterial material = GrMaterialCreateSolidPlain(&white);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    if (material)
        HandleClose(material);
    if (model) {
        GrModelSetLayer(model, SKY_LAYER);
        IdentityTransform(model);
    }
    return model;
}

// Runs once, from the first SkyUpdate that finds a device. The far distance scales the whole dome,
// so zero would collapse it to a point.
void Build(MapSky* sky) {
    ASSERT_MSG(sky->farDist != 0, "m_farDist != 0");
    const uint32_t clear = 0x00000000;
    // This has to exist before the first call of SkyTexture, which hands it out for empty names
    // and shares it for files that fail to load.
    sky->m_placeHolderTexture = GrTextureCreateSolid(&clear);
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    sky->m_useShaders = (caps & GR_CAPS_VS_1_1) && (caps & GR_CAPS_PS_1_1) ? 1 : 0;
    sky->model1 = DomeModel(sky);
    if (sky->m_useShaders) {
        sky->model2 = DomeModel(sky);
        // The index encodes the use: for n layers, program n - 1 draws the dome and n + 1 the high
        // clouds, so 0 and 1 belong to model1, 2 and 3 to model2. A program without tokens is
        // skipped, and BuildLayerMaterials tests for it.
        for (uint32_t i = 0; i < 4; ++i) {
            const SkyProgram p = SkyPixelProgram(i);
            if (p.tokens)
                sky->pixelPrograms[i] =
                    GrMaterialProgramCreate(0, p.bytes, p.tokens, SKY_PIXEL_CONSTANTS, SkyPixelConstants());
        }
        // Vertex program 1 goes with the dome and 0 with the high clouds.
        for (uint32_t i = 0; i < 2; ++i) {
            const SkyProgram p = SkyVertexProgram(i);
            if (p.tokens)
                sky->vertexPrograms[i] =
                    GrMaterialProgramCreate(1, p.bytes, p.tokens, SKY_VERTEX_CONSTANTS, SkyVertexConstants());
        }
        // The order is fixed by the users of constantIds: SkyUpdate writes 0 and 1, SkyAddModels
        // writes 2, 3 and 4.
        const char* names[5] = {"skyBlendWeights0", "skyBlendWeights1", "skyCloudScroll1", "skyCloudScroll2",
                                "skyHazeScale"};
        for (uint32_t i = 0; i < 5; ++i)
            sky->constantIds[i] = GrMatConstGetId(names[i]);
    }
    // Set whatever the calls above returned, so nothing here is tried a second time and later code
    // has to test each handle.
    sky->created = 1;
}

// BuildSun places the billboard by sunDirection, but the test here is on sunAngle, so the two must
// change together for a moved sun to be rebuilt.
bool SunChanged(const SkyLook& a, const SkyLook& b) {
    return a.sunSize != b.sunSize || a.sunTexture != b.sunTexture || a.sunAngle != b.sunAngle;
}

void BuildSun(MapSky* sky, const SkyLook& look) {
    // The old sun goes first, so a look without a texture or with size 0 ends with no sun at all.
    Close(&sky->sunModel);
    if (!look.sunTexture || look.sunSize == 0)
        return;
    CVector3 corners[4];
    // The size does not follow the far distance: a sunSize of 0.1 gives a half size of 2500, a
    // square 5000 wide, wherever the sun is placed.
    SkySunCorners(look.sunDirection, sky->farDist, look.sunSize * 25000.0f, corners);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    SkyVertex vertices[4];
    for (uint32_t i = 0; i < 4; ++i)
        vertices[i] = {corners[i].x, corners[i].y, corners[i].z, 0xFFFFFFFF, uv[i][0], uv[i][1]};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, SKY_VERTEX_FORMAT, vertices, 6, indices, 0);
    if (!geoset)
        return;
    // The texture belongs to the cache, so unlike the geoset and the material it is not closed
    // here.
    HGrTexture texture = SkyTexture(sky, look.sunTexture);
    const uint32_t op = SUN_OP, flags = 0;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, SUN_LAYER_FLAGS, SUN_SORT);
    sky->sunModel = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    if (material)
        HandleClose(material);
    if (sky->sunModel) {
        GrModelSetLayer(sky->sunModel, SKY_LAYER);
        IdentityTransform(sky->sunModel);
    }
}

HGrMaterial Layered(const SkyLayering& l, const HGrTexture* textures, uint32_t materialFlags, uint32_t sort) {
    return GrMaterialCreateLayered(l.count, textures, l.ops, l.flags, nullptr, l.transforms, materialFlags, sort);
}

// Needs between one and SKY_MAX_LAYERS selected layers, since n picks the programs and sizes the
// texture lists. It tries the richest material first and falls back whenever one is missing or
// fails validation. The textures come from the cache and are not released here.
void BuildLayerMaterials(MapSky* sky, const SkyLayerSourceOf& sourceOf) {
    const uint32_t n = sky->m_selectArray.Count();
    ASSERT_MSG(n, "m_selectArray.Count()");
    ASSERT_MSG(n <= SKY_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
    HGrTexture t[SKY_MAX_LAYERS][3] = {};
    bool second[SKY_MAX_LAYERS] = {};
    sky->hasThirdTexture = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const SkyLayerSource src = sourceOf(sky->m_selectArray[k].index);
        for (uint32_t i = 0; i < 3; ++i)
            t[k][i] = SkyTexture(sky, src.textures[i]);
        // An empty name also comes back as the placeholder, and so does not count as a second
        // texture.
        second[k] = src.textures[1] && t[k][1] != sky->m_placeHolderTexture;
        if (src.textures[2])
            sky->hasThirdTexture = 1;
    }
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const bool programs = (caps & GR_CAPS_PIXEL_PROGRAMS) != 0;

    // Model 1: the first and second textures of each layer.
    const HGrTexture pairs[4] = {t[0][0], t[0][1], n > 1 ? t[1][0] : nullptr, n > 1 ? t[1][1] : nullptr};
    HGrMaterial material = nullptr;
    if (sky->m_useShaders && programs && sky->pixelPrograms[n - 1] && sky->vertexPrograms[1]) {
        const uint32_t count = 2 * n, blend = 0;
        material = GrMaterialCreateProgram(1, &sky->pixelPrograms[n - 1], &sky->vertexPrograms[1], &count, pairs,
                                           nullptr, nullptr, nullptr, &blend, DOME_FLAGS, DOME_SORT);
        if (material && !GrDeviceValidateMaterial(nullptr, material))
            Close(&material);
    }
    if (!material && sky->m_useShaders && !programs) {
        // The block whose technique runs the same programs where the device
        // takes shaders but not program materials.
        const std::vector<uint8_t> block = SkyMaterialBlock(n, 2 * n, false);
        const uint32_t slots[2] = {0, 1};
        material = GrMaterialCreateBinary(uint32_t(block.size()), block.data(), 2 * n, pairs, 2, slots, DOME_FLAGS);
        if (material && !GrDeviceValidateMaterial(nullptr, material))
            Close(&material);
    }
    if (!material) {
        // The layered form: a sky without its second texture is its first;
        // two such skies are their first textures; else all four.
        HGrTexture layers[4];
        // One layer gives 1 or 2 textures, two layers 2 or 4. If only one of two layers has a
        // second texture all four are used, the placeholder filling the gap. The flag twoSkies is
        // needed because a count of 2 can mean one sky with two textures or two skies with one
        // each.
        uint32_t count;
        bool twoSkies = false;
        if (n == 1 && !second[0]) {
            count = 1;
            layers[0] = t[0][0];
        } else if (n == 1) {
            count = 2;
            layers[0] = t[0][0];
            layers[1] = t[0][1];
        } else if (!second[0] && !second[1]) {
            count = 2;
            twoSkies = true;
            layers[0] = t[0][0];
            layers[1] = t[1][0];
        } else {
            count = 4;
            std::copy(pairs, pairs + 4, layers);
        }
        material = Layered(SkyDomeLayering(count, twoSkies), layers, DOME_LAYERED_FLAGS, DOME_SORT);
    }
    if (sky->model1 && material)
        GrModelSetMaterial(sky->model1, material);
    // Only the local reference is given up; model1 goes on using the material.
    Close(&material);

    // Model 2: the third textures, the high clouds: a program material, or
    // the block whose technique runs the same programs. A device that
    // draws neither leaves them out.
    if (sky->m_useShaders && sky->model2) {
        const HGrTexture thirds[2] = {t[0][2], n > 1 ? t[1][2] : nullptr};
        HGrMaterial high = nullptr;
        if (programs && sky->pixelPrograms[n + 1] && sky->vertexPrograms[0]) {
            const uint32_t count = n, blend = 0;
            high = GrMaterialCreateProgram(1, &sky->pixelPrograms[n + 1], &sky->vertexPrograms[0], &count, thirds,
                                           nullptr, nullptr, nullptr, &blend, HIGH_FLAGS, HIGH_SORT);
        } else {
            const std::vector<uint8_t> block = SkyMaterialBlock(n, n, true);
            const uint32_t slots[2] = {0, 1};
            high = GrMaterialCreateBinary(uint32_t(block.size()), block.data(), n, thirds, 2, slots, HIGH_FLAGS);
        }
        if (high && !GrDeviceValidateMaterial(nullptr, high))
            Close(&high);
        if (high)
            GrModelSetMaterial(sky->model2, high);
        else
            Close(&sky->model2);
        Close(&high);
    }
}

// Weights are left out on purpose: the materials depend on which layers are chosen and in what
// order, while the blend between them is set on each update without a rebuild.
SkyKeys KeysOf(const TArray<SkyChoice>& list) {
    SkyKeys keys;
    keys.count = std::min<uint32_t>(list.Count(), SKY_MAX_LAYERS);
    for (uint32_t i = 0; i < keys.count; ++i)
        keys.index[i] = list[i].index;
    return keys;
}

void SetConstant(uint32_t id, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, id, v);
}

}  // namespace

// ---------------------------------------------------------------------------

void SkyDomeGeometry(float farDistance, std::vector<SkyVertex>* vertices, std::vector<uint16_t>* indices) {
    vertices->clear();
    indices->clear();
    for (const Ring& ring : s_rings) {
        // The grey rises with the square of 1 - t: the horizon's 0 is lifted to 1, t = 0.75 gives
        // 16 and the top ring 254. Alpha stays at 255.
        const float g = (1 - ring.t) * (1 - ring.t) * 255.0f;
        const uint32_t a = std::max<uint32_t>(uint32_t(std::lround(g)), 1);
        const uint32_t colour = 0xFF000000u | a << 16 | a << 8 | a;
        for (uint32_t j = 0; j < SKY_RING_VERTICES; ++j) {
            const float angle = 2 * PI * float(j) / 23.0f;
            // Up is negative z. Vertex 23 lies on vertex 0 but has u = 0 where that has 1, so the
            // texture ends cleanly at the seam and does not run backwards across the last segment.
            vertices->push_back({farDistance * ring.r * std::cos(angle), farDistance * ring.r * std::sin(angle),
                                 -farDistance * ring.h, colour, 1 - float(j) / 23.0f, ring.t});
        }
    }
    // Each band between two rings is a row of quads. The top ring is a single point, so in the
    // last band the second triangle of each quad has no area.
    for (uint32_t i = 0; i + 1 < SKY_DOME_RINGS; ++i)
        for (uint32_t j = 0; j + 1 < SKY_RING_VERTICES; ++j) {
            const uint16_t a = uint16_t(i * SKY_RING_VERTICES + j), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + SKY_RING_VERTICES), d = uint16_t(c + 1);
            indices->insert(indices->end(), {a, c, b, b, c, d});
        }
}

void SkySunCorners(const CVector3& d, float farDistance, float halfSize, CVector3 corners[4]) {
    // The direction points from the sun towards the scene, so the sun sits on its opposite side.
    // For d = (0, 1, 0) the centre is at y = -farDistance, a is (-1, 0, 0) and b is (0, 0, 1);
    // corner 0, with texture coordinate (0, 0), is then an upper one because up is negative z.
    const CVector3 centre = {-d.x * farDistance, -d.y * farDistance, -d.z * farDistance};
    const CVector3 up = {0, 0, -1};
    // The axes across the direction; a sun straight overhead takes x.
    CVector3 a = {d.y * up.z - d.z * up.y, d.z * up.x - d.x * up.z, d.x * up.y - d.y * up.x};
    float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // For an overhead sun the cross product with up vanishes, and dividing by its length would
    // give no usable axis.
    a = length > 1e-6f ? CVector3{a.x / length, a.y / length, a.z / length} : CVector3{1, 0, 0};
    CVector3 b = {d.y * a.z - d.z * a.y, d.z * a.x - d.x * a.z, d.x * a.y - d.y * a.x};
    length = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    if (length > 1e-6f)
        b = {b.x / length, b.y / length, b.z / length};
    const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (uint32_t i = 0; i < 4; ++i)
        corners[i] = {centre.x + halfSize * (s[i][0] * a.x + s[i][1] * b.x),
                      centre.y + halfSize * (s[i][0] * a.y + s[i][1] * b.y),
                      centre.z + halfSize * (s[i][0] * a.z + s[i][1] * b.z)};
}

void SkySelect(TArray<SkyChoice>* list) {
    // A stable sort keeps layers of equal weight in the caller's order, so a tie does not by
    // itself swap them and force a rebuild.
    std::stable_sort(list->Ptr(), list->Ptr() + list->Count(),
                     [](const SkyChoice& a, const SkyChoice& b) { return a.weight > b.weight; });
    if (list->Count() > SKY_MAX_LAYERS) {
        list->SetCount(SKY_MAX_LAYERS);
        // Weights are rescaled only when layers were dropped: 0.5, 0.3 and 0.2 become 0.625 and
        // 0.375. The sum reads exactly two entries, so it holds for a SKY_MAX_LAYERS of 2.
        const float sum = (*list)[0].weight + (*list)[1].weight;
        if (sum > 0)
            for (SkyChoice& c : *list)
                c.weight /= sum;
    }
}

// No device is needed yet: device objects wait for the first SkyUpdate. The caller owns the result
// and releases it with SkyDestroy.
MapSky* SkyCreate(float farDistance, const CRect& mapRect) {
    MapSky* sky = new MapSky;
    sky->farDist = farDistance;
    sky->mapRect = mapRect;
    return sky;
}

void SkyDestroy(MapSky* sky) {
    if (!sky)
        return;
    Close(&sky->sunModel);
    Close(&sky->model1);
    Close(&sky->model2);
    for (HGrMaterialProgram& p : sky->pixelPrograms)
        Close(&p);
    for (HGrMaterialProgram& p : sky->vertexPrograms)
        Close(&p);
    // A name that failed to load holds its own handle, shared from the placeholder, so closing
    // each entry and then the placeholder itself releases each handle once.
    for (auto& node : sky->textureCache)
        Close(&node.second);
    Close(&sky->m_placeHolderTexture);
    ISkyCloudsDestroy(sky);
    delete sky;
}

// Forgetting the keys makes the next SkyUpdate rebuild the materials of the chosen layers. The
// sun, the dome's geometry and the cached textures stay as they are.
void SkyInvalidate(MapSky* sky) {
    sky->keys = SkyKeys{};
    sky->cloudKeys = SkyKeys{};
}

// The returned handle is owned by the cache and lives until SkyDestroy, so callers must not close
// it.
HGrTexture SkyTexture(MapSky* sky, const char16_t* name) {
    if (!name || !*name)
        return sky->m_placeHolderTexture;
    std::u16string key(name);
    auto found = sky->textureCache.find(key);
    if (found != sky->textureCache.end())
        return found->second;
    HGrTexture texture = nullptr;
    // Map data names archive files only: a name of a file on disk is not
    // for it to choose.
    if (ExtractArchiveFileId(name)) {
        if (sky->m_useShaders) {
            char narrow[64];
            StrToUtf8(narrow, name, sizeof(narrow));
            texture = GrTextureCreateFromFile(narrow, 0);
        } else {
            void** bits = nullptr;
            uint32_t format = 0, levels = 0;
            Coord2u dims{};
            if (GrImageReadFile(name, &bits, nullptr, &format, &dims, &levels) && bits) {
                const GrDims d = {dims.x, dims.y};
                texture = GrTextureCreate(bits, format, &d, levels, 0);
            }
            GrImageFree(bits);
        }
    }
    if (!texture && sky->m_placeHolderTexture)
        texture = GrTextureCreateShared(sky->m_placeHolderTexture);
    // Failures are stored as well, so a missing file is looked for once and not again at each
    // rebuild.
    sky->textureCache.emplace(std::move(key), texture);
    return texture;
}

// Call this before SkyAddModels, which draws from the state left here. Both choice lists are
// sorted and trimmed in place. Without a device it returns at once, so the scrolling stands still
// too.
void SkyUpdate(MapSky* sky, float elapsed, const SkyLook& look, TArray<SkyChoice>* skyList,
               const SkyLayerSourceOf& layers, TArray<SkyChoice>* clouds, const SkyCloudSourceOf& cloudOf,
               const CVector3& wind) {
    ASSERT(sky);
    if (!GrDeviceIsCreated())
        return;
    if (!sky->created) {
        // Build comes first because BuildSun loads its texture through SkyTexture, which needs the
        // placeholder and m_useShaders.
        Build(sky);
        BuildSun(sky, look);
    } else if (SunChanged(look, sky->last)) {
        BuildSun(sky, look);
    }

    SkySelect(skyList);
    sky->m_selectArray.SetCount(0);
    for (const SkyChoice& c : *skyList)
        sky->m_selectArray.Add(c);
    const SkyKeys keys = KeysOf(sky->m_selectArray);
    // An empty list keeps the present materials and keys, since BuildLayerMaterials asserts at
    // least one layer.
    if (keys.count && !(keys == sky->keys)) {
        BuildLayerMaterials(sky, layers);
        sky->keys = keys;
    }
    if (sky->m_selectArray.Count() == 2) {
        const float w0 = sky->m_selectArray[0].weight, w1 = sky->m_selectArray[1].weight;
        if (!sky->m_useShaders) {
            // Without shaders the blend travels in the model's colour, which holds what the first
            // layer leaves over: w0 = 0.75 gives floor(191.25) = 191, so 64 in all four channels.
            const uint32_t a = 255 - uint32_t(std::clamp(std::floor(255 * w0), 0.0f, 255.0f));
            const uint32_t colour = a << 24 | a << 16 | a << 8 | a;
            if (sky->model1)
                GrModelSetColor(sky->model1, &colour);
        } else {
            SetConstant(sky->constantIds[0], 0, 0, 0, w0);
            SetConstant(sky->constantIds[1], 0, 0, 0, w1);
        }
    } else if (sky->m_useShaders) {
        // A lone layer is drawn in full, whatever weight it came with.
        SetConstant(sky->constantIds[0], 0, 0, 0, 1);
        SetConstant(sky->constantIds[1], 0, 0, 0, 0);
    }
    // The scroll uses the speeds of the previous look, as last is replaced only below. That
    // assignment must also stay after the SunChanged test, or a change of sun would go unseen.
    sky->cloudScroll[0] += sky->last.cloudScrollX * elapsed / 32;
    sky->cloudScroll[1] += sky->last.cloudScrollY * elapsed / 32;
    sky->last = look;

    ISkyCloudsUpdate(sky, elapsed, clouds, cloudOf, wind);
}

// The caller loads the texture matrix first; it is copied into both the slot's transform and its
// projection, and the projection stack is left as it was.
void ISkySetTexMapping(HGrModel model, uint32_t slot) {
    GrModelSetTexTransform(model, slot);
    GrTransformPush(GR_TRANSFORM_TEXTURE_PROJECTION);
    GrTransformLoad(GR_TRANSFORM_TEXTURE_PROJECTION, GrTransformGetCurrent(GR_TRANSFORM_TEXTURE));
    GrModelSetTexProjection(model, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE_PROJECTION, 1);
}

void SkyAddModels(MapSky* sky, const CVector3& camera, TArray<HGrModel>* models) {
    ASSERT(sky);
    if (!sky->created)
        return;
    ISkyCloudsAdd(sky, camera, models);
    // The scroll is kept as an angle, so one full turn is one repeat of the texture: a speed of 1
    // for 32 units of time gives 1 radian, a shift of about 0.159. Taking the remainder keeps the
    // offset small however long the sky runs.
    const float s1 = std::fmod(sky->cloudScroll[0] / (2 * PI), 1.0f);
    const float s2 = std::fmod(sky->cloudScroll[1] / (2 * PI), 1.0f);
    if (sky->m_useShaders) {
        const float d = sky->last.hazeDistance;
        // The shader gets the inverse square of the haze distance, so 2000 becomes 2.5e-7. A
        // distance of 0 has no inverse and takes a very large scale instead.
        SetConstant(sky->constantIds[4], d == 0 ? 1e8f : 1 / (d * d), -sky->last.hazeOffset, 0, 0);
        SetConstant(sky->constantIds[2], s1, 0, 0, 0);
        if (sky->model2)
            SetConstant(sky->constantIds[3], s2, 0, 0, 0);
    }
    // The layered and block forms scroll by the model's transforms.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    if (sky->model1) {
        const GrVector3 offset = {s1, 0, 0};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        ISkySetTexMapping(sky->model1, 0);
        models->Add(sky->model1);
    }
    if (sky->model2 && sky->hasThirdTexture) {
        const GrVector3 offset = {s2, 0, 0};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        ISkySetTexMapping(sky->model2, 1);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // The cap at 0.95 limits the scale to 0.975, which keeps the high clouds inside the main
        // dome; a domeScale of 0.5 gives 0.75.
        GrTransformScale(GR_TRANSFORM_WORLD, 0.5f + 0.5f * std::min(sky->last.domeScale, 0.95f));
        GrModelSetTransform(sky->model2, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        models->Add(sky->model2);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    if (sky->sunModel)
        models->Add(sky->sunModel);
}
