// TCP connections through the platform operations: non-blocking sockets
// whose readiness notices arrive as window messages on the socket thread
// "W9xSock", and a notification procedure per connection that tells its
// owner, on that thread, that the connection came up or failed, that data
// arrived, or that it ended.
//
// Outgoing data is sent at once when the socket takes it and otherwise kept
// in the connection's send buffer until the socket has room. The owner
// reads received data in place, in the connection's receive buffer, and says
// how much of it it consumed; the rest stays at the front for the next
// notification.
#pragma once

#include "base/os/exe/exeaddr.h"

#include <cstdint>

struct IoSocket;

// Notification codes.
constexpr uint32_t IO_SOCKET_NOTIFY_CONNECT_FAILED = 0;   // socket null: the object is already freed
constexpr uint32_t IO_SOCKET_NOTIFY_CONNECTED = 1;
constexpr uint32_t IO_SOCKET_NOTIFY_DISCONNECTED = 2;
constexpr uint32_t IO_SOCKET_NOTIFY_RECEIVED = 4;
constexpr uint32_t IO_SOCKET_NOTIFY_SENT = 5;             // only after IoSocketSendNotify

// Codes 0 and 1.
struct IoSocketConnectInfo {
    uintptr_t argument;   // the owner's, as given to IoSocketConnect
    uint32_t reserved;    // 0
    uint8_t zero[24];
    SockAddr peer;        // the peer's address once connected
    uint32_t firstByte;   // the first byte of the initial data, 0 without any
};

// Code 4. The procedure sets consumed to the bytes it used (0 on entry);
// those leave the front of the buffer, the rest waits for more data.
struct IoSocketReceiveInfo {
    uintptr_t reserved0;
    uint32_t reserved1;
    uint8_t* data;
    uint32_t bytes;
    uint32_t consumed;
};

// Code 5.
struct IoSocketSentInfo {
    uintptr_t argument;
    uint32_t reserved0;
    const void* data;
    uint32_t bytes;
    uint32_t reserved1;
};

// Called on the socket thread without locks: (the socket, or null for code
// 0; the code; the code's information; the connection's user data, which
// the owner may set). Non-zero keeps the connection: 0 for code 1 or 4
// ends it (code 2 follows).
using IoSocketNotifyProc = uint32_t (*)(IoSocket* socket, uint32_t code, void* info, uintptr_t* userData);

// The receive buffer. An owner that leaves it full without consuming
// anything (it waits for a message larger than the buffer) gets a larger
// one, up to IO_SOCKET_RECEIVE_MAX bytes; beyond that the connection ends,
// and the log says why.
constexpr uint32_t IO_SOCKET_RECEIVE_BYTES = 2920;
constexpr uint32_t IO_SOCKET_RECEIVE_MAX = 256 * 1024;
// Bytes waiting in a send buffer beyond this end the connection (a peer
// that stops reading must not make it grow without end), with a log line.
constexpr uint32_t IO_SOCKET_SEND_LIMIT = 1024 * 1024;

// Starts a connection to address. *connectionId receives its id (never 0).
// Initial data is kept and goes out as soon as the connection is up. Buffer
// sizes other than 0 set the socket's own buffers. Returns 0 or the socket
// library's error of the connect call, normally SYS_WSAEWOULDBLOCK; the
// outcome comes as code 1 or 0 in either case.
uint32_t IoSocketConnect(uint32_t* connectionId, const SockAddr* address, IoSocketNotifyProc notifyProc,
                         uintptr_t argument, const void* data, uint32_t bytes, uint32_t sendBufferBytes,
                         uint32_t receiveBufferBytes);
// Ends the attempt with that id (0: every connection of notifyProc) with
// code 0 unless it is connected by the time the socket thread looks.
void IoSocketCancelConnect(IoSocketNotifyProc notifyProc, uint32_t connectionId);
// 0 when the connection has ended (or its send buffer is over the limit),
// else 1: sent, or kept to be sent.
uint32_t IoSocketSend(IoSocket* socket, const void* data, uint32_t bytes);
// IoSocketSend, then code 5 with argument once the socket thread gets to it.
// Nothing in the client calls it.
uint32_t IoSocketSendNotify(IoSocket* socket, const void* data, uint32_t bytes, uintptr_t argument);
// Shuts the connection down both ways; code 2 follows (postClose posts the
// close notice at once).
void IoSocketClose(IoSocket* socket, uint32_t postClose);
// Frees the connection, once code 2 came: the socket thread is then done
// with it.
void IoSocketRelease(IoSocket* socket);
// The no-delay option becomes (value == 0).
void IoSocketSetOption(IoSocket* socket, uint32_t value);
