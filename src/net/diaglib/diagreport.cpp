// The report's text: appends, the CRLF form written to disk, and the body of
// the address-echo page.
#include "net/diaglib/diag_internal.h"

#include "base/rtl/str/strarray.h"

#include <cstdarg>
#include <algorithm>

// Keeps report text as a zero-terminated array whose count includes the terminator, turns it into
// CRLF text for the log, and cuts the body out of an HTTP answer. An append drops the old zero
// first, so text from separate calls runs on without a gap.
void DiagAppend(DiagText* text, const char* data, uint32_t bytes) {
    if (text->Count())
        text->SetCount(text->Count() - 1);   // the terminator
    text->Append(data, bytes);
    text->Add(0);
}

void DiagPrintf(DiagText* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    StrPrintfArrayV(text, format, args);
    va_end(args);
}

void DiagToCrlf(const DiagText& text, DiagText* out) {
    out->SetCount(0);
    uint32_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    out->SetCountAlloc(text.Count() + lines, 0);
    for (char c : text) {
        // The terminator stays out of the file, and dropping '\r' keeps "\r\n" input from becoming
        // "\r\r\n".
        if (c == '\r' || c == 0)
            continue;
        if (c == '\n')
            out->Add('\r');
        out->Add(c);
    }
}

bool DiagHttpBody(const char* answer, uint32_t bytes, const char** body, uint32_t* bodyBytes) {
    static const char kOpen[] = "<body>";
    static const char kClose[] = "</body>";
    const char* end = answer + bytes;
    // The match is case-sensitive, and the result points into the answer, so it lives no longer
    // than that buffer. "<body>" directly followed by "</body>" succeeds with 0 bytes.
    const char* open = std::search(answer, end, kOpen, kOpen + sizeof(kOpen) - 1);
    if (open == end)
        return false;
    const char* start = open + sizeof(kOpen) - 1;
    const char* close = std::search(start, end, kClose, kClose + sizeof(kClose) - 1);
    if (close == end)
        return false;
    *body = start;
    *bodyBytes = uint32_t(close - start);
    return true;
}
