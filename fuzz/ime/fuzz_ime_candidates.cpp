// Candidate lists come from the input method as it wrote them: any bytes
// must give a bounded record or none. The first byte picks the language and
// the paging.
#include "base/os/ime/imerecord.h"
#include "base/rtl/mem/mem.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint32_t> words((size - 1 + 3) / 4 + 1, 0);
    if (size > 1)
        std::memcpy(words.data(), data + 1, size - 1);
    const auto* list = reinterpret_cast<const SysCandidateList*>(words.data());
    const ImeCandidateOptions options = {uint32_t(mode % 5), 1, 1, (mode & 0x10) != 0, (mode & 0x20) != 0};
    uint32_t* block = ImeBuildCandidateRecord(list, uint32_t(size - 1), options);
    if (block) {
        if (block[6] > IME_PAGE_MAX || block[7] > IME_CANDIDATE_UNITS * 2)
            __builtin_trap();
        MemFree(block);
    }
    return 0;
}
