// The chat log's calls that the chat window makes: which channels the
// player hid (each hidden by a preference flag), the name cut out of a chat
// text, and the dump of the kept lines. Until the log's ring itself is built
// the dump does nothing; tests put a fake behind it with ChatLogSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// Chat channels (comm types) 0 to 14; COMM_TYPES itself means none.
constexpr uint32_t COMM_TYPES = 15;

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

// Writes the kept lines to a new dump file.
void ChatLogDump();

struct ChatLogFake {
    void (*dump)() = nullptr;
};
void ChatLogSetFake(const ChatLogFake* fake);
