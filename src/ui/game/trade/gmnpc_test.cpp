// The NPC dialog: entries by type, link entries, one choice per page, the
// bottom buttons, and URL answers that open only rows of the URL table.
#include "ui/game/trade/gmtrade.h"

#include "base/services/url.h"
#include "engine/agentview/agentview_testing.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "game/char/character.h"
#include "game/char/charworldmsg.h"
#include "ui/game/gmview.h"
#include "ui/game/uigame_testing.h"
#include "ui/uimsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t MERCHANT = 50;
constexpr uint32_t PLAYER_AGENT = 1;

// File scope because CaptureSend is handed over as a plain function and has no fixture to write
// to. SetUp clears it, so no test sees the choices of the one before.
std::vector<uint32_t> s_gadgetChoices;

// Stands in for the character client's sender. Of all records sent it keeps only those whose first
// word is 89, and stores their second word as the choice.
void CaptureSend(uint32_t bytes, const void* record) {
    uint32_t words[2] = {};
    // The smaller size wins, so a short record is not read past its end and a long one does not
    // overrun words. A word the record lacks stays 0.
    std::memcpy(words, record, std::min<size_t>(bytes, sizeof words));
    if (words[0] == 89)
        s_gadgetChoices.push_back(words[1]);
}

// Runs one dialog per test: Open creates it, Entry feeds it answers by broadcast, and Click or a
// button notification chooses. A choice then shows up in one of two places, the base fixture's
// request log (read by Choices) or s_gadgetChoices, depending on the source given to Open.
class GmNpcTest : public uigametest::UiGameTest {
protected:
    void SetUp() override {
        UiGameTest::SetUp();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Words");
        SetPlayer(PLAYER_AGENT, 1);
        AddCharacter(MERCHANT);
        // The notice carries only the agent id, so the name has to be in the world before a test
        // opens the dialog.
        World().Character(MERCHANT).name = u"Merchant Ivo";
        s_gadgetChoices.clear();
        CharCliSetSender(CaptureSend);
        UrlSetLanguage(0);
    }
    void TearDown() override {
        // Some tests end with the dialog already closed or destroyed, so the stored id may be
        // stale. The dialog goes before the sender and the text source are taken away.
        if (m_dialog && FrameIsValid(m_dialog))
            FrameDestroy(m_dialog);
        CharCliSetSender(nullptr);
        m_strings.reset();
        UiGameTest::TearDown();
    }

