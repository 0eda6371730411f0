// Sockets of the platform (version 1.1 of the socket library): IPv4 TCP
// streams, readiness notices delivered as window messages, and host-name
// lookups, blocking or answered by a window message.
//
// Sockets are real: a socket is a Linux descriptor. A socket starts
// blocking; SysWsaAsyncSelect makes it non-blocking and has its notices
// posted to a window, watched inside the message wait of the window's thread
// (sys/user/user_backend.h):
//   SYS_FD_CONNECT  once, when a connection attempt ends (with its error);
//   SYS_FD_WRITE    after the connection is up, and then only after a send
//                   that would block, once there is room again;
//   SYS_FD_READ     while data waits, again after each SysRecv;
//   SYS_FD_CLOSE    once, when the peer ended the stream (or it broke) and
//                   nothing is left to read: a read notice always comes
//                   first for data that arrived before the end.
// The message is (message, socket, event | error << 16).
//
// Failing calls return their failure value (SYS_SOCKET_ERROR,
// SYS_INVALID_SOCKET, null) and leave the reason, one of the SYS_WSAE*
// numbers, in the calling thread's last error (sys/kernel/lasterror.h), which
// SysWsaGetLastError reads. Every call other than SysWsaStartup needs a
// started library (SYS_WSANOTINITIALISED otherwise).
#pragma once

#include <cstdint>

struct SysHwndTag;
using SysHwnd = SysHwndTag*;

// ---------------------------------------------------------------------------
// Errors

constexpr uint32_t SYS_WSAEINTR = 10004;
constexpr uint32_t SYS_WSAEBADF = 10009;
constexpr uint32_t SYS_WSAEACCES = 10013;
constexpr uint32_t SYS_WSAEFAULT = 10014;
constexpr uint32_t SYS_WSAEINVAL = 10022;
constexpr uint32_t SYS_WSAEMFILE = 10024;
constexpr uint32_t SYS_WSAEWOULDBLOCK = 10035;   // also: a connection attempt under way
constexpr uint32_t SYS_WSAEINPROGRESS = 10036;
constexpr uint32_t SYS_WSAEALREADY = 10037;
constexpr uint32_t SYS_WSAENOTSOCK = 10038;
constexpr uint32_t SYS_WSAEMSGSIZE = 10040;
constexpr uint32_t SYS_WSAEPROTONOSUPPORT = 10043;
constexpr uint32_t SYS_WSAESOCKTNOSUPPORT = 10044;
constexpr uint32_t SYS_WSAEOPNOTSUPP = 10045;
constexpr uint32_t SYS_WSAEAFNOSUPPORT = 10047;
constexpr uint32_t SYS_WSAEADDRINUSE = 10048;
constexpr uint32_t SYS_WSAEADDRNOTAVAIL = 10049;
constexpr uint32_t SYS_WSAENETDOWN = 10050;
constexpr uint32_t SYS_WSAENETUNREACH = 10051;
constexpr uint32_t SYS_WSAECONNABORTED = 10053;
constexpr uint32_t SYS_WSAECONNRESET = 10054;
constexpr uint32_t SYS_WSAENOBUFS = 10055;
constexpr uint32_t SYS_WSAEISCONN = 10056;
constexpr uint32_t SYS_WSAENOTCONN = 10057;
constexpr uint32_t SYS_WSAESHUTDOWN = 10058;
constexpr uint32_t SYS_WSAETIMEDOUT = 10060;
constexpr uint32_t SYS_WSAECONNREFUSED = 10061;
constexpr uint32_t SYS_WSAEHOSTUNREACH = 10065;
constexpr uint32_t SYS_WSAVERNOTSUPPORTED = 10092;
constexpr uint32_t SYS_WSANOTINITIALISED = 10093;
constexpr uint32_t SYS_WSAHOST_NOT_FOUND = 11001;
constexpr uint32_t SYS_WSATRY_AGAIN = 11002;
constexpr uint32_t SYS_WSANO_RECOVERY = 11003;
constexpr uint32_t SYS_WSANO_DATA = 11004;   // the name exists but has no IPv4 address

// The number for an errno value of a socket call; 10050 (network down) for
// one without a counterpart.
uint32_t SysWsaErrorFromErrno(int err);

// ---------------------------------------------------------------------------
// Start-up

constexpr uint16_t SYS_WSA_VERSION_1_1 = 0x0101;   // major in the low byte
constexpr uint16_t SYS_WSA_VERSION_2_2 = 0x0202;

