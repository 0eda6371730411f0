// The character client's operations on what happens around the character:
// agent events and visible items, and the messages it hands straight on to
// the character views. The character messages call the writers; the
// windows call the readers.
//
// Game context only.
#pragma once

#include <cstdint>
#include <vector>

// ---- Agent events and visible items

// An integer agent event (type 0..66; the character views see nothing of
// types above 66 nor while the client synthesises its own characters).
void CharCliAgentEvent(uint32_t type, uint32_t agent, uint32_t source, uint32_t value);
void CharCliAgentEventFloat(uint32_t type, uint32_t agent, uint32_t source, float value);
// The agent of the last event 64 (0: none).
uint32_t CharCliGetEvent64Agent();
// Items in the character object's property order (0: held, 1: off hand ...
// 7: body costume, 8: headgear costume).
void CharCliAgentSetVisibleItems(uint32_t agent, const uint32_t items[9]);
void CharCliAgentSetVisibleItems2(uint32_t agent, uint32_t item0, uint32_t item1);
void CharCliAgentSetVisibleItem(uint32_t agent, uint32_t property, uint32_t item);
// The item a character shows in a slot of its view (0: none).
uint32_t CharCliAgentGetVisibleItem(uint32_t agent, uint32_t viewSlot);

// ---- Passed on to the views and the windows

void CharCliAgentRefreshAppearance(uint32_t word, uint32_t agent);
void CharCliAgentPlaySound(const float point[2], uint32_t fileId);
void CharCliAgentSetTeamColourHidden(uint32_t agent, uint32_t on);
void CharCliAgentSetViewProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);
void CharCliAgentPlayVoice(uint32_t agent, uint32_t fileId);
// Coded texts; null for none.
void CharCliAgentReport(uint32_t agent, const char16_t* text, uint32_t value, const char16_t* text2);
void CharCliAgentNotice(uint32_t agent, const char16_t* text);

// ---- Challenges and mission entries of the quest log

// Texts are coded texts, the empty string when missing; valid until the
// record changes.
struct CharCliQuestInfo {
    const char16_t* name;
    const char16_t* description;
    uint32_t flags;
};
struct CharCliChallengeDescription {
    const char16_t* name2;
    const char16_t* description2;
    const char16_t* text3;
    uint32_t value;
};
struct CharCliChallengeMsg;
// The next challenge id in id order (cursor from 0); -1 at the end.
int32_t CharCliChallengeEnum(int32_t* cursor);
// False for a challenge the client does not hold.
bool CharCliQuestGetInfo(uint32_t id, CharCliQuestInfo* out);
bool CharCliChallengeGetDescription(uint32_t id, CharCliChallengeDescription* out);
// The challenge followed and its marker (+inf and map 877 without one);
// false when none is followed. Either out may be null.
bool CharCliQuestGetActive(uint32_t* id, CharCliChallengeMsg* marker);
const std::vector<uint32_t>& CharCliGetCompletedChallenges();
int32_t CharCliMissionEntryEnum(int32_t* cursor);
bool CharCliMissionEntryGet(uint32_t id, const char16_t** name, uint32_t* value);

// The server's writers. Those that need a held challenge refuse others
// (logged, false).
bool CharCliChallengeAdd(uint32_t id, const float point[2], uint32_t word2, uint32_t map, uint32_t flags,
                         const char16_t* name, const char16_t* description, const char16_t* text3, uint32_t value);
bool CharCliChallengeAddNamed(uint32_t id, uint32_t flags, const char16_t* name, const char16_t* description,
                              const char16_t* text3, uint32_t value);
bool CharCliChallengeSetDescription(uint32_t id, const char16_t* name2, const char16_t* description2);
bool CharCliChallengeSetDescriptionText(uint32_t id, const char16_t* text);
bool CharCliChallengeSetMarker(uint32_t id, const float point[2], uint32_t word2, uint32_t map);
bool CharCliChallengeUpdateMarker(uint32_t id, const float point[2], uint32_t word2, uint32_t map);
bool CharCliChallengeSetActiveMarker(uint32_t id, const float point[2], uint32_t word2, uint32_t map);
void CharCliChallengeRemove(uint32_t id);
void CharCliChallengeComplete(uint32_t id);
void CharCliSetCompletedChallenges(uint32_t bytes, const uint8_t* data);
void CharCliMissionEntryAdd(uint32_t id, uint32_t value, const char16_t* name);
void CharCliMissionEntrySetFlag(uint32_t id);
void CharCliMissionEntrySetName(uint32_t id, const char16_t* name);

// The player's choices: follow a challenge, follow none, and the two
// requests about one. Each sends its message; a challenge the client does
// not hold is refused (false, nothing sent).
bool CharCliChallengeSetActive(uint32_t id);
void CharCliChallengeClearActive();
bool CharCliChallengeRequestA(uint32_t id);
bool CharCliChallengeRequestB(uint32_t id);

// ---- Map markers, pings and the map point

