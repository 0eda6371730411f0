// Locks, events, waits and interlocked operations of the platform.
//
// Timed waits read their deadline from the replaceable clock (sys/time), so a
// test with the fake clock sees a timed wait on an unsignalled event time out
// at once, with the fake time moved to the deadline.
#pragma once

#include <cstdint>
#include <type_traits>

constexpr uint32_t SYS_INFINITE = 0xFFFFFFFF;
constexpr uint32_t SYS_WAIT_OBJECT_0 = 0;
constexpr uint32_t SYS_WAIT_TIMEOUT = 258;
constexpr uint32_t SYS_WAIT_FAILED = 0xFFFFFFFF;
constexpr uint32_t SYS_MAXIMUM_WAIT_OBJECTS = 64;

// ---------------------------------------------------------------------------
// Critical section: a recursive lock within the process. The owner may enter
// again and must leave as often as it entered. Embeddable in the records it
// guards; initialise before use, delete after the last use.
struct SysCriticalSection {
    alignas(8) unsigned char opaque[48];
};

void SysInitializeCriticalSection(SysCriticalSection* lock);
void SysDeleteCriticalSection(SysCriticalSection* lock);
void SysEnterCriticalSection(SysCriticalSection* lock);
// Enters when the lock is free or already the caller's; never blocks.
bool SysTryEnterCriticalSection(SysCriticalSection* lock);
// False, and nothing changes, when the calling thread does not hold the
// lock (last error SYS_ERROR_NOT_OWNER).
bool SysLeaveCriticalSection(SysCriticalSection* lock);
// Whether the calling thread holds the lock (exact: only the owner can see
// itself as the owner).
bool SysCriticalSectionIsHeld(const SysCriticalSection* lock);

// ---------------------------------------------------------------------------
// Events. A manual-reset event stays signalled until it is reset and releases
// every waiter; an automatic-reset event releases exactly one waiter per set
// (the longest waiting), or, with none waiting, stays signalled until one wait
// takes it. Setting a signalled event changes nothing.
struct SysEvent;

// Null, with the last error set, when the system is out of resources.
SysEvent* SysCreateEvent(bool manualReset, bool initiallySignalled);
bool SysSetEvent(SysEvent* event);
bool SysResetEvent(SysEvent* event);
// A wait that is still running on the event keeps it alive until it returns.
bool SysCloseEvent(SysEvent* event);

// Waits until the event is signalled or ms milliseconds have passed on the
// installed clock (SYS_INFINITE: no limit; 0: only looks). Returns
// SYS_WAIT_OBJECT_0, SYS_WAIT_TIMEOUT, or SYS_WAIT_FAILED with the last error
// set. A successful wait on an automatic-reset event resets it.
uint32_t SysWaitForEvent(SysEvent* event, uint32_t ms);

// Waits until any of count events (1..SYS_MAXIMUM_WAIT_OBJECTS) is signalled;
// returns SYS_WAIT_OBJECT_0 + its index. When several are signalled at the
// start, the lowest index wins; only the event that ends the wait is reset.
uint32_t SysWaitForEvents(uint32_t count, SysEvent* const* events, uint32_t ms);

// ---------------------------------------------------------------------------
// Interlocked operations: atomic, and a full barrier, on 32-bit and
// pointer-sized integers and on pointers. Increment and decrement return the
// new value; exchange, compare-exchange and add return the old one.
template <class T>
concept SysInterlockedInteger = std::is_integral_v<T> && (sizeof(T) == 4 || sizeof(T) == 8);

template <SysInterlockedInteger T>
inline T SysInterlockedIncrement(volatile T* target) {
    return __atomic_add_fetch(target, T(1), __ATOMIC_SEQ_CST);
}

template <SysInterlockedInteger T>
inline T SysInterlockedDecrement(volatile T* target) {
    return __atomic_sub_fetch(target, T(1), __ATOMIC_SEQ_CST);
}

template <SysInterlockedInteger T>
inline T SysInterlockedExchange(volatile T* target, T value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

template <SysInterlockedInteger T>
inline T SysInterlockedExchangeAdd(volatile T* target, T value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

// Stores exchange when the target holds comparand; returns what it held.
template <SysInterlockedInteger T>
inline T SysInterlockedCompareExchange(volatile T* target, T exchange, T comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

// A read of a value that other threads change with the operations above.
template <SysInterlockedInteger T>
inline T SysInterlockedRead(const volatile T* target) {
    return __atomic_load_n(target, __ATOMIC_SEQ_CST);
}

template <class T>
inline T* SysInterlockedExchangePointer(T* volatile* target, T* value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

template <class T>
inline T* SysInterlockedCompareExchangePointer(T* volatile* target, T* exchange, T* comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}
