/*
 * Decodes command buffers into a log and answers them as a small configurable device would.
 * GrRecordProcess steps through a buffer by each packet's size word, hands plain packets to
 * RunPacket and draw batches to RunBatch, which feeds their sub-packets to RunPacket too. Log
 * files an entry before its packet runs, and the caller fills in the text and result afterwards by
 * index. One Recorder, reached through State(), holds the log, the settings and what each context
 * holds; the GrRecord functions at the end read or change it. Calls back into the front end need
 * the accessor table, which arrives with a create-context packet, so before that they are skipped.
 */
#include "engine/gr/record/grrecord.h"

#include "core/error/error.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/device/grqueue.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

namespace {

// Reported as the limit for both texture width and height by PublishMetrics.
constexpr uint32_t TEXTURE_MAX = 2048;

// GrRecordReset replaces the whole object with a fresh one, so a new field needs an initializer
// that is right for a state in which nothing has happened yet.
struct Recorder {
    std::vector<GrRecordPacket> packets;
    uint32_t calls = 0;
    // Overrides by packet type. A type without an entry gets the result RunPacket works out for
    // it.
    std::map<uint32_t, uint32_t> results;
    // A context enters on create, even a failed one, and leaves on destroy. Device reset, material
    // validation and texture preload look here first.
    std::set<uint32_t> contexts;
    std::set<uint32_t> overlays;                              // contexts that made their overlay
    // A sample packet carries only a pointer to its values, so the count kept here tells how many
    // floats to read from it.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> graphs;   // (context, graph) -> series count
    // One table serves all contexts. It outlives the context that brought it and is replaced by
    // the next create that carries one.
    bool haveTable = false;
    GrDdiAccessors table{};
    std::vector<GrRecordAdapter> adapters;
    std::vector<GrRecordMode> modes;
    GrRecordHook hook = nullptr;
    // Textures uploaded per context: id -> (level 0 dims, format) of the copy.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<GrRecordUpload>> textures;
    // History of every read, in order. Releasing a texture drops its entry in textures but leaves
    // the records here.
    std::vector<GrRecordUpload> uploads;
    bool uploading = false;
    // What a capture reads: ARGB 8888 pixels, rows top first; none: zeros.
    std::vector<uint32_t> capturePixels;
    uint32_t captureWidth = 0, captureHeight = 0;
};

// A function-local static is built on first use, so static initializers such as s_init can call
// this whatever order they run in.
Recorder& State() {
    static Recorder s_recorder;
    return s_recorder;
}

// Touches only adapters and modes. The memory size is 256 << 20, which is 268435456 bytes.
void SetDefaults(Recorder& r) {
    r.adapters = {{u"Recording adapter", 0x40, 256u << 20}};
    r.modes = {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}};
}

// Puts the defaults in place during static initialization, so a test that never calls
// GrRecordReset still finds an adapter and its modes.
struct Init {
    Init() { SetDefaults(State()); }
} s_init;

// The attribute lets the compiler check the arguments: the format is parameter 2 and its values
// start at parameter 3.
void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
    // One call adds at most 511 characters and vsnprintf cuts the rest. Lists of unknown length
    // are therefore appended one element per call.
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
}

// Copies instead of casting, so the packet may sit at any alignment. The caller must have
// sizeof(P) readable bytes at the pointer.
template <class P>
P Read(const uint8_t* packet) {
    P record{};
    std::memcpy(static_cast<void*>(&record), packet, sizeof(P));
    return record;
}

uint32_t WordAt(const uint8_t* packet, uint32_t offset) {
    uint32_t word;
    std::memcpy(&word, packet + offset, 4);
    return word;
}

float FloatAt(const uint8_t* packet, uint32_t offset) {
    float value;
    std::memcpy(&value, packet + offset, 4);
    return value;
}

// Used for nearly every answer: an override set by GrRecordSetResult wins over the value passed
// in, even when that value is a failure.
uint32_t ResultFor(uint32_t type, uint32_t otherwise) {
    auto found = State().results.find(type);
    return found == State().results.end() ? otherwise : found->second;
}

// Does nothing until a table has arrived, when the slot is unfilled, or for DDI_INVALID_ID, so
// callers can pass an id straight from a packet.
void MarkHeld(uint32_t context, uint32_t type, uint32_t id) {
    Recorder& r = State();
    if (r.haveTable && r.table.IGrIdSetDirty && id != DDI_INVALID_ID)
        r.table.IGrIdSetDirty(context, type, id);
}

void AddCounter(uint32_t counter, uint32_t value) {
    Recorder& r = State();
    if (r.haveTable && r.table.GrPerfAddCounter)
        r.table.GrPerfAddCounter(counter, value);
}

