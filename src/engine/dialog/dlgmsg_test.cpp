// The message dialog: the buttons each style makes and the keys that press
// them, its result and closing, the check box, its size and skin classes.
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <algorithm>

namespace ctltest {
namespace {

// Drives real message dialogs under a recording parent and checks what they build, report and
// measure. Dialog creates one with a given style and runs a turn so that it is laid out; the tests
// then press keys, click children or call the setters and compare the notifications gathered in
// m_notes. Since m_notes keeps growing through a test, one that makes several dialogs clears it
// between them. Text comes from a fake source, with a fallback for ids that a test does not
// define.
class DlgMsgTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_strings.SetFallback(u"Text");
    }
    void TearDown() override {
        // The frames go first, then the text buffers, while the fake text source, a member, is
        // still alive.
        CtlTest::TearDown();
        TextReleaseBuffers();
    }

    FrameId Dialog(uint32_t styles, const char16_t* codedText = nullptr) {
        FrameId dialog = FrameCreate(m_parent, styles, 0, DlgMsgProc, reinterpret_cast<uintptr_t>(codedText), nullptr);
        FrameSetRect(dialog, {200, 200}, {400, 200});
        Step();
        return dialog;
    }
    // Walks the siblings in creation order, so the result also shows the order in which OnCreate
    // made the children.
    std::vector<int32_t> Children(FrameId dialog) {
        std::vector<int32_t> codes;
        for (FrameId child = FrameGetRelative(dialog, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(dialog, FRAME_REL_CHILD_NEXT, child))
            codes.push_back(FrameGetCode(child));
        return codes;
    }
    CTextSourceFake m_strings;
};

// One row of the table: the style bits, and what the dialog must build and answer for them.
struct StyleCase {
    const char* name;
    uint32_t styles;
    std::vector<int32_t> children;   // in order of creation
    uint32_t enter;                  // the notification Enter raises
    uint32_t escape;
};

TEST_F(DlgMsgTest, ButtonsAndKeysByStyleTable) {
    const StyleCase cases[] = {
        {"C and A", DLG_MSG_STYLE_BTN_C | DLG_MSG_STYLE_BTN_A, {1, 5, 2}, DLG_MSG_NOTIFY_BTN5, DLG_MSG_NOTIFY_BTN2},
        {"D, B and A", DLG_MSG_STYLE_BTN_D | DLG_MSG_STYLE_BTN_B | DLG_MSG_STYLE_BTN_A, {1, 6, 4, 2},
         DLG_MSG_NOTIFY_BTN6, DLG_MSG_NOTIFY_BTN2},
        {"D and B: Escape presses 4", DLG_MSG_STYLE_BTN_D | DLG_MSG_STYLE_BTN_B, {1, 6, 4}, DLG_MSG_NOTIFY_BTN6,
         DLG_MSG_NOTIFY_BTN4},
        {"C alone: one button for both keys", DLG_MSG_STYLE_BTN_C, {1, 5}, DLG_MSG_NOTIFY_BTN5, DLG_MSG_NOTIFY_BTN5},
        {"D alone: the default", DLG_MSG_STYLE_BTN_D, {1, 2}, DLG_MSG_NOTIFY_BTN2, DLG_MSG_NOTIFY_BTN2},
        {"with an icon and a check box", DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_BTN_CHECK, {0, 1, 2, 3},
         DLG_MSG_NOTIFY_BTN2, DLG_MSG_NOTIFY_BTN2},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept open so that the same dialog can take both keys; otherwise Enter would close it
        // before Escape is pressed.
        FrameId dialog = Dialog(c.styles | DLG_MSG_STYLE_KEEP_OPEN);
        EXPECT_EQ(Children(dialog), c.children);
        m_notes.clear();
        Tap(SYS_VK_RETURN);
        Tap(SYS_VK_ESCAPE);
        EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{c.enter, c.escape}));
        FrameDestroy(dialog);
        Step();
    }
}

TEST_F(DlgMsgTest, AButtonReportsItselfAndClosesTheDialog) {
    FrameId dialog = Dialog(DLG_MSG_STYLE_BTN_C);
    Tap(SYS_VK_RETURN);
    EXPECT_EQ(m_notes, (std::vector<Note>{{dialog, DLG_MSG_NOTIFY_BTN5, 0}}));
    EXPECT_FALSE(FrameIsValid(dialog));

    FrameId three = Dialog(DLG_MSG_STYLE_BTN_D | DLG_MSG_STYLE_BTN_B | DLG_MSG_STYLE_BTN_A);
    // The first dialog's notification is still recorded and would show up in the comparison below.
    m_notes.clear();
    Click(FrameGetChild(three, DLG_MSG_CHILD_BTN4));
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN4}));
    EXPECT_FALSE(FrameIsValid(three));
}

