// The explored map's transfer on arbitrary server input: the announced
// dims and byte count, then the band bytes in messages of at most 64
// words, and marks of cells. Nothing reaches an assertion or writes outside
// the map's bits, and a decoded map has exactly x * y / 32 words.
//
// Input: u32 x, u32 y, u32 announced byte count, u8 words per message
// (1..64), then the bytes (whole words), then the last 8 bytes as one
// mark's cell {u32 cx, u32 cy} when there are at least 8 after the header.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "game/char/charexplored.h"
#include "game/char/charworldcli.h"
#include "testing/fuzz_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_explored_map.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

uint32_t Word(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_io = [] {
        IoApiInit();
        return true;
    }();
    (void)s_io;
    if (size < 13 || size > 1 << 16)
        return 0;
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);

    const uint32_t x = Word(data), y = Word(data + 4), announced = Word(data + 8);
    const uint32_t perMessage = data[12] % 64 + 1;
    const uint8_t* bytes = data + 13;
    const size_t count = size - 13;

    // The decoder alone on the bytes as they are, for dims the client keeps.
    if (CharExploredDimsOk(x, y)) {
        const std::vector<uint32_t> bits = CharExploredDecode(x, y, bytes, count);
        Check(bits.size() == uint64_t(x) * y / 32);
    }

    // The client's transfer: refused, or decoded once the announced bytes came.
    const bool started = CharCliExploredInit(x, y, announced);
    Check(!started || (CharExploredDimsOk(x, y) && announced <= CharExploredMaxBytes(x, y)));
    std::vector<uint32_t> words((count + 3) / 4, 0);
    if (count)
        std::memcpy(words.data(), bytes, count);
    for (size_t at = 0; at < words.size(); at += perMessage) {
        const uint32_t n = uint32_t(std::min<size_t>(perMessage, words.size() - at));
        CharCliExploredAppend(n, words.data() + at);
    }
    uint32_t dims[2];
    CharCliGetExploredDims(dims);
    Check(CharCliGetExploredBits().size() == uint64_t(dims[0]) * dims[1] / 32);
    if (count >= 8)
        CharCliExploredMark(Word(bytes + count - 8), Word(bytes + count - 4));

    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
