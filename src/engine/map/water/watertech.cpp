// The water's techniques: which one the look asks for and the device takes,
// what each builds (textures, materials, the disc), and the frame's
// transforms, colours and noise frame.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/materials/grmatconst.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/water/water_internal.h"
#include "engine/map/water/waterprograms.h"

#include <cmath>
#include <vector>

namespace {

// Process-wide, as the waves: a new map's water scrolls on.
struct WaterScroll {
    float pattern[2] = {0, 0};
    float perturbation[2] = {0, 0};
    // In noise frames, from 0 up to 32.
    float noisePhase = 0;
    // The frame whose material the model now holds; it must follow each change of model or
    // material, or the frame switch in IWaterApply would be skipped wrongly.
    uint32_t lastLayer = 0;
};
WaterScroll s_scroll;

constexpr uint32_t RINGS = 16, RING_VERTICES = 24;
constexpr uint32_t VERTICES = RINGS * RING_VERTICES + 1;
// The middle fan has 24 triangles, 72 indices; the 15 bands between rings have 23 quads of 6 each,
// 2070 in all; together 2142.
constexpr uint32_t INDICES = 2142;
constexpr uint32_t WATER_LAYER = 7;
constexpr uint32_t SOLID_FLAGS = 64;
constexpr uint64_t LOW_VIDEO_MEMORY = 0x4000000;

// Texture operations of the layered materials: load, blend by the layer's
// alpha, modulate.
constexpr uint32_t OP_LOAD = 0, OP_BLEND = 7, OP_MODULATE = 13;
// The reflection samples the view-space position projected onto the screen.
constexpr int32_t SET_VIEW_POSITION = -1;
constexpr uint32_t FLAGS_PROJECTED = GR_TEXFLAG_PROJECTED | GR_TEXFLAG_TRANSFORM | DDI_TEXFLAG_PROCEDURAL_3D;

// The vertex: position, normal, and the ground coordinates the pattern and
// noise scroll over.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// Must list Vertex's fields in their order: the geoset gets the raw array and this format, with no
// stride to check against.
constexpr uint32_t VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);

void Close(HHandle* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

// Colours lie in memory as blue, green, red, alpha: {0x10, 0x20, 0x30, 0xFF} packs to 0xFF302010.
uint32_t Argb(const uint8_t c[4]) {
    return uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
}

// A map's texture name opens only as an archive path; names of files on
// disk are not for map data to choose.
HGrTexture FromArchive(const std::u16string& name) {
    // Null here is an ordinary answer: the callers put a solid or generated texture in its place.
    if (name.empty() || !ExtractArchiveFileId(name.c_str()))
        return nullptr;
    char narrow[64];
    StrToUtf8(narrow, name.c_str(), sizeof(narrow));
    return GrTextureCreateFromFile(narrow, 0);
}

HGrTexture Solid(uint32_t argb) { return GrTextureCreateSolidEx(&argb, 0); }

// A generated texture of every level down to 1 x 1, each computed at its
// own size by texel(level, width, height, x, y, out).
template <class Texel>
HGrTexture Generate(uint32_t format, GrDims dims, uint32_t bytesPerTexel, Texel texel) {
    void** bits = static_cast<void**>(GrImageAlloc(format, &dims, 0, nullptr));
    if (!bits)
        return nullptr;
    uint32_t levels = 0;
    // Ends with levels as the index of the last level, hence the + 1 below. A side that reaches 1
    // stays there while the other goes on halving: 256 x 4 runs through 64 x 1 down to 1 x 1, nine
    // levels.
    for (GrDims d = dims;; ++levels) {
        uint8_t* out = static_cast<uint8_t*>(bits[levels]);
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x)
                texel(levels, d, x, y, out + (size_t(y) * d.x + x) * bytesPerTexel);
        if (d.x == 1 && d.y == 1)
            break;
        d = {d.x > 1 ? d.x / 2 : 1, d.y > 1 ? d.y / 2 : 1};
    }
    HGrTexture texture = GrTextureCreate(bits, format, &dims, levels + 1, 0);
    GrImageFree(bits);
    return texture;
}

}  // namespace