// Publishes what a device reports after applying settings.
void PublishMetrics(uint32_t context) {
    Recorder& r = State();
    if (!r.haveTable || !r.table.IGrDeviceSetModeMetric || !r.table.IGrDeviceGetMode)
        return;
    // Metrics are stored per mode, so without a current mode there is nothing to file them under.
    uint32_t mode;
    if (!r.table.IGrDeviceGetMode(context, &mode))
        return;
    // These stand when the front end offers no metric getter; otherwise the getter is asked for
    // the back buffer size and the same values are published back.
    uint32_t width = 800, height = 600;
    if (r.table.IGrDeviceGetMetric) {
        r.table.IGrDeviceGetMetric(context, GR_METRIC_BACK_BUFFER_X, &width);
        r.table.IGrDeviceGetMetric(context, GR_METRIC_BACK_BUFFER_Y, &height);
    }
    // With an empty adapter list a zeroed adapter is used, so caps and video memory are published
    // as 0.
    const GrRecordAdapter adapter = r.adapters.empty() ? GrRecordAdapter{} : r.adapters[0];
    const uint32_t metrics[][2] = {{GR_METRIC_BACK_BUFFER_X, width},          {GR_METRIC_BACK_BUFFER_Y, height},
                                   {GR_METRIC_CAPS, adapter.caps},            {GR_METRIC_TEXTURE_MAX_CX, TEXTURE_MAX},
                                   {GR_METRIC_TEXTURE_MAX_CY, TEXTURE_MAX},   {GR_METRIC_VIDEO_MEMORY, adapter.videoMemory}};
    for (const auto& metric : metrics)
        r.table.IGrDeviceSetModeMetric(context, mode, metric[0], metric[1], 0);
}

// Writes at most chars units including the terminator: with chars 4, the name "abcdef" becomes
// "abc" and a zero. A null buffer or chars 0 writes nothing.
void CopyName(char16_t* out, uint32_t chars, const std::u16string& name) {
    if (!out || !chars)
        return;
    uint32_t n = 0;
    for (; n + 1 < chars && n < name.size(); ++n)
        out[n] = name[n];
    out[n] = 0;
}

// Output pointers in a packet are optional; a null one is skipped.
template <class T>
void Put(const DdiPointer<T>& pointer, T value) {
    if (T* out = pointer.Get())
        *out = value;
}

// Bits of the flags IGrTextureGetDesc gives. The first keeps a texture from being uploaded, the
// second makes UploadTexture call IGrTextureReleaseBits once its copy is made.
constexpr uint32_t TEXTURE_RENDER_TARGET = 0x10000;
constexpr uint32_t TEXTURE_TRANSFER_DEVICE = 0x20000;

// Reads every level of every face of a texture the context does not hold,
// as a back end uploads it.
void UploadTexture(uint32_t context, uint32_t id, std::string& text) {
    Recorder& r = State();
    const GrDdiAccessors& t = r.table;
    // A texture already held is not read again, so a repeated preload adds no uploads until a
    // release drops the copy. The validity check turns away ids that are not textures.
    if (!r.uploading || !r.haveTable || !t.IGrTextureIsValid || !t.IGrTextureIsValid(id) ||
        r.textures.count({context, id}))
        return;
    uint32_t width = 0, height = 0, levels = 0, flags = 0, format = 0, bits = 0;
    t.IGrTextureGetDesc(id, &width, &height, &levels, &flags);
    if (flags & TEXTURE_RENDER_TARGET || !t.IGrTextureGetFormat(id, 0, &format, &bits))
        return;
    // Type 2 is read as a cube with six faces through the cube accessor, any other type as a
    // single face.
    const uint32_t faces = t.IGrTextureGetType(id) == 2 ? 6 : 1;
    // Creating the entry is what makes the texture held, so this happens even if it has no levels.
    // UploadRegion checks for that empty case before using the first element.
    std::vector<GrRecordUpload>& held = r.textures[{context, id}];
    Append(text, " upload %u: %ux%u levels %u format %u", id, width, height, levels, format);
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < levels; ++level) {
            const Coord2u dims = ImgLevelDims({width, height}, level);
            uint32_t pitches[MAX_LEVEL_COUNT];
            // Called with this level's own width, so pitches[0] is the row pitch of the level
            // being read, not of level 0.
            ImgCalcLevelPitches(format, dims.x, 1, pitches);
            GrRecordUpload upload{context, id, face, level, dims.x, dims.y, format, {}, {}};
            // dims is already reduced to this level, hence level 0 in the size call; passing the
            // loop's level as well would shrink it twice.
            upload.bytes.resize(ImgCalcFormatLevelSize(format, dims, 0));
            if (faces == 6)
                t.DdiTextureCubeBlt(id, face, upload.bytes.data(), format, pitches[0], level);
            else
                t.DdiTextureBlt(id, upload.bytes.data(), format, pitches[0], level);
            // Two copies with different lives: the held one is updated in place by later regions,
            // the one in uploads stays as first read. The copy must come before the move, which
            // empties upload.
            held.push_back(upload);
            r.uploads.push_back(std::move(upload));
        }
    MarkHeld(context, DDI_ID_TEXTURE, id);
    // Comes after the loops, because the levels must be read before the front end is told it may
    // release its bits.
    if (flags & TEXTURE_TRANSFER_DEVICE && t.IGrTextureReleaseBits)
        t.IGrTextureReleaseBits(id);
}

