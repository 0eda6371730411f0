// Resources on the GL side: formats and their swizzles, render targets
// sampled as textures, StretchRect, buffers with their lock flags,
// declarations, depth, stencil and culling; and the call log the back end
// keeps against the recorder's.
#include "sys/d3d9/gl/d3d9_gl_test_util.h"

namespace {

// Compares the two colours byte by byte, at shifts 0, 8, 16 and 24, so alpha counts as much as the
// colour channels. The tolerance is inclusive: with 2, 0x80 matches 0x7E but not 0x7D.
bool Close(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance)
            return false;
    return true;
}

// Fixture for the resource tests, adding the render targets they draw to and read back. The
// helpers check with EXPECT, which records a failure and carries on, so a test that cannot go on
// without the result has to assert on it. Surfaces and textures handed out belong to the test,
// which releases them.
class D3d9GlResourceTest : public D3d9GlTest {
protected:
    void SetUp() override {
        D3d9GlTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be tested here before the device is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Direct3D 9 starts with lighting on; the tests here want vertex and texture colours to
        // come through unlit.
        m_device->SetRenderState(SYS_D3DRS_LIGHTING, 0);
    }
    // An A8R8G8B8 target of 8x8 made current.
    SysD3d9Surface* ArgbTarget() {
        SysD3d9Surface* rt = nullptr;
        EXPECT_EQ(m_device->CreateRenderTarget(8, 8, SYS_D3DFMT_A8R8G8B8, 0, 0, false, &rt, nullptr), SYS_D3D_OK);
        EXPECT_EQ(m_device->SetRenderTarget(0, rt), SYS_D3D_OK);
        return rt;
    }
    // A render-target texture of size x size in A8R8G8B8, its level made
    // the current target without depth and cleared to the colour.
    SysD3d9Surface* TextureTarget(uint32_t size, uint32_t argb, SysD3d9Texture** texture) {
        *texture = nullptr;
        // Null goes back when creation gave no texture, and the tests assert on that. Otherwise
        // the caller holds two references, one to the level and one to the texture, and releases
        // both.
        SysD3d9Surface* level = nullptr;
        EXPECT_EQ(m_device->CreateTexture(size, size, 1, SYS_D3DUSAGE_RENDERTARGET, SYS_D3DFMT_A8R8G8B8,
                                          SYS_D3DPOOL_DEFAULT, texture, nullptr),
                  SYS_D3D_OK);
        if (!*texture)
            return nullptr;
        EXPECT_EQ((*texture)->GetSurfaceLevel(0, &level), SYS_D3D_OK);
        // Setting a target also resets the viewport to the whole surface, so the clear below
        // reaches every texel. Depth testing stays off afterwards, even once the back buffer is
        // current again.
        EXPECT_EQ(m_device->SetRenderTarget(0, level), SYS_D3D_OK);
        m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
        m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, argb, 1.0f, 0);
        return level;
    }
    // Takes a render-target texture off the device, which must happen before it is sampled:
    // reading a texture while drawing into it is undefined. The reference from GetBackBuffer is
    // dropped at once, as the device keeps its own on the current target.
    void UseBackBuffer() {
        SysD3d9Surface* back = nullptr;
        m_device->GetBackBuffer(0, 0, SYS_D3DBACKBUFFER_TYPE_MONO, &back);
        m_device->SetRenderTarget(0, back);
        back->Release();
    }
};

