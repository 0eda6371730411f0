// The edit control and the input method: compositions played by the
// scripted input method through the real input-method layer and the event
// and frame systems, the candidate and reading windows, focus, and the
// Caps Lock warning.
#include "base/os/ime/imelayer.h"
#include "engine/controls/ctledit_test_util.h"
#include "engine/event/evtos.h"
#include "engine/event/imeglue.h"
#include "sys/ime/ime_testing.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ctltest {
namespace {

using frametest::RecClear;
using frametest::RecIds;
using frametest::RecSetBase;

// Drives the edit control with a scripted input method and with hand-made event records, then
// checks text, selection, child windows and the commands sent back. Composition tests call
// StartIme first, so that a fake method sits under the real layer; the window, selection and
// warning tests post their events without it. Input takes effect when Step runs, so each check
// follows one. SkinnedEdit puts a recording class over the control to supply its child windows,
// and TearDown takes the layer down only if StartIme built it.
constexpr SysHkl JAPANESE = 0xE0010411;
constexpr SysHkl SIMPLIFIED = 0xE00E0804;
// The default colours of the clause attributes 0 to 6.
constexpr uint32_t CLAUSE_COLOURS[7] = {0x80C8C832, 0xFF64C864, 0x8064C864, 0xFF32C8C8,
                                       0x80FA3232, 0x4032C8C8, 0x40C8C832};

// The command numbers in the order they were sent since the log began, so a test can compare the
// whole sequence.
std::vector<uint32_t> ImeCommandIds() {
    std::vector<uint32_t> ids;
    for (const GrTestImeCommand& command : GrTestImeCommands())
        ids.push_back(command.command);
    return ids;
}

class CtlEditImeTest : public CtlEditTest {
protected:
    void TearDown() override {
        if (m_ime) {
            // The layer goes before the fake it was installed over, and the fake before the base
            // fixture is torn down. Tests that skipped StartIme have no m_ime and nothing to undo
            // here.
            ImeShutdown(m_window);
            ImeUninstall();
            m_ime.reset();
        }
        CtlEditTest::TearDown();
    }

    // The layer on the game window with an input method of the layout open,
    // as the game starts.
    void StartIme(SysHkl layout, const char* file) {
        // The fake and its layout have to be in place before ImeInstall and ImeInit, so that the
        // layer comes up on them. The window is attached and focused before the layout is
        // activated and opened, and the closing Step delivers what this queued.
        m_ime = std::make_unique<SysFakeInputMethod>();
        SysFakeLayout l;
        l.layout = layout;
        l.fileName = file;
        ASSERT_TRUE(m_ime->InstallLayout(l));
        ImeInstall();
        ImeInit();
        ImeAttachWindow(m_window);
        SysSetFocus(m_window);
        SysImeFocusChanged(nullptr, m_window);
        ImeEnable(m_window);
        SysImeActivateKeyboardLayout(layout, 0);
        m_ime->SetOpen(true);
        m_ime->SetConversion(SYS_IME_CMODE_NATIVE);
        Step();
    }

    // An edit whose class on top answers the edit's queries for its
    // children: recording classes 2 (candidates), 3 (reading) and 4 (the
    // Caps Lock warning's extra class).
    FrameId SkinnedEdit(uint32_t styles) {
        // Class 1 is a recorder with the edit control as its base: the handlers below add answers
        // to two queries, while the rest of the behaviour under test is the control's own.
        RecSetBase(1, CtlEditProc);
        RecOn(1, CTL_EDIT_MSG_GET_CHILD_PROCS, [](const FrameMsgHdr*, void*, void* out) {
            auto* procs = static_cast<CtlEditChildProcs*>(out);
            // scrollProc is left alone, so a default set by the sender stays in force.
            procs->candidateProc = RecClass(2);
            procs->readingProc = RecClass(3);
            return 0;
        });
        RecOn(1, CTL_EDIT_MSG_GET_CAPS_WARNING, [](const FrameMsgHdr*, void*, void* out) {
            static_cast<CtlEditCapsWarning*>(out)->extraProc = RecClass(4);
            return 0;
        });
        return Make(m_parent, RecClass(1), styles, {100, 100}, {200, 24});
    }

