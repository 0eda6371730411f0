// Scenes the graphics front end builds, drawn by this back end on the
// graphics stand-in's OpenGL renderer (headless, Mesa's software
// rasteriser) and compared with golden images with a tolerance
// (testdata/, remade by scripts/d3d9-golden). Skipped with the reason where
// no OpenGL context can be made.
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9golden_fixture.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/textures/grtexture.h"

#include <algorithm>
#include <cmath>

namespace golden {

constexpr uint32_t MATERIAL_LIT = 0x1000000;
// The layer's argument applied by modulation (0x2, op 13), the argument
// being the vertex colour (0x20), which lighting gives.
constexpr uint32_t LAYER_TIMES_VERTEX_COLOR = 0x22;
constexpr uint32_t OP_LOAD = 0, OP_BLEND = 7;   // 7: blended by the texture's alpha

class GoldenTest : public Dx9GoldenSceneTest {
protected:
    HGrTexture Checker(uint32_t a, uint32_t b, uint32_t size = 8, uint32_t cell = 2) {
        std::vector<uint32_t> texels(size_t(size) * size);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                texels[size_t(y) * size + x] = (x / cell + y / cell) % 2 ? a : b;
        return Texture(size, size, texels);
    }
    HGrMaterial Material(HGrTexture texture, uint32_t op, uint32_t flags, uint32_t sortOrder) {
        // A lit material modulates its texture by the lit vertex colour.
        const uint32_t layerFlags = flags & MATERIAL_LIT ? LAYER_TIMES_VERTEX_COLOR : 0;
        return Keep(GrMaterialCreateLayered(1, &texture, &op, &layerFlags, nullptr, nullptr, flags, sortOrder));
    }
    HGrModel Box(GrVector3 min, GrVector3 max, HGrMaterial material) {
        HGrGeoset geoset = Keep(GrGeosetCreateBox(&min, &max));
        HGrModel model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrModelSetTransform(model, 0);
        GrModelSetView(model);
        return model;
    }
    // A camera at eye looking at target, y up.
    void Camera(GrVector3 eye, GrVector3 target, float fov = 1.0f) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, 100, float(m_width) / float(m_height),
                               GR_PERSPECTIVE_HORIZONTAL);
        const GrVector3 up{0, 1, 0};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    }

    // Draws the models in one frame over the clear colour and reads the
    // frame back before it is presented.
    GlImage Draw(const std::vector<HGrModel>& models, uint32_t clear = 0xFF203040, uint32_t flags = 0) {
        GrDeviceClear(m_gr, 3, &clear);
        if (!models.empty())
            GrDeviceRenderModels(m_gr, uint32_t(models.size()), models.data(), flags);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        return ImageOf(argb, m_width, m_height);
    }

};

// The colour at (x, y), top row first, as 0xRRGGBB.
uint32_t At(const GlImage& image, uint32_t x, uint32_t y) { return image.At(x, y); }
int Channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

TEST_F(GoldenTest, LitTexturedModelsInSeveralSortGroups) {
    Camera({0, 3, -7}, {0, 0, 0});
    HGrLightZone zone = Keep(GrLightZoneCreate(1));
    const uint32_t white = 0x00FFFFFF, orange = 0x00FF8020, dim = 0x00303030;
    HGrLight sun = Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, &white, 0.8f));
    const GrVector3 down{0.4f, -0.8f, 0.45f};
    GrLightSetDirection(sun, &down, 0);
    GrLightSetAmbient(sun, &dim, 1);
    HGrLight lamp = Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, &orange, 1));
    const GrVector3 lampAt{-2.5f, 1.5f, -1.5f};
    GrLightSetPosition(lamp, &lampAt, 0);
    GrLightSetRange(lamp, 0, 4);

    // Groups 3, 1 and 13, given out of order: the front end sorts them, the
    // back end keeps that order and each group's formats together.
    HGrTexture stone = Checker(0xFFC0C0C0, 0xFF606870);
    HGrTexture brick = Checker(0xFFB04030, 0xFFE0A080, 8, 4);
    HGrTexture grass = Checker(0xFF40A040, 0xFF207020, 8, 1);
    std::vector<HGrModel> models = {
        Box({-3, -1, -1}, {-1, 1, 1}, Material(stone, OP_LOAD, MATERIAL_LIT, 3)),
        Box({-0.8f, -1, -0.8f}, {0.8f, 0.6f, 0.8f}, Material(brick, OP_LOAD, MATERIAL_LIT, 1)),
        Box({1, -1, -1}, {3, 1.5f, 1}, Material(grass, OP_LOAD, MATERIAL_LIT, 13)),
        Box({-4, -1.4f, -3}, {4, -1, 4}, Material(stone, OP_LOAD, MATERIAL_LIT, 2)),
    };
    GrModelListSetLightZone(uint32_t(models.size()), models.data(), zone);
    const GlImage image = Draw(models);
    GlExpectGolden("dx9_lit_groups", image);
    // The sun from above: the green box's top is brighter than its front,
    // and the stone box's side turned from it is dark; the orange lamp on
    // the left warms the stone box's grey front.
    EXPECT_GT(Channel(At(image, 100, 25), 8), Channel(At(image, 100, 50), 8) + 24);
    EXPECT_LT(Channel(At(image, 48, 45), 8), 0x30);
    const uint32_t front = At(image, 30, 45);
    EXPECT_GT(Channel(front, 16), Channel(front, 0) + 24) << std::hex << front;
}