// The vertex programs look the ramp up by the cosine between the eye's ray and the vertical.
// Column 0, a grazing view, holds 255; column 128 holds 9, from 255 / 1.5^8; column 255, nearly
// straight down, holds 1. The rows are all alike.
HGrTexture IWaterMakeFresnel() {
    return Generate(GR_FORMAT_A8, {256, 4}, 1, [](uint32_t, GrDims d, uint32_t x, uint32_t, uint8_t* out) {
        *out = uint8_t(std::floor(255.0 / std::pow(1.0 + double(x) / double(d.x), 8)));
    });
}

// Two signed bytes a texel, the shifts in u and v. The four waves reach at most 2 * 32 + 2 * 24 =
// 112, which fits a signed byte; larger weights could wrap round to the other sign.
HGrTexture IWaterMakePerturbation() {
    return Generate(GR_FORMAT_VU88, {256, 256}, 2, [](uint32_t level, GrDims d, uint32_t x, uint32_t y, uint8_t* out) {
        // Each smaller level is a quarter weaker, so the distortion calms with distance: the peak
        // of 112 falls to 84 at level 1 and 63 at level 2.
        const double e = std::pow(0.75, double(level));
        const double r = double(y) / d.y - 0.5, c = double(x) / d.x - 0.5;
        const double a1 = 55 * (r + c), a2 = 80 * (0.85 * r - c), a3 = 140 * (r + c), a4 = 150 * (0.85 * c - r);
        out[0] = uint8_t(int8_t(std::lround(32 * e * (std::cos(a1) + std::cos(a2)) + 24 * e * (std::cos(a3) + std::cos(a4)))));
        out[1] = uint8_t(int8_t(std::lround(32 * e * (std::sin(a1) + std::sin(a2)) + 24 * e * (std::sin(a3) + std::sin(a4)))));
    });
}

// A round spot, 255 in the middle and falling steeply: a distance of 0.15 gives 255 * 0.75^8,
// stored as 25. From about 0.3 outwards it rounds down to 0, so the texture's borders are black.
HGrTexture IWaterMakeSpecular() {
    return Generate(GR_FORMAT_L8, {256, 256}, 1, [](uint32_t, GrDims d, uint32_t x, uint32_t y, uint8_t* out) {
        const double u = double(x) / d.x - 0.5, v = double(y) / d.y - 0.5;
        const double distance = std::sqrt(u * u + v * v);
        const double value = 255 * std::pow(1 - distance / 0.6, 8);
        *out = uint8_t(std::floor(std::fmin(std::fmax(distance < 0.6 ? value : 0.0, 0.0), 255.0)));
    });
}