    std::unique_ptr<SysFakeInputMethod> m_ime;
};

TEST_F(CtlEditImeTest, AJapaneseCompositionEndsInTheCommittedText) {
    StartIme(JAPANESE, "MSIME.IME");
    FrameId edit = Focused(CTL_EDIT_STYLE_ENABLE_IME, u"ab");
    EXPECT_EQ(ImeCommandIds(), (std::vector<uint32_t>{1})) << "focus opens the input method";
    EXPECT_EQ(EventGetImeLang(), 5u);
    // The caret goes between a and b, so the composition has to be inserted in the middle and its
    // clauses shifted by 1.
    CtlEditSetSelection(edit, 1, 1);

    const uint8_t attributes[] = {SYS_ATTR_TARGET_CONVERTED, SYS_ATTR_CONVERTED};
    // Boundaries, not lengths: three of them make two clauses, 0 to 1 and 1 to 2. Inserted at
    // index 1 they become 1 to 2 and 2 to 3 in the edit's text.
    const uint32_t clauses[] = {0, 1, 2};
    SysFakeComposition step;
    step.text = u"\u65e5\u672c";
    step.attributes = attributes;
    step.clauses = clauses;
    step.clauseCount = 3;
    ASSERT_TRUE(m_ime->Compose(step));
    Step();
    EXPECT_EQ(Text(edit), u"a\u65e5\u672cb");
    const CEditCtl* obj = Peek(edit);
    EXPECT_TRUE(obj->m_composing);
    EXPECT_EQ(Selection(edit), Sel(1, 3)) << "the composition is the selection";
    ASSERT_EQ(obj->m_clauses.Count(), 2u);
    EXPECT_EQ(obj->m_clauses[0].min, 1u);
    EXPECT_EQ(obj->m_clauses[1].max, 3u);
    EXPECT_GE(Changes(), 1u);
    Step();
    std::vector<uint32_t> colours = ColoursIn(edit);
    // Looks for each clause's own colour, so this file's table has to change together with the
    // default table in the drawing code.
    for (const CtlEditClause& clause : obj->m_clauses) {
        const uint32_t colour = CLAUSE_COLOURS[clause.attribute];
        EXPECT_NE(std::find(colours.begin(), colours.end(), colour), colours.end()) << "clause " << clause.attribute;
    }

    SysFakeComposition done;
    done.result = u"\u65e5\u672c";
    done.end = true;
    ASSERT_TRUE(m_ime->Compose(done));
    Step();
    // The text reads the same as during the composition. That it was committed shows in the
    // cleared flag, the missing clauses and the collapsed selection below.
    EXPECT_EQ(Text(edit), u"a\u65e5\u672cb");
    EXPECT_FALSE(Peek(edit)->m_composing);
    EXPECT_EQ(Peek(edit)->m_clauses.Count(), 0u);
    EXPECT_EQ(Selection(edit), Sel(3, 3)) << "the caret after the committed text";

    // Typing goes on after it.
    Type(u"c");
    // The new character lands before b, which shows that the caret really stands at 3.
    EXPECT_EQ(Text(edit), u"a\u65e5\u672ccb");
}

TEST_F(CtlEditImeTest, AChineseCompositionEndsInTheCommittedText) {
    StartIme(SIMPLIFIED, "PINTLGNT.IME");
    FrameId edit = Focused(CTL_EDIT_STYLE_ENABLE_IME);
    SysFakeComposition step;
    // This step gives neither attributes nor clauses, so plain composition text has to be enough
    // to start composing.
    step.text = u"ni";
    ASSERT_TRUE(m_ime->Compose(step));
    Step();
    EXPECT_EQ(Text(edit), u"ni");
    EXPECT_TRUE(Peek(edit)->m_composing);
    SysFakeComposition result;
    result.result = u"\u4f60";
    result.end = true;
    ASSERT_TRUE(m_ime->Compose(result));
    Step();
    EXPECT_EQ(Text(edit), u"\u4f60");
    EXPECT_FALSE(Peek(edit)->m_composing);
    // Two composed letters gave way to one character, so the caret moves back from 2 to 1.
    EXPECT_EQ(Selection(edit), Sel(1, 1));
}

TEST_F(CtlEditImeTest, APasswordBoxIsNeverComposed) {
    StartIme(JAPANESE, "MSIME.IME");
    FrameId edit = Focused(CTL_EDIT_STYLE_PASSWORD);
    Type(u"pw");
    EXPECT_TRUE(ImeCommandIds().empty()) << "the input method is never opened";
    SysFakeComposition step;
    step.text = u"\u65e5";
    // The return value is not asserted; what counts is that the box's text and state stay
    // untouched afterwards.
    m_ime->Compose(step);
    Step();
    // A record as the layer makes it, straight to the box, is refused too.
    const uint32_t head[9] = {1, 2, 2, 1, 0, 1, 6, 12, 0};
    const char16_t text[3] = {u'x', 0x65e5, 0};
    const uint32_t clause[3] = {1, 2, 0};
    // The three arrays are copied one behind the other without gaps, 36 + 6 + 12 = 54 bytes.
    // Changing one array shifts everything after it.
    uint8_t payload[sizeof(head) + sizeof(text) + sizeof(clause)];
    std::memcpy(payload, head, sizeof(head));
    std::memcpy(payload + sizeof(head), text, sizeof(text));
    std::memcpy(payload + sizeof(head) + sizeof(text), clause, sizeof(clause));
    PostEvent(EVENT_IME_COMPOSITION, payload, sizeof(payload));
    Step();
    EXPECT_EQ(Text(edit), u"pw");
    EXPECT_FALSE(Peek(edit)->m_composing);
}

TEST_F(CtlEditImeTest, FocusLostCancelsAComposition) {
    StartIme(JAPANESE, "MSIME.IME");
    FrameId edit = Focused(CTL_EDIT_STYLE_ENABLE_IME);
    SysFakeComposition step;
    step.text = u"kana";
    ASSERT_TRUE(m_ime->Compose(step));
    Step();
    // Makes sure a composition is running, since the checks after the focus loss would prove
    // little without one.
    ASSERT_TRUE(Peek(edit)->m_composing);
    // Drops the notes from composing, so the list checked below holds just what losing the focus
    // caused.
    m_notes.clear();
    FrameSetFocus(0);
    Step();
    // The log covers the whole test: 1 comes from gaining the focus, and 5, 2, 0 from losing it.
    EXPECT_EQ(ImeCommandIds(), (std::vector<uint32_t>{1, 5, 2, 0}));
    EXPECT_FALSE(Peek(edit)->m_composing);
    EXPECT_EQ(EventGetImeLang(), 0u);
    // The order matters: the parent hears of the changed text before it hears that the focus is
    // gone.
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_FOCUS_LOST}));
    // Focus again: the input method opens again.
    FrameSetFocus(edit);
    Step();
    EXPECT_EQ(ImeCommandIds().back(), 1u);
}

