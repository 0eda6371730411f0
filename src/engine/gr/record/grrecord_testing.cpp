// The front end's read-back for tests (see grrecord_testing.h).
#include "engine/gr/record/grrecord_testing.h"

#include "core/error/error.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/device/grid.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/effects/grlight.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/transform/grtransform.h"

#include <cstring>

namespace {

// Copies the values, so later changes to the light do not show in the result. The zone stays a
// pointer to the zone object itself.
GrTestLightInfo InfoOf(const CGrLight* light) {
    GrTestLightInfo info{};
    info.zone = light->m_zone;
    info.type = light->m_type;
    std::memcpy(info.diffuse, light->m_diffuse, sizeof info.diffuse);
    std::memcpy(info.ambient, light->m_ambient, sizeof info.ambient);
    info.vector = {light->m_vector[0], light->m_vector[1], light->m_vector[2]};
    info.enabled = light->m_enabled;
    return info;
}

}  // namespace

uint32_t GrTestLiveCount(GrTestKind kind) {
    switch (kind) {
    case GR_TEST_DEVICE:
        return IGrDeviceGetCount();
    case GR_TEST_TEXTURE:
        return IGrTextureGetDataCount() + IGrTextureCubeGetDataCount();
    case GR_TEST_MATERIAL:
        return IGrMaterialGetCounts().materials;
    case GR_TEST_GEOSET:
        return IGrGeosetLiveCount();
    case GR_TEST_MODEL:
        return IGrModelLiveCount();
    case GR_TEST_LIGHT: {
        uint32_t lights = 0;
        // Lights are counted by walking the live list, so the cost grows with their number.
        for (const CGrLight* light = IGrLightGetLive().Head(); light; light = IGrLightGetLive().Next(light))
            ++lights;
        return lights;
    }
    case GR_TEST_LIGHT_ZONE:
        return IGrLightZoneLiveCount();
    // The number of kinds is not a kind itself, so it ends at the assertion below like a value
    // outside the enum.
    case GR_TEST_KINDS:
        break;
    }
    ASSERT_MSG(false, "kind < GR_TEST_KINDS");
    return 0;
}

uint32_t GrTestLiveObjects() {
    uint32_t total = 0;
    // Starting one past GR_TEST_DEVICE leaves devices out, which relies on that kind staying first
    // in the enum.
    for (uint32_t kind = GR_TEST_DEVICE + 1; kind < GR_TEST_KINDS; ++kind)
        total += GrTestLiveCount(GrTestKind(kind));
    return total;
}

std::string GrTestDescribeLive() {
    // Indexed by GrTestKind, so the order must follow the enum. A kind added there without a name
    // here would leave a null pointer to be appended to the text.
    static const char* const names[GR_TEST_KINDS] = {"devices", "textures", "materials", "geosets", "models",
                                                     "lights",  "light zones"};
    std::string text;
    for (uint32_t kind = GR_TEST_DEVICE + 1; kind < GR_TEST_KINDS; ++kind)
        if (const uint32_t live = GrTestLiveCount(GrTestKind(kind)))
            text += std::to_string(live) + " " + names[kind] + " ";
    return text;
}

HGrDevice GrTestDeviceCreate() {
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_MSG(device, "device");
    return device;
}

HGrDevice GrTestFuzzDevice() {
    static HGrDevice s_device = [] {
        // The order matters: GrTestReset() touches the back end's settings and the frame counters
        // while no device is counted, so it has to run before the creation.
        ImgRegisterAll();
        GrTestReset();
        return GrTestDeviceCreate();
    }();
    return s_device;
}

void GrTestReset() {
    IGrTransformResetAll();
    // The back end's settings and the frame counters go only while no
    // device has a context there.
    if (!IGrDeviceGetCount()) {
        GrRecordReset();
        IGrPerfReset();
    }
    // Needed outside the condition, because with a device alive GrRecordReset() is not called and
    // the old packets would stay in the log.
    GrRecordClearLog();
}

