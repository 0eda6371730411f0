// The 8-bit forms' candidate lists and text come from the input method in a
// double-byte code page: any bytes must give a well-formed UTF-16 list or
// none. The first byte picks the code page.
#include "base/os/ime/imenarrow.h"
#include "base/os/ime/imerecord.h"
#include "base/rtl/mem/mem.h"
#include "sys/text/codepage.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const uint32_t s_pages[] = {932, 936, 949, 950, 1252};
    const uint32_t page = s_pages[data[0] % 5];
    bool lead[256];
    for (uint32_t b = 0; b < 256; ++b)
        lead[b] = SysIsDbcsLeadByteEx(page, uint8_t(b));

    char16_t units[IME_MAX_STRING];
    uint32_t at[IME_MAX_STRING + 1];
    const uint32_t n = ImeNarrowToWide(reinterpret_cast<const char*>(data + 1), uint32_t(size - 1), page, lead, units,
                                       IME_MAX_STRING, at);
    for (uint32_t i = 0; i < n; ++i)
        if (at[i] > at[i + 1] || at[i + 1] > size - 1)
            __builtin_trap();

    std::vector<uint32_t> words((size - 1 + 3) / 4 + 1, 0);
    if (size > 1)
        std::memcpy(words.data(), data + 1, size - 1);
    const auto* list = reinterpret_cast<const SysCandidateList*>(words.data());
    uint32_t wideBytes = 0;
    if (SysCandidateList* wide = ImeNarrowCandidateList(list, uint32_t(size - 1), page, lead, &wideBytes)) {
        const ImeCandidateOptions options = {3, 1, 1, true, true};
        if (uint32_t* block = ImeBuildCandidateRecord(wide, wideBytes, options))
            MemFree(block);
        MemFree(wide);
    }
    return 0;
}
