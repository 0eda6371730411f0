// The recording graphics front end (see gr_testing.h).
#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "engine/gr/fake/gr_testing.h"
#include "engine/gr/fnt/grfontfixed_testing.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/effects/grlight.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace {

// Implements the front end's texture, material, geoset and model functions with plain counted
// objects, so that tests can inspect what a program would have drawn. Creation functions wrap the
// objects in tagged handles, and models hold references to their geosets and materials, which hold
// their textures. Rendering adds a snapshot of each model to the current frame. The device's
// frame-end hook first gathers viewports and clears from the back end's packet log, then files
// that frame for the read-back functions. One shared state holds the frames, the log position, the
// loaded files and the cursor, while s_live counts live objects by kind to show leaks.
uint32_t s_live[GR_FAKE_KINDS];

// Counting sits in the constructor and destructor, so an object stays counted until its last
// reference goes, even after its handle has been closed.
struct CGrFakeObject : CRefObject {
    explicit CGrFakeObject(GrFakeKind kind) : m_kind(kind) { ++s_live[kind]; }
    ~CGrFakeObject() override { --s_live[m_kind]; }
    GrFakeKind m_kind;
};

constexpr uint32_t TAG_TEXTURE = HandleTag("gtex");
constexpr uint32_t TAG_MATERIAL = HandleTag("gmat");
constexpr uint32_t TAG_GEOSET = HandleTag("ggeo");
// The front end's model tag: the test font's text models open either.
constexpr uint32_t TAG_MODEL = HandleTag("grmd");

using Matrix = float[16];   // row vectors: v' = v * M; translation in 12..14

void SetIdentity(float* m) {
    // The size comes from the type, because m is a pointer here and sizeof m would clear just its
    // first bytes.
    std::memset(m, 0, sizeof(Matrix));
    m[0] = m[5] = m[10] = m[15] = 1;
}

// Treats p as having w = 1 and ignores the fourth column, so there is no perspective divide. out
// must not be p: out[0] is written while p[0] is still needed for the other two sums.
void TransformPoint(const float* m, const float* p, float* out) {
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
}

struct CGrFakeTexture : CGrFakeObject {
    CGrFakeTexture() : CGrFakeObject(GR_FAKE_TEXTURE) {}
    ~CGrFakeTexture() override;
    uint32_t format = 0;
    GrDims dims{};
    uint32_t flags = 0;
    // The key in filesByName; empty for textures that do not come from a file.
    std::string name;
    // Row by row from the top, dims.x * dims.y entries. GrTextureCreate also decodes DXT1 into it;
    // for other formats it stays empty, and code that reads pixels has to check for that.
    std::vector<uint32_t> pixels;   // ARGB8888 only
};

struct CGrFakeMaterial : CGrFakeObject {
    CGrFakeMaterial() : CGrFakeObject(GR_FAKE_MATERIAL) {}
    // Gives back the references AddLayer took, one per entry, even where a texture appears in
    // several layers.
    ~CGrFakeMaterial() override {
        for (CGrFakeTexture* texture : textures)
            texture->Release();
        for (CIGrTexture* texture : frontTextures)
            texture->Release();
    }
    // Shown for a material whose textures list is empty; otherwise ModelColor goes by the first
    // texture.
    uint32_t color = 0;
    std::vector<CGrFakeTexture*> textures;
    // Textures of the front end proper (the glyph sheets' rectangles).
    std::vector<CIGrTexture*> frontTextures;
    // One entry per layer in the order added, counting both texture lists together. When a
    // material mixes the two kinds, an index here is therefore not an index into either list.
    std::vector<uint32_t> texOps;
    std::vector<uint32_t> layerFlags;
    uint32_t colorArg = 0;
    uint32_t alphaArg = 0;
    uint32_t flags = 0;
    uint32_t sortOrder = 0;
};

struct CGrFakeGeoset : CGrFakeObject {
    CGrFakeGeoset() : CGrFakeObject(GR_FAKE_GEOSET) {}
    std::vector<GrVertexXyzUv> vertices;
    std::vector<uint16_t> indices;
};

// Owns one reference to each geoset, to each material that is set and to its light zone. geosets
// and materials run in parallel, and a null material marks a submodel without one. Both matrices
// begin as identity, so a model that was never placed is measured at its own coordinates.
struct CGrFakeModel : CGrFakeObject {
    CGrFakeModel() : CGrFakeObject(GR_FAKE_MODEL) {
        SetIdentity(world);
        SetIdentity(view);
    }
    ~CGrFakeModel() override {
        if (lightZone)
            lightZone->Release();
        for (CGrFakeGeoset* geoset : geosets)
            geoset->Release();
        for (CGrFakeMaterial* material : materials)
            if (material)
                material->Release();
    }
    std::vector<CGrFakeGeoset*> geosets;
    std::vector<CGrFakeMaterial*> materials;
    CGrLightZone* lightZone = nullptr;   // the real zone, one reference
    uint32_t tag = 0;
    uint32_t layer = 0;
    uint32_t alpha = 255;
    uint32_t visible = 1;
    uint32_t cached = 0;
    // How often GrModelSetView was called on this model.
    uint32_t viewBound = 0;
    Matrix world;
    Matrix view;   // as the last GrModelSetView found it
};

struct FakeState {
    std::set<std::string> failFiles;
    // Borrowed pointers: the map holds no reference, or a loaded file would never be freed. The
    // texture's destructor takes its entry out.
    std::map<std::string, CGrFakeTexture*> filesByName;
    std::vector<GrFakeFrame> frames;
    GrFakeFrame current;
    // Counts on for the whole run, while frames keeps no more than the latest 16.
    uint32_t endFrames = 0;
    // The viewport of the device's packets read so far, and how far the
    // back end's log was read.
    GrViewport viewport{0, 0, 1, 1};
    size_t logRead = 0;
    // Holds one reference while set.
    CGrFakeTexture* cursor = nullptr;
    GrPoint hotSpot{};
    uint32_t cursorCalls = 0;
};

