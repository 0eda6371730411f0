// The card pages of the first three states: chapter cards greyed by the
// account's access, the advertisement of a greyed chapter, the professions
// each chapter offers, the two sexes, and what a choice changes.
#include "game/const/character.h"
#include "game/mission/missioncli_testing.h"
#include "ui/create/crcreate_fixture.h"
#include "ui/create/crpages.h"

namespace crtest {
namespace {

// Drives the card pages by sending the notifications a carousel would send, then reads the result
// from the character context, the carousel's state and the log of sent requests. OpenWith sets the
// account's masks and opens the frame, ToState moves to another page, Choose plays a card click,
// and ConfirmSent stands in for the server's answer. The tests depend on order: masks are set
// before the frame opens, and the log is cleared just before the choice whose requests are
// checked.
class CrCardsTest : public CrFrameFixture {
protected:
    // The masks go in before Open because the chapter page reads them while it builds its cards.
    // The pvp argument decides which of the two it reads.
    void OpenWith(uint32_t pveMask, uint32_t pvpMask, uint32_t pvp = 0) {
        Do([=] { MissionCliTestSetAccessMasks(pveMask, pvpMask, 0); });
        Open(pvp);
        Settle(4);
    }
    FrameId Cards(int32_t page) { return FrameGetChild(Child(page), 0); }
    // A failed query marks the test as failed but does not stop it; the caller then gets a zeroed
    // state.
    CardSelectState State(int32_t page) {
        CardSelectState state{};
        EXPECT_TRUE(CardSelectGetState(Cards(page), &state)) << page;
        return state;
    }
    bool Enabled(int32_t page, uint32_t card) {
        CardSelectCardState state{};
        EXPECT_TRUE(CardSelectGetCard(Cards(page), card, &state));
        return state.flags & CARD_SELECT_CARD_ENABLED;
    }
    // The carousel telling its page of a choice.
    void Choose(int32_t page, uint32_t index, bool doubleClick = false) {
        // The notification goes straight to the carousel's parent, so the carousel's own selection
        // is not involved and an index it has no card for can be sent as well.
        const FrameId cards = Cards(page);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(cards, 0u);
        Do([=] {
            const CardSelectChosen chosen{doubleClick ? 1u : 0u, index};
            FrameNotifyParent(cards, CARD_SELECT_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&chosen), nullptr);
        });
    }
    void ToState(uint32_t state) {
        Do([=, this] { Context().SetState(state); });
        Settle(2);
    }
    // The server confirms the profession last asked for.
    void ConfirmSent() {
        // When nothing has been sent, the context's current profession is confirmed instead, so
        // this can be called without a request waiting.
        Do([this] {
            const std::vector<uint32_t> sent = ProfessionsSent();
            Context().OnProfessionConfirmed(sent.empty() ? Context().GetProfession() : sent.back());
        });
    }
    // Requests of kind 'p' carry the profession in their field b. The order of sending is kept, so
    // back() is the latest one.
    std::vector<uint32_t> ProfessionsSent() const {
        std::vector<uint32_t> out;
        for (const Sent& sent : s_sent)
            if (sent.kind == 'p')
                out.push_back(sent.b);
        return out;
    }
};

TEST_F(CrCardsTest, ChapterCardsFollowTheAccountsAccessAndTheLastOpenOneIsChosen) {
    struct Case {
        uint32_t pve, pvp, isPvp;
        bool open[3];
        int32_t selected;
    };
    // Bit n of a mask opens chapter n, and bit 0 plays no part in the cards. 0x7 sets bits 1 and
    // 2, which opens cards 0 and 1; 0x9 sets bit 3, which opens card 2 alone. In the last case 0x3
    // opens only card 0, although the unused PvE mask would open all three.
    const Case cases[] = {
        {0xF, 0, 0, {true, true, true}, 2},
        {0x7, 0, 0, {true, true, false}, 1},   // no third chapter: grey, the second chosen
        {0x9, 0, 0, {false, false, true}, 2},
        {0x0, 0, 0, {false, false, false}, 0},
        {0xF, 0x3, 1, {true, false, false}, 0},   // a PvP character reads the other mask
    };
    for (const Case& c : cases) {
        OpenWith(c.pve, c.pvp, c.isPvp);
        const CardSelectState state = State(CHAR_CREATE_CHILD_CHAPTER);
        EXPECT_EQ(state.count, 3u);
        EXPECT_EQ(state.selected, c.selected) << c.pve;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(Enabled(CHAR_CREATE_CHILD_CHAPTER, i), c.open[i]) << c.pve << " card " << i;
        // Cards count from 0 and chapters from 1. With no access at all, card 0 is still the
        // selected one and the chapter is 1.
        EXPECT_EQ(Context().GetChapter(), uint32_t(c.selected) + 1);
        // Every case opens a frame of its own, so the old frame and its scene are destroyed first,
        // and m_frame is cleared so that it does not name a destroyed frame.
        Do([this] {
            FrameDestroy(m_frame);
            FrameDestroy(m_scene);
        });
        m_frame = 0;
    }
}

TEST_F(CrCardsTest, ChoosingAChapterSetsItAndADoubleClickMovesOn) {
    OpenWith(0xF, 0);
    s_sent.clear();
    Choose(CHAR_CREATE_CHILD_CHAPTER, 0);
    EXPECT_EQ(Context().GetChapter(), 1u);
    EXPECT_EQ(Context().GetState(), CREATE_STATE_CHAPTER);
    Settle(6);
    Choose(CHAR_CREATE_CHILD_CHAPTER, 1, true);
    EXPECT_EQ(Context().GetChapter(), 2u);
    EXPECT_EQ(Context().GetState(), CREATE_STATE_PROFESSION);
    // A card index past the chapters is nobody's choice.
    Choose(CHAR_CREATE_CHILD_CHAPTER, 7);
    EXPECT_EQ(Context().GetChapter(), 2u);
}

TEST_F(CrCardsTest, AGreyedChapterOpensItsAdvertisementWhichOkCloses) {
    // 0x3 opens chapter 1 only, so the card with index 2 below is a greyed one.
    OpenWith(0x3, 0);
    const FrameId page = Child(CHAR_CREATE_CHILD_CHAPTER);
    const FrameId cards = Cards(CHAR_CREATE_CHILD_CHAPTER);
    // This notification carries the card index by value, unlike the chosen one, which carries a
    // pointer to a record.
    Do([=] { FrameNotifyParent(cards, CARD_SELECT_NOTIFY_DISABLED_CLICK, 2, nullptr); });
    const FrameId ad = FrameGetChild(page, 1);
    ASSERT_NE(ad, 0u);
    EXPECT_NE(FrameGetChild(ad, 1), 0u);   // the picture
    const FrameId ok = FrameGetChild(ad, 2);
    ASSERT_NE(ok, 0u);
    EXPECT_EQ(Context().GetChapter(), 1u);   // nothing chosen
    // 6 is the notification the advertisement takes as its button being pressed; it then destroys
    // itself, and the page's child 1 is gone.
    Do([=] { FrameNotifyParent(ok, 6, 0, nullptr); });
    EXPECT_EQ(FrameGetChild(page, 1), 0u);
}

TEST_F(CrCardsTest, EachChapterOffersItsOwnProfessionsBesideTheSixOfEvery) {
    struct Case {
        uint32_t chapter;
        std::vector<uint32_t> professions;
        uint32_t visible;
    };
    // The number of cards and visibleCards are separate values: chapter 1 has 6 cards but expects
    // 8 visible, so both are checked.
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6}, 8},
        {2, {1, 2, 3, 4, 5, 6, 7, 8}, 10},
        {3, {1, 2, 3, 4, 5, 6, 9, 10}, 10},
    };
    OpenWith(0xF, 0);
    ToState(CREATE_STATE_PROFESSION);
    ConfirmSent();
    for (const Case& c : cases) {
        Step(60);
        Do([=, this] { Context().SetChapter(c.chapter); });
        ConfirmSent();
        Settle(2);
        const CardSelectState state = State(CHAR_CREATE_CHILD_PROFESSION);
        EXPECT_EQ(state.count, uint32_t(c.professions.size())) << c.chapter;
        EXPECT_EQ(state.selected, 0);
        EXPECT_EQ(CharCreateProfessionCards(c.chapter).visibleCards, c.visible);
        for (uint32_t i = 0; i < c.professions.size(); ++i) {
            CardSelectCardState card{};
            ASSERT_TRUE(CardSelectGetCard(Cards(CHAR_CREATE_CHILD_PROFESSION), i, &card));
            EXPECT_TRUE(card.flags & CARD_SELECT_CARD_VERTICAL);
        }
        // The last card asks the server for its profession.
        s_sent.clear();
        Step(60);
        // For chapter 3 this is card 7, the eighth entry of its list, so profession 10 must be
        // asked for; for chapter 2 the same card means profession 8.
        Choose(CHAR_CREATE_CHILD_PROFESSION, uint32_t(c.professions.size() - 1));
        const std::vector<uint32_t> sent = ProfessionsSent();
        ASSERT_FALSE(sent.empty()) << c.chapter;
        EXPECT_EQ(sent.back(), c.professions.back());
        ConfirmSent();
    }
}

