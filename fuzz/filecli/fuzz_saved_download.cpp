// Saved downloads (stream 255) on arbitrary input: the trailer check never
// reads outside the copy, and a copy it accepts names data that lie inside
// it and sizes the writer may allocate.
#include "net/filecli/fcarchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    // A copy of its own, so that a read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    FcArchiveSaved saved{};
    if (FcArchiveParseSaved(uint32_t(copy.size()), copy.data(), &saved)) {
        const bool inside = saved.dataBytes && saved.dataBytes <= copy.size() - FCARCHIVE_TRAILER_BYTES &&
                            saved.outputBytes && saved.outputBytes <= FCARCHIVE_MAX_FILE_BYTES &&
                            saved.dataBytes == (saved.compressedBytes ? saved.compressedBytes : saved.outputBytes);
        if (!inside) {
            std::fprintf(stderr, "fuzz_saved_download: an accepted copy names data outside it\n");
            std::abort();
        }
    }
    return 0;
}
