// Three skill lists side by side as a player sees them, one in each view
// mode (large icons, small icons, rows), grouped by cost with two groups
// open and a third closed, a skill selected and its card below; drawn through the real
// front end and the Direct3D 9 back end on the OpenGL renderer with
// generated art.
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/agentview/agentview_testing.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_rectcontent.h"
#include "game/char/charcli.h"
#include "game/const/skill.h"
#include "testing/zv_test.h"
#include "ui/game/controls/gmctlskill.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmskworld.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace gmctlskillgolden {

// Builds a small world of eight skills, shows it in three skill lists and compares the drawn frame
// with a stored image. Row and Strings must agree on text ids, and Row and the list's sort method
// together decide the cost groups seen. The test first installs the world, the fake character
// client and the preferences, then creates the lists, steps until the art has loaded, takes the
// image and undoes the setup. The rows live in s_rows, which the world's callbacks read.
constexpr uint32_t IMAGE_W = 808, IMAGE_H = 420;
constexpr uint32_t PLAYER = 5;
// The lists start at x = 8, 272 and 536, so the last one ends at 792 of 808. A height of 404 with
// 8 above and below makes the 420 of the image.
constexpr float LIST_W = 256, LIST_H = 404;

using uigolden::SCREEN_H;

// The world's callbacks capture nothing, so the rows have to be reachable from outside them. A map
// also keeps its elements in place, so a row pointer handed out stays good until the rows are
// cleared.
std::map<uint32_t, ConstSkillData> s_rows;

// Lays one opaque colour under the lists, so the gaps between them do not depend on what lies
// behind. The plain paint message is answered here and goes no further.
int32_t GroundProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const FrameRect rect{0, 0, paint->width, paint->height};
        FrameAddRectContent(hdr->frameId, &rect, 0xFF1E2129, 0, nullptr);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

// Eight ids make three cost groups: 1 to 4 cost 5 energy, 5 and 6 cost 10, 7 and 8 cost 75
// adrenaline. Odd ids activate in 1 second and even ones in 2, and the recharge runs from 4 to 32,
// so neighbouring rows show different figures.
ConstSkillData Row(uint32_t id) {
    ConstSkillData row{};
    row.id = id;
    row.type = 3;
    row.attribute = CONST_ATTRIBS;
    row.kind = GM_SKILL_NO_TITLE;
    row.relatedSkill = CONST_SKILLS;
    row.icon = UI_ART_SKILL_ICON_FIRST + id - 1;
    // Strings holds the names from 70001 on, so id 1 is Ember and id 8 is Ash. A ninth skill would
    // need a ninth name there.
    row.name = 70000 + id;
    row.fullDesc = row.shortDesc = 71000;
    if (id <= 4)
        row.energyCost = 5;
    else if (id <= 6)
        row.energyCost = 10;
    else
        row.adrenaline = 75;
    row.activation = id % 2 ? 1.0f : 2.0f;
    row.recharge = 4 * id;
    return row;
}

class SkillListGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        for (UiArtFile& file : UiArtIcons())
            art.push_back(std::move(file));
        for (UiArtFile& file : UiArtSkills())
            art.push_back(std::move(file));
        return art;
    }
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        std::vector<std::pair<TextStringId, std::u16string>> strings = {
            {59833, u"%str1% (%num1%)"}, {1, u""}, {4, u"%num1%"}, {3, u""},
        };
        const char16_t* names[] = {u"Ember", u"Cinder", u"Flare", u"Glow", u"Spark", u"Blaze", u"Quench", u"Ash"};
        for (uint32_t i = 0; i < 8; ++i)
            strings.push_back({70001 + i, names[i]});
        strings.push_back({58916, u"%num1% Energy"});
        strings.push_back({58915, u"%num1% Adrenaline"});
        strings.push_back({71000, u"Strikes a foe with fire."});
        strings.push_back({876, u"%str2%"});
        return strings;
    }
    GlImage NextFrame() { return UiGoldenTest::NextFrame(IMAGE_W, IMAGE_H); }
};

