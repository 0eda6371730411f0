// The hero and pet command panels: titles, the behaviour and target buttons
// per state, the orders they send and the notices they follow.
#include "ui/game/heroes/gmheroes_fixture.h"

#include "ui/game/gmcharaction.h"

namespace gmheroestest {
namespace {

using uigametest::UiGameTextOf;
using GmHeroesTest = GmHeroesFixture;

// ---- Hero panels

TEST_F(GmHeroesTest, TheHeroPanelIsTitledByItsCommanderSlotAndOpensOncePerAgent) {
    const FrameId panel = HeroPanel(0);
    // Child codes run from 0 to 9 without a gap, and all of them exist before an agent is set.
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
    // The slot was changed without telling anyone. A notice for another agent must leave the old
    // title standing, which proves that the panel compares the agent before it reads its number
    // again.
    FrameBroadcastMsg(UI_MSG_HERO_COMMANDER_RENUMBERED, UiMsgWord(ALLY), nullptr);
    EXPECT_EQ(Title(panel), u"Hero 2: W/Mo Koss") << "another agent's number";
    FrameBroadcastMsg(UI_MSG_HERO_COMMANDER_RENUMBERED, UiMsgWord(HERO), nullptr);
    EXPECT_EQ(Title(panel), u"Hero 1: W/Mo Koss");

    // Starts at 0 because a panel writes only when the agent is its own; the query for ALLY must
    // leave the word untouched.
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
    // Notice 6 goes to the parent on closing, as 7 did on creation.
    EXPECT_EQ(m_notices.back(), 6u);
}

// ALLY has a character but no entry among the scripted heroes, so heroFind fails. The title then
// drops the number, and the three images stay even because no mode is active.
TEST_F(GmHeroesTest, APanelOfAnAgentThatIsNoHeroHasThePlainTitle) {
    const FrameId panel = HeroPanel(ALLY);
    EXPECT_EQ(Title(panel), u"W/Mo Mhenlo");
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 2, 4})) << "no behaviour is active";
    Click(FrameGetChild(panel, 1));
    EXPECT_TRUE(TakeOrders().empty()) << "only a hero takes orders";
}

// The agent is still a hero here, only its commander entry is gone. That differs from the case of
// a plain agent: the title stays empty and the log tells why.
TEST_F(GmHeroesTest, AHeroWithoutACommanderSlotGetsNoNumberedTitle) {
    GmContextGet()->commanderEntries.clear();
    const FrameId panel = HeroPanel(HERO);
    EXPECT_EQ(Title(panel), u"");
    EXPECT_TRUE(m_log->Saw(u"has no commander slot"));
}

TEST_F(GmHeroesTest, BehaviourButtonsSendOneOrderAndShowTheAnswer) {
    const FrameId panel = HeroPanel(HERO);
    // Mode 1 comes from the hero scripted in SetUp: 2 x 1 + 1 gives 3 for the middle button.
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 3, 4}));
    // The harness writes a text without a string of its own as "#" and its id, so the tips can be
    // compared by id.
    EXPECT_EQ(Tip(FrameGetChild(panel, 0)), u"#44156");
    EXPECT_EQ(Tip(FrameGetChild(panel, 2)), u"#44158");

    Click(FrameGetChild(panel, 2), 2);
    EXPECT_TRUE(TakeOrders().empty()) << "the right button does nothing";
    Click(FrameGetChild(panel, 2));
    EXPECT_EQ(TakeOrders(), std::vector<std::string>{"heroSetAiMode 20 2"});
    // The click only sends the order. The highlight moves when the mode notice arrives, so the
    // panel doesn't show a behaviour the server hasn't confirmed.
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 3, 4})) << "shown as the server has it until it answers";
    HeroModeChanged(HERO, 2);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 2, 5}));
}

