// The text control: plain and coded text, colour and flags, measuring.
#include "base/rtl/mem/array.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <string>

namespace ctltest {
namespace {

class CtlTextTest : public CtlTest {
protected:
    // The frame covers x 100 to 300 and y 100 to 150 in the parent, numbers the alignment test
    // relies on. A null param becomes a create word of 0, meaning no initial text.
    FrameId Text(uint32_t styles = 0, const CtlTextCreateParam* param = nullptr) {
        return Make(m_parent, CtlTextProc, styles, {100, 100}, {200, 50}, 0, reinterpret_cast<uintptr_t>(param));
    }
    // The string is copied out before the local array goes away. This relies on the control
    // answering with a terminator even when it has no text.
    std::u16string Get(FrameId id) {
        TArray<char16_t> text;
        CtlTextGetText(id, &text);
        return text.Ptr();
    }
    std::u16string GetCoded(FrameId id) {
        TArray<char16_t> text;
        CtlTextGetCodedText(id, &text);
        return text.Ptr();
    }
    // The address of the drawn object stands for one build of the text: the same address after a
    // Step means it was kept, another one means it was rebuilt. Null means no text is drawn.
    const void* TextObject(FrameId id) {
        for (const GrReadbackDrawn& drawn : DrawnIn(id))
            if (!drawn.text.empty())
                return drawn.object;
        return nullptr;
    }
};

TEST_F(CtlTextTest, PlainTextIsThereAtOnce) {
    FrameId text = Text();
    EXPECT_EQ(Get(text), u"");
    CtlTextSetText(text, u"Hello");
    EXPECT_EQ(Get(text), u"Hello");
    // Both getters read from the start of the same array for a plain text.
    EXPECT_EQ(GetCoded(text), u"Hello") << "a plain text is its own coded text";
    Step();
    EXPECT_EQ(TextsIn(text), (std::vector<std::u16string>{u"Hello"}));
    EXPECT_TRUE(m_notes.empty());
    // Setting and clearing nothing makes this call a pure read of the flags, which OnCreate
    // cleared.
    EXPECT_EQ(FrameSetMouseFlags(text, 0, 0), 0u) << "mouse-transparent";
}

TEST_F(CtlTextTest, CodedTextIsEmptyUntilDecodedThenNotifies) {
    CTextSourceFake strings;
    strings.SetString(0, 9, u"Welcome");
    strings.SetString(1, 9, u"Bienvenue");
    // Deferred, the source holds its answers until Pump, which opens the gap in which the control
    // has a coded text but nothing to show.
    strings.SetDeferred(true);
    CtlTextCreateParam param{TextEncodeId(9)};
    FrameId text = Text(0, &param);
    EXPECT_EQ(Get(text), u"");
    EXPECT_EQ(GetCoded(text), std::u16string(TextEncodeId(9)));
    Step();
    EXPECT_TRUE(TextsIn(text).empty());
    strings.Pump();
    EXPECT_EQ(Get(text), u"Welcome");
    // The 0 is the cookie SetCoded passes with its request.
    EXPECT_EQ(m_notes, (std::vector<Note>{{text, CTLTEXT_NOTIFY_DECODED, 0}}));
    Step();
    EXPECT_EQ(TextsIn(text), (std::vector<std::u16string>{u"Welcome"}));

    // A language change decodes again with the message's second word as
    // the cookie; a plain text would stay.
    m_notes.clear();
    // The language is switched before the frames hear of it, because the control asks for the new
    // decoding while handling that message.
    TextSetLanguage(1);
    FrameSetLanguage(1, 3);   // bit 0: the fonts stay; bit 1: the word is 1
    // The old translation is dropped at once and not shown until the new one arrives.
    EXPECT_EQ(Get(text), u"");
    strings.Pump();
    EXPECT_EQ(Get(text), u"Bienvenue");
    EXPECT_EQ(m_notes, (std::vector<Note>{{text, CTLTEXT_NOTIFY_DECODED, 1}}));
    // The language is shared beyond this test, so it goes back to 0 for the tests that follow.
    TextSetLanguage(0);
    TextReleaseBuffers();
}

TEST_F(CtlTextTest, TheSameColourOrFlagsAgainDoNotRedraw) {
    FrameId text = Text();
    CtlTextSetText(text, u"Hello");
    CtlTextSetColor(text, 0xFF102030);
    Step();
    const void* before = TextObject(text);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(CtlTextGetColor(text), 0xFF102030u);
    CtlTextSetColor(text, 0xFF102030);
    // Flags start at 0, so this first call already counts as no change.
    CtlTextSetTextFlags(text, 0);
    Step();
    EXPECT_EQ(TextObject(text), before);
    CtlTextSetColor(text, 0xFF405060);
    // The rebuild happens in the step, not in the setter, so each comparison needs one before it.
    Step();
    EXPECT_NE(TextObject(text), before);
    before = TextObject(text);
    CtlTextSetTextFlags(text, 1);
    Step();
    EXPECT_NE(TextObject(text), before);
}

TEST_F(CtlTextTest, MeasureTable) {
    FrameId probe = Text();
    const float h = FrameGetTextStyleHeight(probe);
    // The room is large enough that "Hello" is measured at its natural size, which the control
    // must then match.
    const FrameRect room{0, 0, 100000, 100000};
    FrameSize hello{};
    FrameMeasureText(&hello, probe, u"Hello", uint32_t(-1), &room, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    struct Case {
        const char* name;
        uint32_t styles;
        const char16_t* text;
        FrameSize expected;
    };
    const Case cases[] = {
        {"no text", 0, nullptr, {0, 0}},
        {"no text, single line: one line high", CTLTEXT_STYLE_SINGLE_LINE, nullptr, {0, h}},
        {"a text", 0, u"Hello", hello},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId text = Text(c.styles);
        if (c.text)
            CtlTextSetText(text, c.text);
        FrameSize size{};
        // The limits here are 0 by 0, yet the text case expects the size found with ample room: a
        // zero limit must not squeeze the text.
        FrameMeasure(&size, text, {0, 0});
        EXPECT_FLOAT_EQ(size.width, c.expected.width);
        EXPECT_FLOAT_EQ(size.height, c.expected.height);
        FrameDestroy(text);
    }
}

TEST_F(CtlTextTest, AlignmentStylesPlaceTheText) {
    struct Case {
        const char* name;
        uint32_t styles;
        bool right;    // the text ends at the right edge
        bool bottom;   // the text sits on the bottom edge
    };
    // y grows upward, so the bottom edge is at 100 and the top edge at 150.
    const Case cases[] = {
        {"top left", 0, false, false},
        {"right", CTLTEXT_STYLE_RIGHT, true, false},
        {"bottom", CTLTEXT_STYLE_BOTTOM, false, true},
        {"right and bottom", CTLTEXT_STYLE_RIGHT | CTLTEXT_STYLE_BOTTOM, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId text = Text(c.styles);
        CtlTextSetText(text, u"Hi");
        Step();
        std::vector<GrReadbackDrawn> drawn = DrawnIn(text);
        ASSERT_EQ(drawn.size(), 1u);
        // Each edge is compared with a bool, so the test also fails when a text touches an edge it
        // should not. This works because "Hi" is smaller than the 200 by 50 frame; a text filling
        // it would touch both sides.
        EXPECT_EQ(drawn[0].rect.right == 300, c.right) << drawn[0].rect.right;
        EXPECT_EQ(drawn[0].rect.left == 100, !c.right);
        EXPECT_EQ(drawn[0].rect.bottom == 100, c.bottom) << drawn[0].rect.bottom;
        EXPECT_EQ(drawn[0].rect.top == 150, !c.bottom);
        FrameDestroy(text);
    }
}

TEST_F(CtlTextTest, TheModelVariantDrawsInTheModelColour) {
    FrameId text = Text(CTLTEXT_STYLE_MODEL);
    CtlTextSetText(text, u"Gold");
    Step();
    const void* before = TextObject(text);
    ASSERT_NE(before, nullptr);
    // White is the colour a model control starts with, so even this first call must leave the
    // built text alone.
    CtlTextSetModelColor(text, 0xFFFFFFFF);
    Step();
    EXPECT_EQ(TextObject(text), before) << "the same colour again changes nothing";
    CtlTextSetModelColor(text, 0xFFFFD700);
    Step();
    EXPECT_NE(TextObject(text), before);
    FrameId plain = Text();
    // A control made without the style has no model colour to set, so the message asserts before
    // it touches the object.
    EXPECT_ASSERT(CtlTextSetModelColor(plain, 0xFF000000), "CTLTEXT_STYLE_MODEL");
}

}  // namespace
}  // namespace ctltest