TEST_F(SkillListGoldenTest, ASkillListInEachViewMode) {
    InTurn([] {
        s_rows.clear();
        for (uint32_t id = 1; id <= 8; ++id)
            s_rows[id] = Row(id);
        // Skill 2 is also the one selected below, so its elite look and the selected look meet on
        // one entry.
        s_rows[2].flags = SKILLFLAG_ELITE;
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
        // Static because the fake is handed over by address and is still in use after this lambda
        // has returned.
        static CharCliFake s_fake;
        s_fake.agentGetControlled = [] { return PLAYER; };
        CharCliSetFake(&s_fake);
        AvFakeReset();
        PrefTestingReset();
        PrefLoad();
        // Set after the reset and the load, so neither can put another value over it, and before
        // the list context starts.
        PrefSetValue(GM_SKILL_LIST_PREF_SORT_METHOD, SKILL_LIST_SORT_COST);
        SkillListContextStartup();
    });
    // Words the scene names no string for show as nothing.
    InTurn([this] { m_turnStrings->SetFallback(u""); });
    std::vector<FrameId> lists;
    FrameId ground = 0;
    InTurn([&lists, &ground] {
        ground = FrameCreate(0, 0, 199, GroundProc, 0, nullptr);
        // With y growing upwards, this offset puts the top edge of the ground on the top edge of
        // the screen.
        FrameSetRect(ground, {0, float(SCREEN_H - IMAGE_H)}, {float(IMAGE_W), float(IMAGE_H)});
        const uint32_t modes[3] = {SKILL_LIST_VIEW_LARGE, SKILL_LIST_VIEW_SMALL, SKILL_LIST_VIEW_ROWS};
        for (uint32_t i = 0; i < 3; ++i) {
            const FrameId list = FrameCreate(ground, 0, int32_t(200 + i), GmCtlSkillListProc, 0, nullptr);
            FrameSetRect(list, {8 + (LIST_W + 8) * float(i), 8}, {LIST_W, LIST_H});
            // Each list its own view, as a change of the preference would
            // tell every list.
            PrefMsgValue view{GM_SKILL_LIST_PREF_VIEW_MODE, modes[i]};
            FrameSendMsg(list, UI_MSG_PREF_VALUE_CHANGED, &view, nullptr);
            for (uint32_t skill = 1; skill <= 8; ++skill) {
                // Skill 7 alone is desaturated, so its neighbour 8 in the same cost group shows
                // the normal look beside it.
                GmSkillListEntry entry{skill, skill == 7 ? GM_SKILL_ENTRY_FLAG_DESATURATED : 0u};
                FrameSendMsg(list, GM_SKILL_LIST_MSG_ADD, &entry, nullptr);
            }
            // The group of 10 energy closed; a skill of the first selected.
            const FrameId groups = CtlViewGetPage(FrameGetChild(list, GM_SKILL_LIST_CHILD_GROUPS));
            if (FrameId closed = FrameGetChild(groups, 0x2000A))
                FrameSendMsg(closed, GM_SKILL_GROUP_MSG_SET_EXPANDED, nullptr, nullptr);
            // The skill id travels in the message pointer itself. Skill 2 costs 5 energy, so its
            // group is not the one closed above.
            FrameSendMsg(list, GM_SKILL_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
            lists.push_back(list);
        }
    });
    // Art files load in the background and are polled every few frames.
    for (int i = 0; i < 70; ++i)
        Step(0);
    const GlImage image = NextFrame();
    GlExpectGolden("ui_skill_lists", image);
    // The ground goes first and the lists with it as its children, while the list context, the
    // skill world and the character fake they read are still there. The callbacks are taken away
    // only after that.
    InTurn([ground] {
        FrameDestroy(ground);
        SkillListContextShutdown();
        GmSkillSetWorld(nullptr);
        CharCliSetFake(nullptr);
        AvFakeReset();
        PrefTestingReset();
    });
}

}  // namespace gmctlskillgolden
