// The target window as a player sees it: a chosen foe at 60 % health under
// the tooltip chrome with its close button, its name line and a status dot,
// drawn through the real front end and the Direct3D 9 back end on the
// OpenGL renderer with generated art, compared with a golden image.
#include "engine/agentview/agentview_testing.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_rectcontent.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "testing/zv_test.h"
#include "ui/game/gmview.h"
#include "ui/game/target/gmtarget.h"
#include "ui/game/target/gmtargetworld.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/uimsg.h"

#include <string>
#include <vector>

namespace gmtargetgolden {

constexpr uint32_t IMAGE_W = 512, IMAGE_H = 128;
constexpr uint32_t FOE = 7;

using uigolden::s_inTurn;
using uigolden::SCREEN_H;

// The name line and the status dot belong to other windows; the scene
// draws stand-ins: the foe's name, and a green dot.
int32_t NameStandIn(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const FrameRect rect{0, 0, paint->width, paint->height};
        const std::u16string name = u"Vessa Orn";
        FrameAddTextContent(hdr->frameId, name.c_str(), uint32_t(name.size()), &rect, FRAME_TEXT_VCENTER, 0,
                            0xFFFFFFFF, nullptr, nullptr, 0);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(msg)->size = {120, 16};
        return 0;
    }
    // No look of its own beyond the text.
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

int32_t DotStandIn(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const FrameRect rect{2, 2, paint->width - 2, paint->height - 2};
        if (rect.right > rect.left && rect.top > rect.bottom)
            FrameAddRectContent(hdr->frameId, &rect, 0xFF40D040, 0, nullptr);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(msg)->size = {12, 12};
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

// The close button's three states and the party marker's: plain squares.
std::vector<uint32_t> Squares(uint32_t width, uint32_t height, const std::vector<uint32_t>& colors) {
    std::vector<uint32_t> argb(size_t(width) * height);
    const uint32_t side = height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t index = x / side;
            const uint32_t inX = x % side;
            const bool edge = inX < 2 || inX >= side - 2 || y < 2 || y >= height - 2;
            const bool cross = inX == y || inX + y == side - 1 || inX + 1 == y || inX + y == side;
            argb[size_t(y) * width + x] =
                index < colors.size() ? (edge || cross ? colors[index] : 0x00000000) : 0x00000000;
        }
    return argb;
}

class GmTargetGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        art.push_back({293019, 64, 16, Squares(64, 16, {0xFFC8B080, 0xFFFFE0A0, 0xFF806040})});
        art.push_back({301080, 128, 32, Squares(128, 32, {0xFF4080FF, 0xFF40C0FF, 0xFF2040A0})});
        return art;
    }
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{4, u"%num1%"}, {8, u"%str1%"}};
    }
    GlImage NextFrame() { return UiGoldenTest::NextFrame(IMAGE_W, IMAGE_H); }

    // The foe at 60 % health, its name line drawn by `nameProc`, targeted in
    // the window as the game view makes it (the style of the HUD's target
    // status: a name line, a status dot and the health bar), and the frame
    // once the art files have loaded (they are polled every few frames).
    GlImage TargetedFoe(FrameProc nameProc, FrameId* window) {
        s_nameProc = nameProc;
        InTurn([] {
            AvFakeAddAgent({FOE});
            GmViewRegisterProc("GmAgentNameLabelProc", s_nameProc);
            GmViewRegisterProc("GmStatusDotProc", DotStandIn);
            GmTargetWorld world;
            world.health = [](uint32_t agent, GmAgentSnapshot* out) {
                if (agent != FOE)
                    return false;
                *out = {0.6f, 480, 0, 1, 0};
                return true;
            };
            GmTargetSetWorld(&world);
        });
        InTurn([window] {
            *window = FrameCreate(0, 0, 111, GmAgentSelectionProc, 0, u"Target");
            FrameSetRect(*window, {16, SCREEN_H - 16 - 72}, {360, 72});
            AvSelectSetTarget(FOE);
        });
        EXPECT_NE(*window, 0u);
        for (int i = 0; i < 70; ++i)
            Step();
        return NextFrame();
    }
    void EndTarget(FrameId window) {
        InTurn([window] {
            FrameDestroy(window);
            GmTargetSetWorld(nullptr);
            GmViewClearProcs();
            CharCliSetFake(nullptr);
            AvFakeReset();
        });
    }

private:
    static inline FrameProc s_nameProc = nullptr;
};

TEST_F(GmTargetGoldenTest, TheTargetWindowAtSixtyPercentHealth) {
    InTurn([] { AvFakeReset(); });
    FrameId window = 0;
    const GlImage image = TargetedFoe(NameStandIn, &window);
    GlExpectGolden("ui_target_window", image);
    EndTarget(window);
}

