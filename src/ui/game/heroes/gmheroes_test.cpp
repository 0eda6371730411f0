// The hero and pet command panels: titles, the behaviour and target buttons
// per state, the orders they send and the notices they follow.
#include "engine/agentview/agentview.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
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

namespace {

using uigametest::UiGameTextOf;

constexpr uint32_t PLAYER = 5;
constexpr uint32_t HERO = 20;
constexpr uint32_t HERO_ID = 3;
constexpr uint32_t FOE = 30;
constexpr uint32_t ALLY = 31;
constexpr uint32_t PET = 40;
constexpr uint32_t BUNDLE_ITEM = 77;
constexpr uint32_t REC_PARENT = 1;
constexpr uint32_t TEXT_PROFESSION = 9001;

struct Scripted {
    std::map<uint32_t, GmHeroState> heroes;
    std::map<uint32_t, GmPetState> pets;
    std::map<uint32_t, std::u16string> petNames;
    std::map<uint32_t, uint32_t> bundles;
    std::vector<std::string> orders;
};

Scripted& S() {
    static Scripted s_scripted;
    return s_scripted;
}

void Order(const char* what, std::initializer_list<uint32_t> args) {
    std::string line = what;
    for (uint32_t arg : args)
        line += " " + std::to_string(arg);
    S().orders.push_back(line);
}

GmHeroWorld ScriptedWorld() {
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
    return world;
}

class GmHeroesTest : public uigametest::UiGameTest {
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
        S() = Scripted{};
        const GmHeroWorld world = ScriptedWorld();
        GmHeroSetWorld(&world);
        GmContextCreate();
        SetPlayer(PLAYER);
        AddCharacter(HERO, 10, 0, 1).name = u"Koss";
        AddCharacter(FOE, 20, 0, 3).name = u"Grawl";
        AddCharacter(ALLY, 30, 0, 1).name = u"Mhenlo";
        AddCharacter(PET, 40, 0, 1).name = u"Rex";
        S().heroes[HERO] = {HERO_ID, 1, 0};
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
        Probe(UI_MSG_AGENT_COMMANDER_OPENED);
        Probe(UI_MSG_AGENT_COMMANDER_CLOSED);
        Probe(UI_MSG_PET_PANEL_OPENED);
        Probe(UI_MSG_PET_PANEL_CLOSED);
    }
    void TearDown() override {
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        UiGameTest::TearDown();
        GmContextDestroy();
        GmHeroSetWorld(nullptr);
        m_strings.reset();
        S() = Scripted{};
    }

    FrameId HeroPanel(uint32_t agent) {
        const FrameId panel = FrameCreate(m_parent, 0, 0, GmAgentCommanderProc, 0, u"AgentCommander1");
        FrameSetRect(panel, {100, 100}, {300, 90});
        if (agent)
            FrameSendMsg(panel, HERO_PANEL_MSG_AGENT, UiMsgWord(agent), nullptr);
        Step();
        return panel;
    }
    FrameId PetPanel(uint32_t pet) {
        const FrameId panel = FrameCreate(m_parent, 0, 0, GmPetCommanderProc, pet, u"PetCommanderPlayer");
        FrameSetRect(panel, {100, 300}, {220, 60});
        Step();
        return panel;
    }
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
        Mouse(int32_t(at.x), int32_t(screen.height - at.y));
        Press(which);
        Step();
        Release(which);
        Step();
    }
    static std::u16string Tip(FrameId button) { return UiGameTextOf(GmHeroButtonTip(button)); }
    std::u16string Title(FrameId panel) {
        Step();
        return FrameGetTitle(panel);
    }
    static void HeroModeChanged(uint32_t agent, uint32_t mode) {
        S().heroes[agent].aiMode = mode;
        CharCliHero hero{};
        hero.agent = agent;
        hero.aiMode = mode;
        FrameBroadcastMsg(UI_MSG_HERO_AI_MODE_CHANGED, &hero, nullptr);
    }
    static std::vector<std::string> TakeOrders() {
        std::vector<std::string> orders;
        orders.swap(S().orders);
        return orders;
    }

    std::unique_ptr<CTextSourceFake> m_strings;
    FrameId m_parent = 0;
    std::vector<uint32_t> m_notices;
};

// ---- Hero panels

