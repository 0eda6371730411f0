// The developer dialogs: the sound tuning values and their roll-off, the
// category levels kept across reopening, and the style sheet's words.
#include "ui/dialog/options/dlgoptions_fixture.h"

#include "base/rtl/mem/array.h"
#include "engine/controls/ctltext.h"
#include "engine/sound/sndmain.h"
#include "ui/dialog/options/dlgdev.h"

namespace {

using optionstest::OptionsTest;

// Checks the sound tuning dialog through its child controls, and the style sheet through the text
// it builds. The fixture resets the tuning table before and after each test, because levels and
// tuning values live outside the dialog and would otherwise carry over. The sound tests send
// slider notifications by hand, then read the labels back or ask the sound engine for its range.
// The style sheet tests open no dialog and look for lines within the returned string.
class DlgDevSoundTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        DlgDevSoundResetForTesting();
        uigametest::UiGameRegisterCounter("DlgDevSound s_instance", DlgDevSoundInstanceCounter());
    }
    void TearDown() override {
        // The frame is destroyed before the base teardown; the validity check covers a test that
        // has already destroyed its dialog.
        if (m_dialog && FrameIsValid(m_dialog))
            FrameDestroy(m_dialog);
        m_dialog = 0;
        DlgDevSoundResetForTesting();
        OptionsTest::TearDown();
    }
    FrameId OpenSound() {
        m_dialog = FrameCreate(0, 32, 16, DlgDevSoundProc, 0, nullptr);
        FrameAddClass(m_dialog, UiCtlDlgProc, 0x41);
        Step();
        return m_dialog;
    }
    // Gives a label's coded text in readable form, which is why literal strings appear below as
    // #8("...").
    std::u16string TextOf(int32_t code) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(m_dialog, code), &coded);
        return uigametest::UiGameTextOf(coded.Ptr());
    }
    FrameId m_dialog = 0;
};

TEST_F(DlgDevSoundTest, TheStartValuesAndNoRollOffUntilASliderMoves) {
    OpenSound();
    EXPECT_EQ(TextOf(2), u"#8(\"1.00\")");
    EXPECT_EQ(TextOf(5), u"#8(\"30%\")");
    EXPECT_EQ(TextOf(8), u"#8(\"1200%\")");
    EXPECT_EQ(TextOf(11), u"#8(\"90'\")");
    // Both distances derive from the default distance of 90: 90 * 0.30 = 27 and 90 * 12 = 1080.
    EXPECT_EQ(TextOf(12), u"#8(\"DefMinDist: 27.00'\")");
    EXPECT_EQ(TextOf(13), u"#8(\"DefMaxDist: 1080.00'\")");
    EXPECT_EQ(TextOf(14), u"#8(\"default\")");
    // Each category takes three child codes from 14 on: name, slider and level text. Row 22, the
    // last of 23, has its name at 14 + 66 = 80.
    EXPECT_EQ(TextOf(14 + 3 * 22), u"#8(\"speech\")");
    FrameSize size{};
    FrameGetRects(m_dialog, nullptr, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.width, 404);
}

// Moving only the default distance to 1 hands (1.0, 0.3, 12.0, 12.0) to the
// sound engine and shows 0.30 and 12.00.
TEST_F(DlgDevSoundTest, TheDefaultDistanceSlider) {
    OpenSound();
    Notify(FrameGetChild(m_dialog, 10), CTL_SLIDER_NOTIFY_CHANGED, 1);
    EXPECT_EQ(TextOf(11), u"#8(\"1'\")");
    EXPECT_EQ(TextOf(12), u"#8(\"DefMinDist: 0.30'\")");
    EXPECT_EQ(TextOf(13), u"#8(\"DefMaxDist: 12.00'\")");
    // The engine hears up to the default distance times the maximum factor.
    EXPECT_FLOAT_EQ(SndGetAudibleRangeSquared(), (12.0f * 12.0f) * (12.0f * 12.0f));
}

TEST_F(DlgDevSoundTest, CategoryLevelsAndTuningOutliveTheDialog) {
    OpenSound();
    // The cast through intptr_t keeps the sign of -1200 in the unsigned parameter.
    Notify(FrameGetChild(m_dialog, 15 + 3 * 5), CTL_SLIDER_NOTIFY_CHANGED, uintptr_t(intptr_t(-1200)));
    // The slider counts in hundredths, so 250 reads as 2.50.
    Notify(FrameGetChild(m_dialog, 1), CTL_SLIDER_NOTIFY_CHANGED, 250);
    EXPECT_EQ(DlgDevSoundGetLevel(5), -1200);
    EXPECT_EQ(TextOf(16 + 3 * 5), u"#8(\"-1200\")");
    FrameDestroy(m_dialog);
    Step();
    OpenSound();
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(m_dialog, 15 + 3 * 5)), -1200);
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(m_dialog, 1)), 250);
    EXPECT_EQ(TextOf(2), u"#8(\"2.50\")");
    EXPECT_EQ(DlgDevSoundCategory(5).id, 0x36B2355Fu);
}

TEST(DlgDevText, EachStyleIsDescribedWithItsFontEffectsColourAndHeight) {
    const std::u16string body = DlgDevTextDescribeStyle(0);
    EXPECT_NE(body.find(u"    * Style: BODY (0)\n"), std::u16string::npos) << std::string(body.begin(), body.end());
    EXPECT_NE(body.find(u"    * Effects: "), std::u16string::npos);
    EXPECT_NE(body.find(u"    * Color (RGB): 0x"), std::u16string::npos);
    EXPECT_NE(body.find(u"    * Height: "), std::u16string::npos);
    // A style without a known name is still described, with a question mark before its number.
    const std::u16string unknown = DlgDevTextDescribeStyle(14);
    EXPECT_NE(unknown.find(u"    * Style: ? (14)\n"), std::u16string::npos);
}

TEST(DlgDevText, EffectsAndColourAsTheSheetWritesThem) {
    // The effects are bits: 0x11 is Bold (0x1) with Shadow (0x10). In 0x201 the bit 0x200 has no
    // name and gives the question mark, and zero gets no bracketed list.
    const struct {
        uint32_t effects;
        const char16_t* line;
    } cases[] = {
        {0x11, u"    * Effects: 0x11 (Bold, Shadow)\n"},
        {0, u"    * Effects: 0\n"},
        {0x100, u"    * Effects: 0x100 (Underline)\n"},
        {0x201, u"    * Effects: 0x201 (Bold, ?)\n"},
    };
    for (const auto& c : cases) {
        // Styles and fonts are numbered separately: style 9 and font 6 share one name.
        const std::u16string text = DlgDevTextDescribe({9, 6, c.effects, 255, 8, 0, 12.0f});
        EXPECT_NE(text.find(c.line), std::u16string::npos) << std::string(text.begin(), text.end());
        EXPECT_NE(text.find(u"    * Style: BANNER_SUB (9)\n    * Font: BANNER_SUB (6)\n"), std::u16string::npos);
        EXPECT_NE(text.find(u"    * Color (RGB): 0xFF80 (255, 8, 0)\n"), std::u16string::npos);
        EXPECT_NE(text.find(u"    * Height: 12.0\n\n"), std::u16string::npos);
    }
}

}  // namespace
