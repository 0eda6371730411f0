// Mission selection: the list, the random pick on the context's seeded
// generator, the foe options, and the answer to the parent.
#include "ui/game/trade/gmtrade.h"

#include "base/rtl/context/pseudorandom.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text_testing.h"
#include "ui/game/uigame_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The tests drive the dialog from outside, by frame messages and child notices, and judge it by
// what its parent hears. A probe frame stands as that parent and copies each answer into this
// vector, which is file-wide because a frame procedure has no access to the fixture. A test opens
// the dialog under the probe, sets a mission or foe, sends a click and then reads the vector,
// which SetUp empties so that no answer carries over.
std::vector<GmSelectMissionAnswer> s_answers;

// The answer is copied out of the notice while the call runs, so the tests don't depend on the
// sender's memory afterwards. Every message still goes on to the base procedure.
int32_t AnswerProbeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->notifyId == GM_SELECT_MISSION_NOTIFY_CHOSEN && notify->param)
            s_answers.push_back(*reinterpret_cast<const GmSelectMissionAnswer*>(notify->param));
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The first number is what an answer returns as foeValue; the last is the text shown as the
// description.
const GmFoeOption s_foes[] = {{501, 9001, 9101}, {502, 9002, 9102}, {503, 9003, 9103}};

class GmMissionTest : public uigametest::UiGameTest {
protected:
    void SetUp() override {
        UiGameTest::SetUp();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Mission");
        s_answers.clear();
        m_parent = FrameCreate(0, 0, 5, AnswerProbeProc, 0, u"Probe");
    }
    void TearDown() override {
        // The frames go before the text source is released, and a parent that is already gone is
        // not destroyed twice.
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        m_strings.reset();
        UiGameTest::TearDown();
    }
    FrameId Open(std::vector<uint32_t> missions) {
        // The list moves into a member so that the pointer in the create record stays good for as
        // long as the dialog lives; the record itself lasts only for this call.
        m_missions = std::move(missions);
        const GmSelectMissionCreate create{m_missions.data(), uint32_t(m_missions.size()), s_foes, 3};
        m_dialog = FrameCreate(m_parent, 0, 60, GmSelectMissionProc, reinterpret_cast<uintptr_t>(&create), nullptr);
        return m_dialog;
    }
    FrameId List() const { return CtlViewGetPage(FrameGetChild(m_dialog, GM_SELECT_MISSION_CHILD_LIST)); }
    FrameId Foes() const { return FrameGetChild(m_dialog, GM_SELECT_MISSION_CHILD_FOES); }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> codes;
        for (FrameId item = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, item))
            codes.push_back(FrameGetCode(item));
        return codes;
    }
    void Choose(int32_t code) { FrameSendMsg(List(), CTL_FRAME_LIST_MSG_SELECT_ITEM, CtlWord(uint32_t(code)), nullptr); }
    // Index 0 is the random entry and 1 to 3 stand for s_foes[0] to s_foes[2]. The selection
    // notice is sent by hand after the selection is set.
    void FoeIndex(uint32_t index) {
        const FrameId list = FrameGetChild(Foes(), GM_FOE_CHILD_LIST);
        CtlDropListSetSelection(list, index);
        FrameNotifyParent(list, CTL_DROP_LIST_NOTIFY_SELECTION, index, nullptr);
    }
    // The notice is sent straight from the child, without any mouse input.
    void Click(int32_t code) { FrameNotifyParent(FrameGetChild(m_dialog, code), CTL_BTN_NOTIFY_CLICKED, 0, nullptr); }

    std::unique_ptr<CTextSourceFake> m_strings;
    std::vector<uint32_t> m_missions;
    FrameId m_parent = 0;
    FrameId m_dialog = 0;
};

