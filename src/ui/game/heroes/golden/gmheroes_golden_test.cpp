// A hero's command panel beside the deck builder's bar page: the panel's
// behaviour buttons (the second active) and its target button locked on a
// foe, with stand-ins for the portrait and the bars; the bar page with two
// skills and six empty slots. Drawn through the real front end and the
// Direct3D 9 back end on the OpenGL renderer with generated art.
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/agentview/agentview_testing.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_rectcontent.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/friend/friendcli.h"
#include "game/mission/missioncli_testing.h"
#include "testing/zv_test.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmview.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace gmheroesgolden {

constexpr uint32_t IMAGE_W = 768, IMAGE_H = 384;
constexpr uint32_t HERO = 20;
constexpr uint32_t FOE = 30;

using uigolden::SCREEN_H;

// The windows the panel borrows draw as coloured boxes: the portrait, the
// bars and the skill bar.
template <uint32_t COLOR>
int32_t StandIn(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The box is inset by one unit on each side, so a frame must be more than two units wide and
    // high to get one. A smaller frame draws nothing.
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const FrameRect rect{1, 1, paint->width - 1, paint->height - 1};
        if (rect.right > rect.left && rect.top > rect.bottom)
            FrameAddRectContent(hdr->frameId, &rect, COLOR, 0, nullptr);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(msg)->size = {200, 24};
        return 0;
    }
    // Swallowed here so that FrameDefProc adds nothing of its own to the coloured box.
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

// A button sheet: count squares of side px across, each a frame with a
// filled core whose brightness tells the image apart.
std::vector<uint32_t> Sheet(uint32_t width, uint32_t height, uint32_t side, const std::vector<uint32_t>& colors) {
    // Pixels start as zero, fully transparent, and stay so between frame and core and in squares
    // that have no colour.
    std::vector<uint32_t> argb(size_t(width) * height, 0);
    const uint32_t across = width / side;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Squares count row by row from the first pixel row. In a 128 by 64 sheet with side
            // 32, four lie across, so pixel (40, 35) falls in square 1 * 4 + 1 = 5 and takes the
            // sixth colour.
            const uint32_t index = (y / side) * across + x / side;
            const uint32_t inX = x % side, inY = y % side;
            // With side 32 the frame is the outer 3 pixels and the core covers pixels 10 to 21
            // both ways.
            const bool edge = inX < 3 || inX >= side - 3 || inY < 3 || inY >= side - 3;
            const bool core = inX >= 10 && inX < side - 10 && inY >= 10 && inY < side - 10;
            if (index < colors.size() && (edge || core))
                argb[size_t(y) * width + x] = colors[index];
        }
    return argb;
}

// Adds the heroes' button art and texts to the golden fixture. The skill bar test uses it directly
// and the friends test derives from it.
class GmHeroesGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        // Behaviour buttons: modes 0 to 2, each plain and active.
        art.push_back({265563, 128, 64, Sheet(128, 64, 32, {0xFF803030, 0xFFFF6060, 0xFF306030, 0xFF60FF60,
                                                           0xFF303080, 0xFF6060FF})});
        // Target button: free, locked, disabled, carrying a bundle.
        art.push_back({265564, 128, 32, Sheet(128, 32, 32, {0xFFC0A040, 0xFFFFE070, 0xFF606060, 0xFFFFA0FF})});
        // One square that fills the whole sheet, in half-transparent white.
        art.push_back({152636, 32, 32, Sheet(32, 32, 32, {0x80FFFFFF})});
        return art;
    }
    // The ids from 60101 and 70101 up must agree with what the first test's skillDescription and
    // skillRow produce: skill 101 gives text 60000 + 101 and name 70000 + 101.
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{8, u"%str1%"}, {58888, u"An empty slot"}, {58889, u"%str1%: %str2%"},
                {70101, u"Flurry"}, {70102, u"Guard"}, {60101, u"Strikes twice."}, {60102, u"Blocks the next hit."}};
    }
    // Hides the fixture's version so that the pictures taken in this file share one size. Frames
    // placed by the tests have to fit inside it.
    GlImage NextFrame() { return UiGoldenTest::NextFrame(IMAGE_W, IMAGE_H); }
};

