/*
 * Keeps one process-wide handler for failed assertions and one for defensive checks, and passes
 * each report to the handler installed at that moment. The pointers are atomic, so a handler can
 * be swapped while another thread reports.
 */
#include "core/error/error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

void DefaultAssertHandler(const char* expression, const char* file, int line) {
    // Plain stdio: the heap or the log may be what broke.
    std::fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression, file, line);
    // Needed because _Exit, which follows, is not bound to flush stdio buffers.
    std::fflush(stderr);
}

void DefaultUnexpectedHandler(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "Unexpected: %s\n%s(%d)\n", expression, file, line);
}

std::atomic<ErrorAssertHandler> s_assertHandler{DefaultAssertHandler};
std::atomic<ErrorUnexpectedHandler> s_unexpectedHandler{DefaultUnexpectedHandler};

}  // namespace

ErrorAssertHandler ErrorSetAssertHandler(ErrorAssertHandler handler) {
    // Returns the previous handler so that the caller can put it back. Null is replaced before the
    // exchange, so the stored pointer can be called unchecked.
    return s_assertHandler.exchange(handler ? handler : DefaultAssertHandler);
}

ErrorUnexpectedHandler ErrorSetUnexpectedHandler(ErrorUnexpectedHandler handler) {
    return s_unexpectedHandler.exchange(handler ? handler : DefaultUnexpectedHandler);
}

void ErrorAssert(const char* expression, const char* file, int line) {
    if (!file)
        file = __FILE__;
    if (!expression)
        expression = "";
    s_assertHandler.load()(expression, file, line);
    std::_Exit(1);
}

void ErrorUnexpected(const char* expression, const char* file, int line) {
    s_unexpectedHandler.load()(expression, file, line);
}
