// Any bytes as the play-time reply of the account content list: the first
// byte picks the account (timed play or not, its kind), the rest is the
// record. The entries added never outnumber what the record's length holds,
// a failed or short record adds nothing, and the lists built before stay.
#include "ui/account/screens/actscreens.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

uint32_t Purchases(uint32_t productId, void* user) {
    const uint8_t seed = *static_cast<const uint8_t*>(user);
    return (productId + seed) % 7 == 0 ? seed : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t seed = size ? data[0] : 0;
    const uint8_t* record = size ? data + 1 : data;
    const size_t bytes = size ? size - 1 : 0;
    const uint64_t a = (seed & 1 ? uint64_t(0x40000000) << 32 : 0) | (seed >> 5);
    const ActContentAccount account{seed % 3u, a, uint64_t(seed) << 12, uint32_t(seed >> 3) % 16, Purchases,
                                    &seed, nullptr, nullptr, nullptr};
    ActContentLists lists = ActContentBuild(account);
    Check(lists.asksPlayTime == ((seed & 1) != 0));
    Check(!lists.minor.empty());
    const size_t major = lists.major.size(), minor = lists.minor.size();
    const bool taken = ActContentAddPlayTime(record, bytes, account, &lists);
    Check(lists.minor.size() == minor);
    if (!taken) {
        Check(lists.major.size() == major);
        return 0;
    }
    Check(bytes >= ACT_PLAY_TIME_HEAD_BYTES);
    const size_t room =
        (std::min(bytes, ACT_PLAY_TIME_RECORD_BYTES) - ACT_PLAY_TIME_HEAD_BYTES) / ACT_PLAY_TIME_ENTRY_BYTES;
    // The minutes line, the entries, and the kind text for an empty list.
    Check(lists.major.size() <= major + 1 + room + 1);
    Check(!lists.major.empty());
    return 0;
}
