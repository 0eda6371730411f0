// The account name record, the texts and integer lists the server sends in
// pieces, the chat lines it relays, and the notices the character client
// hands on to the chat, vendor, hint, NPC and game windows. Relayed chat
// is checked as coded text and against the ignore list before any window
// sees it; every collecting buffer is bounded.
#include "base/rtl/log/log.h"
#include "client/pref/pref.h"
#include "engine/agent/agent.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/comm/commcli.h"
#include "game/char/character.h"
#include "game/char/charcontext.h"
#include "game/char/charworldmsg.h"
#include "game/char/charworld.h"
#include "game/char/charworldcli.h"

#include <algorithm>
#include <bit>

using namespace CharWorldUi;

namespace {

// A relayed line or notice is at most a few messages of 122 units; a list
// of integers at most a few messages of 16.
constexpr size_t TEXT_LIMIT = 0x1000;
// Holds for each of the two integer lists separately, counted in entries and not in bytes.
constexpr size_t INT_LIST_LIMIT = 0x1000;
constexpr size_t TEXT_LIST_LIMIT = 0x100;
constexpr size_t PRELOAD_LIMIT = 0x1000;
constexpr uint32_t GRAMMAR_SLOT = 6;
constexpr TextStringId STRING_GRAMMAR_ON = 10;
constexpr TextStringId STRING_GRAMMAR_OFF = 11;
// The mission client's message for a collected text (UI_MSG_SHOW_MESSAGE),
// which the two-text notice shares.
constexpr uint32_t UI_MSG_SHOW_MESSAGE_ID = 0x10000029;
// Broadcast passes this as an untyped pointer, so the field order and types must stay the same as
// those the receivers of the message read.
struct ShowMessage {
    const char16_t* text;
    const char16_t* text2;
    uint32_t value;
    float seconds;
    uint32_t colour;
};
// The agent views' shake of the camera about an agent (UI_MSG_AGENT_PULSE).
constexpr uint32_t UI_MSG_AGENT_PULSE_ID = 0x10000072;
// Shares its layout with the receivers in the same way as ShowMessage.
struct AgentPulse {
    float amplitude;
    float seconds;
    uint32_t agent;
};
constexpr uint32_t HINT_ID_BIT_CLIENT = 0x10000000;
constexpr uint32_t VENDOR_KIND_TRANSACTIONS = 10;

// Null until it is set, and TakeChat then treats no speaker as ignored.
CharCliIgnoreCheck s_ignored = nullptr;
CharCliPreloadRequest s_preload = nullptr;
// The vendor the notices are about; it outlives a game's state.
uint32_t s_vendorSource = 0;
// Set by CharCliVendorSetSource and cleared by the next SendVendor, so just the first notice after
// a source is named carries the mark.
bool s_vendorValid = false;

// Null while there is no character world, which is why the callers below test it before touching a
// buffer.
CharNoticeState* State() {
    CharWorldState* w = CharWorld();
    return w ? &w->notices : nullptr;
}

void Broadcast(uint32_t id, void* msg) { CharStateBroadcast(id, msg); }

// The length is tested before anything is added, so a refused piece leaves the buffer as it was.
// With 4000 units held, a piece of 90 fits within 4096 and one of 122 does not.
bool Append(std::u16string& buffer, const char16_t* text) {
    const size_t n = std::char_traits<char16_t>::length(text);
    if (buffer.size() + n > TEXT_LIMIT)
        return CharCliRefuse("text past its bound, units", uint32_t(buffer.size() + n));
    buffer += text;
    return true;
}

// Takes all the values or none, as Append does for text.
bool AppendInts(std::vector<uint32_t>& list, uint32_t count, const uint32_t* values) {
    if (list.size() + count > INT_LIST_LIMIT)
        return CharCliRefuse("integer list past its bound, entries", uint32_t(list.size() + count));
    list.insert(list.end(), values, values + count);
    return true;
}

// Steps 1 and 2 of a relayed line: the buffer as valid coded text, its
// speaker not ignored. Empties the buffer; false when nothing is to show.
bool TakeChat(CharNoticeState& n, bool emptyIsInvalid, const char16_t* ignoredName, std::u16string* out) {
    // The buffer is taken and emptied before any check, so a line that is refused cannot end up in
    // front of the next one.
    out->swap(n.chat);
    n.chat.clear();
    // Text that is not empty must be valid. Empty text passes unless emptyIsInvalid is set, and is
    // then reported like a bad string.
    if ((!out->empty() || emptyIsInvalid) && (out->empty() || !TextValidateCoded(out->c_str()))) {
        LogMsg(LOG_SEVERITY_ERROR, "Invalid coded string received from server");
        return false;
    }
    // A missing name, an empty name or an unset check all let the line through.
    return !(ignoredName && *ignoredName && s_ignored && s_ignored(ignoredName));
}

// The result points into text, so it must not outlive that string.
const char16_t* Nullable(const std::u16string& text) { return text.empty() ? nullptr : text.c_str(); }

// The message points into words, which lives until this function returns. Receivers that need the
// entries later have to copy them during the broadcast.
void SendVendor(uint32_t kind, uint32_t word, std::vector<uint32_t> words, const char16_t* data = nullptr) {
    CharCliVendorMsg msg{kind, s_vendorSource, word, s_vendorValid ? 1u : 0u, uint32_t(words.size()),
                         words.data(), data};
    Broadcast(UI_MSG_VENDOR_NOTICE, &msg);
    s_vendorValid = false;
}

// Lets a float travel in an array of words with its bits unchanged: 1.0 becomes 0x3F800000.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// The controlled character turns toward the agent it hears from.
void FaceControlled(uint32_t agent) {
    const uint32_t controlled = CharCliAgentGetControlled();
    // The range test stands before AgentIsActive, so an id past the limit from a message is never
    // looked up. An agent speaking to itself causes no turn.
    if (!controlled || !agent || agent == controlled || agent >= AGENT_ID_LIMIT || !AgentIsActive(agent) ||
        !AgentIsActive(controlled))
        return;
    const CVector2 from = AgentGetPositionXY(controlled), to = AgentGetPositionXY(agent);
    const CVector2 direction{to.x - from.x, to.y - from.y};
    // Two agents on the same spot give a zero vector, which has no direction to face.
    if (direction.x != 0 || direction.y != 0)
        CharCliSetFacingDir(direction);
}

}  // namespace

