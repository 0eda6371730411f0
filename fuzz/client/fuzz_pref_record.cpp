// Preference records from the server, of every version (older ones go
// through the upgrades): the first byte picks the account (even) or the
// character (odd), the rest is the record. Decoding never faults, every
// string stays terminated, and what the store holds afterwards encodes to a
// record that decodes back to itself.
#include "base/rtl/str/str.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> s_sent;
void Capture(uint32_t bytes, const void* data) {
    auto p = static_cast<const uint8_t*>(data);
    s_sent.assign(p, p + bytes);
}
const PrefHost s_host = {nullptr, nullptr, Capture, Capture, nullptr, nullptr};

void Check(bool ok) {
    if (!ok)
        std::abort();
}

std::vector<uint8_t> Encode(uint32_t location) {
    s_sent.clear();
    PrefSendServerRecord(location);
    return s_sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    PrefSetHost(&s_host);
    PrefTestingReset();
    PrefLoad();
    uint32_t location = data[0] & 1 ? PREF_LOCATION_CHAR : PREF_LOCATION_ACCT;
    PrefDecodeServerRecord(location, uint32_t(size - 1), data + 1);
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref)
        Check(StrLen(PrefGetString(pref)) <= 255);

    std::vector<uint8_t> first = Encode(location);
    Check(first.size() <= 2048);
    PrefDecodeServerRecord(location, uint32_t(first.size()), first.data());
    Check(Encode(location) == first);
    return 0;
}
