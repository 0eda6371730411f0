// The agent events as the character views show them, the visible items of
// the characters, and the messages that hand their fields straight on to a
// view. The character objects see each event first (charmsg_character.cpp);
// what is kept of an event lives in the context's world records.
#include "engine/agent/agent.h"
#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charcontext.h"
#include "game/char/charworldmsg.h"
#include "game/char/charview.h"
#include "game/char/charworldcli.h"
#include "game/char/charworld.h"

#include <algorithm>

using namespace CharWorldUi;

namespace {

// Event types above this never reach the views.
constexpr uint32_t EVENT_LAST = 66;
constexpr uint32_t STAT_ENERGY = 0;
constexpr uint32_t STAT_HEALTH = 1;
constexpr uint32_t EMOTE_FLAG_28 = 0x10;
constexpr uint32_t SOUND_FADE_MS = 500;
// The agent views' own message (UI_MSG_AGENT_VIEW_CREATED), which the
// controlled character's new look announces too.
constexpr uint32_t UI_MSG_AGENT_VIEW_CREATED_BY_CHAR = 0x10000007;

// The character view's slot of each of the object's item properties.
constexpr uint32_t s_viewSlot[CHAR_VISIBLE_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};

// Sends one command to the views, or does nothing when no view is installed. What a, b, c and f
// carry depends on the command.
void View(CharViewCmd cmd, AgentId agent, AgentId other = 0, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0,
          float f = 0) {
    const CharViewCalls& calls = CharCliGetViewCalls();
    if (calls.command)
        calls.command(CharViewCommand{cmd, agent, other, a, b, c, f});
}

// Makes the agent's record if it is missing. The result is null for a null context or agent 0; the
// callers below use it unchecked because CharCliAgentEvent has turned both away already.
CharCliAgentRecord* Record(CharCliContext* context, uint32_t agent) {
    return context && agent ? &context->agents.Grow(agent) : nullptr;
}

void ClearPending(CharEventState& events) { std::fill(std::begin(events.pending), std::end(events.pending), 0u); }

// Type 0 stands for no item, no installed call or an item the call does not know. Both values are
// zeroed again after a failed call, so nothing half written gets out.
uint32_t ItemType(uint32_t item, uint32_t* modelWord = nullptr) {
    uint32_t type = 0, model = 0;
    const CharViewCalls& calls = CharCliGetViewCalls();
    if (!item || !calls.itemData || !calls.itemData(item, &type, &model))
        type = model = 0;
    if (modelWord)
        *modelWord = model;
    return type;
}

// Only view slots 7 and 8 can carry an aura; any other slot, or no item, answers CHAR_AURA_NONE
// without asking the views.
uint32_t CostumeAura(uint32_t viewSlot, uint32_t item) {
    const CharViewCalls& calls = CharCliGetViewCalls();
    if ((viewSlot != 7 && viewSlot != 8) || !item || !calls.costumeAura)
        return CHAR_AURA_NONE;
    uint32_t model = 0;
    ItemType(item, &model);
    return calls.costumeAura(viewSlot, model);
}

}  // namespace

CharWorldState* CharWorld() {
    CharCliContext* context = CharCliGetContext();
    return context ? &context->world : nullptr;
}

// Drops what events left waiting for a later one and fades out the sounds still listed. The list
// is emptied even when there is no call to stop them.
void CharEventResetGame(CharEventState* events) {
    // V25 outlives the game's state: the view's next action 6 may still read it.
    const uint32_t v25 = events->pending[2];
    ClearPending(*events);
    events->pending[2] = v25;
    events->damageSource = 0;
    events->event64Agent = 0;
    const CharViewCalls& calls = CharCliGetViewCalls();
    for (uintptr_t sound : events->sounds)
        if (calls.stopSound)
            calls.stopSound(sound, SOUND_FADE_MS);
    events->sounds.clear();
}