void CharCliSetIgnoreCheck(CharCliIgnoreCheck check) { s_ignored = check; }
void CharCliSetPreloadRequest(CharCliPreloadRequest request) { s_preload = request; }

// ---- The account name record

bool CharCliAcctNameSet(const char16_t* name, const uint32_t values[6]) {
    CharNoticeState* n = State();
    if (!n)
        return false;
    // The record is set once per game state. A second one is refused and the first stays, and
    // later changes go through the rename and values functions.
    if (n->hasAcctName)
        return CharCliRefuse("second account name record", 0);
    n->hasAcctName = true;
    n->acctNameText = name ? name : u"";
    std::copy(values, values + 6, n->acctName.values);
    n->acctName.zero = 0;
    // The name pointer refers to acctNameText, so it must be taken again each time that string is
    // assigned, as the rename does too.
    n->acctName.name = n->acctNameText.c_str();
    Broadcast(UI_MSG_ACCT_NAME_SET, &n->acctName);
    return true;
}

bool CharCliAcctNameRename(const char16_t* name) {
    CharNoticeState* n = State();
    // Without a game state the call just fails, while a state that lacks the record is also
    // reported through CharCliRefuse.
    if (!n || !n->hasAcctName)
        return n ? CharCliRefuse("account name record missing for a new name", 0) : false;
    n->acctNameText = name ? name : u"";
    n->acctName.name = n->acctNameText.c_str();
    Broadcast(UI_MSG_ACCT_NAME_RENAMED, &n->acctName);
    return true;
}

