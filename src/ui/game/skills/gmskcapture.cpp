// The capture animation over a skill image: three rings of one texture
// that turn and shrink while the whole fades in and out over three seconds,
// then the overlay goes.
#include "base/rtl/shared/handle.h"
#include "engine/gr/transform/grtransform.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/skills/gmskimage_internal.h"

#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t CAPTURE_TEXTURE = 85012;
constexpr float CAPTURE_SECONDS = 3;
constexpr uint32_t CAPTURE_TEX_OP = 4;
constexpr uint32_t CAPTURE_LAYER_FLAGS = 410;
constexpr uint32_t CAPTURE_MATERIAL_FLAGS = 992;
constexpr uint32_t CAPTURE_LAYER_CLASS = 6;
constexpr uint32_t LAYER4 = 0x10;
constexpr float PI = std::numbers::pi_v<float>;

// The frame owns three models from OnCreate to OnDestroy. OnBuildContent records the frame's size
// and hands the models over for drawing, while Render moves and colours them each time the render
// message comes.
class CCapture : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(CAPTURE_TEXTURE), 0);
        static const float s_uv[3][4] = {{-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                         {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                         {0.390625f, 0.375f, 1.015625f, 1.0f}};
        const uint32_t op = CAPTURE_TEX_OP, flags = CAPTURE_LAYER_FLAGS;
        HGrMaterial material =
            GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, CAPTURE_MATERIAL_FLAGS, 0);
        // One quad over -1..1 per ring, each turned by its own transform.
        static const uint16_t s_indices[6] = {0, 2, 1, 1, 2, 3};
        for (uint32_t q = 0; q < 3; ++q) {
            const float* uv = s_uv[q];
            // The corners run (-1,-1), (1,-1), (-1,1), (1,1), so the two triangles of s_indices
            // share the diagonal between corners 1 and 2. The second texture coordinate is swapped
            // against y: uv[3] goes to y = -1 and uv[1] to y = 1.
            const GrVertexXyzUv vertices[4] = {
                {-1, -1, 0, uv[0], uv[3]}, {1, -1, 0, uv[2], uv[3]}, {-1, 1, 0, uv[0], uv[1]}, {1, 1, 0, uv[2], uv[1]}};
            HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_FORMAT_XYZ_UV, vertices, 6, s_indices, 0);
            m_models[q] = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
            GrModelSetLayer(m_models[q], CAPTURE_LAYER_CLASS);
            HandleClose(geoset);
        }
        // One material and one texture serve all three models, so they are closed only after the
        // loop. From here on the frame keeps just the model handles.
        HandleClose(material);
        HandleClose(texture);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER);
    }
    void OnDestroy() override {
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_RENDER);
        for (HGrModel& model : m_models) {
            HandleClose(model);
            model = nullptr;
        }
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        // The size is taken on each call, before the layer test, because Render scales and centres
        // the rings by it.
        m_width = content->width;
        m_height = content->height;
        // LAYER4 is bit 4 of the mask, the same layer as the 4 passed with the models.
        if (content->layers & LAYER4)
            FrameSetContentModels(m_frameId, 3, m_models, 4);
    }
    // Called from the procedure, which touches nothing after it: the last
    // pass destroys the overlay.
    void Render(const FrameMsgRender* render) {
        m_elapsed += render->elapsed;
        if (m_elapsed > CAPTURE_SECONDS) {
            FrameDestroy(m_frameId);
            return;
        }
        const float t = std::fmin(m_elapsed / CAPTURE_SECONDS, 1.0f);
        // Brightness rises over the first tenth, holds at 1, and falls over the last tenth. At
        // 0.15 s, t is 0.05 and b is 0.5, which gives byte 127 and colour 0x7F7F7F7F.
        float b = t <= 0.1f ? t / 0.1f : t <= 0.9f ? 1.0f : 1.0f - (t - 0.9f) / 0.1f;
        b = std::fmin(1.0f, std::fmax(0.0f, b));
        const uint32_t byte = uint32_t(std::floor(b * 255));
        const uint32_t color = byte << 24 | byte << 16 | byte << 8 | byte;
        for (HGrModel model : m_models)
            GrModelSetColor(model, &color);
        // All three rings end at 0.75: the first two shrink from 1, the third from 1.5.
        const float scales[3] = {1 - t / 4, 1 - t / 4, ((1 - t) * 0.5f + 0.5f) * 1.5f};
        const float angles[3] = {t * PI, -t * PI * 3 / 5, t * PI / 2};
        // This is half the width of a quad, since the quads span -1 to 1. A 64 by 64 frame gives
        // 51.2, so a ring at scale 1 is 102.4 across and reaches past the frame.
        const float size = (m_width + m_height) / 2 * 0.8f;
        if (!(size > 0))
            return;   // not laid out yet
        const GrVector3 axis{0, 0, -1};
        for (uint32_t slot = 0; slot < 3; ++slot) {
            const float s = size * scales[slot];
            const GrVector3 scale{s, s, s}, centre{m_width / 2, m_height / 2, 0};
            // Each ring starts from identity, and the pop takes its matrix off again, so no ring
            // inherits the turn or scale of the one before.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformScaleTranslate(GR_TRANSFORM_WORLD, &scale, &centre);
            GrTransformRotate(GR_TRANSFORM_WORLD, angles[slot], &axis);
            GrModelSetTransform(m_models[slot], 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }

    HGrModel m_models[3] = {};
    float m_elapsed = 0;
    float m_width = 0, m_height = 0;
};

}  // namespace

int32_t GmSkillCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    // Render is called directly rather than through Proc, and only when param leads to a nonzero
    // value, so a render message without an instance does nothing.
    if (hdr->msgId == FRAME_MSG_RENDER) {
        if (hdr->param && *hdr->param)
            UiCtlInstance<CCapture>::Ptr(hdr)->Render(static_cast<const FrameMsgRender*>(msg));
        return 0;
    }
    return UiCtlInstance<CCapture>::Proc(hdr, msg, out);
}
