// Flat shading and texture wrapping on the OpenGL renderer: the pixels
// that tell them apart are checked one by one, and the whole scenes against
// golden images.
#include "sys/d3d9/gl/d3d9_gl_test_util.h"

namespace gl_shade {

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;
constexpr uint32_t SHADE_FLAT = 1, SHADE_GOURAUD = 2;
constexpr uint32_t WRAPCOORD_U = 1, WRAPCOORD_V = 2;

// Whether two 0xRRGGBB colours are within a rounding step of each other.
bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > 2)
            return false;
    return true;
}

class D3d9GlShadeTest : public D3d9GlTest {
protected:
    void SetUp() override {
        D3d9GlTest::SetUp();
        if (!m_device)
            return;
        m_device->SetRenderState(SYS_D3DRS_LIGHTING, 0);
        m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
        m_device->SetRenderState(SYS_D3DRS_CULLMODE, SYS_D3DCULL_NONE);
    }
    void Begin() {
        ASSERT_EQ(m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), SYS_D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), SYS_D3D_OK);
    }
    GlImage End() {
        EXPECT_EQ(m_device->EndScene(), SYS_D3D_OK);
        return Target();
    }
    // Clip-space x and y of a pixel position on the 64 x 64 target.
    static float ClipX(float x) { return x / 32.0f - 1.0f; }
    static float ClipY(float y) { return 1.0f - y / 32.0f; }
};

// ---------------------------------------------------------------------------
// SHADEMODE FLAT: each primitive takes the colours of its first vertex, from
// vertex colours under fixed function and from the colour registers a
// translated pixel shader reads.

TEST_F(D3d9GlShadeTest, FlatShadingTakesTheFirstVertexColours) {
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG2);
    Begin();
    // One triangle flat and the same smooth beside it.
    auto triangle = [&](float x, uint32_t shade) {
        m_device->SetRenderState(SYS_D3DRS_SHADEMODE, shade);
        const ScreenVertex v[3] = {{x, 2, 0.5f, 1, 0xFF000000u | RED, 0, 0},
                                   {x + 28, 2, 0.5f, 1, 0xFF000000u | GREEN, 0, 0},
                                   {x, 30, 0.5f, 1, 0xFF000000u | BLUE, 0, 0}};
        DrawScreen(SYS_D3DPT_TRIANGLELIST, 1, v);
    };
    triangle(2, SHADE_FLAT);
    triangle(34, SHADE_GOURAUD);
    // A strip: triangle i starts at vertex i.
    m_device->SetRenderState(SYS_D3DRS_SHADEMODE, SHADE_FLAT);
    const ScreenVertex strip[4] = {{2, 34, 0.5f, 1, 0xFF000000u | RED, 0, 0},
                                   {2, 46, 0.5f, 1, 0xFF000000u | GREEN, 0, 0},
                                   {30, 34, 0.5f, 1, 0xFF000000u | BLUE, 0, 0},
                                   {30, 46, 0.5f, 1, 0xFF000000u | WHITE, 0, 0}};
    DrawScreen(SYS_D3DPT_TRIANGLESTRIP, 2, strip);

    // Translated shaders: diffuse plus specular from vertex 0.
    SysD3d9VertexShader* vs = VertexShader("vs_2_0\n"
                                           "dcl_position v0\n"
                                           "dcl_color0 v1\n"
                                           "dcl_color1 v2\n"
                                           "mov oPos, v0\n"
                                           "mov oD0, v1\n"
                                           "mov oD1, v2\n");
    SysD3d9PixelShader* ps = PixelShader("ps_2_0\n"
                                         "dcl v0\n"
                                         "dcl v1\n"
                                         "add r0, v0, v1\n"
                                         "mov oC0, r0\n");
    SysD3d9VertexDecl* decl = Declaration({{0, 0, SYS_D3DDECLTYPE_FLOAT4, 0, SYS_D3DDECLUSAGE_POSITION, 0},
                                           {0, 16, SYS_D3DDECLTYPE_D3DCOLOR, 0, SYS_D3DDECLUSAGE_COLOR, 0},
                                           {0, 20, SYS_D3DDECLTYPE_D3DCOLOR, 0, SYS_D3DDECLUSAGE_COLOR, 1}});
    ASSERT_TRUE(vs && ps && decl);
    struct Vertex {
        float x, y, z, w;
        uint32_t diffuse, specular;
    };
    const Vertex v[3] = {{ClipX(34), ClipY(34), 0.5f, 1, 0xFF800000, 0xFF000080},
                         {ClipX(62), ClipY(34), 0.5f, 1, 0xFF008000, 0xFF000000},
                         {ClipX(34), ClipY(62), 0.5f, 1, 0xFF000000, 0xFF008000}};
    m_device->SetVertexDeclaration(decl);
    m_device->SetVertexShader(vs);
    m_device->SetPixelShader(ps);
    EXPECT_EQ(m_device->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), SYS_D3D_OK);
    m_device->SetPixelShader(nullptr);
    m_device->SetVertexShader(nullptr);
    m_device->SetVertexDeclaration(nullptr);
    const GlImage image = End();
    ps->Release();
    vs->Release();
    decl->Release();

    struct Probe {
        uint32_t x, y, color;
        bool equal;   // false: must differ (smooth)
    };
    static const Probe s_probes[] = {
        {4, 4, RED, true},    {26, 4, RED, true},    {4, 26, RED, true},        // flat triangle
        {58, 4, RED, false},  {36, 26, RED, false},                             // smooth one
        {4, 44, RED, true},   {28, 36, GREEN, true},                            // strip
        {36, 36, 0x800080, true}, {58, 36, 0x800080, true}, {36, 58, 0x800080, true},   // translated
    };
    for (const Probe& p : s_probes)
        EXPECT_EQ(Near(image.At(p.x, p.y), p.color), p.equal)
            << "(" << p.x << ", " << p.y << ") is " << std::hex << image.At(p.x, p.y);
    GlExpectGolden("flat", image);
}

