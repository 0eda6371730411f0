// The cloud layers: a flat disc at each chosen altitude with its cloud
// texture scrolling in the wind, masked by an alpha texture where the
// ground rises into the clouds, and faded as the camera nears them.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/sky/sky_internal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t CLOUD_LAYER = 4;
// The clouds take the device's haze as the ground does, so that far clouds
// sink into the horizon's haze and a dark haze darkens them.
constexpr uint32_t CLOUD_FLAGS = 192, CLOUD_SORT = 8;
// The pass blends over the sky by its alpha. Stage operations: 0 takes
// argument A, 16 argument B (what the stages before made), 13 multiplies
// them. Argument masks: 0x1/0x2 take A from the texture for colour/alpha,
// 0x10/0x20 from the vertex colour; B is what came before.
constexpr uint32_t BUFFER_BLEND = 7, SELECT_A = 0, SELECT_B = 16, MODULATE = 13;
constexpr uint32_t FROM_TEXTURE = 0x3, FROM_VERTEX = 0x30;

// An empty handle is accepted, and a closed one is set to null, so callers can close a slot
// without knowing whether it was ever filled.
void Close(HHandle* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

// The disc is built once and kept in sky->cloudDisc. The layers' models share it, and what differs
// between them (altitude, tiling, fade) is set on each model in ISkyCloudsAdd.
HGrGeoset CloudDisc() {
    std::vector<SkyVertex> vertices;
    std::vector<uint16_t> indices;
    SkyCloudGeometry(&vertices, &indices);
    return GrGeosetCreate(uint32_t(vertices.size()), SKY_VERTEX_FORMAT, vertices.data(), uint32_t(indices.size()),
                          indices.data(), 0);
}

HGrTexture CloudTexture(const char16_t* name) {
    // A name that yields no archive file id gives null, as an empty one does, and
    // BuildCloudMaterials then leaves that layer's slot empty.
    if (!name || !*name || !ExtractArchiveFileId(name))
        return nullptr;
    char narrow[64];
    StrToUtf8(narrow, name, sizeof(narrow));
    return GrTextureCreateFromFile(narrow, 0);
}

// The match is exact, with no tolerance: a layer finds its mask only if its altitude equals the
// value given to SkyAddCloudAlpha. The texture stays owned by sky->cloudAlphas, so callers must
// not close it.
HGrTexture AlphaFor(const MapSky* sky, float altitude) {
    for (const SkyCloudAlpha& a : sky->cloudAlphas)
        if (a.altitude == altitude)
            return a.texture;
    return nullptr;
}

// The layer's material, validated: one pass that draws the cloud texture
// (texture transform 0), cuts its alpha by the mask where the ground rises
// into the clouds (texture transform 1) and fades it by the submodel
// colour's alpha, blended over the sky; without a mask, or where the device
// cannot draw three stages, the same pass without the mask stage. Null
// when the device draws neither.
//
HGrMaterial CloudMaterial(HGrTexture cloud, HGrTexture alpha, uint32_t* hasAlpha) {
    *hasAlpha = 0;
    const auto make = [](uint32_t stages, const HGrTexture* textures, const uint32_t* argMask, const uint32_t* colorOps,
                         const uint32_t* alphaOps, const uint32_t* flags, const int32_t* transforms) {
        const int32_t arrays[3] = {0, 0, 0};
        HGrMaterial m = GrMaterialCreatePasses(1, &BUFFER_BLEND, &stages, stages, argMask, textures, colorOps, alphaOps,
                                               flags, arrays, transforms, CLOUD_FLAGS, CLOUD_SORT);
        // A rejected material becomes null here, which is what lets the three-stage attempt fall
        // through to the two-stage one.
        if (m && !GrDeviceValidateMaterial(nullptr, m))
            Close(&m);
        return m;
    };
    if (alpha) {
        const HGrTexture textures[3] = {cloud, alpha, nullptr};
        const uint32_t argMask[3] = {FROM_TEXTURE, FROM_TEXTURE, FROM_VERTEX};
        // The mask stage passes the colour on with SELECT_B and changes only the alpha. A cloud
        // alpha of 0.8 under a mask of 0.5 and a fade of 0.5 ends as 0.8 * 0.5 * 0.5 = 0.2.
        const uint32_t colorOps[3] = {SELECT_A, SELECT_B, MODULATE}, alphaOps[3] = {SELECT_A, MODULATE, MODULATE};
        const uint32_t flags[3] = {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM, 0};
        const int32_t transforms[3] = {0, 1, -1};
        if (HGrMaterial m = make(3, textures, argMask, colorOps, alphaOps, flags, transforms)) {
            *hasAlpha = 1;
            return m;
        }
    }
    const HGrTexture textures[2] = {cloud, nullptr};
    const uint32_t argMask[2] = {FROM_TEXTURE, FROM_VERTEX};
    const uint32_t colorOps[2] = {SELECT_A, MODULATE}, alphaOps[2] = {SELECT_A, MODULATE};
    const uint32_t flags[2] = {GR_TEXFLAG_TRANSFORM, 0};
    const int32_t transforms[2] = {0, -1};
    return make(2, textures, argMask, colorOps, alphaOps, flags, transforms);
}

void BuildCloudMaterials(MapSky* sky, const SkyCloudSourceOf& cloudOf) {
    if (!sky->cloudDisc)
        sky->cloudDisc = CloudDisc();
    // The old handles are copied out because the loop overwrites the slots; the copies are closed
    // at the end.
    SkyCloudLayer old[SKY_MAX_LAYERS];
    std::copy(sky->clouds, sky->clouds + SKY_MAX_LAYERS, old);
    for (uint32_t i = 0; i < SKY_MAX_LAYERS; ++i) {
        // Emptying the slot first means that each early continue leaves a null model, which
        // ISkyCloudsAdd skips. Slot i must stay paired with cloudWeights[i] and cloudSources[i],
        // so a failed layer leaves a gap and the later ones do not move up.
        sky->clouds[i] = SkyCloudLayer{};
        if (i >= sky->cloudWeights.Count() || !sky->cloudDisc)
            continue;
        const SkyCloudSource src = cloudOf(sky->cloudWeights[i].index);
        HGrTexture texture = CloudTexture(src.texture);
        if (!texture)
            continue;
        uint32_t hasAlpha = 0;
        HGrMaterial material = CloudMaterial(texture, AlphaFor(sky, src.altitude), &hasAlpha);
        HandleClose(texture);
        if (!material)
            continue;
        HGrModel model = GrModelCreate(1, &sky->cloudDisc, &material, nullptr, nullptr);
        HandleClose(material);
        if (!model)
            continue;
        GrModelSetLayer(model, CLOUD_LAYER);
        sky->clouds[i] = {model, hasAlpha};
    }
    for (SkyCloudLayer& layer : old)
        Close(&layer.model);
}

}  // namespace

