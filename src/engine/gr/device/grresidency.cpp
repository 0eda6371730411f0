// The residency book of grid.h: per device, which ids its back end holds and
// which textures it is asked to upload.
#include "engine/gr/device/grid.h"
#include "engine/gr/device/grqueue.h"

#include "core/error/error.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bits = std::vector<uint32_t>;

// Each id is one bit, so a set is as long as the highest id ever marked in it, and a new record
// holds nothing.
struct DeviceRecord {
    Bits held[DDI_IDS];
    Bits preload;
};

// Indexed by device id; record 0 stays unused since no device has id 0.
std::vector<DeviceRecord> s_devices;
// Set the first time any device holds an id of the type, never cleared.
uint32_t s_typeUsed[DDI_IDS];

// Grows the table, which may move every record, so a reference from here must not outlive another
// call with a larger id. The read paths check the size themselves rather than create records.
DeviceRecord& Record(uint32_t deviceId) {
    if (deviceId >= s_devices.size())
        s_devices.resize(size_t(deviceId) + 1);
    return s_devices[deviceId];
}

// Id 70 lands in word 2, bit 6; the words added on the way are zero.
void SetBit(Bits& bits, uint32_t id) {
    if (id / 32 >= bits.size())
        bits.resize(id / 32 + 1);
    bits[id / 32] |= 1u << (id % 32);
}

// An id beyond the stored words reads as not held.
bool TestBit(const Bits& bits, uint32_t id) { return id / 32 < bits.size() && (bits[id / 32] >> (id % 32) & 1); }

}  // namespace

void IGrIdSetDirty(uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    SetBit(Record(deviceId).held[type], id);
    s_typeUsed[type] = 1;
}

bool GrIdIsHeld(uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    return deviceId < s_devices.size() && TestBit(s_devices[deviceId].held[type], id);
}

// The bit is cleared as the release is queued, so a second call queues nothing until IGrIdSetDirty
// marks the id again.
void GrIdInvalidate(uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    if (!s_typeUsed[type])
        return;
    // The test comes before the decrement takes effect: a size of 3 visits 2 and 1, a size of 0 or
    // 1 visits none.
    for (size_t device = s_devices.size(); device-- > 1;) {
        Bits& held = s_devices[device].held[type];
        if (!TestBit(held, id))
            continue;
        held[id / 32] &= ~(1u << (id % 32));
        auto* packet = static_cast<DdiCmdRelease*>(
            IGrDeviceAppendCommand(uint32_t(device), GR_QUEUE_RELEASE, sizeof(DdiCmdRelease)));
        packet->header.type = DDI_CMD_RELEASE;
        packet->idType = type;
        packet->id = id;
    }
}

// The region is four words in the order x0, y0, x1, y1. The held bit stays set, unlike in
// GrIdInvalidate.
void GrIdNotifyTextureModified(uint32_t textureId, const uint32_t* region) {
    if (!s_typeUsed[DDI_ID_TEXTURE])
        return;
    for (size_t device = s_devices.size(); device-- > 1;) {
        if (!TestBit(s_devices[device].held[DDI_ID_TEXTURE], textureId))
            continue;
        auto* packet = static_cast<DdiCmdTextureRegion*>(
            IGrDeviceAppendCommand(uint32_t(device), GR_QUEUE_RESOURCE, sizeof(DdiCmdTextureRegion)));
        packet->header.type = DDI_CMD_TEXTURE_REGION;
        packet->textureId = textureId;
        packet->x0 = region[0];
        packet->y0 = region[1];
        packet->x1 = region[2];
        packet->y1 = region[3];
    }
}

uint32_t GrIdPreload(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask, int32_t depth) {
    ASSERT(depth >= 0);
    Bits& preload = Record(deviceId).preload;
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] == DDI_INVALID_ID)
            continue;
        // The mask counts only for lists shorter than 32: with 3 ids, a mask of 5 takes the first
        // and third.
        if (count < 32 && !(mask >> i & 1))
            continue;
        SetBit(preload, ids[i]);
    }
    // Skipped ids are counted too.
    return count;
}

void GrIdSendPreloads(uint32_t deviceId) {
    if (deviceId >= s_devices.size() || s_devices[deviceId].preload.empty())
        return;
    const Bits& preload = s_devices[deviceId].preload;
    uint32_t words = uint32_t(preload.size());
    // The second argument reserves room behind the record for the bit words.
    auto* packet = IGrDeviceAppendPacket<DdiCmdPreloadTextures>(deviceId, words * 4);
    packet->wordCount = words;
    // The words follow the record, which is only 4-byte aligned in the queue.
    std::memcpy(packet + 1, preload.data(), size_t(words) * 4);
}

// Zeroes the words but keeps their number, so a later GrIdSendPreloads still sends a packet, with
// no bits set.
void GrIdClearPreloads(uint32_t deviceId) {
    if (deviceId < s_devices.size())
        std::fill(s_devices[deviceId].preload.begin(), s_devices[deviceId].preload.end(), 0u);
}

// Drops the bits without queuing releases; s_typeUsed stays as it was.
void GrIdForgetDevice(uint32_t deviceId) {
    if (deviceId >= s_devices.size())
        return;
    s_devices[deviceId] = DeviceRecord{};
}
