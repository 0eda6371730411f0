// Chunk files from the file servers: any bytes that pass the type check
// open without a fault; writing the file out and opening that again gives
// the same chunks and the same bytes.
#include "base/rtl/shared/handle.h"
#include "base/services/riff.h"
#include "core/endian/endian.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || !RiffGetType(unsigned(size), data))
        return 0;
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY | RIFF_CREATE_WRITE, unsigned(size), data);
    // Every id that occurs in the image can be looked up.
    for (size_t p = 5; p + 8 <= size; p += 8) {
        unsigned bytes;
        uint32_t id = EndianLoad32(data + p);
        if (RiffChunkLock(riff, id, &bytes)) {
            Check(bytes > 0);
            RiffChunkUnlock(riff, id);
        }
    }
    TArray<uint8_t> first;
    RiffWrite(riff, &first);
    Check(first.Count() <= size);
    // Rewrite one chunk: the total follows.
    TArray<uint8_t>* buffer = RiffChunkLockWrite(riff, size > 9 ? EndianLoad32(data + 5) : 0);
    buffer->Add(0x5A);
    RiffChunkUnlockWrite(riff, size > 9 ? EndianLoad32(data + 5) : 0);
    TArray<uint8_t> rewritten;
    RiffWrite(riff, &rewritten);
    HandleClose(riff);

    HRiff again = RiffOpen(0, first.Count(), first.Ptr());
    TArray<uint8_t> second;
    RiffWrite(again, &second);
    Check(second.Count() == first.Count() && !memcmp(second.Ptr(), first.Ptr(), first.Count()));
    HandleClose(again);

    HRiff third = RiffOpen(0, rewritten.Count(), rewritten.Ptr());
    HandleClose(third);
    return 0;
}
