// Shared by the fuzz targets: reading the fuzzer's bytes as a stream of
// choices, and failing loudly enough for the fuzzer to keep the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Reads past the end as zeros, so a target never checks lengths before
// every choice; More() says whether real input is left.
struct FuzzReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Little-endian, as every format of the program is.
    uint16_t Word16() {
        const uint16_t low = Byte();
        return uint16_t(low | Byte() << 8);
    }
    uint32_t Word32() {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word |= uint32_t(Byte()) << (8 * i);
        return word;
    }
};

// A broken property of the code under test: the fuzzer keeps the input.
[[noreturn]] inline void FuzzFail(const char* target, const char* what, uint32_t a, uint32_t b) {
    std::fprintf(stderr, "%s: %s (%u, %u)\n", target, what, a, b);
    std::abort();
}

// An assertion handler for targets whose inputs must never reach one (the
// default handler may only log in some builds).
inline void FuzzAbortOnAssert(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression, file, line);
    std::abort();
}

// The message targets' input: from offset at, frames of a u16 id, a u16
// length and that many bytes, each handed to fn(id, body, length); a frame
// cut short ends the run.
template <class Fn>
void FuzzForEachFrame(const uint8_t* data, size_t size, size_t at, Fn fn) {
    while (at + 4 <= size) {
        const uint32_t id = uint32_t(data[at] | data[at + 1] << 8);
        const uint32_t length = uint32_t(data[at + 2] | data[at + 3] << 8);
        if (at + 4 + length > size)
            return;
        fn(id, data + at + 4, length);
        at += 4 + length;
    }
}
