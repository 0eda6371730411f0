// The handlers of the buff, morale, observer and score messages. Buff
// durations that are no finite number are logged and dropped.
#include "game/char/charbuff.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charobserver.h"
#include "game/char/charprofession.h"
#include "game/char/charscore.h"
#include "net/msg/msgcheck.h"

#include <iterator>

namespace {

// Spreads buff, morale, observer and score messages over the modules that keep them. Each handler
// decodes its record and forwards the fields in one call, holding no state between messages. Buffs
// are handled from two sides, the caster's and the target's, with separate messages for each.
// Float durations and the score list are checked before they are passed on.
int OnSourceAdd(const void* record, void*) {
    const auto msg = CharRecvBuffSourceAddDecode(record);
    CharBuffSourceAdd(msg.target, msg.caster, msg.skill, msg.value, msg.buffId);
    return 1;
}

int OnSourceRemove(const void* record, void*) {
    const auto msg = CharRecvBuffSourceRemoveDecode(record);
    // The caster's side is removed by caster and buffId, the target's side by target and buffId in
    // OnTargetRemove. Neither handler touches the other side.
    CharBuffSourceRemove(msg.caster, msg.buffId);
    return 1;
}

int OnTargetAdd(const void* record, void*) {
    const auto msg = CharRecvBuffTargetAddDecode(record);
    CharBuffTargetAdd(msg.target, msg.source, msg.skill, msg.value, msg.buffId);
    return 1;
}

int OnTargetAddTimed(const void* record, void*) {
    const auto msg = CharRecvBuffTargetAddTimedDecode(record);
    // The duration is tested in its received form and converted only afterwards, so a NaN or
    // infinite time never enters the buff code.
    SERVER_CHECK(msg.id, CharMsgFinite(msg.duration));
    // Unlike OnTargetAdd, this form passes a duration and no source.
    CharBuffTargetAddTimed(msg.target, msg.skill, msg.value, msg.buffId, CharMsgFloat(msg.duration));
    return 1;
}

int OnTargetExtend(const void* record, void*) {
    const auto msg = CharRecvBuffTargetExtendDecode(record);
    SERVER_CHECK(msg.id, CharMsgFinite(msg.duration));
    // Names the buff by target and buffId, without a skill. The duration gets the same finite test
    // as in the timed add.
    CharBuffTargetExtend(msg.target, msg.value, msg.buffId, CharMsgFloat(msg.duration));
    return 1;
}

int OnTargetRemove(const void* record, void*) {
    const auto msg = CharRecvBuffTargetRemoveDecode(record);
    CharBuffTargetRemove(msg.target, msg.buffId);
    return 1;
}

int OnMorale(const void* record, void*) {
    const auto msg = CharRecvMoraleDecode(record);
    CharMoraleSet(msg.agent, msg.value);
    return 1;
}

int OnObserveAgent(const void* record, void*) {
    const auto msg = CharRecvObserveAgentDecode(record);
    CharObserverFollowAgent(msg.agent, msg.selectFlag);
    return 1;
}

int OnObserveMarker(const void* record, void*) {
    // Only one field is needed, so the decoded message is used as a temporary and not kept.
    CharObserverFollowMarker(CharRecvObserveMarkerDecode(record).marker);
    return 1;
}

int OnScoreData(const void* record, void*) {
    const auto msg = CharRecvScoreDataDecode(record);
    // Bounds the read: CharScoreAppend gets a bare pointer and must rely on this count. A count
    // equal to the array size still passes, and so does 0.
    SERVER_CHECK(msg.id, msg.listCount <= std::size(msg.list));
    CharScoreAppend(msg.list, msg.listCount);
    return 1;
}

int OnScoreSet(const void* record, void*) {
    const auto msg = CharRecvScoreSetDecode(record);
    // Passes a count of time slices with the row mask, while OnScoreSlice passes a single slice
    // with its mask.
    CharScoreSetAll(msg.timeSliceCount, msg.rowMask);
    return 1;
}

int OnScoreSlice(const void* record, void*) {
    const auto msg = CharRecvScoreSliceDecode(record);
    CharScoreAddSlice(msg.timeSlice, msg.rowMask);
    return 1;
}

// Each handler above needs its row here to be found. The size is taken from the array itself, so a
// new row needs no other change in this file.
const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_BUFF_SOURCE_ADD, OnSourceAdd},
    {CHAR_SMSG_BUFF_SOURCE_REMOVE, OnSourceRemove},
    {CHAR_SMSG_BUFF_TARGET_ADD, OnTargetAdd},
    {CHAR_SMSG_BUFF_TARGET_ADD_TIMED, OnTargetAddTimed},
    {CHAR_SMSG_BUFF_TARGET_EXTEND, OnTargetExtend},
    {CHAR_SMSG_BUFF_TARGET_REMOVE, OnTargetRemove},
    {CHAR_SMSG_MORALE, OnMorale},
    {CHAR_SMSG_OBSERVE_AGENT, OnObserveAgent},
    {CHAR_SMSG_OBSERVE_MARKER, OnObserveMarker},
    {CHAR_SMSG_SCORE_DATA, OnScoreData},
    {CHAR_SMSG_SCORE_SET, OnScoreSet},
    {CHAR_SMSG_SCORE_SLICE, OnScoreSlice},
};

}  // namespace

CharMsgHandlerRows CharMsgGameHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