TEST_F(GmHeroesGoldenTest, AHeroPanelBesideTheDeckBuildersBarPage) {
    // Preferences, agents, the map, the context and the fakes are set up in a turn of their own,
    // before the turn that creates the frames which read them.
    InTurn([] {
        PrefTestingReset();
        PrefLoad();
        AvFakeReset();
        AvFakeAddAgent({HERO});
        AvFakeAgent foe{FOE};
        foe.allegiance = 3;
        AvFakeAddAgent(foe);
        MissionCliTestPlace place;
        place.mapKind = MISSION_MAP_GAME;
        MissionCliTestSetPlace(place);
        GmContextCreate();
        // The leading 3 is the same value that heroFind below reports first for HERO.
        GmContextGet()->commanderEntries.push_back({3, 0, 0});
        GmViewRegisterProc("GmAgentDollProc", StandIn<0xFF705030>);
        GmViewRegisterProc("GmAgentStatusProc", StandIn<0xFFB03030>);
        GmViewRegisterProc("GmSkillBarProc", StandIn<0xFF404040>);
        GmViewRegisterProc("GmEffectProc", StandIn<0x00000000>);
        GmViewRegisterProc("GmCtlSkillImageProc", StandIn<0xFF3070B0>);
        GmHeroWorld world;
        // Only HERO is known. Its state carries the 1 that makes the second behaviour button
        // active and FOE as the locked target.
        world.heroFind = [](uint32_t agent, GmHeroState* out) {
            if (agent != HERO)
                return false;
            *out = {3, 1, FOE, 0};
            return true;
        };
        world.skillDescription = [](uint32_t skill, uint32_t, bool) { return TextEncodeId(60000 + skill % 1000); };
        // Skills 101 and 102 get a copy of their real row with the name replaced by a text this
        // test supplies. The copies are static because the caller receives a pointer that must
        // outlive the call. Other skills keep their real row.
        world.skillRow = [](uint32_t skill) -> const ConstSkillData* {
            static ConstSkillData rows[2];
            if (skill != 101 && skill != 102)
                return ConstSkillGetData(skill);
            ConstSkillData& row = rows[skill - 101];
            row = *ConstSkillGetData(skill);
            row.name = 70000 + skill;
            return &row;
        };
        GmHeroSetWorld(&world);
        // Slots 0 and 1 hold skills 101 and 102, and later slots report 0, which is an empty slot.
        // The static storage keeps the table alive after this turn's lambda has returned.
        static const CharCliFake s_char = {
            .skillGetHotkey =
                [](uint32_t, uint32_t slot, uint32_t* skill, uint32_t* copy) {
                    *skill = slot < 2 ? 101 + slot : 0;
                    *copy = 0;
                },
        };
        CharCliSetFake(&s_char);
    });
    FrameId panel = 0, page = 0;
    InTurn([&panel, &page] {
        panel = FrameCreate(0, 0, 200, GmAgentCommanderProc, 0, u"AgentCommander0");
        // The position is the lower left corner and y grows upward, so subtracting the height as
        // well as the margin puts the top edge 16 below the top of the screen.
        FrameSetRect(panel, {16, SCREEN_H - 16 - 90}, {300, 90});
        FrameSendMsg(panel, HERO_PANEL_MSG_AGENT, UiMsgWord(HERO), nullptr);
        page = FrameCreate(0, 0, 201, GmDeckBuilderBarPageProc, 0, nullptr);
        // The panel ends at x = 316 and the page runs from 340 to 740, so the two do not overlap
        // and both fit the 768 wide image.
        FrameSetRect(page, {340, SCREEN_H - 16 - 360}, {400, 360});
        FrameSendMsg(page, 70, UiMsgWord(HERO), nullptr);
    });
    ASSERT_NE(panel, 0u);
    // The picture is taken after these steps rather than straight after creation, when the frames
    // have had many turns to lay out and draw.
    for (int i = 0; i < 70; ++i)
        Step();
    const GlImage image = NextFrame();
    GlExpectGolden("ui_hero_panel_bar_page", image);
    InTurn([panel, page] {
        // The frames go first, while the world, the character fake and the context that their
        // procedures read are still in place.
        FrameDestroy(panel);
        FrameDestroy(page);
        GmHeroSetWorld(nullptr);
        CharCliSetFake(nullptr);
        GmViewClearProcs();
        GmContextDestroy();
        AvFakeReset();
        PrefTestingReset();
    });
}

