/*
 * Drives a device's command queues by hand and checks what the recording back end made of them.
 * Each test appends packets, calls Flush() and then looks at one kind of result: ids held for the
 * device, the text log, the draw call counter, a callback's arguments or an assertion. Shaders and
 * geosets are bare id objects here, since the commands carry nothing of them but their ids.
 */
#include "engine/gr/device/grdevice_fixture.h"
#include "engine/gr/device/grperf.h"

#include <cstring>
#include <vector>

namespace {

using GrRecordTest = GrDeviceTest;

struct IdObject : CGrIdObject {
    using CGrIdObject::CGrIdObject;
};

// One select-shader and one static draw item in a batch.
void QueueStaticDraw(uint32_t device, uint32_t shaderId, uint32_t geosetId) {
    DdiCmdSelectShader shader{};
    shader.header = {sizeof shader, DDI_CMD_SELECT_SHADER};
    shader.shaderId = shaderId;
    DdiCmdDrawStatic draw{};
    draw.header = {sizeof draw, DDI_CMD_DRAW_STATIC};
    draw.geometryId = geosetId;
    // The total covers the batch header and both nested commands. It sizes the space taken in the
    // queue and is repeated in the batch's last field, while header.size counts the batch header
    // alone.
    uint32_t bytes = uint32_t(sizeof(DdiCmdDrawBatch) + sizeof shader + sizeof draw);
    auto* batch = static_cast<uint8_t*>(IGrDeviceAppendCommand(device, GR_QUEUE_DRAW, bytes));
    DdiCmdDrawBatch header{{sizeof header, DDI_CMD_DRAW_BATCH}, 0, bytes};
    std::memcpy(batch, &header, sizeof header);
    std::memcpy(batch + sizeof header, &shader, sizeof shader);
    std::memcpy(batch + sizeof header + sizeof shader, &draw, sizeof draw);
}

TEST_F(GrRecordTest, WhatTheRecorderDrawsItHoldsSoThatReleasesComeBack) {
    CGrDeviceBase* device = MakeDevice();
    IGrPerfReset();
    auto* geoset = new IdObject(DDI_ID_GEOSET);
    // This is the reference that Release() gives back further down, and that in turn sends the
    // id's release to the device holding it.
    geoset->AddRef();
    IdObject shader(DDI_ID_SHADER);
    QueueStaticDraw(device->Id(), shader.Id(), geoset->Id());
    EXPECT_EQ(device->Flush(), 1u);
    EXPECT_TRUE(GrIdIsHeld(device->Id(), DDI_ID_GEOSET, geoset->Id())) << GrRecordLog();
    EXPECT_TRUE(GrIdIsHeld(device->Id(), DDI_ID_SHADER, shader.Id()));
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT), 1u) << "one draw call fed back";

    GrRecordClearLog();
    uint32_t id = geoset->Id();
    geoset->Release();
    device->Flush();
    EXPECT_EQ(GrRecordLog(), "#3 ctx 1 q0 release(28) 16: type 4 id " + std::to_string(id) + "\n");
}

TEST_F(GrRecordTest, ReleasesOfTypesTheBackEndNeverBuildsAreAFrontEndFault) {
    CGrDeviceBase* device = MakeDevice();
    IGrDeviceAppendPacket<DdiCmdRelease>(device->Id())->idType = DDI_ID_MODEL;
    EXPECT_ASSERT(device->Flush(), "No valid case for switch variable 'cmd.type'");
    // GR_QUEUES is no queue's index, so the failed flush has left no queue marked as being
    // flushed.
    EXPECT_EQ(device->QueueFlushing(), GR_QUEUES);
}

struct Captured {
    void* bits;
    uint32_t width, height;
    const void* source;
    int calls;
} s_captured;

void Capture(void* destBits, uint32_t, uint32_t destWidth, uint32_t destHeight, const void* sourceBits, uint32_t,
             uint32_t, uint32_t, uint32_t) {
    // The old count is read while the new value is built, so calls goes from 0 to 1 on the first
    // callback.
    s_captured = {destBits, destWidth, destHeight, sourceBits, s_captured.calls + 1};
}

TEST_F(GrRecordTest, ACaptureCallsBackWithNoSourcePixels) {
    CGrDeviceBase* device = MakeDevice();
    std::vector<uint32_t> bits(6, 0xDEADBEEF);
    auto* capture = IGrDeviceAppendPacket<DdiCmdCapture>(device->Id());
    capture->callback.Set(Capture);
    capture->width = 3;
    capture->height = 2;
    capture->bits.Set(bits.data());
    // The record outlives a test, so it is cleared before the flush.
    s_captured = {};
    EXPECT_EQ(device->Flush(), 1u);
    EXPECT_EQ(s_captured.calls, 1);
    EXPECT_EQ(s_captured.bits, bits.data());
    EXPECT_EQ(s_captured.width, 3u);
    EXPECT_EQ(s_captured.height, 2u);
    EXPECT_EQ(s_captured.source, nullptr) << "the callback zero-fills the destination";
}

TEST_F(GrRecordTest, DrawCommandsOutsideABatchAreAFrontEndFault) {
    CGrDeviceBase* device = MakeDevice();
    IGrDeviceAppendCommand(device->Id(), GR_QUEUE_DRAW, sizeof(DdiCmdSelectShader));
    // The device is new, so the packet just appended lies at the start of the queue.
    auto* bare = reinterpret_cast<DdiCommandPacket*>(const_cast<uint8_t*>(device->QueueData(GR_QUEUE_DRAW)));
    bare->type = DDI_CMD_SELECT_SHADER;
    EXPECT_ASSERT(device->Flush(), "Encountered draw command outside of draw batch");
}

}  // namespace
