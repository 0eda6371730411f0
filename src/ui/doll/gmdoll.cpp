#include "ui/doll/gmdoll.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/model.h"
#include "ui/controls/uictlinstance.h"
#include "ui/doll/uicharmodel.h"
#include "ui/pregame/pgcharmodel.h"

#include <cmath>

namespace {

constexpr uint32_t ANCHOR_KEY = 36543;
constexpr uint32_t CLEAR_TARGET = 2;
constexpr uint32_t STAGE_FLAGS = 0x180;
constexpr uint32_t MATERIAL_FLAGS = 0x180;
constexpr float NEAR_PLANE = 1000.0f;
constexpr uint32_t MSG_QUERY = 0x7FFF0149;

// What a view frames: around the figure's anchor point (its head) when it
// has one, the distance and half angle of the camera; else, of the figure's
// height from its top, where the view centres and how much it shows on
// each side.
struct Framing {
    float distance;
    float height;       // above the anchor
    float halfAngle;
    float centre;       // the part of the height, from the top
    float half;
};
Framing FramingOf(uint32_t view) {
    switch (view) {
    case GM_DOLL_VIEW_HEAD:
        return {60.0f, 1.6f, 0.075f, 0.1f, 0.1f};
    case GM_DOLL_VIEW_FACE:
        return {60.0f, 1.5f, 0.055f, 0.08f, 0.07f};
    default:
        return {67.0f, 1.0f, 0.12f, 0.3f, 0.3f};
    }
}

class CGmDoll : public CUiFrame {
public:
    ~CGmDoll() override { Release(); }
    void OnCreate(uintptr_t) override {
        m_model = new CCharModel;
        m_model->AddRef();
        m_model->SetPosition({0, 0, 0}, {0, 1, 0});
        const uint32_t idle = CHAR_MODEL_IDLE_ANIMATION;
        m_model->SetSequenceList(CHAR_MODEL_SEQUENCE_IDLE, 1, &idle);
        UiCharModelAcquireLights();
        m_lights = true;
        FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER);
    }
    void OnDestroy() override { Release(); }
    void OnRender(const FrameMsgRender* render) override;
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!content || !(content->layers & 1) || !m_material)
            return;
        const FrameRect rect{0, 0, content->width, content->height};
        FrameSetContentMaterial(m_frameId, &rect, m_material, {1, 1}, {0, 0}, 0, nullptr);
    }

    void Release();
    bool MakeTarget();
    void Draw(float elapsed);

    CCharModel* m_model = nullptr;
    HGrTexture m_target = nullptr;
    HGrMaterial m_material = nullptr;
    TArray<HGrModel> m_draw{64};
    TArray<GrVector3> m_points{4};
    uint32_t m_appearance = 0;
    uint32_t m_view = GM_DOLL_VIEW_BODY;
    int32_t m_partMask = -1;
    float m_opacity = 1.0f;
    uint32_t m_drawn = 0;
    uint32_t m_resetCount = 0;
    bool m_lights = false;
    bool m_noTargets = false;
};

void CGmDoll::Release() {
    if (m_model)
        m_model->Release();
    m_model = nullptr;
    HandleCloseSafe(m_material);
    HandleCloseSafe(m_target);
    m_material = nullptr;
    m_target = nullptr;
    if (m_lights)
        UiCharModelReleaseLights();
    m_lights = false;
}

bool CGmDoll::MakeTarget() {
    if (m_target || m_noTargets)
        return m_target != nullptr;
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGET)) {
        m_noTargets = true;
        return false;
    }
    const GrDims dims{GM_DOLL_PORTRAIT_SIZE, GM_DOLL_PORTRAIT_SIZE};
    m_target = GrTextureCreateRenderTarget(&dims, 1);
    if (!m_target) {
        m_noTargets = true;
        return false;
    }
    const uint32_t op = 0, stage = STAGE_FLAGS;
    m_material = GrMaterialCreateLayered(1, &m_target, &op, &stage, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    m_resetCount = GrDeviceGetResetCount(nullptr);
    FrameInvalidate(m_frameId);
    return true;
}

void CGmDoll::OnRender(const FrameMsgRender* render) {
    // Only a doll that can be seen is drawn.
    if (!m_model || !FrameIsVisible(m_frameId) || m_opacity <= 0.0f || !MakeTarget())
        return;
    if (GrDeviceGetResetCount(nullptr) != m_resetCount) {
        HandleCloseSafe(m_material);
        HandleCloseSafe(m_target);
        m_material = nullptr;
        m_target = nullptr;
        if (!MakeTarget())
            return;
    }
    Draw(render ? render->elapsed : 0.0f);
}