void SkyCloudGeometry(std::vector<SkyVertex>* vertices, std::vector<uint16_t>* indices) {
    vertices->clear();
    indices->clear();
    for (uint32_t i = 0; i < SKY_CLOUD_RINGS; ++i) {
        // Ring i lies at i/6 of the radius, and its alpha falls with the square of that: ring 3
        // has f = 0.5 and alpha 0.75 * 255, rounded to 191, while ring 6 has alpha 0, so the disc
        // has no visible rim.
        const float f = float(i) / 6.0f;
        const float radius = SKY_CLOUD_RADIUS * f;
        const uint32_t alpha = uint32_t(std::lround((1 - f * f) * 255.0f));
        for (uint32_t j = 0; j < SKY_RING_VERTICES; ++j) {
            // Vertex 23 comes back to the angle of vertex 0 and closes the ring. The texture
            // coordinates follow the position, with 0 at the centre and 0.5 at the rim, which the
            // offsets in ISkyCloudsAdd rely on.
            const float a = 2 * PI * float(j) / 23.0f;
            vertices->push_back({radius * std::cos(a), radius * std::sin(a), 0, alpha << 24 | 0xFFFFFF,
                                 f * 0.5f * std::cos(a), f * 0.5f * std::sin(a)});
        }
    }
    // The centre ring is one point: a fan round its first vertex.
    for (uint32_t j = 0; j + 1 < SKY_RING_VERTICES; ++j)
        indices->insert(indices->end(), {0, uint16_t(SKY_RING_VERTICES + j), uint16_t(SKY_RING_VERTICES + j + 1)});
    for (uint32_t i = 1; i + 1 < SKY_CLOUD_RINGS; ++i)
        for (uint32_t j = 0; j + 1 < SKY_RING_VERTICES; ++j) {
            // a and b are neighbours on ring i, c and d the same two places on the next ring out;
            // the two triangles share the edge from b to c.
            const uint16_t a = uint16_t(i * SKY_RING_VERTICES + j), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + SKY_RING_VERTICES), d = uint16_t(c + 1);
            indices->insert(indices->end(), {a, c, b, b, c, d});
        }
}