struct SysWsaData {
    uint16_t version;       // the version granted: the one asked for
    uint16_t highVersion;   // the highest there is, 2.2
    char description[257];
    char systemStatus[129];
};

// Counts starts; each needs its SysWsaCleanup. Grants any version from 1.1
// to 2.2 as asked (a higher one gets 2.2); below 1.1 fails. Returns 0 or
// the error (SYS_WSAVERNOTSUPPORTED); the last error is not set.
int SysWsaStartup(uint16_t version, SysWsaData* data);
// 0, or SYS_SOCKET_ERROR when the library was not started. The last one
// ends the lookups still under way (they post nothing more); sockets stay
// open until closed.
int SysWsaCleanup();
uint32_t SysWsaGetLastError();

// ---------------------------------------------------------------------------
// Addresses (network byte order where the socket library has it)

constexpr uint16_t SYS_AF_INET = 2;
constexpr int SYS_SOCK_STREAM = 1;
constexpr int SYS_IPPROTO_TCP = 6;
constexpr uint32_t SYS_INADDR_LOOPBACK = 0x7F000001;   // host order
constexpr uint32_t SYS_INADDR_NONE = 0xFFFFFFFF;

struct SysInAddr {
    uint32_t s_addr;   // network order
};

// The IPv4 socket address, 16 bytes.
struct SysSockAddrIn {
    uint16_t sin_family;   // SYS_AF_INET
    uint16_t sin_port;     // network order
    SysInAddr sin_addr;
    uint8_t sin_zero[8];
};
static_assert(sizeof(SysSockAddrIn) == 16, "the IPv4 socket address has 16 bytes");

// A socket address of any family, as calls take it.
struct SysSockAddr {
    uint16_t sa_family;
    uint8_t sa_data[14];
};

uint16_t SysHtons(uint16_t value);
uint16_t SysNtohs(uint16_t value);
uint32_t SysHtonl(uint32_t value);
uint32_t SysNtohl(uint32_t value);

// The dotted form "a.b.c.d", in a buffer of the calling thread that the
// next call overwrites.
const char* SysInetNtoa(SysInAddr address);

// ---------------------------------------------------------------------------
// Sockets

using SysSocket = uintptr_t;
constexpr SysSocket SYS_INVALID_SOCKET = ~uintptr_t(0);
constexpr int SYS_SOCKET_ERROR = -1;

// Only IPv4 streams: family SYS_AF_INET, type SYS_SOCK_STREAM, protocol 0
// or SYS_IPPROTO_TCP.
SysSocket SysCreateSocket(int family, int type, int protocol);
// Closes the socket; its notices stop (a notice already posted may still
// arrive with the old number, which a new socket may then carry).
int SysCloseSocket(SysSocket s);

// Blocking: waits until connected or refused. Non-blocking: fails with
// SYS_WSAEWOULDBLOCK while the attempt goes on; SYS_FD_CONNECT tells how it
// ended.
int SysConnect(SysSocket s, const SysSockAddr* address, int addressBytes);
// Sends what fits; returns the bytes taken (blocking: all of them). A peer
// that is gone gives SYS_WSAECONNRESET or SYS_WSAESHUTDOWN, never a signal.
int SysSend(SysSocket s, const void* data, int bytes, int flags);
// Returns the bytes received, 0 when the peer ended the stream.
int SysRecv(SysSocket s, void* buffer, int bytes, int flags);

constexpr int SYS_SD_RECEIVE = 0;
constexpr int SYS_SD_SEND = 1;
constexpr int SYS_SD_BOTH = 2;
// Also wakes a blocking receive of another thread.
int SysShutdown(SysSocket s, int how);

constexpr int SYS_SOL_SOCKET = 0xFFFF;
constexpr int SYS_SO_SNDBUF = 0x1001;
constexpr int SYS_SO_RCVBUF = 0x1002;
constexpr int SYS_SO_SNDTIMEO = 0x1005;   // milliseconds a blocking call may wait (0: for ever);
constexpr int SYS_SO_RCVTIMEO = 0x1006;   // it then fails with SYS_WSAETIMEDOUT
constexpr int SYS_SO_ERROR = 0x1007;   // read only; reading clears it
constexpr int SYS_TCP_NODELAY = 0x0001; // level SYS_IPPROTO_TCP
// Values are 32-bit integers (4 bytes).
int SysSetSockOpt(SysSocket s, int level, int name, const void* value, int valueBytes);
int SysGetSockOpt(SysSocket s, int level, int name, void* value, int* valueBytes);

