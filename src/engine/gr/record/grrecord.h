// The recording back end: the back end the front end's tests run on.
//
// It registers as the back end "record", which a program that links it runs
// its devices on in the Direct3D 9 back end's place (ddi.h), decodes every packet it is given into one log line and
// keeps the packet's bytes, and answers as a device with one adapter would:
// enumeration from configured adapters and modes, contexts made and
// destroyed, results per command type that a test may set. Like the real
// back end it reads the front end through the accessor table it was handed
// with command 12: it publishes metrics on apply-settings (slot 7), marks
// geosets, shaders, textures and graphs held (slot 18) so that releases
// reach it again as command 28, feeds the draw-call counter (slot 20),
// reads a graph's description on its first sample (slot 21) and captures
// the picture a test set (GrRecordSetCapture), else none (the callback
// zero-fills). Slots the front end has
// not filled are skipped.
//
// Put the log in a failing expectation's message: GrRecordLog() is one
// line per packet, in the order the back end saw them.
#pragma once

#include "engine/gr/device/ddi.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct GrRecordPacket {
    uint32_t call;      // which entry call carried it, from 1
    uint32_t context;   // the context index (device id; 0 without a device)
    // The queue being flushed, GR_QUEUE_DIRECT for a call made outside a
    // flush, GR_QUEUE_IN_BATCH for a draw batch's sub-packets.
    uint32_t queue;
    uint32_t type;
    uint32_t size;
    uint32_t result;
    std::vector<uint8_t> bytes;   // the packet as sent (a batch: header and sub-packets)
    std::string text;             // its log line

    // The packet's record (its fixed part).
    template <class P>
    P As() const {
        P packet{};
        std::memcpy(static_cast<void*>(&packet), bytes.data(), bytes.size() < sizeof(P) ? bytes.size() : sizeof(P));
        return packet;
    }
    // The 32-bit word at a byte offset (variable payloads).
    uint32_t Word(uint32_t offset) const;
};

// The back end's entry under its own name.
uint32_t GrRecordProcess(uint32_t context, uint32_t bytes, const void* packets);

// Forgets the log, the contexts, the graphs seen and every setting.
void GrRecordReset();
const std::vector<GrRecordPacket>& GrRecordPackets();
// Packets of one type, in order.
std::vector<GrRecordPacket> GrRecordPacketsOf(uint32_t type);
// One line per packet.
std::string GrRecordLog();
// Entry calls so far.
uint32_t GrRecordCalls();
// Forgets the log only.
void GrRecordClearLog();

// The result every later packet of the type gets (defaults: 0).
void GrRecordSetResult(uint32_t type, uint32_t result);
// Called after each packet the back end ran (sub-packets included), inside
// the flush, so a test can act where a back end calls back; null for none.
using GrRecordHook = void (*)(const GrRecordPacket& packet);
void GrRecordSetHook(GrRecordHook hook);
// Whether a create-context command made the context and no destroy came.
bool GrRecordHasContext(uint32_t context);

// A texture level the back end read through the texture accessors: on a
// preload (command 33) every level of each face of a texture it does not
// hold yet (then it holds it, and drops its copy on command 28), and on a
// region notice (command 34) the rectangle of level 0 of a texture it holds.
struct GrRecordUpload {
    uint32_t context;
    uint32_t textureId;
    uint32_t face;           // 0 for 2-D textures
    uint32_t level;
    uint32_t width, height;  // of the level (a region: of level 0)
    uint32_t format;         // the texture's own format, candidate 0
    uint32_t rect[4];        // a region's x0, y0, x1, y1; all 0 for a level
    std::vector<uint8_t> bytes;   // the level (or level 0 with the region written) at its row pitch
};
const std::vector<GrRecordUpload>& GrRecordUploads();
// Uploads happen only once a test asks for them (off again after a reset):
// tests of other layers register objects of the texture id type that are
// not textures.
void GrRecordSetUploads(bool on);

struct GrRecordAdapter {
    std::u16string name;
    uint32_t caps;
    uint32_t videoMemory;
};
struct GrRecordMode {
    uint32_t width, height, colorBits, refreshRate;
};
// By default one adapter, "Recording adapter", caps 0x40 (hardware cursor),
// 256 MB, with modes 640 x 480, 800 x 600 and 1024 x 768 at 32 bits, 60 Hz.
void GrRecordSetAdapters(const std::vector<GrRecordAdapter>& adapters);
void GrRecordSetModes(const std::vector<GrRecordMode>& modes);
// What later captures read: a picture of width x height ARGB 8888 pixels,
// rows top first (0 x 0: none, the destination is zero-filled).
void GrRecordSetCapture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);