TEST_F(D3d9GlResourceTest, TextureFormatsReadWithTheirChannelLayout) {
    struct Case {
        uint32_t format;
        // The bytes stand in memory order, lowest first, so a 16-bit texel 0xF800 is written as
        // 0x00, 0xF8.
        std::vector<uint8_t> texel;   // the bytes of one texel (one 4x4 block for DXT1)
        uint32_t argb;
    };
    // Channels a format lacks read as one, except that A8 gives black. A4R4G4B4 holds 0xF48C, and
    // each nibble is doubled: F, 4, 8, C become FF, 44, 88, CC. A1R5G5B5 holds 0x03E0, full green
    // with the alpha bit clear. V8U8 has u = 64, and 64 / 127 is about 0.504, or 0x80, while v =
    // -64 clamps to 0 and blue is one. R32F holds 0.5. The DXT1 block has both end colours at
    // 0xF800 and all indices at 0, so it is plain red.
    const std::vector<Case> cases = {
        {SYS_D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, 0x40302010},
        {SYS_D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, 0xFF302010},
        {SYS_D3DFMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000},
        {SYS_D3DFMT_X1R5G5B5, {0x00, 0x7C}, 0xFFFF0000},
        {SYS_D3DFMT_A1R5G5B5, {0xE0, 0x03}, 0x0000FF00},
        {SYS_D3DFMT_A4R4G4B4, {0x8C, 0xF4}, 0xFF4488CC},
        {SYS_D3DFMT_A8, {0x80}, 0x80000000},
        {SYS_D3DFMT_L8, {0x40}, 0xFF404040},
        {SYS_D3DFMT_A8L8, {0x40, 0x80}, 0x80404040},
        {SYS_D3DFMT_A4L4, {0x84}, 0x88444444},
        {SYS_D3DFMT_V8U8, {0x40, 0xC0}, 0xFF8000FF},   // signed: v is negative and clamps to 0
        {SYS_D3DFMT_R32F, {0x00, 0x00, 0x00, 0x3F}, 0xFF80FFFF},
        {SYS_D3DFMT_DXT1, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, 0xFFFF0000},
    };
    // The target needs an alpha channel of its own, because the expected values include the alpha
    // that was sampled.
    SysD3d9Surface* rt = ArgbTarget();
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    // Argument 1 is the texture by default, so the texel reaches the target without being
    // multiplied by the vertex colour.
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, SYS_D3DTSS_ALPHAOP, SYS_D3DTOP_SELECTARG1);
    for (const Case& c : cases) {
        // A block format cannot be filled texel by texel, so it gets a 4x4 texture made of one
        // block; the others get a single texel. Either way the copy below runs once.
        const bool block = SysD3d9FormatIsBlock(c.format);
        const uint32_t size = block ? 4 : 1;
        SysD3d9Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(size, size, 1, 0, c.format, SYS_D3DPOOL_MANAGED, &texture, nullptr),
                  SYS_D3D_OK)
            << c.format;
        SysD3d9LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), SYS_D3D_OK);
        const size_t texel = c.texel.size();
        for (uint32_t y = 0; y < (block ? 1u : size); ++y)
            for (uint32_t x = 0; x < (block ? 1u : size); ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch) + x * texel,
                            c.texel.data(), texel);
        texture->UnlockRect(0);
        m_device->SetTexture(0, texture);
        // No case expects 0, so a draw that leaves the target untouched fails instead of passing
        // on the previous format's pixel.
        m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0);
        m_device->BeginScene();
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
        m_device->EndScene();
        // Index 27 is 3 * 8 + 3, the pixel at (3, 3), well inside the rectangle. The tolerance of
        // 2 absorbs rounding, as for V8U8, where 64 / 127 * 255 is about 128.5 and may go either
        // way.
        const uint32_t got = TargetArgb(rt)[27];
        EXPECT_TRUE(Close(got, c.argb, 2)) << "format " << c.format << ": got 0x" << std::hex << got << ", want 0x"
                                           << c.argb;
        m_device->SetTexture(0, nullptr);
        texture->Release();
    }
    rt->Release();
}

TEST_F(D3d9GlResourceTest, RenderTargetTexturesAreSampledTheRightWayUp) {
    SysD3d9Texture* texture = nullptr;
    // The level starts out blue, and the red patch drawn into it is wider than it is high and
    // touches only the top, so a flip in either direction shows.
    SysD3d9Surface* level = TextureTarget(16, 0xFF0000FF, &texture);
    ASSERT_NE(level, nullptr);
    m_device->BeginScene();
    DrawRect(0, 0, 8, 4, 0xFFFF0000);   // the top left
    m_device->EndScene();
    UseBackBuffer();
    m_device->SetTexture(0, texture);
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG1);
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0);
    m_device->BeginScene();
    // The 16 texels a side land on 16 pixels, one to one, so the edges of the patch can be checked
    // to the exact pixel.
    DrawRect(0, 0, 16, 16, 0xFFFFFFFF);
    m_device->EndScene();
    const GlImage image = Target();
    EXPECT_EQ(image.At(0, 0), 0xFF0000u);
    // The last red pixel, with the first blue one right beside it at x = 8.
    EXPECT_EQ(image.At(7, 3), 0xFF0000u);
    EXPECT_EQ(image.At(8, 3), 0x0000FFu);
    // With rows counted from the bottom, the patch would fill rows 12 to 15 and this pixel would
    // be red.
    EXPECT_EQ(image.At(0, 15), 0x0000FFu);
    // The level reads back as drawn.
    EXPECT_EQ(TargetArgb(level)[0], 0xFFFF0000u);
    // Row 15, column 0: the readback has to agree with the sampler about which row is the top one.
    EXPECT_EQ(TargetArgb(level)[15 * 16], 0xFF0000FFu);
    m_device->SetTexture(0, nullptr);
    level->Release();
    texture->Release();
}