namespace {

// Needs m_material[0] built beforehand, since the model is created with it. Vertex 0 is the
// middle, and ring i starts at vertex 1 + 24 * i. Returns null when the geoset or the model cannot
// be made.
HGrModel BuildModel(MapWater* water) {
    std::vector<Vertex> vertices;
    vertices.reserve(VERTICES);
    vertices.push_back({0, 0, 0, 0, 0, -1, 0, 0});
    for (uint32_t i = 0; i < RINGS; ++i) {
        // The radius grows with the square of the ring's number, which packs the vertices close to
        // the camera: ring 1 lies at 1/225 of the radius, ring 7 at 49/225 and ring 15 at the
        // whole. Ring 0 falls on the middle itself.
        const float r = float(i) / 15.0f * float(i) / 15.0f * water->radius;
        for (uint32_t j = 0; j < RING_VERTICES; ++j) {
            // Divided by 23 and not 24, so the last vertex of a ring lies on its first and closes
            // the circle; the bands below need no wrap from the end of a ring to its start.
            const float a = 2 * 3.14159265f * float(j) / 23.0f;
            const float x = r * std::cos(a), y = r * std::sin(a);
            // The texture coordinates are the disc's own x and y in world units; ApplyTransforms
            // adds the place and the scale.
            vertices.push_back({x, y, 0, 0, 0, -1, x, y});
        }
    }
    // Triangles turn clockwise seen from above (up is -z), the side the
    // camera looks at: wound the other way, the culled disc drew nothing
    // under the layered techniques.
    std::vector<uint16_t> indices;
    indices.reserve(INDICES);
    for (uint16_t j = 1; j < RING_VERTICES; ++j)
        indices.insert(indices.end(), {0, uint16_t(j + 1), j});
    indices.insert(indices.end(), {0, 1, uint16_t(RING_VERTICES)});
    for (uint32_t i = 0; i + 1 < RINGS; ++i)
        for (uint32_t j = 0; j + 1 < RING_VERTICES; ++j) {
            // a and b are neighbours on the inner ring, c and d the ones behind them on the next.
            // The first quad has 1, 2, 25 and 26, cut into 1 2 25 and 2 26 25.
            const uint16_t a = uint16_t(1 + i * RING_VERTICES + j), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + RING_VERTICES), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    ASSERT(vertices.size() == VERTICES && indices.size() == INDICES);
    HGrGeoset geoset = GrGeosetCreate(VERTICES, VERTEX_FORMAT, vertices.data(), INDICES, indices.data(), 0);
    if (!geoset)
        return nullptr;
    HGrModel model = GrModelCreate(1, &geoset, &water->m_material[0], nullptr, nullptr);
    HandleClose(geoset);
    if (model)
        GrModelSetLayer(model, WATER_LAYER);
    return model;
}

// Only the number of textures is passed on, so the other four lists must be just as long.
HGrMaterial Layered(std::initializer_list<HGrTexture> textures, std::initializer_list<uint32_t> ops,
                    std::initializer_list<uint32_t> flags, std::initializer_list<int32_t> arrays,
                    std::initializer_list<int32_t> transforms) {
    return GrMaterialCreateLayered(uint32_t(textures.size()), textures.begin(), ops.begin(), flags.begin(),
                                   arrays.begin(), transforms.begin(), 0, GR_SORT_DEFAULT);
}

// Reflection, absorption colour, pattern, then one noise frame multiplied over them. The last list
// names the transform slots that ApplyTransforms fills: 1 for the reflection, 0 for the pattern, 2
// for the noise, and -1 for a layer that has none.
HGrMaterial NoiseMaterial(MapWater* w, uint32_t frame) {
    return Layered({w->reflectionTarget, w->absorptionTexture, w->m_texturePattern, w->m_textureNoise[frame]},
                   {OP_LOAD, OP_BLEND, OP_BLEND, OP_MODULATE}, {FLAGS_PROJECTED, 0, GR_TEXFLAG_TRANSFORM,
                                                                 GR_TEXFLAG_TRANSFORM},
                   {SET_VIEW_POSITION, 0, 0, 0}, {1, -1, 0, 2});
}

// The bump layer stands ahead of the reflection it distorts. It takes slot 2, the one the noise
// uses in technique 1, so ApplyTransforms fills that slot according to the technique.
HGrMaterial PerturbationMaterial(MapWater* w) {
    return Layered({w->m_texturePerturbation, w->reflectionTarget, w->absorptionTexture, w->m_texturePattern},
                   {OP_LOAD, OP_LOAD, OP_BLEND, OP_BLEND},
                   {GR_TEXFLAG_BUMP | GR_TEXFLAG_TRANSFORM, FLAGS_PROJECTED, 0, GR_TEXFLAG_TRANSFORM},
                   {0, SET_VIEW_POSITION, 0, 0}, {2, 1, -1, 0});
}

HGrMaterial ShaderMaterial(MapWater* w, uint32_t technique) {
    if (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_PIXEL_PROGRAMS) {
        // The second pass adds the sun's spot. The arrays below are flat: the first four entries
        // belong to pass 0 and the last three to pass 1, so technique 3, with one pass, reads only
        // the first four.
        const uint32_t passes = technique == 4 ? 2 : 1;
        const HGrTexture textures[7] = {w->m_texturePerturbation, w->reflectionTarget, w->m_textureFresnel,
                                        w->m_texturePattern,      w->m_texturePerturbation, w->m_textureSpecular,
                                        w->m_textureFresnel};
        const uint32_t counts[2] = {4, 3};
        const int32_t arrays[7] = {0, SET_VIEW_POSITION, 0, 0, 0, SET_VIEW_POSITION, 0};
        const int32_t transforms[7] = {2, 1, -1, 0, 2, 3, -1};
        const uint32_t blends[2] = {0, 1};
        return GrMaterialCreateProgram(passes, w->pixelPrograms, w->vertexPrograms, counts, textures, nullptr, arrays,
                                       transforms, blends, 0, GR_SORT_DEFAULT);
    }
    // The way without pixel programs. The block holds no sun spot, so techniques 3 and 4 give the
    // same material here.
    const std::vector<uint8_t> block = WaterMaterialBlock();
    const HGrTexture textures[4] = {w->m_texturePerturbation, w->reflectionTarget, w->m_textureFresnel,
                                    w->m_texturePattern};
    const uint32_t slots[4] = {0, 1, 2, 3};
    return GrMaterialCreateBinary(uint32_t(block.size()), block.data(), 4, textures, 4, slots, 0);
}

HGrMaterial BuildMaterial(MapWater* w, uint32_t technique) {
    switch (technique) {
    case 0:
        return Layered({w->m_texturePattern}, {OP_LOAD}, {GR_TEXFLAG_TRANSFORM}, {0}, {0});
    case 1:
        // Frame 0 stands for all of them when Validate asks, as the frames differ only in their
        // last texture; BuildTechnique makes the full set itself.
        return NoiseMaterial(w, 0);
    case 2:
        return PerturbationMaterial(w);
    case 3:
    case 4:
        return ShaderMaterial(w, technique);
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'm_technique'");
        return nullptr;
    }
}

// The programs survive invalidation, so this does its work once for a water. Stopping at a listing
// that does not assemble leaves pixelPrograms[1] null, which IWaterPrepare takes as the sign that
// the pair is incomplete.
void BuildPrograms(MapWater* w) {
    if (w->pixelPrograms[0])
        return;
    for (uint32_t pass = 0; pass < 2; ++pass) {
        const WaterProgram pixel = WaterPixelProgram(pass), vertex = WaterVertexProgram(pass);
        if (!pixel.tokens || !vertex.tokens)
            return;
        w->pixelPrograms[pass] =
            GrMaterialProgramCreate(0, pixel.bytes, pixel.tokens, WATER_PIXEL_CONSTANTS, WaterPixelConstants());
        w->vertexPrograms[pass] =
            GrMaterialProgramCreate(1, vertex.bytes, vertex.tokens, WATER_VERTEX_CONSTANTS, WaterVertexConstants());
    }
}

// Builds the technique's materials (all 32 for the noise) and the disc.
void BuildTechnique(MapWater* w) {
    ASSERT_MSG(w->m_technique < WATER_TECHNIQUES, "No valid case for switch variable 'm_technique'");
    for (HGrMaterial& m : w->m_material)
        Close(&m);
    if (w->m_technique == 1) {
        for (uint32_t i = 0; i < WATER_NOISE_LAYERS; ++i)
            w->m_material[i] = NoiseMaterial(w, i);
    } else {
        w->m_material[0] = BuildMaterial(w, w->m_technique);
    }
    // The model comes after the materials because BuildModel hands it m_material[0]. For the same
    // reason the new model shows noise frame 0, and lastLayer goes back to 0 with it.
    Close(&w->m_model);
    w->m_model = BuildModel(w);
    s_scroll.lastLayer = 0;
}

// Whether the device draws the technique's material.
bool Validate(MapWater* w, uint32_t technique) {
    // A trial only: the material is closed again, and BuildTechnique makes the lasting one once
    // the choice is settled.
    HGrMaterial material = BuildMaterial(w, technique);
    const bool drawn = material && GrDeviceValidateMaterial(nullptr, material);
    Close(&material);
    return drawn;
}

}  // namespace

