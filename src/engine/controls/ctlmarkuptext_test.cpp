// The markup text control: decoding, drawing and measuring, live links and
// images inside links, the parent's edits and the link texts.
#include "base/rtl/mem/array.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <string>
#include <vector>

namespace ctltest {
namespace {

// Drives the markup text control through its public calls and checks what it draws, which child
// frames it makes and what it tells its parent. Each test gives a fake string source the markup
// for one id, makes a control from the coded form of that id, and then lets the text arrive. The
// source is deferred, so there is a stretch before Decode in which the control exists with no
// text, and several tests use it to check the empty state or to change settings first. Results are
// read back from the drawn texts, the child frames by code, and the notes recorded in m_notes.
constexpr TextStringId MARKUP_ID = 9;

// The string source is made after the base fixture is up and dropped before the base is taken
// down. TearDown also releases the text buffers in between, while the base fixture still stands.
class CtlTextMlTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_strings = std::make_unique<CTextSourceFake>();
        // Deferred strings are held until Pump. Without this the checks for an empty text before
        // Decode would have no such moment to look at.
        m_strings->SetDeferred(true);
    }
    void TearDown() override {
        m_strings.reset();
        TextReleaseBuffers();
        CtlTest::TearDown();
    }

    // A control of styles showing markup once decoded.
    FrameId Markup(const std::u16string& markup, uint32_t styles = 0, FrameSize size = {300, 200}) {
        // The string is set before the control is made, so it is there when the control asks for
        // the id. Every call writes the same id, so a second call in one test replaces the markup
        // of the first.
        m_strings->SetString(MARKUP_ID, markup);
        // The parameter lives on this stack frame and is gone when Markup returns, so the control
        // has to take what it needs from it while it is being created.
        CtlTextMlCreateParam param{TextEncodeId(MARKUP_ID)};
        FrameId id = Make(m_parent, CtlTextMlProc, styles, {100, 100}, size, 0, reinterpret_cast<uintptr_t>(&param));
        return id;
    }
    // The order matters: Pump delivers the waiting strings, and the step after it lets the control
    // act on them. Tests that look at child frames mostly take one more step first.
    void Decode() {
        m_strings->Pump();
        Step();
    }
    std::u16string Get(FrameId id) {
        TArray<char16_t> text;
        CtlTextMlGetText(id, &text);
        // Building the string from a bare pointer relies on the control returning a terminated
        // array, even when the text is still empty.
        return text.Ptr();
    }
    // Finds direct children by their code. The tests below expect 0 for an image outside a link, 1
    // for an image inside one and 2 for a link's text button.
    std::vector<FrameId> Children(FrameId id, int32_t code) {
        std::vector<FrameId> found;
        for (FrameId child = FrameGetRelative(id, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(id, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetCode(child) == code)
                found.push_back(child);
        return found;
    }
    std::vector<Note> NotesOf(uint32_t notifyId) {
        std::vector<Note> found;
        for (const Note& note : m_notes)
            if (note.notifyId == notifyId)
                found.push_back(note);
        return found;
    }

    std::unique_ptr<CTextSourceFake> m_strings;
};

TEST_F(CtlTextMlTest, NothingUntilDecodedThenTheMarkupIsDrawn) {
    FrameId ctl = Markup(u"<b>Hello</b> <c=@Warning>world</c>");
    Step();
    EXPECT_EQ(Get(ctl), u"");
    EXPECT_TRUE(TextsIn(ctl).empty());
    FrameSize size{};
    FrameMeasure(&size, ctl, {300, 200});
    EXPECT_EQ(size.height, 0) << "nothing to measure";
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(ctl, &coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(MARKUP_ID)));

    Decode();
    EXPECT_EQ(Get(ctl), u"<b>Hello</b> <c=@Warning>world</c>");
    EXPECT_EQ(NotesOf(CTL_TEXTML_NOTIFY_DECODED), (std::vector<Note>{{ctl, CTL_TEXTML_NOTIFY_DECODED, 0}}));
    // The lone space is a run of its own because it lies between the bold and the coloured text
    // and shares the format of neither.
    EXPECT_EQ(TextsIn(ctl), (std::vector<std::u16string>{u"Hello", u" ", u"world"}));
    FrameMeasure(&size, ctl, {300, 200});
    EXPECT_GT(size.width, 0);
    EXPECT_EQ(size.height, FrameGetTextStyleHeight(ctl));
    EXPECT_EQ(FrameSetMouseFlags(ctl, 0, 0), 0u) << "the control itself ignores the mouse";
}

TEST_F(CtlTextMlTest, LiteralArgumentsAreNeverReadAsMarkup) {
    // Both returns must deduce the same type, hence 0u. A text that was not drawn fails the test
    // here, so two missing texts cannot pass as having equal colours.
    auto textColour = [this](FrameId id, const std::u16string& text) {
        for (const GrReadbackDrawn& drawn : DrawnIn(id))
            if (drawn.text == text)
                return drawn.color;
        ADD_FAILURE() << "not drawn";
        return 0u;
    };
    // A player's name holding markup is drawn as it stands.
    m_strings->SetString(MARKUP_ID, u"Hi %str1%!");
    CtlTextMlCreateParam param{TextEncode(MARKUP_ID, TEXT_PARAM_LITERAL_FIRST, u"<c=#FF0000>x</c>", 0)};
    FrameId named = Make(m_parent, CtlTextMlProc, 0, {100, 400}, {300, 200}, 0, reinterpret_cast<uintptr_t>(&param));
    Decode();
    Step();
    EXPECT_EQ(TextsIn(named), (std::vector<std::u16string>{u"Hi ", u"<c=#FF0000>x</c>", u"!"}));
    EXPECT_EQ(textColour(named, u"<c=#FF0000>x</c>"), textColour(named, u"Hi "));

    // The same markup in the string itself formats.
    FrameId formatted = Markup(u"Hi <c=#FF0000>x</c>!");
    Decode();
    Step();
    EXPECT_EQ(TextsIn(formatted), (std::vector<std::u16string>{u"Hi ", u"x", u"!"}));
    EXPECT_NE(textColour(formatted, u"x"), textColour(formatted, u"Hi "));
}

TEST_F(CtlTextMlTest, LiveLinksAreButtonsThatReportTheirAnchor) {
    // The second link has no anchor id on purpose, to pin down what a click on it reports.
    FrameId ctl = Markup(u"Go <a=5 text=shop>to the shop</a>, or <a>elsewhere</a>.", CTL_TEXTML_STYLE_LINKS);
    Decode();
    // After decoding the links' texts are collected and reported.
    ASSERT_EQ(NotesOf(CTL_TEXTML_NOTIFY_LINKS).size(), 1u);
    Step();
    std::vector<FrameId> buttons = Children(ctl, 2);
    ASSERT_EQ(buttons.size(), 2u);
    // The link text is drawn by the buttons (children, drawn after the
    // control's own text), not by the control.
    EXPECT_EQ(TextsIn(ctl), (std::vector<std::u16string>{u"Go ", u", or ", u".", u"to the shop", u"elsewhere"}));
    char16_t text[64];
    CtlTextMlGetLinkText(ctl, 5, text, 64);
    EXPECT_EQ(std::u16string(text), u"to the shop");
    CtlTextMlGetLinkParamText(ctl, 5, text, 64);
    EXPECT_EQ(std::u16string(text), u"shop");
    CtlTextMlGetLinkText(ctl, 6, text, 64);
    EXPECT_EQ(std::u16string(text), u"") << "no such anchor";

    m_notes.clear();
    Click(buttons[0]);
    Click(buttons[1]);
    // A link without an id reports -1. The expected value goes through uint32_t first, so with
    // 64-bit pointers it is 0x00000000FFFFFFFF and not a sign-extended value with all bits set.
    EXPECT_EQ(NotesOf(CTL_TEXTML_NOTIFY_LINK_CLICK),
              (std::vector<Note>{{ctl, CTL_TEXTML_NOTIFY_LINK_CLICK, 5},
                                 {ctl, CTL_TEXTML_NOTIFY_LINK_CLICK, uintptr_t(uint32_t(-1))}}));
}

TEST_F(CtlTextMlTest, TheCollectedLinksNameAnchorAndText) {
    // The text is copied into a string because the pointer in the notification is only good until
    // the next decode.
    struct Seen {
        int32_t anchorId;
        std::u16string text;
    };
    std::vector<Seen> seen;
    RecOn(0, FRAME_MSG_CHILD_NOTIFY, [&seen](const FrameMsgHdr* hdr, void* msg, void* out) {
        const auto* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId == CTL_TEXTML_NOTIFY_LINKS) {
            const auto* links = static_cast<const CtlTextMlLinks*>(note->out);
            for (uint32_t i = 0; i < links->count; ++i)
                seen.push_back({links->links[i].anchorId, links->links[i].text});
        }
        return FrameCallBaseProc(hdr, msg, out);
    });
    // The bold part splits the second link into two runs, so two links give three entries: "one",
    // "t" and "wo".
    Markup(u"<a=1>one</a> and <a=2>t<b>wo</b></a>", CTL_TEXTML_STYLE_LINKS);
    Decode();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].anchorId, 1);
    EXPECT_EQ(seen[0].text, u"one");
    EXPECT_EQ(seen[1].text, u"t");
    EXPECT_EQ(seen[2].anchorId, 2);
    EXPECT_EQ(seen[2].text, u"wo");
}