TEST_F(D3d9GlResourceTest, AViewportInARenderTargetTextureBoundsWhatIsCleared) {
    SysD3d9Texture* texture = nullptr;
    SysD3d9Surface* level = TextureTarget(64, 0xFF0000FF, &texture);
    ASSERT_NE(level, nullptr);
    // The bottom-left 16 x 16 texels, as rows count from the top.
    const SysD3d9Viewport viewport = {0, 48, 16, 16, 0, 1};
    // The viewport goes in after the target, since setting a target resets it. Clear without
    // rectangles then fills just the viewport.
    ASSERT_EQ(m_device->SetViewport(&viewport), SYS_D3D_OK);
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    const std::vector<uint32_t> texels = TargetArgb(level);
    // Texels are indexed as row * 64 + column. This one is inside the viewport and the next is its
    // far corner, row 63 and column 15; row 47 and column 16 further down are the first ones
    // outside.
    EXPECT_EQ(texels[56 * 64 + 8], 0xFFFF0000u);
    EXPECT_EQ(texels[63 * 64 + 15], 0xFFFF0000u);
    EXPECT_EQ(texels[47 * 64 + 8], 0xFF0000FFu);
    // GL counts rows from the bottom, so a y of 48 passed on unchanged would clear rows 0 to 15
    // from the top, and this texel would turn red.
    EXPECT_EQ(texels[8 * 64 + 8], 0xFF0000FFu);
    EXPECT_EQ(texels[56 * 64 + 16], 0xFF0000FFu);
    UseBackBuffer();
    level->Release();
    texture->Release();
}

TEST_F(D3d9GlResourceTest, StretchRectCopiesAndScalesWithoutLosingWhatWasDrawn) {
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    const SysD3d9ClearRect corner = {0, 0, 2, 2};
    // With a rectangle given, only the 2x2 corner turns red; the rest of the back buffer stays
    // green. That edge shows below whether the copy was scaled.
    m_device->Clear(1, &corner, SYS_D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    SysD3d9Surface* rt = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(8, 8, SYS_D3DFMT_X8R8G8B8, 0, 0, false, &rt, nullptr), SYS_D3D_OK);
    SysD3d9Surface* back = nullptr;
    m_device->GetBackBuffer(0, 0, SYS_D3DBACKBUFFER_TYPE_MONO, &back);
    // The target is drawn first: the copy must keep what lies outside it.
    m_device->SetRenderTarget(0, rt);
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // The source rectangle holds the red corner and some green. Copied to an equal 4x4 area it
    // leaves columns 4 to 7 of the target alone; copied to 8x8 it is doubled.
    const SysD3d9Rect from = {0, 0, 4, 4}, to = {0, 0, 8, 8}, half = {0, 0, 4, 4};
    ASSERT_EQ(m_device->StretchRect(back, &from, rt, &half, SYS_D3DTEXF_NONE), SYS_D3D_OK);
    std::vector<uint32_t> pixels = TargetArgb(rt);
    // The top byte is masked off because an X8 format gives it no meaning. Pixel 2 is the first
    // green one and pixel 5 lies outside the copy, still blue from the clear.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[2] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixels[5] & 0xFFFFFF, 0x0000FFu);
    // Doubled: a source texel covers two pixels.
    ASSERT_EQ(m_device->StretchRect(back, &from, rt, &to, SYS_D3DTEXF_NONE), SYS_D3D_OK);
    pixels = TargetArgb(rt);
    // Pixel 3 comes from source texel 3 / 2 = 1, still red, and pixel 4 from texel 2, the first
    // green one. Without scaling both would be green.
    EXPECT_EQ(pixels[3 * 8 + 3] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[3 * 8 + 4] & 0xFFFFFF, 0x00FF00u);
    // A plain default-pool surface goes through the core's copy; what GL
    // drew into the target stays outside the copied rectangle.
    SysD3d9Surface* plain = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(2, 2, SYS_D3DFMT_X8R8G8B8, SYS_D3DPOOL_DEFAULT, &plain, nullptr),
              SYS_D3D_OK);
    // The target is still current, so this clear makes the GL side hold its newest pixels just
    // before the other copy path writes to it.
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    const SysD3d9Rect small = {6, 6, 8, 8};
    ASSERT_EQ(m_device->StretchRect(plain, nullptr, rt, &small, SYS_D3DTEXF_NONE), SYS_D3D_OK);
    pixels = TargetArgb(rt);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x0000FFu);
    // Nothing was written to the plain surface, and the test expects it to copy as black. Black
    // differs from the blue clear, which proves that the copy arrived.
    EXPECT_EQ(pixels[7 * 8 + 7] & 0xFFFFFF, 0u);
    plain->Release();
    m_device->SetRenderTarget(0, back);
    back->Release();
    rt->Release();
}

