// The chat log: the last 512 chat lines the player saw, each with its
// channel and time; the numbered dump of them in the user's data folder; and
// the whispers and chat notices the client core delivers as client events
// (kinds 45 to 50), filtered, held while the root UI keeps the gate closed,
// and shown. Also the channels' hiding flags and the cutting of a player
// name out of a chat text.
//
// Game context only.
#pragma once

#include <cstdint>

// Chat channels (comm types) 0 to 14; COMM_TYPES itself means none.
constexpr uint32_t COMM_TYPES = 15;
constexpr uint32_t CHAT_LOG_SIZE = 512;
// The client's own notices, and whispers.
constexpr uint32_t CHAT_CHANNEL_NOTICE = 10;
constexpr uint32_t CHAT_CHANNEL_WHISPER = 14;
// Whispers pass only from party members, friends and the trade partner.
constexpr uint32_t CHAT_PREF_WHISPER_RESTRICTED = 85;
// A sender heard again within this time makes no sound.
constexpr uint32_t CHAT_WHISPER_QUIET_MS = 180000;
constexpr uint32_t CHAT_NAME_CHARS = 20;
// The dump files: "zv001.txt" to "zv999.txt" in this folder of the user's
// data folder.
constexpr const char16_t* CHAT_DUMP_FOLDER = u"ChatDumps";
constexpr uint32_t CHAT_DUMP_NUMBERS = 1000;

// The preference flag that hides the channel, PREF_FLAGS for a channel that
// cannot be hidden.
uint32_t ChatCommTypeGetHideFlag(uint32_t commType);
// The value of the channel's hiding flag, 0 for a channel without one.
uint32_t ChatCommTypeIsHidden(uint32_t commType);

// Copies a player name out of source into dest (destCharCount units with the
// terminator): white space is kept between words, and a word that starts
// with "(" or "[" (a guild tag) ends the name. A surrogate pair that does not
// fit is left out whole.
void ChatTrimName(char16_t* dest, const char16_t* source, uint32_t destCharCount);

// The log and its client-event handler come and go with these (ChatCreate
// also starts the edit line's state afresh, ChatDestroy ends it). The gate
// starts closed.
void ChatCreate();
void ChatDestroy();
bool ChatLogExists();

// Keeps a copy of a shown coded text (channel 7 is never kept). Nothing
// without the log.
void ChatLogAdd(const char16_t* codedText, uint32_t commType);
// The next kept line at or after *position (0: the oldest), *position moved
// past it; null with commType COMM_TYPES and time 0 at the end; null with
// the outputs untouched without the log.
const char16_t* ChatLogGetEntry(uint32_t* position, uint32_t* commType, uint64_t* time);
// Writes the kept lines of the channels not hidden to a new dump file (never
// over an existing one) and says where on channel 10.
void ChatLogDump();

// The gate: open delivers the held whispers in arrival order.
void ChatLogReleaseWhispers();
void ChatLogHoldWhispers();

// Who the players are, from the character client (the start-up installs
// it): a player's id by name (0: unknown) and a player's plain name (null:
// unknown). Without it no player is found.
struct ChatPlayerLookup {
    uint32_t (*findByName)(const char16_t* name) = nullptr;
    const char16_t* (*plainName)(uint32_t playerId) = nullptr;
};
void ChatSetPlayerLookup(const ChatPlayerLookup* lookup);
uint32_t ChatPlayerFindByName(const char16_t* name);
const char16_t* ChatPlayerGetPlainName(uint32_t playerId);

// A test's view of the whisper sound (it plays on the sound engine as well).
using ChatLogSoundWatch = void (*)(uint32_t fileId);
void ChatLogSetSoundWatch(ChatLogSoundWatch watch);

struct ChatLogFake {
    void (*dump)() = nullptr;
};
// The game windows' harness puts its own dump behind ChatLogDump.
void ChatLogSetFake(const ChatLogFake* fake);
