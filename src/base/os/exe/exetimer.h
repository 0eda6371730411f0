// Thread timers: procedures that run on the one thread "ExeTimer" when their
// due time on the process clock comes, each deciding itself when it runs
// next. A procedure runs with the property context given at its timer's
// creation, so it sees its owner's module state.
#pragma once

#include <cstdint>

struct ExeTimer;
struct PropContext;

// Returns the delay in ms until the next run: EXE_TIMER_STOP keeps the timer
// out of the queue until ExeTimerSet; other delays of 2^31 and above count
// as negative and become 120000 ms after one warning per timer.
using ExeTimerProc = uint32_t (*)(uintptr_t argument);

constexpr uint32_t EXE_TIMER_STOP = 0xFFFFFFFF;
constexpr uint32_t EXE_TIMER_NEGATIVE_DELAY = 120000;

// ExeTimerSet flags.
constexpr uint32_t EXE_TIMER_SET_ONLY_EARLIER = 0x1;   // never move a due time later
// ExeTimerDelete flags.
constexpr uint32_t EXE_TIMER_DELETE_WAIT = 0x1;        // wait while the procedure runs

// Creates a timer due firstDelayMs from now (EXE_TIMER_STOP: not queued),
// starting the timer thread with the first timer.
void ExeTimerCreate(ExeTimer** timer, ExeTimerProc proc, uint32_t firstDelayMs,
                    uintptr_t argument, PropContext* context);
// Makes the timer due delayMs from now. EXE_TIMER_STOP takes it out of the
// queue unless EXE_TIMER_SET_ONLY_EARLIER is given. With
// EXE_TIMER_SET_ONLY_EARLIER a queued timer keeps an earlier due time. A
// timer set while its procedure runs keeps the earlier of that due time and
// the one its procedure returns.
void ExeTimerSet(ExeTimer* timer, uint32_t delayMs, uint32_t flags);
// Deletes the timer; the timer thread frees it on its next pass. With
// EXE_TIMER_DELETE_WAIT, also waits until no timer with the same procedure
// runs: owners give each timer a procedure of its own, and a procedure never
// deletes its own timer that way. Not allowed on a worker serving tasks.
void ExeTimerDelete(ExeTimer* timer, uint32_t flags);
// Stops the timer thread, waiting at most ms for it, and frees deleted
// timers. Timers still queued, and idle procedures still registered, are
// fatal: their owners remove them first. Runs at process exit.
void ExeTimerShutdown(uint32_t ms);
