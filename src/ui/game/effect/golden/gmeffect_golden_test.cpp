// The effects strip of the game view as a player sees it in the upper
// left of the screen: a morale penalty nearest the corner, then three
// skills' effects in the order of their types (one counting down with its
// duration bar), running rightward, drawn through the real front end and
// the Direct3D 9 back end on the OpenGL renderer with generated art.
#include "engine/agentview/agentview_testing.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_rectcontent.h"
#include "game/char/charcli.h"
#include "testing/zv_test.h"
#include "ui/game/effect/gmeffect.h"
#include "ui/game/gmview.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmskworld.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"

#include <map>
#include <vector>

namespace gmeffectgolden {

constexpr uint32_t IMAGE_W = 320, IMAGE_H = 96;
constexpr uint32_t PLAYER = 5;

using uigolden::SCREEN_H;

std::map<uint32_t, ConstSkillData> s_rows;
std::vector<CharCliBuffTarget> s_buffs;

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

// A dark band under the strip, as the world behind it would be.
int32_t GroundProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const FrameRect rect{0, 0, paint->width, paint->height};
        FrameAddRectContent(hdr->frameId, &rect, 0xFF304030, 0, nullptr);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

class GmEffectGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        for (const UiArtFile& icon : UiArtIcons())
            art.push_back(icon);
        for (UiArtFile& file : UiArtSkills())
            art.push_back(std::move(file));
        return art;
    }
    GlImage NextFrame() { return UiGoldenTest::NextFrame(IMAGE_W, IMAGE_H); }
};

TEST_F(GmEffectGoldenTest, TheEffectsStripInTheUpperLeft) {
    InTurn([] {
        s_rows.clear();
        s_rows[101] = Row(101, 4, UI_ART_TEST_ICON_FIRST);       // a sword
        s_rows[102] = Row(102, 6, UI_ART_TEST_ICON_FIRST + 1);   // a shield
        s_rows[103] = Row(103, 8, UI_ART_TEST_ICON_FIRST + 2);   // a flame
        GmSkillWorld skills;
        skills.skillRow = [](uint32_t skill) -> const ConstSkillData* {
            auto found = s_rows.find(skill);
            return found == s_rows.end() ? nullptr : &found->second;
        };
        skills.iconFileId = [](uint32_t skill) {
            auto found = s_rows.find(skill);
            return found == s_rows.end() ? 0u : found->second.icon;
        };
        GmSkillSetWorld(&skills);
        GmViewRegisterProc("GmCtlSkillImageProc", GmCtlSkillImageProc);
        // The shield is timed: 10 s from now.
        s_buffs = {{101, 1, 11, 0, 0, 0}, {102, 1, 12, 0, 10, 0}, {103, 1, 13, 0, 0, 0}};
        GmEffectWorld world{};
        world.targetBuff = [](uint32_t agent, uint32_t* cursor, CharCliBuffTarget* out) {
            if (agent != PLAYER || *cursor >= s_buffs.size())
                return false;
            *out = s_buffs[(*cursor)++];
            return true;
        };
        world.morale = [](uint32_t agent) { return agent == PLAYER ? 90u : 100u; };
        world.skillType = [](uint32_t skill) {
            auto found = s_rows.find(skill);
            return found == s_rows.end() ? 0u : found->second.type;
        };
        world.nowMs = [] { return 0u; };
        GmEffectSetWorld(&world);
        AvFakeReset();
    });
    std::vector<FrameId> frames;
    InTurn([&frames] {
        const FrameId ground = FrameCreate(0, 0, 199, GroundProc, 0, nullptr);
        FrameSetRect(ground, {0, float(SCREEN_H - IMAGE_H)}, {float(IMAGE_W), float(IMAGE_H)});
        // The strip as the game view makes it, in the screen's upper left.
        const FrameId strip = FrameCreate(0, EFFECT_STYLE_FILL, 75, GmEffectProc, 0, u"Effects");
        FrameSetRect(strip, {16, float(SCREEN_H - 80)}, {288, 52});
        FrameSendMsg(strip, EFFECT_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(PLAYER)), nullptr);
        frames = {ground, strip};
    });
    ASSERT_EQ(frames.size(), 2u);
    // Art files load in the background and are polled every few frames;
    // the fake clock stands, so the timed effect shows its full bar.
    for (int i = 0; i < 70; ++i)
        Step(0);
    const GlImage image = NextFrame();
    GlExpectGolden("ui_effects_strip", image);
    InTurn([frames] {
        for (FrameId frame : frames)
            FrameDestroy(frame);
        GmEffectSetWorld(nullptr);
        GmSkillSetWorld(nullptr);
        GmViewClearProcs();
        AvFakeReset();
    });
}

}  // namespace gmeffectgolden
