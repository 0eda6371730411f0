/*
 * Gives the caller blocking TCP calls that share one absolute deadline. Before each connect, send
 * and receive, Limit turns the time still left into a socket time-out, so many short waits draw on
 * the same limit. The caller has to set deadlineMs first, because its default of 0 counts as
 * already passed, and has to call CrashMailNetClose after a failure too.
 */
#include "base/os/errdump/crashmail_net.h"

#include "sys/time/sysclock.h"

#include <climits>
#include <cstring>

namespace {

constexpr uint16_t SOCKETS_1_1 = 0x0101;

// Bounds the next blocking call by what is left of the deadline; false when
// nothing is (a time-out of 0 would wait for ever).
bool Limit(const CrashMailNet* net, int option) {
    const uint64_t now = CrashMailNowMs();
    if (now >= net->deadlineMs)
        return false;
    const uint64_t left = net->deadlineMs - now;
    // Clamped before the cast, since more than 2147483647 ms doesn't fit the signed value.
    const int32_t ms = left > INT32_MAX ? INT32_MAX : int32_t(left);
    return SysSetSockOpt(net->socket, SYS_SOL_SOCKET, option, &ms, sizeof ms) == 0;
}

}  // namespace

uint64_t CrashMailNowMs() {
    // At 10,000,000 ticks a second this gives 10,000 ticks per millisecond; below 1,000 it gives
    // 0, hence the divisor of 1.
    const uint64_t perMs = uint64_t(SysQueryPerformanceFrequency()) / 1000;
    return uint64_t(SysQueryPerformanceCounter()) / (perMs ? perMs : 1);
}

bool CrashMailNetConnect(CrashMailNet* net, const char* host, uint16_t port) {
    SysWsaData data;
    if (SysWsaStartup(SOCKETS_1_1, &data) != 0)
        return false;
    // Set before the version check, so that a refused version still gets its matching cleanup.
    net->started = true;
    if (data.version != SOCKETS_1_1)
        return false;
    const SysHostEnt* entry = SysGetHostByName(host);
    if (!entry || entry->h_addrtype != SYS_AF_INET || entry->h_length != 4)
        return false;
    for (char** address = entry->h_addr_list; *address; ++address) {
        SysSockAddrIn to{};
        to.sin_family = SYS_AF_INET;
        to.sin_port = SysHtons(port);
        std::memcpy(&to.sin_addr.s_addr, *address, 4);
        net->socket = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
        if (net->socket == SYS_INVALID_SOCKET)
            return false;
        // A blocking connect waits as long as the send time-out.
        if (!Limit(net, SYS_SO_SNDTIMEO))
            return false;
        if (SysConnect(net->socket, reinterpret_cast<const SysSockAddr*>(&to), sizeof to) == 0)
            return true;
        // Read before the close, which may change the last error.
        const uint32_t error = SysWsaGetLastError();
        SysCloseSocket(net->socket);
        // Keeps CrashMailNetClose from closing the same socket twice.
        net->socket = SYS_INVALID_SOCKET;
        if (error != SYS_WSAECONNREFUSED)
            return false;
    }
    return false;
}

bool CrashMailNetSend(CrashMailNet* net, const void* bytes, size_t count) {
    const char* at = static_cast<const char*>(bytes);
    // A send may take only part of the bytes; the rest goes round again under a newly computed
    // time-out.
    while (count) {
        if (!Limit(net, SYS_SO_SNDTIMEO))
            return false;
        const int piece = count > size_t(INT_MAX) ? INT_MAX : int(count);
        const int sent = SysSend(net->socket, at, piece, 0);
        if (sent <= 0)
            return false;
        at += sent;
        count -= size_t(sent);
    }
    return true;
}

long CrashMailNetReceive(CrashMailNet* net, void* bytes, size_t room) {
    if (!Limit(net, SYS_SO_RCVTIMEO))
        return -1;
    const int got = SysRecv(net->socket, bytes, room > size_t(INT_MAX) ? INT_MAX : int(room), 0);
    return got == SYS_SOCKET_ERROR ? -1 : long(got);
}

void CrashMailNetClose(CrashMailNet* net) {
    if (net->socket != SYS_INVALID_SOCKET)
        SysCloseSocket(net->socket);
    net->socket = SYS_INVALID_SOCKET;
    if (net->started)
        SysWsaCleanup();
    net->started = false;
}