FakeState& State() {
    // Built on the first call, so it is ready for whichever code needs it first, whatever the
    // order of static initialisation.
    static FakeState s_state;
    return s_state;
}

CGrFakeTexture::~CGrFakeTexture() {
    auto& files = State().filesByName;
    auto it = files.find(name);
    // Erases the entry just when it points to this object. Left in the map, it would let a later
    // load of the same name hand out a destroyed texture.
    if (it != files.end() && it->second == this)
        files.erase(it);
}

GrViewport ViewportOf(const DdiCmdSetViewport& packet) { return {packet.x0, packet.y0, packet.x1, packet.y1}; }

// The device's packets the back end ran since the last read: viewports and
// clears go into the frame being recorded.
void ReadBackEndLog() {
    FakeState& state = State();
    const std::vector<GrRecordPacket>& packets = GrRecordPackets();
    // If 10 packets were read and the log now holds 4, it was emptied in between and reading
    // starts over from the first.
    if (state.logRead > packets.size())
        state.logRead = 0;   // the log was cleared
    for (; state.logRead < packets.size(); ++state.logRead) {
        const GrRecordPacket& packet = packets[state.logRead];
        if (packet.type == DDI_CMD_SET_VIEWPORT) {
            // Kept outside the frame as well, since a viewport stays in force for later frames
            // that do not set their own.
            state.viewport = ViewportOf(packet.As<DdiCmdSetViewport>());
            state.current.viewports.push_back(state.viewport);
        } else if (packet.type == DDI_CMD_CLEAR) {
            ++state.current.clears;
            state.current.clearFlags.push_back(packet.As<DdiCmdClear>().flags);
        }
    }
}

// The viewport models drawn now get: the last one still queued, else the
// last one the back end ran.
GrViewport CurrentViewport(const CGrDevice* device) {
    // Begins with the last viewport that was run. Queued packets come after it, so any viewport
    // found in the queue takes its place, and the last one found wins.
    GrViewport viewport = State().viewport;
    const uint8_t* queue = device->QueueData(GR_QUEUE_DRAW);
    uint32_t bytes = device->QueueBytes(GR_QUEUE_DRAW);
    for (uint32_t at = 0; at + sizeof(DdiCommandPacket) <= bytes;) {
        DdiCommandPacket header;
        // Copied out rather than cast, so the queue's bytes need no particular alignment.
        std::memcpy(&header, queue + at, sizeof header);
        if (header.type == DDI_CMD_SET_VIEWPORT && at + sizeof(DdiCmdSetViewport) <= bytes) {
            DdiCmdSetViewport packet;
            std::memcpy(static_cast<void*>(&packet), queue + at, sizeof packet);
            viewport = ViewportOf(packet);
        }
        // A size below the header's cannot be a whole packet, and a size of 0 would keep the loop
        // in place for ever.
        if (header.size < sizeof header)
            break;
        at += header.size;
    }
    return viewport;
}

// The device's frame end closes the frame being recorded.
void EndFakeFrame(uint32_t) {
    // Has to come before the frame is filed, or the last viewports and clears of this frame would
    // turn up in the next one.
    ReadBackEndLog();
    FakeState& state = State();
    state.frames.push_back(std::move(state.current));
    // A moved-from frame has no defined content, so it is set to empty before recording goes on.
    state.current = {};
    // Bounds the memory of long runs. Index 0 is therefore the oldest frame kept, not the first
    // one of the run.
    if (state.frames.size() > 16)
        state.frames.erase(state.frames.begin());
    ++state.endFrames;
}

template <class T>
T* Get(HHandle handle, uint32_t tag, const char* what) {
    ASSERT_MSG(handle, what);
    // The cast itself checks nothing; T is right because the handle must carry the tag its creator
    // gave it. The result is borrowed, and callers that keep it add their own reference.
    T* object = static_cast<T*>(HandleGetObject(handle, tag));
    ASSERT_MSG(object, what);
    return object;
}

CGrDevice* Device(HGrDevice device) { return IGrDeviceGet(device); }

HHandle MakeHandle(CGrFakeObject* object, const char* name, uint32_t tag) {
    return HandleCreate(object, name, tag, nullptr, nullptr);
}

constexpr uint32_t GR_FAKE_TEXTURE_CURSOR = 0x4;
constexpr uint32_t GR_FAKE_TEXTURE_MODIFIABLE = 0x40;

uint32_t Expand565(uint16_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Scales 5 and 6 bits to the full range, rounding down: 31 becomes 255 and 16 becomes 131. The
    // result is opaque.
    return 0xFF000000u | (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (b * 255 / 31);
}

uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
    // A weighted mean of the colour channels, rounded down, with alpha forced to opaque. Weights 2
    // and 1 turn 255 and 0 into 170; weights 1 and 2 give 85.
    uint32_t out = 0xFF000000u;
    for (uint32_t shift : {16u, 8u, 0u})
        out |= (((a >> shift & 255) * wa + (b >> shift & 255) * wb) / (wa + wb)) << shift;
    return out;
}

