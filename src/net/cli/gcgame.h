// The game-server connection: at most one at a time, opened by the play
// request once the login server named a game server, carrying the game
// channel, and left with a goodbye and a close 4 seconds later.
//
// Game context only.
#pragma once

#include "net/cli/gctrans.h"

#include <cstdint>

struct IoSocket;
struct MsgConn;
struct MsgQueue;

constexpr uint32_t GC_GAME_HELLO_BYTES = 64;
constexpr uint32_t GC_GAME_HELLO_WORD = 0x000C0500;
constexpr uint32_t GC_GAME_KEY_BYTES = 16;
constexpr float GC_GAME_GOODBYE_SECONDS = 4.0f;
constexpr uint32_t GC_PING_HISTORY = 10;
constexpr uint32_t GC_PING_MAX_MS = 5000;

// Error codes besides the one a server sends.
constexpr uint32_t GC_GAME_ERROR_NONE = 0;
constexpr uint32_t GC_GAME_ERROR_DISCONNECT = 1;
constexpr uint32_t GC_GAME_ERROR_CONNECT_FAILED = 5;
constexpr uint32_t GC_GAME_ERROR_CLOSED = 7;

// What the play request puts into the game hello.
struct GcGameHello {
    uint32_t w1, w2, w3, w4, w5;
    uint8_t accountKey[GC_GAME_KEY_BYTES];
    uint8_t characterKey[GC_GAME_KEY_BYTES];
};
// The 64 bytes as they leave, little-endian.
void GcGameHelloToBytes(const GcGameHello& hello, uint8_t out[GC_GAME_HELLO_BYTES]);

// The protocol handler of the game sockets (server connections, protocol 0).
int GcGameProtocolHandler(uint32_t code, IoSocket* socket, uint32_t bytes, const void* data, uintptr_t* user);
// A game module's share of the game connection: its rows, added to the game
// channel right after the core's (the shutdown drops the whole channel, and
// the next start adds them all again before any connection holds it), and
// the connection with its send call, handed over once keyed and taken back
// (null) when it goes. Added at start-up, before GcPortalInit; adding one
// twice keeps one.
using GcGameSendFunc = void (*)(MsgConn* conn, uint32_t bytes, const void* record);
struct GcGameModule {
    void (*registerMessages)();
    void (*setConnection)(MsgConn* conn, GcGameSendFunc send);
};
constexpr uint32_t GC_GAME_MODULES_MAX = 16;
void GcGameAddModule(const GcGameModule& module);
// Forgets every module (tests).
void GcGameClearModules();

// The core rows of the game channel and the modules'.
void GcGameRegister();
void GcGameUnregister();
void GcGameSetSendQueue(MsgQueue* queue);

// Called by the play transaction: a pending one is fatal.
void GcGameConnect(uint32_t transId, const uint8_t address[GC_ADDRESS_BYTES], uint32_t bytes, const void* hello);
MsgConn* GcGetGameConnection();
bool GcIsGameConnectPending();
// Whether a game connection is still held, open or leaving (its goodbye
// sent, its close not yet released). The next play waits for it: the old
// connection's close would otherwise be taken for the new one's.
bool GcIsGameConnectionHeld();
uint32_t GcGetGameError();
void GcGameDisconnect();
// The last ping and the average of the non-zero history (0 when none).
void GcGetPing(uint32_t* last, uint32_t* average);
void GcClearPingHistory();
// What core message 12 is answered with: 1000 over the frame time, or 40
// without one (the graphics layer sets it).
void GcGameSetPerformanceProc(uint32_t (*proc)());