TEST_F(CrCardsTest, AProfessionDoubleClickedMovesOnAndItsTextsFollow) {
    OpenWith(0xF, 0);
    ToState(CREATE_STATE_PROFESSION);
    ConfirmSent();
    Step(60);
    Do([this] { Context().SetChapter(1); });
    ConfirmSent();
    Step(60);
    s_sent.clear();
    // Chapter 1 lists professions 1 to 6 in order, so card 3 stands for profession 4.
    Choose(CHAR_CREATE_CHILD_PROFESSION, 3, true);
    EXPECT_EQ(Context().GetState(), CREATE_STATE_SEX);
    ASSERT_FALSE(ProfessionsSent().empty());
    EXPECT_EQ(ProfessionsSent().back(), 4u);
    // The name's child shows only in the languages that need it.
    const FrameId page = Child(CHAR_CREATE_CHILD_PROFESSION);
    const FrameId name = FrameGetChild(page, 2);
    ASSERT_NE(name, 0u);
    EXPECT_FALSE(FrameIsShown(name));
}

TEST_F(CrCardsTest, PvpCharactersAskForTheirProfessionWithChapterZero) {
    OpenWith(0xF, 0xF, 1);
    Step(60);
    s_sent.clear();
    Choose(CHAR_CREATE_CHILD_CHAPTER, 1);
    ASSERT_FALSE(ProfessionsSent().empty());
    // Although the second chapter was chosen, the request must carry 0 as its chapter, with
    // profession 1 beside it. The check above also ensures that the log has a front element.
    EXPECT_EQ(s_sent.front(), (Sent{'p', 0, 1}));
}