std::vector<GrVertexXyzUv> GrTestModelVertices(HGrModel model) {
    std::vector<GrVertexXyzUv> out;
    const CIGrModel* object = IGrModelFromHandle(model);
    for (uint32_t i = 0; i < object->m_submodelCount; ++i) {
        const CGrGeoset* geoset = object->m_submodel[i].geoset;
        // A submodel without a geoset adds nothing, so a place in the result does not tell which
        // submodel it came from.
        if (!geoset)
            continue;
        const CGrGeoData* data = geoset->m_data;
        // The cast below reads the raw bytes as an array of GrVertexXyzUv, so both the format and
        // the stride have to match it.
        ASSERT_MSG(data->m_fvf == GR_VERTEX_FORMAT_XYZ_UV && data->m_vertexSize == sizeof(GrVertexXyzUv),
                   "an x, y, z, u, v geoset");
        const auto* first = reinterpret_cast<const GrVertexXyzUv*>(data->m_vertex.data());
        out.insert(out.end(), first, first + data->m_vertexCount);
    }
    return out;
}

std::vector<GrVector3> GrTestModelPositions(HGrModel model, uint32_t* submodels) {
    std::vector<GrVector3> out;
    const CIGrModel* object = IGrModelFromHandle(model);
    // The number includes submodels without a geoset, which give no positions.
    if (submodels)
        *submodels = object->m_submodelCount;
    for (uint32_t i = 0; i < object->m_submodelCount; ++i) {
        const CGrGeoset* geoset = object->m_submodel[i].geoset;
        if (!geoset)
            continue;
        const CGrGeoData* data = geoset->m_data;
        ASSERT_MSG(data->m_vertexSize >= sizeof(GrVector3), "a geoset with positions");
        for (uint32_t v = 0; v < data->m_vertexCount; ++v) {
            GrVector3 p;
            // Steps by the vertex's own size and copies just its leading position: at 20 bytes a
            // vertex, vertex 3 starts at byte 60. The widening to size_t is made before the
            // multiplication.
            std::memcpy(&p, data->m_vertex.data() + size_t(v) * data->m_vertexSize, sizeof(p));
            out.push_back(p);
        }
    }
    return out;
}

std::vector<uint16_t> GrTestModelIndices(HGrModel model) {
    std::vector<uint16_t> out;
    const CIGrModel* object = IGrModelFromHandle(model);
    // Indices are appended as each geoset stores them, not shifted by the vertices before it. With
    // two geosets of 4 vertices, index 0 of the second one means element 4 of
    // GrTestModelVertices().
    for (uint32_t i = 0; i < object->m_submodelCount; ++i)
        if (const CGrGeoset* geoset = object->m_submodel[i].geoset)
            out.insert(out.end(), geoset->m_data->m_index.begin(), geoset->m_data->m_index.end());
    return out;
}

uint32_t GrTestModelLayer(HGrModel model) { return IGrModelFromHandle(model)->m_layer; }

uint32_t GrTestTextureFlags(HGrTexture texture) { return IGrTextureFromHandle(texture)->m_data->GetFlags(); }

GrDims GrTestTextureDims(HGrTexture texture) {
    // Reads the size as it stands now, without finishing a pending load as GetDesc() does for 2-D
    // data.
    const Coord2u dims = IGrTextureFromHandle(texture)->m_data->m_dims;
    return {dims.x, dims.y};
}

GrTestMaterialInfo GrTestModelMaterial(HGrModel model, uint32_t submodel) {
    const CIGrModel* object = IGrModelFromHandle(model);
    ASSERT(submodel < object->m_submodelCount);
    const auto* material = static_cast<const CIGrMaterial*>(object->m_submodel[submodel].material);
    ASSERT_MSG(material, "material");
    // The three lists start empty and are filled below; a material without a collage keeps an
    // empty texture list.
    GrTestMaterialInfo info{{}, {}, {}, material->m_flags, material->m_sortOrder};
    if (material->m_collage)
        info.textures.assign(material->m_collage->m_textures.begin(), material->m_collage->m_textures.end());
    IGrShaderGetLayers(material->m_shader, &info.texOps, &info.layerFlags);
    return info;
}