bool CharCliAcctNameSetValues(const uint32_t values[6]) {
    CharNoticeState* n = State();
    if (!n || !n->hasAcctName)
        return n ? CharCliRefuse("account name record missing for its values", 0) : false;
    // Replaces the six values alone; the name and its pointer stay as they are.
    std::copy(values, values + 6, n->acctName.values);
    Broadcast(UI_MSG_ACCT_NAME_VALUES, &n->acctName);
    return true;
}

const CharCliAcctName* CharCliGetCharacterName() {
    const CharNoticeState* n = State();
    // Null until the record has arrived. The pointer is to the live record, so later renames show
    // through it.
    return n && n->hasAcctName ? &n->acctName : nullptr;
}

// The cast exists only because Broadcast takes a plain pointer; receivers must not write to the
// text.
void CharCliAcctNameNotice(const char16_t* value) { Broadcast(UI_MSG_ACCT_NAME_NOTICE, const_cast<char16_t*>(value)); }

// ---- Chat relay

bool CharCliChatAppend(const char16_t* text) {
    // Pieces gather here until one of the CharCliChatSay functions takes the whole line. They
    // share this one buffer, so the pieces of two lines must not be interleaved.
    CharNoticeState* n = State();
    return n && Append(n->chat, text);
}

void CharCliChatSay(uint32_t playerId, uint32_t channel) {
    CharNoticeState* n = State();
    if (!n)
        return;
    std::u16string text;
    // Player 0 has no name to check against the ignore list. Its grammar is taken from the current
    // player further down.
    if (!TakeChat(*n, false, playerId ? CharCliPlayerGetNameString(playerId) : nullptr, &text))
        return;
    // The speaker's grammar (slot 6 of its appearance) picks the line's form.
    const uint32_t speaker = playerId ? playerId : CharCliCurrentPlayerId();
    const char16_t* coded = Nullable(text);
    // The suffix is added only to a line that has text and a speaker, so empty text stays null and
    // is dropped by the check below.
    if (coded && speaker) {
        const uint32_t appearance = CharCliPlayerGetInfo(speaker).appearance;
        coded = TextAppendId(coded, CharDataAppearanceDecode(GRAMMAR_SLOT, appearance) ? STRING_GRAMMAR_ON
                                                                                        : STRING_GRAMMAR_OFF);
    }
    // The line comes from the server: one the text system cannot read is
    // dropped here, before the chat window would take it as coded text.
    if (!coded || !TextValidateCoded(coded)) {
        LogMsg(LOG_SEVERITY_ERROR, "Chat line on channel %u is not valid coded text; dropped.", channel);
        return;
    }
    CommCliDisplayText(channel, coded);
}

void CharCliChatSayAgent(uint32_t agent, const char16_t* data, uint32_t channel) {
    CharNoticeState* n = State();
    std::u16string text;
    // No name is passed for an agent's line, so the ignore list does not apply; the text is still
    // checked.
    if (!n || !TakeChat(*n, false, nullptr, &text))
        return;
    UiMsgAgentChatMessage msg{channel, Nullable(text), data, agent, 0};
    Broadcast(UI_MSG_AGENT_CHAT_MESSAGE, &msg);
}

void CharCliChatSayNamed(const char16_t* sender, const char16_t* data, uint32_t channel) {
    CharNoticeState* n = State();
    std::u16string text;
    // An empty line counts as invalid here, which is why the message below can use the text
    // directly without turning empty into null.
    if (!n || !TakeChat(*n, true, sender, &text))
        return;
    CharCliChatNamedMsg msg{channel, text.c_str(), sender, data};
    Broadcast(UI_MSG_CHAT_NAMED_MESSAGE, &msg);
}

void CharCliChatSayPlayer(uint32_t playerId, uint32_t channel) {
    CharNoticeState* n = State();
    std::u16string text;
    // Uses the player's name for the ignore check alone; the message carries the id and leaves the
    // name to the receiver.
    if (!n || !TakeChat(*n, false, playerId ? CharCliPlayerGetNameString(playerId) : nullptr, &text))
        return;
    CharCliChatPlayerMsg msg{channel, Nullable(text), playerId};
    Broadcast(UI_MSG_PLAYER_CHAT_MESSAGE, &msg);
}

