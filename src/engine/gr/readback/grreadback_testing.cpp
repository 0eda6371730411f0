// What tests read back of the real front end (see grreadback_testing.h).
#include "engine/gr/readback/grreadback_testing.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/effects/grlight.h"
#include "engine/gr/fnt/grfontfixed_testing.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/transform/grview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Shared by the render watch and the packet reader: WatchRender adds drawn models to current,
// ReadBackEndLog adds viewports and clears, and a present moves current into frames.
struct ReadBackState {
    std::vector<GrReadbackFrame> frames;
    GrReadbackFrame current;
    uint32_t endFrames = 0;
    // The viewport of the device's packets read so far, and how far the
    // back end's log was read.
    GrViewport viewport{0, 0, 1, 1};
    size_t logRead = 0;
    GrPoint hotSpot{};
    uint32_t cursorCalls = 0;
};

ReadBackState& State() {
    static ReadBackState s_state;
    return s_state;
}

GrViewport ViewportOf(const DdiCmdSetViewport& packet) { return {packet.x0, packet.y0, packet.x1, packet.y1}; }

void ClosePresentedFrame() {
    ReadBackState& state = State();
    // The move leaves current in an unspecified state, so it is assigned empty before the next
    // frame records into it.
    state.frames.push_back(std::move(state.current));
    state.current = {};
    // Only the last 16 frames are kept, so an index into frames is not a frame number; endFrames
    // goes on counting those dropped.
    if (state.frames.size() > 16)
        state.frames.erase(state.frames.begin());
    ++state.endFrames;
}

// The packets the back end ran since the last read: viewports and clears go
// into the frame being recorded, a present closes it.
void ReadBackEndLog() {
    ReadBackState& state = State();
    const std::vector<GrRecordPacket>& packets = GrRecordPackets();
    if (state.logRead > packets.size())
        state.logRead = 0;   // the log was cleared
    // logRead persists between calls, so a packet is taken into account once however often the
    // getters run.
    for (; state.logRead < packets.size(); ++state.logRead) {
        const GrRecordPacket& packet = packets[state.logRead];
        switch (packet.type) {
        case DDI_CMD_SET_VIEWPORT:
            // Kept outside the frame as well: a present empties current, but the viewport stays in
            // force for the next frame.
            state.viewport = ViewportOf(packet.As<DdiCmdSetViewport>());
            state.current.viewports.push_back(state.viewport);
            break;
        case DDI_CMD_CLEAR:
            ++state.current.clears;
            state.current.clearFlags.push_back(packet.As<DdiCmdClear>().flags);
            break;
        case DDI_CMD_SET_CURSOR: {
            const DdiCmdSetCursor cursor = packet.As<DdiCmdSetCursor>();
            state.hotSpot = {cursor.hotSpotX, cursor.hotSpotY};
            ++state.cursorCalls;
            break;
        }
        case DDI_CMD_PRESENT:
            // Packets after the present in the same pass already go into the next frame.
            ClosePresentedFrame();
            break;
        default:
            break;
        }
    }
}

// Calls f on every packet of that type still queued for the device's draw
// queue, oldest first.
template <class Packet, class F>
void ForQueued(const CGrDevice* device, F&& f) {
    // The queue is a run of packets of varying size, each starting with a header that gives its
    // type and its size in bytes.
    const uint8_t* queue = device->QueueData(GR_QUEUE_DRAW);
    const uint32_t bytes = device->QueueBytes(GR_QUEUE_DRAW);
    // Goes on only while a whole header is left, so the copy below stays within the queue.
    for (uint32_t at = 0; at + sizeof(DdiCommandPacket) <= bytes;) {
        DdiCommandPacket header;
        std::memcpy(&header, queue + at, sizeof header);
        // The type alone is not enough: the full packet must also lie within the queued bytes
        // before it is copied out.
        if (header.type == Packet::TYPE && at + sizeof(Packet) <= bytes) {
            Packet packet;
            std::memcpy(static_cast<void*>(&packet), queue + at, sizeof packet);
            f(packet);
        }
        // A size smaller than the header cannot lead to a next packet, and a size of 0 would loop
        // here forever.
        if (header.size < sizeof header)
            break;
        at += header.size;
    }
}

