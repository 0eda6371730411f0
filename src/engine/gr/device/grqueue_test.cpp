/*
 * Follows packets from their append, through a device's queues and Flush, to a recorder that plays
 * the back end of interface 1. The tests append typed or raw packets, flush, and compare the
 * recorder's log, packet list and call count. Two hooks act from inside a handover and find the
 * device through s_flushing, which a test must set first. In the log "#3" is the number of the
 * back end call: MakeDevice accounts for the first, so a test's own flushes start at #2, and
 * clearing the log does not restart the count.
 */
#include "engine/gr/device/grdevice_fixture.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

using GrQueueTest = GrDeviceTest;

// Only the address of this function matters: the capture packet needs a callback of the right
// signature to carry.
void CaptureNothing(void*, uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t, uint32_t, uint32_t) {}

// One queued command: append fills a packet for the device it is given, and the other fields say
// what must arrive. The line is searched for inside the recorded text, so it may stop early where
// the rest depends on the pointer size or on an address.
struct CommandCase {
    const char* what;
    std::function<void(uint32_t device)> append;
    uint32_t type;
    uint32_t size;
    uint32_t queue;
    const char* line;   // the recorder's line from the queue on
};

TEST_F(GrQueueTest, EveryQueuedCommandReachesTheBackEndWithItsSizePayloadAndQueue) {
    // The packets carry the addresses of these three, and the back end uses them at the flush,
    // after the lambda that filled the packet has returned. Being static, they are still alive
    // then, and the lambdas can name them without a capture.
    static const float samples[2] = {1.5f, 2.5f};
    static uint32_t captureBits[4];
    static SysHwnd window;
    // Packets with pointer fields grow with the pointer size, so their expected sizes are sums:
    // get-window is the 8-byte header and one pointer, which makes 12 or 16 bytes.
    const uint32_t ptr = DDI_POINTER_BYTES;
    const CommandCase cases[] = {
        {"clear",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdClear>(d);
             p->flags = DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH;
             p->argb = 0xFF102030;
         },
         0, 16, 2, "q2 clear(0) 16: flags 0x3 argb 0xff102030"},
        {"clip planes",
         [](uint32_t d) {
             // The variable payload is asked for as extra bytes and starts right after the record,
             // at p + 1: a 16-byte record and two planes of 16 bytes make 48.
             auto* p = IGrDeviceAppendPacket<DdiCmdClipPlanes>(d, 2 * sizeof(DdiPlane));
             p->applyNow = 1;
             p->count = 2;
             const DdiPlane planes[2] = {{1, 0, 0, -2}, {0, 1, 0, 3}};
             std::memcpy(p + 1, planes, sizeof planes);
         },
         1, 48, 2, "q2 clip-planes(1) 48: apply 1 count 2 (1 0 0 -2) (0 1 0 3)"},
        {"copy to texture",
         [](uint32_t d) { IGrDeviceAppendPacket<DdiCmdCopyToTexture>(d)->textureId = 7; },
         3, 12, 2, "q2 copy-to-texture(3) 12: texture 7"},
        {"cursor",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdSetCursor>(d);
             p->textureId = DDI_INVALID_ID;
             p->hotSpotX = 3;
             p->hotSpotY = -4;
         },
         4, 20, 2, "q2 set-cursor(4) 20: texture -1 hot spot 3,-4"},
        {"disable caps",
         [](uint32_t d) { IGrDeviceAppendPacket<DdiCmdDisableCaps>(d)->mask = 0x800000; },
         6, 12, 2, "q2 disable-caps(6) 12: mask 0x800000"},
        {"get window",
         [](uint32_t d) { IGrDeviceAppendPacket<DdiCmdGetWindow>(d)->window.Set(&window); },
         8, 8 + ptr, 2, "q2 get-window(8)"},
        {"haze",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdSetHaze>(d);
             p->argb = 0x808080;
             p->nearDistance = 10;
             p->farDistance = 100;
             p->applyNow = 1;
         },
         9, 24, 2, "q2 set-haze(9) 24: argb 0x00808080 near 10 far 100 apply 1"},
        {"haze height",
         [](uint32_t d) {
             // applyNow is not set here and arrives as 0, because the append zeroes the fixed part
             // of the packet. The viewport's missing corner relies on the same.
             auto* p = IGrDeviceAppendPacket<DdiCmdSetHazeHeight>(d);
             p->bottom = -1;
             p->top = 5;
         },
         10, 20, 2, "q2 set-haze-height(10) 20: bottom -1 top 5 apply 0"},
        {"input method",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdIme>(d);
             p->command = 6;
             p->arg1 = 1;
             p->arg2 = 2;
         },
         11, 20, 2, "q2 ime(11) 20: command 6 args 1 2"},
        {"create context",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdCreateContext>(d);
             p->adapter = 0;
             p->accessors.Set(IGrDdiGetAccessors());
         },
         12, 12 + ptr, 2, "q2 create-context(12)"},
        {"overlay",
         [](uint32_t d) { IGrDeviceAppendPacket<DdiCmdPerfOverlay>(d)->on = 1; },
         14, 12, 1, "q1 perf-overlay(14) 12: on 1"},
        {"present",
         [](uint32_t d) { IGrDeviceAppendPacket<DdiCmdPresent>(d)->skip = 1; },
         15, 12, 2, "q2 present(15) 12: skip 1"},
        {"capture",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdCapture>(d);
             p->callback.Set(CaptureNothing);
             p->format = 0;
             p->width = 2;
             p->height = 2;
             p->bits.Set(captureBits);
         },
         16, 20 + 2 * ptr, 2, "q2 capture(16)"},
        {"apply settings",
         [](uint32_t d) { IGrDeviceAppendPacket<DdiCmdApplySettings>(d)->changeMask = 0x2001; },
         17, 12, 2, "q2 apply-settings(17) 12: mask 0x2001"},
        {"render target",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdSetRenderTarget>(d);
             p->textureId = DDI_INVALID_ID;
             p->useDepth = 1;
         },
         18, 16, 2, "q2 set-render-target(18) 16: texture -1 depth 1"},
        {"viewport",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdSetViewport>(d);
             p->x1 = 1;
             p->y1 = 0.5f;
         },
         20, 28, 2, "q2 set-viewport(20) 28: 0 0 1 0.5 apply 0"},
        {"release",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdRelease>(d);
             p->idType = DDI_ID_TEXTURE;
             p->id = 9;
         },
         28, 16, 0, "q0 release(28) 16: type 10 id 9"},
        {"light",
         [](uint32_t d) {
             // Twelve light words follow the slot: 8 + 4 + 12 * 4 = 60 bytes. Only the first is
             // set, so the other eleven must be logged as zeros.
             auto* p = IGrDeviceAppendPacket<DdiCmdSetLight>(d);
             p->slot = 31;
             p->light[0] = 0xABCDEF01;
         },
         29, 60, 2,
         "q2 set-light(29) 60: slot 31 abcdef01 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
         "00000000 00000000 00000000 00000000"},
        {"performance sample",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdPerfSample>(d);
             p->graphId = 4;
             p->values.Set(samples);
         },
         30, 12 + ptr, 2, "q2 perf-sample(30)"},
        {"validate material",
         [](uint32_t d) { IGrDeviceAppendPacket<DdiCmdValidateMaterial>(d)->shaderId = 12; },
         32, 12, 2, "q2 validate-material(32) 12: shader 12"},
        {"preload",
         [](uint32_t d) {
             // The words are a bit set of texture ids, 32 to a word, lowest bit first: 0x6 holds
             // ids 1 and 2, and bit 0 of the second word is id 32.
             auto* p = IGrDeviceAppendPacket<DdiCmdPreloadTextures>(d, 8);
             p->wordCount = 2;
             const uint32_t words[2] = {0x6, 0x1};
             std::memcpy(p + 1, words, sizeof words);
         },
         33, 20, 1, "q1 preload-textures(33) 20: words 2 ids 1 2 32"},
        {"texture region",
         [](uint32_t d) {
             auto* p = IGrDeviceAppendPacket<DdiCmdTextureRegion>(d);
             p->textureId = 3;
             p->x1 = 16;
             p->y1 = 8;
         },
         34, 28, 1, "q1 texture-region(34) 28: texture 3 rect 0 0 16 8"},
        {"destroy context",
         [](uint32_t d) { IGrDeviceAppendPacket<DdiCmdDestroyContext>(d); },
         5, 8, 2, "q2 destroy-context(5) 8: "},
    };
    CGrDeviceBase* device = MakeDevice();
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        GrRecordClearLog();
        c.append(device->Id());
        EXPECT_EQ(DdiCommandQueue(c.type), c.queue);
        // The size is checked before the flush, while the packet is alone in its queue, and again
        // as the recorder saw it; the queue comes both from the type's table entry and from where
        // the packet really went.
        EXPECT_EQ(device->QueueBytes(c.queue), c.size);
        EXPECT_EQ(device->Flush(), 1u) << GrRecordLog();
        ASSERT_EQ(GrRecordPackets().size(), 1u) << GrRecordLog();
        const GrRecordPacket& packet = GrRecordPackets()[0];
        EXPECT_EQ(packet.type, c.type);
        EXPECT_EQ(packet.size, c.size);
        EXPECT_EQ(packet.queue, c.queue);
        EXPECT_EQ(packet.context, device->Id());
        EXPECT_NE(packet.text.find(c.line), std::string::npos) << packet.text;
        EXPECT_EQ(device->QueueBytes(c.queue), 0u) << "a flushed queue is empty";
    }
}