// A region of a held texture read again into every level held, as a back
// end converts it; the record is level 0 with the region written.
void UploadRegion(uint32_t context, const DdiCmdTextureRegion& c) {
    Recorder& r = State();
    auto found = r.textures.find({context, c.textureId});
    // A region only makes sense for a copy that exists: a texture never preloaded, already
    // released or without levels is passed over, and only the packet's log line remains.
    if (!r.haveTable || !r.table.IGrTextureBltRect || found == r.textures.end() || found->second.empty())
        return;
    std::vector<GrRecordUpload>& held = found->second;
    // One fewer than the arrays hold, so the last pointer stays null and the last pitch 0.
    const uint32_t levels = std::min(uint32_t(held.size()), MAX_LEVEL_COUNT - 1);
    void* bits[MAX_LEVEL_COUNT] = {};
    uint32_t pitches[MAX_LEVEL_COUNT] = {};
    for (uint32_t level = 0; level < levels; ++level) {
        uint32_t pitch[MAX_LEVEL_COUNT];
        ImgCalcLevelPitches(held[level].format, held[level].width, 1, pitch);
        pitches[level] = pitch[0];
        // Points into the held copies themselves, so the accessor updates them in place. They must
        // not be resized before the call below.
        bits[level] = held[level].bytes.data();
    }
    // The destination position equals the rectangle's corner, so the region lands at the same
    // place in the copy as in the source.
    const int32_t destPos[2] = {int32_t(c.x0), int32_t(c.y0)};
    const uint32_t destDims[2] = {held.front().width, held.front().height};
    const int32_t rect[4] = {int32_t(c.x0), int32_t(c.y0), int32_t(c.x1), int32_t(c.y1)};
    r.table.IGrTextureBltRect(c.textureId, bits, held.front().format, destPos, destDims, pitches, rect, levels);
    // Copied after the blit, so the record shows the region already written. The first held entry
    // is face 0, level 0.
    GrRecordUpload upload = held.front();
    upload.rect[0] = c.x0;
    upload.rect[1] = c.y0;
    upload.rect[2] = c.x1;
    upload.rect[3] = c.y1;
    r.uploads.push_back(std::move(upload));
}