// ---- A character's words

bool CharCliNoticeTextAppend(const char16_t* text) {
    // A character's words have their own buffer, so they can arrive between the pieces of a chat
    // line without mixing.
    CharNoticeState* n = State();
    return n && Append(n->notice, text);
}

void CharCliNoticeTextShow(uint32_t agent) {
    CharNoticeState* n = State();
    if (!n)
        return;
    std::u16string text;
    text.swap(n->notice);
    // Empty text is allowed and shown as null. Invalid text returns before the turn, so the
    // controlled character does not react to words that are not displayed.
    if (!text.empty() && !TextValidateCoded(text.c_str())) {
        LogMsg(LOG_SEVERITY_ERROR, "Invalid coded string received from server");
        return;
    }
    FaceControlled(agent);
    UiMsgNoticeText msg{UI_NOTICE_FROM_CHARACTER, agent, Nullable(text)};
    Broadcast(UI_MSG_NOTICE_TEXT, &msg);
}

// ---- Integer lists

bool CharCliAccumIntAppendTo(uint32_t which, uint32_t count, const uint32_t* values) {
    CharNoticeState* n = State();
    // Any nonzero selector means the second list. The notices below and the vendor functions
    // consume what is gathered here.
    return n && AppendInts(n->ints[which ? 1 : 0], count, values);
}

void CharCliIntListNoticeA(uint32_t a) {
    CharNoticeState* n = State();
    if (!n)
        return;
    // Sends the first list alone and leaves the second untouched. The list is cleared only after
    // the broadcast, since the message points into it.
    CharCliIntListMsg msg{a, uint32_t(n->ints[0].size()), n->ints[0].data(), 0, nullptr};
    Broadcast(UI_MSG_INT_LIST_A, &msg);
    n->ints[0].clear();
}

bool CharCliIntListNoticeB(uint32_t a) {
    CharNoticeState* n = State();
    if (!n)
        return false;
    // The lists are read as pairs, so they must match in length. With 3 and 2 entries nothing is
    // sent, yet both are emptied, so the leftovers cannot spoil the next pair.
    const bool same = n->ints[0].size() == n->ints[1].size();
    if (same) {
        CharCliIntListMsg msg{a, uint32_t(n->ints[0].size()), n->ints[0].data(), uint32_t(n->ints[1].size()),
                              n->ints[1].data()};
        Broadcast(UI_MSG_INT_LIST_B, &msg);
    }
    n->ints[0].clear();
    n->ints[1].clear();
    return same || CharCliRefuse("paired integer lists of unequal length", a);
}

void CharCliIntListNoticeC() {
    CharNoticeState* n = State();
    if (!n)
        return;
    // The lists go out in the opposite order from notices B and D, the second one first.
    CharCliIntListMsg msg{0, uint32_t(n->ints[1].size()), n->ints[1].data(), uint32_t(n->ints[0].size()),
                          n->ints[0].data()};
    Broadcast(UI_MSG_INT_LIST_C, &msg);
    n->ints[0].clear();
    n->ints[1].clear();
}

void CharCliIntListNoticeD(uint32_t a) {
    CharNoticeState* n = State();
    if (!n)
        return;
    // Sends both lists with their own counts and, unlike notice B, accepts unequal lengths.
    CharCliIntListMsg msg{a, uint32_t(n->ints[0].size()), n->ints[0].data(), uint32_t(n->ints[1].size()),
                          n->ints[1].data()};
    Broadcast(UI_MSG_INT_LIST_D, &msg);
    n->ints[0].clear();
    n->ints[1].clear();
}

void CharCliIntListEnd() { Broadcast(UI_MSG_INT_LIST_END, nullptr); }

// ---- Vendor notices

void CharCliVendorSetSource(uint32_t agent) {
    // Must come before the notices about this vendor, since SendVendor reads the source stored
    // here.
    FaceControlled(agent);
    s_vendorSource = agent;
    s_vendorValid = true;
}

