// Generated vertex shaders run on the OpenGL back end's translator and
// compared with the lighting and texture-coordinate formulas worked out
// here. The world transforms have zero x and y columns so that every corner
// of the probe's quad lands on the same world position: each output is then
// one value, exactly comparable.
#include "engine/gr/dx9/dx9shadergen.h"
#include "sys/d3d9/gl/d3d9_glsl_testing.h"
#include "testing/zv_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace shadergen_gl {

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Normalised(V3 a) { return a * (1.0f / std::sqrt(Dot(a, a))); }

SysD3d9GlslProbe* Probe() {
    static SysD3d9GlslProbe* s_probe = [] {
        setenv("LP_NUM_THREADS", "2", 0);
        std::string why;
        return SysD3d9GlslProbeCreate(&why);
    }();
    return s_probe;
}

// A generated shader with its constants placed where it asked for them.
class GenRun {
public:
    GenRun(uint32_t key, uint32_t fvf, std::vector<uint32_t> words = {}) {
        EXPECT_TRUE(Dx9ShaderGenerate(&m_tokens, &m_constants, key, fvf, uint32_t(words.size()), words.data(), 67));
        SysD3d9GlslShader shader;
        EXPECT_TRUE(SysD3d9GlslTranslate(m_tokens.data(), uint32_t(m_tokens.size()), {}, &shader)) << shader.error;
        m_source = shader.source;
        m_inputs = shader.inputs;
        m_draw.vertex = m_source.c_str();
        // The clip transform is the identity: the quad fills the target.
        for (uint32_t id : {SHADER_CONST_WORLD_VIEW_PROJ, SHADER_CONST_VIEW_PROJ})
            for (uint32_t i = 0; i < 4; ++i)
                Set(id, i, {i == 0 ? 1.0f : 0, i == 1 ? 1.0f : 0, i == 2 ? 1.0f : 0}, i == 3 ? 1.0f : 0);
    }
    // Row `row` of named constant id, wherever the shader put it.
    void Set(uint32_t id, uint32_t row, V3 v, float w = 0) {
        for (const Dx9ShaderConstPair& pair : m_constants) {
            if (pair.id != id)
                continue;
            float* c = m_draw.vsC[(pair.reg & 0xFFFF) + row];
            c[0] = v.x, c[1] = v.y, c[2] = v.z, c[3] = w;
        }
    }
    void SetRegister(uint32_t reg, V3 v, float w = 0) {
        float* c = m_draw.vsC[reg];
        c[0] = v.x, c[1] = v.y, c[2] = v.z, c[3] = w;
    }
    // A world-like transform that takes every corner to `position` and the
    // object normal (0, 0, 1) to `normal`.
    void SetFlatWorld(uint32_t id, V3 normal, V3 position) {
        Set(id, 0, {0, 0, normal.x}, position.x);
        Set(id, 1, {0, 0, normal.y}, position.y);
        Set(id, 2, {0, 0, normal.z}, position.z);
    }
    // The value of a vertex input, by its declaration's usage.
    void SetInput(uint8_t usage, float x, float y, float z, float w) {
        for (const SysD3d9GlslInput& input : m_inputs) {
            if (input.usage != usage)
                continue;
            float* a = m_draw.attribute[input.location];
            a[0] = x, a[1] = y, a[2] = z, a[3] = w;
        }
    }
    // Reads colour output 0-1 or texture output 0-7 (as 2 + n).
    bool Read(uint32_t show, float out[4]) {
        if (!Probe())
            return false;
        m_draw.show = show;
        std::string log;
        const bool ran = SysD3d9GlslProbeRun(Probe(), m_draw, out, &log);
        EXPECT_TRUE(ran) << log << "\n" << m_source;
        return ran;
    }

private:
    std::vector<uint32_t> m_tokens;
    std::vector<Dx9ShaderConstPair> m_constants;
    std::string m_source;
    std::vector<SysD3d9GlslInput> m_inputs;
    SysD3d9GlslProbeDraw m_draw;
};