TEST_F(D3d9GlResourceTest, DynamicBuffersFilledWithDiscardAndNoOverwriteDrawWhatWasWritten) {
    // 20 bytes, in the order the vertex format set below asks for: the transformed position with
    // rhw, then the diffuse colour.
    struct V {
        float x, y, z, rhw;
        uint32_t color;
    };
    SysD3d9VertexBuffer* vb = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64 * sizeof(V), SYS_D3DUSAGE_DYNAMIC | SYS_D3DUSAGE_WRITEONLY, 0,
                                           SYS_D3DPOOL_DEFAULT, &vb, nullptr),
              SYS_D3D_OK);
    SysD3d9IndexBuffer* ib = nullptr;
    ASSERT_EQ(m_device->CreateIndexBuffer(6 * 2, SYS_D3DUSAGE_WRITEONLY, SYS_D3DFMT_INDEX16, SYS_D3DPOOL_MANAGED, &ib,
                                          nullptr),
              SYS_D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), SYS_D3D_OK);
    // The corners come as top left, top right, bottom left, bottom right. Both triangles run
    // clockwise on screen, so the default culling of counter-clockwise faces keeps them.
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    // Argument 2 in the first stage is the vertex colour by default, so no texture is needed.
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG2);
    m_device->SetFVF(SYS_D3DFVF_XYZRHW | SYS_D3DFVF_DIFFUSE);
    m_device->SetStreamSource(0, vb, 0, sizeof(V));
    m_device->SetIndices(ib);
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0);
    m_device->BeginScene();
    // Eight quads, each appended behind the last one drawn; the first lock
    // discards.
    for (uint32_t q = 0; q < 8; ++q) {
        // Discard may hand out fresh storage, so it is used just for the first quad; later on it
        // would lose the quads already written. No-overwrite promises that vertices of earlier
        // draws are not touched, which holds because each quad has its own range: quad 3 starts at
        // 3 * 80 = 240 bytes.
        const uint32_t flags = (q ? SYS_D3DLOCK_NOOVERWRITE : SYS_D3DLOCK_DISCARD) | SYS_D3DLOCK_NOSYSLOCK;
        ASSERT_EQ(vb->Lock(q * 4 * sizeof(V), 4 * sizeof(V), &data, flags), SYS_D3D_OK);
        // Direct3D 9 puts pixel centres at whole coordinates, so edges at -0.5 and 7.5 cover
        // pixels 0 to 7 exactly. Neighbouring quads meet without a gap or an overlap.
        const float x0 = float(q * 8) - 0.5f, x1 = x0 + 8;
        // Red tells the quads apart: 0 for the first, up to 7 * 32 = 224 for the last, which still
        // fits the channel.
        const uint32_t color = 0xFF000000u | (q * 32) << 16 | 0xFF;
        const V quad[4] = {{x0, -0.5f, 0.5f, 1, color}, {x1, -0.5f, 0.5f, 1, color}, {x0, 7.5f, 0.5f, 1, color},
                           {x1, 7.5f, 0.5f, 1, color}};
        std::memcpy(data, quad, sizeof(quad));
        vb->Unlock();
        // The six indices serve every quad, as the base vertex q * 4 shifts them to the four
        // vertices just written.
        ASSERT_EQ(m_device->DrawIndexedPrimitive(SYS_D3DPT_TRIANGLELIST, int32_t(q * 4), 0, 4, 0, 2), SYS_D3D_OK);
    }
    m_device->EndScene();
    const GlImage image = Target();
    for (uint32_t q = 0; q < 8; ++q) {
        // The first and last columns of each quad are read after all the draws, so a quad that was
        // overwritten, or drawn from the wrong offset, shows up here. The image holds no alpha,
        // hence no 0xFF in front.
        EXPECT_EQ(image.At(q * 8, 0), (q * 32) << 16 | 0xFF) << q;
        EXPECT_EQ(image.At(q * 8 + 7, 7), (q * 32) << 16 | 0xFF) << q;
    }
    EXPECT_EQ(image.At(0, 8), 0u);
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