// Packets are aligned to 4 bytes only. The present takes bytes 0 to 11 and the next header 12 to
// 19, so the pointer starts at byte 20, and a pointer field has to work from there.
TEST_F(GrQueueTest, PointerFieldsCarryWholeAddressesThroughTheQueue) {
    CGrDeviceBase* device = MakeDevice();
    // A 12-byte packet first puts the pointer field of the next one off any
    // 8-byte boundary.
    IGrDeviceAppendPacket<DdiCmdPresent>(device->Id());
    // Starts as a value other than null, so that the null found after the flush proves the
    // recorder's write.
    static SysHwnd window = reinterpret_cast<SysHwnd>(uintptr_t(0x1234));
    IGrDeviceAppendPacket<DdiCmdGetWindow>(device->Id())->window.Set(&window);
    EXPECT_EQ(device->Flush(), 1u);
    EXPECT_EQ(window, nullptr) << "the recorder wrote through the pointer it was sent";
    ASSERT_EQ(GrRecordPackets().size(), 2u);
    EXPECT_EQ(GrRecordPackets()[1].As<DdiCmdGetWindow>().window.Get(), &window);
}

// These packets live on the caller's stack and are handled before GrDdiSend returns, so their
// output pointers may name locals and the results can be read at once. A queued packet could not
// do that unless the flush came first.
TEST_F(GrQueueTest, DirectCommandsBypassTheQueuesAndReturnTheirOutputs) {
    CGrDeviceBase* device = MakeDevice();
    char16_t name[8];
    uint32_t caps = 0, memory = 0;
    DdiCmdEnumAdapter adapter{};
    adapter.nameChars = 8;
    adapter.name.Set(name);
    adapter.capsFlags.Set(&caps);
    adapter.videoMemory.Set(&memory);
    EXPECT_EQ(GrDdiSend(GR_INTERFACE_DX9, 0, &adapter), DDI_RESULT_OK);
    // The buffer holds 8 characters, so 7 of the name and the terminator fit.
    EXPECT_EQ(std::u16string(name), u"Recordi") << "cut to the buffer, terminated";
    EXPECT_EQ(caps, 0x40u);
    EXPECT_EQ(memory, 256u << 20);
    // The same packet is sent again with one field changed. The recorder knows adapter 0 but not
    // 1, and below it knows mode 2 but not 3.
    adapter.adapter = 1;
    EXPECT_EQ(GrDdiSend(GR_INTERFACE_DX9, 0, &adapter), DDI_RESULT_NO_DEVICE);

    uint32_t width = 0, height = 0, bits = 0, refresh = 0;
    DdiCmdEnumMode mode{};
    mode.mode = 2;
    mode.width.Set(&width);
    mode.height.Set(&height);
    mode.colorBits.Set(&bits);
    mode.refreshRate.Set(&refresh);
    EXPECT_EQ(GrDdiSend(GR_INTERFACE_DX9, 0, &mode), DDI_RESULT_OK);
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 768u);
    EXPECT_EQ(bits, 32u);
    EXPECT_EQ(refresh, 60u);
    mode.mode = 3;
    EXPECT_EQ(GrDdiSend(GR_INTERFACE_DX9, 0, &mode), DDI_RESULT_BAD_MODE);

    DdiCmdResetDevice reset{};
    EXPECT_EQ(GrDdiSend(device->InterfaceId(), device->Id(), &reset), DDI_RESULT_OK);
    // A reset needs a context that exists: the device's id is accepted, while context 0 is
    // refused.
    EXPECT_EQ(GrDdiSend(GR_INTERFACE_DX9, 0, &reset), DDI_RESULT_NO_DEVICE);

    // Three pairs of sends make six packets, so refused ones are recorded too. Index 0 is the
    // first adapter query, 2 the first mode query and 4 the reset sent for the device.
    ASSERT_EQ(GrRecordPackets().size(), 6u) << GrRecordLog();
    for (const GrRecordPacket& packet : GrRecordPackets())
        EXPECT_EQ(packet.queue, GR_QUEUE_DIRECT) << packet.text;
    EXPECT_EQ(GrRecordPackets()[0].size, 16 + 3 * DDI_POINTER_BYTES);
    EXPECT_EQ(GrRecordPackets()[2].size, 16 + 4 * DDI_POINTER_BYTES);
    EXPECT_EQ(GrRecordPackets()[4].context, device->Id());
    EXPECT_EQ(device->QueueBytes(GR_QUEUE_DRAW), 0u);
}