constexpr uint32_t FVF_XYZ = 0x2, FVF_NORMAL = 0x10, FVF_GROUP = 0x8006;
constexpr uint8_t USAGE_NORMAL = 3, USAGE_BLENDINDICES = 2;
constexpr uint32_t HAZE_NONE = SHADER_HAZE_NONE << 6;
constexpr float EPSILON = 2e-5f;

#define SKIP_WITHOUT_GL()                                                 \
    do {                                                                  \
        if (!Probe())                                                     \
            GTEST_SKIP() << "no OpenGL context without a window here";    \
    } while (0)

struct Light {
    V3 vector;   // direction, or position
    V3 color;
    float w;     // point lights: range in the colour, attenuation in the position
    float attenuation;
};

// The lit colour the shader should give a vertex at p with normal n.
V3 Lit(V3 n, V3 p, V3 ambient, const std::vector<Light>& dirs, const std::vector<Light>& points, bool wrapped,
       float facing, bool useFacing) {
    V3 sum = ambient;
    for (const Light& light : dirs) {
        float t = Dot(n, light.vector * -1.0f);
        if (wrapped) {
            t = t * 0.5f + 0.5f;
            t = t * t;
        }
        t = useFacing ? t * facing : std::max(t, 0.0f);
        sum = sum + light.color * t;
    }
    for (const Light& light : points) {
        const V3 l = light.vector - p;
        const float distance = std::sqrt(Dot(l, l));
        float d = Dot(n, l * (1.0f / distance));
        d = useFacing ? d * facing : std::max(d, 0.0f);
        // Attenuation 0: a light without a range, at full strength.
        if (light.attenuation != 0)
            d = d / distance * light.attenuation;
        if (!(distance < light.w))
            d = 0;
        sum = sum + light.color * d;
    }
    return sum;
}

TEST(ShaderGenGlTest, VertexLightingMatchesTheFormula) {
    SKIP_WITHOUT_GL();
    const V3 normal = Normalised({0.3f, 0.8f, 0.5f});
    const V3 position = {1.0f, 2.0f, -1.0f};
    const V3 ambient = {0.05f, 0.1f, 0.02f};
    const std::vector<Light> dirs = {{Normalised({-0.2f, -1.0f, -0.1f}), {0.3f, 0.2f, 0.1f}, 0, 0},
                                     {Normalised({0.5f, 0.3f, -0.8f}), {0.1f, 0.25f, 0.2f}, 0, 0}};
    const std::vector<Light> ranged = {{{1.5f, 4.0f, 0.0f}, {0.4f, 0.3f, 0.2f}, 10.0f, 1.5f},
                                       {{4.0f, 2.0f, 3.0f}, {0.2f, 0.2f, 0.5f}, 3.0f, 2.0f}};   // out of range
    // Without a range: attenuation 0 and the range capped at 1e19.
    const std::vector<Light> rangeless = {{{1.5f, 4.0f, 0.0f}, {0.4f, 0.3f, 0.2f}, 1e19f, 0.0f},
                                          {{4.0f, 2.0f, 3.0f}, {0.2f, 0.2f, 0.5f}, 3.0f, 2.0f}};
    struct Case {
        const char* name;
        uint32_t flags;
        const std::vector<Light>* points;
    };
    const Case cases[] = {{"clamped", 0, &ranged},
                          {"wrapped", SHADER_VS_WRAPPED, &ranged},
                          {"halved", SHADER_VS_HALVED, &ranged},
                          {"without a range", 0, &rangeless}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Light>& points = *c.points;
        const uint32_t key = SHADER_VS_DIFFUSE | c.flags | HAZE_NONE | 2 << 3 | 2;
        GenRun run(key, FVF_XYZ | FVF_NORMAL);
        run.SetFlatWorld(SHADER_CONST_WORLD, normal, position);
        run.SetInput(USAGE_NORMAL, 0, 0, 1, 0);
        run.Set(SHADER_CONST_LIGHT_AMBIENT, 0, ambient);
        for (uint32_t i = 0; i < 2; ++i) {
            run.Set(SHADER_CONST_LIGHT_DIR_DIR0 + i, 0, dirs[i].vector);
            run.Set(SHADER_CONST_LIGHT_DIR_DIFFUSE0 + i, 0, dirs[i].color);
            run.Set(SHADER_CONST_LIGHT_PT_POS0 + i, 0, points[i].vector, points[i].attenuation);
            run.Set(SHADER_CONST_LIGHT_PT_DIFFUSE0 + i, 0, points[i].color, points[i].w);
        }
        float out[4];
        ASSERT_TRUE(run.Read(0, out));
        V3 expected = Lit(normal, position, ambient, dirs, points, c.flags & SHADER_VS_WRAPPED, 0, false);
        if (c.flags & SHADER_VS_HALVED)
            expected = expected * 0.5f;
        EXPECT_NEAR(out[0], expected.x, EPSILON);
        EXPECT_NEAR(out[1], expected.y, EPSILON);
        EXPECT_NEAR(out[2], expected.z, EPSILON);
        EXPECT_EQ(out[3], 1.0f);
    }
}