void IWaterResetScroll() { s_scroll = WaterScroll{}; }

// Returns 1 when the target was replaced or dropped. Materials are built round the target's
// handle, so a caller that already has some must build them again.
uint32_t IWaterSizeTarget(MapWater* water) {
    // The lower quality is written into the water and so outlasts this call.
    if (water->m_reflectQuality && uint64_t(GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY)) < LOW_VIDEO_MEMORY)
        water->m_reflectQuality = 0;
    const GrDims size = WaterReflectionSize(GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_X),
                                            GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_Y),
                                            water->m_reflectQuality);
    // Sizes are compared after rounding, so many window changes cost nothing: 1920 x 1080 and 1600
    // x 900 both ask for 1024 x 512.
    if (water->reflectionTarget && size.x == water->reflectionSize.x && size.y == water->reflectionSize.y)
        return 0;
    IWaterCloseTarget(water);
    if (!size.x || !size.y)
        return 1;
    water->reflectionTarget = GrTextureCreateRenderTarget(&size, 0);
    water->reflectionSize = size;
    GrDevicePreloadTextures(nullptr, 1, &water->reflectionTarget);
    return 1;
}

// With a model in place this only follows the target's size. Without one it makes every texture a
// technique could want, tries the techniques from the best wanted downwards, closes what the
// chosen one does not read and builds it. Without a device it leaves the water untouched.
void IWaterPrepare(MapWater* water, const WaterParams& params) {
    if (!GrDeviceIsCreated())
        return;
    const uint32_t wanted = WaterWantedTechnique(params);
    // A wanted technique that was refused must not count as a change: with 4 refused and 3 in use,
    // the two would differ for good and the water would be rebuilt each frame.
    if ((wanted != water->m_technique && water->allowed[wanted]) || params.discRadius != water->radius) {
        IWaterInvalidate(water);
        water->radius = params.discRadius;
    }
    if (water->m_model) {
        if (WaterTechniqueUsesReflection(water->m_technique) && IWaterSizeTarget(water))
            BuildTechnique(water);
        return;
    }

    {
        const uint32_t argb = Argb(water->absorption);
        // Made from the colour last stored in the water; IWaterApply replaces it in the same
        // update if the frame's colour differs.
        water->absorptionTexture = GrTextureCreateSolidEx(&argb, SOLID_FLAGS);
    }
    ASSERT_MSG(!water->m_textureFresnel, "!m_textureFresnel");
    water->m_textureFresnel = IWaterMakeFresnel();
    // One name speaks for the rest, because WaterLoad stores all of them or none.
    const bool named = !water->noiseNames[0].empty();
    for (uint32_t layer = 0; layer < WATER_NOISE_LAYERS; ++layer) {
        ASSERT_MSG(!water->m_textureNoise[layer], "!m_textureNoise[layer]");
        HGrTexture texture = named ? FromArchive(water->noiseNames[layer]) : nullptr;
        water->m_textureNoise[layer] = texture ? texture : Solid(0xFF808080);
    }
    ASSERT_MSG(!water->m_texturePattern, "!m_texturePattern");
    water->m_texturePattern = FromArchive(water->patternName);
    if (!water->m_texturePattern)
        water->m_texturePattern = Solid(0xFF000000);
    ASSERT_MSG(!water->m_texturePerturbation, "!m_texturePerturbation");
    water->m_texturePerturbation = FromArchive(water->perturbationName);
    if (!water->m_texturePerturbation)
        water->m_texturePerturbation = IWaterMakePerturbation();
    // Must come before the techniques are judged, since the reflecting ones are ruled out without
    // a target. The result can be dropped: no material exists yet.
    IWaterSizeTarget(water);
    ASSERT_MSG(!water->m_textureSpecular, "!m_textureSpecular");
    water->m_textureSpecular = IWaterMakeSpecular();
    BuildPrograms(water);

    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    // IWaterPrepare only ever clears these flags, so a refusal holds through later rebuilds of the
    // same water.
    if (!(caps & GR_CAPS_RENDER_TARGET) || !water->reflectionTarget)
        water->allowed[1] = water->allowed[2] = water->allowed[3] = water->allowed[4] = 0;
    // Missing programs matter only where the device takes program materials; elsewhere
    // ShaderMaterial uses the block, which needs none of them.
    if (!(caps & GR_CAPS_PS_1_1) || !(caps & GR_CAPS_VS_1_1) ||
        ((caps & GR_CAPS_PIXEL_PROGRAMS) && !water->pixelPrograms[1]))
        water->allowed[3] = water->allowed[4] = 0;

    uint32_t chosen = WATER_TECHNIQUE_NONE;
    // Nothing above the wanted technique is tried. If 3 is wanted, 4 is passed over, then 3, 2 and
    // 1 are tried until the device accepts one.
    for (uint32_t technique = 4; technique >= 1 && chosen == WATER_TECHNIQUE_NONE; --technique) {
        if (technique > 1 && wanted < technique)
            continue;
        if (!water->allowed[technique])
            continue;
        if (Validate(water, technique))
            chosen = technique;
        else
            water->allowed[technique] = 0;
    }
    // Technique 0, the pattern alone, is the last resort and is taken without a trial.
    water->m_technique = chosen == WATER_TECHNIQUE_NONE ? 0 : chosen;

    // What the technique does not use goes.
    const uint32_t t = water->m_technique;
    // Closing has to wait until here, because the trials above may have needed any of these
    // textures. A technique that starts to read another texture needs its condition below changed
    // too, or its material is built with a null handle.
    if (!WaterTechniqueUsesAbsorption(t))
        Close(&water->absorptionTexture);
    if (t != 1)
        for (HGrTexture& noise : water->m_textureNoise)
            Close(&noise);
    if (t < 2)
        Close(&water->m_texturePerturbation);
    if (t < 3)
        Close(&water->m_textureFresnel);
    if (t < 4)
        Close(&water->m_textureSpecular);
    if (!WaterTechniqueUsesReflection(t))
        IWaterCloseTarget(water);
    BuildTechnique(water);
}