GrTestLightInfo GrTestLight(HGrLight light) { return InfoOf(IGrLightFromHandle(light)); }

std::vector<GrTestLightInfo> GrTestLiveLights() {
    std::vector<GrTestLightInfo> lights;
    for (const CGrLight* light = IGrLightGetLive().Head(); light; light = IGrLightGetLive().Next(light))
        lights.push_back(InfoOf(light));
    return lights;
}

const void* GrTestLightZoneObject(HGrLightZone zone) { return IGrLightZoneFromHandle(zone); }
uint32_t GrTestLightZoneFlags(HGrLightZone zone) { return IGrLightZoneFromHandle(zone)->m_flags; }

uint32_t GrTestTransformDepth(uint32_t kind) {
    ASSERT(kind < GR_TRANSFORMS);
    return IGrTransformGetPushIndex(kind);
}

uint32_t GrTestHazeDepth() { return IGrDeviceGetHazeDepth(nullptr); }

std::vector<GrTestImeCommand> GrTestImeCommands() {
    std::vector<GrTestImeCommand> ime;
    for (const GrRecordPacket& packet : GrRecordPacketsOf(DDI_CMD_IME)) {
        const DdiCmdIme command = packet.As<DdiCmdIme>();
        ime.push_back({command.command, command.arg1, command.arg2});
    }
    return ime;
}

// Splits the log at the presents. The packets draw, draw, present, present, draw give three
// frames: one presented with two items, one presented and empty, and one with a single item that
// is not presented.
std::vector<GrTestDrawnFrame> GrTestDrawnFrames() {
    std::vector<GrTestDrawnFrame> frames;
    bool open = false;
    for (const GrRecordPacket& packet : GrRecordPackets()) {
        if (packet.type == DDI_CMD_PRESENT) {
            // A present with no draw since the last one still ends a frame, so an empty one is
            // added to carry the mark.
            if (!open)
                frames.push_back({});
            frames.back().presented = true;
            open = false;
            continue;
        }
        // Nothing but a draw item inside a batch opens a frame; other packets pass without effect.
        if (packet.queue != GR_QUEUE_IN_BATCH ||
            (packet.type != DDI_CMD_DRAW_DYNAMIC && packet.type != DDI_CMD_DRAW_STATIC))
            continue;
        if (!open) {
            frames.push_back({});
            open = true;
        }
        // Dynamic and static draws are both read through the static command and cut down to
        // DdiDrawItem, so the fields used below must lie at the same place in both.
        const DdiDrawItem item = packet.As<DdiCmdDrawStatic>();
        const void* model = nullptr;
        // The model may have been released since its draw was logged, so the id is checked before
        // it is looked up.
        if (GrIdMgr(DDI_ID_MODEL)->IsValid(item.modelId))
            model = static_cast<const CRefObject*>(GrIdGet(DDI_ID_MODEL, item.modelId));
        frames.back().items.push_back({item.modelId, model, item.submodel, item.argb, item.viewId});
    }
    return frames;
}

void GrTestSetValidate(uint32_t result) {
    // Any nonzero result means acceptance; 0 makes applying the settings fail.
    GrRecordSetResult(DDI_CMD_APPLY_SETTINGS, result ? DDI_RESULT_OK : DDI_RESULT_APPLY_FAILED);
}

// The list holds a single adapter whose name and last value are fixed, so caps is all that differs
// between calls.
void GrTestSetCaps(uint32_t caps) { GrRecordSetAdapters({{u"Recording adapter", caps, 256u << 20}}); }
