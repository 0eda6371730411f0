// The PvP or PvE choice page: its two cards greyed by the account's access
// masks, the first open one selected, the notes of greyed cards, Back and
// Next and a double click.
#include "ui/pregame/uipvppve.h"

#include "game/mission/missioncli_testing.h"
#include "ui/pregame/uicard_fixture.h"

namespace uicardtest {
namespace {

// Has to equal the page's own NOTIFY_PRESSED, which is private to its source file.
constexpr uint32_t CLICKED = 6;

class PvpPveTest : public UiCardFixture {
protected:
    // The masks in the game context's mission state.
    void Open(uint32_t pveMask, uint32_t pvpMask) {
        // The masks must be set before the page is created, because its OnCreate reads them to
        // grey the cards and pick the selection.
        Do([=] { MissionCliTestSetAccessMasks(pveMask, pvpMask, 0); });
        s_hostReads = HostReads::VALUES;
        // Child code 5 is what FromPage filters on, so the two must change together.
        Do([this] { m_page = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 5, PvpPveChoiceProc, 0, nullptr); });
        m_cards = FrameGetChild(m_page, UI_PVP_PVE_CHILD_CARDS);
        Settle(40);
    }
    int32_t Selection() {
        // Starts at -2 so that a message nobody answers cannot pass for -1, the value for no
        // selection.
        int32_t selected = -2;
        Do([&] { FrameSendMsg(m_cards, CARD_SELECT_MSG_GET_SELECTION, nullptr, &selected); });
        return selected;
    }
    bool Enabled(uint32_t card) {
        CardSelectCardState state{};
        EXPECT_TRUE(CardSelectGetCard(m_cards, card, &state));
        return state.flags & CARD_SELECT_CARD_ENABLED;
    }
    // Sends the notification in the button's name instead of simulating the mouse. A failed
    // ASSERT_NE ends only this helper, not the test that called it.
    void Press(int32_t child) {
        FrameId button = FrameGetChild(m_page, child);
        ASSERT_NE(button, 0u) << child;
        Do([=] { FrameNotifyParent(button, CLICKED, 0, nullptr); });
    }
    // The carousel telling the page of a hover or a choice.
    void FromCards(uint32_t notifyId, uint32_t first, uint32_t index) {
        Do([=, this] {
            // Stands in for both records: first is the hit of a hover or the doubleClick of a
            // choice, followed by the card index. It lives on the stack, so the page has to read
            // it during the call.
            const uint32_t record[2] = {first, index};
            FrameNotifyParent(m_cards, notifyId, reinterpret_cast<uintptr_t>(record), nullptr);
        });
    }
    // Keeps only what the host heard from the page itself, leaving out notifications from other
    // children.
    std::vector<Heard> FromPage() const {
        std::vector<Heard> out;
        for (const Heard& h : s_heard)
            if (h.child == 5)
                out.push_back(h);
        return out;
    }

    FrameId m_page = 0;
    FrameId m_cards = 0;
};

TEST_F(PvpPveTest, TheCardsFollowTheAccessMasks) {
    struct Case {
        uint32_t pve, pvp;
        bool pveOpen, pvpOpen;
        int32_t selected;
    };
    // The values 4 and 2 show that any non-zero mask opens a card, not just 1. The last row has no
    // open card and expects -1 both from the carousel and from Next.
    const Case cases[] = {
        {1, 1, true, true, 0},
        {0, 4, false, true, 1},
        {2, 0, true, false, 0},
        {0, 0, false, false, -1},
    };
    for (const Case& c : cases) {
        Open(c.pve, c.pvp);
        ASSERT_NE(m_cards, 0u);
        CardSelectState state{};
        ASSERT_TRUE(CardSelectGetState(m_cards, &state));
        EXPECT_EQ(state.count, 2u);
        EXPECT_EQ(Enabled(UI_PVP_PVE_CARD_PVE), c.pveOpen) << c.pve << c.pvp;
        EXPECT_EQ(Enabled(UI_PVP_PVE_CARD_PVP), c.pvpOpen) << c.pve << c.pvp;
        EXPECT_EQ(Selection(), c.selected) << c.pve << c.pvp;
        // Next reports the carousel's selection, -1 when there is none.
        s_heard.clear();
        s_sounds.clear();
        Press(UI_PVP_PVE_CHILD_NEXT);
        const std::vector<Heard> heard = FromPage();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].notifyId, UI_PVP_PVE_NOTIFY_CHOSEN);
        EXPECT_EQ(int32_t(heard[0].a), c.selected);
        // Each round opens a new page under the same child code, so the old one has to go first.
        Do([this] { FrameDestroy(m_page); });
    }
}

