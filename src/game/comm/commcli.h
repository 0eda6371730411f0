// The communication client as the other game modules and the game windows
// call it: the lines shown in the chat and the lines the player sends.
// Until the module itself is built it answers as an empty module (nothing
// shown, nothing sent, nothing to reset); tests put a fake behind it with
// CommCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// The game was left: its text slots go.
void CommCliOnGameLeft();
// Shows a coded text in the chat on a channel (broadcast as
// UI_MSG_CHAT_MESSAGE).
void CommCliDisplayText(uint32_t channel, const char16_t* codedText);
// Sends a line the player typed to the game server; agentId: the agent it
// is about (0: none).
void CommCliSendText(const char16_t* text, uint32_t agentId);

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct CommCliFake {
    void (*onGameLeft)() = nullptr;
    void (*displayText)(uint32_t channel, const char16_t* codedText) = nullptr;
    void (*sendText)(const char16_t* text, uint32_t agentId) = nullptr;
};
void CommCliSetFake(const CommCliFake* fake);
