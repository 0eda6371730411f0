/*
 * Reads environment variables as UTF-16 through a replaceable lookup, converting the name to UTF-8
 * and the value back.
 */
#include "sys/env/env.h"

#include "sys/text/utf.h"

#include <cstdlib>
#include <string>

namespace {

bool RealLookup(const char* name, const char** value) {
    *value = std::getenv(name);
    return *value != nullptr;
}

SysEnvLookup s_lookup = RealLookup;

}  // namespace

SysEnvLookup SysEnvSetLookup(SysEnvLookup lookup) {
    const SysEnvLookup old = s_lookup;
    // Null brings the real environment back.
    s_lookup = lookup ? lookup : RealLookup;
    return old;
}

uint32_t SysGetEnv(const char16_t* name, char16_t* dst, uint32_t dstChars) {
    if (!dstChars)
        return 0;
    // Emptied first, so that every later failure leaves a terminated empty text.
    dst[0] = 0;
    std::string narrow;
    const char* value = nullptr;
    if (!name || !SysUtf16ToUtf8(name, std::char_traits<char16_t>::length(name), &narrow) ||
        !s_lookup(narrow.c_str(), &value) || !value)
        return 0;
    std::u16string wide;
    // A length equal to dstChars is refused too, as the terminator needs a unit.
    if (!SysUtf8ToUtf16(value, std::char_traits<char>::length(value), &wide) || wide.size() >= dstChars)
        return 0;
    wide.copy(dst, wide.size());
    dst[wide.size()] = 0;
    return uint32_t(wide.size());
}