// The packets are appended in the queue order 2, 1, 0, 2, 1 and arrive as 0, 1, 1, 2, 2. Order
// holds inside a queue but not between queues, so a caller must not count on a draw packet going
// out before a release appended later.
TEST_F(GrQueueTest, AFlushHandsTheQueuesOverInOrderOneCallEach) {
    CGrDeviceBase* device = MakeDevice();
    uint32_t id = device->Id();
    IGrDeviceAppendPacket<DdiCmdPresent>(id);
    IGrDeviceAppendPacket<DdiCmdTextureRegion>(id);
    IGrDeviceAppendPacket<DdiCmdRelease>(id)->idType = DDI_ID_GEOSET;
    IGrDeviceAppendPacket<DdiCmdClear>(id);
    IGrDeviceAppendPacket<DdiCmdPerfOverlay>(id);
    uint32_t calls = GrRecordCalls();
    EXPECT_EQ(device->Flush(), 1u);
    EXPECT_EQ(GrRecordCalls(), calls + 3);
    EXPECT_EQ(GrRecordLog(),
              "#2 ctx 1 q0 release(28) 16: type 4 id 0\n"
              "#3 ctx 1 q1 texture-region(34) 28: texture 0 rect 0 0 0 0\n"
              "#3 ctx 1 q1 perf-overlay(14) 12: on 0\n"
              "#4 ctx 1 q2 present(15) 12: skip 0\n"
              "#4 ctx 1 q2 clear(0) 16: flags 0x0 argb 0x00000000\n");
}