// The value goes in the message's own word and the list stays empty, whereas the forms below put
// their values in the list.
void CharCliVendorNotice(uint32_t kind, uint32_t v) { SendVendor(kind, v, {}); }

void CharCliVendorNotice3(uint32_t kind, uint32_t w1, uint32_t w2, uint32_t count, const uint32_t* data) {
    // The list begins with w2 and the data follows: w2 of 5 with data 7 and 8 gives 5, 7, 8, while
    // w1 travels outside the list.
    std::vector<uint32_t> words = {w2};
    words.insert(words.end(), data, data + count);
    SendVendor(kind, w1, std::move(words));
}

void CharCliVendorNotice2(uint32_t kind, uint32_t w1, uint32_t w2) { SendVendor(kind, 0, {w1, w2}); }
void CharCliVendorNotice1(uint32_t kind, uint32_t v) { SendVendor(kind, 0, {v}); }

bool CharCliVendorQuote(uint32_t kind, const char16_t* data) {
    CharNoticeState* n = State();
    if (!n)
        return false;
    std::vector<uint32_t>& list = n->ints[0];
    // The first entry is the price, so an empty list cannot be quoted. The test also keeps size()
    // - 1 and begin() + 1 below within bounds.
    if (list.empty())
        return CharCliRefuse("vendor quote without a price, kind", kind);
    // {1.0, count, entries 1 onward, ..., price}: the price travels last.
    std::vector<uint32_t> words = {Bits(1.0f), uint32_t(list.size() - 1)};
    words.insert(words.end(), list.begin() + 1, list.end());
    words.push_back(list[0]);
    SendVendor(kind, 0, std::move(words), data);
    list.clear();
    return true;
}

void CharCliVendorItems(uint32_t kind, float f) {
    CharNoticeState* n = State();
    if (!n)
        return;
    // The factor's bits and the count come before the entries. An empty list is valid here and is
    // sent with a count of 0.
    std::vector<uint32_t> words = {Bits(f), uint32_t(n->ints[0].size())};
    words.insert(words.end(), n->ints[0].begin(), n->ints[0].end());
    SendVendor(kind, 0, std::move(words));
    n->ints[0].clear();
}

void CharCliVendorTransactionList(uint32_t kind) {
    CharNoticeState* n = State();
    if (!n)
        return;
    // Other kinds send nothing, but the list is cleared for them too, so it does not leak into the
    // next notice.
    if (kind == VENDOR_KIND_TRANSACTIONS) {
        std::vector<uint32_t> words = {uint32_t(n->ints[0].size())};
        for (uint32_t e : n->ints[0]) {
            // Each entry packs a flag in its top bit above a 31-bit value. 0x80000005 is sent as 5
            // and 1, and 0x00000005 as 5 and 0.
            words.push_back(e & 0x7FFFFFFF);
            words.push_back(e >> 31);
        }
        SendVendor(kind, 0, std::move(words));
    }
    n->ints[0].clear();
}

void CharCliVendorNoticeKinds(uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    // Kind 13 leaves c out, and kinds other than 12 and 13 are ignored without a notice.
    if (kind == 12)
        SendVendor(kind, 0, {a, b, c});
    else if (kind == 13)
        SendVendor(kind, 0, {a, b});
}

// ---- The text list and preloads

bool CharCliTextListAdd(const char16_t* text, uint32_t value) {
    CharWorldState* w = CharWorld();
    if (!w)
        return false;
    // The list holds at most 256 entries; a further one is refused and not broadcast.
    if (w->textList.size() >= TEXT_LIST_LIMIT)
        return CharCliRefuse("text list entry past its bound", value);
    w->textList.emplace_back(text ? text : u"", value);
    // Points at the stored copy and not at the caller's text, so a null text is announced as an
    // empty string.
    CharCliTextListMsg msg{w->textList.back().first.c_str(), value};
    Broadcast(UI_MSG_TEXT_LIST_ADDED, &msg);
    return true;
}

void CharCliTextListClear() {
    // The clearing is announced even when there is no world, so a window can empty itself after
    // the state is gone.
    if (CharWorldState* w = CharWorld())
        w->textList.clear();
    Broadcast(UI_MSG_TEXT_LIST_CLEARED, nullptr);
}