// DXT1 blocks of 4 x 4 pixels, row by row, into ARGB: colour 0 not above
// colour 1 gives three colours and transparent black.
void DecodeDxt1(const uint8_t* bits, GrDims dims, std::vector<uint32_t>* pixels) {
    pixels->assign(size_t(dims.x) * dims.y, 0);
    // Rounded up, since a partial block is stored whole: 6 pixels across take 2 blocks. The input
    // must hold 8 bytes for each block.
    uint32_t blocksX = (dims.x + 3) / 4;
    uint32_t blocksY = (dims.y + 3) / 4;
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            const uint8_t* block = bits + 8 * (size_t(by) * blocksX + bx);
            uint16_t c0 = uint16_t(block[0] | block[1] << 8);
            uint16_t c1 = uint16_t(block[2] | block[3] << 8);
            uint32_t palette[4] = {Expand565(c0), Expand565(c1), 0, 0};
            // The order of the two raw values selects the mode: above, two opaque steps at one and
            // two thirds; otherwise one step halfway, with entry 3 left at 0, transparent black.
            if (c0 > c1) {
                palette[2] = Mix(palette[0], palette[1], 2, 1);
                palette[3] = Mix(palette[0], palette[1], 1, 2);
            } else {
                palette[2] = Mix(palette[0], palette[1], 1, 1);
            }
            uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                               uint32_t(block[7]) << 24;
            // Two bits per pixel, lowest bits first. Pixel 6 of a block is column 2 of row 1 and
            // uses bits 12 and 13.
            for (uint32_t i = 0; i < 16; ++i) {
                uint32_t x = bx * 4 + i % 4;
                uint32_t y = by * 4 + i / 4;
                // Drops the pixels of edge blocks that lie beyond a side which is not a multiple
                // of 4.
                if (x < dims.x && y < dims.y)
                    (*pixels)[size_t(y) * dims.x + x] = palette[indices >> (2 * i) & 3];
            }
        }
}

HGrTexture MakeTexture(uint32_t format, const GrDims* dims, uint32_t flags) {
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
    auto* texture = new CGrFakeTexture;
    texture->format = format;
    texture->dims = *dims;
    texture->flags = flags;
    // Starts as transparent black. Other formats get no pixels at this point.
    if (format == GR_FORMAT_ARGB8888)
        texture->pixels.assign(size_t(dims->x) * dims->y, 0);
    return MakeHandle(texture, "HGrTexture", TAG_TEXTURE);
}

GrFakeRect ModelRect(const CGrFakeModel* model) {
    // The first vertex seeds the rectangle. Starting from zeros would stretch it to the origin for
    // a model that lies elsewhere; a model without vertices does give all zeros.
    bool any = false;
    GrFakeRect rect{0, 0, 0, 0};
    for (const CGrFakeGeoset* geoset : model->geosets)
        for (const GrVertexXyzUv& v : geoset->vertices) {
            float p[3] = {v.x, v.y, v.z};
            float w[3];
            float s[3];
            // World first, then view. No projection follows, so the rectangle is in view units
            // with y upwards and depth is dropped.
            TransformPoint(model->world, p, w);
            TransformPoint(model->view, w, s);
            float x = s[0];
            float y = s[1];
            if (!any) {
                rect = {x, y, x, y};
                any = true;
            }
            rect.left = std::min(rect.left, x);
            rect.right = std::max(rect.right, x);
            rect.bottom = std::min(rect.bottom, y);
            rect.top = std::max(rect.top, y);
        }
    return rect;
}

// The colour a picture of the model shows.
uint32_t ModelColor(const CGrFakeModel* model) {
    // Just the first submodel decides: magenta without a material, the material's own colour
    // without an entry in textures, grey when the texture keeps no pixels, and otherwise its top
    // left pixel.
    const CGrFakeMaterial* material = model->materials.empty() ? nullptr : model->materials[0];
    if (!material)
        return 0xffff00ff;
    if (material->textures.empty())
        return material->color;
    const CGrFakeTexture* texture = material->textures[0];
    return texture->pixels.empty() ? 0xff808080 : texture->pixels[0];
}

uint32_t BlendOver(uint32_t dest, uint32_t source) {
    // Fully opaque and fully transparent sources return at once and leave the values untouched by
    // rounding.
    uint32_t a = source >> 24;
    if (a == 255)
        return source;
    if (a == 0)
        return dest;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t s = (source >> shift) & 255;
        uint32_t d = (dest >> shift) & 255;
        // Adding 127 before the division rounds to nearest: 255 at alpha 128 over 0 gives 32767 /
        // 255 = 128.
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    uint32_t da = dest >> 24;
    // Alpha builds up towards 255, and an opaque destination stays opaque: 128 over 255 gives 128
    // + 127.
    uint32_t outA = a + (da * (255 - a) + 127) / 255;
    return out | (outA << 24);
}


// The test font is the programs' font source unless one selects another;
// registered here, where every program of the fake links.
const bool s_fontsRegistered = (GrFontFixedRegister(), true);

}  // namespace

// ---------------------------------------------------------------------------
// Test read-back

// Lights are the front end's own and fonts the test font's: the fake reads
// their counts back.
static void CountLights() {
    // These three slots are overwritten with counts kept elsewhere and are out of date until this
    // runs, so the functions that read s_live call it first.
    s_live[GR_FAKE_LIGHT] = GrTestLiveCount(GR_TEST_LIGHT);
    s_live[GR_FAKE_LIGHT_ZONE] = GrTestLiveCount(GR_TEST_LIGHT_ZONE);
    s_live[GR_FAKE_FONT] = GrFontFixedLiveCount();
}

uint32_t GrFakeLiveCount(GrFakeKind kind) {
    CountLights();
    // Devices are counted by the device layer, so their slot in s_live is not used.
    return kind == GR_FAKE_DEVICE ? IGrDeviceGetCount() : s_live[kind];
}

uint32_t GrFakeLiveObjects() {
    CountLights();
    uint32_t total = 0;
    // Devices are left out, so this can reach 0 while a device is still open.
    for (uint32_t kind = 0; kind < GR_FAKE_KINDS; ++kind)
        if (kind != GR_FAKE_DEVICE)
            total += s_live[kind];
    return total;
}

