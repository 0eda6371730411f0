#include "base/services/dnsname.h"

#include "base/os/error/error.h"
#include "base/rtl/str.h"

#include <cstddef>

namespace {

template <class T, size_t N>
constexpr size_t arrsize(T (&)[N]) {
    return N;
}

// Reserved example domains: nothing resolves until the deployment says.
const char* s_dnsBaseNames[2] = {"game.example.net", "partner.example.net"};

}  // namespace

int DnsBuildName(int dnsBase, const char16_t* prefix, unsigned number, int subNumber, unsigned chars,
                 char16_t* buffer, unsigned flags) {
    ASSERT((unsigned)dnsBase < arrsize(s_dnsBaseNames));
    char16_t sub[16] = u"";
    if (subNumber != 1 || (flags & DNS_FLAG_SUBNUMBER))
        StrPrintf(sub, 16, u".%d", subNumber);
    return StrPrintf(buffer, chars, u"%s%u%s.%S%s", prefix, number, sub, s_dnsBaseNames[dnsBase],
                     (flags & DNS_FLAG_ABSOLUTE) ? u"." : u"");
}
