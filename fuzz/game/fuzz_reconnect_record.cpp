// The reconnect record as the archive hands it back: any bytes, read as the
// record of some build at some minute, never crash or read outside them; a
// record taken as valid is whole, of that build, within its ten minutes, and
// writes back to the very bytes it was read from.
//
// Input: the build (4 bytes), the current minute (4 bytes), then the file.
#include "game/mission/missionrecord.h"

#include "core/endian/endian.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_reconnect_record.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 4096)
        return 0;
    const uint32_t build = EndianLoad32(data);
    const uint32_t now = EndianLoad32(data + 4);
    // An exact copy, so that a read past the end shows.
    std::vector<uint8_t> file(data + 8, data + size);
    MissionReconnectRecord record;
    const MissionRecordCheck check =
        MissionReconnectRecordRead(file.data(), uint32_t(file.size()), build, now, &record);
    if (check == MISSION_RECORD_VALID) {
        Check(file.size() == MISSION_RECORD_BYTES);
        Check(record.build == build);
        Check(now - record.minutes <= MISSION_RECORD_FRESH_MINUTES);
        uint8_t again[MISSION_RECORD_BYTES];
        MissionReconnectRecordWrite(record, again);
        Check(!std::memcmp(again, file.data(), sizeof again));
    } else {
        Check(check <= MISSION_RECORD_STALE);
    }
    return 0;
}
