// The chat log's life and the client events it serves: whispers (kind 45),
// held while the gate is closed, filtered, gated by preference 85 and shown
// on channel 14; and the chat notices of kinds 46 to 50.
#include "base/rtl/context/clienttime.h"
#include "base/rtl/str/str.h"
#include "base/file/file.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/sound/sndinfo.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/chat/chatedit.h"
#include "game/chat/chatfilter.h"
#include "game/chat/chatlog_internal.h"
#include "game/comm/commcli.h"
#include "game/friend/friendcli.h"
#include "game/party/partycli.h"
#include "game/trade/tradecli.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcloginflow.h"

#include <algorithm>
#include <cstring>

namespace {

// The sole owner of the log: chat exists exactly while this is set.
std::unique_ptr<ChatLog> s_log;
ChatLogSoundWatch s_soundWatch = nullptr;
// Borrowed: the object must outlive its use here, or be replaced with null first.
const ChatPlayerLookup* s_lookup = nullptr;

constexpr uint32_t KIND_WHISPER = 45;
constexpr uint32_t KIND_TEXT = 46;
constexpr uint32_t KIND_CODE = 47;
constexpr uint32_t KIND_STORED_MESSAGE = 48;
constexpr uint32_t KIND_REFUSAL = 49;
constexpr uint32_t KIND_STORED_COUNT = 50;

constexpr uint32_t SOUND_WHISPER_FILE = 152357;
constexpr uint32_t TEXT_WHISPER = 1645;
constexpr uint32_t TEXT_CODE_118 = 1917;
constexpr uint32_t TEXT_KIND_47 = 1925;
constexpr uint32_t TEXT_STORED_MESSAGE = 1891;
constexpr uint32_t TEXT_REFUSAL_DEFAULT = 1890;
constexpr uint32_t TEXT_STORED_COUNT = 1892;
constexpr uint32_t TEXT_STORED_MANY = 1926;
// Inclusive: a count of exactly 30 already brings the second notice.
constexpr uint32_t STORED_MANY = 30;
constexpr uint32_t CHANNEL_KIND_47 = 13;
constexpr uint32_t CODE_WHISPER_PARTNER = 2;
constexpr uint32_t CODE_NAMED_PARTNER = 118;
constexpr uint32_t CODE_LOGIN_AGAIN = 123;
constexpr uint32_t CODE_PROMOTION = 231;
// The account client announces UI_MSG_PROMOTION_WARNING as {promotion,
// seconds left, 0}; this notice sends {0, 0, 1}.

// Kind 45: {word, sender name (20 units), message text}; kind 49 keeps its
// string where kind 45 keeps the text.
constexpr uint32_t WHISPER_HEAD_BYTES = 4 + 2 * CHAT_NAME_CHARS;

// Copied bytewise, as the record may not be aligned for a 32-bit read. The caller checks that 4
// bytes are there.
uint32_t Word(const uint8_t* data) {
    uint32_t v;
    std::memcpy(&v, data, 4);
    return v;
}

// A text of at most maxUnits units at data (bytes long): up to its first 0,
// or all of it.
std::u16string TextAt(const uint8_t* data, uint32_t bytes, uint32_t maxUnits) {
    std::u16string text;
    // Both bytes of a unit must lie inside the data: with 5 bytes, units 0 and 1 are read and the
    // odd last byte is ignored.
    for (uint32_t k = 0; k < maxUnits && 2 * k + 1 < bytes; ++k) {
        char16_t c;
        std::memcpy(&c, data + 2 * k, 2);
        if (!c)
            break;
        text += c;
    }
    return text;
}

void Show(uint32_t channel, const char16_t* coded) { CommCliDisplayText(channel, coded); }

// With the preference off everyone passes. Otherwise party membership is tried first, by player
// id, then the friend list by name; a traded-with entry counts only while that player is the
// current trade partner.
bool SenderMayWhisper(const char16_t* sender) {
    if (!PrefGetFlag(CHAT_PREF_WHISPER_RESTRICTED))
        return true;
    // An id of 0 means unknown. Without an installed lookup, party members are not recognized here
    // and need a friend entry.
    if (const uint32_t playerId = ChatPlayerFindByName(sender)) {
        uint32_t position = 0;
        if (PartyCliFindPlayer(PARTY_OWN, playerId, &position))
            return true;
    }
    const FriendCliEntry* entry = FriendCliFind(sender);
    if (!entry)
        return false;
    return entry->category == FRIEND_CATEGORY_FRIEND || entry->category == FRIEND_CATEGORY_PARTY_MET ||
           (entry->category == FRIEND_CATEGORY_TRADED && TradeCliIsPartnerName(sender));
}

void Deliver(const ChatWhisper& whisper) {
    if (!SenderMayWhisper(whisper.sender.c_str()))
        return;
    ChatLog& log = *s_log;
    const uint32_t now = TimeGetMs();
    // The list runs from least recently heard, so the loop can stop at the first sender still
    // within the quiet time. The unsigned difference also holds when the clock wraps: heard at
    // 0xFFFFFF00 and now at 0x100 gives 512 ms.
    while (!log.recent.empty() && now - log.recent.front().heardMs >= CHAT_WHISPER_QUIET_MS) {
        // The map entry goes first: its key is read from the node that the next line destroys, and
        // its iterator would dangle.
        log.recentByName.erase(log.recent.front().name);
        log.recent.pop_front();
    }
    auto found = log.recentByName.find(whisper.sender);
    // A sender not in the list is new or has been quiet long enough, and only then is the sound
    // played.
    if (found == log.recentByName.end()) {
        log.recent.push_back({whisper.sender, now});
        found = log.recentByName.emplace(whisper.sender, std::prev(log.recent.end())).first;
        if (s_soundWatch)
            s_soundWatch(SOUND_WHISPER_FILE);
        char16_t path[4];
        FormatArchiveFileId(SOUND_WHISPER_FILE, path);
        SndPlay(path, SND_FLAG_NO_HANDLE);
    }
    found->second->heardMs = now;
    // Moves the node to the end without copying it, so the iterator in the map stays valid and the
    // order the expiry loop relies on is kept.
    log.recent.splice(log.recent.end(), log.recent, found->second);
    ChatEditWhisperNameAdd(whisper.sender.c_str());
    Show(CHAT_CHANNEL_WHISPER, TextEncode(TEXT_WHISPER, TEXT_PARAM_LITERAL_FIRST, CommCliLiteral(whisper.sender.c_str()).c_str(),
                                          TEXT_PARAM_LITERAL_FIRST + 1, CommCliLiteral(whisper.text.c_str()).c_str(), 0));
}

void OnWhisper(const uint8_t* data, uint32_t bytes) {
    ASSERT_MSG(s_log, "s_log");
    if (bytes < WHISPER_HEAD_BYTES)
        return;
    ChatWhisper whisper;
    // The field has 20 units but at most 19 are taken, so a sender that fills it loses its last
    // one.
    whisper.sender = TextAt(data + 4, 2 * CHAT_NAME_CHARS, CHAT_NAME_CHARS - 1);
    whisper.text = TextAt(data + WHISPER_HEAD_BYTES, bytes - WHISPER_HEAD_BYTES, (bytes - WHISPER_HEAD_BYTES) / 2);
    // Both are filtered; the sender is shown as sent unless the filter
    // blanks it, which drops the whisper.
    std::u16string filteredSender = whisper.sender;
    const uint32_t level = PrefGetChatFilterLevel();
    ChatFilterText(filteredSender.data(), level);
    ChatFilterText(whisper.text.data(), level);
    // The filter works in place and may end the text early with a 0; the string's length has to
    // follow.
    whisper.text.resize(StrLen(whisper.text.c_str()));
    if (!filteredSender[0] || whisper.text.empty())
        return;
    // Filtering is done before holding, but preference 85 is checked in Deliver, so a held whisper
    // is judged by the setting at the time of its release.
    if (s_log->gateOpen)
        Deliver(whisper);
    else
        s_log->held.push_back(std::move(whisper));
}

void OnText(const uint8_t* data, uint32_t bytes) {
    if (bytes < sizeof(GcTextEvent))
        return;
    GcTextEvent event;
    std::memcpy(&event, data, sizeof event);
    // The names come as fixed arrays that may be full; ending them here keeps later reads inside
    // the record.
    event.first[std::size(event.first) - 1] = 0;
    event.second[std::size(event.second) - 1] = 0;
    // A code without a string stops here, before the special codes below are looked at.
    const uint32_t stringId = CommCliCodeGetStringId(event.a);
    if (!stringId)
        return;
    // Starts a login in place of a notice.
    if (event.a == CODE_LOGIN_AGAIN) {
        GcLogin(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    // These codes do their extra work and then go on to the general notice, so 118 shows two
    // lines.
    if (event.a == CODE_NAMED_PARTNER) {
        Show(CHAT_CHANNEL_NOTICE, TextEncode(TEXT_CODE_118, TEXT_PARAM_LITERAL_FIRST, CommCliLiteral(event.first).c_str(), 0));
        ChatEditWhisperNameAdd(event.first);
    } else if (event.a == CODE_WHISPER_PARTNER) {
        ChatEditWhisperNameAdd(event.first);
    } else if (event.a == CODE_PROMOTION) {
        uint32_t warning[3] = {0, 0, 1};
        CommCliBroadcast(UI_MSG_PROMOTION_WARNING, warning);
    }
    Show(CHAT_CHANNEL_NOTICE, TextEncode(stringId, TEXT_PARAM_NUMBER_FIRST, event.b, TEXT_PARAM_LITERAL_FIRST,
                                         CommCliLiteral(event.first).c_str(), TEXT_PARAM_LITERAL_FIRST + 1,
                                         CommCliLiteral(event.second).c_str(), 0));
}

// Read by both ChatCreate and ChatDestroy: it must not change while a log exists, or adding and
// removing the handler no longer pair up.
bool s_eventsHeard = true;

// The record follows directly after the message head.
void OnClientEvent(const EventInfo*, const void* payload) {
    const auto* head = static_cast<const EventMessageHead*>(payload);
    ChatLogOnClientEvent(head->code, head + 1, head->bytes);
}

}  // namespace

// Takes records from the event handler or from a direct caller. Each kind checks its own length
// before reading, and records too short or of another kind are dropped without a notice.
void ChatLogOnClientEvent(uint32_t code, const void* record, uint32_t bytes) {
    const auto* data = static_cast<const uint8_t*>(record);
    switch (code) {
    case KIND_WHISPER:
        OnWhisper(data, bytes);
        break;
    case KIND_TEXT:
        OnText(data, bytes);
        break;
    case KIND_CODE:
        if (bytes >= 4 && Word(data))
            Show(CHANNEL_KIND_47, TextEncodeId(TEXT_KIND_47));
        break;
    case KIND_STORED_MESSAGE: {
        GcStoredMessage message;
        // The record starts with the key of a stored message; if none is found, nothing is shown.
        if (bytes >= GC_KEY_BYTES && GcFindStoredMessage(data, &message)) {
            message.first[GC_CHARACTER_NAME_CHARS - 1] = 0;
            Show(CHAT_CHANNEL_NOTICE, TextEncode(TEXT_STORED_MESSAGE, TEXT_PARAM_LITERAL_FIRST,
                                                 CommCliLiteral(message.first).c_str(), 0));
        }
        break;
    }
    case KIND_REFUSAL: {
        if (bytes < 4)
            break;
        const uint32_t code = Word(data);
        // Code 0 means the default string; any other code without a string of its own shows
        // nothing.
        const uint32_t stringId = code ? CommCliCodeGetStringId(code) : TEXT_REFUSAL_DEFAULT;
        if (!stringId)
            break;
        // The text is optional. The comparison also keeps the unsigned subtraction from wrapping
        // when the record ends within the first 44 bytes.
        const std::u16string text = bytes > WHISPER_HEAD_BYTES
                                        ? TextAt(data + WHISPER_HEAD_BYTES, bytes - WHISPER_HEAD_BYTES,
                                                 (bytes - WHISPER_HEAD_BYTES) / 2)
                                        : std::u16string();
        Show(CHAT_CHANNEL_NOTICE, TextEncode(stringId, TEXT_PARAM_LITERAL_FIRST, CommCliLiteral(text.c_str()).c_str(), 0));
        break;
    }
    case KIND_STORED_COUNT:
        if (bytes < 4)
            break;
        Show(CHAT_CHANNEL_NOTICE, TextEncode(TEXT_STORED_COUNT, TEXT_PARAM_NUMBER_FIRST, Word(data), 0));
        if (Word(data) >= STORED_MANY)
            Show(CHAT_CHANNEL_NOTICE, TextEncodeId(TEXT_STORED_MANY));
        break;
    default:
        break;
    }
}

void ChatSetEventsHeard(bool heard) { s_eventsHeard = heard; }
bool ChatEventsHeard() { return s_eventsHeard; }

ChatLog* ChatLogGet() { return s_log.get(); }

void ChatSetPlayerLookup(const ChatPlayerLookup* lookup) { s_lookup = lookup; }

uint32_t ChatPlayerFindByName(const char16_t* name) {
    return s_lookup && s_lookup->findByName ? s_lookup->findByName(name) : 0;
}

const char16_t* ChatPlayerGetPlainName(uint32_t playerId) {
    return s_lookup && s_lookup->plainName ? s_lookup->plainName(playerId) : nullptr;
}

bool ChatLogExists() { return s_log != nullptr; }

void ChatCreate() {
    // A second call keeps the existing log and does not add the handler twice, but the edit line
    // is started afresh either way.
    if (!s_log) {
        s_log = std::make_unique<ChatLog>();
        if (s_eventsHeard)
            EventAddHandler(EVENT_MESSAGE, OnClientEvent, 0);
    }
    ChatEditStart();
}

void ChatDestroy() {
    if (s_log) {
        // The dump is cancelled and the handler removed before the log goes, so no event reaches
        // OnWhisper, which asserts that the log exists.
        ChatLogCancelDump();
        if (s_eventsHeard)
            EventRemoveHandler(EVENT_MESSAGE, OnClientEvent);
        s_log.reset();
    }
    ChatEditStop();
}

void ChatLogReleaseWhispers() {
    ASSERT_MSG(s_log, "s_log");
    s_log->gateOpen = true;
    // Delivering may not add to the list (the gate is open), but take it
    // first all the same.
    std::vector<ChatWhisper> held = std::move(s_log->held);
    s_log->held.clear();
    // The log is tested on every turn because delivering calls out to other modules; if it is
    // gone, the remaining whispers are dropped.
    for (const ChatWhisper& whisper : held)
        if (s_log)
            Deliver(whisper);
}

void ChatLogHoldWhispers() {
    if (s_log)
        s_log->gateOpen = false;
}

void ChatLogSetSoundWatch(ChatLogSoundWatch watch) { s_soundWatch = watch; }