TEST_F(GmHeroesTest, TheHeroPanelIsTitledByItsCommanderSlotAndOpensOncePerAgent) {
    const FrameId panel = HeroPanel(0);
    for (int32_t code = 0; code <= HERO_PANEL_CHILD_EFFECTS2; ++code)
        EXPECT_NE(FrameGetChild(panel, code), 0u) << code;
    EXPECT_EQ(m_notices, std::vector<uint32_t>{7}) << "the panel tells its dialog it exists";
    EXPECT_EQ(Title(panel), u"") << "nothing while no agent is shown";

    FrameSendMsg(panel, HERO_PANEL_MSG_AGENT, UiMsgWord(HERO), nullptr);
    EXPECT_EQ(Title(panel), u"Hero 2: W/Mo Koss");
    FrameSendMsg(panel, HERO_PANEL_MSG_AGENT, UiMsgWord(HERO), nullptr);
    EXPECT_EQ(BroadcastsOf(UI_MSG_AGENT_COMMANDER_OPENED).size(), 1u) << "the same agent twice opens once";

    // A hero that left renumbers the later ones.
    GmContextGet()->commanderEntries[0].slot = 0;
    FrameBroadcastMsg(UI_MSG_HERO_COMMANDER_RENUMBERED, UiMsgWord(ALLY), nullptr);
    EXPECT_EQ(Title(panel), u"Hero 2: W/Mo Koss") << "another agent's number";
    FrameBroadcastMsg(UI_MSG_HERO_COMMANDER_RENUMBERED, UiMsgWord(HERO), nullptr);
    EXPECT_EQ(Title(panel), u"Hero 1: W/Mo Koss");

    uint32_t isOpen = 0;
    UiMsgAgentCommanderIsOpen query{ALLY, &isOpen};
    FrameBroadcastMsg(UI_MSG_AGENT_COMMANDER_IS_OPEN, &query, nullptr);
    EXPECT_EQ(isOpen, 0u);
    query.agent = HERO;
    FrameBroadcastMsg(UI_MSG_AGENT_COMMANDER_IS_OPEN, &query, nullptr);
    EXPECT_EQ(isOpen, 1u);

    FrameClose(panel);
    Step();
    ASSERT_EQ(BroadcastsOf(UI_MSG_AGENT_COMMANDER_CLOSED).size(), 1u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_AGENT_COMMANDER_CLOSED)[0].word, HERO);
    EXPECT_EQ(m_notices.back(), 6u);
}

TEST_F(GmHeroesTest, APanelOfAnAgentThatIsNoHeroHasThePlainTitle) {
    const FrameId panel = HeroPanel(ALLY);
    EXPECT_EQ(Title(panel), u"W/Mo Mhenlo");
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 2, 4})) << "no behaviour is active";
    Click(FrameGetChild(panel, 1));
    EXPECT_TRUE(TakeOrders().empty()) << "only a hero takes orders";
}

TEST_F(GmHeroesTest, AHeroWithoutACommanderSlotGetsNoNumberedTitle) {
    GmContextGet()->commanderEntries.clear();
    const FrameId panel = HeroPanel(HERO);
    EXPECT_EQ(Title(panel), u"");
    EXPECT_TRUE(m_log->Saw(u"has no commander slot"));
}

TEST_F(GmHeroesTest, BehaviourButtonsSendOneOrderAndShowTheAnswer) {
    const FrameId panel = HeroPanel(HERO);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(Tip(FrameGetChild(panel, 0)), u"#44156");
    EXPECT_EQ(Tip(FrameGetChild(panel, 2)), u"#44158");

    Click(FrameGetChild(panel, 2), 2);
    EXPECT_TRUE(TakeOrders().empty()) << "the right button does nothing";
    Click(FrameGetChild(panel, 2));
    EXPECT_EQ(TakeOrders(), std::vector<std::string>{"heroSetAiMode 20 2"});
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 3, 4})) << "shown as the server has it until it answers";
    HeroModeChanged(HERO, 2);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 2, 5}));
}

struct TargetCase {
    const char* name;
    uint32_t mapKind;
    uint32_t bundle;
    uint32_t locked;
    uint32_t selected;
    bool controlled;   // the panel shows the player's own agent
    bool enabled;
    uint32_t image;
    const char16_t* tip;
    std::vector<std::string> click;
};

