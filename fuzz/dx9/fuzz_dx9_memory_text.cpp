// The display-memory text of the DirectX diagnostics, which the driver
// writes: its leading number, read against the C library's reading of the
// same text. The text is spelled from a small alphabet of what such a text
// holds, so that the two readers' other differences (the C library's wider
// idea of white space, its minus sign) stay out.
#include "core/error/error.h"
#include "engine/gr/dx9/dx9enum.h"
#include "testing/fuzz_input.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        return true;
    }();
    (void)s_ready;
    static const char ALPHABET[] = "0123456789abcdefABCDEFxX+ .MBGmbg";
    constexpr size_t LETTERS = sizeof(ALPHABET) - 1;

    FuzzReader in{data, size};
    std::string narrow;
    std::u16string wide;
    while (in.More() && narrow.size() < 127) {
        const char c = ALPHABET[in.Byte() % LETTERS];
        narrow.push_back(c);
        wide.push_back(char16_t(c));
    }

    const uint64_t ours = Dx9EnumParseLeadingNumber(wide.c_str());
    errno = 0;
    const unsigned long long theirs = std::strtoull(narrow.c_str(), nullptr, 0);
    if (ours != theirs)
        FuzzFail("fuzz_dx9_memory_text", "the number differs from strtoull's", uint32_t(ours), uint32_t(theirs));
    const uint64_t bytes = Dx9VideoMemory32(ours);
    if (bytes > UINT32_MAX || (ours <= UINT32_MAX && bytes != ours))
        FuzzFail("fuzz_dx9_memory_text", "32-bit clamp", uint32_t(ours), uint32_t(bytes));
    return 0;
}