// The heads-up skill bar of the player: seven skills and an empty third
// slot in one row, and the same bar as a block of two rows when it has the
// room of a square. Each skill stands in as a box of its own colour.
std::map<FrameId, uint32_t>& ShownSkills() {
    // Keyed by frame because one procedure serves the image frames of both bars. A frame with no
    // entry yet reads as skill 0 and is drawn as empty.
    static std::map<FrameId, uint32_t> s_shown;
    return s_shown;
}

// Replaces the skill image control: it remembers the skill sent to each frame and paints a colour
// computed from the id, so a skill in the wrong slot changes the picture.
int32_t SkillStandIn(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == 87) {   // the skill to show
        // The message pointer is the skill id itself, not an address, and must not be
        // dereferenced.
        ShownSkills()[hdr->frameId] = uint32_t(reinterpret_cast<uintptr_t>(msg));
        FrameInvalidate(hdr->frameId);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS) {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const uint32_t skill = ShownSkills()[hdr->frameId];
        // The product wraps at 32 bits, the mask keeps the top two bits of each colour channel,
        // and 0x30 sets a floor so that no skill is black. Skill 101 gives 0x6BE302D5, then
        // 0x00C000C0, and finally 0xFFF030F0.
        const uint32_t color = skill ? 0xFF000000u | ((skill * 0x9E3779B1u) & 0x00C0C0C0u) | 0x00303030u : 0xFF202020u;
        const FrameRect rect{3, 3, paint->width - 3, paint->height - 3};
        if (rect.right > rect.left && rect.top > rect.bottom)
            FrameAddRectContent(hdr->frameId, &rect, color, 0, nullptr);
        return 0;
    }
    // Further control messages are dropped instead of reaching FrameDefProc. Message 87 is tested
    // earlier, so this range cannot take it.
    if (hdr->msgId == FRAME_MSG_PAINT || hdr->msgId >= FRAME_MSG_EX)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

TEST_F(GmHeroesGoldenTest, ThePlayersSkillBarInARowAndInABlock) {
    constexpr uint32_t ME = 10;
    InTurn([] {
        PrefTestingReset();
        PrefLoad();
        AvFakeReset();
        AvFakeAddAgent({ME});
        MissionCliTestPlace place;
        place.mapKind = MISSION_MAP_GAME;
        MissionCliTestSetPlace(place);
        GmContextCreate();
        // Frame ids may come round again within one process, so entries left by an earlier run
        // must not colour new frames.
        ShownSkills().clear();
        GmViewRegisterProc("GmCtlSkillImageProc", SkillStandIn);
        // Slot 2 is empty and the others hold 101 + slot, so slot 0 has 101, slot 3 has 104 and
        // 103 does not occur.
        static const CharCliFake s_char = {
            .skillGetHotkey =
                [](uint32_t, uint32_t slot, uint32_t* skill, uint32_t* copy) {
                    *skill = slot == 2 ? 0 : 101 + slot;
                    *copy = 0;
                },
        };
        CharCliSetFake(&s_char);
    });
    FrameId row = 0, block = 0;
    InTurn([&row, &block] {
        row = FrameCreate(0, 0xC000, 200, GmSkillBarProc, 0, u"SkillBar");
        // At 480 by 60 there is room for exactly eight squares of 60 side by side.
        FrameSetRect(row, {16, SCREEN_H - 16 - 60}, {480, 60});
        FrameSendMsg(row, SKILL_BAR_MSG_SET_AGENT, UiMsgWord(ME), nullptr);
        block = FrameCreate(0, 0xC000, 201, GmSkillBarProc, 0, nullptr);
        // At 160 wide, eight squares in one row would be only 20 across, while two rows of four
        // allow 40.
        FrameSetRect(block, {560, SCREEN_H - 16 - 320}, {160, 320});
        FrameSendMsg(block, SKILL_BAR_MSG_SET_AGENT, UiMsgWord(ME), nullptr);
    });
    for (int i = 0; i < 30; ++i)
        Step();
    GlExpectGolden("ui_skill_bar_row_and_block", NextFrame());
    InTurn([row, block] {
        FrameDestroy(row);
        FrameDestroy(block);
        CharCliSetFake(nullptr);
        GmViewClearProcs();
        GmContextDestroy();
        AvFakeReset();
        PrefTestingReset();
    });
}

