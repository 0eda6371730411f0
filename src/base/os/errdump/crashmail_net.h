// A minimal blocking TCP client for the crash-report mail. The program's
// socket layer is event-driven and needs a running worker, which a process
// in its fatal path may no longer have; this one needs nothing but the
// kernel.
#pragma once

#include <cstddef>
#include <cstdint>

struct CrashMailNet {
    int fd = -1;
    uint64_t deadlineMs = 0;   // monotonic; every call fails once it has passed
};

uint64_t CrashMailNowMs();
// Every IPv4 address of the host in the resolver's order, tried in turn
// while the connection is refused. False when the lookup gives none, a
// socket cannot be created, or no address takes the connection.
bool CrashMailNetConnect(CrashMailNet* net, const char* host, uint16_t port);
bool CrashMailNetSend(CrashMailNet* net, const void* bytes, size_t count);
// Bytes received; 0 when the peer closed, -1 on an error or the deadline.
long CrashMailNetReceive(CrashMailNet* net, void* bytes, size_t room);
void CrashMailNetClose(CrashMailNet* net);
