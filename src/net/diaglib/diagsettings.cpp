// The tests' targets: deployment settings, with defaults under the
// deployment's service domains.
#include "net/diaglib/diag_internal.h"
#include "net/diaglib/diaglib.h"

#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"

namespace {

// Holds the host names the network tests use. Defaults are written first and profile values then
// replace them one by one, so a missing or refused setting leaves a usable name. The table has no
// lock: settings have to be loaded before a run's worker starts reading it.
DiagTargets s_targets;
bool s_targetsReady = false;

// A reserved example name until the deployment names the echo service.
constexpr char DIAG_DEFAULT_ECHO_HOST[] = "echo.example.net";

// Keeps the low byte of each character and cuts at DIAG_HOST_CHARS - 1. Values from the profile
// have passed IsHostSetting, so they are plain ASCII and short enough to arrive whole.
void Narrow(char* dst, const char16_t* src) {
    unsigned i = 0;
    for (; src[i] && i + 1 < DIAG_HOST_CHARS; ++i)
        dst[i] = char(src[i]);
    dst[i] = 0;
}

void BuildDefault(char* dst, int dnsBase, const char16_t* prefix) {
    char16_t name[DIAG_HOST_CHARS];
    DnsBuildName(dnsBase, prefix, 1, 1, DIAG_HOST_CHARS, name, 0);
    Narrow(dst, name);
}

void SetDefaults() {
    StrCopy(s_targets.echoHost, DIAG_DEFAULT_ECHO_HOST, DIAG_HOST_CHARS);
    BuildDefault(s_targets.serverHosts[0], 0, u"Diag");
    BuildDefault(s_targets.serverHosts[1], 0, u"File");
    BuildDefault(s_targets.serverHosts[2], 0, u"Auth");
    BuildDefault(s_targets.serverHosts[3], 1, u"Login");
    // The same name as the first server host, so by default the route is traced to a host that is
    // also tried for connections.
    BuildDefault(s_targets.routeHost, 0, u"Diag");
    s_targetsReady = true;
}

// Letters, digits, '-' and '.', then an optional ":port" of digits.
bool IsHostSetting(const char16_t* value) {
    unsigned i = 0;
    for (; value[i] && value[i] != u':'; ++i) {
        const char16_t c = value[i];
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
              c == u'.'))
            return false;
    }
    // The 7 leaves room for ':', five digits and the terminator. The longest host is
    // DIAG_HOST_CHARS - 8 characters, and with ":65535" and the zero it takes DIAG_HOST_CHARS - 1.
    // A value such as ":6112" has no host and is refused.
    if (!i || i >= DIAG_HOST_CHARS - 7)
        return false;
    if (value[i] == u':') {
        unsigned digits = 0;
        for (++i; value[i]; ++i, ++digits)
            if (value[i] < u'0' || value[i] > u'9')
                return false;
        // "host:" has no digits and "host:123456" has six; both are refused.
        if (!digits || digits > 5)
            return false;
    }
    return true;
}

void Load(HProfile profile, const char16_t* key, char* dst) {
    const char16_t* value = ProfileGetString(profile, u"Diag", key, nullptr, 0);
    if (!value)
        return;
    if (!IsHostSetting(value)) {
        LogMsg(LOG_SEVERITY_ERROR, u"Diag: setting %s is not a host name; ignored", key);
        return;
    }
    Narrow(dst, value);
}

}  // namespace

// Starting from the defaults means that a second load returns a setting since removed from the
// profile to its default.
void DiagLoadSettings(HProfile profile) {
    SetDefaults();
    Load(profile, u"EchoHost", s_targets.echoHost);
    static const char16_t* const kServerKeys[DIAG_SERVER_HOSTS] = {u"ServerHost1", u"ServerHost2", u"ServerHost3",
                                                                   u"ServerHost4"};
    for (unsigned i = 0; i < DIAG_SERVER_HOSTS; ++i)
        Load(profile, kServerKeys[i], s_targets.serverHosts[i]);
    Load(profile, u"RouteHost", s_targets.routeHost);
}

// Works without a prior load by filling in the defaults. The pointer is to the shared table, whose
// contents change with the next DiagLoadSettings.
const DiagTargets* DiagGetTargets() {
    if (!s_targetsReady)
        SetDefaults();
    return &s_targets;
}
