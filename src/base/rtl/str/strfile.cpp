/*
 * Holds the table of file calls in use, which at the start, or after null is set, is one whose
 * opens fail. Only the pointer is kept, so an installed table must outlive its use.
 */
#include "base/rtl/str/strfile.h"

namespace {

void* NoOpen(const char16_t*) { return nullptr; }
const char16_t* NoLock(void*, unsigned* bytes) {
    *bytes = 0;
    return nullptr;
}
void NoUnlock(void*, const char16_t*) {}
bool NoWrite(void*, const void*, unsigned) { return false; }
void NoClose(void*) {}

const StrFileOps s_noFiles = {NoOpen, NoOpen, NoLock, NoUnlock, NoWrite, NoClose};
const StrFileOps* s_ops = &s_noFiles;

}  // namespace

const StrFileOps* StrFileSetOps(const StrFileOps* ops) {
    const StrFileOps* previous = s_ops;
    s_ops = ops ? ops : &s_noFiles;
    return previous;
}

const StrFileOps* StrFileGetOps() { return s_ops; }