std::string GrFakeDescribeLive() {
    CountLights();
    // Indexed by GrFakeKind, so the order must follow that enumeration and a new kind needs a name
    // here.
    static const char* const names[GR_FAKE_KINDS] = {"devices", "textures", "materials", "geosets",
                                                     "models",  "fonts",    "image bits", "lights", "light zones"};
    std::string text;
    // Gives text such as "2 textures 1 fonts ", with a space at the end, or an empty string when
    // nothing is alive.
    for (uint32_t kind = 0; kind < GR_FAKE_KINDS; ++kind)
        if (s_live[kind] && kind != GR_FAKE_DEVICE)
            text += std::to_string(s_live[kind]) + " " + names[kind] + " ";
    return text;
}

bool GrFakeWritePpm(const GrFakeFrame& frame, const char* path, uint32_t width, uint32_t height) {
    std::vector<uint32_t> image(size_t(width) * height, 0xff000000);
    // Painted in recorded order, so later models cover earlier ones. Depth and the recorded
    // viewport play no part.
    for (const GrFakeDrawn& drawn : frame.drawn) {
        if (!drawn.visible)
            continue;
        // The colour's own alpha times the model's, rounded: 255 and 128 give 128.
        uint32_t alpha = ((drawn.color >> 24) * drawn.alpha + 127) / 255;
        uint32_t source = (drawn.color & 0xffffff) | alpha << 24;
        // Widened to whole pixels and clipped to the image, so a model partly or wholly outside
        // writes no pixel out of range.
        int32_t x0 = std::max(int32_t(std::floor(drawn.rect.left)), 0);
        int32_t x1 = std::min(int32_t(std::ceil(drawn.rect.right)), int32_t(width));
        int32_t y0 = std::max(int32_t(std::floor(drawn.rect.bottom)), 0);
        int32_t y1 = std::min(int32_t(std::ceil(drawn.rect.top)), int32_t(height));
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                // y runs upwards but the image is stored from its top row, so y = 0 goes to the
                // last row.
                uint32_t& pixel = image[size_t(height - 1 - uint32_t(y)) * width + uint32_t(x)];
                pixel = BlendOver(pixel, source);
            }
    }
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%u %u\n255\n", width, height);
    for (uint32_t pixel : image) {
        const unsigned char rgb[3] = {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
        std::fwrite(rgb, 1, 3, file);
    }
    // fclose writes out what is still buffered, so its result is needed to notice a write that
    // failed at the end.
    return std::fclose(file) == 0;
}

HGrDevice GrFakeDeviceCreate() {
    // The light layer's frame end runs first, as it would without the fake.
    IGrDeviceSetHook(GR_HOOK_LIGHT_END_FRAME, [](uint32_t deviceId) {
        IGrLightEndFrame();
        EndFakeFrame(deviceId);
    });
    // The cursor's reference is given back here; otherwise its texture would still count as live
    // once the device's resources are gone.
    IGrDeviceSetHook(GR_HOOK_FREE_GLYPH_PAGES, [](uint32_t) {
        if (State().cursor) {
            State().cursor->Release();
            State().cursor = nullptr;
        }
    });
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_MSG(device, "device");
    // Skips the packets logged up to this point, so the first frame does not begin with viewports
    // or clears from the device's creation.
    State().logRead = GrRecordPackets().size();
    return device;
}

void GrFakeReset() {
    FakeState& state = State();
    // Assigned empty rather than cleared, so that the memory goes too: a
    // fuzz target resets after each input and has its allocations and
    // frees balance, or its leak check stops.
    state.failFiles = {};
    // Objects that are still alive are not touched, nor are their counts. filesByName and the
    // cursor stay too, as they belong to live textures.
    state.frames = {};
    state.current = {};
    state.endFrames = 0;
    state.viewport = {0, 0, 1, 1};
    state.cursorCalls = 0;
    GrTestReset();
    state.logRead = 0;
    GrTestSetCaps(0);
}

// Makes GrTextureCreateFromFile return null for this name until the next GrFakeReset.
void GrFakeFailFile(const char* fileName) { State().failFiles.insert(fileName); }
// Refers to the live list: the end of a frame can move or remove its elements, so copy a frame
// that has to outlast it.
const std::vector<GrFakeFrame>& GrFakeFrames() { return State().frames; }
// Does not read the log itself, so viewports and clears run since the last render call or frame
// end are not in it yet.
const GrFakeFrame& GrFakeCurrentFrame() { return State().current; }
uint32_t GrFakeEndFrameCount() { return State().endFrames; }

const void* GrFakeModelObject(HGrModel model) { return Get<CGrFakeModel>(model, TAG_MODEL, "model"); }
GrFakeRect GrFakeModelRect(HGrModel model) { return ModelRect(Get<CGrFakeModel>(model, TAG_MODEL, "model")); }
std::u16string GrFakeModelText(HGrModel model) {
    // Called for its checks alone; the text is kept by the test font.
    Get<CGrFakeModel>(model, TAG_MODEL, "model");
    return GrFontFixedModelText(model);
}
uint32_t GrFakeModelCacheCount(HGrModel model) { return Get<CGrFakeModel>(model, TAG_MODEL, "model")->cached; }
uint32_t GrFakeModelLayer(HGrModel model) { return Get<CGrFakeModel>(model, TAG_MODEL, "model")->layer; }

// Model coordinates, with neither matrix applied, one geoset after another.
std::vector<GrVertexXyzUv> GrFakeModelVertices(HGrModel model) {
    std::vector<GrVertexXyzUv> out;
    for (const CGrFakeGeoset* geoset : Get<CGrFakeModel>(model, TAG_MODEL, "model")->geosets)
        out.insert(out.end(), geoset->vertices.begin(), geoset->vertices.end());
    return out;
}