// ---------------------------------------------------------------------------
// WRAP0-7: a coordinate running from 0.8 to 0.2 goes the short way over 1.0
// only on the components its set wraps. The texture is red where u is below
// 0.25 or from 0.75 on and blue between, so the long way shows blue in the
// middle and the short way none.

class D3d9GlWrapTest : public D3d9GlShadeTest {
protected:
    struct Vertex2 {
        float x, y, z, rhw;
        uint32_t color;
        float u0, v0, u1, v1;
    };
    static constexpr uint32_t FVF2 = SYS_D3DFVF_XYZRHW | SYS_D3DFVF_DIFFUSE | (2u << SYS_D3DFVF_TEXCOUNT_SHIFT);

    void SetUp() override {
        D3d9GlShadeTest::SetUp();
        if (!m_device)
            return;
        std::vector<uint32_t> texels(8 * 8);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                texels[y * 8 + x] = 0xFF000000u | (x >= 2 && x < 6 ? BLUE : RED);
        m_texture = MakeTexture(8, 8, texels.data());
        m_device->SetTexture(0, m_texture);
        m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_MODULATE);
    }
    void TearDown() override {
        if (m_device)
            m_device->SetTexture(0, nullptr);
        if (m_texture)
            m_texture->Release();
        D3d9GlShadeTest::TearDown();
    }
    // A band across the target, 6 pixels high at y, with u from 0.8 at the
    // left to 0.2 at the right in the set given (the other set holds 0.5).
    void Band(float y, uint32_t set, uint32_t color = 0xFFFFFFFF) {
        const float u[2] = {0.8f, 0.2f};
        Vertex2 v[4];
        for (int i = 0; i < 4; ++i) {
            const float x = i & 1 ? 63.5f : -0.5f;
            const float uu = u[i & 1];
            v[i] = {x, y + (i & 2 ? 6.0f : 0.0f) - 0.5f, 0.5f, 1, color, set == 0 ? uu : 0.5f, 0.5f,
                    set == 1 ? uu : 0.5f, 0.5f};
        }
        m_device->SetFVF(FVF2);
        EXPECT_EQ(m_device->DrawPrimitiveUP(SYS_D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex2)), SYS_D3D_OK);
    }
    void Wrap(uint32_t set, uint32_t coords) { m_device->SetRenderState(SYS_D3DRS_WRAP0 + set, coords); }

    SysD3d9Texture* m_texture = nullptr;
};

