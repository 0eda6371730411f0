// The frame-pointer walk: from a captured context through a known chain of
// calls, and over hand-made stacks that end in each way a chain can end.
#include "sys/debug/debug.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Chain {
    SysContext context;
    uintptr_t intoInner;   // return address into Middle, as Inner sees it
    uintptr_t intoMiddle;  // into Outer
    uintptr_t intoOuter;   // into the test
    uintptr_t innerFrame;  // Inner's frame pointer
    uintptr_t middleFrame;
    uintptr_t aboveMiddleReturn[4];  // the four words above Middle's return address
    SysStackFrame frames[SYS_DEBUG_MAX_FRAMES];
    uint32_t count;
};

__attribute__((noinline)) void Inner(Chain* chain) {
    chain->intoInner = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    chain->innerFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    SysDebugCaptureContext(&chain->context);
    chain->count = SysDebugWalkStack(&chain->context, chain->frames, SYS_DEBUG_MAX_FRAMES);
    const uintptr_t* above = reinterpret_cast<const uintptr_t*>(chain->middleFrame) + 2;
    for (int i = 0; i < 4; ++i)
        chain->aboveMiddleReturn[i] = above[i];
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void Middle(Chain* chain) {
    chain->intoMiddle = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    chain->middleFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    Inner(chain);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void Outer(Chain* chain) {
    chain->intoOuter = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    Middle(chain);
    asm volatile("" ::: "memory");
}

TEST(SysDebugWalk, FindsTheCallersFramesFromACapturedContext) {
    Chain chain = {};
    Outer(&chain);
    ASSERT_GE(chain.count, 4u);
    // The capture points into Inner, in Inner's frame.
    EXPECT_EQ(chain.context.rbp, chain.innerFrame);
    EXPECT_EQ(chain.frames[0].pc, chain.context.rip);
    EXPECT_EQ(chain.frames[0].frame, chain.innerFrame);
    EXPECT_GT(chain.context.rsp, 0u);
    EXPECT_LT(chain.context.rsp, chain.innerFrame);
    // Each return address leads into the caller, one frame further up.
    EXPECT_EQ(chain.frames[0].ret, chain.intoInner);
    EXPECT_EQ(chain.frames[1].pc, chain.intoInner);
    EXPECT_EQ(chain.frames[1].ret, chain.intoMiddle);
    EXPECT_EQ(chain.frames[2].pc, chain.intoMiddle);
    EXPECT_EQ(chain.frames[2].ret, chain.intoOuter);
    EXPECT_EQ(chain.frames[3].pc, chain.intoOuter);
    for (uint32_t i = 1; i < chain.count; ++i)
        EXPECT_GT(chain.frames[i].frame, chain.frames[i - 1].frame) << i;
    // The argument words are the four words above the return address.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chain.frames[1].args[i], chain.aboveMiddleReturn[i]);
}

TEST(SysDebugWalk, CaptureKeepsTheCalleeSavedRegisters) {
    SysContext context = {};
    // The registers as they are after the call, read back through one
    // pointer kept in a callee-saved register: with a sanitizer's frame there
    // are too few registers left for an address per value.
    uint64_t after[3] = {};
    uint64_t* out = after;
    SysContext* argument = &context;
    asm volatile(
        "movq $0x1122334455667788, %%rbx\n\t"
        "movq $0x0123456789abcdef, %%r12\n\t"
        "movq $0x7766554433221100, %%r15\n\t"
        "subq $128, %%rsp\n\t"   // past the red zone the compiler may use
        "call SysDebugCaptureContext\n\t"
        "addq $128, %%rsp\n\t"
        "movq %%rbx, 0(%1)\n\t"
        "movq %%r12, 8(%1)\n\t"
        "movq %%r15, 16(%1)\n\t"
        : "+D"(argument), "+r"(out)
        :
        : "rax", "rbx", "rcx", "rdx", "rsi", "r8", "r9", "r10", "r11", "r12", "r15", "memory", "cc");
    const uint64_t rbx = after[0];
    EXPECT_EQ(context.rbx, 0x1122334455667788u);
    EXPECT_EQ(context.r12, 0x0123456789abcdefu);
    EXPECT_EQ(context.r15, 0x7766554433221100u);
    EXPECT_EQ(rbx, context.rbx);
    EXPECT_EQ(after[1], context.r12);
    EXPECT_EQ(after[2], context.r15);
    EXPECT_NE(context.cs, 0);
    EXPECT_NE(context.ss, 0);
}

// A hand-made stack: frames as (saved frame pointer, return address) pairs
// in a buffer, linked as a test asks.
struct FakeStack {
    alignas(16) uintptr_t words[64] = {};
    uintptr_t At(int i) const { return reinterpret_cast<uintptr_t>(&words[i]); }
    void Frame(int i, uintptr_t saved, uintptr_t ret) {
        words[i] = saved;
        words[i + 1] = ret;
    }
};

TEST(SysDebugWalk, StopsWhereTheChainEnds) {
    FakeStack s;
    // Frames at words 0, 8, 16, 24; args are the words after each return.
    s.Frame(0, s.At(8), 0x1001);
    s.words[2] = 0xA0;
    s.words[5] = 0xA3;
    s.Frame(8, s.At(16), 0x1002);
    s.Frame(16, s.At(24), 0x1003);
    s.Frame(24, 0, 0);   // the outermost frame returns nowhere

    SysContext context = {};
    context.rip = 0x1000;
    context.rbp = s.At(0);
    SysStackFrame frames[8];
    ASSERT_EQ(SysDebugWalkStack(&context, frames, 8), 4u);
    EXPECT_EQ(frames[0].pc, 0x1000u);
    EXPECT_EQ(frames[0].frame, s.At(0));
    EXPECT_EQ(frames[0].ret, 0x1001u);
    EXPECT_EQ(frames[0].args[0], 0xA0u);
    EXPECT_EQ(frames[0].args[3], 0xA3u);
    EXPECT_EQ(frames[1].pc, 0x1001u);
    EXPECT_EQ(frames[3].pc, 0x1003u);
    EXPECT_EQ(frames[3].ret, 0u);

    struct Case {
        const char* name;
        void (*link)(FakeStack& s);   // changes the frame at word 8
        uint32_t expected;
    };
    const Case cases[] = {
        {"points back down", [](FakeStack& s) { s.words[8] = s.At(0); }, 2},
        {"points at itself", [](FakeStack& s) { s.words[8] = s.At(8); }, 2},
        {"misaligned", [](FakeStack& s) { s.words[8] = s.At(16) + 4; }, 2},
        // The first address past the lower half: never mapped.
        {"unreadable", [](FakeStack& s) { s.words[8] = uintptr_t(1) << 47; }, 2},
        {"null", [](FakeStack& s) { s.words[8] = 0; }, 2},
        {"no return address", [](FakeStack& s) { s.words[9] = 0; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStack copy = s;
        // The copy's links still point into s; relink them into the copy.
        copy.Frame(0, copy.At(8), 0x1001);
        copy.Frame(8, copy.At(16), 0x1002);
        copy.Frame(16, copy.At(24), 0x1003);
        c.link(copy);
        context.rbp = copy.At(0);
        EXPECT_EQ(SysDebugWalkStack(&context, frames, 8), c.expected);
    }

    // At most as many frames as asked for.
    context.rbp = s.At(0);
    EXPECT_EQ(SysDebugWalkStack(&context, frames, 2), 2u);
    EXPECT_EQ(SysDebugWalkStack(&context, frames, 0), 0u);
    context.rbp = 0;
    EXPECT_EQ(SysDebugWalkStack(&context, frames, 8), 0u);
}

TEST(SysDebugWalk, KeepsSecretsOutOfTheArgumentWords) {
    FakeStack s;
    s.Frame(0, 0, 0);
    s.words[2] = 0x5EC2E7;
    s.words[3] = 0x5EC2E8;
    SysContext context = {};
    context.rbp = s.At(0);
    ASSERT_TRUE(SysDebugRegisterSecret(&s.words[3], sizeof(uintptr_t)));
    SysStackFrame frame;
    ASSERT_EQ(SysDebugWalkStack(&context, &frame, 1), 1u);
    SysDebugUnregisterSecret(&s.words[3]);
    EXPECT_EQ(frame.args[0], 0x5EC2E7u);
    EXPECT_EQ(frame.args[1], 0u);
}

TEST(SysDebugWalk, ImageIsWhereTheProgramsCodeIs) {
    SysImageInfo image = SysDebugGetImage();
    uintptr_t code = reinterpret_cast<uintptr_t>(&Outer);
    EXPECT_NE(image.loadAddress, 0u);
    EXPECT_LE(image.loadAddress, code);
    EXPECT_LE(image.bias, image.loadAddress);
    // The first loaded byte of the program is its ELF header.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(image.loadAddress), "\x7f" "ELF", 4), 0);
}

}  // namespace
