#include "sys/kernel/wait_linux.h"

#include "sys/kernel/sync.h"
#include "sys/time/sysclock.h"

#include <ctime>
#include <poll.h>

KernelDeadline KernelDeadlineFromMs(uint32_t ms) {
    if (ms == SYS_INFINITE)
        return {true, 0};
    return {false, SysClock().monotonicNs() + uint64_t(ms) * 1'000'000ull};
}

int64_t KernelDeadlineSlice(const KernelDeadline& deadline) {
    if (deadline.infinite)
        return -1;
    uint64_t slice = SysClock().waitSliceNs(deadline.ns);
    // A wait of 49 days is the longest the callers can ask for; cap anyway so
    // the value stays positive.
    return slice > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(slice);
}

bool KernelPollReadable(int fd, int64_t sliceNs) {
    pollfd entry{fd, POLLIN, 0};
    int result;
    if (sliceNs < 0) {
        result = ppoll(&entry, 1, nullptr, nullptr);
    } else {
        timespec limit{time_t(sliceNs / 1'000'000'000), long(sliceNs % 1'000'000'000)};
        result = ppoll(&entry, 1, &limit, nullptr);
    }
    return result > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR));
}
