// The game's edit box look: the background by focus, the text colours, the
// caret and selection, the input-method indicator per language and mode,
// and the game's candidate and reading windows.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimereading.h"
#include "engine/event/evtos.h"
#include "ui/controls/uictleditbox.h"
#include "ui/controls/uictlskin.h"
#include "ui/controls/uiskin_test_util.h"

#include <cstring>

namespace {

// The layer in which IndicatorImage looks for the indicator among all that the edit has drawn.
constexpr uint32_t EDIT_LAYER_INDICATOR = 9;

// Builds game edit boxes under the skin fixture's parent, feeds them input-method events and reads
// back what was drawn.
class UiCtlEditBoxTest : public uiskintest::SkinTest {
protected:
    // The input-method state is shared by the whole event layer. Without this reset, a language
    // set by one test would still be there for the next.
    void TearDown() override {
        const EventImeState none{0, 0};
        EventSetImeState(&none);
        SkinTest::TearDown();
    }
    FrameId Edit(uint32_t styles = 0) {
        FrameId edit = CtlTest::Make(m_parent, UiCtlEditProc, styles, {100, 100}, {200, 24});
        Settle();
        return edit;
    }
    // Strings are pumped before the steps so that texts waiting to be decoded can arrive first.
    // Tests call this after a change and before reading content back.
    void Settle() {
        m_strings.Pump();
        Step();
        Step();
    }
    // The input method as the event layer reports it, and its status event
    // to the focused edit.
    void SetIme(uint32_t language, uint32_t status) {
        // Both places have to agree: the stored state is what Indicator reads when it paints, and
        // the event is what tells the edit. The state's fields run status first, then language,
        // unlike this method's parameters.
        const EventImeState state{status, language};
        EventSetImeState(&state);
        const uint32_t payload[3] = {1, status, language};
        PostEvent(EVENT_IME_STATUS, payload, sizeof(payload));
        Settle();
    }
    // The indicator image drawn, or ~0u for none: 24 images of 17 x 17 in
    // rows of 7 on a 128 x 128 art.
    uint32_t IndicatorImage(FrameId edit) {
        for (const frametest::ContentModel& content : frametest::ContentModels(edit)) {
            if (content.layer != EDIT_LAYER_INDICATOR)
                continue;
            // The smallest u and v over all vertices give the image's corner in the art, whatever
            // order the vertices come in.
            float minU = 1e9f, minV = 1e9f;
            for (const GrVertexXyzUv& v : GrReadbackModelVertices(content.model)) {
                minU = std::min(minU, v.u);
                minV = std::min(minV, v.v);
            }
            // Corner u = 34/128 and v = 34/128 give column 2 and row 2, so 2 + 7 * 2 = 16. The
            // 0.01 keeps a quotient that rounding left just under a whole number from being cut to
            // the one below.
            return uint32_t(minU * 128 / 17 + 0.01f) + 7 * uint32_t(minV * 128 / 17 + 0.01f);
        }
        return ~0u;
    }
};

TEST_F(UiCtlEditBoxTest, TheImageOfEachLanguageAndMode) {
    const struct {
        // Covers the silent languages, closed and open states, a mode for both Chinese languages,
        // the last image 23 with the first index past it, and mode words from languages that have
        // none.
        uint32_t language, status, image;
    } cases[] = {
        {0, 1, UI_CTL_EDIT_NO_INDICATOR},       {5, 1, UI_CTL_EDIT_NO_INDICATOR},
        {1, 0, 0},                              {1, 1, 1},
        {4, 0, 0},                              {4, 9, 4},
        {2, 0, 0},                              {2, 1, 2},
        {2, 0x00030000, 7},                     {3, 0x00010000, 16},
        {3, 0x00080000, 23},                    {3, 0x00090000, UI_CTL_EDIT_NO_INDICATOR},
        {1, 0x00010000, UI_CTL_EDIT_NO_INDICATOR}, {4, 0x00020000, UI_CTL_EDIT_NO_INDICATOR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiCtlEditImeIndicatorImage(c.language, c.status), c.image)
            << "language " << c.language << " status " << std::hex << c.status;
}

TEST_F(UiCtlEditBoxTest, TheIndicatorShowsForTheFocusedEditOnly) {
    // The edit needs the input-method style as well as the focus here, because the cases below go
    // through real events and drawing and not just through the image function.
    FrameId edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(edit);
    Settle();
    const struct {
        const char* name;
        uint32_t language, status, image;
    } cases[] = {
        {"Korean, open", 1, 1, 1},
        {"Japanese, open", 4, 1, 4},
        {"Japanese, closed", 4, 0, 0},
        {"traditional Chinese, mode 3", 2, 0x00030000, 7},
        {"simplified Chinese, mode 1", 3, 0x00010000, 16},
        {"an input method without an indicator", 5, 1, ~0u},
    };
    for (const auto& c : cases) {
        SetIme(c.language, c.status);
        // Forces a repaint, so that the image read next belongs to this case and not to the one
        // before.
        FrameInvalidate(edit);
        Settle();
        EXPECT_EQ(IndicatorImage(edit), c.image) << c.name;
    }
    // A mode word from a language that has none: nothing drawn, told once.
    m_log->Clear();
    SetIme(4, 0x00020000);
    FrameInvalidate(edit);
    Settle();
    // A second language with a mode word, to show that the report isn't repeated for each
    // language.
    SetIme(1, 0x00050000);
    FrameInvalidate(edit);
    Settle();
    EXPECT_EQ(IndicatorImage(edit), ~0u);
    // At most one line, not exactly one: the flag behind the message is static, so if the image
    // table test ran earlier in the same process it has already used up the report and the log
    // stays empty.
    EXPECT_LE(m_log->Lines().size(), 1u);
    // Without the focus, no indicator.
    SetIme(3, 0x00010000);
    // Simplified Chinese mode 1 drew image 16 above while the edit had the focus, so only the lost
    // focus can explain the missing indicator.
    FrameSetFocus(0);
    FrameInvalidate(edit);
    Settle();
    EXPECT_EQ(IndicatorImage(edit), ~0u);
}

TEST_F(UiCtlEditBoxTest, BackgroundTextCaretAndSelection) {
    FrameId edit = Edit();
    CtlEditSetText(edit, u"hello");
    Settle();
    EXPECT_EQ(ArtIds(edit), std::vector<uint32_t>{134716}) << "unfocused";
    FrameSetFocus(edit);
    Settle();
    EXPECT_EQ(ArtIds(edit), std::vector<uint32_t>{134717}) << "focused";
    // The focus stays on the edit; only the read-only state changes, which separates the two
    // conditions behind the background.
    CtlEditSetReadOnly(edit, 1);
    FrameInvalidate(edit);
    Settle();
    EXPECT_EQ(ArtIds(edit), std::vector<uint32_t>{134716}) << "focused but read-only";
    CtlEditSetReadOnly(edit, 0);
    FrameInvalidate(edit);
    Settle();

    // The caret (focus layer) and the selection in their colours.
    CtlEditSetSelection(edit, 2, 2);
    Settle();
    std::vector<uint32_t> solids;
    // Solid fills are told from the rest by having neither art nor text, which leaves just the
    // caret and the selection.
    for (const uiskintest::Drawn& d : Content(edit))
        if (!d.artId && d.text.empty())
            solids.push_back(d.color);
    EXPECT_EQ(solids, std::vector<uint32_t>{0xFFF0F0F0}) << "the caret";
    // A range from 1 to 4 in place of the empty one at 2. The exact comparison below also proves
    // that the caret is gone.
    CtlEditSetSelection(edit, 1, 4);
    Settle();
    solids.clear();
    for (const uiskintest::Drawn& d : Content(edit))
        if (!d.artId && d.text.empty())
            solids.push_back(d.color);
    EXPECT_EQ(solids, std::vector<uint32_t>{0x60A096DC}) << "the selection, no caret";

    FrameRect margins{};
    FrameGetMargins(&margins, edit);
    // Compared in the order left, bottom, right, top, the order in which the edit box fills its
    // margins.
    EXPECT_EQ(std::vector<float>({margins.left, margins.bottom, margins.right, margins.top}),
              std::vector<float>({6, 3, 6, 3}));

    // Disabled: grey text, the unfocused background.
    EXPECT_EQ(TextsIn(edit), std::vector<std::u16string>{u"hello"});
    std::vector<uint32_t> colours;
    // Collects the colour of whatever carries text, so background and caret don't disturb the
    // comparison.
    for (const GrReadbackDrawn& drawn : DrawnIn(edit))
        if (!drawn.text.empty())
            colours.push_back(drawn.color);
    EXPECT_EQ(colours, std::vector<uint32_t>{0xFFF0F0F0});
    // The focus is taken away first, so the plain background expected at the end comes from the
    // missing focus; the disabled state itself only changes the text colour.
    FrameSetFocus(0);
    FrameEnable(edit, 0);
    Settle();
    colours.clear();
    for (const GrReadbackDrawn& drawn : DrawnIn(edit))
        if (!drawn.text.empty())
            colours.push_back(drawn.color);
    EXPECT_EQ(colours, std::vector<uint32_t>{0xFFA0A0A0});
    EXPECT_EQ(ArtIds(edit), std::vector<uint32_t>{134716});
}

TEST_F(UiCtlEditBoxTest, TheGamesEditBoxesCarryTheLookAndItsInputMethodWindows) {
    // Both kinds of edit box must carry the look, so each is built and asked on its own.
    for (FrameProc proc : {UiCtlEditProc, UiCtlEditAutoCompleteProc}) {
        FrameId edit = CtlTest::Make(m_parent, proc, CTL_EDIT_STYLE_ENABLE_IME, {100, 100}, {200, 24});
        EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
        CtlEditChildProcs procs{};
        // Sent straight to the frame with a zeroed structure, so any procedure found in it was
        // filled in by the classes that answered.
        FrameSendMsg(edit, CTL_EDIT_MSG_GET_CHILD_PROCS, nullptr, &procs);
        EXPECT_EQ(procs.candidateProc, UiCtlImeCandProc);
        EXPECT_EQ(procs.readingProc, UiCtlImeReadingProc);
        EXPECT_EQ(procs.scrollProc, UiCtlScrollProc);
        CtlEditCapsWarning warning{};
        FrameSendMsg(edit, CTL_EDIT_MSG_GET_CAPS_WARNING, nullptr, &warning);
        EXPECT_EQ(warning.extraProc, UiCtlTipProc);
        // The encoded text id travels as a number, so not being zero is enough to show that a text
        // was given.
        EXPECT_NE(warning.createParam, 0u);
        FrameDestroy(edit);
        Step();
    }
}

TEST_F(UiCtlEditBoxTest, CandidateAndReadingWindowsInTheGameSkin) {
    FrameId edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(edit);
    Settle();
    // A horizontal page of two candidates.
    const char16_t strings[] = u"\u65e5\0\u672c\0";
    // The last word is the size of the strings in bytes. The literal holds two characters, each
    // with its zero, and the compiler's own terminator: 10 bytes, less 2 for that terminator,
    // leaves 8.
    const uint32_t head[8] = {0, 2, 0, 0, 0, 9, 2, sizeof(strings) - 2};
    // The record is the header followed directly by the strings: 32 + 8 = 40 bytes.
    std::vector<uint8_t> record(sizeof(head) + sizeof(strings) - 2);
    std::memcpy(record.data(), head, sizeof(head));
    std::memcpy(record.data() + sizeof(head), strings, sizeof(strings) - 2);
    PostEvent(EVENT_IME_CANDIDATES_OPEN, record.data(), uint32_t(record.size()));
    Settle();
    const FrameId window = FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(FrameHasClass(window, UiCtlImeCandProc));
    EXPECT_TRUE(FrameHasClass(window, UiCtlBackgroundProc));
    CtlImeCandClasses classes{};
    FrameSendMsg(window, CTL_IME_CAND_MSG_GET_CLASSES, nullptr, &classes);
    EXPECT_EQ(classes.scrollBar, UiCtlScrollProc);
    // Pins the positional values that UiCtlImeCandProc fills in, so a number put in the wrong
    // place shows up here by field name.
    EXPECT_EQ(std::vector<float>({classes.prevPageGap, classes.scrollGap, classes.indicatorGap, classes.rowNumberWidth,
                                  classes.listMinWidth, classes.listNumberWidth}),
              std::vector<float>({2, 3, 6, 16, 60, 24}));
    // The window's art is the panel background's (class flag 4: light).
    EXPECT_EQ(ArtIds(window), std::vector<uint32_t>{134697});
    const FrameId next = FrameGetChild(window, CTL_IME_CAND_CHILD_NEXT_PAGE);
    // The page button is checked only if the window made one; its absence doesn't fail the test.
    if (next) {
        EXPECT_TRUE(FrameHasClass(next, UiCtlSquareBtnProc));
        FrameRect margins{};
        FrameGetMargins(&margins, next);
        // The square button alone would answer 10, so 4 shows that the page button's margins take
        // precedence.
        EXPECT_EQ(margins.left, 4);
    }
    const FrameId first = FrameGetChild(window, CTL_IME_CAND_CHILD_CANDIDATE_FIRST);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(FrameHasClass(first, UiCtlCandidateRowProc));

    // Four words, 16 bytes, come before the text; the last one is its size of 8 bytes. The copies
    // below leave out the literal's extra terminator, as with the candidates.
    uint32_t reading[4] = {0, 2, uint32_t(-1), 8};
    const char16_t chars[] = u"\u3105\0\u3106\0";
    std::vector<uint8_t> payload(sizeof(reading) + 8);
    std::memcpy(payload.data(), reading, sizeof(reading));
    std::memcpy(payload.data() + sizeof(reading), chars, 8);
    PostEvent(EVENT_IME_READING, payload.data(), uint32_t(payload.size()));
    Settle();
    const FrameId readingWindow = FrameGetChild(edit, CTL_EDIT_CHILD_READING);
    ASSERT_NE(readingWindow, 0u);
    EXPECT_TRUE(FrameHasClass(readingWindow, UiCtlBackgroundProc));
    EXPECT_EQ(ArtIds(readingWindow), std::vector<uint32_t>{134697}) << "the panel's art, not the window's own";
}

TEST_F(UiCtlEditBoxTest, SquareButtonFacesAndMetrics) {
    FrameId button = CtlTest::Make(m_parent, UiCtlSquareBtnProc, CTL_BTN_STYLE_CHECK, {300, 300}, {40, 40});
    Settle();
    // No art at all, which also shows that the base button's face doesn't come through.
    EXPECT_TRUE(ArtIds(button).empty()) << "nothing at rest";
    MouseToCentre(button);
    Settle();
    EXPECT_EQ(ArtIds(button), std::vector<uint32_t>{134696});
    CtlBtnSetChecked(button, 1);
    Settle();
    // The mark joins the hover face and doesn't replace it; the face's layer comes first.
    EXPECT_EQ(ArtIds(button), (std::vector<uint32_t>{134696, 157942}));
    CtlBtnGlyphMetrics metrics{};
    FrameSendMsg(button, CTL_BTN_MSG_GET_GLYPH_METRICS, nullptr, &metrics);
    EXPECT_EQ(std::vector<float>({metrics.height, metrics.width, metrics.gap}), std::vector<float>({32, 32, 8}));
    FrameRect margins{};
    FrameGetMargins(&margins, button);
    // Taken with the button checked and hovered but not pushed, since a push would make the left
    // margin 12.
    EXPECT_EQ(margins.left, 10);
}

}  // namespace