TEST_F(CrCardsTest, TheSexCardsShowTheContextsSexAndAChoiceChangesIt) {
    OpenWith(0xF, 0);
    ToState(CREATE_STATE_SEX);
    const CardSelectState state = State(CHAR_CREATE_CHILD_SEX);
    EXPECT_EQ(state.count, 2u);
    EXPECT_EQ(state.selected, int32_t(Context().GetSex()));
    // The sexes are 0 and 1, so subtracting from 1 gives the other one.
    const uint32_t other = 1 - Context().GetSex();
    Choose(CHAR_CREATE_CHILD_SEX, other);
    EXPECT_EQ(Context().GetSex(), other);
    // The single choice made so far must have announced the change exactly once.
    EXPECT_EQ(Heard(CHAR_CREATE_MSG_SEX), 1u);
    // A double click does both things: it sets the sex and moves on to the next state.
    Choose(CHAR_CREATE_CHILD_SEX, 1 - other, true);
    EXPECT_EQ(Context().GetSex(), 1 - other);
    EXPECT_EQ(Context().GetState(), CREATE_STATE_APPEARANCE);
    Choose(CHAR_CREATE_CHILD_SEX, 5);   // no such sex
    EXPECT_EQ(Context().GetSex(), 1 - other);
}

}  // namespace
}  // namespace crtest
