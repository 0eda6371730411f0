// The chat edit line's state as the chat window calls it: the lines the
// player sent (browsed with the history keys), the players recently
// whispered with, and the unfinished message and whisper name kept across
// the chat window's re-creation. Until the module itself is built it
// answers as an empty module (no history, no partners, empty fragments);
// tests put a fake behind it with ChatEditSetFake.
//
// Game context only.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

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
