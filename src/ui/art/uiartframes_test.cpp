// The shared art at its numbers: the quad's corners and texture
// coordinates per layer, the small button's image by state, the bullet's
// square beside its frame, the panel's margins and border, the banner's
// rectangle.
#include "ui/art/uiartframes.h"

#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlbtn.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

TEST(UiArtQuad, CornersAndTextureCoordinatesPerLayer) {
    const FramePoint sizes[2] = {{1, 1}, {0.5f, 0.25f}};
    const FramePoint origins[2] = {{0, 0}, {0.25f, 0.5f}};
    const std::vector<float> expected = {
        // x, y, z, u0, v0, u1, v1
        0,   20, 0, 0, 0, 0.25f, 0.5f,    // (0, h): the origins
        100, 20, 0, 1, 0, 0.75f, 0.5f,    // (w, h): origin + (size x, 0)
        0,   0,  0, 0, 1, 0.25f, 0.75f,   // (0, 0): origin + (0, size y)
        100, 0,  0, 1, 1, 0.75f, 0.75f,   // (w, 0): origin + size
    };
    EXPECT_EQ(UiArtQuadVertices({100, 20}, 2, sizes, origins), expected);
    EXPECT_EQ(UiArtQuadVertexFormat(1), 0x101u);
    EXPECT_EQ(UiArtQuadVertexFormat(2), 0x301u);
    EXPECT_EQ(UiArtQuadVertexFormat(0), 0x1u);
    EXPECT_EQ(UiArtQuadVertices({4, 4}, 0, nullptr, nullptr).size(), 12u);
}

TEST(UiArtSmallButton, TheImageOfEachState) {
    struct Case {
        bool enabled, underMouse, checked, pushed;
        uint32_t image;
    };
    for (const Case& c : {Case{true, false, false, false, 0}, Case{true, true, false, false, 1},
                          Case{true, false, true, false, 1}, Case{true, false, false, true, 1},
                          Case{false, true, true, true, 2}, Case{false, false, false, false, 2}})
        EXPECT_EQ(UiArtSmallButtonImage(c.enabled, c.underMouse, c.checked, c.pushed), c.image)
            << c.enabled << c.underMouse << c.checked << c.pushed;
}

class UiArtFramesTest : public ctltest::CtlTest {
protected:
    // The rectangles of the models handed to the device in the last frame
    // (the test archive has no art, so they may wait for their textures).
    std::vector<GrReadbackRect> Drawn() {
        std::vector<GrReadbackRect> rects;
        if (!GrReadbackFrames().empty())
            for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
                if (drawn.rect.right > drawn.rect.left)
                    rects.push_back(drawn.rect);
        return rects;
    }
    static bool Has(const std::vector<GrReadbackRect>& rects, float left, float bottom, float right, float top) {
        for (const GrReadbackRect& r : rects)
            if (std::abs(r.left - left) < 0.5f && std::abs(r.bottom - bottom) < 0.5f &&
                std::abs(r.right - right) < 0.5f && std::abs(r.top - top) < 0.5f)
                return true;
        return false;
    }
};

TEST_F(UiArtFramesTest, TheBulletSitsLeftOfItsFrame) {
    const FrameId item = Make(m_parent, UiArtBulletProc, 0, {100, 200}, {80, 20});
    Step();
    Step();
    EXPECT_TRUE(Has(Drawn(), 84, 188, 100, 204)) << "16 x 16 from (left - 16, bottom - 12)";
    FrameShow(item, 0);
    Step();
    EXPECT_FALSE(Has(Drawn(), 84, 188, 100, 204)) << "hidden: nothing";
}

TEST_F(UiArtFramesTest, ThePanelKeepsItsMarginsAndDrawsItsBorder) {
    const FrameId panel = Make(m_parent, UiArtPanelProc, 0, {10, 10}, {300, 200});
    FrameRect margins{};
    FrameGetMargins(&margins, panel);
    EXPECT_EQ(margins.left, 8);
    EXPECT_EQ(margins.top, 14);
    EXPECT_EQ(margins.right, 16);
    EXPECT_EQ(margins.bottom, 10);
    Step();
    Step();
    // The nine parts cover the panel's outer rectangle.
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const GrReadbackRect& r : Drawn()) {
        left = std::min(left, r.left);
        right = std::max(right, r.right);
        bottom = std::min(bottom, r.bottom);
        top = std::max(top, r.top);
    }
    EXPECT_NEAR(left, 10, 0.5f);
    EXPECT_NEAR(right, 310, 0.5f);
    EXPECT_NEAR(bottom, 10, 0.5f);
    EXPECT_NEAR(top, 210, 0.5f);
}

TEST_F(UiArtFramesTest, TheSmallButtonMeasuresThirtyTwoBySixteen) {
    const FrameId button = Make(m_parent, UiArtSmallButtonProc, 0, {40, 40}, {32, 16});
    FrameSize size{};
    FrameMeasure(&size, button, {500, 500});
    EXPECT_EQ(size.width, 32);
    EXPECT_EQ(size.height, 16);
    Step();
    Step();
    EXPECT_TRUE(Has(Drawn(), 40, 40, 72, 56));
    FrameDestroy(button);
    Step();
}

}  // namespace