// With the facing term a light from behind darkens the second colour, and
// the first colour loses what the second went below zero.
TEST(ShaderGenGlTest, DualLightingWithAFacingTerm) {
    SKIP_WITHOUT_GL();
    const V3 normal = Normalised({0.0f, 0.6f, 0.8f});
    const V3 position = {0.5f, -1.0f, 2.0f};
    const V3 camera = {3.0f, 4.0f, 8.0f};
    const V3 ambient = {0.2f, 0.2f, 0.2f};
    const std::vector<Light> first = {{Normalised({0.0f, -0.6f, -0.8f}), {0.5f, 0.4f, 0.3f}, 0, 0}};
    const std::vector<Light> second = {{Normalised({0.0f, 0.6f, 0.8f}), {0.6f, 0.5f, 0.4f}, 0, 0}};
    const uint32_t key = SHADER_VS_DIFFUSE | SHADER_VS_DUAL | SHADER_VS_FACING | HAZE_NONE | 2;
    GenRun run(key, FVF_XYZ | FVF_NORMAL);
    run.SetFlatWorld(SHADER_CONST_WORLD, normal, position);
    run.SetInput(USAGE_NORMAL, 0, 0, 1, 0);
    run.Set(SHADER_CONST_CAMERA_POSITION, 0, camera);
    run.Set(SHADER_CONST_LIGHT_AMBIENT, 0, ambient);
    run.Set(SHADER_CONST_LIGHT_DIR_DIR0, 0, first[0].vector);
    run.Set(SHADER_CONST_LIGHT_DIR_DIFFUSE0, 0, first[0].color);
    run.Set(SHADER_CONST_LIGHT_DIR_DIR0 + 1, 0, second[0].vector);
    run.Set(SHADER_CONST_LIGHT_DIR_DIFFUSE0 + 1, 0, second[0].color);
    const float facing = Dot(Normalised(camera - position), normal);
    const V3 oD0 = Lit(normal, position, {0, 0, 0}, first, {}, false, facing, true);
    const V3 oD1 = Lit(normal, position, ambient, second, {}, false, facing, true);
    ASSERT_LT(oD1.x, 0.0f) << "the second light comes from behind";
    float d0[4], d1[4];
    ASSERT_TRUE(run.Read(0, d0));
    ASSERT_TRUE(run.Read(1, d1));
    // Outputs are saturated on their way out.
    const auto sat = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    EXPECT_NEAR(d0[0], sat(oD0.x + std::min(oD1.x, 0.0f)), EPSILON);
    EXPECT_NEAR(d0[1], sat(oD0.y + std::min(oD1.y, 0.0f)), EPSILON);
    EXPECT_NEAR(d0[2], sat(oD0.z + std::min(oD1.z, 0.0f)), EPSILON);
    EXPECT_NEAR(d1[0], sat(oD1.x), EPSILON);
    EXPECT_EQ(d1[3], 1.0f);
}