bool CharCliTextListEnum(uint32_t* cursor, CharCliTextListMsg* out) {
    const CharWorldState* w = CharWorld();
    // The caller starts the cursor at 0 and repeats until false. At the end the output is cleared,
    // so no entry from an earlier step stays in it.
    if (!w || *cursor >= w->textList.size()) {
        *out = {};
        return false;
    }
    const auto& entry = w->textList[(*cursor)++];
    *out = {entry.first.c_str(), entry.second};
    return true;
}

bool CharCliPreloadFile(uint32_t fileId) {
    CharNoticeState* n = State();
    if (!n || !fileId)
        return false;
    // The ids are kept sorted, which lets one search find both a duplicate and the place to
    // insert. With 3 and 9 held, 5 goes in before 9, and a second 9 returns false without being
    // reported.
    auto it = std::lower_bound(n->preloads.begin(), n->preloads.end(), fileId);
    if (it != n->preloads.end() && *it == fileId)
        return false;
    if (n->preloads.size() >= PRELOAD_LIMIT)
        return CharCliRefuse("preload past its bound, file", fileId);
    // The id is recorded before the request goes out, and also when no request function is set, so
    // the same file is not asked for twice in a game.
    n->preloads.insert(it, fileId);
    if (s_preload)
        s_preload(fileId);
    return true;
}

// ---- Other notices

void CharCliTwoTextNotice(const char16_t* text1, const char16_t* text2, uint32_t a, uint32_t b) {
    // Empty texts are turned into null so that receivers need a single test. The two numbers fill
    // value and colour, and the time is always -1.
    ShowMessage msg{text1 && *text1 ? text1 : nullptr, text2 && *text2 ? text2 : nullptr, a, -1.0f, b};
    Broadcast(UI_MSG_SHOW_MESSAGE_ID, &msg);
}

void CharCliCameraShake(float amplitude, float seconds) {
    float msg[2] = {amplitude, seconds};
    Broadcast(UI_MSG_CAMERA_SHAKE, msg);
}

void CharCliCameraShakeAtAgent(float amplitude, float seconds, uint32_t agent) {
    AgentPulse msg{amplitude, seconds, agent};
    Broadcast(UI_MSG_AGENT_PULSE_ID, &msg);
}

void CharCliCameraShakeAtPoint(float amplitude, float seconds, const float point[2], uint32_t plane) {
    // The floats are carried as bits beside the integer plane, and the last word is always 0.
    uint32_t msg[6] = {Bits(amplitude), Bits(seconds), Bits(point[0]), Bits(point[1]), plane, 0};
    Broadcast(UI_MSG_CAMERA_SHAKE_AT_POINT, msg);
}

void CharCliScaledNotice(uint32_t n, uint32_t v) {
    // The number is counted in fifths, so 7 is sent as 1.4. The unscaled v comes first in the
    // message although it is the second argument.
    uint32_t msg[2] = {v, Bits(float(n) / 5.0f)};
    Broadcast(UI_MSG_SCALED_VALUE, msg);
}

void CharCliGameNotice(uint32_t value, uint32_t kind, uint32_t flags) {
    switch (kind) {
    case 0: {
        // The second flag keeps its bit value and arrives as 0 or 2, so receivers should test for
        // nonzero and not for 1.
        uint32_t msg[3] = {value, flags & 1, flags & 2};
        Broadcast(UI_MSG_GAME_NOTICE_0, msg);
        break;
    }
    case 1: {
        uint32_t msg[1] = {value};
        Broadcast(UI_MSG_GAME_NOTICE_1, msg);
        break;
    }
    case 2: {
        uint32_t msg[2] = {value, flags};
        Broadcast(UI_MSG_GAME_NOTICE_2, msg);
        break;
    }
    case 3:
    case 4:
    case 5:
        // Kinds 3 to 5 rely on three message ids that follow one another: kind 5 becomes
        // UI_MSG_GAME_NOTICE_3 + 2. They carry no data.
        Broadcast(UI_MSG_GAME_NOTICE_3 + (kind - 3), nullptr);
        break;
    default:
        break;
    }
}