// Runs one packet (not a batch) and writes its fields into text.
uint32_t RunPacket(uint32_t context, const uint8_t* p, uint32_t size, std::string& text) {
    Recorder& r = State();
    // The cases only append the packet's fields to text; the caller adds the prefix and any
    // failing result. Both callers have checked that at least 8 bytes are there, so the type word
    // can be read.
    uint32_t type = WordAt(p, 4);
    switch (type) {
    case DDI_CMD_CLEAR: {
        auto c = Read<DdiCmdClear>(p);
        Append(text, "flags 0x%x argb 0x%08x", c.flags, c.argb);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_CLIP_PLANES: {
        auto c = Read<DdiCmdClipPlanes>(p);
        Append(text, "apply %u count %u", c.applyNow, c.count);
        // Bounded by the count and by the packet's size, at 16 bytes a plane. A packet with 32
        // bytes after its fixed part prints two planes even if count says 5.
        for (uint32_t i = 0; i < c.count && sizeof c + 16 * (i + 1) <= size; ++i) {
            uint32_t at = uint32_t(sizeof c) + 16 * i;
            Append(text, " (%g %g %g %g)", FloatAt(p, at), FloatAt(p, at + 4), FloatAt(p, at + 8),
                   FloatAt(p, at + 12));
        }
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_COPY_TO_TEXTURE:
        Append(text, "texture %u", Read<DdiCmdCopyToTexture>(p).textureId);
        return ResultFor(type, DDI_RESULT_OK);
    case DDI_CMD_SET_CURSOR: {
        auto c = Read<DdiCmdSetCursor>(p);
        Append(text, "texture %d hot spot %d,%d", int32_t(c.textureId), c.hotSpotX, c.hotSpotY);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_DESTROY_CONTEXT:
        // Only the context's own marks go here. Held graphs and textures are dropped by
        // DDI_CMD_RELEASE packets instead.
        r.contexts.erase(context);
        r.overlays.erase(context);
        return ResultFor(type, DDI_RESULT_OK);
    case DDI_CMD_DISABLE_CAPS:
        Append(text, "mask 0x%x", Read<DdiCmdDisableCaps>(p).mask);
        return ResultFor(type, DDI_RESULT_OK);
    case DDI_CMD_GET_WINDOW:
        // There is no window behind this device, so the caller gets a null handle.
        Put(Read<DdiCmdGetWindow>(p).window, SysHwnd(nullptr));
        return ResultFor(type, DDI_RESULT_OK);
    case DDI_CMD_SET_HAZE: {
        auto c = Read<DdiCmdSetHaze>(p);
        Append(text, "argb 0x%08x near %g far %g apply %u", c.argb, c.nearDistance, c.farDistance, c.applyNow);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_SET_HAZE_HEIGHT: {
        auto c = Read<DdiCmdSetHazeHeight>(p);
        Append(text, "bottom %g top %g apply %u", c.bottom, c.top, c.applyNow);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_IME: {
        auto c = Read<DdiCmdIme>(p);
        Append(text, "command %u args %u %u", c.command, c.arg1, c.arg2);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_CREATE_CONTEXT: {
        auto c = Read<DdiCmdCreateContext>(p);
        Append(text, "adapter %u accessors %s", c.adapter, c.accessors.Get() ? "given" : "none");
        // The table is copied, so later calls don't depend on the packet's pointer. A create
        // without accessors keeps the table already held.
        if (c.accessors.Get()) {
            r.table = *c.accessors.Get();
            r.haveTable = true;
        }
        // With the single default adapter, index 0 succeeds and index 1 gives
        // DDI_RESULT_NO_DEVICE, unless a test has set a result for this command.
        uint32_t result = c.adapter < r.adapters.size() ? DDI_RESULT_OK : DDI_RESULT_NO_DEVICE;
        r.contexts.insert(context);   // a failed create leaves the context for command 5
        return ResultFor(type, result);
    }
    case DDI_CMD_RESET_STATE:
        return ResultFor(type, DDI_RESULT_OK);
    case DDI_CMD_RESET_DEVICE:
        return ResultFor(type, r.contexts.count(context) ? DDI_RESULT_OK : DDI_RESULT_NO_DEVICE);
    case DDI_CMD_PERF_OVERLAY: {
        auto c = Read<DdiCmdPerfOverlay>(p);
        Append(text, "on %u", c.on);
        // Switching the overlay off does not remove the context, so its samples are still read
        // until the context is destroyed.
        if (c.on)
            r.overlays.insert(context);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_PRESENT:
        Append(text, "skip %u", Read<DdiCmdPresent>(p).skip);
        return ResultFor(type, DDI_RESULT_OK);
    case DDI_CMD_CAPTURE: {
        auto c = Read<DdiCmdCapture>(p);
        Append(text, "format %u %ux%u", c.format, c.width, c.height);
        uint32_t result = ResultFor(type, DDI_RESULT_OK);
        // The callback runs whatever result is reported, so a test that sets a failure still sees
        // it called. The source pitch is 4 bytes a pixel: a picture 640 wide has rows of 2560
        // bytes.
        if (DdiCaptureProc* callback = c.callback.Get()) {
            if (r.capturePixels.empty())
                callback(c.bits.Get(), c.format, c.width, c.height, nullptr, 0, 0, 0, 0);
            else
                callback(c.bits.Get(), c.format, c.width, c.height, r.capturePixels.data(), GR_FORMAT_ARGB8888,
                         r.captureWidth, r.captureHeight, r.captureWidth * 4);
        }
        return result;
    }
    case DDI_CMD_APPLY_SETTINGS:
        Append(text, "mask 0x%x", Read<DdiCmdApplySettings>(p).changeMask);
        // Published even when a test makes this command fail, since the result is looked up
        // afterwards.
        PublishMetrics(context);
        return ResultFor(type, DDI_RESULT_OK);
    case DDI_CMD_SET_RENDER_TARGET: {
        auto c = Read<DdiCmdSetRenderTarget>(p);
        Append(text, "texture %d depth %u", int32_t(c.textureId), c.useDepth);
        if (c.textureId != DDI_INVALID_ID)
            MarkHeld(context, DDI_ID_TEXTURE, c.textureId);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_SET_VIEWPORT: {
        auto c = Read<DdiCmdSetViewport>(p);
        Append(text, "%g %g %g %g apply %u", c.x0, c.y0, c.x1, c.y1, c.applyNow);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_SELECT_COLLAGE: {
        auto c = Read<DdiCmdSelectCollage>(p);
        Append(text, "collage %u nearest %g", c.collageId, c.nearest);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_DRAW_DYNAMIC:
    case DDI_CMD_DRAW_STATIC: {
        auto c = Read<DdiDrawItem>(p);
        Append(text,
               "model %u submodel %u geometry %u view %u flags 0x%x argb 0x%08x order %u lights 0x%x"
               " constants %u",
               c.modelId, c.submodel, c.geometryId, c.viewId, c.materialFlags, c.argb, c.order, c.lightMask,
               c.constantCount);
        // Only a static draw's geometry is marked as a held geoset; a dynamic draw's id is just
        // logged.
        if (type == DDI_CMD_DRAW_STATIC)
            MarkHeld(context, DDI_ID_GEOSET, c.geometryId);
        AddCounter(GR_COUNTER_DRAW_CALLS, 1);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_SELECT_SHADER: {
        auto c = Read<DdiCmdSelectShader>(p);
        Append(text, "shader %u flags 0x%x", c.shaderId, c.shaderFlags);
        MarkHeld(context, DDI_ID_SHADER, c.shaderId);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_ENUM_ADAPTER: {
        auto c = Read<DdiCmdEnumAdapter>(p);
        Append(text, "adapter %u", c.adapter);
        uint32_t result = ResultFor(type, DDI_RESULT_OK);
        // A failure set by a test is returned before any output is written. A set success doesn't
        // bypass the range check that follows, so enumeration still ends after the last adapter.
        if (result != DDI_RESULT_OK)
            return result;
        if (c.adapter >= r.adapters.size())
            return DDI_RESULT_NO_DEVICE;
        const GrRecordAdapter& adapter = r.adapters[c.adapter];
        CopyName(c.name.Get(), c.nameChars, adapter.name);
        Put(c.capsFlags, adapter.caps);
        Put(c.videoMemory, adapter.videoMemory);
        return DDI_RESULT_OK;
    }
    case DDI_CMD_ENUM_MODE: {
        auto c = Read<DdiCmdEnumMode>(p);
        Append(text, "adapter %u mode %u", c.adapter, c.mode);
        uint32_t result = ResultFor(type, DDI_RESULT_OK);
        if (result != DDI_RESULT_OK)
            return result;
        if (c.adapter >= r.adapters.size())
            return DDI_RESULT_NO_DEVICE;
        // The mode list is shared by all adapters. With the three defaults, modes 0 to 2 are
        // filled in and mode 3 gives DDI_RESULT_BAD_MODE, which tells a missing mode from a
        // missing adapter.
        if (c.mode >= r.modes.size())
            return DDI_RESULT_BAD_MODE;
        const GrRecordMode& mode = r.modes[c.mode];
        Put(c.width, mode.width);
        Put(c.height, mode.height);
        Put(c.colorBits, mode.colorBits);
        Put(c.refreshRate, mode.refreshRate);
        return DDI_RESULT_OK;
    }
    case DDI_CMD_RELEASE: {
        auto cmd = Read<DdiCmdRelease>(p);
        Append(text, "type %u id %u", cmd.idType, cmd.id);
        // Only these four id types are expected in a release; another one reaches the assertion.
        switch (cmd.idType) {
        case DDI_ID_GEOSET:
        case DDI_ID_PERF_GRAPH:
        case DDI_ID_SHADER:
        case DDI_ID_TEXTURE:
            break;
        default:
            ASSERT_NO_DEFAULT(cmd.type);
        }
        // Forgetting the graph makes its next sample ask for the description again and mark it
        // held once more.
        if (cmd.idType == DDI_ID_PERF_GRAPH)
            r.graphs.erase({context, cmd.id});
        // After this a preload reads the texture afresh, and region packets for it are ignored
        // until then.
        if (cmd.idType == DDI_ID_TEXTURE)
            r.textures.erase({context, cmd.id});
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_SET_LIGHT: {
        auto c = Read<DdiCmdSetLight>(p);
        Append(text, "slot %u", c.slot);
        for (uint32_t word : c.light)
            Append(text, " %08x", word);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_PERF_SAMPLE: {
        auto c = Read<DdiCmdPerfSample>(p);
        Append(text, "graph %u", c.graphId);
        // Without an overlay nothing is asked of the front end and the values stay unread; only
        // the graph id is logged.
        if (!r.overlays.count(context))
            return ResultFor(type, DDI_RESULT_OK);
        auto key = std::make_pair(context, c.graphId);
        // Asked once per context and graph. Only the series count is kept, but the accessor is
        // given a variable for each of its outputs.
        if (!r.graphs.count(key) && r.haveTable && r.table.IGrPerfGraphGetInfo) {
            const char16_t* title = nullptr;
            uint32_t seriesCount = 0, toggleCount = 0, toggleBits = 0;
            const char16_t* const* seriesNames = nullptr;
            const char16_t* const* toggleNames = nullptr;
            const uint32_t* colors = nullptr;
            float low = 0, high = 0;
            r.table.IGrPerfGraphGetInfo(c.graphId, &title, &seriesCount, &seriesNames, &colors, &low, &high,
                                        &toggleCount, &toggleNames, &toggleBits);
            r.graphs[key] = seriesCount;
            MarkHeld(context, DDI_ID_PERF_GRAPH, c.graphId);
        }
        auto found = r.graphs.find(key);
        // The values are read through the pointer while the packet runs, so they must be valid
        // during the call and number at least the series count.
        if (found != r.graphs.end() && c.values.Get()) {
            Append(text, " values");
            for (uint32_t i = 0; i < found->second; ++i)
                Append(text, " %g", c.values.Get()[i]);
        }
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_VALIDATE_MATERIAL: {
        auto c = Read<DdiCmdValidateMaterial>(p);
        Append(text, "shader %u", c.shaderId);
        // Checked before any set result, so a test cannot make validation succeed for a context
        // that does not exist.
        if (!r.contexts.count(context))
            return DDI_RESULT_NO_DEVICE;
        MarkHeld(context, DDI_ID_SHADER, c.shaderId);
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_PRELOAD_TEXTURES: {
        auto c = Read<DdiCmdPreloadTextures>(p);
        Append(text, "words %u ids", c.wordCount);
        // The payload is a bitmap of texture ids: bit b of word w stands for id 32 * w + b, so bit
        // 3 of word 1 is id 35. Words beyond the packet's size are not read.
        for (uint32_t w = 0; w < c.wordCount && sizeof c + 4 * (w + 1) <= size; ++w) {
            uint32_t word = WordAt(p, uint32_t(sizeof c) + 4 * w);
            for (uint32_t bit = 0; bit < 32; ++bit) {
                if (!(word >> bit & 1))
                    continue;
                uint32_t id = 32 * w + bit;
                Append(text, " %u", id);
            }
        }
        // A second pass over the same bits, so the log line lists the requested ids together
        // before the upload details that UploadTexture appends.
        for (uint32_t w = 0; w < c.wordCount && sizeof c + 4 * (w + 1) <= size; ++w) {
            uint32_t word = WordAt(p, uint32_t(sizeof c) + 4 * w);
            for (uint32_t bit = 0; bit < 32; ++bit) {
                if (!(word >> bit & 1) || !r.contexts.count(context))
                    continue;
                uint32_t id = 32 * w + bit;
                UploadTexture(context, id, text);
                // Marked even when UploadTexture did nothing, for example with uploads off or the
                // texture already held, so the front end sees every preloaded id as held.
                MarkHeld(context, DDI_ID_TEXTURE, id);
            }
        }
        return ResultFor(type, DDI_RESULT_OK);
    }
    case DDI_CMD_TEXTURE_REGION: {
        auto c = Read<DdiCmdTextureRegion>(p);
        Append(text, "texture %u rect %u %u %u %u", c.textureId, c.x0, c.y0, c.x1, c.y1);
        UploadRegion(context, c);
        return ResultFor(type, DDI_RESULT_OK);
    }
    // An unknown type fails, and no result set by a test changes that. Its log line is the prefix
    // and the result alone.
    default:
        return DDI_RESULT_FAILED;
    }
}

// The returned reference is good only until the next entry is added, since the vector may move.
// Code that runs anything after logging keeps an index instead.
GrRecordPacket& Log(uint32_t context, uint32_t queue, const uint8_t* p, uint32_t size, uint32_t copyBytes) {
    Recorder& r = State();
    GrRecordPacket entry{};
    entry.call = r.calls;
    entry.context = context;
    entry.queue = queue;
    // The type is the second word, so fewer than 8 bytes have none; such an entry is filed under
    // DDI_CMDS.
    entry.type = size >= 8 ? WordAt(p, 4) : DDI_CMDS;
    entry.size = size;
    entry.bytes.assign(p, p + copyBytes);
    r.packets.push_back(std::move(entry));
    return r.packets.back();
}

// Builds the common start of a log line, such as "#3 ctx 1 q0 " followed by the command's name,
// type and size. Sub-packets get a bar in place of the queue, which sets them off under their
// batch.
std::string Prefix(const GrRecordPacket& packet) {
    std::string text;
    Append(text, "#%u ctx %u ", packet.call, packet.context);
    if (packet.queue < GR_QUEUES)
        Append(text, "q%u ", packet.queue);
    else if (packet.queue == GR_QUEUE_IN_BATCH)
        text += "   | ";
    else
        text += "direct ";
    Append(text, "%s(%u) %u: ", DdiCommandName(packet.type), packet.type, packet.size);
    return text;
}

// The queue the buffer came from: the device's, while it flushes.
uint32_t QueueOf(uint32_t context) {
    // The device is looked up only after its id proves valid, so context 0 and ids that are no
    // device count as direct calls.
    if (!context || !GrIdMgr(DDI_ID_DEVICE)->IsValid(context))
        return GR_QUEUE_DIRECT;
    // A value outside the range of queues means no queue is being flushed, and is turned into
    // GR_QUEUE_DIRECT.
    uint32_t queue = IGrDeviceFromId(context)->QueueFlushing();
    return queue < GR_QUEUES ? queue : GR_QUEUE_DIRECT;
}

uint32_t RunBatch(uint32_t context, uint32_t queue, const uint8_t* p, uint32_t batchBytes) {
    auto header = Read<DdiCmdDrawBatch>(p);
    uint32_t index = uint32_t(State().packets.size());
    // The batch is logged whole and ahead of its sub-packets, so the log keeps sending order. Its
    // entry is reached by index from here on, because each sub-packet grows the vector.
    Log(context, queue, p, batchBytes, batchBytes);
    std::string text;
    Append(text, "ambient 0x%08x bytes %u", header.ambient, header.batchBytes);
    State().packets[index].text = Prefix(State().packets[index]) + text;
    // The batch's result is independent of its sub-packets: one that runs and fails shows that in
    // its own entry, and the batch goes on.
    uint32_t result = ResultFor(DDI_CMD_DRAW_BATCH, DDI_RESULT_OK);
    for (uint32_t at = sizeof header; at < batchBytes;) {
        const uint8_t* sub = p + at;
        // Fewer than 8 bytes left gives size 0, which the check below rejects. That check also
        // guarantees progress: each step is at least 8 bytes, a multiple of 4 and within the
        // batch, so with 40 bytes left a size of 44 or 10 is refused.
        uint32_t size = batchBytes - at >= 8 ? WordAt(sub, 0) : 0;
        if (size < 8 || size % 4 || size > batchBytes - at) {
            GrRecordPacket& bad = Log(context, GR_QUEUE_IN_BATCH, sub, batchBytes - at, batchBytes - at);
            bad.result = DDI_RESULT_FAILED;
            bad.text = Prefix(bad) + "bad sub-packet size, rest of the batch skipped";
            return DDI_RESULT_FAILED;
        }
        uint32_t type = WordAt(sub, 4);
        size_t subIndex = State().packets.size();
        Log(context, GR_QUEUE_IN_BATCH, sub, size, size);
        std::string line;
        uint32_t subResult = DDI_RESULT_FAILED;
        // Relies on the commands from DDI_CMD_SELECT_COLLAGE to DDI_CMD_SELECT_SHADER having
        // consecutive numbers. Others are logged as failed without being run, and the walk
        // continues.
        if (type >= DDI_CMD_SELECT_COLLAGE && type <= DDI_CMD_SELECT_SHADER)
            subResult = RunPacket(context, sub, size, line);
        else
            line = "not a batch command";
        // Fetched only now, because running the sub-packet calls into the front end and a
        // reference taken earlier might no longer be valid if entries were added.
        GrRecordPacket& logged = State().packets[subIndex];
        logged.result = subResult;
        logged.text = Prefix(logged) + line;
        if (subResult != DDI_RESULT_OK)
            Append(logged.text, " -> %u", subResult);
        if (State().hook) {
            GrRecordPacket copy = State().packets[subIndex];   // the hook may log more
            State().hook(copy);
        }
        at += size;
    }
    State().packets[index].result = result;
    return result;
}

}  // namespace

uint32_t GrRecordPacket::Word(uint32_t offset) const {
    // Checked against the bytes stored, which for a batch include its sub-packets. The last word
    // of a 16-byte packet is at offset 12.
    ASSERT(offset + 4 <= bytes.size());
    return WordAt(bytes.data(), offset);
}

uint32_t GrRecordProcess(uint32_t context, uint32_t bytes, const void* packets) {
    Recorder& r = State();
    // Raised before anything is logged, so the first call is number 1. A call with no bytes still
    // counts and returns DDI_RESULT_OK.
    ++r.calls;
    uint32_t queue = QueueOf(context);
    const uint8_t* cursor = static_cast<const uint8_t*>(packets);
    uint32_t result = DDI_RESULT_OK;
    while (bytes) {
        uint32_t size = bytes >= 8 ? WordAt(cursor, 0) : 0;
        // A size the walk cannot step by ends the call instead of looping.
        if (size < 8 || size % 4 || size > bytes) {
            GrRecordPacket& bad = Log(context, queue, cursor, bytes, bytes);
            bad.result = DDI_RESULT_FAILED;
            bad.text = Prefix(bad) + "bad packet size, rest of the call skipped";
            return DDI_RESULT_FAILED;
        }
        uint32_t type = WordAt(cursor, 4);
        uint32_t advance = size;
        if (type == DDI_CMD_DRAW_BATCH) {
            // A batch is longer than its size word says: the word at offset 12 covers header and
            // sub-packets together. With 96 there the walk advances 96 bytes, past sub-packets
            // RunBatch has already run.
            uint32_t batchBytes = size >= sizeof(DdiCmdDrawBatch) ? WordAt(cursor, 12) : 0;
            if (batchBytes < sizeof(DdiCmdDrawBatch) || batchBytes % 4 || batchBytes > bytes) {
                GrRecordPacket& bad = Log(context, queue, cursor, bytes, bytes);
                bad.result = DDI_RESULT_FAILED;
                bad.text = Prefix(bad) + "bad batch length, rest of the call skipped";
                return DDI_RESULT_FAILED;
            }
            result = RunBatch(context, queue, cursor, batchBytes);
            advance = batchBytes;
        } else {
            // The reverse of the check in RunBatch: these commands belong inside a batch.
            ASSERT_MSG(type < DDI_CMD_SELECT_COLLAGE || type > DDI_CMD_SELECT_SHADER,
                       "Encountered draw command outside of draw batch");
            // The position is kept rather than a reference, since RunPacket and the hook may lead
            // to more entries.
            size_t index = r.packets.size();
            Log(context, queue, cursor, size, size);
            std::string text;
            result = RunPacket(context, cursor, size, text);
            GrRecordPacket& entry = r.packets[index];
            entry.result = result;
            entry.text = Prefix(entry) + text;
            if (result != DDI_RESULT_OK)
                Append(entry.text, " -> %u", result);
            if (r.hook) {
                GrRecordPacket copy = r.packets[index];   // the hook may log more
                r.hook(copy);
            }
        }
        // A lost or refused device stays visible in the entry but is not passed to the caller as a
        // failure. Because result is set anew for each packet, the call returns the last one's
        // outcome unless a bad length ended it early.
        if (result == DDI_RESULT_LOST || result == DDI_RESULT_REFUSED)
            result = DDI_RESULT_OK;
        cursor += advance;
        bytes -= advance;
    }
    return result;
}

namespace {

// A program that links the recording back end runs its devices on it unless
// it selects another (ddi.h).
const bool s_registered = (DdiRegisterBackEnd("record", GrRecordProcess), true);

}  // namespace

// The defaults must be put back, as a fresh Recorder has no adapters and each create or
// enumeration would answer DDI_RESULT_NO_DEVICE. The accessor table goes too, so the front end is
// not called until another create brings one.
void GrRecordReset() {
    Recorder& r = State();
    r = Recorder{};
    SetDefaults(r);
}

// A live reference: later packets extend it and may move its elements, so a test should not keep a
// pointer to an entry while sending more.
const std::vector<GrRecordPacket>& GrRecordPackets() { return State().packets; }

// Returns copies, which outlast GrRecordClearLog. Sub-packets of batches are found as well, since
// they have their own entries.
std::vector<GrRecordPacket> GrRecordPacketsOf(uint32_t type) {
    std::vector<GrRecordPacket> found;
    for (const GrRecordPacket& packet : State().packets)
        if (packet.type == type)
            found.push_back(packet);
    return found;
}

std::string GrRecordLog() {
    std::string log;
    for (const GrRecordPacket& packet : State().packets)
        log += packet.text + "\n";
    return log;
}

uint32_t GrRecordCalls() { return State().calls; }

// The call counter, uploads and held objects stay, so entries logged afterwards continue the call
// numbering.
void GrRecordClearLog() { State().packets = {}; }

void GrRecordSetHook(GrRecordHook hook) { State().hook = hook; }

// Stays until GrRecordReset. Setting success also covers results RunPacket would have worked out
// as failures: a create with an adapter index out of range then reports success.
void GrRecordSetResult(uint32_t type, uint32_t result) { State().results[type] = result; }

const std::vector<GrRecordUpload>& GrRecordUploads() { return State().uploads; }

// Governs preloads only. Textures already held stay held when this is turned off, and region
// packets for them are still recorded.
void GrRecordSetUploads(bool on) { State().uploading = on; }

bool GrRecordHasContext(uint32_t context) { return State().contexts.count(context) != 0; }

// The first entry also supplies the caps and video memory published at the next apply-settings.
void GrRecordSetAdapters(const std::vector<GrRecordAdapter>& adapters) { State().adapters = adapters; }

void GrRecordSetModes(const std::vector<GrRecordMode>& modes) { State().modes = modes; }

void GrRecordSetCapture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
    Recorder& r = State();
    r.captureWidth = width;
    r.captureHeight = height;
    r.capturePixels = argb;
    // Makes the pixel count fit the stated size: a 2 x 2 picture given three pixels gets a zero
    // fourth, and extra pixels are dropped. A size of 0 x 0 leaves the vector empty, which the
    // capture command takes as no picture.
    r.capturePixels.resize(size_t(width) * height);
}
