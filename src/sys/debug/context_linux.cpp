#include "sys/debug/debug_internal.h"

#include <cstddef>
#include <cstdint>
#include <ucontext.h>

// The offsets the capture below writes at.
static_assert(offsetof(SysContext, rax) == 0);
static_assert(offsetof(SysContext, rsp) == 56);
static_assert(offsetof(SysContext, r8) == 64);
static_assert(offsetof(SysContext, r15) == 120);
static_assert(offsetof(SysContext, rip) == 128);
static_assert(offsetof(SysContext, flags) == 136);
static_assert(offsetof(SysContext, cs) == 144);
static_assert(offsetof(SysContext, gs) == 154);

// Written in assembly so that nothing of a compiled prologue stands between
// the caller and the registers: the return address on the stack is the
// caller's rip, the stack just above it the caller's rsp, and rbp is still
// the caller's frame.
asm(R"(
    .text
    .globl SysDebugCaptureContext
    .type SysDebugCaptureContext, @function
    .p2align 4
SysDebugCaptureContext:
    .cfi_startproc
    endbr64
    movq %rax, 0(%rdi)
    movq %rbx, 8(%rdi)
    movq %rcx, 16(%rdi)
    movq %rdx, 24(%rdi)
    movq %rsi, 32(%rdi)
    movq %rdi, 40(%rdi)
    movq %rbp, 48(%rdi)
    leaq 8(%rsp), %rax
    movq %rax, 56(%rdi)
    movq %r8, 64(%rdi)
    movq %r9, 72(%rdi)
    movq %r10, 80(%rdi)
    movq %r11, 88(%rdi)
    movq %r12, 96(%rdi)
    movq %r13, 104(%rdi)
    movq %r14, 112(%rdi)
    movq %r15, 120(%rdi)
    movq (%rsp), %rax
    movq %rax, 128(%rdi)
    pushfq
    .cfi_adjust_cfa_offset 8
    popq %rax
    .cfi_adjust_cfa_offset -8
    movq %rax, 136(%rdi)
    movw %cs, 144(%rdi)
    movw %ss, 146(%rdi)
    movw %ds, 148(%rdi)
    movw %es, 150(%rdi)
    movw %fs, 152(%rdi)
    movw %gs, 154(%rdi)
    movq 0(%rdi), %rax
    ret
    .cfi_endproc
    .size SysDebugCaptureContext, .-SysDebugCaptureContext
)");

namespace {

// Set in uc_flags when the kernel saved ss in the top 16 bits of the
// cs/gs/fs word (kernels since 4.6).
constexpr unsigned long kSigcontextSs = 0x2;

uint16_t ReadDs() {
    uint16_t value;
    asm volatile("movw %%ds, %0" : "=r"(value));
    return value;
}

uint16_t ReadEs() {
    uint16_t value;
    asm volatile("movw %%es, %0" : "=r"(value));
    return value;
}

uint16_t ReadSs() {
    uint16_t value;
    asm volatile("movw %%ss, %0" : "=r"(value));
    return value;
}

}  // namespace

void SysDebugContextFromSignal(const void* ucontext, SysContext* context) {
    const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
    const greg_t* g = uc->uc_mcontext.gregs;
    context->rax = uint64_t(g[REG_RAX]);
    context->rbx = uint64_t(g[REG_RBX]);
    context->rcx = uint64_t(g[REG_RCX]);
    context->rdx = uint64_t(g[REG_RDX]);
    context->rsi = uint64_t(g[REG_RSI]);
    context->rdi = uint64_t(g[REG_RDI]);
    context->rbp = uint64_t(g[REG_RBP]);
    context->rsp = uint64_t(g[REG_RSP]);
    context->r8 = uint64_t(g[REG_R8]);
    context->r9 = uint64_t(g[REG_R9]);
    context->r10 = uint64_t(g[REG_R10]);
    context->r11 = uint64_t(g[REG_R11]);
    context->r12 = uint64_t(g[REG_R12]);
    context->r13 = uint64_t(g[REG_R13]);
    context->r14 = uint64_t(g[REG_R14]);
    context->r15 = uint64_t(g[REG_R15]);
    context->rip = uint64_t(g[REG_RIP]);
    context->flags = uint64_t(g[REG_EFL]);
    uint64_t csgsfs = uint64_t(g[REG_CSGSFS]);
    context->cs = uint16_t(csgsfs);
    context->gs = uint16_t(csgsfs >> 16);
    context->fs = uint16_t(csgsfs >> 32);
    context->ss = (uc->uc_flags & kSigcontextSs) ? uint16_t(csgsfs >> 48) : ReadSs();
    // Flat in 64-bit mode and never switched by user code: what this thread
    // has now is what it had.
    context->ds = ReadDs();
    context->es = ReadEs();
}

void SysDebugContextToSignal(const SysContext* context, void* ucontext) {
    ucontext_t* uc = static_cast<ucontext_t*>(ucontext);
    greg_t* g = uc->uc_mcontext.gregs;
    g[REG_RAX] = greg_t(context->rax);
    g[REG_RBX] = greg_t(context->rbx);
    g[REG_RCX] = greg_t(context->rcx);
    g[REG_RDX] = greg_t(context->rdx);
    g[REG_RSI] = greg_t(context->rsi);
    g[REG_RDI] = greg_t(context->rdi);
    g[REG_RBP] = greg_t(context->rbp);
    g[REG_RSP] = greg_t(context->rsp);
    g[REG_R8] = greg_t(context->r8);
    g[REG_R9] = greg_t(context->r9);
    g[REG_R10] = greg_t(context->r10);
    g[REG_R11] = greg_t(context->r11);
    g[REG_R12] = greg_t(context->r12);
    g[REG_R13] = greg_t(context->r13);
    g[REG_R14] = greg_t(context->r14);
    g[REG_R15] = greg_t(context->r15);
    g[REG_RIP] = greg_t(context->rip);
    // The kernel keeps the flags user code may not change; segment
    // registers are not ours to set.
    g[REG_EFL] = greg_t(context->flags);
}