// Empty queues are skipped, and the flush result starts as 1, so an idle device reports success
// without a call.
TEST_F(GrQueueTest, AFlushWithNothingQueuedCallsNoBackEndAndSucceeds) {
    CGrDeviceBase* device = MakeDevice();
    uint32_t calls = GrRecordCalls();
    EXPECT_EQ(device->Flush(), 1u);
    EXPECT_EQ(GrRecordCalls(), calls);
}

// Flush overwrites its result after each queue it sends. With queue 1 failing and queue 2 accepted
// it goes 0, then 1; with queue 1 alone it stays 0. A caller therefore cannot learn from a 1 that
// every packet was accepted.
TEST_F(GrQueueTest, OnlyTheLastNonEmptyQueueDecidesTheFlushResult) {
    CGrDeviceBase* device = MakeDevice();
    uint32_t id = device->Id();
    GrRecordSetResult(DDI_CMD_TEXTURE_REGION, DDI_RESULT_UNSUPPORTED);
    IGrDeviceAppendPacket<DdiCmdTextureRegion>(id);
    IGrDeviceAppendPacket<DdiCmdPresent>(id);
    EXPECT_EQ(device->Flush(), 1u) << "queue 1 failed, queue 2 succeeded";

    IGrDeviceAppendPacket<DdiCmdTextureRegion>(id);
    EXPECT_EQ(device->Flush(), 0u) << "queue 1 was the last one sent";

    // Within a queue only the last packet's result counts.
    IGrDeviceAppendPacket<DdiCmdTextureRegion>(id);
    IGrDeviceAppendPacket<DdiCmdPerfOverlay>(id);
    EXPECT_EQ(device->Flush(), 1u);
    IGrDeviceAppendPacket<DdiCmdPerfOverlay>(id);
    IGrDeviceAppendPacket<DdiCmdTextureRegion>(id);
    EXPECT_EQ(device->Flush(), 0u) << GrRecordLog();
}

