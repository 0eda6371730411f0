// A graphics device's command queues and the flush that hands them to the
// back end.
//
// Each device has three queues (ddi.h: releases, resource work, everything
// else); packets are appended in place and a flush gives each non-empty
// queue, in order, to the entry point of the device's interface in one call.
// While a queue is being handed over, a packet meant for it goes to the next
// queue (queue 2 wraps to 0): work the back end causes from inside a flush
// lands in a queue not yet sent in this flush, or waits for the next one.
//
// CGrDeviceBase is the part of the device the protocol needs: its DDI id
// (type 1), its interface and its queues. The device proper derives from it.
// Everything here runs on the game context's thread.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/device/ddi.h"
#include "engine/gr/device/grid.h"

#include <cstdint>
#include <new>

constexpr uint32_t GR_QUEUE_CHUNK = 65536;   // bytes a queue grows by

class CGrDeviceBase : public CGrIdObject {
public:
    // Takes a device id; the first device made becomes the current one.
    explicit CGrDeviceBase(uint32_t interfaceId);
    // Forgets what the device's back end held; no longer current.
    ~CGrDeviceBase() override;

    uint32_t InterfaceId() const { return m_interfaceId; }
    // Bytes waiting in a queue.
    uint32_t QueueBytes(uint32_t queue) const;
    const uint8_t* QueueData(uint32_t queue) const;
    // The queue being handed over, or GR_QUEUES outside a flush.
    uint32_t QueueFlushing() const { return m_queueFlushing; }

    // The packet's size word is written; the caller writes type and payload.
    void* AppendCommand(uint32_t queue, uint32_t bytes);
    // 1 when the back end accepted the last non-empty queue it was given (or
    // nothing was sent), else 0. Not re-entrant.
    uint32_t Flush();

private:
    uint32_t m_interfaceId;
    TArray<uint8_t> m_queue[GR_QUEUES];
    uint32_t m_queueFlushing = GR_QUEUES;
};

// The device registered under a DDI id (asserts when there is none).
CGrDeviceBase* IGrDeviceFromId(uint32_t deviceId);
void* IGrDeviceAppendCommand(uint32_t deviceId, uint32_t queue, uint32_t bytes);
uint32_t IGrDeviceFlush(CGrDeviceBase* device);

// The current device: the first one made until another is named; none once
// it is destroyed.
CGrDeviceBase* IGrDeviceGetCurrent();
void IGrDeviceSetCurrent(CGrDeviceBase* device);
// The current device's DDI id, or DDI_INVALID_ID when there is none.
uint32_t IGrDeviceGetCurrentId();
// Devices alive.
uint32_t IGrDeviceGetCount();

// The texture layer's region notices (command 34), which a flush asks for
// after the preloads and before the queues go out; null for none.
using GrDeviceFlushHook = void (*)();
void IGrDeviceSetRegionFlush(GrDeviceFlushHook hook);

// Appends a packet of type P to the queue its type names, with extraBytes of
// variable payload after the record; header and fixed payload start zeroed.
template <class P>
P* IGrDeviceAppendPacket(uint32_t deviceId, uint32_t extraBytes = 0) {
    static_assert(P::QUEUE < GR_QUEUES, "a queued command");
    uint32_t bytes = uint32_t(sizeof(P)) + extraBytes;
    P* packet = new (IGrDeviceAppendCommand(deviceId, P::QUEUE, bytes)) P{};
    packet->header = {bytes, P::TYPE};
    return packet;
}

// Sends one packet straight to an interface's entry, outside any queue (the
// commands that must act before the caller goes on: 13, 26, 27).
template <class P>
uint32_t GrDdiSend(uint32_t interfaceId, uint32_t context, P* packet) {
    packet->header = {uint32_t(sizeof(P)), P::TYPE};
    return GrDdiProcess(interfaceId, context, uint32_t(sizeof(P)), packet);
}
