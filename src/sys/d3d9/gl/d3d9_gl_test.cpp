/*
 * Checks clears, screen-space draws, texture sampling, presentation and device reset on the "gl"
 * back end by exact pixel values. The tests draw on the fixture's 64x64 device, then read the
 * render target through Target(), whose At() gives 0xRRGGBB without alpha. Presented frames come
 * from SysD3d9GlFrame instead, as 0xAARRGGBB words with the gamma ramp applied. Expected pixels
 * sit on both sides of an edge, so a shift by one pixel or a vertical flip fails.
 */
#include "sys/d3d9/gl/d3d9_gl_test_util.h"

namespace {

constexpr uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF;

TEST_F(D3d9GlTest, ClearsTheViewportAndItsRectanglesAndReadsThemBack) {
    ASSERT_EQ(m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET | SYS_D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0),
              SYS_D3D_OK);
    // Right and bottom are exclusive: columns 4 to 9 and rows 6 to 8 turn red, so (9, 8) is the
    // last red pixel.
    const SysD3d9ClearRect rect = {4, 6, 10, 9};
    ASSERT_EQ(m_device->Clear(1, &rect, SYS_D3DCLEAR_TARGET, RED, 1.0f, 0), SYS_D3D_OK);
    // The viewport bounds a clear.
    const SysD3d9Viewport viewport = {32, 32, 8, 8, 0, 1};
    // Set only after the first two clears, which it would have confined too. 32 + 8 = 40 is the
    // first column outside.
    ASSERT_EQ(m_device->SetViewport(&viewport), SYS_D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, GREEN, 1.0f, 0), SYS_D3D_OK);
    const GlImage image = Target();
    EXPECT_EQ(image.At(0, 0), 0x102030u);
    EXPECT_EQ(image.At(4, 6), 0xFF0000u);
    EXPECT_EQ(image.At(9, 8), 0xFF0000u);
    EXPECT_EQ(image.At(10, 8), 0x102030u);
    EXPECT_EQ(image.At(9, 9), 0x102030u);
    EXPECT_EQ(image.At(32, 32), 0x00FF00u);
    EXPECT_EQ(image.At(39, 39), 0x00FF00u);
    EXPECT_EQ(image.At(40, 39), 0x102030u);
    EXPECT_EQ(image.At(31, 32), 0x102030u);
}

TEST_F(D3d9GlTest, ScreenRectanglesCoverExactlyThePixelsWhoseCentresTheyHold) {
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_device->SetRenderState(SYS_D3DRS_LIGHTING, 0);
    ASSERT_EQ(m_device->BeginScene(), SYS_D3D_OK);
    // DrawRect moves the corners by half a pixel, so 2 to 6 becomes 1.5 to 5.5, which holds the
    // centres 2, 3, 4 and 5.
    DrawRect(2, 3, 6, 5, RED);
    DrawRect(10, 0, 11, 64, BLUE);
    ASSERT_EQ(m_device->EndScene(), SYS_D3D_OK);
    const GlImage image = Target();
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(image.At(x, y), x >= 2 && x < 6 && y >= 3 && y < 5 ? 0xFF0000u : 0u) << x << "," << y;
    // Row 0 is the top: a one-pixel column runs the whole height.
    EXPECT_EQ(image.At(10, 0), 0x0000FFu);
    EXPECT_EQ(image.At(10, 63), 0x0000FFu);
    EXPECT_EQ(image.At(9, 63), 0u);
    EXPECT_EQ(image.At(11, 0), 0u);
}

