// The UI message the communication client broadcasts for every line shown
// in the chat, with its record. The record is valid only during the
// broadcast.
#pragma once

#include <cstdint>

// A coded text shown on a chat channel (a comm type: 7 the error popup, 10
// the client's own notices, 14 whispers).
constexpr uint32_t UI_MSG_CHAT_MESSAGE = 0x1000007E;
struct UiMsgChatMessage {
    uint32_t channel;
    const char16_t* codedText;
};