TEST_F(D3d9GlResourceTest, DeclarationsReadTheirElementsFromSeveralStreams) {
    // Each entry gives stream, offset, type, method, usage and usage index. Both offsets are 0
    // because each element has a stream to itself; POSITIONT marks positions already in screen
    // space.
    const SysD3d9VertexElement elements[] = {
        {0, 0, SYS_D3DDECLTYPE_FLOAT4, 0, SYS_D3DDECLUSAGE_POSITIONT, 0},
        {1, 0, SYS_D3DDECLTYPE_D3DCOLOR, 0, SYS_D3DDECLUSAGE_COLOR, 0},
        SYS_D3DDECL_END};
    SysD3d9VertexDecl* decl = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &decl), SYS_D3D_OK);
    const float positions[4][4] = {{-0.5f, -0.5f, 0.5f, 1}, {7.5f, -0.5f, 0.5f, 1}, {-0.5f, 7.5f, 0.5f, 1},
                                   {7.5f, 7.5f, 0.5f, 1}};
    // One colour on all corners keeps interpolation out of the result. Its three channels differ,
    // so swapping red and blue would give 0x40A020.
    const uint32_t colors[4] = {0xFF20A040, 0xFF20A040, 0xFF20A040, 0xFF20A040};
    SysD3d9VertexBuffer* streams[2] = {};
    const void* sources[2] = {positions, colors};
    // 64 and 16 bytes, that is four vertices at the strides of 16 and 4 set below.
    const uint32_t sizes[2] = {sizeof(positions), sizeof(colors)};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(m_device->CreateVertexBuffer(sizes[i], SYS_D3DUSAGE_WRITEONLY, 0, SYS_D3DPOOL_MANAGED, &streams[i],
                                               nullptr),
                  SYS_D3D_OK);
        void* data = nullptr;
        streams[i]->Lock(0, 0, &data, 0);
        std::memcpy(data, sources[i], sizes[i]);
        streams[i]->Unlock();
    }
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG2);
    m_device->SetVertexDeclaration(decl);
    m_device->SetStreamSource(0, streams[0], 0, 16);
    m_device->SetStreamSource(1, streams[1], 0, 4);
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0);
    m_device->BeginScene();
    ASSERT_EQ(m_device->DrawPrimitive(SYS_D3DPT_TRIANGLESTRIP, 0, 2), SYS_D3D_OK);
    m_device->EndScene();
    const GlImage image = Target();
    // The right colour in opposite corners needs both streams: positions from the first, colour
    // from the second.
    EXPECT_EQ(image.At(0, 0), 0x20A040u);
    EXPECT_EQ(image.At(7, 7), 0x20A040u);
    EXPECT_EQ(image.At(8, 8), 0u);
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetStreamSource(1, nullptr, 0, 0);
    m_device->SetVertexDeclaration(nullptr);
    for (SysD3d9VertexBuffer* vb : streams)
        vb->Release();
    decl->Release();
}