TEST_F(DlgMsgTest, KeepOpenLeavesTheDialogToItsOwner) {
    FrameId dialog = Dialog(DLG_MSG_STYLE_KEEP_OPEN);
    Tap(SYS_VK_RETURN);
    Tap(SYS_VK_RETURN);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN2, DLG_MSG_NOTIFY_BTN2}));
    EXPECT_TRUE(FrameIsValid(dialog));
}

TEST_F(DlgMsgTest, TheOwnerMayDestroyTheDialogWhileItIsTold) {
    // This handler stands in for the parent's usual recording, so it adds the note itself before
    // destroying the sender. The dialog is then gone when FrameNotifyParent returns, which is the
    // case the validity check in OnChildNotify covers.
    RecOn(0, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* msg, void*) {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        // Lower ids are neither recorded nor acted on, so only a notification of the dialog's own
        // ends it.
        if (note->notifyId >= FRAME_NOTIFY_EX) {
            m_notes.push_back({note->childId, note->notifyId, note->param});
            FrameDestroy(note->childId);
        }
        return 0;
    });
    FrameId dialog = Dialog(DLG_MSG_STYLE_BTN_C | DLG_MSG_STYLE_BTN_A);
    Tap(SYS_VK_ESCAPE);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN2}));
    EXPECT_FALSE(FrameIsValid(dialog));
    // With the dialog gone no button is left to take Enter, so the count stays at one.
    Tap(SYS_VK_RETURN);
    EXPECT_EQ(m_notes.size(), 1u);
}

TEST_F(DlgMsgTest, TheCheckBoxReportsWithoutClosing) {
    FrameId dialog = Dialog(DLG_MSG_STYLE_BTN_CHECK);
    FrameId check = FrameGetChild(dialog, DLG_MSG_CHILD_CHECK);
    DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_CHECK, TextEncodeId(1));
    Step();
    Click(check);
    EXPECT_EQ(m_notes, (std::vector<Note>{{dialog, DLG_MSG_NOTIFY_CHECK, 1}}));
    EXPECT_TRUE(DlgMsgIsChecked(dialog));
    // The second click clears the box again and reports 0.
    CtlBtnClick(check);
    EXPECT_EQ(m_notes.back(), (Note{dialog, DLG_MSG_NOTIFY_CHECK, 0}));
    EXPECT_TRUE(FrameIsValid(dialog));
    DlgMsgSetChecked(dialog, 1);
    EXPECT_TRUE(CtlBtnIsChecked(check));
    // Setting the state from code raises no notification, so the two clicks remain the only
    // entries.
    EXPECT_EQ(m_notes.size(), 2u);

    FrameId plain = Dialog(0);
    EXPECT_ASSERT(DlgMsgIsChecked(plain), "DLG_MSG_STYLE_BTN_CHECK");
    // Style 0 makes only button 2, so the text for button 6 finds no child and is dropped without
    // an assert.
    DlgMsgSetButtonText(plain, DLG_MSG_CHILD_BTN6, TextEncodeId(2));
}

TEST_F(DlgMsgTest, ButtonsSitAlongTheBottomFromTheRight) {
    FrameId dialog = Dialog(DLG_MSG_STYLE_BTN_C | DLG_MSG_STYLE_BTN_A, nullptr);
    DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_BTN2, TextEncodeId(3));
    DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_BTN5, TextEncodeId(4));
    // One unit wider than Dialog made it, so the layout has a new size to work with once the texts
    // are set. With both buttons at the minimum of 120, button 2 would span 281 to 401 and button
    // 5 161 to 281.
    FrameSetRect(dialog, {200, 200}, {401, 200});
    Step();
    Step();
    FramePoint pos2{}, pos5{};
    FrameSize size2{}, size5{};
    FrameGetRects(FrameGetChild(dialog, DLG_MSG_CHILD_BTN2), &pos2, &size2, nullptr, nullptr);
    FrameGetRects(FrameGetChild(dialog, DLG_MSG_CHILD_BTN5), &pos5, &size5, nullptr, nullptr);
    EXPECT_EQ(pos2.y, 0);
    EXPECT_EQ(pos5.y, 0);
    EXPECT_GE(size2.width, 120);
    EXPECT_GE(size5.width, 120);
    EXPECT_FLOAT_EQ(pos2.x + size2.width, 401) << "button 2 at the right";
    EXPECT_FLOAT_EQ(pos5.x + size5.width, pos2.x) << "button 5 to its left";
}

