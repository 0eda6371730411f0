// The chat edit line's state as the chat window calls it: the lines the
// player sent (browsed with the history keys), the players recently
// whispered with, and the unfinished message and whisper name kept across
// the chat window's re-creation, and the set of player names offered for
// completion (whisper partners, party members, friends and guild members).
// The game windows' harness puts a fake behind it with ChatEditSetFake.
//
// Game context only.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t CHAT_EDIT_HISTORY_LINES = 50;
constexpr uint32_t CHAT_EDIT_WHISPER_PARTNERS = 8;
// Partner names are compared over at most this many units.
constexpr uint32_t CHAT_EDIT_NAME_CHARS = 20;
// The coded text each name of the set is (the name its literal argument).
constexpr uint32_t CHAT_EDIT_NAME_STRING = 8;

// The chat log's creation starts the state afresh (no lines, no partners,
// empty fragments, the client-event handler in place); its destruction ends
// it.
void ChatEditStart();
void ChatEditStop();
// While the game view exists: only then are partners recorded and the name
// set rebuilt.
void ChatEditEnable();
void ChatEditDisable();
// Rebuilds the name set (the root UI calls it on guild and roster changes).
void ChatEditRefreshNames();

// A line the player sent (not empty).
void ChatEditHistoryAdd(const char16_t* line);
// One line older / newer than the browse cursor's: the line to show, or
// null.
const char16_t* ChatEditHistoryOlder();
const char16_t* ChatEditHistoryNewer();
// The next Older starts at the newest line again.
void ChatEditHistoryReset();
// A player was whispered with; the most recent partner, or null.
void ChatEditWhisperNameAdd(const char16_t* name);
const char16_t* ChatEditGetLastWhisperName();
// The unfinished texts, with whether their edit had the focus: copied out
// with their terminator, and kept as copies.
void ChatEditGetMessageFragment(TArray<char16_t>* text, uint32_t* hadFocus);
void ChatEditSetMessageFragment(const char16_t* text, uint32_t hadFocus);
void ChatEditGetWhisperNameFragment(TArray<char16_t>* text, uint32_t* hadFocus);
void ChatEditSetWhisperNameFragment(const char16_t* text, uint32_t hadFocus);
// The known player names (whisper partners, party, friends, guild) as coded
// texts one after another, each with its terminator; copied out.
void ChatEditGetNameSet(TArray<char16_t>* names);
// Broadcast when the set changes; the record is the set (a
// TArray<char16_t>; the chat window calls it UI_MSG_CHAT_NAME_SET).
constexpr uint32_t UI_MSG_CHAT_NAMES_CHANGED = 0x1000007D;

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake. The fragment calls take which: 0
// the message, 1 the whisper name; get returns the kept text.
struct ChatEditFake {
    void (*historyAdd)(const char16_t* line) = nullptr;
    const char16_t* (*historyOlder)() = nullptr;
    const char16_t* (*historyNewer)() = nullptr;
    void (*historyReset)() = nullptr;
    void (*whisperNameAdd)(const char16_t* name) = nullptr;
    const char16_t* (*getLastWhisperName)() = nullptr;
    const char16_t* (*getFragment)(uint32_t which, uint32_t* hadFocus) = nullptr;
    void (*setFragment)(uint32_t which, const char16_t* text, uint32_t hadFocus) = nullptr;
    // The set's units and their count (terminators included).
    const char16_t* (*getNameSet)(uint32_t* units) = nullptr;
};
void ChatEditSetFake(const ChatEditFake* fake);
