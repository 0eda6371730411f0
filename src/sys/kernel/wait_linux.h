// Inside sys/kernel only: the deadline arithmetic every timed wait shares.
#pragma once

#include <cstdint>

// A wait's end on the installed clock's monotonic time.
struct KernelDeadline {
    bool infinite;
    uint64_t ns;
};

KernelDeadline KernelDeadlineFromMs(uint32_t ms);

// How long the next block may last: -1 without limit, 0 when the deadline
// has passed (the fake clock answers 0 at once, after moving its time to the
// deadline), else nanoseconds.
int64_t KernelDeadlineSlice(const KernelDeadline& deadline);

// Blocks until fd is readable or sliceNs (-1: no limit) has passed; true
// when it is readable. Interrupted waits count as not readable.
bool KernelPollReadable(int fd, int64_t sliceNs);
