// The agent events and visible items as the character views see them,
// through a recording view: which command each event reaches with which
// values, the pending words of the emotes, the damage source, and the
// bundles and costume auras of the visible items.
#include "game/char/char_fixture.h"
#include "game/char/charmsg.h"
#include "game/char/charmsgs.h"
#include "game/char/charworldmsg.h"
#include "game/char/charview.h"
#include "game/char/charworldcli.h"

#include <tuple>
#include <vector>

namespace {

using namespace CharWorldUi;

using C = CharViewCmd;
using Cmd = std::tuple<C, AgentId, AgentId, uint32_t, uint32_t, uint32_t, float>;

// The recorders sit at file level because the lambdas installed in SetUp capture nothing and need
// somewhere to write. A test compares the whole vector, so an extra or reordered command fails as
// surely as a missing one.
std::vector<Cmd> s_cmds;
// Each broadcast is kept as its message id and the payload words copied out of it.
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_ui;
std::vector<uint32_t> s_preloaded;
// Each stopped sound is kept as its handle and the fade it was stopped with.
std::vector<std::pair<uintptr_t, uint32_t>> s_stopped;

// Items: 500..599 are bundles, 700.. costumes whose model word is the id;
// costume 701 shows aura 9, 702 none.
bool ItemData(uint32_t item, uint32_t* type, uint32_t* model) {
    *type = item >= 500 && item < 600 ? CHAR_HELD_BUNDLE : 1;
    *model = item;
    // No id is refused, 0 included, so a test can equip any number without setting up an item
    // first.
    return true;
}

class CharEvents : public CharFixture {
protected:
    // The recorders are emptied before the calls are installed, and the characters are made last.
    // Most tests compare s_cmds without clearing it first, so making a character must leave no
    // command behind.
    void SetUp() override {
        CharFixture::SetUp();
        s_cmds.clear();
        s_ui.clear();
        s_preloaded.clear();
        s_stopped.clear();
        // Value-initialised, so a call that is not assigned below holds no garbage.
        CharViewCalls calls{};
        calls.command = [](const CharViewCommand& c) {
            // The fields are copied in the order of Cmd: command, agent, other, the three words a,
            // b and c, then the float.
            s_cmds.emplace_back(c.cmd, c.agent, c.other, c.a, c.b, c.c, c.f);
        };
        calls.itemData = ItemData;
        // ItemData hands the item id on as the model, so equipping item 701 arrives here as model
        // 701 and gives aura 9.
        calls.costumeAura = [](uint32_t, uint32_t model) { return model == 701 ? 9u : CHAR_AURA_NONE; };
        calls.preloadAura = [](uint32_t aura) { s_preloaded.push_back(aura); };
        // The handle is the x position cut to an integer, so a test picks its handle by where it
        // plays the sound: x = 3 gives handle 3.
        calls.playSoundAt = [](float x, float, uint32_t) -> uintptr_t { return uintptr_t(x); };
        calls.stopSound = [](uintptr_t handle, uint32_t fade) { s_stopped.emplace_back(handle, fade); };
        CharCliSetViewCalls(&calls);
        // The payload is read only for the ids whose length is known here: two words for a pickup
        // or an instant skill, one for a drop. Some broadcasts carry a null payload, so reading
        // words for an arbitrary id would crash.
        CharStateSetBroadcastHook([](uint32_t id, const void* msg) {
            std::vector<uint32_t> words;
            if (id == UI_MSG_BUNDLE_PICKED_UP || id == UI_MSG_AGENT_SKILL_INSTANT)
                words.assign(static_cast<const uint32_t*>(msg), static_cast<const uint32_t*>(msg) + 2);
            else if (id == UI_MSG_BUNDLE_DROPPED)
                words.assign(static_cast<const uint32_t*>(msg), static_cast<const uint32_t*>(msg) + 1);
            // Other ids are recorded too, with no words, so an unexpected broadcast still shows up
            // in a count or a comparison.
            s_ui.emplace_back(id, words);
        });
        // Agents 1 and 2 are the only ones made here. The tests use ids such as 9 and 77 for
        // agents without a character.
        MakeChar(1, CHAR_CLASS_PLAYER_BASE + 1, m_centre.x, m_centre.y);
        MakeChar(2, CHAR_CLASS_PLAYER_BASE + 2, m_centre.x + 500, m_centre.y);
    }
    // The broadcast hook goes first, so nothing the reset announces is recorded. The view calls
    // stay until after CharCliReset, because the reset stops playing sounds through stopSound.
    void TearDown() override {
        CharStateSetBroadcastHook(nullptr);
        CharCliReset();
        CharCliSetViewCalls(nullptr);
        CharFixture::TearDown();
    }
    // Builds an expected command with the unnamed fields at zero. The parameter x fills the
    // tuple's c word, since c is already the command here.
    static Cmd Make(C c, AgentId agent, AgentId other = 0, uint32_t a = 0, uint32_t b = 0, uint32_t x = 0,
                    float f = 0) {
        return {c, agent, other, a, b, x, f};
    }
};

// The events go to agent 1 one at a time, and the full list of commands is compared, so a case
// with an empty list proves that the event shows nothing.
TEST_F(CharEvents, EachIntegerEventReachesItsViewCommand) {
    struct Case {
        uint32_t type, source, value;
        std::vector<Cmd> expect;
    };
    // Source means different things by event: for 14 it is the equipment slot (3) and the value is
    // the item (77), while for 20 it is the other agent. Event 21 names the agent itself as the
    // other even though source 2 is sent. Events 6 and 7 differ only in the last word, 1 and 0.
    // Event 32 gives two commands, and their order counts.
    const Case cases[] = {
        {0, 0, 0x1234, {Make(C::RefreshComposite, 1, 0, 0x1234)}},
        {1, 0, 0, {Make(C::Action0, 1)}},
        {4, 2, 0, {Make(C::Attack, 1, 2)}},
        {6, 0, 33, {Make(C::Effect0, 1, 0, 33, 1)}},
        {7, 0, 33, {Make(C::Effect0, 1, 0, 33, 0)}},
        {11, 0, 5, {Make(C::SetNpcMarker, 1, 0, 5)}},
        {14, 3, 77, {Make(C::RefreshComposite, 1, 0, 77)}},
        {20, 2, 8, {Make(C::Effect9, 1, 2, 8)}},
        {21, 2, 8, {Make(C::Effect9, 1, 1, 8)}},
        {32, 0, 0, {Make(C::SetStatRegen, 1, 0, 1), Make(C::SetStatFraction, 1, 0, 1, 0, 0, 1.0f)}},
        {35, 0, 0, {Make(C::KnockDownFor, 1, 0, 0, 0, 0, 0.4f)}},
        {36, 0, 12, {Make(C::SetLevel, 1, 0, 12)}},
        {41, 0, 90, {Make(C::SetStatMax, 1, 0, 0, 90)}},
        {42, 0, 480, {Make(C::SetStatMax, 1, 0, 1, 480)}},
        {45, 0, 0, {Make(C::Exists, 1)}},
        {50, 2, 312, {Make(C::SkillFinish, 1, 2, 312)}},
        {54, 0, 6, {Make(C::Effect13, 1, 0, 0, 6)}},
        {60, 2, 312, {Make(C::SkillUse, 1, 2, 312)}},
        {66, 0, 3, {Make(C::SetDataByte7, 1, 0, 3)}},
        // Kept only, or nothing at all.
        {10, 0, 2, {}},
        {23, 0, 4, {}},
        {5, 0, 1, {}},
        {67, 0, 1, {}},
        {0xFFFFFFFF, 0, 1, {}},
    };
    for (const Case& c : cases) {
        // Only the recorded commands are cleared between cases. What the events stored on the
        // character builds up across the table, and the checks after the loop read it.
        s_cmds.clear();
        CharCliAgentEvent(c.type, 1, c.source, c.value);
        EXPECT_EQ(s_cmds, c.expect) << "event " << c.type;
    }
    // These values come from the cases of events 0, 14 and 36. Event 14 sends RefreshComposite
    // with 77 as well, yet the appearance must still be the 0x1234 of event 0.
    EXPECT_EQ(CharCliAgentGetAppearance(1), 0x1234u);
    EXPECT_EQ(CharCliAgentGetEquipItem(1, 3), 77u);
    EXPECT_EQ(CharCliAgentGetLevel(1), 12u);
}

TEST_F(CharEvents, EachFloatEventReachesItsViewCommand) {
    struct Case {
        uint32_t type;
        float value;
        std::vector<Cmd> expect;
    };
    // Source 2 is sent with each case, so an expected other of 0 shows that the event leaves its
    // source out. Events 16 and 18 reach the same command and differ in the first word, 0 and 2.
    // The negative value of event 62 passes through unchanged.
    const Case cases[] = {
        {16, 25.0f, {Make(C::Damage, 1, 2, 0, 0, 0, 25.0f)}},
        {18, 3.0f, {Make(C::Damage, 1, 2, 2, 0, 0, 3.0f)}},
        {33, 0.5f, {Make(C::SetStatFraction, 1, 0, 0, 0, 0, 0.5f)}},
        {44, 2.0f, {Make(C::SetStatRegen, 1, 0, 1, 0, 0, 2.0f)}},
        {53, 7.0f, {Make(C::StatEffect11, 1, 2, 0, 0, 1, 7.0f)}},
        {61, 1.5f, {Make(C::Action24, 1, 0, 0, 0, 0, 1.5f)}},
        {62, -4.0f, {Make(C::SetEnergy, 1, 0, 0, 0, 0, -4.0f)}},
        {63, 2.5f, {Make(C::KnockDownFor, 1, 0, 0, 0, 0, 2.5f)}},
        {5, 1.0f, {}},
    };
    for (const Case& c : cases) {
        s_cmds.clear();
        // The floats are compared exactly, which holds because the expected values are the very
        // ones sent, with no arithmetic between.
        CharCliAgentEventFloat(c.type, 1, 2, c.value);
        EXPECT_EQ(s_cmds, c.expect) << "float event " << c.type;
    }
}

// Event 10 shows nothing by itself and leaves its value, 2, for the next hit. The first event 55
// carries that 2 in its second word; the identical second one carries 0, because the value was
// used up.
TEST_F(CharEvents, TheDamageSourceOfEvent10IsUsedOnce) {
    CharCliAgentEvent(10, 1, 0, 2);
    CharCliAgentEventFloat(55, 1, 2, 9.0f);
    CharCliAgentEventFloat(55, 1, 2, 9.0f);
    EXPECT_EQ(s_cmds, (std::vector<Cmd>{Make(C::StatEffect11, 1, 2, 1, 2, 0, 9.0f),
                                         Make(C::StatEffect11, 1, 2, 1, 0, 0, 9.0f)}));
}

TEST_F(CharEvents, TheEmotesUseThePendingWordsAndClearThem) {
    // Events 23 and 26 both leave a word, and the emote of event 22 takes the one from 26: Action7
    // with 100 and 6. The 4 from event 23 is dropped as well, since the next emote, 101, comes out
    // with two zero words.
    CharCliAgentEvent(23, 1, 0, 4);
    CharCliAgentEvent(26, 1, 0, 6);
    CharCliAgentEvent(22, 1, 0, 100);
    CharCliAgentEvent(22, 1, 0, 101);
    // Event 24's 2 becomes the second word of the emote. Event 23's 1 comes out as 0x11 when event
    // 28 starts the emote.
    CharCliAgentEvent(24, 1, 0, 2);
    CharCliAgentEvent(23, 1, 0, 1);
    CharCliAgentEvent(28, 1, 0, 102);
    // With words from both 27 and 25 pending, the one from 27 wins and gives Action8 with 8. Event
    // 25 is then sent again on its own, and its 5 gives Action6.
    CharCliAgentEvent(27, 1, 0, 8);
    CharCliAgentEvent(25, 1, 0, 5);
    CharCliAgentEvent(22, 1, 0, 103);
    CharCliAgentEvent(25, 1, 0, 5);
    CharCliAgentEvent(22, 1, 0, 104);
    EXPECT_EQ(s_cmds, (std::vector<Cmd>{Make(C::Action7, 1, 0, 100, 6), Make(C::Emote, 1, 0, 101, 0, 0),
                                         Make(C::Emote, 1, 0, 102, 2, 0x11), Make(C::Action8, 1, 0, 103, 8),
                                         Make(C::Action6, 1, 0, 104, 5)}));
}

// The flag holds back the view commands only. The level of event 36 is still stored, so code that
// reads the character's state sees 20.
TEST_F(CharEvents, SynthesisedCharactersKeepTheEventButShowNothing) {
    CharCliSetClientFlags(CHAR_CLIENT_FLAG_SYNTH);
    CharCliAgentEvent(36, 1, 0, 20);
    CharCliAgentEventFloat(16, 1, 2, 5.0f);
    EXPECT_EQ(CharCliAgentGetLevel(1), 20u);
    EXPECT_TRUE(s_cmds.empty());
}

// Here the source is the slot number. 0xFFFFFFFF covers a slot that would look like -1 if taken as
// signed, and the last check shows that neither event landed in slot 0.
TEST_F(CharEvents, EquipmentEventsPastTheSlotsAreRefused) {
    CharCliAgentEvent(14, 1, 5, 77);
    CharCliAgentEvent(15, 1, 0xFFFFFFFF, 77);
    EXPECT_TRUE(s_cmds.empty());
    EXPECT_EQ(CharCliAgentGetEquipItem(1, 0), 0u);
}

TEST_F(CharEvents, SkillInstantAndEvent64ReachTheWindows) {
    CharCliAgentEvent(48, 2, 0, 312);
    CharCliAgentEvent(64, 2, 0, 0);
    // An ASSERT, because the next line reads s_ui[0]. The size of 1 also shows that event 64
    // broadcasts nothing: its agent is only stored, to be read with CharCliGetEvent64Agent.
    ASSERT_EQ(s_ui.size(), 1u);
    EXPECT_EQ(s_ui[0], (std::pair<uint32_t, std::vector<uint32_t>>{UI_MSG_AGENT_SKILL_INSTANT, {2, 312}}));
    EXPECT_EQ(CharCliGetEvent64Agent(), 2u);
}

// The position of an item in the message is not its view slot: position 3 goes to view slot 5, 4
// to 3, 5 to 6 and 6 to 4, while the others keep their number. An item of 0 gives EmptySlot for
// its slot instead of Equip.
TEST_F(CharEvents, VisibleItemsFollowTheViewSlotMap) {
    const uint32_t items[9] = {11, 12, 13, 14, 15, 16, 17, 0, 0};
    CharCliAgentSetVisibleItems(1, items);
    const uint32_t viewSlot[9] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
    std::vector<Cmd> expect;
    for (uint32_t p = 0; p < 9; ++p)
        expect.push_back(items[p] ? Make(C::Equip, 1, 0, viewSlot[p], items[p]) : Make(C::EmptySlot, 1, 0, viewSlot[p]));
    EXPECT_EQ(s_cmds, expect);
    // Items are set by position but read back by view slot, so item 14, sent at position 3, is
    // found in slot 5.
    for (uint32_t p = 0; p < 9; ++p)
        EXPECT_EQ(CharCliAgentGetVisibleItem(1, viewSlot[p]), items[p]) << p;
    s_cmds.clear();
    // Position 9 is one past the nine items, and agent 77 was never made. Neither may reach a
    // view.
    CharCliAgentSetVisibleItem(1, 9, 5);
    CharCliAgentSetVisibleItem(77, 0, 5);
    EXPECT_TRUE(s_cmds.empty());
}

TEST_F(CharEvents, BundlesAnnounceBeingPickedUpAndDropped) {
    // ItemData reports 500..599 as held bundles, and that type, not the slot, sets off the
    // announcement. The pickup carries the agent and the item, the drop only the agent.
    CharCliAgentSetVisibleItems2(1, 500, 0);
    CharCliAgentSetVisibleItems2(1, 501, 0);   // another bundle: picked up only
    CharCliAgentSetVisibleItem(1, 0, 40);        // a weapon: the bundle dropped
    CharCliAgentSetVisibleItem(1, 0, 40);        // unchanged: nothing
    using Ui = std::pair<uint32_t, std::vector<uint32_t>>;
    EXPECT_EQ(s_ui, (std::vector<Ui>{{UI_MSG_BUNDLE_PICKED_UP, {1, 500}},
                                     {UI_MSG_BUNDLE_PICKED_UP, {1, 501}},
                                     {UI_MSG_BUNDLE_DROPPED, {1}}}));
}

TEST_F(CharEvents, CostumeAurasComeAndGoWithTheCostume) {
    // The aura command comes before the slot command both ways: aura 9 on and then Equip, aura 9
    // off and then EmptySlot. Costume 702 reports CHAR_AURA_NONE, so it gives only its Equip, and
    // aura 9 is preloaded once.
    CharCliAgentSetVisibleItem(1, 7, 701);
    CharCliAgentSetVisibleItem(1, 8, 702);
    CharCliAgentSetVisibleItem(1, 7, 0);
    EXPECT_EQ(s_cmds, (std::vector<Cmd>{Make(C::Effect0, 1, 0, 9, 1), Make(C::Equip, 1, 0, 7, 701),
                                         Make(C::Equip, 1, 0, 8, 702), Make(C::Effect0, 1, 0, 9, 0),
                                         Make(C::EmptySlot, 1, 0, 7)}));
    EXPECT_EQ(s_preloaded, std::vector<uint32_t>{9});
}

TEST_F(CharEvents, ServerSoundsStopWithTheGame) {
    // The x values 3 and 4 come back as the sound handles, so the two stops can be told apart.
    // CharCliReset must stop both, in the order played, with a fade of 500.
    const float a[2] = {3, 0}, b[2] = {4, 0};
    CharCliAgentPlaySound(a, 10);
    CharCliAgentPlaySound(b, 10);
    CharCliReset();
    EXPECT_EQ(s_stopped, (std::vector<std::pair<uintptr_t, uint32_t>>{{3, 500}, {4, 500}}));
}

// The messages reach the same operations, and their bad fields are dropped.
TEST_F(CharEvents, TheMessagesCarryTheirFieldsOrAreDropped) {
    CharRecvAgentEventSource event{};
    event.kind = 60;
    event.agent = 1;
    event.source = 2;
    event.value = 312;
    // The same values as the event 60 case of the integer table, so the message must end in the
    // same SkillUse command.
    CharMsgHandler(event.id)(&event, nullptr);
    CharRecvAgentVisibleItem item{};
    item.agent = 1;
    // Position 3 with item 44 comes out as view slot 5, by the same slot map as a direct call.
    item.value = 3;
    item.value2 = 44;
    CharMsgHandler(item.id)(&item, nullptr);
    {
        // Takes in the refusals expected within this block, so that they can be counted. Two are
        // due: position 9, past the nine items, and the float that is not a number.
        ZvExpectUnexpected expect;
        item.value = 9;
        CharMsgHandler(item.id)(&item, nullptr);
        // The message carries its float as an integer word, which is why the test can write the
        // bit pattern directly.
        CharRecvAgentEventFloatSource hit{};
        hit.kind = 16;
        hit.agent = 1;
        hit.source = 2;
        hit.value = 0x7FC00000;   // not a number
        CharMsgHandler(hit.id)(&hit, nullptr);
        EXPECT_EQ(expect.Count(), 2);
    }
    EXPECT_EQ(s_cmds, (std::vector<Cmd>{Make(C::SkillUse, 1, 2, 312), Make(C::Equip, 1, 0, 5, 44)}));
}

// The status words reach the views as they come, whether or not the agent
// is a character yet (agent 9 is not): the dead bit is what lays a
// character down on the screen. The energy cap reaches them too.
TEST_F(CharEvents, StatusWordsAndTheEnergyCapReachTheViews) {
    struct Case {
        uint32_t id;
        uint32_t agent;
        uint32_t flags;
        Cmd expect;
    };
    const Case cases[] = {
        {CHAR_SMSG_AGENT_STATUS, 2, CHAR_STATUS_DEAD, Make(C::SetStatus, 2, 0, CHAR_STATUS_DEAD)},
        {CHAR_SMSG_AGENT_STATUS, 2, 0, Make(C::SetStatus, 2, 0, 0)},
        {CHAR_SMSG_AGENT_STATUS_2, 1, 0x21, Make(C::SetStatus2, 1, 0, 0x21)},
        {CHAR_SMSG_AGENT_STATUS, 9, CHAR_STATUS_DEAD, Make(C::SetStatus, 9, 0, CHAR_STATUS_DEAD)},
    };
    for (const Case& c : cases) {
        s_cmds.clear();
        CharRecvAgentStatus status{};
        // One struct serves both status messages, so the id is set from the case to match the
        // handler that is called.
        status.id = c.id;
        status.agent = c.agent;
        status.flags = c.flags;
        CharMsgHandler(c.id)(&status, nullptr);
        EXPECT_EQ(s_cmds, std::vector<Cmd>{c.expect}) << c.id << " " << c.agent;
        // The stored word is replaced, not merged: agent 2 reads 0 again after its dead bit was
        // set. Both messages are read back through the same getter.
        EXPECT_EQ(CharCliAgentGetStatus(c.agent), c.flags);
    }
    s_cmds.clear();
    EXPECT_TRUE(CharCliAgentSetEnergyCap(1, 0.75f, 0.5f));
    // The two rates travel in different fields: 0.75 as the float, and 0.5 as its bit pattern,
    // 0x3F000000, in the first word.
    EXPECT_EQ(s_cmds, (std::vector<Cmd>{Make(C::SetStatRates, 1, 0, 0x3F000000, 0, 0, 0.75f)}));
}

}  // namespace

