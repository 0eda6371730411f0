/*
 * Builds packets in place in a device's queues and empties the queues in a flush, with the current
 * device, the device count and the region hook kept in file statics. AppendCommand returns space
 * for the caller to fill; Flush runs the preloads and the hook, then sends queues 0 to 2.
 * m_queueFlushing links the two: it steers appends away from the queue being read and stops a
 * nested flush.
 */
#include "engine/gr/device/grqueue.h"

#include "core/error/error.h"

namespace {

CGrDeviceBase* s_current;
uint32_t s_deviceCount;
GrDeviceFlushHook s_regionFlush;

}  // namespace

CGrDeviceBase::CGrDeviceBase(uint32_t interfaceId) : CGrIdObject(DDI_ID_DEVICE), m_interfaceId(interfaceId) {
    for (TArray<uint8_t>& queue : m_queue)
        queue.SetChunk(GR_QUEUE_CHUNK);
    ++s_deviceCount;
    // Also true once the current device has been destroyed: the next one made then becomes
    // current, even if older devices are still alive.
    if (!s_current)
        s_current = this;
}

CGrDeviceBase::~CGrDeviceBase() {
    ASSERT(m_queueFlushing == GR_QUEUES);
    GrIdForgetDevice(m_id);
    if (s_current == this)
        s_current = nullptr;
    --s_deviceCount;
}

uint32_t CGrDeviceBase::QueueBytes(uint32_t queue) const {
    ASSERT(queue < GR_QUEUES);
    return m_queue[queue].Count();
}

const uint8_t* CGrDeviceBase::QueueData(uint32_t queue) const {
    ASSERT(queue < GR_QUEUES);
    return m_queue[queue].Ptr();
}

void* CGrDeviceBase::AppendCommand(uint32_t type, uint32_t bytes) {
    ASSERT_MSG(type < GR_QUEUES, "type < GR_QUEUES");
    ASSERT(bytes >= sizeof(DdiCommandPacket) && bytes % 4 == 0);
    // The back end is reading this queue's array, which an append could move, and Flush empties
    // the queue after the call, which would drop the new packet.
    if (type == m_queueFlushing)
        type = (type + 1) % GR_QUEUES;
    TArray<uint8_t>& queue = m_queue[type];
    uint32_t used = queue.Count();
    queue.SetCountAlloc(used + bytes, used + bytes);
    uint8_t* packet = queue.Ptr() + used;
    reinterpret_cast<DdiCommandPacket*>(packet)->size = bytes;
    return packet;
}

uint32_t CGrDeviceBase::Flush() {
    ASSERT_MSG(m_queueFlushing == GR_QUEUES, "m_queueFlushing == GR_QUEUES");
    // Both run before m_queueFlushing names a queue, so whatever they append to this device keeps
    // its own queue and goes out in this flush.
    GrIdSendPreloads(m_id);
    if (s_regionFlush)
        s_regionFlush();
    uint32_t accepted = 1;
    // Whatever way the flush ends, the device is not flushing afterwards.
    struct Done {
        uint32_t* flushing;
        ~Done() { *flushing = GR_QUEUES; }
    } done{&m_queueFlushing};
    for (uint32_t q = 0; q < GR_QUEUES; ++q) {
        m_queueFlushing = q;
        TArray<uint8_t>& queue = m_queue[q];
        if (!queue.Count())
            continue;
        uint32_t result = GrDdiProcess(m_interfaceId, m_id, queue.Count(), queue.Ptr());
        // Emptied whatever the result, so refused packets are not sent again.
        queue.SetCount(0);
        accepted = result == DDI_RESULT_OK;
    }
    m_queueFlushing = GR_QUEUES;
    GrIdClearPreloads(m_id);
    return accepted;
}

CGrDeviceBase* IGrDeviceFromId(uint32_t deviceId) {
    // Only CGrDeviceBase registers ids of the device type.
    return static_cast<CGrDeviceBase*>(GrIdGet(DDI_ID_DEVICE, deviceId));
}

void* IGrDeviceAppendCommand(uint32_t deviceId, uint32_t queue, uint32_t bytes) {
    return IGrDeviceFromId(deviceId)->AppendCommand(queue, bytes);
}

uint32_t IGrDeviceFlush(CGrDeviceBase* device) {
    ASSERT(device);
    return device->Flush();
}

CGrDeviceBase* IGrDeviceGetCurrent() { return s_current; }

void IGrDeviceSetCurrent(CGrDeviceBase* device) { s_current = device; }

uint32_t IGrDeviceGetCurrentId() { return s_current ? s_current->Id() : DDI_INVALID_ID; }

uint32_t IGrDeviceGetCount() { return s_deviceCount; }

void IGrDeviceSetRegionFlush(GrDeviceFlushHook hook) { s_regionFlush = hook; }