struct CharCliMarker {
    uint32_t id;
    uint32_t words[4];   // x and y (float bits), plane, 0
    uint32_t values[3];  // A, B, C
    const char16_t* name;
};
// False (and a zeroed marker) for an empty slot.
bool CharCliMarkerGet(uint32_t id, CharCliMarker* out);
// The next present marker from the cursor (from 0); false at the end.
bool CharCliMarkerEnum(uint32_t* cursor, CharCliMarker* out);
bool CharCliMarkerSet(uint32_t id, const uint32_t words[4], uint32_t a, uint32_t b, uint32_t c,
                      const char16_t* name);
void CharCliMarkerRemove(uint32_t id);
void CharCliMarkerSetValue(uint32_t id, uint32_t value);
void CharCliMarkerSetValue2(uint32_t id, uint32_t value);
void CharCliMapPing(uint32_t agent, uint32_t value, uint32_t knotCount, const uint32_t* knots);
void CharCliMapPingPoint(uint32_t x, uint32_t y, uint32_t value);
void CharCliSetMapPoint(const float point[2], uint32_t word2, uint32_t word3);
void CharCliGetMapPoint(float point[2], uint32_t words[2]);

// ---- Completion notices of the quest-complete window

void CharCliCompletionNoticeA(uint32_t a, uint32_t b, uint32_t c);
void CharCliCompletionNoticeB(uint32_t a, uint32_t b, uint32_t c);
void CharCliCompletionNoticeC(uint32_t flags1, uint32_t flags2, uint32_t a, uint32_t b, uint32_t c);
void CharCliCompletionNoticeD(uint32_t a, uint32_t b);
void CharCliRewardAppend(const uint32_t words[4]);
void CharCliRewardFlush(uint32_t value, const char16_t* text);

// ---- The explored map and progress bits

// A new map's bits: dims {x, y} (x a multiple of 32) and the byte count of
// the transfer, then its bytes in words. A map past the client's limit, a
// byte count no map of those dims needs, and bytes past the announced are
// refused (logged, false).
bool CharCliExploredInit(uint32_t x, uint32_t y, uint32_t bytes);
bool CharCliExploredAppend(uint32_t words, const uint32_t* data);
// The character's cell: the 3 x 3 cells around it become explored (false
// without a map, or for a cell outside it).
bool CharCliExploredMark(uint32_t cx, uint32_t cy);
void CharCliGetExploredDims(uint32_t dims[2]);
// Cell (cx, cy) is bit cx + cy * x.
const std::vector<uint32_t>& CharCliGetExploredBits();
// Sets 1..5 from bytes (bit 0 of byte 0 first).
void CharCliSetProgressBits(const uint32_t bytes[5], const uint8_t* const data[5]);
// Flags: bit 2 picks sets 3 and 4 over 1 and 2; bits 0 and 1 set or clear
// the bit in the first and second set of the pair.
bool CharCliSetProgressBit(uint32_t bit, uint32_t flags);
bool CharCliSetProgressBit5(uint32_t bit, uint32_t value);
void CharCliSetProgressBits6(uint32_t bytes, const uint8_t* data);
bool CharCliSetProgressBit6(uint32_t bit, uint32_t a, uint32_t b);
// 2 x (bit in set 1) + (bit in set 2); the Alt form over sets 3 and 4.
uint32_t CharCliGetMissionFlags(uint32_t bit);
uint32_t CharCliGetMissionFlagsAlt(uint32_t bit);
// Set 1..6 (empty for others).
const std::vector<uint32_t>& CharCliGetProgressBits(uint32_t set);

// ---- Statistics, faction values, titles

// The fifteen statistics as the server reports them.
void CharCliSetStats(const uint32_t values[15]);
// A rise (or fall) of one statistic: shown on the controlled character's
// view, announced once the views' actions reach it (false: no such stat).
bool CharCliAddStat(uint32_t stat, int32_t delta);
uint32_t CharCliGetStat(uint32_t stat);
void CharCliSetStatsVisMask(uint32_t bits, uint32_t mask);
bool CharCliStatIsVisible(uint32_t vis);
uint32_t CharCliGetStatsVisMask();
// 4 when statistics 1 and 3 are equal, else 1 when 3 is the greater, else 0.
uint32_t CharCliGetStatPair();
// Faction values 0..3 are A..D.
void CharCliSetFaction(uint32_t which, uint32_t value);
uint32_t CharCliGetFaction(uint32_t which);
struct CharCliTitle {
    uint32_t data[8];   // word 1: the track's value
    const char16_t* name;
    const char16_t* description;
};
// Indexes past the client's bound are refused (logged, false).
bool CharCliTitleSet(uint32_t index, const uint32_t data[8], const char16_t* name, const char16_t* description);
bool CharCliTitleSetValue(uint32_t index, uint32_t value);
// The next title with a value from the cursor (from 0); -1 at the end.
int32_t CharCliTitleEnum(int32_t* cursor);
bool CharCliTitleGet(uint32_t index, CharCliTitle* out);
uint32_t CharCliTitleGetValue(uint32_t index);
bool CharCliTitleRankSet(uint32_t index, uint32_t flags, uint32_t number, const char16_t* text);
// Coded texts valid until the frame's end; null for an unknown rank.
const char16_t* CharCliTitleRankGetText(uint32_t index, bool first, bool withNumber);
const char16_t* CharCliFormatRankNumber(uint32_t flags, uint32_t n);
void CharCliSetEffectCounter(uint32_t count, uint32_t mode);
void CharCliGetEffectCounter(uint32_t* count, uint32_t* mode);