TEST_F(GmMissionTest, TheListStartsWithRandomAndLeavesOutUnknownMissions) {
    // Of the six ids, 877 and 0xFFFFFFFF are unknown and the second 12 is a duplicate, which
    // leaves 12, 30 and 45 behind the random entry with code 0.
    Open({12, 877, 30, 12, 0xFFFFFFFF, 45});
    EXPECT_EQ(Codes(), (std::vector<int32_t>{0, 12, 30, 45}));
    int32_t selected = -1;
    EXPECT_TRUE(CtlFrameListGetSelection(List(), &selected));
    EXPECT_EQ(selected, 0) << "the random entry is chosen at first";
    Choose(30);
    Click(GM_SELECT_MISSION_CHILD_SELECT);
    ASSERT_EQ(s_answers.size(), 1u);
    EXPECT_EQ(s_answers[0].mission, 30u);
    EXPECT_FALSE(FrameIsValid(m_dialog)) << "the dialog goes after the answer";
}

TEST_F(GmMissionTest, RandomPicksFollowTheContextsSeededGenerator) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        s_answers.clear();
        Open({12, 30, 45});
        FoeIndex(0);
        // The expected picks are drawn first, then the same seed is set again so that the dialog
        // draws the same numbers. The order matters: the mission takes the first draw and the foe
        // the second.
        RandomSeed(seed, seed * 7);
        const uint32_t mission = std::vector<uint32_t>{12, 30, 45}[Random() % 3];
        const uint32_t foe = s_foes[Random() % 3].value;
        RandomSeed(seed, seed * 7);
        Click(GM_SELECT_MISSION_CHILD_SELECT);
        ASSERT_EQ(s_answers.size(), 1u);
        EXPECT_EQ(s_answers[0].mission, mission);
        EXPECT_EQ(s_answers[0].foeValue, foe);
    }
}

TEST_F(GmMissionTest, FoeOptionsByIndexAndTheirDescriptions) {
    Open({12});
    for (uint32_t index = 1; index <= 3; ++index) {
        FoeIndex(index);
        EXPECT_EQ(CtlSendGet<uint32_t>(Foes(), GM_FOE_MSG_VALUE), s_foes[index - 1].value);
        TArray<char16_t> coded;
        const FrameId page = CtlViewGetPage(FrameGetChild(Foes(), GM_FOE_CHILD_DESCRIPTION));
        CtlTextMlGetCodedText(page, &coded);
        // For index 2 the last character is '0' + 2, so the expected text is "#9102".
        EXPECT_EQ(uigametest::UiGameTextOf(coded.Ptr()), u"#" + std::u16string(u"910") + char16_t(u'0' + index));
    }
    Choose(12);
    TArray<char16_t> name;
    CtlTextGetCodedText(FrameGetChild(Foes(), GM_FOE_CHILD_MISSION), &name);
    EXPECT_NE(uigametest::UiGameTextOf(name.Ptr()), u"") << "the chosen mission's name is shown";
}

TEST_F(GmMissionTest, CancelSendsNothingAndADoubleClickSelects) {
    Open({12, 30});
    Click(GM_SELECT_MISSION_CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(m_dialog));
    EXPECT_TRUE(s_answers.empty());
    Open({12, 30});
    Choose(12);
    FoeIndex(2);
    const FrameId item = CtlFrameListGetItemFrameId(List(), 12);
    // The item's own notice stands in for the double click. Index 2 is the second foe row, hence
    // 502 below.
    FrameNotifyParent(item, GM_MISSION_ITEM_NOTIFY_CHOSEN, 0, nullptr);
    ASSERT_EQ(s_answers.size(), 1u);
    EXPECT_EQ(s_answers[0].mission, 12u);
    EXPECT_EQ(s_answers[0].foeValue, 502u);
}

TEST_F(GmMissionTest, AListWithoutAKnownMissionOffersNothingToSelect) {
    Open({877, 5000});
    EXPECT_TRUE(Codes().empty());
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_dialog, GM_SELECT_MISSION_CHILD_SELECT)));
    // The button is disabled, yet the click notice is sent anyway, so this checks that the dialog
    // itself gives no answer.
    Click(GM_SELECT_MISSION_CHILD_SELECT);
    EXPECT_TRUE(s_answers.empty());
    // No answer was given to end the dialog, so the test destroys it.
    FrameDestroy(m_dialog);
}

}  // namespace