namespace {

// Gives the slot whatever texture matrix is current, so the caller loads that first. The
// projection stack is pushed and popped round the copy and ends as it began.
void SetTexture(HGrModel model, uint32_t slot) {
    // The back end moves coordinates by the texture projections and bumps
    // by the texture transforms: both slots take the mapping.
    GrModelSetTexTransform(model, slot);
    GrTransformPush(GR_TRANSFORM_TEXTURE_PROJECTION);
    GrTransformLoad(GR_TRANSFORM_TEXTURE_PROJECTION, GrTransformGetCurrent(GR_TRANSFORM_TEXTURE));
    GrModelSetTexProjection(model, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE_PROJECTION, 1);
}

// Leaves in the texture matrix the mapping from view space to the screen's 0 to 1 square, enlarged
// by k and moved by offset. The reflection uses k = 1 and no offset; the sun's spot uses both.
void ProjectiveMap(float k, const float offset[2]) {
    const GrMatrix* projection = GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    // The projection scales x and y against its depth row (z / depth
    // divides the picture): the view-space x / z spans the screen over
    // +-(depth scale / x scale). Taken as 1 / x scale alone, every point of
    // the surface sampled the middle of the reflection.
    const float depthScale = projection->m[2][2] != 0 ? projection->m[2][2] : 1;
    // With a depth scale of 1 and an x scale of 0.5, x / z from -2 to 2 spans the picture. A zero
    // scale falls back to 1 rather than dividing by zero.
    const float sx = projection->m[0][0] != 0 ? depthScale / projection->m[0][0] : 1;
    const float sy = projection->m[1][1] != 0 ? depthScale / projection->m[1][1] : 1;
    // The mirrored camera keeps the world's up, so its picture of the
    // surface is the frame's turned upside down: the screen's bottom reads
    // the target's bottom.
    const GrRect4 from = {-sx, -sy, sx, sy}, to = {0, 0, 1, 1};
    const float scale[2] = {k, k};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformRectToRect(GR_TRANSFORM_TEXTURE, &from, &to, offset, scale, 1);
}

}  // namespace

