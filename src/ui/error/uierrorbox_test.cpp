// The boxes under a recording parent: which box each code gets, the
// dialog's styles and texts, what the parent hears when the player closes
// it, help links and the re-login box.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlsend.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "ui/controls/uictldlg.h"
#include "ui/error/uierror.h"
#include "ui/shell/uigame.h"
#include "ui/uimsg.h"
#include "base/services/url.h"

#include <string>
#include <vector>

namespace {

// Each test shows boxes under m_parent, whose received notifications the tests read back from
// m_notes or NoteIds. A box's dialog is its child 0, so the helpers reach it through the box and
// need the box to be alive.
class UiErrorBoxTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // Text ids a test does not set share this pattern. A test that checks wording must set the
        // outer text 1240 and the inner message with SetString.
        m_strings.SetFallback(u"Text %str1% %str2%");
        // An all-zero address counts as none, so code 7 would add no reconnect address here and
        // would not ask the mission connection for one.
        UiErrorSetReconnectAddressProc([](uint8_t out[24]) { std::fill(out, out + 24, uint8_t(0)); });
    }
    void TearDown() override {
        // Both procs are statics that outlive a test. A re-login class left set would turn code 14
        // into the re-login box in a test that expects the plain one.
        UiErrorSetReauthDialogProc(nullptr);
        UiErrorSetReconnectAddressProc(nullptr);
        CtlTest::TearDown();
    }
    static FrameId Dialog(FrameId box) { return FrameGetChild(box, 0); }
    // The runs are joined without a separator, so text split by a style change is still found, but
    // a phrase broken by a line wrap may not be. Callers check such a phrase in pieces.
    bool Shows(FrameId box, const std::u16string& text) {
        // The view draws a line in runs of one style each.
        std::u16string all;
        for (const std::u16string& drawn : TextsIn(Dialog(box)))
            all += drawn;
        return all.find(text) != std::u16string::npos;
    }
    CTextSourceFake m_strings;
};

struct ShowCase {
    // The first four fields say what must be true right after creation, the last two what follows
    // a press. Code 104 has two rows because its two buttons report different choices.
    uint32_t code;
    FrameProc boxClass;
    // Compared with the low 16 style bits as a whole, so an extra bit fails too: 0xA0 is the
    // ordinary box and 0x20A0 the same box with the wide bit.
    uint32_t boxStyles;
    bool wideDialog;
    uint32_t closeNotify;   // the button child that ends it
    uint32_t parentHears;
};

TEST_F(UiErrorBoxTest, EachCodeGetsItsBoxAndThePlayersChoiceReachesTheParent) {
    const std::vector<ShowCase> cases = {
        {43, UiErrorBoxProc, 0xA0, false, DLG_MSG_CHILD_BTN5, UI_ERROR_NOTIFY_CLOSED},
        {227, UiErrorBoxProc, 0x20A0, true, DLG_MSG_CHILD_BTN5, UI_ERROR_NOTIFY_CLOSED},
        {104, UiErrorQuestionBoxProc, 0xA0, false, DLG_MSG_CHILD_BTN5, UI_ERROR_NOTIFY_ACCEPTED},
        {104, UiErrorQuestionBoxProc, 0xA0, false, DLG_MSG_CHILD_BTN2, UI_ERROR_NOTIFY_CLOSED},
        {14, UiErrorBoxProc, 0xA0, false, DLG_MSG_CHILD_BTN5, UI_ERROR_NOTIFY_CLOSED},   // no re-login class yet
    };
    for (const ShowCase& c : cases) {
        // The notes pile up over the loop; without this the count of one below would hold for the
        // first row alone.
        m_notes.clear();
        const FrameId box = UiErrorShow(m_parent, 5, UiErrorGetText(c.code), c.code);
        ASSERT_NE(box, 0u) << c.code;
        EXPECT_EQ(FrameGetChild(m_parent, 5), box);
        EXPECT_TRUE(FrameHasClass(box, c.boxClass)) << c.code;
        EXPECT_EQ(FrameTestStyles(box, 0xFFFF), c.boxStyles) << c.code;
        // Taken while the box lives: the press below ends the box, and its dialog can't be looked
        // up through it afterwards.
        const FrameId dialog = Dialog(box);
        ASSERT_NE(dialog, 0u);
        EXPECT_TRUE(FrameHasClass(dialog, UiDlgMsgProc));
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
        EXPECT_EQ(FrameTestStyles(dialog, DLG_MSG_STYLE_WIDE) != 0, c.wideDialog) << c.code;
        EXPECT_NE(FrameTestStyles(dialog, DLG_MSG_STYLE_KEEP_OPEN), 0u);
        Step();
        const FrameId button = FrameGetChild(dialog, int32_t(c.closeNotify));
        ASSERT_NE(button, 0u) << c.code;
        // The message makes the button report to its dialog, the dialog to the box, and the box's
        // Finish to m_parent. The test thus covers the whole chain, not just the box's handler.
        CtlSendMsg70(button);
        Step();
        EXPECT_FALSE(FrameIsValid(box)) << c.code;
        // Exactly one note: Finish tells the parent once and then destroys the box, which must not
        // produce a second choice.
        ASSERT_EQ(m_notes.size(), 1u) << c.code;
        EXPECT_EQ(m_notes[0].notifyId, c.parentHears) << c.code;
        // The box is gone by now; its old id is only compared, not used as a frame.
        EXPECT_EQ(m_notes[0].child, box);
    }
}