// The friends list with its online and offline groups open.
std::vector<FriendCliEntry>& Friends() {
    static std::vector<FriendCliEntry> s_friends;
    return s_friends;
}

FriendCliEntry Friend(uint32_t id, const std::u16string& name, uint32_t category, uint32_t status) {
    // Zeroing the entry also ends the names, since the copies below write no terminator. A name
    // must therefore be shorter than both arrays.
    FriendCliEntry entry{};
    entry.category = category;
    entry.status = status;
    std::copy(name.begin(), name.end(), entry.friendName);
    std::copy(name.begin(), name.end(), entry.characterName);
    entry.friendId = id;
    return entry;
}

// Keeps the art and image size of the heroes' fixture but replaces its texts entirely.
class GmFriendsGoldenTest : public GmHeroesGoldenTest {
protected:
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{3, u"Koss Ammar"}, {8, u"%str1%"}, {486, u"Online"}, {487, u"Offline"}, {488, u"Ignored"},
                {490, u"Status:"}, {491, u"Away"}, {492, u"Busy"}, {493, u"Offline"}, {494, u"Online"},
                {495, u"(away)"}, {496, u"(busy)"}, {497, u"Add a friend"}, {498, u"Ignore a player"}};
    }
};

TEST_F(GmFriendsGoldenTest, TheFriendsListWithTwoGroupsOpen) {
    InTurn([] {
        PrefTestingReset();
        PrefLoad();
        Friends() = {Friend(1, u"Ann Vell", FRIEND_CATEGORY_FRIEND, 1), Friend(2, u"Bram Oak", FRIEND_CATEGORY_FRIEND, 3),
                     Friend(3, u"Cid Orr", FRIEND_CATEGORY_FRIEND, 0), Friend(4, u"Dara Fen", FRIEND_CATEGORY_IGNORED, 0)};
        static const FriendCliFake s_friends = {
            .enumerate = [](uint32_t* cursor) -> const FriendCliEntry* {
                // The cursor is the index of the next entry and moves on by one per call. With
                // four friends, cursors 0 to 3 return entries, and 4 returns null and stays put.
                return *cursor < Friends().size() ? &Friends()[(*cursor)++] : nullptr;
            },
            .getCategoryCount = [](uint32_t category) {
                // Counts by category alone, whatever the status: three friends, including the one
                // with status 0, and one ignored player.
                return uint32_t(std::count_if(Friends().begin(), Friends().end(),
                                              [category](const FriendCliEntry& e) { return e.category == category; }));
            },
            .getPlayerStatus = [] { return 1u; },
        };
        FriendCliSetFake(&s_friends);
    });
    FrameId window = 0;
    InTurn([&window] {
        window = FrameCreate(0, 0, 202, GmFriendsListProc, 0, u"Friends");
        FrameSetRect(window, {16, SCREEN_H - 16 - 360}, {300, 360});
    });
    ASSERT_NE(window, 0u);
    for (int i = 0; i < 70; ++i)
        Step();
    const GlImage image = NextFrame();
    GlExpectGolden("ui_friends_window", image);
    InTurn([window] {
        // The window is destroyed before the fake is removed, so its procedure does not lose its
        // source of friends while it still exists.
        FrameDestroy(window);
        FriendCliSetFake(nullptr);
        PrefTestingReset();
    });
}

}  // namespace gmheroesgolden
