// The handlers of the challenge, mission entry, marker, map ping and
// completion notice messages. A marker position may be +inf (none) but
// never not-a-number; texts end inside their fields.
#include "engine/agent/agent.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charsend.h"
#include "game/char/charworldcli.h"
#include "net/msg/msgcheck.h"

#include <cmath>
#include <iterator>

namespace {

// Refuses only not-a-number, so an infinite coordinate, the sign for "no position", gets through:
// (+inf, +inf) passes and (NaN, 0) fails. Testing with std::isfinite instead would reject every
// entry without a marker.
bool PointOk(const float p[2]) { return !std::isnan(p[0]) && !std::isnan(p[1]); }

int OnChallengeAdd(const void* record, void*) {
    const auto m = CharRecvChallengeAddDecode(record);
    // The point and all three texts are checked together before the client is called, so an entry
    // is never added from a partly valid message.
    SERVER_CHECK(m.id, PointOk(m.point) && CharMsgTextOk(m.text) && CharMsgTextOk(m.text2) &&
                           CharMsgTextOk(m.text3));
    CharCliChallengeAdd(m.value, m.point, m.value2, m.value3, m.value4, m.text, m.text2, m.text3, m.value5);
    return 1;
}

// Has no point in its message, so unlike OnChallengeAdd only the texts need checking.
int OnChallengeAddNamed(const void* record, void*) {
    const auto m = CharRecvChallengeAddNamedDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text) && CharMsgTextOk(m.text2) && CharMsgTextOk(m.text3));
    CharCliChallengeAddNamed(m.value, m.value2, m.text, m.text2, m.text3, m.value3);
    return 1;
}

int OnChallengeComplete(const void* record, void*) {
    CharCliChallengeComplete(CharRecvChallengeCompleteDecode(record).value);
    return 1;
}

int OnChallengesCompleted(const void* record, void*) {
    const auto m = CharRecvChallengesCompletedDecode(record);
    // The count must fit the list, because it is turned into a byte length below and the receiver
    // relies on that length alone.
    SERVER_CHECK(m.id, m.listCount <= std::size(m.list));
    uint8_t bytes[sizeof m.list];
    // Copies the whole list, used or not, into a byte view with the words' own memory order. The
    // unused tail does no harm, since the length passed on leaves it out.
    std::memcpy(bytes, m.list, sizeof bytes);
    // The message counts four-byte words and the client function counts bytes, hence the factor: 3
    // words are passed as 12 bytes. A count of 0 passes an empty set.
    CharCliSetCompletedChallenges(4 * m.listCount, bytes);
    return 1;
}

int OnChallengeDescription(const void* record, void*) {
    const auto m = CharRecvChallengeDescriptionDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text) && CharMsgTextOk(m.text2));
    CharCliChallengeSetDescription(m.value, m.text, m.text2);
    return 1;
}

int OnChallengeDescriptionText(const void* record, void*) {
    const auto m = CharRecvChallengeDescriptionTextDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliChallengeSetDescriptionText(m.value, m.text);
    return 1;
}

// One body for the three messages that write a challenge's marker. Their records have the same
// fields but different types, and Write is the client function that differs between them. Since
// Write is a template argument, a function with another signature does not compile.
template <class TRecord, bool (*Write)(uint32_t, const float*, uint32_t, uint32_t)>
int OnChallengeMarker(const void* record, void*) {
    TRecord m;
    std::memcpy(&m, record, sizeof m);
    SERVER_CHECK(m.id, PointOk(m.point));
    // The result of Write is dropped, so a marker the client refuses does not change what the
    // handler returns.
    Write(m.value, m.point, m.value2, m.value3);
    return 1;
}

int OnChallengeRemove(const void* record, void*) {
    CharCliChallengeRemove(CharRecvChallengeRemoveDecode(record).value);
    return 1;
}

int OnCompletionNoticeA(const void* record, void*) {
    const auto m = CharRecvCompletionNoticeADecode(record);
    CharCliCompletionNoticeA(m.value, m.value2, m.value3);
    return 1;
}

int OnCompletionNoticeB(const void* record, void*) {
    const auto m = CharRecvCompletionNoticeBDecode(record);
    CharCliCompletionNoticeB(m.value, m.value2, m.value3);
    return 1;
}

int OnCompletionNoticeC(const void* record, void*) {
    const auto m = CharRecvCompletionNoticeCDecode(record);
    CharCliCompletionNoticeC(m.value, m.value2, m.value3, m.value4, m.value5);
    return 1;
}

int OnRewardFlush(const void* record, void*) {
    const auto m = CharRecvRewardFlushDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    // An empty text is passed as null, by the same rule as Text in charmsg_notice.cpp. The check
    // above has to come first, as only the first character is looked at here.
    CharCliRewardFlush(m.value, m.text[0] ? m.text : nullptr);
    return 1;
}

int OnRewardAppend(const void* record, void*) {
    const auto m = CharRecvRewardAppendDecode(record);
    // Gathers the four fields in message order because the client function takes them as one
    // array.
    const uint32_t words[4] = {m.value, m.value2, m.value3, m.value4};
    CharCliRewardAppend(words);
    return 1;
}

int OnMissionEntryAdd(const void* record, void*) {
    const auto m = CharRecvMissionEntryAddDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliMissionEntryAdd(m.value, m.value2, m.text);
    return 1;
}

int OnMissionEntryFlag(const void* record, void*) {
    CharCliMissionEntrySetFlag(CharRecvMissionEntryFlagDecode(record).value);
    return 1;
}