// A box that a closed box uncovers is activated again and hands the focus
// to its dialog, and it still closes (handing it on once failed an
// assertion of the frame system, which stopped the program in its crash
// dialog).
TEST_F(UiErrorBoxTest, ABoxUncoveredByAClosedOneIsActivatedAndStillCloses) {
    const FrameId lower = UiErrorShow(m_parent, 5, UiErrorGetText(43), 43);
    Step();
    // Another child code, 6 beside 5, lets both boxes exist under one parent. The later one is the
    // one on top.
    const FrameId upper = UiErrorShow(m_parent, 6, UiErrorGetText(227), 227);
    Step();
    ASSERT_NE(lower, 0u);
    ASSERT_NE(upper, 0u);
    CtlSendMsg70(FrameGetChild(Dialog(upper), DLG_MSG_CHILD_BTN5));
    Step();
    EXPECT_FALSE(FrameIsValid(upper));
    // A hard assertion, because the next line looks up the dialog and button of the lower box.
    ASSERT_TRUE(FrameIsValid(lower));
    CtlSendMsg70(FrameGetChild(Dialog(lower), DLG_MSG_CHILD_BTN5));
    Step();
    EXPECT_FALSE(FrameIsValid(lower));
    ASSERT_EQ(m_notes.size(), 2u);
    // Note 0 came from the upper box, so the lower one must be the sender of note 1.
    EXPECT_EQ(m_notes[1].child, lower);
}

TEST_F(UiErrorBoxTest, TheErrorBoxCarriesTheCodeAndItsStylesChooseTheDialogs) {
    const FrameId plain = UiErrorBoxCreate(m_parent, 1, TextEncodeId(5), 0, 0);
    // The mask leaves out the low bits that the box adds for layout. Against the bare dialog's
    // 0x508000, both share 0x108000; the plain one has the icon bit 0x080000, and the bare one has
    // the wide bit 0x400000 instead.
    EXPECT_EQ(FrameTestStyles(Dialog(plain), 0xFFF000), 0x188000u);
    const FrameId bare = UiErrorBoxCreate(m_parent, 2, TextEncodeId(5), 1, 1);
    // 0x30A0 is the ordinary 0xA0 with both option bits, 0x1000 for no icon and 0x2000 for wide.
    EXPECT_EQ(FrameTestStyles(bare, 0xFFFF), 0x30A0u);
    EXPECT_EQ(FrameTestStyles(Dialog(bare), 0xFFF000), 0x508000u);
    Step();
    // The dialog sits in the middle of the box, which fills its parent.
    FrameSize boxSize{}, dialogSize{};
    FramePoint boxPos{}, dialogPos{};
    FrameGetRects(plain, &boxPos, &boxSize, nullptr, nullptr);
    FrameGetRects(Dialog(plain), &dialogPos, &dialogSize, nullptr, nullptr);
    EXPECT_EQ(boxSize.width, 1024);
    // Without this, an empty dialog placed at x 512 would pass the centre check below.
    EXPECT_GT(dialogSize.width, 0);
    // Half of the box's 1024 is 512. The tolerance of 1 covers the halving of an odd width.
    EXPECT_NEAR(dialogPos.x + dialogSize.width / 2, 512, 1);
    FrameDestroy(plain);
    FrameDestroy(bare);
    Step();
}

