// The concise skill description offer: each button sets the description
// preference, clears the offer, tells the Game frame and closes the offer.
#include "ui/account/offer/actoffer.h"

#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlbtn.h"
#include "engine/text/text_testing.h"

#include <memory>
#include <vector>

namespace {

// Presses each button of the offer and checks the stored preferences, the note to the parent and
// the closing of the frame. Preferences are written and read inside InTurn, in the game context,
// and a Step follows before the test relies on the result. The fixture therefore keeps one text
// source for the test and another for that context.
constexpr uint32_t PREF_CONCISE = 50;
constexpr uint32_t PREF_OFFER = 37;

class ActOfferTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        CtlTest::SetUp();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Text");
        InTurn([this] {
            m_gameStrings = std::make_unique<CTextSourceFake>();
            m_gameStrings->SetFallback(u"Text");
        });
        Step();
    }
    void TearDown() override {
        // Released in the context that created it, with a Step before the rest of the fixture
        // goes.
        InTurn([this] { m_gameStrings.reset(); });
        Step();
        m_strings.reset();
        CtlTest::TearDown();
    }
    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_gameStrings;
};

TEST_F(ActOfferTest, EachAnswerSetsThePreferenceAndEndsTheOffer) {
    struct Case {
        int32_t button;
        uint32_t concise;
        uint32_t notifyId;
    };
    // Use has to store 1 and send note 6; keep has to store 0 and send note 7.
    const Case cases[] = {{ACT_OFFER_CHILD_USE, 1, 6}, {ACT_OFFER_CHILD_KEEP, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The count of notes is checked for each case, so those of the previous one must go.
        m_notes.clear();
        InTurn([&c] {
            PrefSetFlag(PREF_OFFER, 1);
            // Starts from the opposite of the expected value, so the check cannot pass unless the
            // click changed the flag.
            PrefSetFlag(PREF_CONCISE, c.concise ? 0 : 1);
        });
        Step();
        const FrameId offer = FrameCreate(m_parent, 0, 7, ActDlgConciseSkillTextOfferProc, 0, nullptr);
        FrameSetRect(offer, {200, 100}, {500, 500});
        Step();
        for (int32_t code = 0; code <= ACT_OFFER_CHILD_FULL; ++code)
            EXPECT_NE(FrameGetChild(offer, code), 0u) << code;
        // The preferences belong to the game context: the press comes there.
        const FrameId button = FrameGetChild(offer, c.button);
        InTurn([button] { CtlBtnClick(button); });
        Step();
        // 9 is neither of the expected flag values, so the checks fail if the read below did not
        // run.
        uint32_t concise = 9, offered = 9;
        InTurn([&] {
            concise = PrefGetFlag(PREF_CONCISE);
            offered = PrefGetFlag(PREF_OFFER);
        });
        // The lambda writes to these locals by reference, so it has to run before they are
        // compared and go out of scope.
        Step();
        EXPECT_EQ(concise, c.concise);
        EXPECT_EQ(offered, 0u) << "offered once";
        // Guards the index below and also shows that the answer was sent once.
        ASSERT_EQ(m_notes.size(), 1u);
        EXPECT_EQ(m_notes[0].notifyId, c.notifyId);
        // The offer has destroyed itself, so the loop does no cleanup and the next case can use
        // child code 7 again.
        EXPECT_FALSE(FrameIsValid(offer));
    }
}

}  // namespace