std::vector<uint16_t> GrFakeModelIndices(HGrModel model) {
    std::vector<uint16_t> out;
    // Indices are joined as they are, and those of each geoset count from its own first vertex. To
    // use them with the joined vertices, add the number of vertices in the geosets before.
    for (const CGrFakeGeoset* geoset : Get<CGrFakeModel>(model, TAG_MODEL, "model")->geosets)
        out.insert(out.end(), geoset->indices.begin(), geoset->indices.end());
    return out;
}

static GrFakeMaterialInfo DescribeMaterial(const CGrFakeMaterial* m) {
    GrFakeMaterialInfo info{m, m->color, {}, {}, m->texOps, m->layerFlags, m->colorArg, m->alphaArg, m->flags,
                            m->sortOrder};
    for (const CGrFakeTexture* texture : m->textures) {
        info.textures.push_back(texture);
        info.textureNames.push_back(texture->name);
    }
    // These come after the others and get empty names, so textures and textureNames stay the same
    // length. In a mixed material this order can differ from that of texOps.
    for (const CIGrTexture* texture : m->frontTextures) {
        info.textures.push_back(texture);
        info.textureNames.emplace_back();
    }
    return info;
}

GrFakeMaterialInfo GrFakeMaterial(HGrMaterial material) {
    return DescribeMaterial(Get<CGrFakeMaterial>(material, TAG_MATERIAL, "material"));
}

GrFakeMaterialInfo GrFakeModelMaterial(HGrModel model, uint32_t submodel) {
    CGrFakeModel* m = Get<CGrFakeModel>(model, TAG_MODEL, "model");
    // A submodel that was created without a material cannot be described, so the null entry is
    // refused here.
    ASSERT(submodel < m->materials.size() && m->materials[submodel]);
    return DescribeMaterial(m->materials[submodel]);
}

const void* GrFakeTextureObject(HGrTexture texture) { return Get<CGrFakeTexture>(texture, TAG_TEXTURE, "texture"); }
// The pointer must come from a CGrFakeTexture, as GrFakeTextureObject returns it, since a cast
// from void cannot check. The front end's own textures that a material description also lists do
// not qualify.
uint32_t GrFakeTextureObjectPixel(const void* texture, uint32_t x, uint32_t y) {
    const auto* t = static_cast<const CGrFakeTexture*>(texture);
    ASSERT(!t->pixels.empty() && x < t->dims.x && y < t->dims.y);
    return t->pixels[size_t(y) * t->dims.x + x];
}

uint32_t GrFakeTextureFlags(HGrTexture texture) { return Get<CGrFakeTexture>(texture, TAG_TEXTURE, "texture")->flags; }

GrDims GrFakeTextureDims(HGrTexture texture) { return Get<CGrFakeTexture>(texture, TAG_TEXTURE, "texture")->dims; }
uint32_t GrFakeTextureFormat(HGrTexture texture) {
    return Get<CGrFakeTexture>(texture, TAG_TEXTURE, "texture")->format;
}

uint32_t GrFakeTexturePixel(HGrTexture texture, uint32_t x, uint32_t y) {
    CGrFakeTexture* t = Get<CGrFakeTexture>(texture, TAG_TEXTURE, "texture");
    // Textures in formats without stored pixels fail here instead of reading an empty vector.
    ASSERT(!t->pixels.empty() && x < t->dims.x && y < t->dims.y);
    return t->pixels[size_t(y) * t->dims.x + x];
}

void GrFakeTextureSetPixel(HGrTexture texture, uint32_t x, uint32_t y, uint32_t argb) {
    CGrFakeTexture* t = Get<CGrFakeTexture>(texture, TAG_TEXTURE, "texture");
    ASSERT(!t->pixels.empty() && x < t->dims.x && y < t->dims.y);
    // Writes to the object itself, so other handles to the same texture see the change, such as a
    // second load of the same file.
    t->pixels[size_t(y) * t->dims.x + x] = argb;
}

GrFakeCursor GrFakeGetCursor() { return {State().cursor, State().hotSpot, State().cursorCalls}; }

// ---------------------------------------------------------------------------
// Device

// The enabled lights of a zone.
static uint32_t LightsOn(const CGrLightZone* zone) {
    uint32_t on = 0;
    // Walks the list of live lights. The extra test on zone makes a model without a zone report 0,
    // even if there are lights whose zone is null.
    for (const CGrLight* light = IGrLightGetLive().Head(); light; light = IGrLightGetLive().Next(light))
        on += light->m_zone == zone && zone && light->m_enabled;
    return on;
}

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t) {
    CGrDevice* ptr = Device(device);
    FakeState& state = State();
    // Brings the last run viewport up to date before the queue is searched, as CurrentViewport
    // falls back on it.
    ReadBackEndLog();
    const GrViewport viewport = CurrentViewport(ptr);
    ++state.current.renderCalls;
    for (uint32_t i = 0; i < count; ++i) {
        CGrFakeModel* model = Get<CGrFakeModel>(models[i], TAG_MODEL, "model");
        const GrHaze& haze = ptr->m_hazeStack.Top();
        // Haze counts as on when the far distance is not 0 and not nearer than the near one: near
        // 100 and far 500 record 500, near 600 and far 500 record 0.
        bool hazeOn = haze.farDistance != 0 && haze.farDistance >= haze.nearDistance;
        // The values are copied now, so later changes to the model do not alter the record. The
        // model pointer takes no reference and may outlive its object. Hidden models are recorded
        // too, with visible at 0, and the call number counts from 0 within the frame.
        state.current.drawn.push_back({models[i], model, viewport, ModelRect(model),
                                       state.current.renderCalls - 1, ModelColor(model), model->alpha,
                                       model->visible, model->tag, GrFontFixedModelText(models[i]), model->lightZone,
                                       LightsOn(model->lightZone),
                                       hazeOn ? uint32_t(haze.farDistance) : 0});
    }
}

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const GrPoint* hotSpot) {
    // Called just for the check on the handle.
    Device(device);
    FakeState& state = State();
    CGrFakeTexture* object = nullptr;
    if (texture) {
        object = Get<CGrFakeTexture>(texture, TAG_TEXTURE, "texture");
        ASSERT_MSG(object->dims.x == 32 && object->dims.y == 32, "Cursor dimensions must be %ux%u");
        // Taken before the old cursor is released: setting the same texture again could otherwise
        // destroy it in between.
        object->AddRef();
    }
    if (state.cursor)
        state.cursor->Release();
    state.cursor = object;
    state.hotSpot = hotSpot ? *hotSpot : GrPoint{0, 0};
    ++state.cursorCalls;
}