TEST_F(GmHeroesTest, TargetButtonPerState) {
    const TargetCase cases[] = {
        {"outside a game map", MISSION_MAP_OUTPOST, 0, 0, FOE, false, false, 2, u"#56288(\"Koss\")", {}},
        {"no target", MISSION_MAP_GAME, 0, 0, 0, false, false, 2, u"#56287(\"Koss\")", {}},
        {"a friendly target", MISSION_MAP_GAME, 0, 0, ALLY, false, false, 2, u"#56287(\"Koss\")", {}},
        {"a foe targeted", MISSION_MAP_GAME, 0, 0, FOE, false, true, 0, u"#56285(\"Koss\",\"Grawl\")",
         {"heroSetTarget 20 30"}},
        {"a target locked: the click clears it", MISSION_MAP_GAME, 0, FOE, 0, false, true, 1,
         u"#56286(\"Koss\",\"Grawl\")", {"heroSetTarget 20 0"}},
        {"carrying a bundle", MISSION_MAP_GAME, BUNDLE_ITEM, FOE, FOE, false, true, 3, u"#57912(\"Koss\",#1234)",
         {"heroDropBundle 20"}},
        {"the player's own bundle", MISSION_MAP_GAME, BUNDLE_ITEM, 0, 0, true, true, 3, u"#57912(\"Koss\",#1234)",
         {"dropBundle"}},
    };
    World().items[BUNDLE_ITEM] = {BUNDLE_ITEM, 1, TextEncodeId(1234)};
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        MissionCliTestPlace place;
        place.mapKind = c.mapKind;
        SetPlace(place);
        S().heroes[HERO] = {HERO_ID, 1, c.locked};
        S().bundles.clear();
        if (c.bundle)
            S().bundles[HERO] = c.bundle;
        World().controlled = c.controlled ? HERO : PLAYER;
        AvSelectSet(c.selected, 0);
        const FrameId panel = HeroPanel(HERO);
        const FrameId button = FrameGetChild(panel, HERO_PANEL_CHILD_TARGET);
        EXPECT_EQ(FrameIsEnabled(button) != 0, c.enabled);
        EXPECT_EQ(GmHeroButtonImage(button), c.image);
        EXPECT_EQ(Tip(button), c.tip);
        Click(button);
        EXPECT_EQ(TakeOrders(), c.click);
        FrameDestroy(panel);
        Step();
    }
}

TEST_F(GmHeroesTest, TheTargetButtonFollowsTheSelectionAndTheHerosNotices) {
    AvSelectSet(0, 0);
    const FrameId panel = HeroPanel(HERO);
    const FrameId button = FrameGetChild(panel, HERO_PANEL_CHILD_TARGET);
    EXPECT_FALSE(FrameIsEnabled(button));
    AvSelectSet(FOE, 0);   // broadcasts the selection change
    Step();
    EXPECT_TRUE(FrameIsEnabled(button));
    EXPECT_EQ(GmHeroButtonImage(button), 0u);

    S().heroes[HERO].lockedTarget = FOE;
    CharCliHero hero{};
    hero.agent = HERO;
    hero.lockedTarget = FOE;
    FrameBroadcastMsg(UI_MSG_HERO_TARGET_CHANGED, &hero, nullptr);
    EXPECT_EQ(GmHeroButtonImage(button), 1u);

    S().bundles[HERO] = BUNDLE_ITEM;
    UiMsgBundlePickedUp picked{HERO, BUNDLE_ITEM};
    FrameBroadcastMsg(UI_MSG_BUNDLE_PICKED_UP, &picked, nullptr);
    EXPECT_EQ(GmHeroButtonImage(button), 3u);
}

// ---- Pet panels