// The connected peer's address; SYS_WSAENOTCONN while there is none.
int SysGetPeerName(SysSocket s, SysSockAddr* address, int* addressBytes);

constexpr uint32_t SYS_FIONBIO = 0x8004667E;   // *argument non-zero: non-blocking
constexpr uint32_t SYS_FIONREAD = 0x4004667F;  // *argument: bytes waiting to be read
int SysIoctlSocket(SysSocket s, uint32_t command, uint32_t* argument);

// ---------------------------------------------------------------------------
// Notices as window messages

constexpr int32_t SYS_FD_READ = 0x01;
constexpr int32_t SYS_FD_WRITE = 0x02;
constexpr int32_t SYS_FD_OOB = 0x04;
constexpr int32_t SYS_FD_ACCEPT = 0x08;
constexpr int32_t SYS_FD_CONNECT = 0x10;
constexpr int32_t SYS_FD_CLOSE = 0x20;

inline uint32_t SysWsaGetSelectEvent(intptr_t lParam) { return uint32_t(lParam) & 0xFFFF; }
inline uint32_t SysWsaGetSelectError(intptr_t lParam) { return (uint32_t(lParam) >> 16) & 0xFFFF; }

// Sends the notices of events to window as message (from any thread; the
// window's thread must have a message queue), replacing an earlier choice,
// and makes the socket non-blocking. Events and message 0 stop the notices
// (the socket stays non-blocking). Conditions already true are noticed at
// once.
int SysWsaAsyncSelect(SysSocket s, SysHwnd window, uint32_t message, int32_t events);

// ---------------------------------------------------------------------------
// Host names

// A host entry, written into the caller's buffer by the lookups: the
// pointers point into that buffer.
struct SysHostEnt {
    char* h_name;
    char** h_aliases;     // none: the list is empty
    int16_t h_addrtype;   // SYS_AF_INET
    int16_t h_length;     // 4
    char** h_addr_list;   // null-terminated; each names 4 bytes in network order
};

constexpr uint32_t SYS_MAXGETHOSTSTRUCT = 1024;

// The result of the calling thread's blocking lookup, valid until its next
// lookup; null on failure.
SysHostEnt* SysGetHostByName(const char* name);
// This machine's host name.
int SysGetHostName(char* name, int nameBytes);

using SysWsaAsyncHandle = uintptr_t;
inline uint32_t SysWsaGetAsyncError(intptr_t lParam) { return (uint32_t(lParam) >> 16) & 0xFFFF; }
inline uint32_t SysWsaGetAsyncBuflen(intptr_t lParam) { return uint32_t(lParam) & 0xFFFF; }

// Starts a lookup of name on the library's lookup thread and returns its
// handle (never 0), or 0 when it cannot start. When it ends, the host entry
// is in buffer and (message, handle, bytes | error << 16) is posted to
// window; a buffer too small gives SYS_WSAENOBUFS. The buffer must stay
// until then, or until a successful cancel.
SysWsaAsyncHandle SysWsaAsyncGetHostByName(SysHwnd window, uint32_t message, const char* name, char* buffer,
                                           int bufferBytes);
// Cancels a lookup that has not ended: no message follows and the buffer is
// not written any more. A lookup already ended (its message may be on its
// way) or unknown fails with SYS_WSAEALREADY or SYS_WSAEINVAL.
int SysWsaCancelAsyncRequest(SysWsaAsyncHandle handle);

// What answers the lookups: writes up to maxAddresses IPv4 addresses
// (network order) of name, sets *count and returns 0, or returns the error
// (SYS_WSAHOST_NOT_FOUND, SYS_WSANO_DATA, SYS_WSATRY_AGAIN, ...). Called on
// the lookup thread for the asynchronous lookups and on the caller's thread
// for SysGetHostByName; it may block. The default asks the system's resolver
// for IPv4 addresses only.
using SysWsaResolver = uint32_t (*)(const char* name, uint32_t* addresses, uint32_t maxAddresses,
                                    uint32_t* count);
// Installs a resolver (null: the system's) and returns the previous one.
// Tests map names to loopback through it: only loopback exists there.
SysWsaResolver SysWsaSetResolver(SysWsaResolver resolver);