// ---------------------------------------------------------------------------
// Textures and image bits

HGrTexture GrTextureCreate(const void* bits, uint32_t format, const GrDims* dims, uint32_t, uint32_t flags) {
    ASSERT_MSG(bits, "bits");
    ASSERT_MSG(dims, "dims");
    // bits is the table of level pointers, as the front end takes it; the
    // fake keeps level 0.
    const void* level0 = static_cast<const void* const*>(bits)[0];
    ASSERT_MSG(level0, "bits");
    HGrTexture handle = MakeTexture(format, dims, flags);
    CGrFakeTexture* texture = Get<CGrFakeTexture>(handle, TAG_TEXTURE, "texture");
    // The source must hold dims.x * dims.y * 4 bytes without gaps between rows. A format other
    // than these two keeps its size and flags but no pixels.
    if (format == GR_FORMAT_ARGB8888)
        std::memcpy(texture->pixels.data(), level0, texture->pixels.size() * 4);
    else if (format == GR_FORMAT_DXT1)
        DecodeDxt1(static_cast<const uint8_t*>(level0), *dims, &texture->pixels);
    return handle;
}

HGrTexture GrTextureCreateEmpty(uint32_t format, const GrDims* dims, uint32_t levels, uint32_t flags) {
    ASSERT_MSG(dims, "dims");
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
    // No other level count than 0 is accepted here.
    ASSERT(!levels);
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32.
    // The lower limit also rules out 0, which would pass that test.
    for (uint32_t side : {dims->x, dims->y})
        ASSERT_MSG(side >= 4 && !(side & (side - 1)), "a side is a power of two of at least 4");
    return MakeTexture(format, dims, flags);
}

HGrTexture GrTextureCreateFromFile(const char* fileName, uint32_t flags) {
    ASSERT_MSG(fileName, "fileName");
    ASSERT(!(flags & 2));
    FakeState& state = State();
    // Looked up before the loaded files, so a name marked to fail does so even while its texture
    // is still in use.
    if (state.failFiles.count(fileName))
        return nullptr;
    // A second load gets a new handle to the same object; the flags of the first load stay.
    auto it = state.filesByName.find(fileName);
    if (it != state.filesByName.end())
        return MakeHandle(it->second, "HGrTexture", TAG_TEXTURE);
    // Cursors are 32 x 32; every other file is 64 x 64.
    GrDims dims = flags & GR_FAKE_TEXTURE_CURSOR ? GrDims{32, 32} : GrDims{64, 64};
    // No file is opened: the picture is transparent black, and the name is what tells one file
    // from another.
    HGrTexture handle = MakeTexture(GR_FORMAT_ARGB8888, &dims, flags);
    CGrFakeTexture* texture = Get<CGrFakeTexture>(handle, TAG_TEXTURE, "texture");
    // Name and map entry belong together, since the destructor finds the entry by the name.
    texture->name = fileName;
    state.filesByName[fileName] = texture;
    return handle;
}

HGrTexture GrTextureCreateShared(HGrTexture texture) {
    CGrFakeTexture* source = Get<CGrFakeTexture>(texture, TAG_TEXTURE, "texturePtr");
    // Without the modifiable flag both handles lead to one object, so the object pointers compare
    // equal too.
    if (!(source->flags & GR_FAKE_TEXTURE_MODIFIABLE))
        return MakeHandle(source, "HGrTexture", TAG_TEXTURE);
    // A modifiable texture is shared until one side changes: the fake
    // copies at once, which reads the same.
    auto* copy = new CGrFakeTexture;
    copy->format = source->format;
    copy->dims = source->dims;
    copy->flags = source->flags;
    // The name is not copied, so the copy stays out of filesByName and cannot be returned for a
    // later load of that file.
    copy->pixels = source->pixels;
    return MakeHandle(copy, "HGrTexture", TAG_TEXTURE);
}

HGrTexture GrTextureCreateSolidEx(const uint32_t* argb, uint32_t flags) {
    ASSERT_MSG(argb, "color");
    GrDims dims{1, 1};
    HGrTexture handle = MakeTexture(GR_FORMAT_ARGB8888, &dims, flags);
    // The one pixel is what ModelColor reports for a model that uses this texture.
    Get<CGrFakeTexture>(handle, TAG_TEXTURE, "texture")->pixels[0] = *argb;
    return handle;
}