void CharCliAgentDialogue(uint32_t value, const char16_t* text, uint32_t value2, uint32_t value3) {
    CharCliAgentDialogueMsg msg{value, text, value2, value3};
    Broadcast(UI_MSG_AGENT_DIALOGUE, &msg);
}

void CharCliSkillBitNotice(uint32_t a, uint32_t bit) {
    // Whether the skill is known is looked up at the moment of sending, so the known bits must be
    // updated before this call.
    uint32_t msg[3] = {bit, a, CharCliSkillIsKnown(bit) ? 1u : 0u};
    Broadcast(UI_MSG_SKILL_BIT_NOTICE, msg);
}

void CharCliWordsNotice(uint32_t id, uint32_t count, const uint32_t* words) {
    // Always sends three words. Missing ones are 0 and words past the third are cut off, so a
    // count of 2 leaves the last word at 0.
    uint32_t msg[3] = {};
    std::copy(words, words + std::min(count, 3u), msg);
    Broadcast(id, msg);
}

void CharCliUnlockNotice(uint32_t value, uint32_t count, const CharCliUnlockEntry* entries) {
    // The entries are passed by pointer and belong to the caller, so they hold only for the
    // duration of the broadcast.
    CharCliUnlockMsg msg{value, count, entries};
    Broadcast(UI_MSG_UNLOCK_NOTICE, &msg);
}

bool CharCliHint(uint32_t hintId, const char16_t* data, uint32_t seconds, uint32_t a, uint32_t b) {
    // The client's own hints carry that bit; the server may not use it. A
    // time past what a word holds is refused too.
    if (hintId & HINT_ID_BIT_CLIENT)
        return CharCliRefuse("hint id", hintId);
    // Half a second is added to the whole seconds, so 3 becomes 3500. The sum is done in 64 bits
    // to make an overflow visible: 4294966 seconds still fit and 4294967 are refused.
    const uint64_t ms = uint64_t(seconds) * 1000 + 500;
    if (ms > UINT32_MAX)
        return CharCliRefuse("hint seconds", seconds);
    const uint32_t milliseconds = uint32_t(ms);
    // The message places a before the time, which differs from the order of the arguments.
    CharCliHintMsg msg{hintId, data, a, milliseconds, b};
    Broadcast(UI_MSG_HINT, &msg);
    return true;
}

void CharCliHintClear(uint32_t hintId) {
    uint32_t msg[1] = {hintId};
    Broadcast(UI_MSG_HINT_CLEAR, msg);
}

void CharCliPromotionWarning() {
    uint32_t msg[3] = {0, 0, 1};
    Broadcast(UI_MSG_PROMOTION_WARNING, msg);
}

void CharCliFiveWordNotice(uint32_t a, uint32_t b, uint32_t c, const char16_t* d, const char16_t* e) {
    // The three numbers form one array, followed by the two text pointers as the caller gave them.
    CharCliFiveWordMsg msg{{a, b, c}, d, e};
    Broadcast(UI_MSG_FIVE_WORD_NOTICE, &msg);
}

void CharCliTextNotice(const char16_t* text, uint32_t value) {
    // Reuses the vote window's message, in which the value stands before the text.
    UiMsgVoteOpen msg{value, text};
    Broadcast(UI_MSG_VOTE_OPEN, &msg);
}

// An empty block is passed on as null, so the preference code never gets a pointer to zero bytes.
void CharCliPrefsLoad(uint32_t bytes, const void* data) {
    // A program without preferences (a tool, a test) has nowhere to put them.
    if (PrefIsLoaded())
        PrefReceiveCharacter(bytes, bytes ? data : nullptr);
}

// Drops the gathered text and lists, the account record and the preload ids, so a new game may ask
// for the same files again. The vendor source and the two registered callbacks live outside this
// state and remain.
void CharNoticeResetGame(CharNoticeState* n) { *n = CharNoticeState{}; }