TEST_F(DlgMsgTest, AShortMessageIsNeverSmallerThan330By130) {
    FrameId dialog = Dialog(0);
    DlgMsgSetButtonText(dialog, DLG_MSG_CHILD_BTN2, TextEncodeId(4));
    FrameSize size{};
    // The single button and the short text ask for less than both minimums, so 330 and 130 come
    // from the limits at the end of Layout.
    FrameMeasure(&size, dialog, {0, 0});
    EXPECT_EQ(size.width, 330);
    EXPECT_EQ(size.height, 130);
}

TEST_F(DlgMsgTest, ASkinAddsItsClassesToTheButtonsAndTheMessage) {
    // Class 1 sits on top of DlgMsgProc and answers the question the dialog sends to itself after
    // creation, as a skin would.
    RecOn(1, DLG_MSG_MSG_GET_CLASSES, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<DlgMsgClasses*>(out) = {RecClass(2), RecClass(3)};
        return 0;
    });
    frametest::RecSetBase(1, DlgMsgProc);
    FrameId dialog =
        FrameCreate(m_parent, DLG_MSG_STYLE_BTN_D | DLG_MSG_STYLE_BTN_B | DLG_MSG_STYLE_BTN_CHECK, 0, RecClass(1), 0,
                    nullptr);
    for (int32_t code : {2, 3, 4, 6}) {
        SCOPED_TRACE(code);
        FrameId child = FrameGetChild(dialog, code);
        // D with B makes buttons 6 and 4 only. Code 3, the check box, is expected to carry the
        // button class like them.
        if (code == 2) {
            EXPECT_EQ(child, 0u);
            continue;
        }
        EXPECT_TRUE(FrameHasClass(child, RecClass(2)));
    }
    EXPECT_TRUE(FrameHasClass(FrameGetChild(dialog, DLG_MSG_CHILD_TEXT), RecClass(3)));
}

TEST_F(DlgMsgTest, TheIconTakesItsImageFromTheSharedList) {
    // Three indices are allocated because ICON_2 asks for index 2, the last of them.
    HFrameImageList list = FrameImageListCreateEmpty(0, 2, 0, {32, 32});
    for (int i = 0; i < 3; ++i)
        FrameImageListAllocIndex(list);
    // Setting the list also registers an event handler, so it is done inside a turn of the event
    // context.
    InTurn([list] { DlgMsgSetImageList(list); });
    Step();
    // The test gives up its own handle here; the dialog code's duplicate has to keep the list
    // alive for the icon made next.
    HandleClose(list);
    FrameId dialog = Dialog(DLG_MSG_STYLE_ICON_2);
    FrameId icon = FrameGetChild(dialog, DLG_MSG_CHILD_ICON);
    ASSERT_NE(icon, 0u);
    FrameSize size{};
    FrameMeasure(&size, icon, {0, 0});
    // On its own the icon measures as the list's 32 by 32 image, but the dialog's layout gives it
    // a fixed 56 by 56.
    EXPECT_EQ(size.width, 32);
    EXPECT_EQ(size.height, 32);
    Step();
    FrameSize placed{};
    FrameGetRects(icon, nullptr, &placed, nullptr, nullptr);
    EXPECT_EQ(placed.width, 56);
    EXPECT_EQ(placed.height, 56);
    // The list goes when the context that set it closes: the frame system
    // shuts down first, as at the end of every test, then the context.
    m_shutdown = true;
    InTurn([] {
        FrameShutdown();
        EventContextClose();
    });
    Step();
    Step();
    EXPECT_EQ(FrameGetLiveCount(), 0u);
    // The list must be released by the close handler, as the test closed its own handle long
    // before.
    EXPECT_EQ(GrReadbackLiveObjects(), 0u) << GrReadbackDescribeLive();
}

TEST_F(DlgMsgTest, TheMessageIsAMarkupPageInAScrollView) {
    m_strings.SetString(5, u"<b>Saved</b> and done");
    FrameId dialog = Dialog(0, TextEncodeId(5));
    m_strings.Pump();
    Step();
    FrameId view = FrameGetChild(dialog, DLG_MSG_CHILD_TEXT);
    ASSERT_TRUE(FrameHasClass(view, CtlViewProc));
    EXPECT_TRUE(FrameTestStyles(view, CTL_VIEW_STYLE_SCROLL_ON_RIGHT));
    FrameId page = CtlViewGetPage(view);
    ASSERT_TRUE(FrameHasClass(page, CtlTextMlProc));
    TArray<char16_t> text;
    CtlTextMlGetText(page, &text);
    // The page hands back its source with the tags, while the pieces it shows are split where the
    // bold text ends and carry no tags.
    EXPECT_EQ(std::u16string(text.Ptr()), u"<b>Saved</b> and done");
    EXPECT_EQ(TextsIn(page), (std::vector<std::u16string>{u"Saved", u" and done"}));
}

}  // namespace
}  // namespace ctltest