// The viewport models drawn now get: the last one still queued, else the
// last one the back end ran.
GrViewport CurrentViewport(const CGrDevice* device) {
    // Starts from the last viewport read from the log, so ReadBackEndLog has to run first. Queued
    // packets come oldest first and each overwrites the value, which leaves the newest.
    GrViewport viewport = State().viewport;
    ForQueued<DdiCmdSetViewport>(device, [&](const DdiCmdSetViewport& packet) { viewport = ViewportOf(packet); });
    return viewport;
}

const CIGrModel* ModelOf(HGrModel model) { return IGrModelFromHandle(model); }

// The rectangle of the model's vertices after each submodel's first group
// transform (the model's world transform as the combiner made it) and the
// view: UI models are one group each.
GrReadbackRect ModelRect(HGrModel model) {
    const CIGrModel* object = ModelOf(model);
    // Without a view the rectangle stays in the space the group transform leads to.
    const GrMatrix* view = object->m_view ? IGrViewGetMatrix(object->m_view) : nullptr;
    bool any = false;
    GrReadbackRect rect{0, 0, 0, 0};
    for (uint32_t i = 0; i < object->m_submodelCount; ++i) {
        const CGrGeoset* geoset = object->m_submodel[i].geoset;
        // A vertex shorter than three floats cannot hold a position, so such geosets are left out,
        // as are submodels without one.
        if (!geoset || geoset->m_data->m_vertexSize < sizeof(GrVector3))
            continue;
        uint32_t count = 0;
        const GrMatrix* transforms = nullptr;
        IGrModelGetSubmodelTransforms(model, i, &count, &transforms);
        const CGrGeoData* data = geoset->m_data;
        for (uint32_t v = 0; v < data->m_vertexCount; ++v) {
            GrVector3 p;
            // The position is read from the start of each vertex; the rest of the vertex is
            // stepped over by m_vertexSize.
            std::memcpy(&p, data->m_vertex.data() + size_t(v) * data->m_vertexSize, sizeof p);
            GrVector3 w = p;
            // With no transforms the vertex is used as stored.
            if (count)
                GrMatrixTransformPoint(&w, &transforms[0], &p);
            GrVector3 s = w;
            if (view)
                GrMatrixTransformPoint(&s, view, &w);
            // The first vertex seeds all four edges. Starting from the zero rectangle instead
            // would stretch each result to include the origin.
            if (!any) {
                rect = {s.x, s.y, s.x, s.y};
                any = true;
            }
            rect.left = std::min(rect.left, s.x);
            rect.right = std::max(rect.right, s.x);
            // bottom is the smallest y and top the largest: y points up here, which
            // GrReadbackWritePpm turns round for its rows.
            rect.bottom = std::min(rect.bottom, s.y);
            rect.top = std::max(rect.top, s.y);
        }
    }
    // A model without usable vertices gives the zero rectangle.
    return rect;
}

const CIGrMaterial* MaterialOf(const CIGrModel* model, uint32_t submodel) {
    // An index past the submodels gives null, which lets ModelColor ask for submodel 0 of an empty
    // model.
    if (submodel >= model->m_submodelCount)
        return nullptr;
    return static_cast<const CIGrMaterial*>(model->m_submodel[submodel].material);
}

const CIGrTexture* FirstTexture(const CIGrMaterial* material) {
    if (!material || !material->m_collage || material->m_collage->m_textures.empty())
        return nullptr;
    return material->m_collage->m_textures[0];
}