TEST_F(D3d9GlWrapTest, WrappedCoordinatesTakeTheShortWayRound) {
    Begin();
    Band(0, 0);                        // row 0: no wrap, the long way
    Wrap(0, WRAPCOORD_U);
    Band(8, 0);                        // row 1: u wraps
    Wrap(0, WRAPCOORD_V);
    Band(16, 0);                       // row 2: only v wraps, u takes the long way
    Wrap(0, 0);
    Wrap(1, WRAPCOORD_U);
    m_device->SetTextureStageState(0, SYS_D3DTSS_TEXCOORDINDEX, 1);
    Band(24, 1);                       // row 3: the stage reads set 1, which wraps
    m_device->SetTextureStageState(0, SYS_D3DTSS_TEXCOORDINDEX, 0);
    Band(32, 0);                       // row 4: set 0 does not
    Wrap(1, 0);

    // Row 5: flat shading through the wrapping stage, red and green
    // vertices: the colour of the first vertex, the short way round.
    Wrap(0, WRAPCOORD_U);
    m_device->SetRenderState(SYS_D3DRS_SHADEMODE, SHADE_FLAT);
    {
        Vertex2 v[3] = {{-0.5f, 39.5f, 0.5f, 1, 0xFFFFFFFF, 0.8f, 0.5f, 0, 0},
                        {63.5f, 39.5f, 0.5f, 1, 0xFF00FF00, 0.2f, 0.5f, 0, 0},
                        {-0.5f, 45.5f, 0.5f, 1, 0xFF00FF00, 0.8f, 0.5f, 0, 0}};
        m_device->SetFVF(FVF2);
        EXPECT_EQ(m_device->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex2)), SYS_D3D_OK);
    }
    m_device->SetRenderState(SYS_D3DRS_SHADEMODE, SHADE_GOURAUD);

    // Row 6: a line, the short way.
    {
        const Vertex2 v[2] = {{0, 49, 0.5f, 1, 0xFFFFFFFF, 0.8f, 0.5f, 0, 0},
                              {63, 49, 0.5f, 1, 0xFFFFFFFF, 0.2f, 0.5f, 0, 0}};
        EXPECT_EQ(m_device->DrawPrimitiveUP(SYS_D3DPT_LINELIST, 1, v, sizeof(Vertex2)), SYS_D3D_OK);
    }

    // Row 7: a translated vertex shader's oT0, the short way.
    SysD3d9VertexShader* vs = VertexShader("vs_2_0\n"
                                           "def c0, 1, 1, 1, 1\n"
                                           "dcl_position v0\n"
                                           "dcl_texcoord0 v1\n"
                                           "mov oPos, v0\n"
                                           "mov oT0, v1\n"
                                           "mov oD0, c0\n");
    SysD3d9VertexDecl* decl = Declaration({{0, 0, SYS_D3DDECLTYPE_FLOAT4, 0, SYS_D3DDECLUSAGE_POSITION, 0},
                                           {0, 16, SYS_D3DDECLTYPE_FLOAT2, 0, SYS_D3DDECLUSAGE_TEXCOORD, 0}});
    ASSERT_TRUE(vs && decl);
    struct Vertex {
        float x, y, z, w, u, v;
    };
    const Vertex quad[4] = {{ClipX(0), ClipY(56), 0.5f, 1, 0.8f, 0.5f},
                            {ClipX(64), ClipY(56), 0.5f, 1, 0.2f, 0.5f},
                            {ClipX(0), ClipY(62), 0.5f, 1, 0.8f, 0.5f},
                            {ClipX(64), ClipY(62), 0.5f, 1, 0.2f, 0.5f}};
    m_device->SetVertexDeclaration(decl);
    m_device->SetVertexShader(vs);
    EXPECT_EQ(m_device->DrawPrimitiveUP(SYS_D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), SYS_D3D_OK);
    m_device->SetVertexShader(nullptr);
    m_device->SetVertexDeclaration(nullptr);
    Wrap(0, 0);
    const GlImage image = End();
    vs->Release();
    decl->Release();

    struct Row {
        uint32_t y, middle;   // colour at the middle of the row
    };
    static const Row s_rows[] = {{3, BLUE}, {11, RED}, {19, BLUE}, {27, RED}, {35, BLUE},
                                 {41, RED}, {49, RED}, {59, RED}};
    for (const Row& r : s_rows) {
        EXPECT_TRUE(Near(image.At(32, r.y), r.middle)) << "row at " << r.y << ": " << std::hex << image.At(32, r.y);
        // The ends read near 0.8 and 0.2 either way: red.
        EXPECT_TRUE(Near(image.At(1, r.y), RED)) << "row at " << r.y;
    }
    // The flat triangle is white times red from its first vertex, not green.
    EXPECT_TRUE(Near(image.At(2, 44), RED)) << std::hex << image.At(2, 44);
    GlExpectGolden("wrap", image);
}

}   // namespace gl_shade