void GrTextureBlt(HGrTexture dest, const GrPoint* destPos, HGrTexture source, const GrRect* sourceRect,
                  uint32_t, uint32_t bltFlags) {
    CGrFakeTexture* d = Get<CGrFakeTexture>(dest, TAG_TEXTURE, "destPtr");
    CGrFakeTexture* s = Get<CGrFakeTexture>(source, TAG_TEXTURE, "sourcePtr");
    ASSERT_MSG(destPos && sourceRect, "rect");
    if (d->pixels.empty() || s->pixels.empty())
        return;   // only ARGB8888 keeps pixels
    bool over = bltFlags & GR_BLT_BLEND;
    // Pixels outside either texture are skipped one by one, which keeps the rest in place: with a
    // source left of -2 and a target x of 0, source column 0 lands at x = 2. bottom and right are
    // exclusive.
    for (int32_t y = sourceRect->top; y < sourceRect->bottom; ++y)
        for (int32_t x = sourceRect->left; x < sourceRect->right; ++x) {
            int32_t dx = destPos->x + (x - sourceRect->left);
            int32_t dy = destPos->y + (y - sourceRect->top);
            if (x < 0 || y < 0 || uint32_t(x) >= s->dims.x || uint32_t(y) >= s->dims.y)
                continue;
            if (dx < 0 || dy < 0 || uint32_t(dx) >= d->dims.x || uint32_t(dy) >= d->dims.y)
                continue;
            uint32_t pixel = s->pixels[size_t(y) * s->dims.x + x];
            uint32_t& target = d->pixels[size_t(dy) * d->dims.x + dx];
            // Without the blend flag the pixel is copied with its alpha, transparent ones
            // included.
            target = over ? BlendOver(target, pixel) : pixel;
        }
}

void GrTextureBltWhole(HGrTexture dest, const GrPoint* destPos, HGrTexture source, uint32_t bltFlags) {
    CGrFakeTexture* s = Get<CGrFakeTexture>(source, TAG_TEXTURE, "sourcePtr");
    GrRect whole{0, 0, int32_t(s->dims.x), int32_t(s->dims.y)};
    GrTextureBlt(dest, destPos, source, &whole, 0, bltFlags);
}

void* GrImageAlloc(uint32_t format, const GrDims* dims, uint32_t levels, uint32_t** palette) {
    ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_MSG(dims, "dims");
    // Image bits are plain memory with no object behind them, so they are counted by hand here and
    // in GrImageFree.
    ++s_live[GR_FAKE_IMAGE];
    return ImgMemAlloc(format, Coord2u{dims->x, dims->y}, levels, palette);
}

void GrImageFree(void* bits) {
    if (!bits)
        return;
    // Catches a free without a matching allocation before the unsigned count wraps.
    ASSERT(s_live[GR_FAKE_IMAGE]);
    --s_live[GR_FAKE_IMAGE];
    MemFree(bits);
}

// ---------------------------------------------------------------------------
// Materials, geosets and models

namespace {

void AddLayer(CGrFakeMaterial* material, HGrTexture handle, uint32_t op, uint32_t flags) {
    // The glyph sheets' textures come untagged.
    CRefObject* object = Get<CRefObject>(handle, TAG_TEXTURE, "texture");
    // Tells the two kinds of texture apart. What is not a CIGrTexture is taken for a
    // CGrFakeTexture without a further check, so no third kind may carry this tag.
    if (auto* front = dynamic_cast<CIGrTexture*>(object)) {
        front->AddRef();
        material->frontTextures.push_back(front);
    } else {
        auto* texture = static_cast<CGrFakeTexture*>(object);
        texture->AddRef();
        material->textures.push_back(texture);
    }
    // Outside the branches, so both kinds add exactly one op and one flags entry.
    material->texOps.push_back(op);
    material->layerFlags.push_back(flags);
}

}  // namespace

HGrMaterial GrMaterialCreateSolid(const uint32_t* argb, uint32_t materialFlags, uint32_t sortOrder) {
    ASSERT_MSG(argb, "color");
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    auto* material = new CGrFakeMaterial;
    material->color = *argb;
    material->flags = materialFlags;
    material->sortOrder = sortOrder;
    return MakeHandle(material, "HGrMaterial", TAG_MATERIAL);
}

HGrMaterial GrMaterialCreateLayered(uint32_t layerCount, const HGrTexture* textures, const uint32_t* texOps,
                                    const uint32_t* layerFlags, const int32_t*, const int32_t*,
                                    uint32_t materialFlags, uint32_t sortOrder) {
    ASSERT_MSG(layerCount, "layerCount");
    ASSERT_MSG(textures, "texture");
    ASSERT_MSG(texOps, "texOp");
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    auto* material = new CGrFakeMaterial;
    // Each texture must be a valid handle, since AddLayer asserts on null. A missing flags table
    // gives 0 for each layer.
    for (uint32_t i = 0; i < layerCount; ++i)
        AddLayer(material, textures[i], texOps[i], layerFlags ? layerFlags[i] : 0);
    material->flags = materialFlags;
    material->sortOrder = sortOrder;
    return MakeHandle(material, "HGrMaterial", TAG_MATERIAL);
}

// Explicit passes: the stages that sample a texture count as its layers.
HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                   uint32_t stageTotalCount, const uint32_t*, const HGrTexture* textures,
                                   const uint32_t* texColorOp, const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                   const int32_t*, const int32_t*, uint32_t materialFlags, uint32_t sortOrder) {
    ASSERT_MSG(passCount, "passCount");
    ASSERT_MSG(bufferOp, "bufferOp");
    ASSERT_MSG(stageCount, "stageCount");
    ASSERT_MSG(stageTotalCount, "stageTotalCount");
    ASSERT_MSG(textures, "texture");
    ASSERT_MSG(texColorOp, "texColorOp");
    ASSERT_MSG(texAlphaOp, "texAlphaOp");
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    auto* material = new CGrFakeMaterial;
    // Runs over the stages of the passes as one flat list, so the division into passes is not
    // kept. Stages without a texture are passed over, and of the two ops the colour one is
    // recorded.
    for (uint32_t i = 0; i < stageTotalCount; ++i) {
        if (textures[i])
            AddLayer(material, textures[i], texColorOp[i], texFlags ? texFlags[i] : 0);
    }
    material->flags = materialFlags;
    material->sortOrder = sortOrder;
    return MakeHandle(material, "HGrMaterial", TAG_MATERIAL);
}

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFormat, const void* vertices, uint32_t indexCount,
                         const uint16_t* indices, uint32_t) {
    ASSERT_MSG(vertexFormat == GR_VERTEX_FORMAT_XYZ_UV, "vertexFormat");
    ASSERT_MSG(vertices || !vertexCount, "vertices");
    ASSERT_MSG(indices || !indexCount, "indices");
    auto* geoset = new CGrFakeGeoset;
    const auto* v = static_cast<const GrVertexXyzUv*>(vertices);
    // The data is copied, so the caller may free or reuse its arrays. Null arrays are fine when
    // their count is 0.
    geoset->vertices.assign(v, v + vertexCount);
    geoset->indices.assign(indices, indices + indexCount);
    // Checked once here, so that whoever reads the indices later can use them directly. A geoset
    // with indices but no vertices fails.
    for (uint16_t index : geoset->indices)
        ASSERT_MSG(index < vertexCount, "index < vertexCount");
    return MakeHandle(geoset, "HGrGeoset", TAG_GEOSET);
}