// The real name line over the bar: only its text is drawn, the bar shows
// through around it (the line once painted a black band over the bar's
// middle, from its full width and height of background).
TEST_F(GmTargetGoldenTest, TheNameLineLetsTheHealthBarShowThrough) {
    static std::u16string s_name;
    InTurn([] {
        AvFakeReset();
        s_name = TextEncode(8, TEXT_PARAM_LITERAL_FIRST, u"Vessa Orn", 0u);
        static CharCliFake s_names{};
        s_names.agentGetName = [](uint32_t agent) -> const char16_t* { return agent == FOE ? s_name.c_str() : nullptr; };
        CharCliSetFake(&s_names);
    });
    FrameId window = 0;
    const GlImage image = TargetedFoe(GmAgentNameLabelProc, &window);
    // The bar (as in the golden picture above) runs over x 25..351 and y
    // 30..74; its fill, 60 %, ends at x 221. Right of the name, across the
    // bar's whole height, the fill is light and the empty part the bar's
    // dark blue-grey, never black.
    uint32_t black = 0, light = 0, dark = 0;
    for (uint32_t y = 36; y <= 72; y += 2) {
        for (uint32_t x = 120; x <= 340; x += 4) {
            if (x >= 212 && x <= 228)
                continue;   // the fill's edge
            const uint32_t rgb = image.At(x, y) & 0xFFFFFF;
            const uint32_t blue = rgb & 0xFF;
            if (rgb == 0)
                ++black;
            else if (x < 212 && blue >= 0xB0)
                ++light;
            else if (x > 228 && blue >= 0x20 && blue < 0x70)
                ++dark;
            else
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << rgb;
        }
    }
    EXPECT_EQ(black, 0u);
    EXPECT_GT(light, 0u);
    EXPECT_GT(dark, 0u);
    EndTarget(window);
}

// The letterbox on a 16:10 screen during a cinematic: the black bars crop
// the picture towards 1.85:1, the Skip button stands at the right of the
// bottom bar with the vote count, and a subtitle is centred in the bar.
class GmLetterboxGoldenTest : public GmTargetGoldenTest {
protected:
    static constexpr uint32_t WIDE_W = 1024, WIDE_H = 640;
    std::pair<uint32_t, uint32_t> ScreenSize() const override { return {WIDE_W, WIDE_H}; }
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{8, u"%str1%"}, {755, u"Skip"}, {756, u"%num1% of %num2%"}};
    }
};

// The world behind the bars: a sky over a meadow, so that the bars show.
int32_t WorldStandIn(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const FrameRect sky{0, paint->height, paint->width, paint->height * 0.45f};
        const FrameRect meadow{0, paint->height * 0.45f, paint->width, 0};
        FrameAddRectContent(hdr->frameId, &sky, 0xFF6A9AD0, 0, nullptr);
        FrameAddRectContent(hdr->frameId, &meadow, 0xFF4E8A3A, 0, nullptr);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

TEST_F(GmLetterboxGoldenTest, TheLetterboxAtSixteenByTenWithASubtitleAndTheSkipButton) {
    FrameId world = 0, box = 0;
    std::u16string line;
    InTurn([&] {
        // Both cover the UI, whose units need not be the screen's pixels.
        float w = 0, h = 0;
        FrameGetUiSize(&w, &h);
        world = FrameCreate(0, 0, 2, WorldStandIn, 0, nullptr);
        FrameSetRect(world, {0, 0}, {w, h});
        box = FrameCreate(0, 128, 1, GmCinematicEffectsProc, 0, nullptr);
        FrameSetRect(box, {0, 0}, {w, h});
        FrameSetPriority(box, 1);
    });
    ASSERT_TRUE(world && box);
    InTurn([&] {
        FrameBroadcastMsg(UI_MSG_CINEMATIC_START, UiMsgWord(1), nullptr);
        UiMsgCinematicSkipVotes votes{2, 5};
        FrameBroadcastMsg(UI_MSG_CINEMATIC_SKIP_VOTES, &votes, nullptr);
        line = TextEncode(8, TEXT_PARAM_LITERAL_FIRST, u"The gate stands open at last.", 0);
        UiMsgCinematicText subtitle{line.c_str(), 30000};
        FrameBroadcastMsg(UI_MSG_CINEMATIC_TEXT, &subtitle, nullptr);
    });
    for (int i = 0; i < 70; ++i)
        Step();
    // The bars' height for 16:10: (640 - 1024 / 1.85) / 2 is 43.2.
    EXPECT_NEAR(GmCinematicBarHeight(float(WIDE_W), float(WIDE_H)), 43.24f, 0.01f);
    const GlImage image = UiGoldenTest::NextFrame(WIDE_W, WIDE_H);
    // Black at the top and bottom rows, the world between them.
    EXPECT_EQ(image.At(WIDE_W / 2, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.At(10, WIDE_H - 3) & 0xFFFFFF, 0u);
    EXPECT_NE(image.At(WIDE_W / 2, WIDE_H / 2) & 0xFFFFFF, 0u);
    GlExpectGolden("ui_letterbox_16_10", HalfSize(image));
    InTurn([&] {
        FrameBroadcastMsg(UI_MSG_CINEMATIC_END, nullptr, nullptr);
        FrameDestroy(box);
        FrameDestroy(world);
    });
}

}  // namespace gmtargetgolden