// Flush itself counts only DDI_RESULT_OK as success, so a lost device and a refused target must
// already have become OK when GrDdiProcess returns. Running out of video memory is not changed
// that way and gives 0.
TEST_F(GrQueueTest, ALostDeviceAndARefusedTargetAreReportedAsSuccess) {
    CGrDeviceBase* device = MakeDevice();
    GrRecordSetResult(DDI_CMD_PRESENT, DDI_RESULT_LOST);
    GrRecordSetResult(DDI_CMD_SET_RENDER_TARGET, DDI_RESULT_REFUSED);
    IGrDeviceAppendPacket<DdiCmdPresent>(device->Id());
    EXPECT_EQ(device->Flush(), 1u);
    IGrDeviceAppendPacket<DdiCmdSetRenderTarget>(device->Id());
    EXPECT_EQ(device->Flush(), 1u);
    GrRecordSetResult(DDI_CMD_SET_RENDER_TARGET, DDI_RESULT_OUT_OF_VIDMEM);
    IGrDeviceAppendPacket<DdiCmdSetRenderTarget>(device->Id());
    EXPECT_EQ(device->Flush(), 0u);
    EXPECT_NE(GrRecordLog().find("set-render-target(18) 16: texture 0 depth 0 -> 8"), std::string::npos)
        << GrRecordLog();
}

// What a back end queues from inside a flush lands in the queue after the one
// being handed over, so it is sent later in the same flush, or from queue 2
// (wrapping to queue 0) at the next one.
CGrDeviceBase* s_flushing;
// Runs as the recorder meets a packet, while that packet's queue is the one being flushed. The
// present and the texture region it appends match none of its conditions, so they cause no further
// appends. A release does match again when it arrives in queue 1, but queue 0 is no longer being
// sent then, so the next release simply waits there.
void AppendToTheFlushingQueue(const GrRecordPacket& packet) {
    if (packet.type == DDI_CMD_PERF_OVERLAY)
        IGrDeviceAppendPacket<DdiCmdTextureRegion>(s_flushing->Id())->textureId = 1;   // queue 1 -> 2
    if (packet.type == DDI_CMD_CLEAR)
        IGrDeviceAppendPacket<DdiCmdPresent>(s_flushing->Id())->skip = 1;   // queue 2 -> 0
    if (packet.type == DDI_CMD_RELEASE)
        IGrDeviceAppendPacket<DdiCmdRelease>(s_flushing->Id())->idType = DDI_ID_SHADER;   // queue 0 -> 1
}

// In the first flush queue 0 is empty, the overlay packet in queue 1 sends a region on to queue 2,
// behind the clear already there, and the clear sends a present round to queue 0. That queue's
// turn has passed, so the present stays for the second flush.
TEST_F(GrQueueTest, AnAppendToTheQueueBeingFlushedGoesToTheNextQueue) {
    CGrDeviceBase* device = MakeDevice();
    s_flushing = device;
    GrRecordSetHook(AppendToTheFlushingQueue);
    IGrDeviceAppendPacket<DdiCmdPerfOverlay>(device->Id());
    IGrDeviceAppendPacket<DdiCmdClear>(device->Id());
    EXPECT_EQ(device->Flush(), 1u);
    EXPECT_EQ(GrRecordLog(),
              "#2 ctx 1 q1 perf-overlay(14) 12: on 0\n"
              "#3 ctx 1 q2 clear(0) 16: flags 0x0 argb 0x00000000\n"
              "#3 ctx 1 q2 texture-region(34) 28: texture 1 rect 0 0 0 0\n");
    EXPECT_EQ(device->QueueBytes(GR_QUEUE_RELEASE), sizeof(DdiCmdPresent)) << "waits for the next flush";

    GrRecordClearLog();
    GrRecordSetHook(nullptr);
    EXPECT_EQ(device->Flush(), 1u);
    EXPECT_EQ(GrRecordLog(), "#4 ctx 1 q0 present(15) 12: skip 1\n");

    GrRecordClearLog();
    GrRecordSetHook(AppendToTheFlushingQueue);
    IGrDeviceAppendPacket<DdiCmdRelease>(device->Id())->idType = DDI_ID_GEOSET;
    EXPECT_EQ(device->Flush(), 1u);
    EXPECT_EQ(GrRecordLog(),
              "#5 ctx 1 q0 release(28) 16: type 4 id 0\n"
              "#6 ctx 1 q1 release(28) 16: type 7 id 0\n");
}