TEST_F(GoldenTest, TranslucentModelsAreSortedBackToFront) {
    Camera({0, 1.5f, -6}, {0, 0, 0});
    HGrTexture red = Solid(0x80FF2020);
    HGrTexture blue = Solid(0x802040FF);
    HGrTexture grey = Checker(0xFFA0A0A0, 0xFF707070);
    // Sort group 12 orders its models by distance, the farthest first. The
    // near red box is given first: drawn in arrival order it would hide the
    // blue one behind it from the depth test.
    HGrModel nearRed = Box({-1.2f, -0.6f, -1.5f}, {0.4f, 0.6f, -1.3f}, Material(red, OP_BLEND, 0, 12));
    HGrModel farBlue = Box({-0.4f, -1, 0.5f}, {1.4f, 1, 0.7f}, Material(blue, OP_BLEND, 0, 12));
    HGrModel wall = Box({-3, -2, 2}, {3, 2, 2.5f}, Material(grey, OP_LOAD, 0, 2));
    const GlImage image = Draw({nearRed, farBlue, wall});
    GlExpectGolden("dx9_translucent", image);
    // Red over grey alone, and red over blue over grey: the blue shows
    // through the red, and the red is on top.
    const uint32_t redOnly = At(image, 40, 55), both = At(image, 64, 50);
    EXPECT_GT(Channel(both, 0), Channel(redOnly, 0) + 24) << std::hex << both << " " << redOnly;
    EXPECT_GT(Channel(both, 16), Channel(both, 0)) << std::hex << both;
}

TEST_F(GoldenTest, AUiQuadLayer) {
    // The frame system's transforms: UI units of 1 a pixel, the origin at
    // the bottom-left corner, no depth test.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrVector3 near{};
    GrTransformScreenToWorld(&near, 0, 0, 0);
    const float k = near.z, w = float(m_width), h = float(m_height);
    const GrVector3 scale{2 * k / w, 2 * k / h, k}, offset{-k, -k, 0};
    GrTransformScaleTranslate(GR_TRANSFORM_PROJECTION, &scale, &offset);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const GrVector3 corner{0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &corner);

    constexpr uint32_t UI_FLAGS = 0x3e0, UI_CLASS = 6;
    HGrTexture panel = Solid(0xFF304060);
    HGrTexture bar = Checker(0xFFE0E0E0, 0xFF909090, 4, 1);
    HGrTexture glass = Solid(0x80FFD040);
    struct Quad {
        GrRectF rect;
        HGrMaterial material;
    };
    const Quad quads[] = {
        {{8, 8, 120, 88}, Material(panel, OP_LOAD, UI_FLAGS, 0)},
        {{16, 64, 112, 80}, Material(bar, OP_LOAD, UI_FLAGS, 0)},
        {{40, 20, 100, 56}, Material(glass, OP_BLEND, UI_FLAGS, 12)},
    };
    std::vector<HGrModel> models;
    for (const Quad& q : quads) {
        HGrModel model = Keep(GrModelCreateQuad(&q.rect, 0, 1, q.material));
        GrModelSetLayer(model, UI_CLASS);
        GrModelSetTransform(model, 0);
        GrModelSetView(model);
        models.push_back(model);
    }
    const GlImage image = Draw(models, 0xFF000000, 1);
    GlExpectGolden("dx9_ui_quads", image);
    // Rectangles land on the pixels they cover: UI y runs up, rows down.
    EXPECT_EQ(At(image, 4, 48), 0x000000u) << "outside the panel";
    EXPECT_EQ(At(image, 10, 48), 0x304060u) << "the panel";
    EXPECT_EQ(At(image, 8, 48), 0x304060u) << "the panel's first column";
    EXPECT_EQ(At(image, 7, 48), 0x000000u);
    const uint32_t over = At(image, 70, 96 - 40);
    EXPECT_NEAR(Channel(over, 16), (0xFF + 0x30) / 2, 2) << std::hex << over << " glass half over the panel";
}