TEST_F(CtlTextMlTest, ALinkBrokenOverTwoLinesIsTwoButtons) {
    FrameId ctl = Markup(u"<a=3>aaaa bbbb cccc dddd</a>", CTL_TEXTML_STYLE_LINKS, {1, 200});
    Decode();
    // Narrow enough for one word a line.
    FrameSize narrow{};
    FrameRect room{0, 0, 1000, 100};
    FrameMeasureText(&narrow, ctl, u"aaaa", uint32_t(-1), &room, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    // One and a half times the width of "aaaa" holds one four-letter word but not two, so the link
    // breaks after each word whatever the font measures.
    FrameSetRect(ctl, {100, 100}, {narrow.width * 1.5f, 200});
    Step();
    std::vector<FrameId> buttons = Children(ctl, 2);
    ASSERT_EQ(buttons.size(), 4u);
    char16_t text[64];
    CtlTextMlGetLinkText(ctl, 3, text, 64);
    // The spaces at the line breaks belong to no button, so the joined text is sixteen letters
    // with none between the words.
    EXPECT_EQ(std::u16string(text), u"aaaabbbbccccdddd");
    // Seven units are six letters and the terminator: all of "aaaa" and two letters of the second
    // button, which shows that the limit holds across the join.
    CtlTextMlGetLinkText(ctl, 3, text, 7);
    EXPECT_EQ(std::u16string(text), u"aaaabb") << "at most the buffer";
    m_notes.clear();
    // A button from the middle of the link must report the same anchor as the whole.
    Click(buttons[2]);
    EXPECT_EQ(NotesOf(CTL_TEXTML_NOTIFY_LINK_CLICK), (std::vector<Note>{{ctl, CTL_TEXTML_NOTIFY_LINK_CLICK, 3}}));
}

TEST_F(CtlTextMlTest, WithoutLiveLinksLinksArePlainText) {
    FrameId ctl = Markup(u"<c=#102030>see <a=5>here</a></c>");
    Decode();
    Step();
    EXPECT_TRUE(Children(ctl, 2).empty());
    // The link still starts a run of its own, though no button is made for it.
    EXPECT_EQ(TextsIn(ctl), (std::vector<std::u16string>{u"see ", u"here"}));
    EXPECT_TRUE(NotesOf(CTL_TEXTML_NOTIFY_LINKS).empty());
}

TEST_F(CtlTextMlTest, ImagesAreChildrenAndAnImageInALinkClicks) {
    const char16_t* const files[] = {u"icon.tga"};
    // Made without a create parameter, so the coded text and the image list arrive together by
    // message.
    FrameId ctl = Make(m_parent, CtlTextMlProc, CTL_TEXTML_STYLE_LINKS, {100, 100}, {300, 200});
    // Both tags use image 0. The sizes differ, so the width of 30 checked below proves that the
    // child with code 1 is the one inside the link.
    m_strings->SetString(MARKUP_ID, u"<img=0 size=(20,20)>text<a=5><img=0 size=(30,30) halign=right></a>");
    CtlTextMlSetCodedTextImages(ctl, TextEncodeId(MARKUP_ID), 1, files);
    Decode();
    Step();
    ASSERT_EQ(Children(ctl, 0).size(), 1u);
    std::vector<FrameId> linked = Children(ctl, 1);
    ASSERT_EQ(linked.size(), 1u);
    FrameSize size{};
    FrameGetRects(linked[0], nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size.width, 30);
    m_notes.clear();
    MouseToCentre(linked[0]);
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_EQ(NotesOf(CTL_TEXTML_NOTIFY_LINK_CLICK), (std::vector<Note>{{ctl, CTL_TEXTML_NOTIFY_LINK_CLICK, 5}}));
}

TEST_F(CtlTextMlTest, TheSameValueAgainDoesNotLayOutAgain) {
    FrameId ctl = Markup(u"<a=1>link</a>", CTL_TEXTML_STYLE_LINKS);
    Decode();
    Step();
    // The frame ids are kept to tell a rebuild from no change: buttons that are made again come
    // back with other ids.
    std::vector<FrameId> before = Children(ctl, 2);
    ASSERT_EQ(before.size(), 1u);
    CtlTextMlSetLinkColor(ctl, 0xFF64BEEB);   // the default
    CtlTextMlSetTextFlags(ctl, 0);
    Step();
    EXPECT_EQ(Children(ctl, 2), before) << "the buttons were not made again";
    CtlTextMlSetLinkColor(ctl, 0xFF112233);
    Step();
    std::vector<FrameId> after = Children(ctl, 2);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after, before);
    uint32_t colour = 0;
    // The colour is written through the message argument here, not through out, which is null.
    FrameSendMsg(after[0], CTL_TEXT_BTN_MSG_GET_COLOR, &colour, nullptr);
    EXPECT_EQ(colour, 0xFF112233u);
}