// The mask is full up to altitude - h and falls evenly to 0 at the altitude. For altitude 1000 and
// thickness 0.1, h is 200: ground at 800 gives 1, at 900 gives 0.5, at 1000 or above gives 0.
float SkyCloudAlphaAt(float g, float altitude, float thickness) {
    const float h = 2 * altitude * thickness;
    if (g <= altitude - h)
        return 1;
    // With no thickness there is no slope to divide by, so the mask becomes a hard edge.
    if (!(h > 0))
        return 0;
    return 1 - std::min((g - (altitude - h)) / h, 1.0f);
}

// The first mask for an altitude stays, even if a later call brings another thickness. Materials
// look their mask up when they are built, so one added afterwards takes effect only at the next
// rebuild, through changed keys or SkyInvalidate.
void SkyAddCloudAlpha(MapSky* sky, float altitude, float thickness, const SkyHeights& heights) {
    if (AlphaFor(sky, altitude))
        return;
    if (sky->cloudAlphas.size() >= SKY_MAX_CLOUD_ALPHAS) {
        LogMsg(LOG_SEVERITY_WARNING, "Maps can have a maximum of %d cloud alpha textures.", int(SKY_MAX_CLOUD_ALPHAS));
        return;
    }
    if (!heights.at || heights.width < 2 || heights.height < 2 || !GrDeviceIsCreated())
        return;
    // The mask has half the resolution of the heights and reads every second sample, which is why
    // at least 2 by 2 heights are required above.
    GrDims dims = {heights.width / 2, heights.height / 2};
    void** bits = static_cast<void**>(GrImageAlloc(GR_FORMAT_ARGB8888, &dims, 0, nullptr));
    if (!bits)
        return;
    // Level 0 from the heights, each smaller level the average of four.
    uint32_t* top = static_cast<uint32_t*>(bits[0]);
    for (uint32_t k = 0; k < dims.y; ++k)
        for (uint32_t i = 0; i < dims.x; ++i) {
            const float a = SkyCloudAlphaAt(heights.at(2 * i, 2 * k), altitude, thickness);
            top[k * dims.x + i] = uint32_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f)) << 24 | 0xFFFFFF;
        }
    uint32_t levels = 1;
    // The loop runs until both sides are 1, and a side already at 1 stays there: 4x2 gives 2x1 and
    // then 1x1, so levels ends at 3.
    for (GrDims d = dims; d.x > 1 || d.y > 1; ++levels) {
        const GrDims n = {d.x > 1 ? d.x / 2 : 1, d.y > 1 ? d.y / 2 : 1};
        const uint32_t* from = static_cast<const uint32_t*>(bits[levels - 1]);
        uint32_t* to = static_cast<uint32_t*>(bits[levels]);
        for (uint32_t y = 0; y < n.y; ++y)
            for (uint32_t x = 0; x < n.x; ++x) {
                uint32_t sum = 0;
                // Clamping to the last row and column counts a texel twice where a side is 1, so
                // dividing by 4 still holds. Adding 2 rounds to nearest: a sum of 510 gives 128.
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx)
                        sum += from[std::min(2 * y + dy, d.y - 1) * d.x + std::min(2 * x + dx, d.x - 1)] >> 24;
                to[y * n.x + x] = ((sum + 2) / 4) << 24 | 0xFFFFFF;
            }
        d = n;
    }
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, &dims, levels, 0);
    GrImageFree(bits);
    if (texture)
        sky->cloudAlphas.push_back({altitude, texture});
}