TEST_F(UiErrorBoxTest, ShownTextsWrapTheCodeInThreeDigits) {
    // What the player reads: text 1240 with the message and "043".
    m_strings.SetString(1240, u"%str1% (%str2%)");
    // 1267 is the standard message that the code table gives for 43.
    m_strings.SetString(1267, u"Account closed.");
    const FrameId box = UiErrorShowCode(m_parent, 3, 43);
    Step();
    EXPECT_TRUE(Shows(box, u"Account closed. (043)"));
    FrameDestroy(box);
    Step();
}

TEST_F(UiErrorBoxTest, HelpLinksOpenTheirPages) {
    // The probe is a recorder class of its own, so the URL messages stay apart from the notes of
    // m_parent.
    constexpr uint32_t REC_PROBE = 7;
    std::vector<std::string> opened;
    const FrameId probe = ctltest::MakeFrame(0, REC_PROBE);
    FrameSubscribeMsg(probe, UI_MSG_OPEN_URL);
    ctltest::RecOn(REC_PROBE, UI_MSG_OPEN_URL, [&opened](const FrameMsgHdr*, void* msg, void*) {
        // The string is copied during the call instead of keeping the message's pointer.
        opened.push_back(static_cast<const char*>(msg));
        return 0;
    });
    const FrameId box = UiErrorShowCode(m_parent, 3, 43);
    // Link type -> URL id: 1 -> 17, 3 -> 37, 8 -> 11; 0 and 10 are no links.
    for (uintptr_t type : {uintptr_t(1), uintptr_t(3), uintptr_t(8), uintptr_t(0), uintptr_t(10)})
        FrameNotifyParent(Dialog(box), DLG_MSG_NOTIFY_LINK, type, nullptr);
    std::vector<std::string> expected;
    // The expected addresses come from the same URL table the program uses, so the test fixes the
    // link-to-id mapping and not the addresses themselves.
    for (uint32_t urlId : {17u, 37u, 11u}) {
        char url[256];
        UrlGet(urlId, sizeof url, url);
        expected.push_back(url);
    }
    // Comparing whole lists checks the order too, and shows that types 0 and 10 opened nothing.
    EXPECT_EQ(opened, expected);
    EXPECT_TRUE(FrameIsValid(box)) << "a link leaves the box open";
    FrameDestroy(box);
    FrameDestroy(probe);
    Step();
}

// The smallest class the box can create as its dialog: it accepts class set-up and leaves the rest
// to the base. It has no buttons, so the test sends the dialog's notifications itself.
int32_t FakeReauthProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT)
        return 0;
    return FrameCallBaseProc(hdr, msg, out);
}