TEST_F(PvpPveTest, CaptionsNameBothChoices) {
    // These are the caption ids in the page's table. They are set before Open because the captions
    // are sent while the page is being created.
    m_strings->SetString(380, u"Roleplay");
    m_strings->SetString(382, u"PvP");
    Open(1, 1);
    CardSelectCardState pve{}, pvp{};
    ASSERT_TRUE(CardSelectGetCard(m_cards, 0, &pve));
    ASSERT_TRUE(CardSelectGetCard(m_cards, 1, &pvp));
    ASSERT_NE(pve.caption, nullptr);
    ASSERT_NE(pvp.caption, nullptr);
    EXPECT_FALSE(pve.flags & CARD_SELECT_CARD_VERTICAL);
}

TEST_F(PvpPveTest, PointingAtAGreyedCardShowsItsNoteAndLeavingFadesIt) {
    // Only the PvE card is greyed, so one page covers both a card with a note and one without.
    Open(0, 1);
    EXPECT_EQ(FrameGetChild(m_page, UI_PVP_PVE_CHILD_PVE_NOTE), 0u);
    FromCards(CARD_SELECT_NOTIFY_HOVER, 1, UI_PVP_PVE_CARD_PVE);
    const FrameId note = FrameGetChild(m_page, UI_PVP_PVE_CHILD_PVE_NOTE);
    ASSERT_NE(note, 0u);
    // Lets the fade run to its end before the opacity is compared.
    Settle(40);
    EXPECT_NEAR(FrameGetOpacity(note), 1.0f, 1e-3f);
    FromCards(CARD_SELECT_NOTIFY_HOVER, 0, UI_PVP_PVE_CARD_PVE);
    Settle(40);
    EXPECT_NEAR(FrameGetOpacity(note), 0.0f, 1e-3f);
    EXPECT_EQ(FrameGetChild(m_page, UI_PVP_PVE_CHILD_PVE_NOTE), note) << "kept for the next time";
    // An open card has no note.
    FromCards(CARD_SELECT_NOTIFY_HOVER, 1, UI_PVP_PVE_CARD_PVP);
    EXPECT_EQ(FrameGetChild(m_page, UI_PVP_PVE_CHILD_PVP_NOTE), 0u);
}

TEST_F(PvpPveTest, BackNextAndADoubleClick) {
    // With both masks set the page selects card 0, which is why the double click on index 1 below
    // still reports 0.
    Open(1, 1);
    s_heard.clear();
    FromCards(CARD_SELECT_NOTIFY_CHOSEN, 0, 1);
    EXPECT_TRUE(FromPage().empty()) << "a single click only chooses";
    FromCards(CARD_SELECT_NOTIFY_CHOSEN, 1, 1);
    ASSERT_EQ(FromPage().size(), 1u);
    EXPECT_EQ(FromPage()[0].notifyId, UI_PVP_PVE_NOTIFY_CHOSEN);
    EXPECT_EQ(int32_t(FromPage()[0].a), 0) << "the carousel's selection (set by message here, not by the record)";
    // Drops the double click's notification, so that the single entry expected next can only come
    // from Back.
    s_heard.clear();
    Press(UI_PVP_PVE_CHILD_BACK);
    ASSERT_EQ(FromPage().size(), 1u);
    EXPECT_EQ(FromPage()[0].notifyId, UI_PVP_PVE_NOTIFY_BACK);
    EXPECT_FALSE(FrameIsEnabled(m_page));
}

}  // namespace
}  // namespace uicardtest