// Takes an event in fixed order: the character object first, then the state that later events
// read, then the agent's record, and last the views. An agent without an object still gets its
// record and its view commands.
void CharCliAgentEvent(uint32_t type, uint32_t agent, uint32_t source, uint32_t value) {
    CharCliContext* context = CharCliGetContext();
    // Turning away agent 0 and ids past the limit here keeps a bad id from growing the agent
    // table.
    if (!context || !agent || agent >= AGENT_ID_LIMIT)
        return;
    CharEventState& events = context->world.events;
    if (CCharacter* character = CharCliFindCharacter(agent))
        character->OnAgentEvent(type, source, value);
    switch (type) {
    case 10:
        // Held for the next damage event in CharCliAgentEventFloat, which uses it once and clears
        // it.
        events.damageSource = value;
        break;
    case 64:
        events.event64Agent = agent;
        break;
    case 14:
    case 15:
        // For events 14 and 15 the source is an index into arrays of CHAR_EQUIP_SLOTS entries;
        // without this check the writes below would run past them.
        if (source >= CHAR_EQUIP_SLOTS) {
            CharCliRefuse("equipment slot of agent event", source);
            return;
        }
        break;
    default:
        break;
    }
    // What the client keeps of the event, whether or not the views see it.
    switch (type) {
    case 0:
        Record(context, agent)->appearance = value;
        break;
    case 14:
        Record(context, agent)->equipItem[source] = value;
        break;
    case 15:
        Record(context, agent)->equipVariant[source] = value;
        break;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
        // Events 23 to 27 fill entries 0 to 4, which wait for event 22 or 28 to use them.
        events.pending[type - 23] = value;
        break;
    case 36:
    case 37:
        // Both level events store the level; they differ only in the command the view gets.
        Record(context, agent)->levelOverride = value;
        break;
    default:
        break;
    }
    // Returning here, after the records are written, keeps the look-ups current while the views
    // hear nothing. Values waiting from events 23 to 27 then stay in place as well.
    if ((context->clientFlags & CHAR_CLIENT_FLAG_SYNTH) || type > EVENT_LAST)
        return;
    using C = CharViewCmd;
    // Points at the live values and is no copy, so ClearPending must come after the commands that
    // read it.
    const uint32_t* v = events.pending;   // V23..V27
    switch (type) {
    case 0:
    case 14:
    case 15:
        View(C::RefreshComposite, agent, 0, value);
        break;
    case 1: View(C::Action0, agent); break;
    case 2: View(C::Action1, agent); break;
    case 3: View(C::Action2, agent); break;
    case 4: View(C::Attack, agent, source, 0); break;
    case 6: View(C::Effect0, agent, 0, value, 1); break;
    case 7: View(C::Effect0, agent, 0, value, 0); break;
    case 9: View(C::Effect1, agent); break;
    case 11: View(C::SetNpcMarker, agent, 0, value); break;
    case 12: View(C::ClearNpcMarker, agent); break;
    case 13: View(C::Action15, agent); break;
    case 19: View(C::MarkNextAttack, agent); break;
    case 20: View(C::Effect9, agent, source, value); break;
    // Like event 20, but the agent itself stands in for the source.
    case 21: View(C::Effect9, agent, agent, value); break;
    case 22:
        // The first value set wins, in the order V26, V27, V25; with none of them it is an emote
        // with V24 and V23. If V26 is 7 and V25 is 9, Action7 goes out with 7 and the 9 is dropped
        // by the clearing below.
        if (v[3])
            View(C::Action7, agent, 0, value, v[3]);
        else if (v[4])
            View(C::Action8, agent, 0, value, v[4]);
        else if (v[2])
            View(C::Action6, agent, 0, value, v[2]);
        else
            View(C::Emote, agent, 0, value, v[1], v[0]);
        ClearPending(events);
        break;
    case 28:
        // Always an emote, whatever V25 to V27 hold. The extra bit tells it from event 22: a V23
        // of 2 goes out as 0x12.
        View(C::Emote, agent, 0, value, v[1], v[0] | EMOTE_FLAG_28);
        ClearPending(events);
        break;
    case 29: View(C::SetGlow, agent, 0, value); break;
    case 30: View(C::SetDataWord, agent, 0, value); break;
    case 31: View(C::SetDataWordQuiet, agent, 0, value); break;
    case 32:
        // Stops health regeneration before setting health to its full fraction.
        View(C::SetStatRegen, agent, 0, STAT_HEALTH, 0, 0, 0.0f);
        View(C::SetStatFraction, agent, 0, STAT_HEALTH, 0, 0, 1.0f);
        break;
    // A fixed 0.4, where float event 63 brings its own length.
    case 35: View(C::KnockDownFor, agent, 0, 0, 0, 0, 0.4f); break;
    case 36: View(C::SetLevel, agent, 0, value); break;
    case 37: View(C::SetLevelEffect, agent, 0, value); break;
    case 38: View(C::Effect7, agent, source, value); break;
    case 39: View(C::Action13, agent, 0, value); break;
    case 41: View(C::SetStatMax, agent, 0, STAT_ENERGY, value); break;
    case 42: View(C::SetStatMax, agent, 0, STAT_HEALTH, value); break;
    case 45:
    case 57:
        View(C::Exists, agent);
        break;
    case 46: View(C::Action17, agent); break;
    case 47: View(C::Action18, agent); break;
    case 48: {
        // This one is broadcast as a UI message and is no view command. The message lives in this
        // block only, so its address must not be kept.
        CharCliAgentValueMsg msg{agent, value};
        CharStateBroadcast(UI_MSG_AGENT_SKILL_INSTANT, &msg);
        break;
    }
    case 49: View(C::KnockDown, agent); break;
    case 50: View(C::SkillFinish, agent, source, value); break;
    // The value travels in b here, with a left at 0.
    case 54: View(C::Effect13, agent, 0, 0, value); break;
    case 58: View(C::Action22, agent); break;
    case 59: View(C::Action23, agent); break;
    case 60: View(C::SkillUse, agent, source, value); break;
    case 65: View(C::SetDataByte5, agent, 0, value); break;
    case 66: View(C::SetDataByte7, agent, 0, value); break;
    default:
        break;
    }
}