void ISkyCloudsUpdate(MapSky* sky, float elapsed, TArray<SkyChoice>* clouds, const SkyCloudSourceOf& cloudOf,
                      const CVector3& wind) {
    SkySelect(clouds);
    sky->cloudWeights.SetCount(0);
    for (const SkyChoice& c : *clouds)
        sky->cloudWeights.Add(c);
    SkyKeys keys;
    keys.count = sky->cloudWeights.Count();
    for (uint32_t i = 0; i < keys.count; ++i)
        keys.index[i] = sky->cloudWeights[i].index;
    // The keys hold the layers' indices but not their weights, so a plain cross-fade does not
    // rebuild the materials.
    if (!(keys == sky->cloudKeys)) {
        BuildCloudMaterials(sky, cloudOf);
        sky->cloudKeys = keys;
    }
    float speed = 0;
    for (uint32_t i = 0; i < sky->cloudWeights.Count(); ++i) {
        // The sources are read anew on each update, so opacity, tiling and speed can change
        // without a rebuild. The layers share one scroll: weights 0.75 and 0.25 with speeds 4 and
        // 8 give a speed of 5.
        sky->cloudSources[i] = cloudOf(sky->cloudWeights[i].index);
        speed += sky->cloudWeights[i].weight * sky->cloudSources[i].speed;
    }
    sky->cloudOffset[0] += speed * elapsed * wind.x * 0.01f;
    sky->cloudOffset[1] += speed * elapsed * wind.y * 0.01f;
}

void ISkyCloudsAdd(MapSky* sky, const CVector3& c, TArray<HGrModel>* models) {
    const CRect& r = sky->mapRect;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    for (uint32_t i = 0; i < sky->cloudWeights.Count() && i < SKY_MAX_LAYERS; ++i) {
        const SkyCloudLayer& layer = sky->clouds[i];
        if (!layer.model)
            continue;
        const SkyCloudSource& src = sky->cloudSources[i];
        const float tiling = src.tiling;
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // The world transform below has no x or y part, so the camera's position enters here:
        // moving by one SKY_CLOUD_SPAN shifts the texture by tiling repeats.
        const GrVector3 offset = {tiling * (sky->cloudOffset[0] + c.x / SKY_CLOUD_SPAN),
                                  tiling * (sky->cloudOffset[1] + c.y / SKY_CLOUD_SPAN), 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        GrTransformScale(GR_TRANSFORM_TEXTURE, tiling);
        ISkySetTexMapping(layer.model, 0);
        if (layer.hasAlpha && w > 0 && h > 0) {
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            // The disc's centre has texture coordinate 0, so this is the camera's place within the
            // map rectangle, with y flipped. A quarter of the way along both axes gives 0.25 and
            // 0.75; the negative y span keeps the same flip away from the centre.
            const GrVector3 place = {(c.x - r.x0) / w, 1 - (c.y - r.y0) / h, 0};
            const GrVector3 span = {SKY_CLOUD_SPAN / w, -SKY_CLOUD_SPAN / h, 1};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &place);
            GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, &span);
            ISkySetTexMapping(layer.model, 1);
        }
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        // The fade is the square of the height difference over 500, capped at 1. A camera at z
        // -750 under clouds at 1000 gives 0.5, squared 0.25; with opacity 0.8 and weight 1 the
        // alpha is 51.
        const float near = std::min(std::fabs(-c.z - src.altitude) / 500.0f, 1.0f);
        const float alpha = std::round(near * near * src.opacity * sky->cloudWeights[i].weight * 255.0f);
        // A camera in the clouds hides them, and the layers after them.
        if (!(alpha > 0))
            break;
        const uint32_t colour = uint32_t(std::min(alpha, 255.0f)) << 24 | 0xFFFFFF;
        GrModelSetSubmodelColor(layer.model, 0, &colour);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // Up is negative z, hence the minus here and in the camera height above.
        const GrVector3 lift = {0, 0, -src.altitude};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &lift);
        GrModelSetTransform(layer.model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        models->Add(layer.model);
    }
}

void ISkyCloudsDestroy(MapSky* sky) {
    for (SkyCloudLayer& layer : sky->clouds)
        Close(&layer.model);
    for (SkyCloudAlpha& a : sky->cloudAlphas)
        Close(&a.texture);
    sky->cloudAlphas.clear();
    Close(&sky->cloudDisc);
}