// Level 0 of 2-D data as ARGB, or empty when it has no pixels now. Pending
// work is finished only when asked: a picture of a drawn frame must not
// change when a file loads.
std::vector<uint32_t> Level0Argb(const CIGrTexture* texture, bool finish, Coord2u* dims) {
    ASSERT_MSG(texture && texture->m_data->GetType() == DDI_TEXTURE_2D, "a 2-D texture");
    auto* data = static_cast<CIGrTexture2dData*>(texture->m_data);
    // With finish set, pending work is completed first. Without it, data that is not ready or has
    // no bits gives an empty result and nothing is changed.
    if (finish)
        data->FinishPending();
    else if (!data->IsReady() || !data->Bits())
        return {};
    // Reached with null bits only when finish is set, since the other case has returned by now. No
    // file, a known format and no bits mean that nothing was written yet, so zeros of the full
    // size are returned.
    if (!data->Bits() && !data->m_file && data->IsReady() && data->m_format != GR_FORMAT_NONE) {
        *dims = data->m_dims;   // an empty texture not written yet reads clear
        return std::vector<uint32_t>(size_t(dims->x) * dims->y, 0);
    }
    void* bits = nullptr;
    uint32_t format = GR_FORMAT_NONE;
    data->GetLevel(0, &bits, &format, dims);
    if (!bits)
        return {};
    std::vector<uint32_t> argb(size_t(dims->x) * dims->y);
    // Pixels already in ARGB are copied as they are; other formats are converted, so callers can
    // index the result as y * dims.x + x in one layout.
    if (format == GR_FORMAT_ARGB8888) {
        std::memcpy(argb.data(), bits, argb.size() * 4);
    } else {
        void* dest[1] = {argb.data()};
        const void* source[1] = {bits};
        GrImageBlt(dest, nullptr, GR_FORMAT_ARGB8888, source, nullptr, format, *dims, 1, 0);
    }
    return argb;
}

// The colour a picture of the model shows.
uint32_t ModelColor(const CIGrModel* model) {
    const CIGrTexture* texture = FirstTexture(MaterialOf(model, 0));
    // Magenta marks a model without a texture. Mid grey stands for a texture that is not 2-D or
    // has no pixels at the moment; otherwise a solid colour or the first pixel of level 0 is used.
    if (!texture)
        return 0xffff00ff;
    if (texture->m_data->m_solid)
        return texture->m_data->m_solidArgb;
    if (texture->m_data->GetType() != DDI_TEXTURE_2D)
        return 0xff808080;
    Coord2u dims{};
    std::vector<uint32_t> argb = Level0Argb(texture, false, &dims);
    return argb.empty() ? 0xff808080 : argb[0];
}

uint32_t BlendOver(uint32_t dest, uint32_t source) {
    uint32_t a = source >> 24;
    if (a == 255)
        return source;
    if (a == 0)
        return dest;
    uint32_t out = 0;
    // Blends blue, green and red; alpha follows its own formula below. Adding 127 rounds the
    // division to the nearest value: s = 255 over d = 0 with a = 128 gives (32640 + 127) / 255 =
    // 128.
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t s = (source >> shift) & 255;
        uint32_t d = (dest >> shift) & 255;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    uint32_t da = dest >> 24;
    // Coverage adds up, so an opaque destination stays opaque: a = 128 over 255 gives 128 + 127 =
    // 255.
    uint32_t outA = a + (da * (255 - a) + 127) / 255;
    return out | (outA << 24);
}

// The enabled lights of a zone.
uint32_t LightsOn(const CGrLightZone* zone) {
    uint32_t on = 0;
    for (const CGrLight* light = IGrLightGetLive().Head(); light; light = IGrLightGetLive().Next(light))
        on += light->m_zone == zone && zone && light->m_enabled;
    return on;
}