TEST_F(CtlEditImeTest, TypingOrAClickCompletesAComposition) {
    StartIme(JAPANESE, "MSIME.IME");
    FrameId edit = Focused(CTL_EDIT_STYLE_ENABLE_IME);
    SysFakeComposition step;
    step.text = u"kana";
    ASSERT_TRUE(m_ime->Compose(step));
    Step();
    Type(u"!");
    // The composed text is kept and the typed character follows it, so completing has to happen
    // before the insertion.
    EXPECT_EQ(Text(edit), u"kana!");
    EXPECT_EQ(ImeCommandIds(), (std::vector<uint32_t>{1, 6}));
    EXPECT_FALSE(Peek(edit)->m_composing);
}

// The layer reports a list's opening and its changes under each other's
// ids: either creates the candidate window.
TEST_F(CtlEditImeTest, CandidateAndReadingWindows) {
    // No StartIme here: the records are posted by hand, so the test covers the control's side
    // alone.
    FrameId edit = SkinnedEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(edit);
    Step();
    for (uint32_t id : {uint32_t(EVENT_IME_CANDIDATES_CHANGE), uint32_t(EVENT_IME_CANDIDATES_OPEN)}) {
        SCOPED_TRACE(id);
        uint32_t record[8] = {0, 2, 0, 0, 9, 0, 0, 0};
        // Empties the recording so that the message looked for below must come from this round's
        // event.
        RecClear();
        PostEvent(id, record, sizeof(record));
        Step();
        FrameId window = FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES);
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(FrameTestStyles(window, FRAME_STYLE_POPUP));
        std::vector<uint32_t> ids = RecIds(window);
        EXPECT_NE(std::find(ids.begin(), ids.end(), 70u), ids.end()) << "the record goes to the window";
        PostEvent(EVENT_IME_CANDIDATES_CLOSE, nullptr, 0);
        Step();
        // The window has to be gone before the next round, or that round could pass with the old
        // window without creating one.
        EXPECT_EQ(FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES), 0u);
    }
    uint32_t reading[4] = {0, 2, uint32_t(-1), 8};
    // Two strings of one character, each with its own terminator, make four units or 8 bytes. The
    // literal's extra terminator is not copied.
    const char16_t chars[] = u"\u3105\0\u3106\0";
    std::vector<uint8_t> payload(sizeof(reading) + 8);
    std::memcpy(payload.data(), reading, sizeof(reading));
    std::memcpy(payload.data() + sizeof(reading), chars, 8);
    PostEvent(EVENT_IME_READING, payload.data(), uint32_t(payload.size()));
    Step();
    EXPECT_NE(FrameGetChild(edit, CTL_EDIT_CHILD_READING), 0u);
    PostEvent(EVENT_IME_READING_CLOSE, nullptr, 0);
    Step();
    EXPECT_EQ(FrameGetChild(edit, CTL_EDIT_CHILD_READING), 0u);
    // Losing the focus closes whatever is open.
    uint32_t record[8] = {0, 2, 0, 0, 9, 0, 0, 0};
    PostEvent(EVENT_IME_CANDIDATES_OPEN, record, sizeof(record));
    Step();
    EXPECT_NE(FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES), 0u);
    FrameSetFocus(0);
    Step();
    EXPECT_EQ(FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES), 0u);
}