// Starts a second flush of the same device from inside the first.
void FlushAgain(const GrRecordPacket&) { s_flushing->Flush(); }

TEST_F(GrQueueTest, MisuseOfTheQueuesAsserts) {
    CGrDeviceBase* device = MakeDevice();
    EXPECT_ASSERT(IGrDeviceAppendCommand(device->Id(), GR_QUEUES, 8), "type < GR_QUEUES");
    // The interface number is checked even when there are no bytes to process.
    EXPECT_ASSERT(GrDdiProcess(3, 0, 0, nullptr), "No valid case for switch variable 'interfaceId'");
    EXPECT_ASSERT(IGrDeviceAppendCommand(device->Id() + 1, GR_QUEUE_DRAW, 8), "m_refArray");

    s_flushing = device;
    GrRecordSetHook(FlushAgain);
    // The nested flush needs a packet: with every queue empty no back end call is made and the
    // hook does not run.
    IGrDeviceAppendPacket<DdiCmdPresent>(device->Id());
    EXPECT_ASSERT(device->Flush(), "m_queueFlushing == GR_QUEUES");
    GrRecordSetHook(nullptr);
}

// An empty flush succeeds even here, because the interface is not called. Once a packet is queued
// the flush gives 0, and the refused packet is gone afterwards, so the second flush carries only
// the release.
TEST_F(GrQueueTest, TheStubInterfaceRefusesEverythingItIsSent) {
    CGrDeviceBase* device = MakeDevice(GR_INTERFACE_STUB, false);
    uint32_t calls = GrRecordCalls();
    EXPECT_EQ(device->Flush(), 1u) << "nothing sent";
    auto* create = IGrDeviceAppendPacket<DdiCmdCreateContext>(device->Id());
    create->accessors.Set(IGrDdiGetAccessors());
    EXPECT_EQ(device->Flush(), 0u);
    IGrDeviceAppendPacket<DdiCmdRelease>(device->Id());
    EXPECT_EQ(device->Flush(), 0u);
    DdiCmdEnumAdapter adapter{};
    EXPECT_EQ(GrDdiSend(GR_INTERFACE_STUB, 0, &adapter), DDI_RESULT_UNSUPPORTED);
    EXPECT_EQ(GrRecordCalls(), calls) << "the recorder stands for interface 1 only";
}

// A batch: header, shader, collage, then items up to 300 bytes in all.
std::vector<uint8_t> Batch300() {
    // The vector starts as zeros, so fields and payload not written below are 0.
    std::vector<uint8_t> bytes(300);
    // The size word covers only the 16-byte record; the last field, 300, is the length of the
    // whole batch with the packets inside it.
    DdiCmdDrawBatch header{{16, DDI_CMD_DRAW_BATCH}, 0xFF202020, 300};
    std::memcpy(bytes.data(), &header, sizeof header);
    uint32_t at = sizeof header;
    DdiCmdSelectShader shader{};
    shader.header = {sizeof shader, DDI_CMD_SELECT_SHADER};
    shader.shaderId = 5;
    std::memcpy(bytes.data() + at, &shader, sizeof shader);
    at += sizeof shader;
    DdiCmdSelectCollage collage{};
    collage.header = {sizeof collage, DDI_CMD_SELECT_COLLAGE};
    collage.collageId = 2;
    collage.nearest = 4.5f;
    std::memcpy(bytes.data() + at, &collage, sizeof collage);
    at += sizeof collage;
    uint32_t item = 0;
    // The bound keeps 12 of the 300 bytes back for the tail. The batch test expects four items
    // from this loop, models 10 to 13.
    while (at + sizeof(DdiDrawItem) <= 300 - 12) {
        DdiCmdDrawStatic draw{};
        draw.header = {sizeof draw, DDI_CMD_DRAW_STATIC};
        draw.modelId = 10 + item++;
        draw.geometryId = 3;
        std::memcpy(bytes.data() + at, &draw, sizeof draw);
        at += sizeof draw;
    }
    // The rest: one more select-shader, padded with a second collage to fill
    // exactly 300 bytes.
    uint32_t rest = 300 - at;
    EXPECT_GE(rest, 16u);
    // A single collage packet takes all the bytes left. Its size word covers them, but only its
    // 8-byte header is written.
    DdiCommandPacket tail{rest, DDI_CMD_SELECT_COLLAGE};
    std::memcpy(bytes.data() + at, &tail, sizeof tail);
    return bytes;
}

