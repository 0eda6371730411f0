// The quest log's challenges and mission entries, the map markers and the
// map point, the completion notices of the quest-complete window, and the
// player's choice of the challenge to follow. Requests the windows make
// for a challenge the client does not hold, and server writes to one, are
// logged and dropped.
#include "game/char/charcontext.h"
#include "game/char/character.h"
#include "game/char/charworldmsg.h"
#include "game/char/charworld.h"
#include "game/char/charworldcli.h"
#include "game/char/charmsgs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace CharWorldUi;

namespace {

// Marker ids the client keeps a slot for: ids name a slot directly, so a
// server id far past any real map's markers would grow the table without end.
constexpr uint32_t MARKER_LIMIT = 0x4000;
// Completed challenges: the bit set the server sends is at most 64 words.
constexpr uint32_t COMPLETED_LIMIT = 0x10000;

// Infinity in both coordinates means that no position is known. CharCliChallengeSetActive tests
// for exactly this, and CharCliQuestGetActive reports it when nothing is followed.
constexpr CharChallengeMarker NO_MARKER = {INFINITY, INFINITY, 0, 0};

void Broadcast(uint32_t id, void* msg) { CharStateBroadcast(id, msg); }

// Sends the record's own bytes and size, so TRecord must be the complete message. A pointer passed
// here would send the address instead.
template <class TRecord>
void Send(const TRecord& record) {
    CharCliSend(sizeof record, &record);
}
// Packs the value into the pointer argument: id 7 arrives as the address 7. Listeners cast it back
// and must not follow it.
void BroadcastValue(uint32_t id, uint32_t value) { Broadcast(id, reinterpret_cast<void*>(uintptr_t(value))); }

// The challenges are kept sorted by id. The result is either the entry itself or the place to
// insert it, so callers still have to compare the id.
std::vector<CharChallenge>::iterator Lower(CharWorldState& w, uint32_t id) {
    return std::lower_bound(w.challenges.begin(), w.challenges.end(), id,
                            [](const CharChallenge& c, uint32_t key) { return c.id < key; });
}

// Accepts a null world, so callers can pass CharWorld() straight in. The pointer goes stale when a
// challenge is added or removed.
CharChallenge* FindChallenge(CharWorldState* w, uint32_t id) {
    if (!w)
        return nullptr;
    auto it = Lower(*w, id);
    return it != w->challenges.end() && it->id == id ? &*it : nullptr;
}

// Inserts at the sorted place, so with ids 3 and 9 held a new 5 lands between them. Adding moves
// the entries behind it, and pointers taken earlier must not be used afterwards.
CharChallenge* FindOrAdd(CharWorldState& w, uint32_t id, bool* added) {
    auto it = Lower(w, id);
    *added = it == w.challenges.end() || it->id != id;
    if (*added) {
        it = w.challenges.insert(it, CharChallenge{});
        it->id = id;
    }
    return &*it;
}

// Copies the entry as it stands into the message, so callers update the challenge first and
// broadcast second.
void BroadcastChallenge(uint32_t msgId, const CharChallenge& c) {
    CharCliChallengeMsg msg{c.id, c.marker.x, c.marker.y, c.marker.word2, c.marker.word3, c.map, c.flags};
    Broadcast(msgId, &msg);
}

// A null text becomes an empty string, as a u16string cannot be built from null.
std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// The missions follow the same rule as the challenges: sorted by id, and the result may be an
// insertion place.
std::vector<CharMissionEntry>::iterator LowerMission(CharWorldState& w, uint32_t id) {
    return std::lower_bound(w.missions.begin(), w.missions.end(), id,
                            [](const CharMissionEntry& e, uint32_t key) { return e.id < key; });
}

CharMissionEntry* FindMission(CharWorldState* w, uint32_t id) {
    if (!w)
        return nullptr;
    auto it = LowerMission(*w, id);
    return it != w->missions.end() && it->id == id ? &*it : nullptr;
}

// An id is the index of its slot, and a slot is in use only while it holds that same id. This
// rejects 0, ids past the end and slots that were emptied.
CharMarker* FindMarker(CharWorldState* w, uint32_t id) {
    if (!w || !id || id >= w->markers.size() || w->markers[id].id != id)
        return nullptr;
    return &w->markers[id];
}

CharChallengeMarker Marker(const float point[2], uint32_t word2) { return {point[0], point[1], word2, 0}; }

// The record stores a, c, b in that order, and of each flag word only the low two bits are passed
// on, so 5 becomes 1. Without any the message has a count of 0 and a null record. The record is
// local, so listeners must read it during the broadcast.
void Notice(uint32_t msgId, uint32_t a, uint32_t b, uint32_t c, bool any, uint32_t flags1 = 0, uint32_t flags2 = 0) {
    const CharCliNoticeRecord record{4, {a, c, b}};
    CharCliCompletionNoticeMsg msg{0, any ? 1u : 0u, any ? &record : nullptr, flags2 & 3, flags1 & 3};
    Broadcast(msgId, &msg);
}

}  // namespace