void CGmDoll::Draw(float elapsed) {
    m_draw.SetCount(0);
    m_model->Update(elapsed, &m_draw);
    m_points.SetCount(0);
    m_model->GetActionPoints(ANCHOR_KEY, &m_points, nullptr);
    const bool anchored = m_points.Count() != 0;
    const Framing framing = FramingOf(m_view);
    GrVector3 eye{0, framing.distance, framing.height}, target{0, 0, framing.height * 0.5f};
    if (anchored) {
        const GrVector3 anchor = m_points[0];
        eye = {anchor.x, anchor.y + framing.distance, anchor.z + framing.height};
        target = {anchor.x, anchor.y, anchor.z + framing.height * 0.5f};
    } else if (m_draw.Count()) {
        // A figure without the point (the placeholder body): framed by its
        // height, whose top is the lowest z (the scene's z runs downwards).
        const float centre[2] = {0, 0};
        float reach = 0, z[2] = {INFINITY, -INFINITY};
        GrModelListGetExtent(m_draw.Count(), m_draw.Ptr(), centre, &reach, z);
        if (z[1] > z[0] && std::isfinite(z[0]) && std::isfinite(z[1])) {
            const float h = z[1] - z[0];
            target = {0, 0, z[0] + framing.centre * h};
            const float distance = framing.half * h / std::tan(framing.halfAngle);
            eye = {0, distance, target.z};
        }
    }
    const GrVector3 up{0.0f, 0.0f, -1.0f};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const float half = NEAR_PLANE * std::tan(framing.halfAngle);
    const GrRect4 frustum{-half, -half, half, half};
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &frustum, NEAR_PLANE);
    GrVector3 centre{};
    GrTransformScreenToWorld(&centre, 0.0f, 0.0f, 0);
    GrVector3 ahead{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y + ahead.z * ahead.z);
    if (length > 0.0f)
        ahead = {ahead.x / length, ahead.y / length, ahead.z / length};
    ModelViewSet(&centre, &ahead);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (m_draw.Count()) {
        UiCharModelBindLights(m_draw.Count(), m_draw.Ptr());
        GrModelListSetView(m_draw.Count(), m_draw.Ptr());
    }
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, m_target, 1);
    const uint32_t clear = 0;
    GrDeviceClear(nullptr, CLEAR_TARGET, &clear);
    if (m_draw.Count())
        GrDeviceRenderModels(nullptr, m_draw.Count(), m_draw.Ptr(), 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceFlush(nullptr);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    m_draw.SetCount(0);
    ++m_drawn;
}

}  // namespace

int32_t GmDollProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    CGmDoll* doll = hdr->param && *hdr->param ? UiCtlInstance<CGmDoll>::Ptr(hdr) : nullptr;
    switch (hdr->msgId) {
    case GM_DOLL_MSG_IDLE_PHASE:
        if (doll && doll->m_model) {
            doll->m_model->RestartIdle();
            if (const auto* phase = static_cast<const float*>(msg); phase && std::isfinite(*phase) && *phase > 0)
                doll->m_model->Update(std::fmin(*phase, 10.0f), nullptr);
        }
        return 0;
    case GM_DOLL_MSG_APPEARANCE:
        if (doll && doll->m_model) {
            const uint32_t appearance = uint32_t(reinterpret_cast<uintptr_t>(msg));
            if (appearance != doll->m_appearance || !doll->m_drawn) {
                doll->m_appearance = appearance;
                doll->m_model->SetAppearance(appearance);
            }
        }
        return 0;
    case GM_DOLL_MSG_PART_MASK:
        if (doll)
            doll->m_partMask = int32_t(reinterpret_cast<intptr_t>(msg));
        return 0;
    case GM_DOLL_MSG_CAMERA:
        if (doll && msg)
            doll->m_view = static_cast<const GmDollCamera*>(msg)->view;
        return 0;
    case GM_DOLL_MSG_VIEW:
        if (doll && msg)
            doll->m_view = static_cast<const GmDollView*>(msg)->view;
        return 0;
    case GM_DOLL_MSG_OPACITY:
        if (doll && msg) {
            const float opacity = *static_cast<const float*>(msg);
            doll->m_opacity = std::isfinite(opacity) ? std::fmin(std::fmax(opacity, 0.0f), 1.0f) : 0.0f;
        }
        return 0;
    case MSG_QUERY:
        if (doll && out) {
            *static_cast<GmDollState*>(out) = {doll->m_appearance, doll->m_view,     doll->m_partMask,
                                               doll->m_opacity,    doll->m_target != nullptr, doll->m_drawn};
            return 1;
        }
        return 0;
    case FRAME_MSG_PAINT_LAYERS:
        if (doll)
            doll->OnBuildContent(static_cast<const FrameMsgPaintLayers*>(msg));
        return 0;
    default:
        return UiCtlInstance<CGmDoll>::Proc(hdr, msg, out);
    }
}

bool GmDollGetState(FrameId frameId, GmDollState* state) {
    if (!state || !FrameIsValid(frameId))
        return false;
    return FrameSendMsg(frameId, MSG_QUERY, nullptr, state) == 1;
}
