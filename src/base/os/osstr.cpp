/*
 * Converts between 8-bit and wide text through the UTF-8 routines.
 */
#include "base/os/osstr.h"

#include "core/error/error.h"
#include "base/rtl/str/str.h"

#include <cstddef>

unsigned StrToAnsi(char* dest, const char16_t* source, unsigned destBytes) {
    unsigned destChars = destBytes;
    ASSERT(destChars != (unsigned)-1);
    ASSERT(dest != NULL);
    // A size of 0 has no room even for the terminator, so dest is left untouched.
    if (!destChars)
        return 0;
    return StrToUtf8(dest, source, destChars);
}

unsigned StrToUnicode(char16_t* dest, const char* source, unsigned destChars) {
    ASSERT(destChars != (unsigned)-1);
    ASSERT(dest != NULL);
    if (!destChars)
        return 0;
    return StrFromUtf8(dest, source, destChars);
}
