// The hero folder's test fixture: the game windows' harness with the
// heroes, pets, bundles and skill unlocks scripted and every order the
// windows give recorded as a line.
#pragma once

#include "engine/agentview/agentview.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/const/skill.h"
#include "game/mission/missioncli_testing.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewnotice.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/game/uigame_testing.h"
#include "ui/game/uigame_world.h"
#include "ui/uimsg.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gmheroestest {

// Agent ids are spread out so that a swapped argument shows up in an order line or a broadcast
// word instead of matching by chance.
constexpr uint32_t PLAYER = 5;
constexpr uint32_t HERO = 20;
// Commander entries are keyed by this hero number, while the scripted heroes, the panels and their
// orders use the agent HERO. Passing one for the other makes the lookup miss.
constexpr uint32_t HERO_ID = 3;
constexpr uint32_t FOE = 30;
constexpr uint32_t ALLY = 31;
constexpr uint32_t PET = 40;
constexpr uint32_t BUNDLE_ITEM = 77;
constexpr uint32_t REC_PARENT = 1;
constexpr uint32_t TEXT_PROFESSION = 9001;

// The state behind ScriptedWorld. Its callbacks read it when they are called, so a test can change
// an entry after the world is installed and the next query sees it. SetUp and TearDown both
// replace it whole.
struct Scripted {
    std::map<uint32_t, ConstSkillData> rows;     // over the table's placeholders
    std::map<uint32_t, uint32_t> owned;          // skill -> copies
    std::map<uint32_t, uint32_t> secondaryBits;
    bool chapter5 = false;
    // The presence of the key is what skillUnlocked tests; the bool stored with it isn't read.
    std::map<uint32_t, bool> unlocked;
    std::map<uint32_t, GmHeroState> heroes;
    std::map<uint32_t, GmPetState> pets;
    std::map<uint32_t, std::u16string> petNames;
    std::map<uint32_t, uint32_t> bundles;
    std::vector<std::string> orders;
};

// One instance is shared by the tests of the program, which lets the world's lambdas reach the
// script without capturing anything. It outlives a single test, hence the resets in the fixture.
inline Scripted& S() {
    static Scripted s_scripted;
    return s_scripted;
}

// Joins the name and the arguments with spaces, so agent 20 and mode 2 give "heroSetAiMode 20 2".
// Tests compare these strings exactly.
inline void Order(const char* what, std::initializer_list<uint32_t> args) {
    std::string line = what;
    for (uint32_t arg : args)
        line += " " + std::to_string(arg);
    S().orders.push_back(line);
}

// A row of the tests in place of the table's placeholder.
inline uint32_t AddRow(uint32_t skill, uint32_t profession, bool elite = false, uint32_t chapter = 0) {
    // Starts from a copy of the table's row, so the fields not set below keep the table's values.
    // The result is dereferenced at once: the skill must be one the table has.
    ConstSkillData row = *ConstSkillGetData(skill);
    row.profession = uint8_t(profession);
    row.flags = elite ? CONST_SKILL_FLAG_ELITE : 0;
    row.code8 = chapter;
    // Gives each skill a name id of its own: skill 12 gets 70012.
    row.name = 70000 + skill;
    S().rows[skill] = row;
    return skill;
}

