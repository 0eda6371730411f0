// User clip planes on the OpenGL renderer: planes in clip space keep the
// side where they are not negative, and a plane switched off clips nothing
// even after it clipped.
#include "sys/d3d9/gl/d3d9_gl_test_util.h"

namespace {

// A quad over the whole target in clip space (the transforms are the
// identity), one colour.
void DrawClipSpaceQuad(SysD3d9Device* device, uint32_t color) {
    struct Vertex {
        float x, y, z;
        uint32_t color;
    };
    const Vertex v[6] = {{-1, -1, 0.5f, color}, {-1, 1, 0.5f, color}, {1, 1, 0.5f, color},
                         {-1, -1, 0.5f, color}, {1, 1, 0.5f, color},  {1, -1, 0.5f, color}};
    EXPECT_EQ(device->SetFVF(SYS_D3DFVF_XYZ | SYS_D3DFVF_DIFFUSE), SYS_D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(SYS_D3DPT_TRIANGLELIST, 2, v, sizeof(Vertex)), SYS_D3D_OK);
}

TEST_F(D3d9GlTest, ClipPlanesKeepTheirSideAndStopWhenSwitchedOff) {
    m_device->SetRenderState(SYS_D3DRS_LIGHTING, 0);
    m_device->SetRenderState(SYS_D3DRS_CULLMODE, 1);
    // Keep x >= 0 (the right half), then also y >= 0.5 (the top quarter).
    const float right[4] = {1, 0, 0, 0}, top[4] = {0, 1, 0, -0.5f};
    ASSERT_EQ(m_device->SetClipPlane(0, right), SYS_D3D_OK);
    ASSERT_EQ(m_device->SetClipPlane(1, top), SYS_D3D_OK);
    struct Case {
        uint32_t enabled;
        bool left, bottom;   // whether those parts are drawn
    };
    const Case cases[] = {{1, false, true}, {3, false, false}, {2, true, false}, {0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled);
        m_device->Clear(0, nullptr, SYS_D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_device->SetRenderState(SYS_D3DRS_CLIPPLANEENABLE, c.enabled);
        ASSERT_EQ(m_device->BeginScene(), SYS_D3D_OK);
        DrawClipSpaceQuad(m_device, 0xFF00FF00);
        ASSERT_EQ(m_device->EndScene(), SYS_D3D_OK);
        const GlImage image = Target();
        // Rows from the top: y = 0.5 in clip space is row 16 of 64.
        EXPECT_EQ(image.At(48, 4), 0x00FF00u) << "top right";
        EXPECT_EQ(image.At(8, 4), c.left ? 0x00FF00u : 0u) << "top left";
        EXPECT_EQ(image.At(48, 40), c.bottom ? 0x00FF00u : 0u) << "bottom right";
    }
}

}  // namespace