TEST_F(CtlEditImeTest, TheInputMethodsSelectionAndStatus) {
    FrameId edit = Focused(CTL_EDIT_STYLE_ENABLE_IME, u"abcdef");
    const uint32_t selection[3] = {1, 4, 1};   // {caret, start, end}
    PostEvent(EVENT_IME_SELECTION, selection, sizeof(selection));
    Step();
    EXPECT_EQ(Selection(edit), Sel(1, 4)) << "end at the caret: the anchor is the start";
    // The caret, 2, is not the end this time, so the anchor is the end, 5.
    const uint32_t other[3] = {2, 0, 5};
    PostEvent(EVENT_IME_SELECTION, other, sizeof(other));
    Step();
    EXPECT_EQ(Selection(edit), Sel(2, 5));
    const uint32_t beyond[3] = {99, 0, 99};
    PostEvent(EVENT_IME_SELECTION, beyond, sizeof(beyond));
    Step();
    EXPECT_EQ(Selection(edit), Sel(6, 0)) << "kept inside the text; end at the caret: the anchor is the start";

    const uint32_t status[3] = {1, 9, 4};   // {source, status, language}
    PostEvent(EVENT_IME_STATUS, status, sizeof(status));
    Step();
    EXPECT_EQ(Peek(edit)->m_imeConversion, 9u);
    EXPECT_EQ(Peek(edit)->m_imeLanguage, 4u);
    // When the text fits the box, the one-line build sets the scroll to the indicator's room, 1.2
    // text heights, so it is above zero once a language is set.
    EXPECT_GT(Peek(edit)->m_scroll, 0.0f) << "room for the indicator";
}

TEST_F(CtlEditImeTest, TheCapsLockWarningOfAPasswordBox) {
    FrameId edit = SkinnedEdit(CTL_EDIT_STYLE_PASSWORD);
    // The lock is on before the box gets the focus, so the warning has to come from the focus
    // alone, without a key press.
    SetCapsLock(true);
    Step();
    FrameSetFocus(edit);
    Step();
    FrameId warning = FrameGetChild(edit, CTL_EDIT_CHILD_CAPS_WARNING);
    ASSERT_NE(warning, 0u);
    EXPECT_TRUE(FrameHasClass(warning, RecClass(4)));
    // Twenty steps of 16 give the fade time to finish, so the opacity can be compared with its end
    // value.
    for (int i = 0; i < 20; ++i)
        Step(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 1.0f);
    Type(u"x");
    for (int i = 0; i < 20; ++i)
        Step(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 0.0f) << "typing fades it out";
    // The key toggles the light; the warning follows it.
    SetCapsLock(false);
    // The lock was just set off, so the first tap turns it on and the second turns it off again.
    Tap(SYS_VK_CAPITAL);
    for (int i = 0; i < 20; ++i)
        Step(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 1.0f) << "Caps Lock turned on";
    Tap(SYS_VK_CAPITAL);
    for (int i = 0; i < 20; ++i)
        Step(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 0.0f) << "Caps Lock turned off";

    // A box that is not a password box has none.
    SetCapsLock(true);
    // The same class also answers the warning query here, so the missing child is down to the
    // absent password style.
    FrameId plain = SkinnedEdit(0);
    FrameSetFocus(plain);
    Step();
    EXPECT_EQ(FrameGetChild(plain, CTL_EDIT_CHILD_CAPS_WARNING), 0u);
    SetCapsLock(false);
}

}  // namespace
}  // namespace ctltest
