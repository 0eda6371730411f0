// The standard game dialog: margins and hit codes by class flags, Escape
// and preference flag 69, the moved notice, the background colour, what it
// draws; and the game's message dialog.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlview.h"
#include "base/rtl/mem/array.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/osinput.h"
#include "engine/text/text.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlskin.h"
#include "ui/controls/uiskin_test_util.h"

namespace {

using frametest::RecClass;
using frametest::RecLogOf;
using frametest::RecOn;

// Fixture for dialogs built on a recording class. Since the dialog class sits above class 1, that
// class's log shows the messages the dialog passes down, and handlers set on class 1 can stand in
// for the window's own code.
class UiCtlDlgTest : public uiskintest::SkinTest {
protected:
    // A window of recording class 1 with the dialog class on top.
    FrameId Dialog(uint32_t classFlags, FramePoint pos = {200, 200}, FrameSize size = {300, 200}) {
        FrameId frame = Make(m_parent, RecClass(1), 0, pos, size, 5);
        FrameAddClass(frame, UiCtlDlgProc, classFlags);
        Step();
        return frame;
    }
    // Works because the dialog passes paint messages on to its base after drawing. The log belongs
    // to the class, not to one window, so entries are also matched by frame.
    uint32_t PaintCount(FrameId frame) {
        uint32_t count = 0;
        for (const frametest::Msg& m : RecLogOf(1))
            if (m.frame == frame && m.msgId == FRAME_MSG_PAINT_LAYERS)
                ++count;
        return count;
    }
    // Screen pixels of a point in the frame's outer rect (UI units from its
    // bottom-left), for the mouse.
    void MouseToOuter(FrameId frame, float x, float y) {
        FrameRect outer{}, client{};
        FrameGetOuterRect(&outer, frame);
        FrameGetClientRect(&client, frame);
        // MouseTo is given a point measured from the client corner, so the margins are taken off:
        // with 14 at the left and 16 at the bottom, outer (284, 190) becomes client (270, 174).
        MouseTo(frame, x - (client.left - outer.left), y - (client.bottom - outer.bottom));
    }
    static FrameSize OuterSize(FrameId frame) {
        FrameRect outer{};
        FrameGetOuterRect(&outer, frame);
        return {outer.right - outer.left, outer.top - outer.bottom};
    }
    // Every text of the frame and its descendants, joined.
    std::u16string AllTexts(FrameId frame) {
        // Depth first: the frame's own texts come before those of its children, and the children
        // follow in sibling order. Nothing separates the pieces.
        std::u16string all;
        for (const std::u16string& t : Texts(frame))
            all += t;
        for (FrameId child = FrameGetRelative(frame, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(frame, FRAME_REL_CHILD_NEXT, child))
            all += AllTexts(child);
        return all;
    }
    // Frames named by the moved notices, in order of arrival. The listener's handler appends to it
    // and the move test clears it before each pass.
    std::vector<FrameId> m_moved;
};

// The expected margins are in FrameRect order: left, bottom, right, top.
struct DlgMarginCase {
    uint32_t flags;
    FrameRect margins;
};

TEST_F(UiCtlDlgTest, MarginsByClassFlags) {
    const DlgMarginCase cases[] = {
        {0, {14, 16, 14, 10}},
        {UI_DLG_FLAG_THIN, {9, 10, 9, 3}},
        {UI_DLG_FLAG_TITLE, {14, 16, 14, 30}},
        {UI_DLG_FLAG_RESIZE_WIDTH, {14, 16, 14, 30}},
        {UI_DLG_FLAG_RESIZE_HEIGHT | UI_DLG_FLAG_THIN, {9, 10, 9, 23}},
        // Untitled with a close button: 16, not 30.
        {UI_DLG_FLAG_CLOSE, {14, 16, 14, 16}},
        {UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_THIN, {9, 10, 9, 16}},
        {UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_TITLE, {14, 16, 14, 30}},
    };
    for (const DlgMarginCase& c : cases) {
        SCOPED_TRACE(c.flags);
        const FrameRect m = UiCtlDlgMargins(c.flags);
        // Compared as vectors so that a failure prints the four sides together.
        EXPECT_EQ(std::vector<float>({m.left, m.bottom, m.right, m.top}),
                  std::vector<float>({c.margins.left, c.margins.bottom, c.margins.right, c.margins.top}));
    }
    // The frame system asks the dialog.
    FrameId frame = Dialog(UI_DLG_FLAG_CLOSE);
    // Goes through FRAME_MSG_GET_MARGINS instead of the helper, which shows that the class flags
    // given to FrameAddClass reach the dialog.
    FrameRect margins{};
    FrameGetMargins(&margins, frame);
    EXPECT_EQ(margins.top, 16);
    EXPECT_EQ(margins.left, 14);
}

// A point in a frame of the tested size, from its bottom-left corner, and the code expected there;
// the name labels a failure.
struct DlgHitCase {
    const char* name;
    uint32_t flags;
    float x, y;
    uint32_t code;
};

TEST_F(UiCtlDlgTest, HitCodesByClassFlags) {
    // At this size the grip covers x from 272 to 300 and y from 0 to 24, and the caption starts at
    // y 180. The cases sit on both sides of these edges: 272 hits the grip and 271.5 misses, 180
    // hits the caption and 179.5 misses.
    const float w = 300, h = 200;
    const uint32_t both = UI_DLG_FLAG_RESIZE_WIDTH | UI_DLG_FLAG_RESIZE_HEIGHT;
    const DlgHitCase cases[] = {
        {"grip, both ways", both, w - 5, 5, FRAME_NC_BOTTOM_RIGHT},
        {"grip, width only", UI_DLG_FLAG_RESIZE_WIDTH, w - 5, 5, FRAME_NC_RIGHT},
        {"grip, height only", UI_DLG_FLAG_RESIZE_HEIGHT, w - 5, 5, FRAME_NC_BOTTOM},
        {"grip's left edge", both, w - 28, 0, FRAME_NC_BOTTOM_RIGHT},
        {"left of the grip", both, w - 28.5f, 5, FRAME_NC_NONE},
        {"above the grip", both, w - 5, 24, FRAME_NC_NONE},
        {"fixed size: no grip", UI_DLG_FLAG_TITLE, w - 5, 5, FRAME_NC_NONE},
        {"close, titled", UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_TITLE, w - 8 - 8, h - 2 - 8, FRAME_NC_CLOSE},
        {"close, titled, right of it: caption", UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_TITLE, w - 8, h - 10,
         FRAME_NC_TITLE},
        {"close, untitled, above the frame", UI_DLG_FLAG_CLOSE, w - 10 - 8, h + 2 - 1, FRAME_NC_CLOSE},
        {"close, untitled, its bottom row", UI_DLG_FLAG_CLOSE, w - 10 - 16, h + 2 - 16, FRAME_NC_CLOSE},
        {"untitled: no caption", UI_DLG_FLAG_CLOSE, 50, h - 5, FRAME_NC_NONE},
        {"caption", UI_DLG_FLAG_TITLE, 50, h - 5, FRAME_NC_TITLE},
        {"caption's bottom row", UI_DLG_FLAG_TITLE, 0, h - 20, FRAME_NC_TITLE},
        {"below the caption", UI_DLG_FLAG_TITLE, 50, h - 20.5f, FRAME_NC_NONE},
        {"resizable implies a caption", UI_DLG_FLAG_RESIZE_HEIGHT, 50, h - 5, FRAME_NC_TITLE},
    };
    for (const DlgHitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the helper directly, so the table needs no window and no mouse.
        EXPECT_EQ(UiCtlDlgHitTest(c.flags, c.x, c.y, w, h), c.code);
    }
}

TEST_F(UiCtlDlgTest, TheCloseButtonClosesTheDialog) {
    FrameId frame = Dialog(UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_TITLE | UI_DLG_FLAG_NO_ESCAPE);
    const FrameSize outer = OuterSize(frame);
    // For a 300 x 200 dialog this is (284, 190), the middle of the titled close square.
    // UI_DLG_FLAG_NO_ESCAPE is set as well, to show that it does not disable the button.
    MouseToOuter(frame, outer.width - 16, outer.height - 10);
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_FALSE(FrameIsValid(frame));
}

TEST_F(UiCtlDlgTest, EscapeFollowsTheFlagsAndPreference69) {
    FrameId ignoring = Dialog(UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_NO_ESCAPE);
    Tap(SYS_VK_ESCAPE);
    EXPECT_TRUE(FrameIsValid(ignoring));
    // Removed so that the later key presses concern the next dialog alone.
    FrameDestroy(ignoring);

    FrameId frame = Dialog(UI_DLG_FLAG_CLOSE);
    InTurn([] { PrefSetFlag(UI_DLG_PREF_NO_ESCAPE_CLOSE, 1); });
    Tap(SYS_VK_ESCAPE);
    EXPECT_TRUE(FrameIsValid(frame));
    // Cleared again: the open dialog closes on Escape without being made again.
    InTurn([] { PrefSetFlag(UI_DLG_PREF_NO_ESCAPE_CLOSE, 0); });
    // Setting the preference made the dialog unregister the key, so this press closes it only if
    // clearing the preference registered the key again.
    Tap(SYS_VK_ESCAPE);
    EXPECT_FALSE(FrameIsValid(frame));

    // The window may still veto the close.
    FrameId vetoing = Dialog(UI_DLG_FLAG_CLOSE);
    // Answering 1 to the close query refuses the close. The handler is set on class 1, which the
    // dialogs of this test share, so setting it earlier would have kept the previous dialog open
    // too.
    RecOn(1, FRAME_MSG_CLOSE_QUERY, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<uint32_t*>(out) = 1;
        return 0;
    });
    Tap(SYS_VK_ESCAPE);
    EXPECT_TRUE(FrameIsValid(vetoing));
}

TEST_F(UiCtlDlgTest, MovingTheDialogBroadcastsUnlessFlag4) {
    // The listener uses class 2, so its handler stays apart from the class 1 windows being
    // dragged.
    FrameId listener = frametest::MakeFrame(0, 2);
    FrameSubscribeMsg(listener, UI_MSG_DIALOG_MOVED);
    RecOn(2, UI_MSG_DIALOG_MOVED, [this](const FrameMsgHdr*, void* msg, void*) {
        m_moved.push_back(static_cast<const UiMsgDialogMoved*>(msg)->frameId);
        return 0;
    });
    // The same drag runs with and without the flag, so the missing notice in the second pass is
    // due to the flag and not to a drag that failed.
    for (uint32_t extra : {0u, UI_DLG_FLAG_NO_MOVED_NOTICE}) {
        SCOPED_TRACE(extra);
        m_moved.clear();
        FrameId frame = Dialog(UI_DLG_FLAG_TITLE | extra);
        const FrameSize size = OuterSize(frame);
        MouseToOuter(frame, size.width / 2, size.height - 10);   // in the caption
        Press(0);
        Step();
        MouseToOuter(frame, size.width / 2 + 30, size.height - 20);
        // The notice belongs to the end of the move, so the button has to be released before the
        // check.
        Release(0);
        Step();
        // Comparing the whole vector also catches a second notice for one drag.
        EXPECT_EQ(m_moved, extra ? std::vector<FrameId>{} : std::vector<FrameId>{frame});
        FrameDestroy(frame);
    }
    FrameDestroy(listener);
}

TEST_F(UiCtlDlgTest, WhatTheDialogDraws) {
    // Titled, resizable both ways, with a close button and a title with a
    // hot-key label.
    FrameId frame = Dialog(UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_RESIZE_WIDTH | UI_DLG_FLAG_RESIZE_HEIGHT);
    FrameSetTitle(frame, TextEncode(8, 7, u"Inventory", 0));
    FrameSetHotkeyText(frame, TextEncode(8, 7, u"I", 0));
    Step();
    Step();
    // UI_DLG_FLAG_TITLE is not among the flags, yet the title band is expected, because the resize
    // flags imply it. With both of them set the body uses the art for both directions.
    EXPECT_EQ(ArtIds(frame), (std::vector<uint32_t>{UI_DLG_ART_TITLE, UI_DLG_ART_RESIZE_BOTH, UI_DLG_ART_CLOSE}));
    EXPECT_EQ(Texts(frame), (std::vector<std::u16string>{u"Inventory  [I]"}));
    for (const uiskintest::Drawn& d : Content(frame))
        if (d.artId == UI_DLG_ART_CLOSE) {
            // Image 0 is the state with the pointer away from the button.
            EXPECT_EQ(ImageIndex(d, 16, 64), 0u);
            EXPECT_EQ(d.rect.right - d.rect.left, 16);
        }

    // A title without a hot-key label has no brackets; the title comes
    // from the frame's title (none: nothing is drawn).
    FrameSetHotkeyText(frame, TextEncode(8, 7, u"", 0));
    Step();
    Step();
    EXPECT_EQ(Texts(frame), (std::vector<std::u16string>{u"Inventory"}));

    // Untitled: the plain frame art, no title text.
    FrameId plain = Dialog(0);
    FrameSetTitle(plain, TextEncode(8, 7, u"Hidden", 0));
    Step();
    Step();
    // No close art is listed either, since the flags are 0, and the title that was set stays
    // undrawn.
    EXPECT_EQ(ArtIds(plain), (std::vector<uint32_t>{UI_DLG_ART_FRAME}));
    EXPECT_TRUE(Texts(plain).empty());
}

// A dialog that sizes itself by its content (here none at all) grows to
// show its whole title and hot-key label once their words arrive, rather
// than cutting them short; one given its size keeps it.
TEST_F(UiCtlDlgTest, ADialogSizedByItsContentIsWideEnoughForItsTitle) {
    FrameId frame = Dialog(UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_TITLE, {200, 200}, {0, 0});
    // Taken before the title is set, as the width to compare with afterwards.
    const float bare = OuterSize(frame).width;
    FrameSetTitle(frame, TextEncode(8, 7, u"Observe the match", 0));
    FrameSetHotkeyText(frame, TextEncode(8, 7, u"B", 0));
    for (int i = 0; i < 4; ++i)
        Step();
    FrameSize text{};
    const FrameRect wide{0, 0, 100000, 20};
    // Uses the same layout and font flags as the dialog's own title, otherwise the two widths
    // could not be compared.
    FrameMeasureText(&text, frame, u"Observe the match  [B]", uint32_t(-1), &wide,
                     FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER, uint32_t(-1), 64, nullptr);
    ASSERT_GT(text.width, 0);
    // Shows that the title made the dialog grow, which the next check alone would not prove if it
    // had been wide enough from the start.
    EXPECT_GT(OuterSize(frame).width, bare);
    // The insets at both ends and the close button's room.
    EXPECT_GE(OuterSize(frame).width, text.width + 16 + 16 + 12);
    // The drawn text is complete, hot-key label included.
    EXPECT_EQ(Texts(frame), (std::vector<std::u16string>{u"Observe the match  [B]"}));

    FrameId sized = Dialog(UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_TITLE, {200, 200}, {300, 200});
    FrameSetTitle(sized, TextEncode(8, 7, u"Observe", 0));
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(OuterSize(sized).width, 300);
}

TEST_F(UiCtlDlgTest, TheBackgroundColourRedrawsOnlyWhenItChanges) {
    FrameId frame = Dialog(UI_DLG_FLAG_TITLE);
    EXPECT_EQ(ArtIds(frame), (std::vector<uint32_t>{UI_DLG_ART_TITLE, UI_DLG_ART_FIXED}));
    // Drops the paints from creation, so the count below belongs to the colour change.
    frametest::RecClear();
    UiCtlDlgSetBackground(frame, 0x80102030);
    Step();
    // Setting the colour invalidates the frame once, which gives one paint in the next step.
    EXPECT_EQ(PaintCount(frame), 1u);
    // The coloured art, and the body filled with the colour.
    EXPECT_EQ(ArtIds(frame), (std::vector<uint32_t>{UI_DLG_ART_TITLE, UI_DLG_ART_COLORED}));
    bool filled = false;
    // The fill is the item with neither art nor text. Its alpha is masked off, so 0x80102030 is
    // looked for as 0x102030.
    for (const uiskintest::Drawn& d : Content(frame))
        filled |= d.artId == 0 && d.text.empty() && (d.color & 0xFFFFFF) == 0x102030;
    EXPECT_TRUE(filled);
    frametest::RecClear();
    // The same colour again: the dialog compares it with the stored word and does not invalidate.
    UiCtlDlgSetBackground(frame, 0x80102030);
    Step();
    EXPECT_EQ(PaintCount(frame), 0u);
}

TEST_F(UiCtlDlgTest, TheMessageDialogUsesTheSkinsAndShowsLiteralsAsText) {
    // A player's name with markup in it stays text.
    m_strings.SetString(20, u"%str1% wants to trade.");
    FrameId dialog =
        Make(m_parent, UiDlgMsgProc, DLG_MSG_STYLE_BTN_C | DLG_MSG_STYLE_BTN_A, {200, 200}, {400, 200}, 0,
             reinterpret_cast<uintptr_t>(TextEncode(20, 7, u"<c=#ff0000>Bob</c>", 0)));
    m_strings.Pump();
    Step();
    Step();
    // The children are checked with ASSERT because the lines after them would otherwise work on
    // frame 0.
    FrameId button = FrameGetChild(dialog, DLG_MSG_CHILD_BTN2);
    ASSERT_NE(button, 0u);
    // This class and the view class below come from the dialog's answer to
    // DLG_MSG_MSG_GET_CLASSES.
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    FrameId text = FrameGetChild(dialog, DLG_MSG_CHILD_TEXT);
    ASSERT_NE(text, 0u);
    EXPECT_TRUE(FrameHasClass(text, UiCtlViewProc));
    FrameId page = CtlViewGetPage(text);
    TArray<char16_t> decoded;
    CtlTextMlGetText(page, &decoded);
    // The visible text belongs to descendants of the dialog, so the whole tree is collected. The
    // quote length 18 in the decoded text is 11 for the opening tag, 3 for the name and 4 for the
    // closing tag.
    std::u16string shown = AllTexts(dialog);
    // The markup reader got the literal quoted.
    EXPECT_EQ(std::u16string(decoded.Ptr()), u"<quote=18><c=#ff0000>Bob</c> wants to trade.");
    // The tags are still visible on screen, so they were shown as text and not read as a colour.
    EXPECT_NE(shown.find(u"<c=#ff0000>Bob</c>"), std::u16string::npos);
}

TEST_F(UiCtlDlgTest, RegisteringTheClassTwiceIsFatal) {
    // Creating a dialog registers the class, so the message sent by hand below is the second
    // registration and must hit the assertion.
    Dialog(0);
    FrameMsgHdr hdr{0, FRAME_MSG_CLASS_REGISTER, nullptr, 0, 0, 0};
    EXPECT_ASSERT(UiCtlDlgProc(&hdr, nullptr, nullptr), "!s_imgList");
}

}  // namespace
