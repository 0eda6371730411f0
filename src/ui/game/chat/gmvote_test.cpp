// The vote window: the reasons and the remembered preference, the vote sent
// once with the reason shown, nothing sent on cancel.
#include "ui/game/chat/gmvote.h"

#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/text/text_testing.h"
#include "game/char/charcli.h"
#include "ui/game/uigame_testing.h"
#include "ui/uimsg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct SentVote {
    std::u16string name;
    uint32_t reason;
    bool operator==(const SentVote& other) const = default;
};
// Shared by the whole file, because the fake below is a constant outside the fixture; SetUp
// empties it so that votes do not carry over between tests.
std::vector<SentVote> s_votes;
const CharCliFake s_voteFake{.sendVote = [](const char16_t* name, uint32_t vote) { s_votes.push_back({name, vote}); }};

class GmVoteTest : public uigametest::UiGameTest {
protected:
    // Preferences are reset before they are loaded, so a reason stored by one test does not decide
    // what the next one shows.
    void SetUp() override {
        UiGameTest::SetUp();
        PrefTestingReset();
        PrefLoad();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Vote");
        s_votes.clear();
        CharCliSetFake(&s_voteFake);
    }
    // Sending and cancelling close the window themselves, so the frame is checked for validity
    // before it is destroyed. The fake is removed afterwards.
    void TearDown() override {
        if (m_vote && FrameIsValid(m_vote))
            FrameDestroy(m_vote);
        CharCliSetFake(nullptr);
        PrefTestingReset();
        m_strings.reset();
        UiGameTest::TearDown();
    }
    // The record ends with this call while the window lives on, as it does for a real opener that
    // keeps nothing.
    FrameId Open(bool leechAllowed, const char16_t* name = u"Vessa Orn") {
        const UiMsgVoteOpen create{leechAllowed ? 1u : 0u, name};
        m_vote = FrameCreate(0, 0x30, 74, GmVoteProc, reinterpret_cast<uintptr_t>(&create), u"Vote");
        return m_vote;
    }
    // Gives the code of the single checked button, -1 when none is checked and -2 when several
    // are, so a comparison with a code also proves that no other button is checked.
    int32_t CheckedButton() const {
        int32_t found = -1;
        for (int32_t code = 0; code < 6; ++code)
            if (CtlBtnIsChecked(FrameGetChild(m_vote, code)))
                found = found == -1 ? code : -2;
        return found;
    }
    // Sends the click notice straight to the window, without going through the button's own input
    // handling.
    void Click(int32_t code) { FrameNotifyParent(FrameGetChild(m_vote, code), CTL_BTN_NOTIFY_CLICKED, 0, nullptr); }

    FrameId m_vote = 0;
    std::unique_ptr<CTextSourceFake> m_strings;
};

TEST(GmVoteReasons, ButtonsAndTheReasonShownForARememberedOne) {
    const int32_t buttons[6] = {3, 1, 0, 5, 2, 4};
    for (uint32_t reason = 0; reason < 6; ++reason) {
        EXPECT_EQ(GmVoteReasonButton(reason), buttons[reason]);
        EXPECT_EQ(GmVoteButtonReason(buttons[reason]), reason);
    }
    struct Case {
        uint32_t remembered;
        bool leechAllowed;
        uint32_t shown;
    };
    // Reason 4 without leech stays 4, which shows that the leech rule touches reason 3 alone; 6 is
    // the first value past the table and 0xFFFFFFFF the largest.
    const Case cases[] = {
        {0, true, 0}, {3, true, 3}, {3, false, 2}, {4, false, 4}, {5, true, 5}, {6, true, 5}, {0xFFFFFFFF, false, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmVoteShownReason(c.remembered, c.leechAllowed), c.shown) << c.remembered;
}

TEST_F(GmVoteTest, TheRememberedReasonIsShownAndAClickedOneRemembered) {
    PrefSetValue(29, 4);
    Open(true);
    EXPECT_EQ(CheckedButton(), 2) << "reason 4's button";
    Click(5);   // leech
    // Button 5 must be stored as reason 3; storing the child code itself would give 5 here.
    EXPECT_EQ(PrefGetValue(29), 3u);
    EXPECT_EQ(CheckedButton(), 5);
    TArray<char16_t> description;
    CtlTextMlGetCodedText(FrameGetChild(m_vote, GM_VOTE_CHILD_DESCRIPTION), &description);
    // The description belonging to reason 3, replaced at the click without reopening the window.
    EXPECT_EQ(uigametest::UiGameTextOf(description.Ptr()), u"#77616");
}

TEST_F(GmVoteTest, LeechRememberedButNotAllowedShowsAndSendsReasonTwo) {
    PrefSetValue(29, 3);
    Open(false);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_vote, 5)));
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(m_vote, 5)));
    EXPECT_EQ(CheckedButton(), 0) << "reason 2's button";
    EXPECT_EQ(PrefGetValue(29), 3u) << "the preference keeps its value";
    Click(GM_VOTE_CHILD_VOTE);
    // The vote carries 2, the reason on screen, although the preference still holds 3.
    EXPECT_EQ(s_votes, (std::vector<SentVote>{{u"Vessa Orn", 2}}));
    EXPECT_FALSE(FrameIsValid(m_vote)) << "the window closes after the vote";
}

TEST_F(GmVoteTest, APreferencePastTheLastReasonSendsTheLastReason) {
    PrefSetValue(29, 9);
    Open(true);
    // 9 is taken as reason 5, whose button has code 4.
    EXPECT_EQ(CheckedButton(), 4);
    Click(GM_VOTE_CHILD_VOTE);
    EXPECT_EQ(s_votes, (std::vector<SentVote>{{u"Vessa Orn", 5}}));
}

TEST_F(GmVoteTest, CancelAndClosingSendNothing) {
    Open(true);
    Click(GM_VOTE_CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(m_vote));
    // The second window is closed from outside, without either button, and must not send a vote on
    // destruction.
    Open(true);
    FrameDestroy(m_vote);
    EXPECT_TRUE(s_votes.empty());
}

TEST_F(GmVoteTest, TheNameIsALiteralInTheHeader) {
    Open(true, u"<c=#ff0000>Ann");
    TArray<char16_t> header;
    CtlTextMlGetCodedText(FrameGetChild(m_vote, GM_VOTE_CHILD_HEADER), &header);
    // The tag appears unchanged inside the quoted parameter, so it was not read as markup.
    EXPECT_EQ(uigametest::UiGameTextOf(header.Ptr()), u"#77607(\"<c=#ff0000>Ann\")");
}

}  // namespace