// ---- The account name record, relayed chat, assembled texts and notices

// Whether a player's plain name is on the ignore list (the friend list's);
// the file server's fetch of one content file ahead of its use. Null: no
// one is ignored, nothing is fetched.
using CharCliIgnoreCheck = bool (*)(const char16_t* name);
using CharCliPreloadRequest = void (*)(uint32_t fileId);
void CharCliSetIgnoreCheck(CharCliIgnoreCheck check);
void CharCliSetPreloadRequest(CharCliPreloadRequest request);

struct CharCliAcctName;
// A second record, or a rename or values without one, is refused.
bool CharCliAcctNameSet(const char16_t* name, const uint32_t values[6]);
bool CharCliAcctNameRename(const char16_t* name);
bool CharCliAcctNameSetValues(const uint32_t values[6]);
const CharCliAcctName* CharCliGetCharacterName();
void CharCliAcctNameNotice(const char16_t* value);
// The chat line arrives in pieces; each say relays it (valid coded text
// from a speaker not ignored) and empties it.
bool CharCliChatAppend(const char16_t* text);
void CharCliChatSay(uint32_t playerId, uint32_t channel);
void CharCliChatSayAgent(uint32_t agent, const char16_t* data, uint32_t channel);
void CharCliChatSayNamed(const char16_t* sender, const char16_t* data, uint32_t channel);
void CharCliChatSayPlayer(uint32_t playerId, uint32_t channel);
bool CharCliNoticeTextAppend(const char16_t* text);
void CharCliNoticeTextShow(uint32_t agent);
// which 0: list 0, else list 1.
bool CharCliAccumIntAppendTo(uint32_t which, uint32_t count, const uint32_t* values);
void CharCliIntListNoticeA(uint32_t a);
bool CharCliIntListNoticeB(uint32_t a);
void CharCliIntListNoticeC();
void CharCliIntListNoticeD(uint32_t a);
void CharCliIntListEnd();
void CharCliVendorSetSource(uint32_t agent);
void CharCliVendorNotice(uint32_t kind, uint32_t v);
void CharCliVendorNotice3(uint32_t kind, uint32_t w1, uint32_t w2, uint32_t count, const uint32_t* data);
void CharCliVendorNotice2(uint32_t kind, uint32_t w1, uint32_t w2);
void CharCliVendorNotice1(uint32_t kind, uint32_t v);
bool CharCliVendorQuote(uint32_t kind, const char16_t* data);
void CharCliVendorItems(uint32_t kind, float f);
void CharCliVendorTransactionList(uint32_t kind);
void CharCliVendorNoticeKinds(uint32_t kind, uint32_t a, uint32_t b, uint32_t c);
struct CharCliTextListMsg;
bool CharCliTextListAdd(const char16_t* text, uint32_t value);
void CharCliTextListClear();
bool CharCliTextListEnum(uint32_t* cursor, CharCliTextListMsg* out);
// True when the file was not asked for before (it is now).
bool CharCliPreloadFile(uint32_t fileId);
void CharCliTwoTextNotice(const char16_t* text1, const char16_t* text2, uint32_t a, uint32_t b);
void CharCliCameraShake(float amplitude, float seconds);
void CharCliCameraShakeAtAgent(float amplitude, float seconds, uint32_t agent);
void CharCliCameraShakeAtPoint(float amplitude, float seconds, const float point[2], uint32_t plane);
void CharCliScaledNotice(uint32_t n, uint32_t v);
void CharCliGameNotice(uint32_t value, uint32_t kind, uint32_t flags);
void CharCliAgentDialogue(uint32_t value, const char16_t* text, uint32_t value2, uint32_t value3);
void CharCliSkillBitNotice(uint32_t a, uint32_t bit);
// A notice of up to three words (id: one of the UI messages of words).
void CharCliWordsNotice(uint32_t id, uint32_t count, const uint32_t* words);
struct CharCliUnlockEntry;
void CharCliUnlockNotice(uint32_t value, uint32_t count, const CharCliUnlockEntry* entries);
bool CharCliHint(uint32_t hintId, const char16_t* data, uint32_t seconds, uint32_t a, uint32_t b);
void CharCliHintClear(uint32_t hintId);
void CharCliPromotionWarning();
void CharCliFiveWordNotice(uint32_t a, uint32_t b, uint32_t c, const char16_t* d, const char16_t* e);
void CharCliTextNotice(const char16_t* text, uint32_t value);
void CharCliPrefsLoad(uint32_t bytes, const void* data);