namespace {

// The disc's place and the textures' transforms of the frame.
void ApplyTransforms(MapWater* water, HGrModel model, float elapsed, const CVector3& camera,
                     const CVector3& sunDirection, const WaterParams& params) {
    const uint32_t t = water->m_technique;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The disc stands under the camera's point, so that it reaches as far
    // round it wherever it goes.
    const GrVector3 lift = {camera.x, camera.y, water->height};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &lift);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    GrTransformPush(GR_TRANSFORM_TEXTURE);
    // Added up frame by frame, so a change of speed or direction carries on from where the pattern
    // is instead of making it jump. An elapsed of 0 sets the matrices again without moving
    // anything, which IWaterApply relies on after a rebuild.
    const float step = params.patternScrollSpeed * elapsed * 0.01f;
    s_scroll.pattern[0] += step * params.scrollX;
    s_scroll.pattern[1] += step * params.scrollY;
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    const GrVector3 patternOffset = {s_scroll.pattern[0], s_scroll.pattern[1], 0};
    // The disc's coordinates are its own: moved by its place, the pattern
    // stays on the ground.
    const GrVector3 place = {camera.x, camera.y, 0};
    // The last call acts first on a coordinate: the place is added in world units, then the scale
    // applied, then the scroll. In another order the pattern would slide along with the camera. At
    // patternScale 1 it repeats every 4000 units.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &patternOffset);
    GrTransformScale(GR_TRANSFORM_TEXTURE, params.patternScale * 0.00025f);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &place);
    SetTexture(model, 0);

    if (WaterTechniqueUsesReflection(t)) {
        const float none[2] = {0, 0};
        ProjectiveMap(1, none);
        SetTexture(model, 1);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        if (t >= 2) {
            const float back = params.perturbScrollSpeed * elapsed * 0.02f;
            // Subtracted where the pattern's scroll is added, so with speeds of the same sign the
            // ripples run against the pattern.
            s_scroll.perturbation[0] -= back * params.scrollX;
            s_scroll.perturbation[1] -= back * params.scrollY;
            const GrVector3 offset = {s_scroll.perturbation[0], s_scroll.perturbation[1], 0};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
            GrTransformScale(GR_TRANSFORM_TEXTURE, params.noiseScale * 0.0005f);
        } else {
            GrTransformScale(GR_TRANSFORM_TEXTURE, params.noiseScale * 0.001f);
        }
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &place);
        SetTexture(model, 2);
    }
    if (t == 4) {
        // A point one disc radius from the camera, against the sun's direction, then mirrored in
        // the surface: with the water at -10, a z of -50 becomes 30. Its place on the screen is
        // where the spot goes.
        GrVector3 p = {camera.x - water->radius * sunDirection.x, camera.y - water->radius * sunDirection.y,
                       camera.z - water->radius * sunDirection.z};
        p.z = 2 * water->height - p.z;
        GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, &p);
        float clip[4] = {p.x, p.y, p.z, 1};
        GrTransformProjectPoints(1, clip);
        const float w = clip[3] != 0 ? clip[3] : 1;
        // A specularSize of 0.5 gives k = 1, the spot's texture spread over the whole screen; 0.25
        // gives 2, half as wide. A size of zero or less counts as 0.5.
        const float k = 1 / (2 * (params.specularSize > 0 ? params.specularSize : 0.5f));
        // Moves the spot's middle from the screen's centre to the projected point: at k = 1, a
        // point on the edge, where x / w is 1, shifts the coordinates by -0.5, half the texture.
        const float offset[2] = {-0.5f * k * clip[0] / w, -0.5f * k * clip[1] / w};
        ProjectiveMap(k, offset);
        SetTexture(model, 3);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

}  // namespace

