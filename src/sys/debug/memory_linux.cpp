#include "sys/debug/debug_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The kernel reads for us: a range that is not there makes the call fail or
// stop short instead of faulting. Raw system calls, so that no interceptor
// of a sanitizer stands in between.
std::atomic<bool> s_noVmRead{false};

ssize_t VmRead(void* to, const void* from, size_t bytes) {
    struct iovec local = {to, bytes};
    struct iovec remote = {const_cast<void*>(from), bytes};
    return syscall(SYS_process_vm_readv, syscall(SYS_getpid), &local, 1ul, &remote, 1ul, 0ul);
}

// Where reading our own memory through the kernel is refused (a sandbox that
// forbids it), a pipe does the same: write() fails with EFAULT on a range
// that is not there. One pipe per call, so that threads never share one.
size_t PipeCopy(uint8_t* to, uintptr_t from, size_t bytes) {
    int fds[2];
    if (syscall(SYS_pipe2, fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return 0;
    size_t done = 0;
    while (done < bytes) {
        // A pipe holds at least a page; copy a page at a time so that a
        // write never blocks or half-succeeds across a hole.
        uintptr_t at = from + done;
        size_t piece = 4096 - (at & 4095);
        if (piece > bytes - done)
            piece = bytes - done;
        ssize_t n = syscall(SYS_write, fds[1], reinterpret_cast<const void*>(at), piece);
        if (n <= 0)
            break;
        ssize_t r = syscall(SYS_read, fds[0], to + done, size_t(n));
        if (r != n)
            break;
        done += size_t(n);
        if (size_t(n) < piece)
            break;
    }
    syscall(SYS_close, fds[0]);
    syscall(SYS_close, fds[1]);
    return done;
}

// Ranges are read as (start, size) pairs that a signal handler may see half
// written: registering fills size after claiming a slot, unregistering
// clears size first. A reader that catches a slot mid-change blanks too
// much or misses a range that is only now being registered, never worse.
struct SecretSlot {
    std::atomic<uintptr_t> start{0};
    std::atomic<size_t> size{0};
};
SecretSlot s_secrets[SYS_DEBUG_MAX_SECRETS];

}  // namespace

size_t SysDebugRawCopy(void* to, const void* from, size_t bytes) {
    if (bytes == 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(to);
    uintptr_t at = reinterpret_cast<uintptr_t>(from);
    if (at + bytes < at)
        bytes = ~uintptr_t(0) - at;
    if (s_noVmRead.load(std::memory_order_relaxed))
        return PipeCopy(out, at, bytes);
    size_t done = 0;
    while (done < bytes) {
        ssize_t n = VmRead(out + done, reinterpret_cast<const void*>(at + done), bytes - done);
        if (n < 0) {
            int error = errno;
            if (error == EPERM || error == ENOSYS || error == EACCES) {
                s_noVmRead.store(true, std::memory_order_relaxed);
                return done + PipeCopy(out + done, at + done, bytes - done);
            }
            if (error == EINTR)
                continue;
            break;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}

void SysDebugUsePipeReads(bool on) {
    s_noVmRead.store(on, std::memory_order_relaxed);
}

void SysDebugBlankSecrets(void* to, uintptr_t from, size_t bytes) {
    uint8_t* out = static_cast<uint8_t*>(to);
    uintptr_t end = from + bytes;
    for (SecretSlot& slot : s_secrets) {
        uintptr_t start = slot.start.load(std::memory_order_acquire);
        size_t size = slot.size.load(std::memory_order_acquire);
        if (start == 0 || size == 0)
            continue;
        uintptr_t stop = start + size < start ? ~uintptr_t(0) : start + size;
        uintptr_t lo = start > from ? start : from;
        uintptr_t hi = stop < end ? stop : end;
        // Plain stores: memset may be an interceptor of a sanitizer.
        for (uintptr_t p = lo; p < hi; ++p)
            out[p - from] = 0;
    }
}

bool SysDebugIsReadable(const void* address, size_t bytes) {
    uint8_t scratch[256];
    const uint8_t* at = static_cast<const uint8_t*>(address);
    while (bytes > 0) {
        size_t piece = bytes < sizeof(scratch) ? bytes : sizeof(scratch);
        if (SysDebugRawCopy(scratch, at, piece) != piece)
            return false;
        at += piece;
        bytes -= piece;
    }
    return true;
}

size_t SysDebugSafeCopy(void* to, const void* from, size_t bytes) {
    size_t copied = SysDebugRawCopy(to, from, bytes);
    SysDebugBlankSecrets(to, reinterpret_cast<uintptr_t>(from), copied);
    return copied;
}

bool SysDebugRegisterSecret(const void* address, size_t bytes) {
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    if (start == 0 || bytes == 0)
        return false;
    for (SecretSlot& slot : s_secrets) {
        uintptr_t expected = 0;
        if (slot.start.compare_exchange_strong(expected, start, std::memory_order_acq_rel)) {
            slot.size.store(bytes, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void SysDebugUnregisterSecret(const void* address) {
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    if (start == 0)
        return;
    for (SecretSlot& slot : s_secrets) {
        if (slot.start.load(std::memory_order_acquire) == start) {
            slot.size.store(0, std::memory_order_release);
            uintptr_t expected = start;
            if (slot.start.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
                return;
        }
    }
}