int OnMissionEntryName(const void* record, void*) {
    const auto m = CharRecvMissionEntryNameDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliMissionEntrySetName(m.value, m.text);
    return 1;
}

int OnMarkerSet(const void* record, void*) {
    const auto m = CharRecvMarkerSetDecode(record);
    // A marker id of 0 is refused in addition to the usual point and text checks. The point may
    // still be infinite.
    SERVER_CHECK(m.id, PointOk(m.point) && CharMsgTextOk(m.text) && m.value);
    // The marker is described by four words: the bits of both coordinates, then value2, then a
    // fixed 0. The first two are placeholders until the copies below fill them.
    uint32_t words[4] = {0, 0, m.value2, 0};
    // Copies the bits and does not convert the number. A coordinate of 1.5 must arrive as
    // 0x3FC00000, not as 1, and an infinity has no integer value to convert to.
    std::memcpy(&words[0], &m.point[0], 4);
    std::memcpy(&words[1], &m.point[1], 4);
    CharCliMarkerSet(m.value, words, m.value3, m.value4, m.value5, m.text);
    return 1;
}

int OnMarkerRemove(const void* record, void*) {
    CharCliMarkerRemove(CharRecvMarkerRemoveDecode(record).value);
    return 1;
}

int OnMarkerValue(const void* record, void*) {
    const auto m = CharRecvMarkerValueDecode(record);
    CharCliMarkerSetValue(m.value, m.value2);
    return 1;
}

int OnMarkerValue2(const void* record, void*) {
    const auto m = CharRecvMarkerValue2Decode(record);
    CharCliMarkerSetValue2(m.value, m.value2);
    return 1;
}

int OnMinimapDraw(const void* record, void*) {
    const auto m = CharRecvMinimapDrawDecode(record);
    // The knot count is held to the drawing limit and the first value is tested as an agent id,
    // with 0 allowed. Both tests are needed before the count and the list are passed on together.
    SERVER_CHECK(m.id, m.listCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT && m.value < AGENT_ID_LIMIT);
    CharCliMapPing(m.value, m.value2, m.listCount, m.list);
    return 1;
}

int OnMapPingPoint(const void* record, void*) {
    const auto m = CharRecvMapPingPointDecode(record);
    // Two 16-bit numbers share the first value, the low half going first: 0x00050003 is passed as
    // 3 and 5. The second value is passed whole.
    CharCliMapPingPoint(m.value & 0xFFFF, m.value >> 16, m.value2);
    return 1;
}

int OnMapPoint(const void* record, void*) {
    const auto m = CharRecvMapPointDecode(record);
    // Uses PointOk and not a finite test, so an infinite point can reach CharCliSetMapPoint.
    SERVER_CHECK(m.id, PointOk(m.point));
    CharCliSetMapPoint(m.point, m.value, 0);
    return 1;
}

// The three marker messages differ only in the template arguments of their rows. Record type and
// client function must be changed as a pair.
const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_CHALLENGE_ADD, OnChallengeAdd},
    {CHAR_SMSG_CHALLENGE_COMPLETE, OnChallengeComplete},
    {CHAR_SMSG_CHALLENGES_COMPLETED, OnChallengesCompleted},
    {CHAR_SMSG_CHALLENGE_DESCRIPTION, OnChallengeDescription},
    {CHAR_SMSG_CHALLENGE_MARKER, OnChallengeMarker<CharRecvChallengeMarker, CharCliChallengeSetMarker>},
    {CHAR_SMSG_COMPLETION_NOTICE_A, OnCompletionNoticeA},
    {CHAR_SMSG_CHALLENGE_ADD_NAMED, OnChallengeAddNamed},
    {CHAR_SMSG_CHALLENGE_MARKER_UPDATE,
     OnChallengeMarker<CharRecvChallengeMarkerUpdate, CharCliChallengeUpdateMarker>},
    {CHAR_SMSG_CHALLENGE_REMOVE, OnChallengeRemove},
    {CHAR_SMSG_CHALLENGE_ACTIVE_MARKER,
     OnChallengeMarker<CharRecvChallengeActiveMarker, CharCliChallengeSetActiveMarker>},
    {CHAR_SMSG_CHALLENGE_DESCRIPTION_TEXT, OnChallengeDescriptionText},
    {CHAR_SMSG_MAP_POINT, OnMapPoint},
    {CHAR_SMSG_COMPLETION_NOTICE_B, OnCompletionNoticeB},
    {CHAR_SMSG_MARKER_SET, OnMarkerSet},
    {CHAR_SMSG_MARKER_REMOVE, OnMarkerRemove},
    {CHAR_SMSG_MARKER_VALUE, OnMarkerValue},
    {CHAR_SMSG_MARKER_VALUE_2, OnMarkerValue2},
    {CHAR_SMSG_MINIMAP_DRAW, OnMinimapDraw},
    {CHAR_SMSG_MAP_PING_POINT, OnMapPingPoint},
    {CHAR_SMSG_COMPLETION_NOTICE_C, OnCompletionNoticeC},
    {CHAR_SMSG_REWARD_FLUSH, OnRewardFlush},
    {CHAR_SMSG_REWARD_APPEND, OnRewardAppend},
    {CHAR_SMSG_MISSION_ENTRY_ADD, OnMissionEntryAdd},
    {CHAR_SMSG_MISSION_ENTRY_FLAG, OnMissionEntryFlag},
    {CHAR_SMSG_MISSION_ENTRY_NAME, OnMissionEntryName},
};

}  // namespace

// The length is computed from the table, so adding a row above is enough to have it included.
CharMsgHandlerRows CharMsgQuestHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