// Runs after IWaterPrepare in the same update, for it takes the model and technique as they stand.
// The absorption step may replace the model halfway, so whatever was set on the old one has to be
// set again there.
void IWaterApply(MapWater* water, float elapsed, const CVector3& camera, const CVector3& sunDirection,
                 const uint8_t sunColour[3], const WaterParams& params) {
    HGrModel model = water->m_model;
    if (!model)
        return;
    // The pattern's colour tints the disc; its alpha is the pattern's own
    // share, which the reflecting techniques blend by layer rather than
    // fading the whole surface with.
    const uint32_t pattern = water->m_technique == 0 ? Argb(params.pattern) : Argb(params.pattern) | 0xFF000000u;
    GrModelSetSubmodelColor(model, 0, &pattern);
    // WaterAddModel reads this flag. While both alphas are 0 the return below also holds the
    // scrolls and the noise still.
    water->visible = params.absorption[3] != 0 || params.pattern[3] != 0;
    if (!water->visible)
        return;
    const uint32_t t = water->m_technique;
    ApplyTransforms(water, model, elapsed, camera, sunDirection, params);

    uint8_t absorption[4] = {params.absorption[0], params.absorption[1], params.absorption[2], params.absorption[3]};
    // Held within 1 to 254 before the comparison, because the stored colour is the clamped one: an
    // unclamped 255 would never equal the stored 254 and would force a rebuild every frame.
    absorption[3] = absorption[3] == 0 ? 1 : absorption[3] == 255 ? 254 : absorption[3];
    // Only techniques 1 and 2 carry the colour in a texture; 3 and 4 take it as a constant further
    // down.
    if (WaterTechniqueUsesAbsorption(t) &&
        (absorption[0] != water->absorption[0] || absorption[1] != water->absorption[1] ||
         absorption[2] != water->absorption[2] || absorption[3] != water->absorption[3])) {
        for (uint32_t i = 0; i < 4; ++i)
            water->absorption[i] = absorption[i];
        // A new solid texture, and the technique's materials built round it.
        const uint32_t argb = Argb(absorption);
        Close(&water->absorptionTexture);
        water->absorptionTexture = GrTextureCreateSolidEx(&argb, SOLID_FLAGS);
        // Saved first, because BuildTechnique sets lastLayer to 0; putting the frame back below
        // keeps the noise from jumping whenever the colour changes.
        const uint32_t layer = s_scroll.lastLayer;
        BuildTechnique(water);
        model = water->m_model;
        if (!model)
            return;
        GrModelSetSubmodelColor(model, 0, &pattern);
        // Elapsed is 0 because this frame's scroll was already added by the first call.
        ApplyTransforms(water, model, 0, camera, sunDirection, params);
        if (t == 1 && water->m_material[layer]) {
            GrModelSetSubmodelMaterial(model, 0, water->m_material[layer]);
            s_scroll.lastLayer = layer;
        }
    }

    if (t >= 3 && GrDeviceIsCreated()) {
        // Looked up once for each water, with a zero first id meaning not yet done. The order is
        // absorption, fresnel, pattern, specular, and the calls below index by it.
        if (!water->constantIds[0]) {
            water->constantIds[0] = GrMatConstGetId("waterAbsorption");
            water->constantIds[1] = GrMatConstGetId("waterFresnel");
            water->constantIds[2] = GrMatConstGetId("waterPattern");
            water->constantIds[3] = GrMatConstGetId("waterSpecularColor");
        }
        // The bytes run blue, green, red, alpha while the constants want red first, hence 2, 1, 0,
        // 3. The clamped alpha is used here as well.
        const float a[4] = {absorption[2] / 255.0f, absorption[1] / 255.0f, absorption[0] / 255.0f,
                            absorption[3] / 255.0f};
        const float p[4] = {params.pattern[2] / 255.0f, params.pattern[1] / 255.0f, params.pattern[0] / 255.0f,
                            params.pattern[3] / 255.0f};
        // The pixel program multiplies the ramp's alpha by this constant's alpha, so the fourth
        // value is the one that counts there.
        const float f[4] = {params.fresnel, params.fresnel, params.fresnel, params.fresnel};
        GrDeviceSetConstant(nullptr, water->constantIds[0], a);
        GrDeviceSetConstant(nullptr, water->constantIds[2], p);
        GrDeviceSetConstant(nullptr, water->constantIds[1], f);
        if (t == 4) {
            const float i = params.specularIntensity;
            const float s[4] = {sunColour[2] * i / 255.0f, sunColour[1] * i / 255.0f, sunColour[0] * i / 255.0f, 1};
            GrDeviceSetConstant(nullptr, water->constantIds[3], s);
        }
    }

    if (t == 1 && params.noiseScale != 0) {
        // 32 frames in three seconds: one second after 0 the phase is about 10.67, which shows
        // frame 10.
        s_scroll.noisePhase = std::fmod(s_scroll.noisePhase + elapsed * 32.0f / 3.0f, 32.0f);
        // Written as a negation so that it catches a NaN as well as a negative phase; either would
        // make the conversion to an unsigned index undefined.
        if (!(s_scroll.noisePhase >= 0))
            s_scroll.noisePhase = 0;
        const uint32_t layer = uint32_t(std::floor(s_scroll.noisePhase)) & 31;
        if (layer != s_scroll.lastLayer) {
            ASSERT_MSG(water->m_material[layer], "m_material[layer]");
            GrModelSetSubmodelMaterial(model, 0, water->m_material[layer]);
            s_scroll.lastLayer = layer;
        }
    }
}