TEST(ShaderGenGlTest, GeneratedTextureCoordinatesMatchTheFormulas) {
    SKIP_WITHOUT_GL();
    const V3 normalView = Normalised({0.2f, 0.4f, 0.9f});
    const V3 positionView = {0.5f, -0.25f, 4.0f};
    const V3 normalWorld = Normalised({-0.6f, 0.3f, 0.7f});
    const float m0[4] = {0.5f, 0.25f, 0, 0.1f}, m1[4] = {-0.25f, 1.0f, 0, 0.3f};
    // Eye vector reflected in view space; a mapped and transformed world
    // normal; the world normal as a colour.
    GenRun run(HAZE_NONE, FVF_XYZ | FVF_NORMAL, {0x2228, 0x3b | 0x400 | 0x8000, 0x3b | 0x20000});
    run.SetFlatWorld(SHADER_CONST_WORLD_VIEW, normalView, positionView);
    run.SetFlatWorld(SHADER_CONST_WORLD, normalWorld, {0, 0, 0});
    run.SetInput(USAGE_NORMAL, 0, 0, 1, 0);
    run.Set(SHADER_CONST_TEX_TRANS0 + 1, 0, {m0[0], m0[1], m0[2]}, m0[3]);
    run.Set(SHADER_CONST_TEX_TRANS0 + 1, 1, {m1[0], m1[1], m1[2]}, m1[3]);

    const V3 eye = Normalised(positionView * -1.0f);
    const V3 reflected = normalView * (2 * Dot(eye, normalView)) - eye;
    float t0[4];
    ASSERT_TRUE(run.Read(2, t0));
    EXPECT_NEAR(t0[0], reflected.x, EPSILON);
    EXPECT_NEAR(t0[1], reflected.y, EPSILON);
    EXPECT_NEAR(t0[2], reflected.z, EPSILON);

    const float u = normalWorld.x * 0.5f + 0.5f, v = -normalWorld.y * 0.5f + 0.5f;
    float t1[4];
    ASSERT_TRUE(run.Read(3, t1));
    EXPECT_NEAR(t1[0], u * m0[0] + v * m0[1] + m0[2] + m0[3], EPSILON);
    EXPECT_NEAR(t1[1], u * m1[0] + v * m1[1] + m1[2] + m1[3], EPSILON);

    float d0[4];
    ASSERT_TRUE(run.Read(0, d0));
    EXPECT_NEAR(d0[0], normalWorld.x * 0.5f + 0.5f, EPSILON);
    EXPECT_NEAR(d0[1], normalWorld.y * 0.5f + 0.5f, EPSILON);
    EXPECT_NEAR(d0[2], normalWorld.z * 0.5f + 0.5f, EPSILON);
}

// Every bone's index, as the vertex brings it (byte / 255), addresses its
// own three palette registers, up to the last bone 67 constants allow.
TEST(ShaderGenGlTest, SkinnedVerticesFindTheirBone) {
    SKIP_WITHOUT_GL();
    GenRun run(HAZE_NONE, FVF_GROUP, {0x3c | 0x200});   // world position, three components
    // The corners' x and y pass through; z names the bone.
    for (uint32_t bone = 0; bone < 67; ++bone) {
        run.SetRegister(SHADER_MAX_VS_CONST + 3 * bone + 0, {1, 0, 0}, 0);
        run.SetRegister(SHADER_MAX_VS_CONST + 3 * bone + 1, {0, 1, 0}, 0);
        run.SetRegister(SHADER_MAX_VS_CONST + 3 * bone + 2, {0, 0, 0}, 10.0f + float(bone));
    }
    run.Set(SHADER_CONST_VIEW_PROJ, 2, {0, 0, 0}, 0.5f);
    for (uint32_t bone : {0u, 1u, 42u, 43u, 60u, 66u}) {
        SCOPED_TRACE(bone);
        run.SetInput(USAGE_BLENDINDICES, 0, 0, float(bone) / 255.0f, 0);
        float out[4];
        ASSERT_TRUE(run.Read(2, out));
        EXPECT_EQ(out[2], 10.0f + float(bone));
    }
}

}  // namespace shadergen_gl
