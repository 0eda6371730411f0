// The system calls of the socket stand-in, as one replaceable table.
//
// Every socket call that reaches the kernel goes through here, so that a
// test can put a shim in front of the real calls (sys/winsock/winsock_fault_testing.h)
// and make any of them fail. Only the stand-in and its test shims include
// this header.
//
// Results are >= 0 on success and -errno on failure; interrupted calls are
// retried inside, never reported. Addresses are IPv4, network order.
#pragma once

#include <cstddef>
#include <cstdint>

struct SysWsaOps {
    int (*socket)();                                              // a TCP stream socket, close-on-exec
    int (*connect)(int fd, uint32_t address, uint16_t port);
    int64_t (*send)(int fd, const void* data, size_t bytes);      // never raises SIGPIPE
    int64_t (*recv)(int fd, void* buffer, size_t bytes);
    int (*shutdown)(int fd, int how);                             // SHUT_RD, SHUT_WR, SHUT_RDWR
    int (*close)(int fd);
    // Linux level and name; the send and receive time-outs in milliseconds.
    int (*setOption)(int fd, int level, int name, int value);
    int (*getOption)(int fd, int level, int name, int* value);
    int (*peerName)(int fd, uint32_t* address, uint16_t* port);
    int (*bytesReadable)(int fd, uint32_t* bytes);
    int (*setNonBlocking)(int fd, bool nonBlocking);
    int (*connecting)(int fd);   // 1 while a connection attempt is under way, else 0
};

// Installs a table and returns the one it replaces; null restores the real
// calls. Shims forward to SysWsaRealOps() or to the table they replaced.
const SysWsaOps* SysWsaInstallOps(const SysWsaOps* ops);
const SysWsaOps& SysWsaRealOps();
const SysWsaOps& SysWsaCurrentOps();