// The counterpart for events with a fractional value. The character object stores the value before
// the views are told, and a type without a case ends there.
void CharCliAgentEventFloat(uint32_t type, uint32_t agent, uint32_t source, float value) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !agent || agent >= AGENT_ID_LIMIT)
        return;
    if (CCharacter* character = CharCliFindCharacter(agent))
        character->SetEventFloat(type, value);
    // Returns before the damage source is used, so the source stays set.
    if (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)
        return;
    using C = CharViewCmd;
    // A reference, so that setting it to 0 below clears the stored source.
    uint32_t& damageSource = context->world.events.damageSource;
    switch (type) {
    case 16:
    case 17:
    case 18:
        // Types 16 to 18 become kinds 0 to 2. The source of event 10 serves one damage event:
        // after event 10 with 30, the first damage carries 30 and the next one 0.
        View(C::Damage, agent, source, type - 16, damageSource, 0, value);
        damageSource = 0;
        break;
    case 33: View(C::SetStatFraction, agent, 0, STAT_ENERGY, 0, 0, value); break;
    case 34: View(C::SetStatFraction, agent, 0, STAT_HEALTH, 0, 0, value); break;
    case 43: View(C::SetStatRegen, agent, 0, STAT_ENERGY, 0, 0, value); break;
    case 44: View(C::SetStatRegen, agent, 0, STAT_HEALTH, 0, 0, value); break;
    case 52:
    case 53:
        // Passes 0 for a and no damage source, and leaves a waiting source alone; events 55 and 56
        // pass 1, take the source and clear it.
        View(C::StatEffect11, agent, source, 0, 0, type - 52, value);
        break;
    case 55:
    case 56:
        View(C::StatEffect11, agent, source, 1, damageSource, type - 55, value);
        damageSource = 0;
        break;
    case 61: View(C::Action24, agent, 0, 0, 0, 0, value); break;
    case 62: View(C::SetEnergy, agent, 0, STAT_ENERGY, 0, 0, value); break;
    case 63: View(C::KnockDownFor, agent, 0, 0, 0, 0, value); break;
    default:
        break;
    }
}

// Keeps the last agent named by event 64; 0 when there was none since the reset or the context has
// no state.
uint32_t CharCliGetEvent64Agent() {
    const CharWorldState* world = CharWorld();
    return world ? world->events.event64Agent : 0;
}

// ---- Visible items

namespace {

// Puts one item on the character object and brings the views into line: bundle messages first,
// then the old aura off, the new aura on and the item itself.
void SetVisibleItem(CCharacter* character, uint32_t property, uint32_t item) {
    const AgentId agent = character->m_agent;
    // Must be read before SetEquipSlot replaces it; the bundle check and the old aura both need
    // it.
    const uint32_t old = character->m_equip[property];
    const uint32_t type = ItemType(item);
    character->SetEquipSlot(property, item, type);
    // Only property 0 can hold a bundle, and setting the same item again announces nothing. Going
    // straight from one bundle to another sends the pick-up alone, with no drop before it.
    if (property == 0 && item != old) {
        if (item && type == CHAR_HELD_BUNDLE) {
            UiMsgBundlePickedUp msg{agent, item};
            CharStateBroadcast(UI_MSG_BUNDLE_PICKED_UP, &msg);
        } else if (old && ItemType(old) == CHAR_HELD_BUNDLE) {
            UiMsgBundleDropped msg{agent};
            CharStateBroadcast(UI_MSG_BUNDLE_DROPPED, &msg);
        }
    }
    // From here on the views' numbering counts: property 3, for example, is view slot 5.
    const uint32_t slot = s_viewSlot[property];
    const uint32_t oldAura = old ? CostumeAura(slot, old) : CHAR_AURA_NONE;
    // Taken off before the new item is looked at, so that emptying the slot also ends its aura.
    // The last argument is 0 for off and 1 for on.
    if (oldAura != CHAR_AURA_NONE)
        View(CharViewCmd::Effect0, agent, 0, oldAura, 0);
    if (!item) {
        View(CharViewCmd::EmptySlot, agent, 0, slot);
        return;
    }
    const uint32_t aura = CostumeAura(slot, item);
    if (aura != CHAR_AURA_NONE) {
        // The aura is preloaded, where the views offer that, before the effect that shows it.
        const CharViewCalls& calls = CharCliGetViewCalls();
        if (calls.preloadAura)
            calls.preloadAura(aura);
        View(CharViewCmd::Effect0, agent, 0, aura, 1);
    }
    View(CharViewCmd::Equip, agent, 0, slot, item);
}

}  // namespace