TEST_F(UiErrorBoxTest, CodeFourteenOpensTheReloginBox) {
    UiErrorSetReauthDialogProc(FakeReauthProc);
    // The re-login box swaps the two ids on their way up: a dialog that reports CLOSED reaches the
    // parent as ACCEPTED, and the reverse.
    for (auto [inner, outer] : {std::pair{UI_ERROR_NOTIFY_CLOSED, UI_ERROR_NOTIFY_ACCEPTED},
                                std::pair{UI_ERROR_NOTIFY_ACCEPTED, UI_ERROR_NOTIFY_CLOSED}}) {
        m_notes.clear();
        const FrameId box = UiErrorShow(m_parent, 4, UiErrorGetText(14), 14);
        EXPECT_TRUE(FrameHasClass(box, UiReauthBoxProc));
        // The re-login box has 0x80 where the message boxes have 0xA0.
        EXPECT_EQ(FrameTestStyles(box, 0xFFFF), 0x80u);
        const FrameId dialog = Dialog(box);
        EXPECT_TRUE(FrameHasClass(dialog, FakeReauthProc));
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
        EXPECT_EQ(FrameTestStyles(dialog, 0xFF), 0x30u);
        FrameNotifyParent(dialog, inner, 0, nullptr);
        Step();
        EXPECT_FALSE(FrameIsValid(box));
        EXPECT_EQ(NoteIds(), std::vector<uint32_t>{outer});
    }
}

TEST_F(UiErrorBoxTest, CharacterCreationTypesNameTheRefusedText) {
    m_strings.SetString(1240, u"%str1% (%str2%)");
    m_strings.SetString(1274, u"The name %str1% is taken.");
    const FrameId box = UiErrorShowType(m_parent, 6, 29, u"<b>Zed</b>");
    // UiErrorShowType uses its own styles, 0x80, though the class is the same as that of an
    // ordinary error box.
    EXPECT_EQ(FrameTestStyles(box, 0xFFFF), 0x80u);
    EXPECT_TRUE(FrameHasClass(box, UiErrorBoxProc));
    Step();
    // The line may wrap: its pieces.
    EXPECT_TRUE(Shows(box, u"The name <b>Zed</b>")) << "the literal is shown as it stands";
    // Type 29 is printed with three digits as 029, and type boxes carry their number just as code
    // boxes do.
    EXPECT_TRUE(Shows(box, u"(029)"));
    FrameDestroy(box);
    // A null literal becomes an empty one, and type 104 still picks the two-button box.
    const FrameId question = UiErrorShowType(m_parent, 6, 104, nullptr);
    EXPECT_TRUE(FrameHasClass(question, UiErrorQuestionBoxProc));
    FrameDestroy(question);
    Step();
}

}  // namespace

namespace {

TEST_F(UiErrorBoxTest, TheGameFramesErrorScreenShowsItsRecordOrText) {
    m_strings.SetString(1240, u"%str1% (%str2%)");
    m_strings.SetString(1290, u"The server is full.");
    m_strings.SetString(1260, u"Fix the account.");
    UiGameErrorStart start{};
    start.eventId = 16;
    // helpId, not eventId, is what the frame hands to the record formatter as the event. With
    // textId left 0, the record is used.
    start.helpId = UI_ERROR_EVENT_CONNECT;
    // Byte 0 is the low byte of the code, 19. A nonzero number at byte 12 selects text 1290
    // instead of 1289.
    start.record[0] = 19;
    start.record[12] = 1;
    const FrameId screen = FrameCreate(m_parent, 0, 16, UiErrorGameBoxProc, reinterpret_cast<uintptr_t>(&start), nullptr);
    Step();
    const FrameId box = FrameGetChild(screen, 0);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(Shows(box, u"The server is full. (019)"));
    CtlSendMsg70(FrameGetChild(Dialog(box), DLG_MSG_CHILD_BTN5));
    Step();
    // The press passes two levels: the box tells the screen, and the screen repeats the same id to
    // m_parent and ends itself.
    EXPECT_FALSE(FrameIsValid(screen));
    EXPECT_EQ(NoteIds(), std::vector<uint32_t>{UI_ERROR_NOTIFY_CLOSED});

    UiGameErrorStart plain{};
    plain.eventId = 14;
    // A nonzero textId wins over the record, and such a text is shown without a code after it.
    plain.textId = 1260;
    const FrameId second = FrameCreate(m_parent, 0, 14, UiErrorGameBoxProc, reinterpret_cast<uintptr_t>(&plain), nullptr);
    Step();
    EXPECT_TRUE(Shows(FrameGetChild(second, 0), u"Fix the account."));
    FrameDestroy(second);
    Step();
}

}  // namespace