TEST_F(GrQueueTest, ADrawBatchIsWalkedAsOneUnitAndItsSubPacketsAreLogged) {
    CGrDeviceBase* device = MakeDevice();
    std::vector<uint8_t> batch = Batch300();
    // AppendCommand has put 300 in the size word, and the copy replaces it with the batch's own
    // 16. The walk therefore has to step by the batch's total length; stepping by 16 would take
    // the packets inside for queued ones.
    std::memcpy(IGrDeviceAppendCommand(device->Id(), GR_QUEUE_DRAW, 300), batch.data(), 300);
    IGrDeviceAppendPacket<DdiCmdPresent>(device->Id());
    EXPECT_EQ(device->Flush(), 1u);
    auto batches = GrRecordPacketsOf(DDI_CMD_DRAW_BATCH);
    ASSERT_EQ(batches.size(), 1u) << GrRecordLog();
    EXPECT_EQ(batches[0].size, 300u);
    EXPECT_EQ(batches[0].queue, GR_QUEUE_DRAW);
    auto items = GrRecordPacketsOf(DDI_CMD_DRAW_STATIC);
    EXPECT_EQ(items.size(), 4u) << GrRecordLog();
    // Packets inside a batch are recorded with a queue value of their own, which tells them apart
    // from those appended directly.
    for (const GrRecordPacket& draw : items)
        EXPECT_EQ(draw.queue, GR_QUEUE_IN_BATCH);
    EXPECT_EQ(GrRecordPackets().back().type, DDI_CMD_PRESENT) << "the walk stepped over the batch: " << GrRecordLog();
    EXPECT_NE(GrRecordLog().find("   | select-shader(25) 16: shader 5 flags 0x0\n"), std::string::npos)
        << GrRecordLog();
}

// A walk that moves on by a size of 0 would stay on the same packet for ever. The recorder notes
// the bad size and fails the call instead, so the present behind it is never reached and one
// packet is recorded.
TEST_F(GrQueueTest, TheRecorderStopsAtAPacketSizeItCannotStepBy) {
    CGrDeviceBase* device = MakeDevice();
    auto* zero = static_cast<DdiCommandPacket*>(IGrDeviceAppendCommand(device->Id(), GR_QUEUE_DRAW, 8));
    zero->size = 0;
    IGrDeviceAppendPacket<DdiCmdPresent>(device->Id());
    EXPECT_EQ(device->Flush(), 0u);
    ASSERT_EQ(GrRecordPackets().size(), 1u) << GrRecordLog();
    EXPECT_NE(GrRecordLog().find("bad packet size"), std::string::npos) << GrRecordLog();
}

// Destroying the current device leaves none current, although the first is still alive: the role
// does not fall back to an older device, and a caller has to name one.
TEST_F(GrQueueTest, TheCurrentDeviceIsTheFirstMadeUntilAnotherIsNamed) {
    EXPECT_EQ(IGrDeviceGetCurrentId(), DDI_INVALID_ID);
    CGrDeviceBase* first = MakeDevice();
    CGrDeviceBase* second = MakeDevice();
    EXPECT_EQ(IGrDeviceGetCount(), 2u);
    EXPECT_EQ(IGrDeviceGetCurrent(), first);
    IGrDeviceSetCurrent(second);
    EXPECT_EQ(IGrDeviceGetCurrentId(), second->Id());
    DestroyDevice(second);
    EXPECT_EQ(IGrDeviceGetCurrentId(), DDI_INVALID_ID);
    EXPECT_EQ(IGrDeviceGetCount(), 1u);
}

}  // namespace