// Every render call of the device, before the front end culls and queues
// the models.
void WatchRender(CGrDevice* device, uint32_t count, const HGrModel* models) {
    ReadBackState& state = State();
    // Must come before anything is recorded: a present the back end has run since the last read
    // closes the previous frame, and these models belong to the one after it.
    ReadBackEndLog();
    const GrViewport viewport = CurrentViewport(device);
    ++state.current.renderCalls;
    const GrHaze& haze = device->m_hazeStack.Top();
    // Haze counts as on when the far distance is not zero and does not lie before the near one;
    // otherwise 0 is recorded as its distance.
    const bool hazeOn = haze.farDistance != 0 && haze.farDistance >= haze.nearDistance;
    for (uint32_t i = 0; i < count; ++i) {
        const CIGrModel* model = ModelOf(models[i]);
        // A model without submodels is recorded with full alpha but as not visible, so that it
        // still appears in the list while the picture leaves it out.
        const uint32_t first = model->m_submodelCount ? model->m_submodel[0].color : 0xFFFFFFFF;
        const uint32_t visible = model->m_submodelCount ? model->m_submodel[0].visible : 0;
        // Rectangle, colour, text and lights are taken at the time of the call, so later changes
        // to the model do not alter a recorded frame. The call index starts at 0, hence
        // renderCalls - 1.
        state.current.drawn.push_back({models[i], model, viewport, ModelRect(models[i]),
                                       state.current.renderCalls - 1, ModelColor(model), first >> 24,
                                       visible ? 1u : 0u, model->m_ownerTag, GrFontFixedModelText(models[i]),
                                       model->m_lightZone, LightsOn(model->m_lightZone),
                                       hazeOn ? uint32_t(haze.farDistance) : 0});
    }
}

std::string Utf8(const char16_t* text) {
    if (!text)
        return {};
    std::string out(StrUtf8Bytes(text), '\0');
    // The buffer is sized by StrUtf8Bytes first and then cut to the length StrToUtf8 returns.
    out.resize(StrToUtf8(out.data(), text, unsigned(out.size())));
    return out;
}

// The test font is the programs' font source unless one selects another;
// registered here, where every program of the read-back links.
const bool s_fontsRegistered = (GrFontFixedRegister(), true);

// The file layer, the image conversions and the vertex assemblers, as the
// program's start-up prepares them before it makes graphics objects.
void StartOnce() {
    (void)s_fontsRegistered;
    GrTestingStartFileLayer();
    ImgRegisterAll();
    GrRegisterAll();
}

}  // namespace

// ---------------------------------------------------------------------------
// Counts

uint32_t GrReadbackLiveCount(GrReadbackKind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators points out a
    // new kind here. GR_READBACK_KINDS itself, or a value outside the enum, ends in the assertion
    // below.
    switch (kind) {
    case GR_READBACK_DEVICE:
        return GrTestLiveCount(GR_TEST_DEVICE);
    case GR_READBACK_TEXTURE:
        return GrTestLiveCount(GR_TEST_TEXTURE);
    case GR_READBACK_MATERIAL:
        return GrTestLiveCount(GR_TEST_MATERIAL);
    case GR_READBACK_GEOSET:
        return GrTestLiveCount(GR_TEST_GEOSET);
    case GR_READBACK_MODEL:
        return GrTestLiveCount(GR_TEST_MODEL);
    case GR_READBACK_FONT:
        return GrFontFixedLiveCount();
    case GR_READBACK_IMAGE:
        return IGrImageLiveCount();
    case GR_READBACK_LIGHT:
        return GrTestLiveCount(GR_TEST_LIGHT);
    case GR_READBACK_LIGHT_ZONE:
        return GrTestLiveCount(GR_TEST_LIGHT_ZONE);
    case GR_READBACK_KINDS:
        break;
    }
    ASSERT_MSG(false, "kind < GR_READBACK_KINDS");
    return 0;
}

uint32_t GrReadbackLiveObjects() {
    uint32_t total = 0;
    // Starts one past GR_READBACK_DEVICE, so a device that stays open does not count as a live
    // object.
    for (uint32_t kind = GR_READBACK_DEVICE + 1; kind < GR_READBACK_KINDS; ++kind)
        total += GrReadbackLiveCount(GrReadbackKind(kind));
    return total;
}

