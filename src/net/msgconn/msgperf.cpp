// The traffic counters behind the network graph: per direction, the running
// byte total at the end of each of the last eight 512-ms slots.
#include "net/msgconn/msgconn.h"

#include "base/rtl/mem/lock.h"
#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"

#include <atomic>

namespace {

constexpr uint32_t SLOTS = 8;
// Clearing the low nine bits rounds a time down to its 512-ms slot, so 1300 becomes 1024.
constexpr uint32_t SLOT_MASK = ~uint32_t(511);
constexpr uint32_t WINDOW_MS = 4096;

// The total is cumulative: it carries on from the slot before, so traffic between two slots is the
// difference of their totals.
struct Slot {
    std::atomic<uint32_t> start{0};
    std::atomic<uint32_t> total{0};
};

struct Table {
    std::atomic<uint32_t> current{0};
    Slot slots[SLOTS];
};

Table s_tables[2];

Lock* PerfLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

}  // namespace

void MsgPerfAdd(uint32_t counter, uint32_t bytes) {
    ASSERT_MSG(counter < 2, "counter < arrsize(s_tables)");
    Table& table = s_tables[counter];
    const uint32_t now = TimeGetMs() & SLOT_MASK;
    Slot* slot = &table.slots[table.current.load(std::memory_order_acquire)];
    // Only the first add in a new slot takes the lock; later adds in that slot go straight to the
    // atomic add.
    if (slot->start.load(std::memory_order_acquire) != now) {
        LockHold hold(PerfLock());
        slot = &table.slots[table.current.load(std::memory_order_relaxed)];
        // Another thread may have stepped already.
        if (slot->start.load(std::memory_order_relaxed) != now) {
            const uint32_t next = (table.current.load(std::memory_order_relaxed) + 1) % SLOTS;
            Slot* fresh = &table.slots[next];
            // The fresh slot gets its total and start before its index is published, so a thread
            // that acquires the new index finds both filled in.
            fresh->total.store(slot->total.load(std::memory_order_relaxed), std::memory_order_relaxed);
            fresh->start.store(now, std::memory_order_release);
            table.current.store(next, std::memory_order_release);
            slot = fresh;
        }
    }
    slot->total.fetch_add(bytes, std::memory_order_relaxed);
}

uint32_t MsgPerfGetRate(uint32_t counter) {
    ASSERT_MSG(counter < 2, "counter < arrsize(s_tables)");
    Table& table = s_tables[counter];
    const uint32_t now = TimeGetMs() & SLOT_MASK;
    LockHold hold(PerfLock());
    const uint32_t current = table.current.load(std::memory_order_relaxed);
    const uint32_t running = table.slots[current].total.load(std::memory_order_relaxed);
    // Oldest first: the slots after the current one in ring order.
    for (uint32_t k = 1; k <= SLOTS; ++k) {
        const Slot& slot = table.slots[(current + k) % SLOTS];
        const uint32_t start = slot.start.load(std::memory_order_relaxed);
        // Unsigned subtraction keeps the age right when the millisecond clock wraps.
        if (now - start > WINDOW_MS)
            continue;
        // With no older slot in the window the ring walk ends at the current one, where the
        // elapsed time would be a zero divisor.
        if (start == now)
            return 0;
        // Bytes per second, with a 64-bit product so the multiplication can't overflow: 2000 bytes
        // since a slot that began 1024 ms ago give 1953.
        return uint32_t(uint64_t(running - slot.total.load(std::memory_order_relaxed)) * 1000 / (now - start));
    }
    return 0;
}