void WaterAddModel(MapWater* water, TArray<HGrModel>* models) {
    if (!water->visible || !water->m_model)
        return;
    // The list gets m_model itself, which the next rebuild closes, so it is good for the frame it
    // was filled in.
    models->Add(water->m_model);
}

// Sets no camera, so the mirrored one must already be current. Target and clip plane come before
// the clear and the drawing, and both are put back at the end, or the main picture would go into
// the target or be cut at the water.
void WaterRenderReflection(MapWater* water, uint32_t count, const HGrModel* models) {
    if (!water->reflectionTarget)
        return;
    GrDeviceSetRenderTarget(nullptr, water->reflectionTarget, 1);
    // What lies above the surface (up is -z), and a unit more.
    const float plane[4] = {0, 0, -1, water->height + 1};
    // Keeps points where -z + height + 1 is not negative: with the water at -10, everything up to
    // z = -9 stays and a point at -5 is cut. The extra unit leaves some overlap at the waterline.
    GrDeviceSetClipPlanes(nullptr, 1, plane);
    // The sky is not drawn into it yet: the haze's colour stands for it.
    GrDeviceClear(nullptr, 3, &water->reflectionClear);
    // The clear above runs even for an empty list, so the target holds the haze's colour and not
    // an old picture.
    if (count)
        GrDeviceRenderModels(nullptr, count, models, 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}