HGrModel GrModelCreate(uint32_t geosetCount, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const uint32_t*, const uint32_t*) {
    auto* model = new CGrFakeModel;
    for (uint32_t i = 0; i < geosetCount; ++i) {
        CGrFakeGeoset* geoset = Get<CGrFakeGeoset>(geosets[i], TAG_GEOSET, "geoset");
        // The model keeps its own reference, so the caller may close the geoset and material
        // handles afterwards. A geoset listed twice is held twice, matching the destructor.
        geoset->AddRef();
        model->geosets.push_back(geoset);
        CGrFakeMaterial* material =
            materials && materials[i] ? Get<CGrFakeMaterial>(materials[i], TAG_MATERIAL, "material") : nullptr;
        if (material)
            material->AddRef();
        // Null is stored as well, so a submodel's number stays its index in both lists.
        model->materials.push_back(material);
    }
    return MakeHandle(model, "HGrModel", TAG_MODEL);
}

void GrModelSetOwnerTag(HGrModel model, uint32_t tag) { Get<CGrFakeModel>(model, TAG_MODEL, "model")->tag = tag; }
void GrModelSetLayer(HGrModel model, uint32_t classNumber) {
    Get<CGrFakeModel>(model, TAG_MODEL, "model")->layer = classNumber;
}

void GrModelSetTransform(HGrModel model, uint32_t slot) {
    // The model has a single world matrix, so there is no other slot to set.
    ASSERT(slot == 0);
    // Takes the current world transform as it stands. Later changes to the transform do not reach
    // the model until this is called again.
    GrMatrixToDeviceAffine(Get<CGrFakeModel>(model, TAG_MODEL, "model")->world,
                           GrTransformGetCurrent(GR_TRANSFORM_WORLD));
}

void GrModelSetAlpha(HGrModel model, uint32_t alpha) {
    ASSERT(alpha <= 255);
    Get<CGrFakeModel>(model, TAG_MODEL, "model")->alpha = alpha;
}

void GrModelSetVisible(HGrModel model, uint32_t shown) {
    // Any value other than 0 is stored as 1, so records can be compared with 1 directly.
    Get<CGrFakeModel>(model, TAG_MODEL, "model")->visible = shown ? 1 : 0;
}

void GrModelSetSubmodelMaterial(HGrModel model, uint32_t submodel, HGrMaterial material) {
    CGrFakeModel* m = Get<CGrFakeModel>(model, TAG_MODEL, "model");
    ASSERT(submodel < m->materials.size());
    CGrFakeMaterial* object = Get<CGrFakeMaterial>(material, TAG_MATERIAL, "material");
    // Before the release below, so putting the same material back does not destroy it.
    object->AddRef();
    if (m->materials[submodel])
        m->materials[submodel]->Release();
    m->materials[submodel] = object;
}

void GrModelSetView(HGrModel model) {
    CGrFakeModel* m = Get<CGrFakeModel>(model, TAG_MODEL, "model");
    // Counted apart from the matrix, so a test can tell a view that was set to identity from one
    // that was not set at all.
    ++m->viewBound;
    GrMatrixToDeviceAffine(m->view, GrTransformGetCurrent(GR_TRANSFORM_VIEW));
}

void GrModelListSetView(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i)
        GrModelSetView(models[i]);
}

void GrModelListSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
    CGrLightZone* object = zone ? IGrLightZoneFromHandle(zone) : nullptr;
    // Each model gets its own reference, added before its old zone is released in case both are
    // the same. A null zone detaches the models.
    for (uint32_t i = 0; i < count; ++i) {
        CGrFakeModel* model = Get<CGrFakeModel>(models[i], TAG_MODEL, "model");
        if (object)
            object->AddRef();
        if (model->lightZone)
            model->lightZone->Release();
        model->lightZone = object;
    }
}

void GrModelListAddCache(uint32_t count, const HGrModel* models) {
    // Counts rather than flags: a model cached twice must be released twice, and one listed twice
    // in a call counts twice.
    for (uint32_t i = 0; i < count; ++i)
        ++Get<CGrFakeModel>(models[i], TAG_MODEL, "model")->cached;
}

void GrModelListReleaseCache(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i) {
        CGrFakeModel* model = Get<CGrFakeModel>(models[i], TAG_MODEL, "model");
        // Each release needs an earlier add; without one the unsigned count would wrap.
        ASSERT(model->cached);
        --model->cached;
    }
}

// Null when no zone is set. The pointer is borrowed from the model's own reference.
const void* GrFakeModelLightZone(HGrModel model) { return Get<CGrFakeModel>(model, TAG_MODEL, "model")->lightZone; }
uint32_t GrFakeModelViewCount(HGrModel model) { return Get<CGrFakeModel>(model, TAG_MODEL, "model")->viewBound; }
