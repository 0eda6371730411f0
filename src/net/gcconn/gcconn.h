// Server connections: the sockets to the login server and the game servers.
//
// This module finds the login server (a host-name lookup, or the address the
// command line fixed), chooses one of its addresses, opens TCP connections
// with the retries each kind gets, and turns the platform's socket notices,
// which come on the socket thread, into events on the game context, where it
// hands them to the owner of each kind of connection: the login connection
// (protocol 3) and the game connection (protocol 0). It knows nothing of
// messages; the owners put their message connection on the socket.
//
// Everything but the socket procedure and the lookup completion runs on the
// game context's thread; those two touch only the registry, under its lock.
#pragma once

#include "base/os/exe/exeaddr.h"

#include <cstdint>

struct IoSocket;

constexpr uint32_t GC_PROTOCOL_GAME = 0;
constexpr uint32_t GC_PROTOCOL_LOGIN = 3;

// Lookup kinds: the login server, and none.
constexpr uint32_t GC_LOOKUP_LOGIN = 0;
constexpr uint32_t GC_LOOKUP_NONE = 1;

// The default server port, also of a login server given by address only.
constexpr uint32_t GC_DEFAULT_PORT = 6112;
// Retries of a failed connect, at once and to the same address.
constexpr uint32_t GC_GAME_RETRIES = 2;
// A remembered login server older than this reads as none.
constexpr uint32_t GC_REMEMBERED_MAX_AGE_SECONDS = 43199;
// The remembered login server in the archive: file 2, stream 2.
constexpr uint32_t GC_REMEMBERED_FILE_ID = 2;
constexpr uint32_t GC_REMEMBERED_STREAM = 2;
constexpr uint32_t GC_REMEMBERED_BYTES = 28;

// Codes of a protocol handler.
constexpr uint32_t GC_CONN_CONNECT_FAILED = 0;
constexpr uint32_t GC_CONN_CONNECTED = 1;     // data: the GcConnectRecord
constexpr uint32_t GC_CONN_CLOSED = 2;
constexpr uint32_t GC_CONN_RELEASED = 3;      // the socket is gone after this call
constexpr uint32_t GC_CONN_DATA = 4;          // data: the received bytes

// Request results of the login status.
constexpr int32_t GC_STATUS_PENDING = -1;
constexpr int32_t GC_STATUS_CONNECT_FAILED = 58;
constexpr int32_t GC_STATUS_NO_ADDRESS = 26;

// The kinds posted to the game context as EVENT_MESSAGE codes; client
// events of the transactions number from 10 up.
constexpr uint32_t GC_EVENT_CONNECT_FAILED = 4;
constexpr uint32_t GC_EVENT_CONNECTED = 5;
constexpr uint32_t GC_EVENT_CLOSED = 6;
constexpr uint32_t GC_EVENT_RELEASE = 7;
constexpr uint32_t GC_EVENT_DATA = 8;
constexpr uint32_t GC_EVENT_LOOKUP_DONE = 9;

// Handed with code 1.
struct GcConnectRecord {
    IoSocket* socket;
    SockAddr address;
    uint32_t protocol;
    uint32_t attemptId;
    uint8_t seed[20];   // the key exchange's seed, fresh from the random pool
};

// (code, socket, byte count, data, the owner's word for this socket, null
// with code 0). For codes 1 and 4, 0 makes this module close the socket.
// The socket belongs to this module: owners never release it.
using GcProtocolHandler = int (*)(uint32_t code, IoSocket* socket, uint32_t bytes, const void* data,
                                  uintptr_t* user);
void GcConnSetHandler(uint32_t protocol, GcProtocolHandler handler);
// Runs after every connection event (the transaction queue).
void GcConnSetQueueProc(void (*proc)());

// On the game context: remembers it and the port, seeds the generator,
// registers the event handler. fqdn ends the login host name with a point.
void GcConnInit(uint32_t port);
void GcConnSetFqdn(bool fqdn);
// A numeric "a.b.c.d[:port]" fixes the login server; anything else clears
// the fixed flag (and the lookup is used). True when fixed.
bool GcSetAuthServer(const char16_t* text);
// Starts the lookup of kind (or, with GC_LOOKUP_NONE, re-arms the current
// one) and connects once addresses are known. True when the kind changed.
bool GcConnSelectLogin(uint32_t kind, const SockAddr* remembered);
// A game-server connection to address with the server port; data (the game
// hello) leaves right after the connect.
void GcConnectGame(const SockAddr* address, const void* data, uint32_t bytes);
void GcConnCloseProtocol(uint32_t protocol);
// Cancels every connect and lookup and closes every socket, then waits until
// the platform has let go of all of them. Safe when never initialised.
void GcConnShutdown();
int32_t GcConnLoginStatus();

// The remembered login server (archive file 2, stream 2, of the default
// archive); false and a cleared address when none or too old.
bool GcGetRememberedLoginServer(SockAddr* address);
void GcRememberLoginServer(const SockAddr* address);