TEST_F(CtlTextMlTest, TheParentMayEditTheDecodedText) {
    int edits = 0;
    RecOn(0, FRAME_MSG_CHILD_NOTIFY, [&edits](const FrameMsgHdr* hdr, void* msg, void* out) {
        const auto* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId == CTL_TEXTML_NOTIFY_PARENT_EDIT) {
            auto* text = static_cast<TArray<char16_t>*>(note->out);
            // The count is added as a single digit, '0' + 1 giving '1', so it reads properly up to
            // nine edits.
            std::u16string edited = std::u16string(text->Ptr()) + u" edited " + char16_t(u'0' + ++edits);
            // The array is rewritten in place after its old content was copied into edited. The
            // zero added at the end is needed, since the text is read back as a terminated string.
            text->SetCount(0);
            for (char16_t c : edited)
                text->Add(c);
            text->Add(0);
        }
        return FrameCallBaseProc(hdr, msg, out);
    });
    FrameId ctl = Markup(u"base");
    // The flag is set after creation but before Decode. The string is still held back at this
    // point, so the first decode already goes to the parent.
    CtlTextMlSetParentEdits(ctl, 1);
    Decode();
    EXPECT_EQ(Get(ctl), u"base edited 1");
    EXPECT_EQ(TextsIn(ctl), (std::vector<std::u16string>{u"base edited 1"}));
    CtlTextMlRedecode(ctl);
    EXPECT_EQ(Get(ctl), u"");
    Decode();
    // The second decode starts from the string again and not from the edited text, otherwise this
    // would read "base edited 1 edited 2".
    EXPECT_EQ(Get(ctl), u"base edited 2");

    // Without the flag a redecode does nothing.
    CtlTextMlSetParentEdits(ctl, 0);
    CtlTextMlRedecode(ctl);
    EXPECT_EQ(Get(ctl), u"base edited 2");
}

TEST_F(CtlTextMlTest, ALanguageChangeDecodesAgainWithTheMessagesWord) {
    m_strings->SetString(1, MARKUP_ID, u"<b>Bonjour</b>");
    FrameId ctl = Markup(u"<b>Hello</b>");
    Decode();
    m_notes.clear();
    // The text language changes before the frames are told, so the decode that the frame message
    // sets off finds the French string.
    TextSetLanguage(1);
    FrameSetLanguage(1, 3);
    EXPECT_EQ(Get(ctl), u"");
    Decode();
    EXPECT_EQ(Get(ctl), u"<b>Bonjour</b>");
    // The expected value is the first argument of FrameSetLanguage, where the first decode after
    // creation reported 0.
    EXPECT_EQ(NotesOf(CTL_TEXTML_NOTIFY_DECODED), (std::vector<Note>{{ctl, CTL_TEXTML_NOTIFY_DECODED, 1}}));
    // The language is set by a free function and not through the fixture, so the test puts it back
    // itself.
    TextSetLanguage(0);
}

}  // namespace
}  // namespace ctltest
