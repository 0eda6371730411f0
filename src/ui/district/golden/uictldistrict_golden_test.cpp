// The district selector's drop list open over the heads-up: the current
// territory's districts (three counted), the district chosen last in
// another region, the same territory in the UI's language, the
// international territory and the way to more choices.
#include "engine/controls/ctldroplist.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "testing/zv_test.h"
#include "ui/account/uiaccount.h"
#include "ui/controls/uictlskin.h"
#include "ui/district/uictldistrict.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"

#include <string>
#include <vector>

namespace uictldistrictgolden {

constexpr uint32_t IMAGE_W = 400, IMAGE_H = 300;
constexpr uint32_t MAP = 100;

using uigolden::s_inTurn;
using uigolden::SCREEN_H;

const UiDistrictServices s_world = {
    [] { return int32_t(2); },
    [] { return int32_t(2); },
    [] { return uint32_t(3); },
    nullptr,
    nullptr,
    nullptr,
    [](uint32_t) { return uint32_t(0); },
    [](uint32_t, uint32_t) { return uint32_t(UI_DISTRICT_COUNTS_PRESENT); },
    [](uint32_t, uint32_t, uint32_t language) { return language == 0 ? 3u : language == 3 ? 1u : 0u; },
    [](uint32_t, uint32_t) {},
    [](uint32_t) { return uint32_t(0); },
    [] { return UiDistrict{MAP, 2, 0, UI_DISTRICT_INSTANCE_NONE}; },
};

// Stands in for the selection dialog: tells the control a district was
// chosen, which the list then offers as the last choice.
int32_t ChooserProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

class UiDistrictGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {
            {68159, u"%str1%: %str2%"},   {68155, u"any district"},   {68157, u"district %num1%"},
            {68160, u"%str1% (%str2%)"},  {68161, u"America"},        {68162, u"Asia"},
            {68163, u"Europe"},           {68164, u"International"},  {68165, u"More choices..."},
            {LangGetNameStringId(0), u"English"}, {LangGetNameStringId(3), u"French"},
        };
    }
    void SetUp() override {
        UiDistrictSetServices(&s_world);
        UiGoldenTest::SetUp();
    }
    void TearDown() override {
        UiGoldenTest::TearDown();
        UiDistrictSetServices(nullptr);
    }
};

TEST_F(UiDistrictGoldenTest, DropListOpenWithThreeRegions) {
    const FrameId panel =
        Make(0, FrameDefProc, 0, {0, SCREEN_H - float(IMAGE_H)}, {float(IMAGE_W), float(IMAGE_H)});
    FrameAddClass(panel, UiCtlBackgroundProc, UI_BACKGROUND_FLAG_DARK);
    const FrameId control = Make(panel, UiCtlDistrictProc, 0, {20, 250}, {260, 24}, 76);
    UiDistrict current{MAP, 2, 0, 2};
    FrameSendMsg(control, UI_DISTRICT_MSG_SET, &current, nullptr);
    const FrameId chooser = Make(control, ChooserProc, 0, {0, 0}, {1, 1}, UI_DISTRICT_CHILD_SELECTION_DIALOG);
    UiDistrict last{MAP, 0, 0, 4};
    FrameNotifyParent(chooser, UI_DISTRICT_DLG_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&last), nullptr);
    FrameDestroy(chooser);
    UiDistrict again = current;
    again.instance = 1;
    FrameSendMsg(control, UI_DISTRICT_MSG_SET, &again, nullptr);
    FrameSendMsg(control, UI_DISTRICT_MSG_SET, &current, nullptr);
    for (int i = 0; i < 4; ++i)
        Step();
    s_inTurn.push_back([=] { CtlDropListOpen(FrameGetChild(control, UI_DISTRICT_CHILD_LIST)); });
    for (int i = 0; i < 40; ++i)
        Step();
    const GlImage image = NextFrame(IMAGE_W, IMAGE_H);
    GlExpectGolden("ui_district_list_open", image);
}

// The heads-up puts the control at the screen's top right: the travel
// question still opens wholly on the screen, both buttons in reach.
class UiDistrictEdgeGoldenTest : public UiDistrictGoldenTest {
protected:
    std::pair<uint32_t, uint32_t> ScreenSize() const override { return {IMAGE_W, IMAGE_H}; }
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        auto strings = UiDistrictGoldenTest::Strings();
        strings.push_back({1144, u"Travel to the chosen district?"});
        strings.push_back({25, u"Yes"});
        strings.push_back({26, u"No"});
        return strings;
    }
};

TEST_F(UiDistrictEdgeGoldenTest, TravelQuestionAtTheScreenEdgeStaysOnTheScreen) {
    // The UI's own units: a small window is drawn at a reduced pixel scale.
    FrameSize screen{};
    FrameGetScreenSize(&screen);
    const FrameId panel = Make(0, FrameDefProc, 0, {0, 0}, screen);
    FrameAddClass(panel, UiCtlBackgroundProc, UI_BACKGROUND_FLAG_DARK);
    const FrameId control =
        Make(panel, UiCtlDistrictProc, UI_DISTRICT_STYLE_TRAVEL, {screen.width - 180, screen.height - 34}, {170, 24}, 76);
    UiDistrict current{MAP, 2, 0, 2};
    FrameSendMsg(control, UI_DISTRICT_MSG_SET, &current, nullptr);
    for (int i = 0; i < 4; ++i)
        Step();
    // The player picks district 3 of the list.
    s_inTurn.push_back([=] {
        const FrameId list = FrameGetChild(control, UI_DISTRICT_CHILD_LIST);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemData(list, i) == UiDistrictKeyPack(2, 0, UI_DISTRICT_ENTRY_NUMBERED, 3))
                FrameNotifyParent(list, CTL_DROP_LIST_NOTIFY_SELECTION, i, nullptr);
    });
    for (int i = 0; i < 40; ++i)
        Step();
    ASSERT_TRUE(FrameGetChild(control, UI_DISTRICT_CHILD_CONFIRM));
    const GlImage image = NextFrame(IMAGE_W, IMAGE_H);
    GlExpectGolden("ui_district_travel_question_edge", image);
}

}  // namespace uictldistrictgolden