TEST_F(D3d9GlTest, TexelsMapOneToOneOntoPixels) {
    std::vector<uint32_t> texels(16 * 16);
    // Red follows the column and green the row, so no two texels match: i = 35 is column 3, row 2,
    // giving 0xFF302040.
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000u | (i % 16) * 16 << 16 | (i / 16) * 16 << 8 | 0x40;
    SysD3d9Texture* texture = MakeTexture(16, 16, texels.data());
    m_device->SetTexture(0, texture);
    m_device->SetTextureStageState(0, SYS_D3DTSS_COLOROP, SYS_D3DTOP_SELECTARG1);
    // Linear filtering makes the check strict: a sample off its texel's centre would blend in a
    // neighbour.
    m_device->SetSamplerState(0, SYS_D3DSAMP_MINFILTER, SYS_D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, SYS_D3DSAMP_MAGFILTER, SYS_D3DTEXF_LINEAR);
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0, 1.0f, 0);
    m_device->BeginScene();
    // Pixel 8 lies half a pixel inside the edge at 7.5, so its u is 0.5 / 16, the centre of texel
    // 0.
    DrawRect(8, 8, 24, 24, 0xFFFFFFFF);
    m_device->EndScene();
    const GlImage image = Target();
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(image.At(8 + x, 8 + y), texels[y * 16 + x] & 0xFFFFFF) << x << "," << y;
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(D3d9GlTest, PresentKeepsTheFrameWithTheGammaRampApplied) {
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF804020, 1.0f, 0);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), SYS_D3D_OK);
    std::vector<uint32_t> frame;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(SysD3d9GlFrame(m_device, &frame, &w, &h));
    ASSERT_EQ(w, m_width);
    ASSERT_EQ(h, m_height);
    EXPECT_EQ(frame[0], 0xFF804020u);
    SysD3d9GammaRamp ramp;
    // Multiplying by 257 spreads 8 bits over 16, as 255 * 257 = 65535. Red is inverted, green
    // unchanged and blue removed.
    for (uint32_t i = 0; i < 256; ++i) {
        ramp.red[i] = uint16_t((255 - i) * 257);
        ramp.green[i] = uint16_t(i * 257);
        ramp.blue[i] = 0;
    }
    m_device->SetGammaRamp(0, 0, &ramp);
    // Drawn again because the discard swap effect does not promise the back buffer's contents
    // after a present.
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF804020, 1.0f, 0);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), SYS_D3D_OK);
    ASSERT_TRUE(SysD3d9GlFrame(m_device, &frame, &w, &h));
    // Red 0x80 is 128, and 255 - 128 = 127 is 0x7F; green stays 0x40.
    EXPECT_EQ(frame[5 * w + 7], 0xFF7F4000u);
    // Read-back is not gamma corrected.
    EXPECT_EQ(Target().At(7, 5), 0x804020u);
}

}   // namespace

namespace {

TEST_F(D3d9GlTest, ResetAndASecondDeviceEachKeepTheirOwnImages) {
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0);
    // A second device has a context of its own.
    SysD3d9PresentParameters p = Windowed(16, 8);
    SysD3d9Device* other = nullptr;
    ASSERT_EQ(m_d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &other),
              SYS_D3D_OK);
    other->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF445566, 1.0f, 0);
    // The other device drew last, so this read must switch back to the first one's context.
    EXPECT_EQ(Target().At(3, 3), 0x112233u);
    ASSERT_EQ(other->Present(nullptr, nullptr, nullptr, nullptr), SYS_D3D_OK);
    std::vector<uint32_t> frame;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(SysD3d9GlFrame(other, &frame, &w, &h));
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(frame[0], 0xFF445566u);
    EXPECT_EQ(other->Release(), 0u);
    // Reset to another size: the new back buffer is drawn and read whole.
    SysD3d9PresentParameters q = Windowed(32, 16);
    ASSERT_EQ(m_device->Reset(&q), SYS_D3D_OK);
    // Depth is cleared too, so that the rectangle at z 0.5 passes the depth test against 1.
    m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET | SYS_D3DCLEAR_ZBUFFER, 0xFF778899, 1.0f, 0);
    m_device->SetRenderState(SYS_D3DRS_LIGHTING, 0);
    m_device->BeginScene();
    // Fills the last two columns and rows, which a viewport or flip still using the old 64x64 size
    // would misplace.
    DrawRect(30, 14, 32, 16, 0xFFFF0000);
    m_device->EndScene();
    const GlImage image = Target();
    ASSERT_EQ(image.width, 32u);
    EXPECT_EQ(image.At(0, 0), 0x778899u);
    EXPECT_EQ(image.At(31, 15), 0xFF0000u);
    EXPECT_EQ(image.At(29, 15), 0x778899u);
}

}   // namespace
