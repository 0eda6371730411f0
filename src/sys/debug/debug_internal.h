// Shared inside the crash-handling stand-in only.
#pragma once

#include "sys/debug/debug.h"

#include <cstddef>
#include <cstdint>

// The calling thread's stack as SysDebugThreadStart found it: [low, high),
// with guard bytes below low. All zero on a thread that never called it.
struct SysDebugStackBounds {
    uintptr_t low;
    uintptr_t high;
    uintptr_t guard;
};
SysDebugStackBounds SysDebugCurrentStack();

// Registers out of and back into the kernel's signal context (a ucontext_t).
void SysDebugContextFromSignal(const void* ucontext, SysContext* context);
void SysDebugContextToSignal(const SysContext* context, void* ucontext);

// Copies up to bytes from the start of the range until the first byte that
// cannot be read, without blanking secrets. Never faults.
size_t SysDebugRawCopy(void* to, const void* from, size_t bytes);

// Reads through a pipe instead of the kernel's cross-process read, as where
// a sandbox refuses that; for tests of the fallback.
void SysDebugUsePipeReads(bool on);

// Zeros the bytes of to[0, bytes) that were copied from inside a registered
// secret, from is the address they were copied from.
void SysDebugBlankSecrets(void* to, uintptr_t from, size_t bytes);

// Walks a frame chain with a reader of words: used on live memory and on
// the memory a dump kept.
using SysDebugReadWord = bool (*)(void* argument, uintptr_t address, uintptr_t* word);
uint32_t SysDebugWalk(uint64_t pc, uint64_t frame, SysDebugReadWord read, void* argument,
                      SysStackFrame* frames, uint32_t maxFrames);