TEST_F(D3d9GlResourceTest, DepthStencilAndCullModesWorkAsSeenOnScreen) {
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG2);
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET | SYS_D3DCLEAR_ZBUFFER | SYS_D3DCLEAR_STENCIL, 0, 1.0f, 0);
    m_device->BeginScene();
    // Depth: the nearer rectangle wins whatever the order.
    DrawRect(0, 0, 8, 8, 0xFFFF0000, 0.2f);
    // Green comes second but lies deeper, 0.6 against 0.2, so the depth test must turn it away and
    // pixel (4, 4) stays red.
    DrawRect(0, 0, 8, 8, 0xFF00FF00, 0.6f);
    // Stencil: mark a column, then draw only where it is marked.
    m_device->SetRenderState(SYS_D3DRS_STENCILENABLE, 1);
    // The mark is written wherever the rectangle falls, putting the reference value 1 into a
    // stencil buffer cleared to 0.
    m_device->SetRenderState(SYS_D3DRS_STENCILFUNC, SYS_D3DCMP_ALWAYS);
    m_device->SetRenderState(SYS_D3DRS_STENCILPASS, 3);   // replace
    m_device->SetRenderState(SYS_D3DRS_STENCILREF, 1);
    // With colour writes off, the white rectangle leaves nothing but its stencil and depth values
    // in columns 10 and 11.
    m_device->SetRenderState(SYS_D3DRS_COLORWRITEENABLE, 0);
    DrawRect(10, 0, 12, 8, 0xFFFFFFFF);
    m_device->SetRenderState(SYS_D3DRS_COLORWRITEENABLE, 15);
    // The reference is still 1, so blue passes in the marked columns only; 9 and 12 keep the clear
    // colour. Both rectangles lie at the same depth, which the default less-or-equal test lets
    // through.
    m_device->SetRenderState(SYS_D3DRS_STENCILFUNC, 3);   // equal
    m_device->SetRenderState(SYS_D3DRS_STENCILPASS, SYS_D3DSTENCILOP_KEEP);
    DrawRect(8, 0, 16, 8, 0xFF0000FF);
    m_device->SetRenderState(SYS_D3DRS_STENCILENABLE, 0);
    // Culling: a rectangle drawn clockwise on screen and one counter-clockwise.
    auto rect = [&](float x, bool clockwise, uint32_t color) {
        // Half a square with its right angle at the top left. Since y grows downwards, top left,
        // top right, bottom left runs clockwise. The probes at x + 1 and row 17 sit near that
        // corner, clear of the slanted edge.
        ScreenVertex v[3] = {{x - 0.5f, 15.5f, 0.5f, 1, color, 0, 0},
                             {x + 7.5f, 15.5f, 0.5f, 1, color, 0, 0},
                             {x - 0.5f, 23.5f, 0.5f, 1, color, 0, 0}};
        // Exchanging two vertices reverses the winding and leaves the covered pixels the same, so
        // a difference in the image comes from culling alone.
        if (!clockwise)
            std::swap(v[1], v[2]);
        DrawScreen(SYS_D3DPT_TRIANGLELIST, 1, v);
    };
    // Depth testing goes off so that a missing triangle can only mean it was culled.
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    m_device->SetRenderState(SYS_D3DRS_CULLMODE, SYS_D3DCULL_CCW);
    rect(0, true, 0xFFFFFFFF);
    rect(8, false, 0xFFFFFFFF);
    m_device->SetRenderState(SYS_D3DRS_CULLMODE, SYS_D3DCULL_CW);
    rect(16, true, 0xFFFFFFFF);
    rect(24, false, 0xFFFFFFFF);
    m_device->SetRenderState(SYS_D3DRS_CULLMODE, SYS_D3DCULL_NONE);
    rect(32, true, 0xFFFFFFFF);
    rect(40, false, 0xFFFFFFFF);
    m_device->EndScene();
    const GlImage image = Target();
    EXPECT_EQ(image.At(4, 4), 0xFF0000u);
    EXPECT_EQ(image.At(9, 4), 0u);
    EXPECT_EQ(image.At(10, 4), 0x0000FFu);
    EXPECT_EQ(image.At(11, 4), 0x0000FFu);
    EXPECT_EQ(image.At(12, 4), 0u);
    EXPECT_EQ(image.At(1, 17), 0xFFFFFFu) << "clockwise, cull counter-clockwise";
    EXPECT_EQ(image.At(9, 17), 0u) << "counter-clockwise, cull counter-clockwise";
    EXPECT_EQ(image.At(17, 17), 0u) << "clockwise, cull clockwise";
    EXPECT_EQ(image.At(25, 17), 0xFFFFFFu) << "counter-clockwise, cull clockwise";
    EXPECT_EQ(image.At(33, 17), 0xFFFFFFu);
    EXPECT_EQ(image.At(41, 17), 0xFFFFFFu);
}