// One state of the hero and the selection, with what the target button must show for it and the
// orders a click must give; an empty list means none.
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
    // The rows also fix which state wins. A carried bundle comes before a lock and a selected foe,
    // as the row with all three shows image 3, and a lock works with nothing selected. Without
    // bundle or lock, the button needs a game map and a foe.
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
    // The item's name is text 1234, which is the "#1234" in the bundle tips.
    World().items[BUNDLE_ITEM] = {BUNDLE_ITEM, 1, TextEncodeId(1234)};
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        MissionCliTestPlace place;
        place.mapKind = c.mapKind;
        SetPlace(place);
        S().heroes[HERO] = {HERO_ID, 1, c.locked, 0};
        S().bundles.clear();
        if (c.bundle)
            S().bundles[HERO] = c.bundle;
        // With the hero itself under control, dropping the bundle is the player's own order, which
        // carries no agent.
        World().controlled = c.controlled ? HERO : PLAYER;
        // Map, hero, bundle and selection are set before the panel is made, so this test covers
        // the state at creation; the next one covers changes.
        AvSelectSet(c.selected, 0);
        const FrameId panel = HeroPanel(HERO);
        const FrameId button = FrameGetChild(panel, HERO_PANEL_CHILD_TARGET);
        EXPECT_EQ(FrameIsEnabled(button) != 0, c.enabled);
        EXPECT_EQ(GmHeroButtonImage(button), c.image);
        EXPECT_EQ(Tip(button), c.tip);
        // The disabled cases are clicked too, to show that no order gets out.
        Click(button);
        EXPECT_EQ(TakeOrders(), c.click);
        // Removes the panel so that the next row starts with a new one and no old panel reacts to
        // its changes.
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

    // The script is changed together with the notice, as the button may ask the world again when
    // it is told.
    S().heroes[HERO].lockedTarget = FOE;
    CharCliHero hero{};
    hero.agent = HERO;
    hero.lockedTarget = FOE;
    hero.hero = HERO_ID;
    FrameBroadcastMsg(UI_MSG_HERO_TARGET_CHANGED, &hero, nullptr);
    EXPECT_EQ(GmHeroButtonImage(button), 1u);
    EXPECT_EQ(Tip(button), u"#56286(\"Koss\",\"Grawl\")") << "the tip follows the hero's notice";

    S().bundles[HERO] = BUNDLE_ITEM;
    UiMsgBundlePickedUp picked{HERO, BUNDLE_ITEM};
    FrameBroadcastMsg(UI_MSG_BUNDLE_PICKED_UP, &picked, nullptr);
    // The lock on FOE is still set, so the bundle image replaces the lock's here as well.
    EXPECT_EQ(GmHeroButtonImage(button), 3u);
}

// ---- Pet panels

TEST_F(GmHeroesTest, ThePetPanelShowsItsPetAndAnswersForIt) {
    // The null is the pet's name; petFind puts the scripted one in its place on each query.
    S().pets[PET] = {PLAYER, nullptr, 1, 0};
    S().petNames[PET] = u"Rex\x0002";   // a control unit from the server stays literal
    const FrameId panel = PetPanel(PET);
    // Code 3 is left out because the pet panel has no child there: its codes go from 2 to 4.
    for (int32_t code : {0, 1, 2, PET_PANEL_CHILD_DOLL, PET_PANEL_CHILD_EFFECTS, PET_PANEL_CHILD_BAR,
                         PET_PANEL_CHILD_EFFECTS2})
        EXPECT_NE(FrameGetChild(panel, code), 0u) << code;
    // No party window answers the number query in this test, so the pet's number stays 0.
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
    // The panel is checked after a step, since its removal needn't be finished when the broadcast
    // returns.
    Step();
    EXPECT_FALSE(FrameIsValid(panel)) << "the panel goes with its pet";
}

TEST_F(GmHeroesTest, PetButtonsFollowTheServersNoticesAndTheLockedTarget) {
    S().pets[PET] = {PLAYER, nullptr, 1, 0};
    const FrameId panel = PetPanel(PET);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(Tip(FrameGetChild(panel, 1)), u"#58775");
    EXPECT_EQ(Tip(FrameGetChild(panel, 2)), u"#58776");

    // Only the message carries mode 2 while the script still says 1, so the images prove that the
    // panel takes the mode from the notice.
    CharCliAgentValueMsg mode{PET, 2};
    FrameBroadcastMsg(UI_MSG_PET_AI_MODE_CHANGED, &mode, nullptr);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 2, 5}));

    // A locked target shows as the attack button being active, whatever behaviour was set: mode 0
    // gives 1 and the others fall back to 2 and 4.
    CharCliAgentValueMsg target{PET, FOE};
    FrameBroadcastMsg(UI_MSG_PET_TARGET_CHANGED, &target, nullptr);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{1, 2, 4})) << "attacking the locked target";
    mode.value = 1;
    FrameBroadcastMsg(UI_MSG_PET_AI_MODE_CHANGED, &mode, nullptr);
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{1, 2, 4})) << "a behaviour report while locked is kept out";
    target.value = 0;
    FrameBroadcastMsg(UI_MSG_PET_TARGET_CHANGED, &target, nullptr);
    // Mode 2 returns, the behaviour from before the lock. The report of mode 1 that came during
    // the lock has left no trace.
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{0, 2, 5}));
}

