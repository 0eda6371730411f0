// The communication client: the narrow road of chat text between the game
// and the servers. It shows coded texts on chat channels, sends the lines the
// player types to the game server, keeps the last 16 of them (which the game
// server may ask to have handed on to the login server), and maps the status
// codes of chat and friend notices to their string ids.
//
// The lines kept are the player's own typing and may hold a mistyped
// password: they never reach the log, and they go when the game is left and
// whenever the root UI clears them.
//
// Game context only.
#pragma once

#include "game/comm/commuimsg.h"
#include "net/msg/msgdef.h"

#include <cstdint>
#include <string>

constexpr uint32_t COMM_MSG_CHANNEL = 0;
constexpr uint32_t COMM_SENT_LINES = 16;
// A sent line fills at most this many units of message 106, terminator
// included; a longer one is cut.
constexpr uint32_t COMM_SEND_TEXT_UNITS = 138;

// Shows a coded text on a channel (broadcast as UI_MSG_CHAT_MESSAGE) after
// the player ids it names have been resolved to names. A text that is not
// valid coded text is the caller's fault.
void CommCliDisplayText(uint32_t channel, const char16_t* codedText);
// Text from outside (a server, another player) as a literal argument can
// hold: units that coded text keeps for itself become U+FFFD, so that the
// text is shown as it stands and never read as coded text.
std::u16string CommCliLiteral(const char16_t* text);

// Sends a line the player typed to the game server (message 106) and keeps
// it; agentId: the agent a slash command is about (0: none).
void CommCliSendText(const char16_t* text, uint32_t agentId);
// The string id of a chat or friend notice's status code; 0 for a code
// without one.
uint32_t CommCliCodeGetStringId(uint32_t code);
// Forgets the kept lines.
void CommCliClearSentLines();
// The game was left: the kept lines go and the next line takes slot 0.
void CommCliGameDisconnected();

// What turns the player ids inside a shown text into names (the character
// client's; the start-up installs it). Without one the ids stay as they are.
using CommCliNameResolver = const char16_t* (*)(uint32_t playerId);
void CommCliSetNameResolver(CommCliNameResolver resolver);

// The game channel: the tables (added before every game connection) and
// the connection the lines leave on (null: none, nothing is sent).
struct MsgConn;
void CommMsgRegister();
using CommMsgSendFunc = void (*)(MsgConn* conn, uint32_t bytes, const void* record);
void CommCliSetMsgConn(MsgConn* conn, CommMsgSendFunc send);
// The handler of a received id, or null.
MsgHandler CommMsgHandler(uint32_t id);

// UI broadcasts of the game-feature clients (chat, friends, guild) go
// through here, so that a test can watch them without a frame tree.
void CommCliBroadcast(uint32_t msgId, void* msg);
using CommCliBroadcastWatch = void (*)(uint32_t msgId, void* msg);
void CommCliSetBroadcastWatch(CommCliBroadcastWatch watch);

// What a test (or the game windows' harness) puts behind the display and
// send calls; null members answer as the real client. Null removes it.
struct CommCliFake {
    void (*onGameLeft)() = nullptr;
    void (*displayText)(uint32_t channel, const char16_t* codedText) = nullptr;
    void (*sendText)(const char16_t* text, uint32_t agentId) = nullptr;
};
void CommCliSetFake(const CommCliFake* fake);
