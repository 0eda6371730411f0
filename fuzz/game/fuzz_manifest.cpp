// The manifests' delta-coded id lists and the mission content store file,
// as a server or the archive hands them over: any bytes are either refused
// whole (nothing appended, nothing taken) or read within their length, and
// a store taken as whole writes back to a file that reads as the same store.
//
// Input: a byte that picks the reader (even: id list, odd: store), then the
// bytes.
#include "game/mission/missionmanifest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_manifest.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    // An exact copy, so that a read past the end shows.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] % 2 == 0) {
        std::vector<uint32_t> ids{7};
        const bool ok = MissionCliDecodeIdList(bytes.data(), uint32_t(bytes.size()), &ids);
        if (!ok)
            Check(ids.size() == 1);
        else
            Check(ids.size() - 1 <= bytes.size());   // at most one id a byte
        return 0;
    }
    MissionStoreImage image;
    if (!MissionCliReadStore(bytes.data(), uint32_t(bytes.size()), &image))
        return 0;
    const std::vector<uint8_t> again = MissionCliWriteStore(image);
    MissionStoreImage back;
    Check(MissionCliReadStore(again.data(), uint32_t(again.size()), &back));
    Check(back.timeStamp == image.timeStamp);
    Check(!std::memcmp(back.mask, image.mask, sizeof image.mask));
    Check(!std::memcmp(back.values, image.values, sizeof image.values));
    return 0;
}
