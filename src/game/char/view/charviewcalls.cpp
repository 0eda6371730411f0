/*
 * Hands the character client's message handlers a table of functions through which they act on the
 * character views. CharViewCallsInstall fills that table: most entries are the views' own
 * functions, and two are adapters defined here. Command unpacks one general record into the
 * arguments of the view function its code selects, and ItemData answers from the item client's
 * table. No state is kept here between calls, so the link lasts from CharViewCallsInstall until
 * CharViewCallsRemove passes null.
 */
#include "game/char/view/charviewcalls.h"

#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "game/char/charview.h"
#include "game/item/itemcontext.h"

#include <bit>

namespace {

// The agent events' commands the character views carry out. The NPC
// marker, glow, data words and bytes, hidden team colours and voices are
// not among their operations yet: those commands show nothing.
void Command(const CharViewCommand& c) {
    using C = CharViewCmd;
    // The meaning of a, b, c and f depends on cmd, so the sender and the case here must agree on
    // which field carries what.
    switch (c.cmd) {
    case C::Action0: AvCharAction0(c.agent); break;
    case C::Action1: AvCharAction1(c.agent); break;
    case C::Action2: AvCharAction2(c.agent); break;
    case C::Attack: AvCharAttack(c.agent, c.other, c.a); break;
    case C::Effect0: AvCharEffect0(c.agent, c.a, c.b); break;
    case C::Effect1: AvCharEffect1(c.agent); break;
    case C::Action15: AvCharAction15(c.agent); break;
    case C::MarkNextAttack: AvCharMarkNextAttack(c.agent); break;
    case C::Effect9: AvCharEffect9(c.agent, c.other, c.a); break;
    case C::Action6: AvCharAction6(c.agent, c.a, c.b); break;
    case C::Action7: AvCharAction7(c.agent, c.a, c.b); break;
    case C::Action8: AvCharAction8(c.agent, c.a, c.b); break;
    case C::Emote: AvCharEmote(c.agent, c.a, c.b, c.c); break;
    case C::SetStatRegen: AvCharSetStatRegen(c.agent, c.a, c.f); break;
    case C::SetStatFraction: AvCharSetStatFractionB(c.agent, c.a, c.f); break;
    case C::KnockDownFor: AvCharKnockDownFor(c.agent, c.f); break;
    case C::SetLevel: AvCharSetLevel(c.agent, c.a); break;
    case C::SetLevelEffect: AvCharSetLevelEffect(c.agent, c.a); break;
    case C::Effect7: AvCharEffect7(c.agent, c.other, c.a); break;
    case C::Action13: AvCharAction13(c.agent, c.a); break;
    case C::SetStatMax: AvCharSetStatMax(c.agent, c.a, c.b); break;
    case C::Exists: AvCharExists(c.agent); break;
    case C::Action17: AvCharAction17(c.agent); break;
    case C::Action18: AvCharAction18(c.agent); break;
    case C::KnockDown: AvCharKnockDown(c.agent); break;
    case C::SkillFinish: AvCharSkillFinish(c.agent, c.other, c.a); break;
    // Here b is read as signed: a word with all 32 bits set arrives as -1.
    case C::Effect13: AvCharEffect13(c.agent, c.a, int32_t(c.b)); break;
    case C::Action22: AvCharAction22(c.agent); break;
    case C::Action23: AvCharAction23(c.agent); break;
    case C::SkillUse: AvCharSkillUse(c.agent, c.other, c.a); break;
    // The order is f, b, a, unlike the neighbouring cases. f is a signed change in health: -0.2
    // takes a full bar from 1.0 to 0.8.
    case C::Damage: AvCharDamage(c.agent, c.other, c.f, c.b, c.a); break;
    case C::StatEffect11: AvCharStatEffect11(c.agent, c.other, c.a, c.f, c.b, c.c); break;
    case C::Action24: AvCharAction24(c.agent, c.f); break;
    case C::SetEnergy: AvCharSetEnergy(c.agent, c.a, c.f); break;
    case C::Equip: AvCharAction9(c.agent, c.a, c.b); break;
    case C::EmptySlot: AvCharAction27(c.agent, c.a); break;
    case C::RefreshComposite: AvCharRefreshComposite(c.agent); break;
    case C::SetNpcMarker: AvCharSetNpcMarker(c.agent, c.a); break;
    case C::SetGlow: AvCharSetGlow(c.agent, c.a); break;
    case C::SetHideTeamColours: AvCharSetHideTeamColors(c.agent, c.a != 0); break;
    case C::ClearNpcMarker: AvCharClearNpcMarker(c.agent); break;
    // The casts keep the low eight bits, so 0x102 would arrive as 2.
    case C::SetProfessions: AvCharSetProfessions(c.agent, uint8_t(c.a), uint8_t(c.b)); break;
    case C::SetStatus: AvCharSetStatus(c.agent, c.a); break;
    case C::SetStatus2: AvCharSetStatus2(c.agent, c.a); break;
    // The second rate travels as raw float bits in a. bit_cast restores it: 0x3F800000 becomes
    // 1.0, where a plain conversion would give 1065353216.0.
    case C::SetStatRates: AvCharSetStatRates(c.agent, 0, c.f, std::bit_cast<float>(c.a)); break;
    // Unlisted commands are dropped silently, so a new CharViewCmd value does nothing until it has
    // a case here.
    default: break;
    }
}

// On false both outputs are left unwritten, so callers must test the result before reading them.
bool ItemData(uint32_t item, uint32_t* type, uint32_t* modelWord) {
    ItemClient::ItemCliContext* context = ItemCliGetContext();
    const ItemClient::CItem* record = context ? context->itemTable.Get(item) : nullptr;
    if (!record)
        return false;
    *type = record->type;
    *modelWord = record->fileId;
    return true;
}

}  // namespace

void CharViewCallsInstall() {
    // The braces null the whole struct first, so an entry not assigned below is a null pointer and
    // not garbage.
    CharViewCalls calls{};
    calls.setAttackSpeed = AvCharSetAttackSpeed;
    calls.statusDot = AvCharEffect3;
    calls.skillEffect = AvCharSkillEffect;
    calls.projectileHit = AvCharAction12;
    calls.runWhenActionsDone = RunWhenActionsDone;
    calls.setControlledAgent = AvSetControlledAgent;
    calls.setObserveMarker = AvSetObserveMarker;
    calls.selectSetTarget = AvSelectSetTarget;
    calls.selectGetManualTarget = AvSelectGetManualTarget;
    calls.command = Command;
    calls.itemData = ItemData;
    // The struct lives on this function's stack, so the pointer passed here is good only for the
    // length of the call.
    CharCliSetViewCalls(&calls);
}

void CharViewCallsRemove() { CharCliSetViewCalls(nullptr); }