TEST_F(GoldenTest, AClipPlaneCutsTheModels) {
    Camera({0, 3, -6}, {0, 0, 0});
    HGrTexture stone = Checker(0xFFC0C0C0, 0xFF606870);
    HGrModel box = Box({-1.5f, -1, -1}, {1.5f, 1, 1}, Material(stone, OP_LOAD, 0, 2));
    HGrModel floor = Box({-4, -1.4f, -3}, {4, -1, 4}, Material(Checker(0xFF40A040, 0xFF207020), OP_LOAD, 0, 2));
    const GlImage whole = Draw({box, floor});
    // Keep what lies below y = 0.3: the box loses its top. Set between
    // frames, the plane goes with the next frame's settings.
    const float plane[4] = {0, -1, 0, 0.3f};
    GrDeviceSetClipPlanes(m_gr, 1, plane);
    const GlImage cut = Draw({box, floor});
    GlExpectGolden("dx9_clip_plane", cut);

    // The box's top face shows uncut, and is gone under the plane.
    uint32_t top = 0;
    for (uint32_t y = 0; y < m_height && !top; ++y)
        if (At(whole, 64, y) != 0x203040u)
            top = y;
    ASSERT_GT(top, 0u);
    EXPECT_EQ(At(cut, 64, top + 1), 0x203040u) << "the clear colour where the top was";
    EXPECT_EQ(At(cut, 64, m_height - 30), At(whole, 64, m_height - 30)) << "below the plane nothing changes";
    // A device that clips for itself, given the plane in the view's clip
    // space, cuts the same pixels.
    Dx9Context* context = nullptr;
    for (uint32_t id = 0; id < 64 && !context; ++id)
        context = Dx9ContextGet(id);
    ASSERT_NE(context, nullptr);
    context->desc.compatFlags &= ~COMPAT_CLIP_PLANES_IN_PROJECTION;
    const GlImage byDevice = Draw({box, floor});
    EXPECT_LE(GlCompare(byDevice, cut).maxChannel, 8);

    // Switched off again, the planes clip nothing.
    GrDeviceSetClipPlanes(m_gr, 0, nullptr);
    const GlImage again = Draw({box, floor});
    EXPECT_EQ(GlCompare(again, whole).maxChannel, 0);
}

// A model of a sphere of radius r around the origin: rings x segments
// quads, each vertex with its outward normal (and texture coordinates).
HGrGeoset SphereGeoset(float r, uint32_t rings, uint32_t segments) {
    std::vector<float> vertices;
    for (uint32_t i = 0; i <= rings; ++i) {
        const float theta = 3.14159265f * float(i) / float(rings);
        for (uint32_t j = 0; j <= segments; ++j) {
            const float phi = 2 * 3.14159265f * float(j) / float(segments);
            const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            vertices.insert(vertices.end(), {r * n[0], r * n[1], r * n[2], n[0], n[1], n[2],
                                             float(j) / float(segments), float(i) / float(rings)});
        }
    }
    std::vector<uint16_t> indices;
    for (uint32_t i = 0; i < rings; ++i)
        for (uint32_t j = 0; j < segments; ++j) {
            const auto a = uint16_t(i * (segments + 1) + j), b = uint16_t(a + segments + 1);
            indices.insert(indices.end(), {a, uint16_t(a + 1), b, uint16_t(a + 1), uint16_t(b + 1), b});
        }
    const uint32_t format = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
    return GrGeosetCreate(uint32_t(vertices.size() / 8), format, vertices.data(), uint32_t(indices.size()),
                          indices.data(), 0);
}

