// The crash-report mail's connection: the socket stand-in's blocking calls,
// each bounded by the mail's deadline through the socket's time-outs. The
// program's own socket layer is event-driven and needs a running worker,
// which a process in its fatal path may no longer have; these calls need
// nothing but the calling thread.
#pragma once

#include "sys/winsock/winsock.h"

#include <cstddef>
#include <cstdint>

struct CrashMailNet {
    SysSocket socket = SYS_INVALID_SOCKET;
    bool started = false;      // sockets started: CrashMailNetClose cleans up
    uint64_t deadlineMs = 0;   // CrashMailNowMs; every call fails once it has passed
};

uint64_t CrashMailNowMs();
// Starts sockets version 1.1 (nothing else will do), then tries every
// address of the host in the resolver's order while the connection is
// refused. False when the lookup gives none, a socket cannot be made, or
// no address takes the connection; CrashMailNetClose ends it either way.
bool CrashMailNetConnect(CrashMailNet* net, const char* host, uint16_t port);
bool CrashMailNetSend(CrashMailNet* net, const void* bytes, size_t count);
// Bytes received; 0 when the peer closed, -1 on an error or the deadline.
long CrashMailNetReceive(CrashMailNet* net, void* bytes, size_t room);
void CrashMailNetClose(CrashMailNet* net);