    // The notice and its text are locals, so the pointer passed at creation is good only until
    // this returns.
    FrameId Open(uint32_t source = UI_NOTICE_FROM_CHARACTER) {
        const std::u16string words = TextEncodeId(900);
        const UiMsgNoticeText notice{source, MERCHANT, words.c_str()};
        m_dialog = FrameCreate(0, 0, 43, GmNpcProc, reinterpret_cast<uintptr_t>(&notice), u"NPCInteract");
        return m_dialog;
    }
    FrameId Page() const { return CtlViewGetPage(FrameGetChild(m_dialog, GM_NPC_CHILD_VIEW)); }
    // The value also picks the text id, so value 10 uses text 1010 and entries with different
    // values get different texts.
    void Entry(uint32_t type, uint32_t value, uint32_t extra = 0) {
        CharCliAgentDialogueMsg msg{type, TextEncodeId(1000 + value), value, extra};
        FrameBroadcastMsg(CharWorldUi::UI_MSG_AGENT_DIALOGUE, &msg, nullptr);
    }
    // Returns children in sibling order, which the tests index into. A negative code takes every
    // child.
    std::vector<FrameId> Children(FrameId parent, int32_t code) const {
        std::vector<FrameId> out;
        for (FrameId child = FrameGetRelative(parent, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(parent, FRAME_REL_CHILD_NEXT, child))
            if (code < 0 || FrameGetCode(child) == code)
                out.push_back(child);
        return out;
    }
    // Answers and links together, in page order; only the page's own text is left out. The frames
    // are collected anew on each call, so call it again after the list changes.
    std::vector<FrameId> Entries() const {
        std::vector<FrameId> out;
        for (FrameId child : Children(Page(), -1))
            if (FrameGetCode(child) != GM_NPC_PAGE_CHILD_TEXT)
                out.push_back(child);
        return out;
    }
    void Click(FrameId entry) { FrameSendMsg(entry, GM_NPC_ENTRY_MSG_CLICK, nullptr, nullptr); }
    // Reads the whole request log since it was last cleared, so a second choice sent by mistake
    // shows up as an extra element.
    std::vector<uint32_t> Choices() {
        std::vector<uint32_t> out;
        for (const auto& call : Requests())
            if (call.name == "CharCliSendDialogChoice")
                out.push_back(call.args[0]);
        return out;
    }

    std::unique_ptr<CTextSourceFake> m_strings;
    FrameId m_dialog = 0;
};

TEST(GmNpcIcons, EveryTypeHasTheIconOfItsRow) {
    struct Case {
        uint32_t type, extra, kind, index;
    };
    constexpr uint32_t L = GM_NPC_ICON_LARGE, S = GM_NPC_ICON_SMALL, N = GM_NPC_ICON_NONE, K = GM_NPC_ICON_SKILL;
    // Outside the skill rows every index is even, because the highlighted image follows the normal
    // one: type 0 uses 20 and 21. Some types share a row, such as 3 and 17. For type 27 the index
    // is the skill itself, and 3421 is the last one accepted.
    const Case cases[] = {
        {0, 0, L, 20},  {1, 0, L, 12},  {2, 0, L, 14},  {3, 0, L, 2},   {17, 0, L, 2},  {4, 0, L, 16},
        {5, 0, L, 8},   {6, 0, L, 10},  {7, 0, L, 6},   {8, 0, L, 22},  {9, 0, L, 18},  {10, 0, L, 24},
        {11, 0, S, 0},  {12, 0, N, 0},  {13, 0, S, 10}, {24, 0, S, 10}, {14, 0, S, 12}, {25, 0, S, 12},
        {15, 0, S, 2},  {16, 0, L, 0},  {18, 0, S, 4},  {19, 0, S, 20}, {20, 0, S, 18}, {21, 0, S, 6},
        {22, 0, S, 8},  {23, 0, L, 4},  {26, 0, S, 14}, {28, 0, S, 16}, {29, 0, N, 0},  {0xFFFFFFFF, 0, N, 0},
        {27, 5, K, 5},  {27, 3421, K, 3421},
        // A skill past the table (the server's value) shows no icon.
        {27, 3422, N, 0}, {27, 0xFFFFFFFF, N, 0},
    };
    for (const Case& c : cases) {
        const GmNpcIcon icon = GmNpcEntryIcon(c.type, c.extra);
        EXPECT_EQ(icon.kind, c.kind) << c.type << "/" << c.extra;
        EXPECT_EQ(icon.index, c.index) << c.type << "/" << c.extra;
    }
}

TEST_F(GmNpcTest, EntriesByTypeAndTheSpeakersName) {
    Open();
    EXPECT_TRUE(FrameGetChild(m_dialog, GM_NPC_CHILD_NAME));
    Entry(0, 10);
    Entry(12, 11);   // a bottom button, not an answer
    Entry(27, 12, 5);
    Entry(27, 13, 99999);
    // Type 99 lies past GM_NPC_TYPES, yet the entry must still appear with its text.
    Entry(99, 14);
    const std::vector<FrameId> entries = Entries();
    // Five entries were sent, but type 12 goes to the dialog's bottom row instead of the page.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(FrameGetChild(entries[0], GM_NPC_ENTRY_CHILD_ICON));
    EXPECT_TRUE(FrameGetChild(entries[1], GM_NPC_ENTRY_CHILD_SKILL)) << "a skill icon for a known skill";
    EXPECT_FALSE(FrameGetChild(entries[2], GM_NPC_ENTRY_CHILD_SKILL)) << "none for a skill past the table";
    EXPECT_FALSE(FrameGetChild(entries[2], GM_NPC_ENTRY_CHILD_ICON));
    EXPECT_FALSE(FrameGetChild(entries[3], GM_NPC_ENTRY_CHILD_ICON)) << "an unknown type has no icon";
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(FrameGetChild(entries[i], GM_NPC_ENTRY_CHILD_TEXT)) << i;
    EXPECT_EQ(FrameGetUserData(entries[0]), 10u);
    const std::vector<FrameId> buttons = Children(m_dialog, GM_NPC_CHILD_BUTTON);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(FrameGetUserData(buttons[0]), 11u);
}

int32_t TipStandInProc(const FrameMsgHdr* hdr, void* msg, void* out) { return FrameDefProc(hdr, msg, out); }

// A skill answer carries the skill's tooltip, when the game has the class.
TEST_F(GmNpcTest, ASkillAnswerHasTheSkillsTooltip) {
    Open();
    Entry(27, 12, 5);
    GmViewRegisterProc("GmTipSkillProc", TipStandInProc);
    // The same skill as the first entry, so only the registration in between can explain a
    // difference. The first entry gains no tooltip afterwards.
    Entry(27, 13, 5);
    Entry(27, 14, 99999);
    Entry(0, 15);
    GmViewClearProcs();
    const std::vector<FrameId> entries = Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_FALSE(FrameHasTooltip(entries[0])) << "no tooltip class yet";
    EXPECT_TRUE(FrameHasTooltip(entries[1]));
    EXPECT_FALSE(FrameHasTooltip(entries[2])) << "a skill past the table";
    EXPECT_FALSE(FrameHasTooltip(entries[3]));
}

TEST_F(GmNpcTest, APageSendsOneChoiceWhateverIsClicked) {
    Open();
    Entry(0, 10);
    Entry(1, 20);
    Entry(12, 30);
    const std::vector<FrameId> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Two clicks in one frame, then another answer and the bottom button.
    Click(entries[1]);
    Click(entries[1]);
    Click(entries[0]);
    FrameNotifyParent(Children(m_dialog, GM_NPC_CHILD_BUTTON)[0], CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    // The URL notices can also make a page send a choice, so an answered page must ignore them
    // too.
    FrameBroadcastMsg(UI_MSG_URL_OPENED, nullptr, nullptr);
    EXPECT_EQ(Choices(), std::vector<uint32_t>{20});
    EXPECT_EQ(CtlSendGet<uint32_t>(Page(), GM_NPC_PAGE_MSG_ANSWERED), 1u);
    EXPECT_TRUE(s_gadgetChoices.empty());
}

TEST_F(GmNpcTest, AnObjectsChoiceGoesAsTheGadgetMessageAndABottomButtonAnswers) {
    Open(UI_NOTICE_FROM_GADGET);
    Entry(12, 7);
    Entry(12, 8);
    const std::vector<FrameId> buttons = Children(m_dialog, GM_NPC_CHILD_BUTTON);
    ASSERT_EQ(buttons.size(), 2u);
    // Values 7 and 8 arrive in that order and are found as 8, 7, so buttons[1] below is the one
    // with value 7.
    EXPECT_EQ(FrameGetUserData(buttons[0]), 8u) << "the newest button comes first";
    FrameNotifyParent(buttons[1], CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    FrameNotifyParent(buttons[0], CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    // The second click, on 8, adds nothing: a bottom button uses up the page's single choice just
    // as an answer does.
    EXPECT_EQ(s_gadgetChoices, std::vector<uint32_t>{7});
    EXPECT_TRUE(Choices().empty());
}

TEST_F(GmNpcTest, ValueCloseClosesTheDialogWithoutAChoice) {
    Open();
    Entry(0, 128);
    Click(Entries()[0]);
    EXPECT_FALSE(FrameIsValid(m_dialog));
    EXPECT_TRUE(Choices().empty());
}

TEST_F(GmNpcTest, LinkEntriesFollowTheFirstAnswerAndAreReplacedByANewList) {
    Open();
    Entry(0, 10);
    Entry(1, 20);
    const FrameId text = FrameGetChild(Page(), GM_NPC_PAGE_CHILD_TEXT);
    const CtlTextMlLink first[] = {{127, u"Ledger"}, {128, u"Map"}, {300, u"Other"}};
    CtlTextMlLinks links{first, 3};
    FrameNotifyParent(text, CTL_TEXTML_NOTIFY_LINKS, 0, &links);
    std::vector<FrameId> entries = Entries();
    ASSERT_EQ(entries.size(), 5u);
    std::vector<int32_t> codes;
    std::vector<uint32_t> data;
    for (FrameId entry : entries) {
        codes.push_back(FrameGetCode(entry));
        data.push_back(FrameGetUserData(entry));
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{1, 2, 2, 2, 1}));
    // Both new kinds of entry sit between answers 10 and 20. The links were given as 127, 128, 300
    // and come out reversed, as if each were put directly behind the first answer.
    EXPECT_EQ(data, (std::vector<uint32_t>{10, 300, 128, 127, 20}));
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(entries[3], GM_NPC_ENTRY_CHILD_TEXT), &coded);
    EXPECT_EQ(uigametest::UiGameTextOf(coded.Ptr()), u"#8(\"Ledger\")");
    const CtlTextMlLink second[] = {{130, u"Guild"}};
    links = {second, 1};
    FrameNotifyParent(text, CTL_TEXTML_NOTIFY_LINKS, 0, &links);
    entries = Entries();
    // The two answers stay and the three old links give way to the single new one.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(FrameGetCode(entries[1]), GM_NPC_PAGE_CHILD_LINK);
    EXPECT_EQ(FrameGetUserData(entries[1]), 130u);
    // A link's value is its kind: 128 closes.
    Click(entries[1]);
    EXPECT_EQ(Choices(), std::vector<uint32_t>{130});
}

TEST_F(GmNpcTest, AUrlAnswerOpensOnlyARowOfTheUrlTableAndAnswersAfterThePlayer) {
    struct Case {
        const char* name;
        uint32_t urlId;
        bool opens;
    };
    const Case cases[] = {
        {"a row of the table", 4, true},
        {"no id", 0, false},
        {"one past the table", 52, false},
        {"far outside", 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both logs outlive a round of the loop, so without clearing them the counts below would
        // include the earlier cases.
        Requests().clear();
        OpenedUrls().clear();
        Open();
        Entry(28, 33, c.urlId);
        Click(Entries()[0]);
        EXPECT_EQ(OpenedUrls().size(), c.opens ? 1u : 0u);
        EXPECT_TRUE(Choices().empty()) << "nothing is sent before the player confirms or declines";
        FrameBroadcastMsg(UI_MSG_URL_DECLINED, nullptr, nullptr);
        // Without a URL answer a confirmation elsewhere sends choice 0.
        EXPECT_EQ(Choices(), std::vector<uint32_t>{c.opens ? 33u : 0u});
        // A dialog left open would also receive the next round's broadcasts. After the last round
        // m_dialog holds a dead id, which TearDown checks for.
        FrameDestroy(m_dialog);
    }
}

}  // namespace