// The same calls on the recorder and on GL: the back end changes what is
// drawn, never what the calls answer.
void Scene(SysD3d9Device* device) {
    SysD3d9Texture* texture = nullptr;
    // A level count of 0 asks for the full chain: 4x4, 2x2 and 1x1.
    device->CreateTexture(4, 4, 0, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_MANAGED, &texture, nullptr);
    SysD3d9LockedRect locked;
    texture->LockRect(0, &locked, nullptr, 0);
    // 16 bytes are one row of four texels. What the texture holds does not matter, as the
    // comparison is between calls and not pixels.
    std::memset(locked.pBits, 0x80, 4 * 4);
    texture->UnlockRect(0);
    SysD3d9VertexBuffer* vb = nullptr;
    // Four vertices of 28 bytes: 16 for the position with rhw, 4 for the colour, 8 for one texture
    // coordinate pair, matching the vertex format set below.
    device->CreateVertexBuffer(4 * 28, SYS_D3DUSAGE_DYNAMIC | SYS_D3DUSAGE_WRITEONLY, 0, SYS_D3DPOOL_DEFAULT, &vb,
                               nullptr);
    void* data = nullptr;
    vb->Lock(0, 0, &data, SYS_D3DLOCK_DISCARD);
    std::memset(data, 0, 4 * 28);
    vb->Unlock();
    device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET | SYS_D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetTexture(0, texture);
    device->SetRenderState(SYS_D3DRS_ALPHABLENDENABLE, 1);
    device->SetFVF(SYS_D3DFVF_XYZRHW | SYS_D3DFVF_DIFFUSE | (1u << SYS_D3DFVF_TEXCOUNT_SHIFT));
    device->SetStreamSource(0, vb, 0, 28);
    device->DrawPrimitive(SYS_D3DPT_TRIANGLESTRIP, 0, 2);
    // A strip of 9 triangles needs 11 vertices and the buffer holds 4.
    device->DrawPrimitive(SYS_D3DPT_TRIANGLESTRIP, 0, 9);   // past the buffer: refused in both
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    SysD3d9Surface* back = nullptr;
    device->GetBackBuffer(0, 0, SYS_D3DBACKBUFFER_TYPE_MONO, &back);
    SysD3d9Surface* copy = nullptr;
    // GetRenderTargetData wants a system-memory surface of the target's own size and format, so
    // 64x64 has to follow the window size the caller asks for.
    device->CreateOffscreenPlainSurface(64, 64, SYS_D3DFMT_X8R8G8B8, SYS_D3DPOOL_SYSTEMMEM, &copy, nullptr);
    device->GetRenderTargetData(back, copy);
    // Everything taken in the scene is unbound and released, since the caller expects the device's
    // own last release to return 0.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetTexture(0, nullptr);
    copy->Release();
    back->Release();
    vb->Release();
    texture->Release();
}

// The log's lines with object ids numbered in order of appearance.
std::vector<std::string> Normalised(size_t mark) {
    // Ids may differ from run to run, so two logs can be compared only after renumbering. Lines
    // before the mark are left out.
    std::vector<std::string> lines = SysD3d9LogLines({}, mark);
    // Shared by all lines, so an object keeps its number through the whole log: "#17 #23", then
    // "#17", becomes "#0 #1", then "#0".
    std::vector<std::string> ids;
    for (std::string& line : lines) {
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) {
            // A '#' with no digit after it, or at the end of the line, is ordinary text and is
            // copied as it stands. The length test comes first so the next character is not read
            // past the end.
            if (line[i] != '#' || i + 1 >= line.size() || !isdigit(static_cast<unsigned char>(line[i + 1]))) {
                out += line[i];
                continue;
            }
            size_t end = i + 1;
            while (end < line.size() && isdigit(static_cast<unsigned char>(line[end])))
                ++end;
            const std::string id = line.substr(i, end - i);
            auto at = std::find(ids.begin(), ids.end(), id);
            if (at == ids.end())
                at = ids.insert(ids.end(), id);
            // The new number is the position in the list. The insertion above returns a fresh
            // iterator, so this holds even when the list has just grown and moved.
            out += "#" + std::to_string(at - ids.begin());
            // Stops on the last digit, because the loop's own step then moves past the id.
            i = end - 1;
        }
        line = out;
    }
    return lines;
}

TEST_F(D3d9GlTest, TheSameSceneOnTheRecorderAndOnGlGivesTheSameCallLog) {
    std::vector<std::string> logs[2];
    ZvExpectUnexpected refused;   // the draw past the buffer, once per back end
    for (int i = 0; i < 2; ++i) {
        // Both rounds start the library afresh, the recorder first and GL second, so state from
        // one does not reach the other.
        SysD3d9TestingStart(nullptr);
        SysD3d9GlRegister(true);
        ASSERT_TRUE(SysD3d9UseBackend(i ? "gl" : "record"));
        SysD3d9* d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
        SysD3d9PresentParameters p = Windowed(64, 64);
        SysD3d9Device* device = nullptr;
        // Taken after the interface is created and before the device, so the compared lines begin
        // with CreateDevice.
        const size_t mark = SysD3d9GetLog().size();
        ASSERT_EQ(d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                    &device),
                  SYS_D3D_OK);
        Scene(device);
        // A count of 0 shows that the scene let go of every reference it took on the device.
        EXPECT_EQ(device->Release(), 0u);
        d3d->Release();
        logs[i] = Normalised(mark);
    }
    SysD3d9GlRegister(false);
    // Two empty logs would be equal too, so this makes sure that something was recorded.
    EXPECT_GT(logs[0].size(), 20u);
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(refused.Count(), 2);
}

}   // namespace

