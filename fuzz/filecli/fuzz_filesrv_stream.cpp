// The file client's receive path on arbitrary server bytes in arbitrary
// splits: it never crashes, never reads outside what it was given, never
// consumes more than it was given, and a protocol error ends the stream.
//
// Input: one byte that seeds the split sizes, then the stream.
#include "net/filecli/fcsrv.h"
#include "net/filecli/fcsrv_internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_filesrv_stream.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    FileSrvStreamBegin(0x5006, 0x5001);
    std::vector<uint8_t> buffer;
    for (size_t pos = 1; pos < size;) {
        seed = seed * 1103515245 + 12345;
        size_t n = std::min<size_t>(1 + (seed >> 16) % 2000, size - pos);
        buffer.insert(buffer.end(), data + pos, data + pos + n);
        pos += n;
        // The socket layer hands over exactly the bytes it holds.
        std::vector<uint8_t> exact(buffer);
        int64_t consumed = FileSrvStreamFeed(exact.data(), uint32_t(exact.size()));
        if (consumed < 0)
            break;
        Check(uint64_t(consumed) <= buffer.size());
        buffer.erase(buffer.begin(), buffer.begin() + consumed);
    }
    FileCliProgress progress{};
    FileSrvGetProgress(&progress);
    Check(progress.bytesReceived <= progress.bytesExpected);
    FileSrvStreamEnd();
    return 0;
}