// Returned by value so that a test can replace single callbacks before installing it, as the slot
// test does with heroAgentOfHero.
inline GmHeroWorld ScriptedWorld() {
    GmHeroWorld world;
    world.heroFind = [](uint32_t agent, GmHeroState* out) {
        auto it = S().heroes.find(agent);
        if (it == S().heroes.end())
            return false;
        *out = it->second;
        return true;
    };
    world.petFind = [](uint32_t pet, GmPetState* out) {
        auto it = S().pets.find(pet);
        if (it == S().pets.end())
            return false;
        *out = it->second;
        // The pointer leads into the map's own string and holds until that name is changed or the
        // script is reset. A pet without a scripted name gets an empty entry here, so the name is
        // an empty string and not null.
        out->name = S().petNames[pet].c_str();
        return true;
    };
    world.bundle = [](uint32_t agent) {
        auto it = S().bundles.find(agent);
        return it == S().bundles.end() ? 0u : it->second;
    };
    world.professionText = [](uint32_t, bool) { return TextEncodeId(TEXT_PROFESSION); };
    world.heroSetAiMode = [](uint32_t agent, uint32_t mode) { Order("heroSetAiMode", {agent, mode}); };
    world.heroSetTarget = [](uint32_t agent, uint32_t target) { Order("heroSetTarget", {agent, target}); };
    world.heroDropBundle = [](uint32_t agent) { Order("heroDropBundle", {agent}); };
    world.dropBundle = [] { Order("dropBundle", {}); };
    world.petSetMode = [](uint32_t pet, uint32_t mode) { Order("petSetMode", {pet, mode}); };
    world.petSetTarget = [](uint32_t pet, uint32_t target) { Order("petSetTarget", {pet, target}); };
    world.skillUnlocked = [](uint32_t skill) { return S().unlocked.count(skill) != 0; };
    // A row added by a test wins over the table's row for the same skill.
    world.skillRow = [](uint32_t skill) -> const ConstSkillData* {
        auto it = S().rows.find(skill);
        return it != S().rows.end() ? &it->second : ConstSkillGetData(skill);
    };
    // Walks the owned skills in ascending order, with the cursor as the lowest id still to be
    // considered. With skills 3 and 7 owned and the cursor at 0, the calls give 3 (cursor 4), then
    // 7 (cursor 8), then false.
    world.ownedSkill = [](uint32_t* cursor, uint32_t* skill, uint32_t* copies) {
        auto it = S().owned.lower_bound(*cursor);
        if (it == S().owned.end())
            return false;
        *skill = it->first;
        *copies = it->second;
        *cursor = it->first + 1;
        return true;
    };
    world.secondaryBits = [](uint32_t agent) {
        auto it = S().secondaryBits.find(agent);
        return it == S().secondaryBits.end() ? 0u : it->second;
    };
    // Keeps the ids between 60000 and 60999: skill 1234 reads text 60234.
    world.skillDescription = [](uint32_t skill, uint32_t, bool) { return TextEncodeId(60000 + skill % 1000); };
    world.setSecondary = [](uint32_t agent, uint32_t profession) { Order("setSecondary", {agent, profession}); };
    world.isChapter5Map = [] { return S().chapter5; };
    world.captureSkill = [](uint32_t skill) { Order("captureSkill", {skill}); };
    world.captureCancel = [] { Order("captureCancel", {}); };
    // The slot is recorded unsigned, so -1 would appear as 4294967295.
    world.skillPlace = [](int32_t slot) { Order("skillPlace", {uint32_t(slot)}); };
    world.useTome = [](uint32_t item, uint32_t skill) { Order("useTome", {item, skill}); };
    return world;
}

