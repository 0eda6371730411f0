// The chat filter: cleans a chat text in place before it is shown. The
// built-in word table censors by filter level; then the player's own word
// list ("ChatFilter.ini" in the user's data folder, re-read when its time
// stamp grows, looked at no more than once a second) and, from level 1 on,
// the login server's (section "ChatFilter" of the message-of-the-day file,
// read once) either blank the whole text (Suppress) or overwrite a matched
// word with hyphens (Censor).
//
// Game context only.
#pragma once

#include <cstdint>

constexpr uint32_t CHAT_FILTER_LEVELS = 4;
constexpr const char16_t* CHAT_FILTER_FILE = u"ChatFilter.ini";
constexpr const char16_t* CHAT_FILTER_SECTION = u"ChatFilter";
// The player's file is looked at again only after more than this.
constexpr uint32_t CHAT_FILTER_CHECK_MS = 999;
// What one file may give: words longer than this are passed over, and keys
// beyond the count are not read.
constexpr uint32_t CHAT_FILTER_WORD_UNITS = 128;
constexpr uint32_t CHAT_FILTER_MAX_WORDS = 4096;

// level: the filter level in use (0 to 3; 0 applies the player's list only).
void ChatFilterText(char16_t* text, uint32_t level);

// Forgets both files' lists (the next call reads them again).
void ChatFilterReset();