// The texture data alive, each as its dims, format and flags, and its
// colour or file, so that a failing leak check says which.
static std::string DescribeTextures() {
    std::string text;
    // Walks the ids from 1 until as many valid ones were met as the live count says. The bound of
    // 2^20 ends the search should the two never agree.
    for (uint32_t id = 1, seen = 0; seen < GrTestLiveCount(GR_TEST_TEXTURE) && id < 1u << 20; ++id) {
        if (!GrIdMgr(DDI_ID_TEXTURE)->IsValid(id))
            continue;
        ++seen;
        const auto* data = static_cast<const CIGrTextureData*>(GrIdGet(DDI_ID_TEXTURE, id));
        char line[96];
        std::snprintf(line, sizeof line, "(%ux%u format %u flags %#x", data->m_dims.x, data->m_dims.y,
                      data->m_format, data->m_flags);
        text += line;
        if (data->m_solid) {
            std::snprintf(line, sizeof line, " solid %#010x", data->m_solidArgb);
            text += line;
        }
        // The file is a member of the 2-D data alone, so the type is tested before the cast.
        if (data->GetType() == DDI_TEXTURE_2D)
            if (const CIGrTextureFile* file = static_cast<const CIGrTexture2dData*>(data)->m_file)
                text += " " + Utf8(IGrTextureFileName(file));
        text += ") ";
    }
    return text;
}

std::string GrReadbackDescribeLive() {
    // Indexed by GrReadbackKind, so the names must stay in the order of that enum; devices has a
    // name but the loop skips it.
    static const char* const names[GR_READBACK_KINDS] = {"devices", "textures", "materials", "geosets",
                                                     "models",  "fonts",    "image bits", "lights", "light zones"};
    std::string text;
    for (uint32_t kind = GR_READBACK_DEVICE + 1; kind < GR_READBACK_KINDS; ++kind)
        if (const uint32_t live = GrReadbackLiveCount(GrReadbackKind(kind)))
            text += std::to_string(live) + " " + names[kind] + " ";
    return text + DescribeTextures();
}

// ---------------------------------------------------------------------------
// Device and frames

HGrDevice GrReadbackDeviceCreate() {
    StartOnce();
    // Set before the device is made, so that its first render call is already watched.
    IGrDeviceSetRenderWatch(WatchRender);
    HGrDevice device = GrTestDeviceCreate();
    // Skips the packets logged up to now, including those from making the device, so they do not
    // appear in the first frame.
    State().logRead = GrRecordPackets().size();
    return device;
}

void GrReadbackReset() {
    StartOnce();
    ReadBackState& state = State();
    // Assigned empty rather than cleared, so that the memory goes too: a
    // fuzz target resets after each input and has its allocations and
    // frees balance, or its leak check stops.
    state.frames = {};
    state.current = {};
    state.endFrames = 0;
    state.viewport = {0, 0, 1, 1};
    state.hotSpot = {};
    state.cursorCalls = 0;
    GrTestReset();
    state.logRead = 0;
    GrTestSetCaps(0);
}

bool GrReadbackWriteArtFile(const std::string& path, GrDims dims, uint32_t argb, uint32_t first) {
    // The first pixel can differ from the rest because ModelColor shows just that pixel: a
    // distinct value there identifies the file in a recorded frame. Empty dims leave no pixel to
    // set.
    std::vector<uint32_t> pixels(size_t(dims.x) * dims.y, argb);
    if (!pixels.empty())
        pixels[0] = first;
    void* bits[1] = {pixels.data()};
    // TGA whatever the name says: the readers go by the bytes.
    TArray<uint8_t> bytes;
    if (!GrImageWrite(&bytes, u"tga", bits, nullptr, GR_FORMAT_ARGB8888, {dims.x, dims.y}, 1))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool whole = std::fwrite(bytes.Ptr(), 1, bytes.Count(), file) == bytes.Count();
    // fclose is called first, so the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail to reach the disk only at that point.
    return std::fclose(file) == 0 && whole;
}

const std::vector<GrReadbackFrame>& GrReadbackFrames() {
    // Each getter reads the log first, so presents run since the last call are included. The
    // returned reference is to the live list, which a later read may extend or trim.
    ReadBackEndLog();
    return State().frames;
}

const GrReadbackFrame& GrReadbackCurrentFrame() {
    ReadBackEndLog();
    return State().current;
}

uint32_t GrReadbackEndFrameCount() {
    ReadBackEndLog();
    return State().endFrames;
}