class GmHeroesFixture : public uigametest::UiGameTest {
protected:
    void SetUp() override {
        UiGameTest::SetUp();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"text");
        // Titles and tips read back decoded.
        m_strings->SetString(50497, u"Hero %num1%: %str1% %str2%");
        m_strings->SetString(44155, u"%str1% %str2%");
        m_strings->SetString(63271, u"Pet %num1%: %str1%");
        m_strings->SetString(TEXT_PROFESSION, u"W/Mo");
        // Clears what an earlier test left before this one's heroes are scripted.
        S() = Scripted{};
        const GmHeroWorld world = ScriptedWorld();
        GmHeroSetWorld(&world);
        GmContextCreate();
        SetPlayer(PLAYER);
        AddCharacter(HERO, 10, 0, 1).name = u"Koss";
        AddCharacter(FOE, 20, 0, 3).name = u"Grawl";
        AddCharacter(ALLY, 30, 0, 1).name = u"Mhenlo";
        AddCharacter(PET, 40, 0, 1).name = u"Rex";
        S().heroes[HERO] = {HERO_ID, 1, 0, 0};
        // Slot 1 is the second panel; titles count from one, so the tests expect "Hero 2".
        GmContextGet()->commanderEntries.push_back({HERO_ID, 1, 0});
        frametest::RecReset();
        frametest::RecOn(REC_PARENT, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* msg, void*) {
            // The panel's own notices, not the frame system's.
            if (static_cast<const FrameNotifyMsg*>(msg)->notifyId >= 6)
                m_notices.push_back(static_cast<const FrameNotifyMsg*>(msg)->notifyId);
            return 0;
        });
        m_parent = frametest::MakeFrame(0, REC_PARENT);
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        // The probes stand before any panel is made, because opening one already broadcasts.
        Probe(UI_MSG_AGENT_COMMANDER_OPENED);
        Probe(UI_MSG_AGENT_COMMANDER_CLOSED);
        Probe(UI_MSG_PET_PANEL_OPENED);
        Probe(UI_MSG_PET_PANEL_CLOSED);
    }
    // The frames go first, while the context, the scripted world and the strings that panels may
    // still use on their way out exist.
    void TearDown() override {
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        UiGameTest::TearDown();
        GmContextDestroy();
        GmHeroSetWorld(nullptr);
        m_strings.reset();
        S() = Scripted{};
    }

    // Agent 0 leaves the panel created but without its agent message, for tests that send it
    // themselves.
    FrameId HeroPanel(uint32_t agent) {
        const FrameId panel = FrameCreate(m_parent, 0, 0, GmAgentCommanderProc, 0, u"AgentCommander1");
        FrameSetRect(panel, {100, 100}, {300, 90});
        if (agent)
            FrameSendMsg(panel, HERO_PANEL_MSG_AGENT, UiMsgWord(agent), nullptr);
        Step();
        return panel;
    }
    // The pet is the create parameter, so it must be in the script before this call; SetUp scripts
    // none.
    FrameId PetPanel(uint32_t pet) {
        const FrameId panel = FrameCreate(m_parent, 0, 0, GmPetCommanderProc, pet, u"PetCommanderPlayer");
        FrameSetRect(panel, {100, 300}, {220, 60});
        Step();
        return panel;
    }
    // A button's image is 2 x mode, plus 1 when active: {0, 3, 4} means that mode 1 is active.
    static std::vector<uint32_t> Images(FrameId panel, int32_t first = 0) {
        std::vector<uint32_t> images;
        for (int32_t code = first; code < first + 3; ++code)
            images.push_back(GmHeroButtonImage(FrameGetChild(panel, code)));
        return images;
    }
    // A click on the button's centre, as the player makes it.
    void Click(FrameId button, uint32_t which = FRAME_MOUSE_BUTTON_LEFT) {
        Step();
        FrameRect client{};
        FrameGetClientRect(&client, button);
        FramePoint at{};
        FrameMapPoint(&at, button, {(client.right - client.left) / 2, (client.top - client.bottom) / 2}, 0);
        FrameSize screen{};
        FrameGetScreenSize(&screen);
        // The mapped point counts y from the bottom and the mouse from the top: on a screen 768
        // high, a y of 600 becomes 168.
        Mouse(int32_t(at.x), int32_t(screen.height - at.y));
        Press(which);
        Step();
        Release(which);
        Step();
    }
    static std::u16string Tip(FrameId button) { return uigametest::UiGameTextOf(GmHeroButtonTip(button)); }
    std::u16string Title(FrameId panel) {
        Step();
        return FrameGetTitle(panel);
    }
    // Script and message carry the same mode, so the result doesn't depend on which of the two the
    // panel reads.
    static void HeroModeChanged(uint32_t agent, uint32_t mode) {
        S().heroes[agent].aiMode = mode;
        CharCliHero hero{};
        hero.agent = agent;
        hero.aiMode = mode;
        FrameBroadcastMsg(UI_MSG_HERO_AI_MODE_CHANGED, &hero, nullptr);
    }
    // Swapping empties the record, so each check sees just the orders given since the previous
    // one.
    static std::vector<std::string> TakeOrders() {
        std::vector<std::string> orders;
        orders.swap(S().orders);
        return orders;
    }

    std::unique_ptr<CTextSourceFake> m_strings;
    FrameId m_parent = 0;
    std::vector<uint32_t> m_notices;
};

}  // namespace gmheroestest
