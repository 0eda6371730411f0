// A row of skill icons as a player sees them on the skill bar: a plain
// icon, one recharging at 30 %, one whose adrenaline timer ran out, one
// with a duration bar, one under the countdown clock, one with its key
// label, one with requirement marks, a desaturated one, one under the veil
// and an empty slot, drawn through the real front end and the Direct3D 9
// back end on the OpenGL renderer with generated art.
#include "engine/agentview/agentview_testing.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_rectcontent.h"
#include "game/char/charcli.h"
#include "testing/zv_test.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmskworld.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace gmskillsgolden {

constexpr uint32_t IMAGE_W = 704, IMAGE_H = 96;
constexpr uint32_t PLAYER = 5;
constexpr uint32_t ICON_SIZE = 56;

using uigolden::SCREEN_H;

std::vector<UiArtFile> SkillArt() {
    std::vector<UiArtFile> art = UiArtGameSkins();
    for (const UiArtFile& icon : UiArtIcons())
        art.push_back(icon);
    for (UiArtFile& file : UiArtSkills())
        art.push_back(std::move(file));
    return art;
}

std::map<uint32_t, ConstSkillData> s_rows;

// The bar's ground: a plain grey strip, so that dark overlays show.
int32_t GroundProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const FrameRect rect{0, 0, paint->width, paint->height};
        FrameAddRectContent(hdr->frameId, &rect, 0xFF707880, 0, nullptr);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

ConstSkillData Row(uint32_t id, uint32_t type, uint32_t icon) {
    ConstSkillData row{};
    row.id = id;
    row.type = type;
    row.attribute = CONST_ATTRIBS;
    row.kind = GM_SKILL_NO_TITLE;
    row.relatedSkill = CONST_SKILLS;
    row.icon = icon;
    return row;
}

class GmSkillsGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override { return SkillArt(); }
    GlImage NextFrame() { return UiGoldenTest::NextFrame(IMAGE_W, IMAGE_H); }
};

TEST_F(GmSkillsGoldenTest, ARowOfSkillIconsWithTheirOverlays) {
    InTurn([] {
        s_rows.clear();
        s_rows[101] = Row(101, 4, UI_ART_TEST_ICON_FIRST);       // a sword
        s_rows[102] = Row(102, 6, UI_ART_TEST_ICON_FIRST + 1);   // a shield
        s_rows[103] = Row(103, 8, UI_ART_TEST_ICON_FIRST + 2);   // a flame
        s_rows[104] = Row(104, 3, UI_ART_TEST_ICON_FIRST + 3);   // a star
        s_rows[104].flags = SKILLFLAG_ELITE;
        s_rows[105] = Row(105, 3, UI_ART_TEST_ICON_FIRST);
        s_rows[105].codes[0] = 1;    // provides a lead
        s_rows[105].flags2[1] = 4;   // needs an off-hand on the target
        GmSkillWorld world;
        world.skillRow = [](uint32_t skill) -> const ConstSkillData* {
            auto found = s_rows.find(skill);
            return found == s_rows.end() ? nullptr : &found->second;
        };
        world.iconFileId = [](uint32_t skill) {
            auto found = s_rows.find(skill);
            return found == s_rows.end() ? 0u : found->second.icon;
        };
        GmSkillSetWorld(&world);
        static CharCliFake s_fake;
        s_fake.agentGetControlled = [] { return PLAYER; };
        CharCliSetFake(&s_fake);
        AvFakeReset();
    });
    std::vector<FrameId> icons;
    InTurn([&icons] {
        struct Slot {
            uint32_t skill;
            uint32_t styles;
        };
        const Slot slots[] = {{101, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME}, {102, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME},
                              {103, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME}, {104, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME},
                              {101, 0},
                              {102, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME},
                              {105, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS},
                              {103, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME},
                              {104, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME},
                              {0, 0}};
        const FrameId ground = FrameCreate(0, 0, 199, GroundProc, 0, nullptr);
        FrameSetRect(ground, {4, float(SCREEN_H - 88)}, {692, 80});
        icons.push_back(ground);
        for (uint32_t i = 0; i < std::size(slots); ++i) {
            const FrameId icon =
                FrameCreate(ground, slots[i].styles, int32_t(200 + i), GmCtlSkillImageProc, 0, nullptr);
            FrameSetRect(icon, {float(12 + 68 * i), 12}, {ICON_SIZE, ICON_SIZE});
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(slots[i].skill)),
                         nullptr);
            icons.push_back(icon);
        }
        // 1: recharging, 30 % of the way.
        const GmSkillImageRecharge recharge{3, 10};
        FrameSendMsg(icons[2], GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, const_cast<GmSkillImageRecharge*>(&recharge),
                     nullptr);
        // 2: recharging with its adrenaline timer run out (solid).
        FrameSendMsg(icons[3], GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, const_cast<GmSkillImageRecharge*>(&recharge),
                     nullptr);
        float zero = 0;
        FrameSendMsg(icons[3], GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &zero, nullptr);
        // 3: a duration of 6 s of 10 left.
        GmSkillImageTimes duration{6, 10};
        FrameSendMsg(icons[4], GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, &duration, nullptr);
        // 4: the clock with a quarter of its time gone.
        GmSkillImageTimes clock{30, 40};
        FrameSendMsg(icons[5], GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &clock, nullptr);
        // 5: key 3.
        FrameSendMsg(icons[6], GM_CTL_SKILL_IMAGE_MSG_SET_KEY, reinterpret_cast<void*>(uintptr_t(51)), nullptr);
        // 6: requirement marks: the player's skill needs what no target has.
        FrameSendMsg(icons[7], GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(PLAYER)), nullptr);
        // 7: desaturated; 8: under the veil.
        FrameSendMsg(icons[8], GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        FrameSendMsg(icons[9], GM_CTL_SKILL_IMAGE_MSG_SHOW_VEIL, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    });
    ASSERT_EQ(icons.size(), 11u);
    // Art files load in the background and are polled every few frames;
    // the clock does not move while the fake clock stands.
    for (int i = 0; i < 70; ++i)
        Step(0);
    const GlImage image = NextFrame();
    GlExpectGolden("ui_skill_icons", image);
    InTurn([icons] {
        FrameDestroy(icons[0]);
        GmSkillSetWorld(nullptr);
        CharCliSetFake(nullptr);
        AvFakeReset();
    });
}

}  // namespace gmskillsgolden