// ---- Challenges

bool CharCliChallengeAdd(uint32_t id, const float point[2], uint32_t word2, uint32_t map, uint32_t flags,
                         const char16_t* name, const char16_t* description, const char16_t* text3, uint32_t value) {
    CharWorldState* w = CharWorld();
    if (!w)
        return false;
    bool added = false;
    CharChallenge* c = FindOrAdd(*w, id, &added);
    // The flags are taken from the first add only. A repeated add refreshes the texts, marker and
    // map but keeps what was gathered since, such as the mark for a filled description.
    if (added)
        c->flags = flags;
    c->name = Text(name);
    c->description = Text(description);
    c->text3 = Text(text3);
    c->marker = Marker(point, word2);
    c->map = map;
    c->value = value;
    // Adding a challenge this way also makes it the followed one; CharCliChallengeAddNamed leaves
    // the choice alone.
    w->activeChallenge = int32_t(id);
    BroadcastChallenge(UI_MSG_CHALLENGE_ADDED, *c);
    return true;
}

// Adds a challenge without a known position. The flag for a filled description is refused here
// because it promises texts that only CharCliChallengeSetDescription delivers.
bool CharCliChallengeAddNamed(uint32_t id, uint32_t flags, const char16_t* name, const char16_t* description,
                              const char16_t* text3, uint32_t value) {
    CharWorldState* w = CharWorld();
    if (!w || (flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return w ? CharCliRefuse("challenge flags of", id) : false;
    bool added = false;
    CharChallenge* c = FindOrAdd(*w, id, &added);
    // Replaces the flags even for a challenge already held. That drops the mark for a filled
    // description, so its description cannot be read until it is sent again.
    c->flags = flags;
    c->name = Text(name);
    c->description = Text(description);
    c->text3 = Text(text3);
    c->value = value;
    c->marker = NO_MARKER;
    c->map = CHAR_CHALLENGE_MAP_NONE;
    BroadcastChallenge(UI_MSG_CHALLENGE_ADDED, *c);
    return true;
}

bool CharCliChallengeSetDescription(uint32_t id, const char16_t* name2, const char16_t* description2) {
    CharChallenge* c = FindChallenge(CharWorld(), id);
    if (!c)
        return CharCliRefuse("description of challenge", id);
    // The flag is what lets CharCliChallengeGetDescription hand out the texts set below, so the
    // two are written together.
    c->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    c->name2 = Text(name2);
    c->description2 = Text(description2);
    BroadcastChallenge(UI_MSG_CHALLENGE_DESCRIPTION, *c);
    return true;
}

// Replaces the long text alone and needs a description set before. Otherwise it returns false
// without a log line.
bool CharCliChallengeSetDescriptionText(uint32_t id, const char16_t* text) {
    CharChallenge* c = FindChallenge(CharWorld(), id);
    if (!c || !(c->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return false;
    c->description2 = Text(text);
    BroadcastChallenge(UI_MSG_CHALLENGE_DESCRIPTION, *c);
    return true;
}

namespace {

// The ways a marker can be written. They store the same data and differ in the flag, the followed
// challenge and the message sent.
enum class MarkerWrite { Set, Update, SetActive };

// The marker and map are stored whatever the case; the switch then decides what else changes and
// who is told. An unknown challenge is refused before anything is written.
bool WriteMarker(MarkerWrite how, uint32_t id, const float point[2], uint32_t word2, uint32_t map) {
    CharWorldState* w = CharWorld();
    CharChallenge* c = FindChallenge(w, id);
    if (!c)
        return CharCliRefuse("marker of challenge", id);
    c->marker = Marker(point, word2);
    c->map = map;
    switch (how) {
    case MarkerWrite::Set:
        // Records that a marker was sent, and leaves the followed challenge as it is.
        c->flags |= CHAR_CHALLENGE_FLAG_MARKER_SET;
        BroadcastChallenge(UI_MSG_CHALLENGE_MARKER, *c);
        break;
    case MarkerWrite::Update:
        // Listeners to this message care for the followed challenge only. With 5 followed, an
        // update for 7 is stored without a broadcast and is there when the player switches to 7.
        if (w->activeChallenge == int32_t(id))
            BroadcastChallenge(UI_MSG_CHALLENGE_ACTIVE_MARKER, *c);
        break;
    case MarkerWrite::SetActive:
        // Changed before the broadcast, so a listener asking CharCliQuestGetActive gets the new
        // challenge.
        w->activeChallenge = int32_t(id);
        BroadcastChallenge(UI_MSG_CHALLENGE_ACTIVE_SET, *c);
        break;
    }
    return true;
}

}  // namespace

bool CharCliChallengeSetMarker(uint32_t id, const float point[2], uint32_t word2, uint32_t map) {
    return WriteMarker(MarkerWrite::Set, id, point, word2, map);
}
bool CharCliChallengeUpdateMarker(uint32_t id, const float point[2], uint32_t word2, uint32_t map) {
    return WriteMarker(MarkerWrite::Update, id, point, word2, map);
}
bool CharCliChallengeSetActiveMarker(uint32_t id, const float point[2], uint32_t word2, uint32_t map) {
    return WriteMarker(MarkerWrite::SetActive, id, point, word2, map);
}

// The removal is broadcast even when the challenge was not held, which CharCliChallengeComplete
// can cause.
void CharCliChallengeRemove(uint32_t id) {
    CharWorldState* w = CharWorld();
    if (!w)
        return;
    auto it = Lower(*w, id);
    if (it != w->challenges.end() && it->id == id)
        w->challenges.erase(it);
    // A removed challenge must not stay followed. 0 means none followed, while -1 is stored when
    // the choice is cleared through CharCliChallengeClearActive.
    if (w->activeChallenge == int32_t(id))
        w->activeChallenge = 0;
    // This message carries a pointer to the id, unlike the marker messages, which carry the id in
    // the pointer itself. It is valid only during the broadcast.
    uint32_t msg = id;
    Broadcast(UI_MSG_CHALLENGE_REMOVED, &msg);
}

// Sets the challenge's bit and then removes it from the log. An id past the limit is refused for
// the bit set, but the removal still runs.
void CharCliChallengeComplete(uint32_t id) {
    CharWorldState* w = CharWorld();
    if (!w)
        return;
    if (id < COMPLETED_LIMIT) {
        // Grows the set just far enough for the word needed: id 70 is bit 6 of word 2, so at least
        // three words must exist. The new words are zero.
        if (w->completedChallenges.size() <= id / 32)
            w->completedChallenges.resize(id / 32 + 1);
        w->completedChallenges[id / 32] |= 1u << (id % 32);
    } else {
        CharCliRefuse("completed challenge", id);
    }
    CharCliChallengeRemove(id);
}

// Replaces the whole set. Bytes go into each word lowest first, whatever the machine's byte order,
// so bit 0 of byte 1 is challenge 8, matching CharCliChallengeComplete. Five bytes round up to two
// words, and the unused part stays zero.
void CharCliSetCompletedChallenges(uint32_t bytes, const uint8_t* data) {
    CharWorldState* w = CharWorld();
    if (!w)
        return;
    w->completedChallenges.assign((bytes + 3) / 4, 0);
    for (uint32_t k = 0; k < bytes; ++k)
        w->completedChallenges[k / 4] |= uint32_t(data[k]) << (8 * (k % 4));
}

const std::vector<uint32_t>& CharCliGetCompletedChallenges() {
    // Gives the function something to refer to when there is no world. Otherwise the result is the
    // live set, which later completions change.
    static const std::vector<uint32_t> s_none;
    const CharWorldState* w = CharWorld();
    return w ? w->completedChallenges : s_none;
}

// The cursor is the index of the next entry, and a negative one starts from the front. The end
// sets it to -1, so a further call starts over. Removing entries during a walk shifts the rest:
// with 3, 5, 9, removing 3 after it was returned makes the next call give 9.
int32_t CharCliChallengeEnum(int32_t* cursor) {
    CharWorldState* w = CharWorld();
    const uint32_t at = uint32_t(*cursor < 0 ? 0 : *cursor);
    if (!w || at >= w->challenges.size()) {
        *cursor = -1;
        return -1;
    }
    *cursor = int32_t(at + 1);
    return int32_t(w->challenges[at].id);
}

// The texts are lent from the stored challenge, so they must be copied if they are needed after
// the log changes. On false the output is untouched.
bool CharCliQuestGetInfo(uint32_t id, CharCliQuestInfo* out) {
    const CharChallenge* c = FindChallenge(CharWorld(), id);
    if (!c)
        return false;
    *out = {c->name.c_str(), c->description.c_str(), c->flags};
    return true;
}

bool CharCliChallengeGetDescription(uint32_t id, CharCliChallengeDescription* out) {
    const CharChallenge* c = FindChallenge(CharWorld(), id);
    // Held but not yet described gives the same false as not held, so a window may have to ask the
    // server for the texts.
    if (!c || !(c->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return false;
    *out = {c->name2.c_str(), c->description2.c_str(), c->text3.c_str(), c->value};
    return true;
}

// Either output may be null. A followed value of 0 or -1 means none, and the outputs then hold id
// 0, an infinite position and no map.
bool CharCliQuestGetActive(uint32_t* id, CharCliChallengeMsg* marker) {
    CharWorldState* w = CharWorld();
    const CharChallenge* c = w && w->activeChallenge > 0 ? FindChallenge(w, uint32_t(w->activeChallenge)) : nullptr;
    if (id)
        *id = c ? c->id : 0;
    if (marker) {
        const CharChallengeMarker m = c ? c->marker : NO_MARKER;
        *marker = {c ? c->id : 0, m.x, m.y, m.word2, m.word3, c ? c->map : CHAR_CHALLENGE_MAP_NONE,
                   c ? c->flags : 0};
    }
    return c != nullptr;
}

// Follows a challenge at the player's request: the choice is stored at once, shown if the position
// is known, and then sent to the server.
bool CharCliChallengeSetActive(uint32_t id) {
    CharWorldState* w = CharWorld();
    CharChallenge* c = FindChallenge(w, id);
    if (!c)
        return CharCliRefuse("following challenge", id);
    w->activeChallenge = int32_t(id);
    // Only a marker with both coordinates infinite counts as unknown; one finite coordinate is
    // enough to broadcast it.
    const bool known = c->marker.x != INFINITY || c->marker.y != INFINITY;
    if (known)
        BroadcastChallenge(UI_MSG_CHALLENGE_ACTIVE_MARKER, *c);
    CharSendChallengeSetActive msg;
    msg.value = id;
    // 1 goes out when the client has no position for the challenge, as after
    // CharCliChallengeAddNamed. In that case no marker was broadcast above.
    msg.value2 = known ? 0 : 1;
    Send(msg);
    return true;
}

// The clearing is broadcast and sent even when nothing was followed.
void CharCliChallengeClearActive() {
    CharWorldState* w = CharWorld();
    if (!w)
        return;
    w->activeChallenge = -1;
    Broadcast(UI_MSG_CHALLENGE_ACTIVE_CLEARED, nullptr);
    Send(CharSendChallengeClearActive{});
}

// Only sends the request. The challenge stays in the log until CharCliChallengeRemove is called
// for it.
bool CharCliChallengeRequestA(uint32_t id) {
    if (!FindChallenge(CharWorld(), id))
        return CharCliRefuse("request of challenge", id);
    CharSendChallengeAbandon msg;
    msg.value = id;
    Send(msg);
    return true;
}

// Sends the request for a held challenge and changes nothing locally; an id that is not held is
// refused and not sent.
bool CharCliChallengeRequestB(uint32_t id) {
    if (!FindChallenge(CharWorld(), id))
        return CharCliRefuse("request of challenge", id);
    CharSendChallengeInfoRequest msg;
    msg.value = id;
    Send(msg);
    return true;
}

// ---- Mission entries

void CharCliMissionEntryAdd(uint32_t id, uint32_t value, const char16_t* name) {
    CharWorldState* w = CharWorld();
    if (!w)
        return;
    auto it = LowerMission(*w, id);
    // A second add for the same id is ignored without a broadcast, so the first name and value
    // stay.
    if (it != w->missions.end() && it->id == id)
        return;
    it = w->missions.insert(it, CharMissionEntry{id, Text(name), value});
    // An empty name is sent as null, so listeners see one form of no name. The pointer is taken
    // from the stored entry after the insert, because the insert may move the others.
    CharCliQuestMissionMsg msg{id, value, it->name.empty() ? nullptr : it->name.c_str()};
    Broadcast(UI_MSG_QUEST_MISSION_ADDED, &msg);
}

// Sets one bit and keeps the rest, so a value of 5 becomes 7. The broadcast goes out even if the
// entry is not held.
void CharCliMissionEntrySetFlag(uint32_t id) {
    if (CharMissionEntry* e = FindMission(CharWorld(), id))
        e->value |= 0x2;
    uint32_t msg = id;
    Broadcast(UI_MSG_QUEST_MISSION_FLAG, &msg);
}

// An unknown id changes nothing but is still broadcast, so a listener should be ready for
// CharCliMissionEntryGet to return false.
void CharCliMissionEntrySetName(uint32_t id, const char16_t* name) {
    if (CharMissionEntry* e = FindMission(CharWorld(), id))
        e->name = Text(name);
    uint32_t msg = id;
    Broadcast(UI_MSG_QUEST_MISSION_RENAMED, &msg);
}

// Uses the cursor in the same way as CharCliChallengeEnum, with -1 at the end, and likewise must
// not run across adds or removals.
int32_t CharCliMissionEntryEnum(int32_t* cursor) {
    CharWorldState* w = CharWorld();
    const uint32_t at = uint32_t(*cursor < 0 ? 0 : *cursor);
    if (!w || at >= w->missions.size()) {
        *cursor = -1;
        return -1;
    }
    *cursor = int32_t(at + 1);
    return int32_t(w->missions[at].id);
}

// The name points into the stored entry and goes stale when the entry is renamed or the list
// changes.
bool CharCliMissionEntryGet(uint32_t id, const char16_t** name, uint32_t* value) {
    const CharMissionEntry* e = FindMission(CharWorld(), id);
    if (!e)
        return false;
    *name = e->name.c_str();
    *value = e->value;
    return true;
}

// Empties the missions and the text list without telling the listeners. Challenges, markers and
// rewards are left alone.
void CharQuestClearLists() {
    if (CharWorldState* w = CharWorld()) {
        w->missions.clear();
        w->textList.clear();
    }
}

// ---- Markers

bool CharCliMarkerSet(uint32_t id, const uint32_t words[4], uint32_t a, uint32_t b, uint32_t c,
                      const char16_t* name) {
    CharWorldState* w = CharWorld();
    if (!w)
        return false;
    // 0 marks an empty slot, so it cannot be a marker's id.
    if (!id || id >= MARKER_LIMIT)
        return CharCliRefuse("map marker", id);
    // Grows to make the id a valid index: id 10 in an empty table makes eleven slots, ten of them
    // empty. Growing can move the markers, so names lent out earlier go stale.
    if (w->markers.size() <= id)
        w->markers.resize(id + 1);
    CharMarker& m = w->markers[id];
    m.id = id;
    // The words are stored as raw bits. CharStateMarkerPosition reads the first two as floats.
    std::copy(words, words + 4, m.words);
    m.values[0] = a;
    m.values[1] = b;
    m.values[2] = c;
    m.name = Text(name);
    // Carries just the id; listeners fetch the contents through CharCliMarkerGet, so the slot has
    // to be complete by now.
    BroadcastValue(UI_MSG_MAP_MARKER_CHANGED, id);
    return true;
}

// The slot is emptied, not erased, because erasing would shift the later markers away from the
// index that equals their id.
void CharCliMarkerRemove(uint32_t id) {
    if (CharMarker* m = FindMarker(CharWorld(), id)) {
        *m = CharMarker{};
        BroadcastValue(UI_MSG_MAP_MARKER_CHANGED, id);
    }
}

// Changes the first of the three values. An id without a marker is ignored without a broadcast.
void CharCliMarkerSetValue(uint32_t id, uint32_t value) {
    if (CharMarker* m = FindMarker(CharWorld(), id)) {
        m->values[0] = value;
        BroadcastValue(UI_MSG_MAP_MARKER_CHANGED, id);
    }
}

// Changes the third value; the second one is written by CharCliMarkerSet alone.
void CharCliMarkerSetValue2(uint32_t id, uint32_t value) {
    if (CharMarker* m = FindMarker(CharWorld(), id)) {
        m->values[2] = value;
        BroadcastValue(UI_MSG_MAP_MARKER_CHANGED, id);
    }
}

namespace {
// The name is lent from the slot, so it must be read before the marker is changed or the table
// grows.
void CopyMarker(const CharMarker& m, CharCliMarker* out) {
    out->id = m.id;
    std::copy(m.words, m.words + 4, out->words);
    std::copy(m.values, m.values + 3, out->values);
    out->name = m.name.c_str();
}
}  // namespace

bool CharCliMarkerGet(uint32_t id, CharCliMarker* out) {
    *out = CharCliMarker{};
    const CharMarker* m = FindMarker(CharWorld(), id);
    if (!m)
        return false;
    CopyMarker(*m, out);
    return true;
}

// The cursor is the next slot to look at, and empty slots are skipped. With markers 2 and 5 it
// returns 2 with cursor 3, then 5 with cursor 6, then false. It stays at the table's size, so
// further calls do not start over as CharCliChallengeEnum does.
bool CharCliMarkerEnum(uint32_t* cursor, CharCliMarker* out) {
    CharWorldState* w = CharWorld();
    for (uint32_t k = *cursor; w && k < w->markers.size(); ++k) {
        if (w->markers[k].id) {
            CopyMarker(w->markers[k], out);
            *cursor = k + 1;
            return true;
        }
    }
    *cursor = w ? uint32_t(w->markers.size()) : 0;
    return false;
}

// Gives the observer its point to follow. If the bits do not form finite numbers the result is
// false, but x and y have been written by then, so callers must go by the result.
bool CharStateMarkerPosition(uint32_t marker, float* x, float* y) {
    const CharMarker* m = FindMarker(CharWorld(), marker);
    if (!m)
        return false;
    // memcpy takes the bits as they are; a plain assignment would convert the integer's value
    // instead.
    std::memcpy(x, &m->words[0], 4);
    std::memcpy(y, &m->words[1], 4);
    return std::isfinite(*x) && std::isfinite(*y);
}

// ---- Map pings and the map point

void CharCliMapPing(uint32_t agent, uint32_t value, uint32_t knotCount, const uint32_t* knots) {
    // The knots are passed on without a copy, so listeners must read them during the broadcast.
    CharCliMapPingMsg msg{agent, value, knotCount, knots};
    Broadcast(UI_MSG_MAP_PING, &msg);
}

void CharCliMapPingPoint(uint32_t x, uint32_t y, uint32_t value) {
    CharCliMapPingPointMsg msg{x, y, value};
    Broadcast(UI_MSG_MAP_PING_POINT, &msg);
}

// The new point is stored before the broadcast, so a listener that calls CharCliGetMapPoint gets
// the same values as the message.
void CharCliSetMapPoint(const float point[2], uint32_t word2, uint32_t word3) {
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return;
    context->mapPoint[0] = point[0];
    context->mapPoint[1] = point[1];
    context->mapPointWords[0] = word2;
    context->mapPointWords[1] = word3;
    // The message is four words, with the coordinates as float bits in the first two.
    uint32_t msg[4];
    std::memcpy(&msg[0], &point[0], 4);
    std::memcpy(&msg[1], &point[1], 4);
    msg[2] = word2;
    msg[3] = word3;
    Broadcast(UI_MSG_MAP_POINT_CHANGED, msg);
}

// Without a context the point is infinite and the words are zero, so callers should test the
// coordinates before drawing anything.
void CharCliGetMapPoint(float point[2], uint32_t words[2]) {
    const CharCliContext* context = CharCliGetContext();
    point[0] = context ? context->mapPoint[0] : INFINITY;
    point[1] = context ? context->mapPoint[1] : INFINITY;
    words[0] = context ? context->mapPointWords[0] : 0;
    words[1] = context ? context->mapPointWords[1] : 0;
}

// ---- Completion notices

void CharCliCompletionNoticeA(uint32_t a, uint32_t b, uint32_t c) {
    // The notice goes out in either case; the record is attached only if one of the three values
    // is not zero.
    Notice(UI_MSG_COMPLETION_NOTICE_A, a, b, c, a || b || c);
}
void CharCliCompletionNoticeB(uint32_t a, uint32_t b, uint32_t c) {
    Notice(UI_MSG_COMPLETION_NOTICE_B, a, b, c, a || b || c);
}
void CharCliCompletionNoticeC(uint32_t flags1, uint32_t flags2, uint32_t a, uint32_t b, uint32_t c) {
    // Here a and c decide whether a record is attached: with a and c zero and b 5 the notice
    // carries the flags and no record.
    Notice(UI_MSG_COMPLETION_NOTICE_C, a, b, c, a || c, flags1, flags2);
}
void CharCliCompletionNoticeD(uint32_t a, uint32_t b) {
    // The record is attached even when both values are zero. b takes the third place and the
    // middle one is 0, the same layout Notice uses.
    const CharCliNoticeRecord record{4, {a, 0, b}};
    CharCliCompletionNoticeMsg msg{0, 1, &record, 0, 0};
    Broadcast(UI_MSG_COMPLETION_NOTICE_D, &msg);
}

void CharCliRewardAppend(const uint32_t words[4]) {
    CharWorldState* w = CharWorld();
    // A mission's rewards are a handful; a server that never flushes them
    // does not grow the list without end.
    if (w && w->rewards.size() < CHAR_REWARD_LIMIT)
        w->rewards.push_back(CharCliReward{{words[0], words[1], words[2], words[3]}});
}

// Hands over the rewards collected by CharCliRewardAppend since the last flush. A flush with none
// collected still broadcasts, with a count of 0.
void CharCliRewardFlush(uint32_t value, const char16_t* text) {
    CharWorldState* w = CharWorld();
    if (!w)
        return;
    CharCliMissionCompletedMsg msg{value, text, uint32_t(w->rewards.size()), w->rewards.data()};
    Broadcast(UI_MSG_MISSION_COMPLETED, &msg);
    // Cleared only after the broadcast, because the message points into this list. Without the
    // clearing the next mission would show these rewards again.
    w->rewards.clear();
}

// Needs a world that is not null and tells no listeners. The completed challenges and the text
// list are not touched here, so they outlast this reset.
void CharQuestResetGame(CharWorldState* w) {
    w->challenges.clear();
    w->activeChallenge = 0;
    w->missions.clear();
    w->markers.clear();
    w->rewards.clear();
}