bool GrReadbackWritePpm(const GrReadbackFrame& frame, const char* path, uint32_t width, uint32_t height) {
    std::vector<uint32_t> image(size_t(width) * height, 0xff000000);
    for (const GrReadbackDrawn& drawn : frame.drawn) {
        if (!drawn.visible)
            continue;
        // The texture's alpha and the model's alpha are multiplied and rounded: 255 with 128 gives
        // (32640 + 127) / 255 = 128.
        uint32_t alpha = ((drawn.color >> 24) * drawn.alpha + 127) / 255;
        uint32_t source = (drawn.color & 0xffffff) | alpha << 24;
        // The rectangle grows outwards to whole pixels and is then clipped to the image: left 1.2
        // and right 3.5 cover columns 1 to 3. One that lies outside ends with x0 >= x1 or y0 >= y1
        // and draws nothing.
        int32_t x0 = std::max(int32_t(std::floor(drawn.rect.left)), 0);
        int32_t x1 = std::min(int32_t(std::ceil(drawn.rect.right)), int32_t(width));
        int32_t y0 = std::max(int32_t(std::floor(drawn.rect.bottom)), 0);
        int32_t y1 = std::min(int32_t(std::ceil(drawn.rect.top)), int32_t(height));
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                // Rows are stored top first while y points up, so y = 0 goes to the last row.
                // Models blend in the order they were drawn, later ones over earlier ones.
                uint32_t& pixel = image[size_t(height - 1 - uint32_t(y)) * width + uint32_t(x)];
                pixel = BlendOver(pixel, source);
            }
    }
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    // Binary PPM: a text header with the size and the largest value, 255, then three bytes per
    // pixel in red, green, blue order. Alpha has no place in it and is dropped.
    std::fprintf(file, "P6\n%u %u\n255\n", width, height);
    for (uint32_t pixel : image) {
        const unsigned char rgb[3] = {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
        std::fwrite(rgb, 1, 3, file);
    }
    return std::fclose(file) == 0;
}

// ---------------------------------------------------------------------------
// Models

const void* GrReadbackModelObject(HGrModel model) { return ModelOf(model); }
GrReadbackRect GrReadbackModelRect(HGrModel model) { return ModelRect(model); }

std::u16string GrReadbackModelText(HGrModel model) {
    ModelOf(model);
    return GrFontFixedModelText(model);
}

uint32_t GrReadbackModelCacheCount(HGrModel model) { return ModelOf(model)->m_cachedCount; }
uint32_t GrReadbackModelLayer(HGrModel model) { return GrTestModelLayer(model); }
std::vector<GrVertexXyzUv> GrReadbackModelVertices(HGrModel model) { return GrTestModelVertices(model); }
std::vector<uint16_t> GrReadbackModelIndices(HGrModel model) { return GrTestModelIndices(model); }
const void* GrReadbackModelLightZone(HGrModel model) { return ModelOf(model)->m_lightZone; }
bool GrReadbackModelHasView(HGrModel model) { return ModelOf(model)->m_view != nullptr; }

// ---------------------------------------------------------------------------
// Materials and textures

static GrReadbackMaterialInfo DescribeMaterial(const CIGrMaterial* material) {
    GrReadbackMaterialInfo info{material, 0, {}, {}, {}, {}, material->m_flags, material->m_sortOrder};
    // The colour stays 0 unless the first texture is solid, so a 0 does not tell a clear solid
    // texture from one with pixels.
    if (const CIGrTexture* first = FirstTexture(material); first && first->m_data->m_solid)
        info.color = first->m_data->m_solidArgb;
    if (material->m_collage)
        for (const CIGrTexture* texture : material->m_collage->m_textures) {
            info.textures.push_back(texture);
            std::string name;
            if (texture->m_data->GetType() == DDI_TEXTURE_2D)
                if (const CIGrTextureFile* file = static_cast<const CIGrTexture2dData*>(texture->m_data)->m_file)
                    name = Utf8(IGrTextureFileName(file));
            // Pushed for textures without a file as well, as an empty string, so that
            // textureNames[i] belongs to textures[i].
            info.textureNames.push_back(name);
        }
    IGrShaderGetLayers(material->m_shader, &info.texOps, &info.layerFlags);
    return info;
}