TEST_F(GmHeroesTest, PetAttackLocksTheTargetAndASecondAttackCancelsIt) {
    S().pets[PET] = {PLAYER, nullptr, 1, 0};
    // With no selection and no lock, the attack button has nothing to act on and starts disabled.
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
    // The target goes out before the mode, and the comparison holds the order of the two.
    EXPECT_EQ(TakeOrders(), (std::vector<std::string>{"petSetTarget 40 30", "petSetMode 40 0"}));
    EXPECT_EQ(Images(panel), (std::vector<uint32_t>{1, 2, 4})) << "the lock shows at once";

    // The same target again: the order is cancelled, the behaviour kept.
    Click(attack);
    // Target 0 clears the lock, and mode 1 is the behaviour the pet was scripted with, sent again
    // in place of attack.
    EXPECT_EQ(TakeOrders(), (std::vector<std::string>{"petSetTarget 40 0", "petSetMode 40 1"}));

    Click(FrameGetChild(panel, 2));
    // Choosing a behaviour also clears the target first, even though the lock has just been
    // cancelled.
    EXPECT_EQ(TakeOrders(), (std::vector<std::string>{"petSetTarget 40 0", "petSetMode 40 2"}));

    FrameClose(panel);
    Step();
    ASSERT_EQ(BroadcastsOf(UI_MSG_PET_PANEL_CLOSED).size(), 1u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_PET_PANEL_CLOSED)[0].word, PET);
}

TEST_F(GmHeroesTest, HeroesTakeTheLowestFreeSlotAndMoveUpWhenOneLeaves) {
    GmContextGet()->commanderEntries.clear();
    GmHeroWorld world = ScriptedWorld();
    // GmHeroCommanderRemove needs the agent of a hero that moved to address its panel. Only
    // HERO_ID has one here; for the others the 0 means that no notice is sent.
    world.heroAgentOfHero = [](uint32_t hero) { return hero == HERO_ID ? HERO : 0u; };
    GmHeroSetWorld(&world);
    // Adds 11, 12, 13, HERO_ID, 15, 16 and 17 to slots 0 to 6. The eighth, 18, finds no free slot
    // and is only logged.
    for (uint32_t hero = 1; hero <= 8; ++hero)
        GmHeroCommanderAdd(hero == 4 ? HERO_ID : hero + 10);
    ASSERT_EQ(GmContextGet()->commanderEntries.size(), 7u) << "seven panels at most";
    EXPECT_TRUE(m_log->Saw(u"every commander slot is taken"));
    EXPECT_EQ(GmHeroCommanderFind(HERO_ID)->slot, 3u);
    const FrameId panel = HeroPanel(HERO);
    EXPECT_EQ(Title(panel), u"Hero 4: W/Mo Koss");
    // Slot 1 becomes free and the later heroes move up: 13 from 2 to 1, HERO_ID from 3 to 2, and
    // 17 from 6 to 5. That leaves 6 as the lowest free slot for the next hero.
    GmHeroCommanderRemove(12);   // the hero of slot 1
    EXPECT_EQ(GmHeroCommanderFind(HERO_ID)->slot, 2u);
    EXPECT_EQ(Title(panel), u"Hero 3: W/Mo Koss") << "the panel follows its new number";
    GmHeroCommanderAdd(99);
    EXPECT_EQ(GmHeroCommanderFind(99)->slot, 6u) << "the freed slot is the last one now";
}

// The dialogs are looked up by these strings, so renaming a procedure without its registered name
// would break the lookup.
TEST_F(GmHeroesTest, ThePanelsRegisterUnderTheNamesOfTheDialogTable) {
    GmHeroesRegisterProcs();
    EXPECT_EQ(GmViewFindProc("GmAgentCommanderProc"), &GmAgentCommanderProc);
    EXPECT_EQ(GmViewFindProc("GmPetCommanderProc"), &GmPetCommanderProc);
    EXPECT_EQ(GmViewFindProc("GmCharActionProc"), &GmCharActionProc) << "the friend entries' action button";
    // Empties the registry again so that these entries don't reach a later test.
    GmViewClearProcs();
}

}  // namespace
}  // namespace gmheroestest
