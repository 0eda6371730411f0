// The diagnostic report on arbitrary bytes: the address-echo page's body is
// found inside the answer between the markers, and the report's disk form
// has only CRLF line ends and no zero bytes, with every other byte kept in
// order.
#include "net/diaglib/diag_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_diag_report.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const char* body = nullptr;
    uint32_t bytes = 0;
    const std::string answer(text, size);
    const size_t open = answer.find("<body>");
    const bool expect = open != std::string::npos && answer.find("</body>", open + 6) != std::string::npos;
    Check(DiagHttpBody(text, uint32_t(size), &body, &bytes) == expect);
    if (expect) {
        Check(body == text + open + 6);
        Check(body + bytes + 7 <= text + size);
        Check(std::memcmp(body + bytes, "</body>", 7) == 0);
        Check(std::string(body, bytes).find("</body>") == std::string::npos);
    }

    DiagText report;
    DiagAppend(&report, text, uint32_t(size));
    DiagText crlf;
    DiagToCrlf(report, &crlf);
    std::string kept;
    for (size_t i = 0; i < crlf.Count(); ++i) {
        const char c = crlf[uint32_t(i)];
        Check(c != 0);
        if (c == '\r') {
            Check(i + 1 < crlf.Count() && crlf[uint32_t(i + 1)] == '\n');
            continue;
        }
        if (c == '\n')
            Check(i > 0 && crlf[uint32_t(i - 1)] == '\r');
        kept += c;
    }
    std::string expected;
    for (char c : answer)
        if (c != '\r' && c != 0)
            expected += c;
    Check(kept == expected);
    return 0;
}
