/*
 * Builds server host names from a table of two base domains that deployment settings can replace.
 * DnsLoadSettings checks each setting and points the table at its own UTF-8 copy; DnsBuildName
 * reads the table at each call, so names built earlier keep the old domain. No lock guards the
 * table, so loading must not overlap building.
 */
#include "base/services/dnsname.h"

#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "base/services/profile.h"

#include <cstddef>

namespace {

template <class T, size_t N>
constexpr size_t arrsize(T (&)[N]) {
    return N;
}

// Reserved example domains: nothing resolves until the deployment says.
const char* s_dnsBaseNames[2] = {"game.example.net", "partner.example.net"};
char* s_configured[2];  // the settings' copies behind s_dnsBaseNames

bool IsHostName(const char16_t* name) {
    unsigned len = StrLen(name);
    if (!len || len > 253 || name[0] == '.' || name[0] == '-')
        return false;
    for (const char16_t* p = name; *p; ++p) {
        bool ok = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
                  *p == '.';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

int DnsBuildName(int dnsBase, const char16_t* prefix, unsigned number, int subNumber, unsigned chars,
                 char16_t* buffer, unsigned flags) {
    ASSERT((unsigned)dnsBase < arrsize(s_dnsBaseNames));
    // Stays empty for the usual sub-number 1: "Auth", 1, 1 gives "Auth1.game.example.net", while
    // sub-number 2 gives "Auth1.2.game.example.net".
    char16_t sub[16] = u"";
    if (subNumber != 1 || (flags & DNS_FLAG_SUBNUMBER))
        StrPrintf(sub, 16, u".%d", subNumber);
    return StrPrintf(buffer, chars, u"%s%u%s.%S%s", prefix, number, sub, s_dnsBaseNames[dnsBase],
                     (flags & DNS_FLAG_ABSOLUTE) ? u"." : u"");
}

void DnsLoadSettings(HProfile profile) {
    static const char16_t* const keys[2] = {u"Service", u"Partner"};
    for (int base = 0; base < 2; ++base) {
        const char16_t* value = ProfileGetString(profile, u"Dns", keys[base], nullptr, 0);
        // A missing or empty setting keeps the name in force, be it the default or an earlier
        // load's.
        if (!value)
            continue;
        if (!IsHostName(value)) {
            LogMsg(LOG_SEVERITY_ERROR, u"Dns: setting %s is not a host name; ignored", keys[base]);
            continue;
        }
        unsigned bytes = StrUtf8Bytes(value);
        char* copy = static_cast<char*>(MEM_ALLOC(bytes));
        StrToUtf8(copy, value, bytes);
        // Freed through s_configured because s_dnsBaseNames may still point at a literal.
        MemFree(s_configured[base]);
        s_configured[base] = copy;
        s_dnsBaseNames[base] = copy;
    }
}