TEST_F(GmHeroesTest, ThePetPanelShowsItsPetAndAnswersForIt) {
    S().pets[PET] = {PLAYER, nullptr, 1, 0};
    S().petNames[PET] = u"Rex\x0002";   // a control unit from the server stays literal
    const FrameId panel = PetPanel(PET);
    for (int32_t code : {0, 1, 2, PET_PANEL_CHILD_DOLL, PET_PANEL_CHILD_EFFECTS, PET_PANEL_CHILD_BAR,
                         PET_PANEL_CHILD_EFFECTS2})
        EXPECT_NE(FrameGetChild(panel, code), 0u) << code;
    EXPECT_EQ(Title(panel), u"Pet 0: Rex\uFFFD");
    ASSERT_EQ(BroadcastsOf(UI_MSG_PET_PANEL_OPENED).size(), 1u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_PET_PANEL_OPENED)[0].word, PET);

    uint32_t shown = 0;
    FrameSendMsg(panel, HERO_PANEL_MSG_AGENT, UiMsgWord(PET + 1), &shown);
    EXPECT_EQ(shown, PET) << "message 70 answers the pet whatever it asks";
    UiMsgPetPanelQuery query{PET + 1, 0};
    FrameBroadcastMsg(UI_MSG_PET_PANEL_QUERY, &query, nullptr);
    EXPECT_EQ(query.shown, 0u);
    query.pet = PET;
    FrameBroadcastMsg(UI_MSG_PET_PANEL_QUERY, &query, nullptr);
    EXPECT_EQ(query.shown, 1u);

    FrameBroadcastMsg(UI_MSG_PET_REMOVED, UiMsgWord(PET + 1), nullptr);
    EXPECT_TRUE(FrameIsValid(panel));
    FrameBroadcastMsg(UI_MSG_PET_REMOVED, UiMsgWord(PET), nullptr);
    Step();
    EXPECT_FALSE(FrameIsValid(panel)) << "the panel goes with its pet";
}

TEST_F(GmHeroesTest, PetButtonsFollowTheServersNoticesAndTheLockedTarget) {
    S().pets[PET] = {PLAYER, nullptr, 1, 0};
    const FrameId panel = PetPanel(PET);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(Tip(FrameGetChild(panel, 1)), u"#58775");
    EXPECT_EQ(Tip(FrameGetChild(panel, 2)), u"#58776");

    CharCliAgentValueMsg mode{PET, 2};
    FrameBroadcastMsg(UI_MSG_PET_AI_MODE_CHANGED, &mode, nullptr);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 2, 5}));

    CharCliAgentValueMsg target{PET, FOE};
    FrameBroadcastMsg(UI_MSG_PET_TARGET_CHANGED, &target, nullptr);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{1, 2, 4})) << "attacking the locked target";
    mode.value = 1;
    FrameBroadcastMsg(UI_MSG_PET_AI_MODE_CHANGED, &mode, nullptr);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{1, 2, 4})) << "a behaviour report while locked is kept out";
    target.value = 0;
    FrameBroadcastMsg(UI_MSG_PET_TARGET_CHANGED, &target, nullptr);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 2, 5}));
}

TEST_F(GmHeroesTest, PetAttackLocksTheTargetAndASecondAttackCancelsIt) {
    S().pets[PET] = {PLAYER, nullptr, 1, 0};
    AvSelectSet(0, 0);
    const FrameId panel = PetPanel(PET);
    const FrameId attack = FrameGetChild(panel, 0);
    EXPECT_FALSE(FrameIsEnabled(attack)) << "nothing to attack";
    EXPECT_EQ(Tip(attack), u"#56287(\"Rex\")");

    AvSelectSet(FOE, 0);
    Step();
    EXPECT_TRUE(FrameIsEnabled(attack));
    EXPECT_EQ(Tip(attack), u"#56285(\"Rex\",\"Grawl\")");
    Click(attack);
    EXPECT_EQ(TakeOrders(), (std::vector<std::string>{"petSetTarget 40 30", "petSetMode 40 0"}));
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{1, 2, 4})) << "the lock shows at once";

    // The same target again: the order is cancelled, the behaviour kept.
    Click(attack);
    EXPECT_EQ(TakeOrders(), (std::vector<std::string>{"petSetTarget 40 0", "petSetMode 40 1"}));

    Click(FrameGetChild(panel, 2));
    EXPECT_EQ(TakeOrders(), (std::vector<std::string>{"petSetTarget 40 0", "petSetMode 40 2"}));

    FrameClose(panel);
    Step();
    ASSERT_EQ(BroadcastsOf(UI_MSG_PET_PANEL_CLOSED).size(), 1u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_PET_PANEL_CLOSED)[0].word, PET);
}

TEST_F(GmHeroesTest, ThePanelsRegisterUnderTheNamesOfTheDialogTable) {
    GmHeroesRegisterProcs();
    EXPECT_EQ(GmViewFindProc("GmAgentCommanderProc"), &GmAgentCommanderProc);
    EXPECT_EQ(GmViewFindProc("GmPetCommanderProc"), &GmPetCommanderProc);
    GmViewClearProcs();
}

}  // namespace