namespace {

TEST_F(D3d9GlResourceTest, SamplersAddressFilterAndChooseLevelsAsTheStatesSay) {
    // A 2x1 texture, red then green, stretched with coordinates -1..2 over
    // 12 pixels: each texel covers two pixels.
    const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};
    SysD3d9Texture* texture = MakeTexture(2, 1, texels);
    m_device->SetTexture(0, texture);
    m_device->SetRenderState(SYS_D3DRS_ZENABLE, 0);
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG1);
    // Blue occurs in neither texel, so it can come only from the border.
    m_device->SetSamplerState(0, SYS_D3DSAMP_BORDERCOLOR, 0xFF0000FF);
    struct Case {
        uint32_t mode;
        const char* expected;   // r, g or b per texel-sized step from u = -1 to 2
    };
    // Each letter is half a unit of u, one texel, and the middle pair is the texture itself. Mode
    // 1 repeats it on both sides, mode 2 mirrors it, mode 3 stretches the edge texels outwards,
    // and mode 4 shows the border colour beyond them.
    const Case cases[] = {{1, "rgrgrg"}, {2, "grrggr"}, {3, "rrrggg"}, {4, "bbrgbb"}};
    for (const Case& c : cases) {
        m_device->SetSamplerState(0, SYS_D3DSAMP_ADDRESSU, c.mode);
        m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0);
        m_device->BeginScene();
        const ScreenVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, -1, 0},
                                   {11.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 2, 0},
                                   {-0.5f, 1.5f, 0.5f, 1, 0xFFFFFFFF, -1, 1},
                                   {11.5f, 1.5f, 0.5f, 1, 0xFFFFFFFF, 2, 1}};
        DrawScreen(SYS_D3DPT_TRIANGLESTRIP, 2, v);
        m_device->EndScene();
        const GlImage image = Target();
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t want = c.expected[i] == 'r' ? 0xFF0000u : c.expected[i] == 'g' ? 0x00FF00u : 0x0000FFu;
            // Step i covers pixels 2i and 2i + 1, and the second is read. Pixel 1 has u = -1 + 3 *
            // 1.5 / 12 = -0.625, which mode 1 wraps to 0.375, the red texel.
            EXPECT_EQ(image.At(i * 2 + 1, 0), want) << "address mode " << c.mode << ", step " << i;
        }
    }
    m_device->SetTexture(0, nullptr);
    texture->Release();

    // Levels: the mip filter picks the level the footprint asks for, and
    // SetLOD keeps a managed texture from its most detailed levels.
    SysD3d9Texture* mipped = nullptr;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 2, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_MANAGED, &mipped, nullptr),
              SYS_D3D_OK);
    // One plain colour per level, so the pixel drawn names the level that was sampled.
    const uint32_t levelColors[2] = {0xFFFF0000, 0xFF0000FF};
    for (uint32_t level = 0; level < 2; ++level) {
        SysD3d9LockedRect locked;
        ASSERT_EQ(mipped->LockRect(level, &locked, nullptr, 0), SYS_D3D_OK);
        // 8 texels a side for level 0 and 4 for level 1.
        const uint32_t size = 8 >> level;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch) + x * 4,
                            &levelColors[level], 4);
        mipped->UnlockRect(level);
    }
    m_device->SetTexture(0, mipped);
    // The loop above left the last address mode in place. The mip filter is needed as well: by
    // default it is off and only the most detailed level is sampled.
    m_device->SetSamplerState(0, SYS_D3DSAMP_ADDRESSU, 1);
    m_device->SetSamplerState(0, SYS_D3DSAMP_MIPFILTER, SYS_D3DTEXF_POINT);
    // Draws a square of the given size and reads a pixel that lies inside it even at size 4.
    auto draw = [&](float size) {
        m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0);
        m_device->BeginScene();
        DrawRect(0, 0, size, size, 0xFFFFFFFF);
        m_device->EndScene();
        return Target().At(1, 1);
    };
    EXPECT_EQ(draw(8), 0xFF0000u) << "texels 1:1: level 0";
    // 8 texels over 4 pixels are 2 per pixel, and the base-2 logarithm of 2 is 1.
    EXPECT_EQ(draw(4), 0x0000FFu) << "half size: level 1";
    // Level 1 becomes the most detailed one allowed, so the one-to-one draw that gave red before
    // must now give blue.
    mipped->SetLOD(1);
    EXPECT_EQ(draw(8), 0x0000FFu) << "level 0 held back by SetLOD";
    m_device->SetTexture(0, nullptr);
    mipped->Release();
}

}   // namespace
