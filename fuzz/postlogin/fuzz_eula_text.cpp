// Any bytes as a licence-agreement text: decoded only when the count is
// even and bounded, never longer than the bytes allow, and split into
// lines that together hold every character but the line breaks.
#include "ui/postlogin/actpostlogin.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    const bool ok = ActEulaDecodeText(data, uint32_t(size), &text);
    Check(ok == (size % 2 == 0 && size <= ACT_EULA_MAX_BYTES));
    Check(text.size() <= size / 2);
    if (!ok)
        Check(text.empty());
    const uint32_t width = size ? data[0] % 64 + 1 : 1;
    std::vector<std::u16string> lines;
    ActEulaSplitLines(text, width, &lines);
    size_t kept = 0, breaks = 0;
    for (char16_t c : text)
        if (c == u'\r' || c == u'\n')
            ++breaks;
        else
            ++kept;
    size_t shown = 0;
    for (const std::u16string& line : lines) {
        Check(line.size() <= width);
        shown += line.size();
    }
    // A wrap at a blank drops that blank.
    Check(shown <= kept && kept - shown <= lines.size());
    return 0;
}
