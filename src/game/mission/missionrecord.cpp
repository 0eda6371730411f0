/*
 * Packs a reconnect record into its fixed 73 bytes and unpacks it only after size, format, build,
 * checksum and age have all passed. Writing and reading share one set of offsets, so both follow a
 * change of layout. The caller supplies the build and the current minute, and nothing is kept
 * between calls.
 */
#include "game/mission/missionrecord.h"

#include "base/rtl/math/crc.h"
#include "core/endian/endian.h"

#include <cstring>

namespace {

constexpr uint32_t OFS_BUILD = 1;
constexpr uint32_t OFS_SERVER = 5;
constexpr uint32_t OFS_MISSION = 9;
constexpr uint32_t OFS_OUTPOST = 13;
constexpr uint32_t OFS_ADDRESS = 17;
constexpr uint32_t OFS_VALUE = 41;
constexpr uint32_t OFS_CREATION = 45;
constexpr uint32_t OFS_KEY = 49;
constexpr uint32_t OFS_MINUTES = 65;
// Pins the tail: 65 + 4 = 69 and 69 + 4 = 73. The byte arrays fit the same way, 17 + 24 = 41 and
// 49 + 16 = 65.
static_assert(OFS_MINUTES + 4 == MISSION_RECORD_CRC_OFFSET && MISSION_RECORD_CRC_OFFSET + 4 == MISSION_RECORD_BYTES);

}  // namespace

void MissionReconnectRecordWrite(const MissionReconnectRecord& record, uint8_t out[MISSION_RECORD_BYTES]) {
    out[0] = MISSION_RECORD_FORMAT;
    EndianStore32(out + OFS_BUILD, record.build);
    EndianStore32(out + OFS_SERVER, record.server);
    EndianStore32(out + OFS_MISSION, record.mission);
    EndianStore32(out + OFS_OUTPOST, record.outpost);
    std::memcpy(out + OFS_ADDRESS, record.address, sizeof record.address);
    EndianStore32(out + OFS_VALUE, record.value);
    EndianStore32(out + OFS_CREATION, record.creationFlag);
    std::memcpy(out + OFS_KEY, record.characterKey, sizeof record.characterKey);
    EndianStore32(out + OFS_MINUTES, record.minutes);
    // Must come last: the checksum covers every byte before it, the format byte included.
    EndianStore32(out + MISSION_RECORD_CRC_OFFSET, CrcCompute(0, out, MISSION_RECORD_CRC_OFFSET));
}

MissionRecordCheck MissionReconnectRecordRead(const void* bytes, uint32_t count, uint32_t build, uint32_t nowMinutes,
                                              MissionReconnectRecord* record) {
    // First, because the reads below use fixed offsets and rely on all 73 bytes being there.
    if (count != MISSION_RECORD_BYTES)
        return MISSION_RECORD_BAD_SIZE;
    const auto* in = static_cast<const uint8_t*>(bytes);
    if (in[0] != MISSION_RECORD_FORMAT)
        return MISSION_RECORD_BAD_FORMAT;
    // Checked ahead of the checksum, so an intact record of another build is reported as that and
    // not as damage.
    if (EndianLoad32(in + OFS_BUILD) != build)
        return MISSION_RECORD_OTHER_BUILD;
    if (EndianLoad32(in + MISSION_RECORD_CRC_OFFSET) != CrcCompute(0, in, MISSION_RECORD_CRC_OFFSET))
        return MISSION_RECORD_BAD_CRC;
    const uint32_t written = EndianLoad32(in + OFS_MINUTES);
    // Unsigned: a record from after now gives a huge age, and the window
    // holds across the minute counter's wrap.
    if (nowMinutes - written > MISSION_RECORD_FRESH_MINUTES)
        return MISSION_RECORD_STALE;
    // Filled apart and copied at the end, so a refused record leaves the caller's untouched.
    MissionReconnectRecord out{};
    out.build = build;
    out.server = EndianLoad32(in + OFS_SERVER);
    out.mission = EndianLoad32(in + OFS_MISSION);
    out.outpost = EndianLoad32(in + OFS_OUTPOST);
    std::memcpy(out.address, in + OFS_ADDRESS, sizeof out.address);
    out.value = EndianLoad32(in + OFS_VALUE);
    out.creationFlag = EndianLoad32(in + OFS_CREATION);
    std::memcpy(out.characterKey, in + OFS_KEY, sizeof out.characterKey);
    out.minutes = written;
    *record = out;
    return MISSION_RECORD_VALID;
}