// The array is in property order, not view slot order. A 0 in it empties that slot, so the caller
// has to pass the full set. Nothing is kept for an agent without a character object.
void CharCliAgentSetVisibleItems(uint32_t agent, const uint32_t items[CHAR_VISIBLE_SLOTS]) {
    if (CCharacter* character = CharCliFindCharacter(agent))
        for (uint32_t p = 0; p < CHAR_VISIBLE_SLOTS; ++p)
            SetVisibleItem(character, p, items[p]);
}

// Sets properties 0 and 1 and leaves the other seven as they are.
void CharCliAgentSetVisibleItems2(uint32_t agent, uint32_t item0, uint32_t item1) {
    if (CCharacter* character = CharCliFindCharacter(agent)) {
        SetVisibleItem(character, 0, item0);
        SetVisibleItem(character, 1, item1);
    }
}

void CharCliAgentSetVisibleItem(uint32_t agent, uint32_t property, uint32_t item) {
    CCharacter* character = CharCliFindCharacter(agent);
    // The property indexes m_equip and s_viewSlot, so one out of range is dropped here.
    if (character && property < CHAR_VISIBLE_SLOTS)
        SetVisibleItem(character, property, item);
}

// Takes a view slot where the setters take a property, so it searches the mapping backwards: view
// slot 5 finds property 3. An unknown slot, an empty one and an agent without an object all answer
// 0.
uint32_t CharCliAgentGetVisibleItem(uint32_t agent, uint32_t viewSlot) {
    const CCharacter* character = CharCliFindCharacter(agent);
    if (!character)
        return 0;
    for (uint32_t p = 0; p < CHAR_VISIBLE_SLOTS; ++p)
        if (s_viewSlot[p] == viewSlot)
            return character->m_equip[p];
    return 0;
}

// ---- Passed on to the views

void CharCliAgentRefreshAppearance(uint32_t word, uint32_t agent) {
    if (!agent)
        return;
    // Only the view gets the word; unlike event 0, this does not write it into the agent's record.
    View(CharViewCmd::RefreshComposite, agent, 0, word);
    // The message parameter is the agent id itself cast to a pointer, so a receiver must not
    // dereference it.
    if (agent == CharCliAgentGetControlled())
        CharStateBroadcast(UI_MSG_AGENT_VIEW_CREATED_BY_CHAR, reinterpret_cast<void*>(uintptr_t(agent)));
}

void CharCliAgentPlaySound(const float point[2], uint32_t fileId) {
    CharWorldState* world = CharWorld();
    const CharViewCalls& calls = CharCliGetViewCalls();
    if (!world || !calls.playSoundAt)
        return;
    // A handle of 0 means nothing was started and is not kept. The others are listed so that
    // CharEventResetGame can stop them.
    if (uintptr_t sound = calls.playSoundAt(point[0], point[1], fileId))
        world->events.sounds.push_back(sound);
}

void CharCliAgentSetTeamColourHidden(uint32_t agent, uint32_t on) {
    View(CharViewCmd::SetHideTeamColours, agent, 0, on);
}

// Tells the view only; the professions are not stored here.
void CharCliAgentSetViewProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
    View(CharViewCmd::SetProfessions, agent, 0, primary, secondary);
}

void CharCliAgentPlayVoice(uint32_t agent, uint32_t fileId) { View(CharViewCmd::PlayVoice, agent, 0, fileId); }

// Packs its arguments into a message for the UI and keeps nothing of them.
void CharCliAgentReport(uint32_t agent, const char16_t* text, uint32_t value, const char16_t* text2) {
    CharCliAgentReportMsg msg{agent, text, value, text2};
    CharStateBroadcast(UI_MSG_AGENT_REPORT, &msg);
}

void CharCliAgentNotice(uint32_t agent, const char16_t* text) {
    CharCliAgentNoticeMsg msg{agent, text};
    CharStateBroadcast(UI_MSG_AGENT_NOTICE, &msg);
}