// Fog is clamped at the vertices, as the device does it: a floor whose
// triangles reach from inside the fog's start to beyond its end fades over
// its whole length instead of showing a band of pure fog colour where the
// range lies.
TEST_F(GoldenTest, FogOverAFloorThatSpansItsRange) {
    Camera({0, 0, 0}, {0, -0.35f, 1});
    const uint32_t fog = 0xFF4060C0;
    GrDeviceSetHaze(m_gr, fog, 4, 7);
    HGrModel floor = Box({-10, -1, 1.8f}, {10, -1, 15}, Material(Solid(0xFFE0C080), OP_LOAD, 0, 2));
    const GlImage image = Draw({floor}, 0xFF000000);
    GlExpectGolden("dx9_fog_floor", image);
    uint32_t top = 0;
    for (uint32_t y = 0; y < m_height && !top; ++y)
        if (At(image, 64, y) != 0)
            top = y;
    ASSERT_GT(top, 0u) << "the floor's far edge shows";
    // Well beyond the fog's end in depth, yet short of the far edge's
    // vertices: mixed, not pure fog.
    const uint32_t beyond = At(image, 64, top + 6);
    EXPECT_GT(Channel(beyond, 16), 0x40 + 16) << std::hex << beyond;
    // The near edge, short of the fog's start, keeps the floor's colour.
    uint32_t bottom = m_height - 1;
    while (bottom > top && At(image, 64, bottom) == 0)
        --bottom;
    EXPECT_EQ(At(image, 64, bottom), 0xE0C080u);
}

// A point light with a range lights a flat floor below it: its bound has
// no thickness, so only a light test that counts touching lets it in.
TEST_F(GoldenTest, APointLightWithARangeLightsAFlatFloor) {
    Camera({0, 2, -6}, {0, -1, 2});
    HGrLightZone zone = Keep(GrLightZoneCreate(1));
    const uint32_t orange = 0x00FFA040, dim = 0x00202020;
    HGrLight lamp = Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, &orange, 1));
    const GrVector3 lampAt{0, 0.5f, 2};
    GrLightSetPosition(lamp, &lampAt, 0);
    GrLightSetAmbient(lamp, &dim, 1);
    GrLightSetRange(lamp, 0, 10);
    HGrModel floor = Box({-4, -1, -2}, {4, -1, 6}, Material(Solid(0xFFFFFFFF), OP_LOAD, MATERIAL_LIT, 2));
    GrModelListSetLightZone(1, &floor, zone);
    const GlImage image = Draw({floor}, 0xFF000000);
    GlExpectGolden("dx9_point_floor", image);
    // Lit per vertex: each corner 5.85 away, at a slant of 1.5 / 5.85,
    // weighed by 3.2 / 5.85, so 0.14 of the lamp's orange over the ambient.
    const uint32_t under = At(image, 64, 60);
    EXPECT_NEAR(Channel(under, 16), 0x44, 3) << std::hex << under;
    EXPECT_NEAR(Channel(under, 0), 0x29, 3) << std::hex << under;
}

// A point light without a range reaches every model and lights it at full
// strength: the side of the sphere facing it takes the light's colour.
TEST_F(GoldenTest, APointLightWithoutARangeLightsASphere) {
    Camera({0, 0, -5}, {0, 0, 0});
    HGrLightZone zone = Keep(GrLightZoneCreate(1));
    const uint32_t white = 0x00FFFFFF, dim = 0x00101010;
    HGrLight lamp = Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, &white, 0.9f));
    const GrVector3 lampAt{-20, 20, -20};
    GrLightSetPosition(lamp, &lampAt, 0);
    GrLightSetAmbient(lamp, &dim, 1);
    HGrGeoset geoset = Keep(SphereGeoset(1.5f, 16, 24));
    HGrMaterial material = Material(Solid(0xFFFFFFFF), OP_LOAD, MATERIAL_LIT, 2);
    HGrModel sphere = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
    GrModelSetTransform(sphere, 0);
    GrModelSetView(sphere);
    GrModelListSetLightZone(1, &sphere, zone);
    const GlImage image = Draw({sphere}, 0xFF000000);
    GlExpectGolden("dx9_point_sphere", image);
    // Where the sphere faces the light: 0.9 of white over the ambient,
    // however far the light is; turned from it: the ambient alone.
    int brightest = 0;
    for (uint32_t y = 0; y < m_height; ++y)
        for (uint32_t x = 0; x < m_width; ++x)
            brightest = std::max(brightest, Channel(At(image, x, y), 8));
    EXPECT_NEAR(brightest, 0xF5, 3);
    EXPECT_EQ(At(image, 90, 70), 0x101010u);
}

}  // namespace golden