GrReadbackMaterialInfo GrReadbackMaterial(HGrMaterial material) {
    return DescribeMaterial(IGrMaterialFromHandle(material));
}

GrReadbackMaterialInfo GrReadbackModelMaterial(HGrModel model, uint32_t submodel) {
    const CIGrModel* object = ModelOf(model);
    ASSERT(submodel < object->m_submodelCount);
    const CIGrMaterial* material = MaterialOf(object, submodel);
    // A submodel may exist and still have no material, which the index check above does not catch.
    ASSERT_MSG(material, "material");
    return DescribeMaterial(material);
}

uint32_t GrReadbackTextureObjectPixel(const void* texture, uint32_t x, uint32_t y) {
    Coord2u dims{};
    // Finishes pending work, unlike the picture of a frame: a test that asks for a pixel waits for
    // the file to load.
    const std::vector<uint32_t> argb = Level0Argb(static_cast<const CIGrTexture*>(texture), true, &dims);
    ASSERT_MSG(!argb.empty() && x < dims.x && y < dims.y, "a pixel of the texture's level 0");
    return argb[size_t(y) * dims.x + x];
}

uint32_t GrReadbackTexturePixel(HGrTexture texture, uint32_t x, uint32_t y) {
    return GrReadbackTextureObjectPixel(IGrTextureFromHandle(texture), x, y);
}

GrDims GrReadbackTextureDims(HGrTexture texture) { return GrTestTextureDims(texture); }

void GrReadbackTextureSetPixel(HGrTexture texture, uint32_t x, uint32_t y, uint32_t argb) {
    CIGrTexture* object = IGrTextureFromHandle(texture);
    IGrTextureFinishPending(object);
    // Data with more than one owner is made this texture's own first; writing into it directly
    // would change the pixel for the other owners too.
    if (object->m_data->m_ownerCount > 1)
        IGrTextureMakeWritable(object);
    // Fetched after the step above, because making the texture writable can give it different
    // data.
    CIGrTexture2dData* data = IGrTexture2dGetData(object);
    data->FinishPending();
    void* bits = nullptr;
    uint32_t format = GR_FORMAT_NONE;
    Coord2u dims{};
    if (!data->Bits() && !data->m_file) {
        // An empty texture gets its pixels, cleared, at its first write.
        void** fresh = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
        // Each level is cleared, not just level 0, so the smaller ones do not hold leftover
        // memory.
        for (uint32_t level = 0; level < data->m_levels; ++level)
            std::memset(fresh[level], 0, ImgCalcFormatLevelSize(data->m_format, data->m_dims, level));
        data->SetBitsPointer(fresh);
    }
    // Asked for after the allocation, so that bits points into the new pixels when the texture had
    // none.
    data->GetLevel(0, &bits, &format, &dims);
    // The pixel is stored as one 32-bit word, so other formats are refused rather than converted.
    ASSERT_MSG(bits && format == GR_FORMAT_ARGB8888 && x < dims.x && y < dims.y, "a pixel of an ARGB 8888 level 0");
    static_cast<uint32_t*>(bits)[size_t(y) * dims.x + x] = argb;
    data->Invalidate();
}

// ---------------------------------------------------------------------------
// Cursor

GrReadbackCursor GrReadbackGetCursor() {
    ReadBackEndLog();
    const ReadBackState& state = State();
    // Starts from what the back end has run; without a device this is the whole answer and the
    // texture stays null.
    GrReadbackCursor cursor{nullptr, state.hotSpot, state.cursorCalls};
    if (!IGrDeviceGetCount())
        return cursor;
    const CGrDevice* device = IGrDeviceGet(nullptr);
    cursor.texture = device->m_cursor;
    // Adds the cursor packets still waiting in the queue. They are not in the log yet, so none is
    // counted twice, and the newest one decides the hot spot.
    ForQueued<DdiCmdSetCursor>(device, [&](const DdiCmdSetCursor& packet) {
        cursor.hotSpot = {packet.hotSpotX, packet.hotSpotY};
        ++cursor.calls;
    });
    return cursor;
}
