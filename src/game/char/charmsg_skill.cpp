// The handlers of the skill bar, adrenaline, recharge and skill inventory
// messages. A slot past the bar, a bar of more than eight skills or a
// non-finite recharge time is logged and dropped.
#include "game/char/charcli.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charskill.h"
#include "engine/frame/frame.h"
#include "net/msg/msgcheck.h"

#include <iterator>

namespace {

// The slot counts from zero, so with a bar of eight hotkeys slot 7 passes and slot 8 is dropped
// before CharSkillSetDisabled can index with it. The second parameter goes unused, but the
// signature must stay as it is because s_rows stores a plain function pointer.
int OnSlotDisabled(const void* record, void*) {
    const auto msg = CharRecvSkillbarSlotDisabledDecode(record);
    SERVER_CHECK(msg.id, msg.slot < CHAR_SKILL_HOTKEYS);
    CharSkillSetDisabled(msg.agent, msg.slot, msg.flag);
    return 1;
}

// One mask stands for the whole bar here, so there is no slot to check; OnSlotDisabled changes a
// single slot.
int OnDisabledMask(const void* record, void*) {
    const auto msg = CharRecvSkillbarDisabledMaskDecode(record);
    CharSkillSetDisabledMask(msg.agent, msg.mask);
    return 1;
}

// A skill is named by its id together with a copy number, so both must be passed on for the right
// instance to be found. The adrenaline, pending and recharge handlers below use the same pair.
int OnActiveSet(const void* record, void*) {
    const auto msg = CharRecvSkillbarActiveSetDecode(record);
    CharSkillActiveSet(msg.agent, msg.skill, msg.copy);
    return 1;
}

// The message carries nothing but the agent that this handler uses, so the clear cannot be
// narrowed to one skill.
int OnActiveClear(const void* record, void*) {
    CharSkillActiveClear(CharRecvSkillbarActiveClearDecode(record).agent);
    return 1;
}

// The gain names no skill; how the amount spreads over the bar is left to CharSkillAdrenalineGain.
int OnAdrenalineGain(const void* record, void*) {
    const auto msg = CharRecvAdrenalineGainDecode(record);
    CharSkillAdrenalineGain(msg.agent, msg.amount);
    return 1;
}

int OnAdrenalineReset(const void* record, void*) {
    CharSkillAdrenalineReset(CharRecvAdrenalineResetDecode(record).agent);
    return 1;
}

// Skill 0 is refused here and in OnAdrenalineDecay, so neither call below ever receives an empty
// skill id.
int OnAdrenalineSet(const void* record, void*) {
    const auto msg = CharRecvAdrenalineSetDecode(record);
    SERVER_CHECK(msg.id, msg.skill != 0);
    CharSkillAdrenalineSet(msg.agent, msg.skill, msg.copy, msg.value);
    return 1;
}

int OnAdrenalineDecay(const void* record, void*) {
    const auto msg = CharRecvAdrenalineDecayDecode(record);
    SERVER_CHECK(msg.id, msg.skill != 0);
    CharSkillAdrenalineDecay(msg.agent, msg.skill, msg.copy);
    return 1;
}

// The count comes from the record and is held against the capacity of the decoded list before
// anything walks it. A full list passes, and one entry more is dropped.
int OnBits2(const void* record, void*) {
    const auto msg = CharRecvSkillBits2Decode(record);
    SERVER_CHECK(msg.id, msg.listCount <= std::size(msg.list));
    CharSkillSetBits2(msg.list, msg.listCount);
    return 1;
}

// The windows are told only when CharSkillReplace reports success, so a replacement that found
// nothing to change causes no refresh.
int OnReplace(const void* record, void*) {
    const auto msg = CharRecvSkillReplaceDecode(record);
    // The target skill's id itself travels in the pointer argument. Receivers must convert it back
    // to an integer and never dereference it.
    if (CharSkillReplace(msg.targetSkill, msg.sourceSkill, msg.sourceCopy))
        CharStateBroadcast(UI_MSG_SKILL_REPLACED, reinterpret_cast<void*>(uintptr_t(msg.targetSkill)));
    return 1;
}

// The slot is checked against the same bound as in OnSlotDisabled, but this message fills the slot
// with a skill and copy instead of changing its flag. Skill 0 is let through here.
int OnSlot(const void* record, void*) {
    const auto msg = CharRecvSkillbarSlotDecode(record);
    SERVER_CHECK(msg.id, msg.slot < CHAR_SKILL_HOTKEYS);
    CharSkillSlotSet(msg.agent, msg.slot, msg.skill, msg.copy);
    return 1;
}

// Replaces the bar in one call from two parallel arrays, where skills[i] belongs with copies[i].
int OnBar(const void* record, void*) {
    const auto msg = CharRecvSkillbarDecode(record);
    // Both counts must agree because only skillsCount is passed on and it is used for both arrays.
    // Eight skills with eight copies pass; eight skills with seven copies are dropped whole.
    SERVER_CHECK(msg.id, msg.skillsCount <= CHAR_SKILL_HOTKEYS && msg.copiesCount == msg.skillsCount);
    CharSkillBarSet(msg.agent, msg.skillsCount, msg.skills, msg.copies, msg.createFlag != 0);
    return 1;
}

// Follows the same count rule as OnBits2 but feeds the separate set of known skills.
int OnKnownBits(const void* record, void*) {
    const auto msg = CharRecvSkillKnownBitsDecode(record);
    SERVER_CHECK(msg.id, msg.listCount <= std::size(msg.list));
    CharSkillSetKnownBits(msg.list, msg.listCount);
    return 1;
}

int OnCopies(const void* record, void*) {
    const auto msg = CharRecvSkillCopiesDecode(record);
    CharSkillSetCopies(msg.skill, msg.copies);
    return 1;
}

int OnCount(const void* record, void*) {
    const auto msg = CharRecvSkillCountDecode(record);
    CharSkillSetCount(msg.skill, msg.n);
    return 1;
}

int OnRemove(const void* record, void*) {
    CharSkillRemove(CharRecvSkillRemoveDecode(record).skill);
    return 1;
}

// This is the one handler here that calls into the character client's bar reset instead of a
// CharSkill function; the seed is passed on unchanged.
int OnSealedSeed(const void* record, void*) {
    const auto msg = CharRecvSealedDeckSeedDecode(record);
    CharCliSkillBarReset(msg.agent, msg.seed);
    return 1;
}

int OnPendingRemove(const void* record, void*) {
    const auto msg = CharRecvSkillPendingRemoveDecode(record);
    CharSkillPendingRemove(msg.agent, msg.skill, msg.copy);
    return 1;
}

// The second form of the removal ends in the same call as OnPendingRemove. Its generic fields
// value and value2 take the places of skill and copy, so their order matters.
int OnPendingRemove2(const void* record, void*) {
    const auto msg = CharRecvSkillPendingRemove2Decode(record);
    CharSkillPendingRemove(msg.agent, msg.value, msg.value2);
    return 1;
}

// The last argument is fixed to false for additions that come from the server.
int OnPendingAdd(const void* record, void*) {
    const auto msg = CharRecvSkillPendingAddDecode(record);
    CharSkillPendingAdd(msg.agent, msg.skill, msg.copy, false);
    return 1;
}

// The seconds are passed as decoded, without the word-to-float conversion that OnRechargeSet
// needs.
int OnRechargeStart(const void* record, void*) {
    const auto msg = CharRecvRechargeStartDecode(record);
    CharSkillRechargeStart(msg.agent, msg.skill, msg.copy, msg.seconds);
    return 1;
}

int OnRechargeEnd(const void* record, void*) {
    const auto msg = CharRecvRechargeEndDecode(record);
    CharSkillRechargeEnd(msg.agent, msg.skill, msg.copy);
    return 1;
}

int OnRechargeDisable(const void* record, void*) {
    const auto msg = CharRecvRechargeDisableDecode(record);
    CharSkillRechargeDisable(msg.agent, msg.skill, msg.copy);
    return 1;
}

// The time arrives as the bits of a float in a 32-bit word. It is tested while still a word and
// converted only afterwards, so a NaN or infinity never reaches the recharge state.
int OnRechargeSet(const void* record, void*) {
    const auto msg = CharRecvRechargeSetDecode(record);
    SERVER_CHECK(msg.id, CharMsgFinite(msg.secondsAsF32Bits));
    CharSkillRechargeSet(msg.agent, msg.skill, msg.copy, msg.value, CharMsgFloat(msg.secondsAsF32Bits));
    return 1;
}

// Ties each message number to its handler. A handler that has no row here is never called, and two
// rows must not share a number.
const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_SKILLBAR_SLOT_DISABLED, OnSlotDisabled},
    {CHAR_SMSG_SKILLBAR_DISABLED_MASK, OnDisabledMask},
    {CHAR_SMSG_SKILLBAR_ACTIVE_SET, OnActiveSet},
    {CHAR_SMSG_SKILLBAR_ACTIVE_CLEAR, OnActiveClear},
    {CHAR_SMSG_ADRENALINE_GAIN, OnAdrenalineGain},
    {CHAR_SMSG_ADRENALINE_RESET, OnAdrenalineReset},
    {CHAR_SMSG_ADRENALINE_SET, OnAdrenalineSet},
    {CHAR_SMSG_ADRENALINE_DECAY, OnAdrenalineDecay},
    {CHAR_SMSG_SKILL_BITS_2, OnBits2},
    {CHAR_SMSG_SKILL_REPLACE, OnReplace},
    {CHAR_SMSG_SKILLBAR_SLOT, OnSlot},
    {CHAR_SMSG_SKILLBAR, OnBar},
    {CHAR_SMSG_SKILL_KNOWN_BITS, OnKnownBits},
    {CHAR_SMSG_SKILL_COPIES, OnCopies},
    {CHAR_SMSG_SKILL_COUNT, OnCount},
    {CHAR_SMSG_SKILL_REMOVE, OnRemove},
    {CHAR_SMSG_SEALED_DECK_SEED, OnSealedSeed},
    {CHAR_SMSG_SKILL_PENDING_REMOVE, OnPendingRemove},
    {CHAR_SMSG_SKILL_PENDING_REMOVE_2, OnPendingRemove2},
    {CHAR_SMSG_SKILL_PENDING_ADD, OnPendingAdd},
    {CHAR_SMSG_RECHARGE_START, OnRechargeStart},
    {CHAR_SMSG_RECHARGE_END, OnRechargeEnd},
    {CHAR_SMSG_RECHARGE_DISABLE, OnRechargeDisable},
    {CHAR_SMSG_RECHARGE_SET, OnRechargeSet},
};

}  // namespace

// Hands out a pointer to the static table with its length, so the rows stay valid for the whole
// process and the count follows the table by itself.
CharMsgHandlerRows CharMsgSkillHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
