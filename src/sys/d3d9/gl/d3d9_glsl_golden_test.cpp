// Translated shaders drawn through the renderer and compared with golden
// images: a vs 2.0 shader that addresses its constants relatively, a ps 1.4
// shader with a dependent read across its phase, and a ps 2.0 shader.
#include "sys/d3d9/gl/d3d9_gl_test_util.h"

#include <functional>

namespace glsl_golden {

// A smooth 16x16 pattern: red across, green down, blue in a checker.
std::vector<uint32_t> Pattern() {
    std::vector<uint32_t> texels(16 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            texels[y * 16 + x] = 0xFF000000u | (x * 17) << 16 | (y * 17) << 8 | (((x / 4 + y / 4) & 1) ? 0xC0 : 0x30);
    return texels;
}

class D3d9GlslGoldenTest : public D3d9GlTest {
protected:
    // The pixel shader of the listing over a rectangle of the colour, with
    // the pattern texture on stages 0 and 1 and the states the test sets in
    // between; the frame.
    GlImage Shaded(const char* listing, float x0, float y0, float x1, float y1, uint32_t color,
                   const std::function<void()>& states = {}) {
        SysD3d9PixelShader* shader = PixelShader(listing);
        const std::vector<uint32_t> texels = Pattern();
        SysD3d9Texture* texture = MakeTexture(16, 16, texels.data());
        m_device->SetTexture(0, texture);
        m_device->SetTexture(1, texture);
        if (states)
            states();
        m_device->SetPixelShader(shader);
        m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_device->BeginScene();
        DrawRect(x0, y0, x1, y1, color);
        m_device->EndScene();
        const GlImage image = Target();
        m_device->SetPixelShader(nullptr);
        m_device->SetTexture(0, nullptr);
        m_device->SetTexture(1, nullptr);
        if (shader)
            shader->Release();
        texture->Release();
        return image;
    }
};

// Four quads from one vertex buffer; each vertex names its quad in a
// texture coordinate and the shader finds the quad's offset and colour at
// c[a0.x + 10] and c[a0.x + 20].
TEST_F(D3d9GlslGoldenTest, RelativeAddressingInAVertexShader) {
    SysD3d9VertexShader* shader = VertexShader("vs_2_0\n"
                                               "def c30, 0, 0, 0, 1\n"
                                               "dcl_position v0\n"
                                               "dcl_texcoord0 v1\n"
                                               "mova a0.x, v1.x\n"
                                               "add r0, v0, c[a0.x + 10]\n"
                                               "mov r0.w, c30.w\n"
                                               "mov oPos, r0\n"
                                               "mul oD0, c[a0.x + 20], v1.y\n");
    SysD3d9VertexDecl* decl = Declaration({{0, 0, SYS_D3DDECLTYPE_FLOAT3, 0, SYS_D3DDECLUSAGE_POSITION, 0},
                                           {0, 12, SYS_D3DDECLTYPE_FLOAT2, 0, SYS_D3DDECLUSAGE_TEXCOORD, 0}});
    ASSERT_TRUE(shader && decl);
    struct Vertex {
        float x, y, z, quad, shade;
    };
    std::vector<Vertex> vertices;
    for (int q = 0; q < 4; ++q) {
        const Vertex corners[4] = {{-0.4f, -0.4f, 0.5f, float(q), 0.25f}, {0.4f, -0.4f, 0.5f, float(q), 0.5f},
                                   {-0.4f, 0.4f, 0.5f, float(q), 0.75f}, {0.4f, 0.4f, 0.5f, float(q), 1.0f}};
        for (int i : {0, 1, 2, 1, 3, 2})
            vertices.push_back(corners[i]);
    }
    const float constants[] = {
        -0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, -0.5f, -0.5f, 0, 0, 0.5f, -0.5f, 0, 0,   // c10-c13
    };
    const float colours[] = {1, 0.2f, 0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 0.2f, 1, 1, 1, 1, 0.2f, 1};   // c20-c23
    m_device->SetVertexShaderConstantF(10, constants, 4);
    m_device->SetVertexShaderConstantF(20, colours, 4);
    m_device->SetVertexDeclaration(decl);
    m_device->SetVertexShader(shader);
    m_device->SetRenderState(SYS_D3DRS_CULLMODE, SYS_D3DCULL_NONE);
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLORARG1, SYS_D3DTA_DIFFUSE);
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET | SYS_D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
    m_device->BeginScene();
    EXPECT_EQ(m_device->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, 8, vertices.data(), sizeof(Vertex)), SYS_D3D_OK);
    m_device->EndScene();
    GlExpectGolden("glsl_vs20_relative", Target());
    m_device->SetVertexShader(nullptr);
    m_device->SetVertexDeclaration(nullptr);
    shader->Release();
    decl->Release();
}

// Phase 1 reads the pattern and keeps its coordinates; phase 2 reads the
// pattern again at coordinates bent by the first read, and mixes.
TEST_F(D3d9GlslGoldenTest, APixelShader14WithADependentRead) {
    GlExpectGolden("glsl_ps14", Shaded("ps_1_4\n"
                                       "def c0, 0.5, 0.25, 0.75, 1\n"
                                       "texld r0, t0\n"
                                       "texcrd r1.rgb, t0\n"
                                       "mad r1.rgb, r0, c0.y, r1\n"
                                       "phase\n"
                                       "texld r1, r1\n"
                                       "mul_x2 r0.rgb, r0, v0\n"
                                       "lrp r0.rgb, c0.z, r1, r0\n"
                                       "+mov r0.a, c0.w\n",
                                       8, 8, 56, 56, 0xFF8080C0));
}

// The post-processing kind: desaturate by a constant, tint by the vertex
// colour, halve where a second lookup at half the coordinates is dark.
TEST_F(D3d9GlslGoldenTest, APixelShader20) {
    const GlImage image = Shaded("ps_2_0\n"
                                 "def c1, 0.2125, 0.7154, 0.0721, 0\n"
                                 "def c2, 0.5, 0.5, 0.5, 1\n"
                                 "dcl t0.xy\n"
                                 "dcl v0\n"
                                 "dcl_2d s0\n"
                                 "texld r0, t0, s0\n"
                                 "mul r3.xy, t0, c2.x\n"
                                 "texld r3, r3, s0\n"
                                 "dp3 r1, r0, c1\n"
                                 "lrp r2, c0.x, r1, r0\n"
                                 "mul r2, r2, v0\n"
                                 "add r4, r3.y, -c2.y\n"
                                 "mul r5, r2, c2.x\n"
                                 "cmp r2.rgb, r4, r2, r5\n"
                                 "mov r2.a, c2.w\n"
                                 "mov oC0, r2\n",
                                 4, 4, 60, 60, 0xFFFFD0A0, [&] {
                                     const float amount[4] = {0.6f, 0, 0, 0};
                                     m_device->SetPixelShaderConstantF(0, amount, 1);
                                     m_device->SetSamplerState(0, SYS_D3DSAMP_MINFILTER, SYS_D3DTEXF_LINEAR);
                                     m_device->SetSamplerState(0, SYS_D3DSAMP_MAGFILTER, SYS_D3DTEXF_LINEAR);
                                 });
    GlExpectGolden("glsl_ps20", image);
}

}   // namespace glsl_golden
