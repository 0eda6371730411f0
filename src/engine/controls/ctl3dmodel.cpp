// The 3-D model view.
#include "engine/controls/ctl3dmodel.h"
#include "engine/controls/ctl3dmodelcalls.h"

#include "base/file/file.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/model/model.h"

namespace {

// Shown at once, at full detail, never as an impostor.
constexpr uint32_t MODEL_FLAGS = MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FULL_DETAIL | MODEL_CREATE_SHOW_AT_ONCE;
constexpr float FIELD_OF_VIEW = 0.5235988f;   // 30 degrees
constexpr float FAR_PLANE = 1000.0f;
constexpr uint32_t CLEAR_DEPTH = 0x2;
constexpr uint32_t LIGHT_ZONE_FLAGS = 1;   // the view's own light alone

const Ctl3dModelCalls s_engineCalls{ModelCreate, ModelAnimate, ModelSeqPlay};
// Creating, animating and playing sequences go through this pointer, which all views share. The
// table is not copied, so one given to Ctl3dModelSetCalls must outlive its use; null puts the
// engine's own back.
const Ctl3dModelCalls* s_calls = &s_engineCalls;

// One view's state, filled by messages and used at each FRAME_MSG_DRAW. A model and a light must
// both be set before the first draw, since Draw asserts on them. Eye and target both start at the
// origin, which gives no look direction until one of them is moved.
class C3dModelView : public CtlInstance {
public:
    ~C3dModelView() override {
        CloseLight();
        HandleCloseSafe(m_model);
    }
    void OnCreate(void* createMsg) override;
    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) override;

protected:
    // The children a subclass lays out; this class has none.
    virtual void BuildLayout() {}

    Ui::CLayout m_layout;

private:
    void CloseLight();
    void SetLight(const Ctl3dModelLight* light);
    void SetModel(uint32_t fileId);
    void Draw(float elapsed);

    GrVector3 m_eye{};
    GrVector3 m_target{};
    HGrLight m_light = nullptr;
    HGrLightZone m_lightZone = nullptr;
    HModel m_model = nullptr;
    // Refilled by each animate call; the count is set to 0 first so that no entry of an earlier
    // frame or model carries over.
    TArray<HGrModel> m_models{64};
};

void C3dModelView::OnCreate(void* /*createMsg*/) {
    // The layout is given its frame before BuildLayout runs, so that a subclass can lay out
    // children in it there.
    m_layout.SetFrame(m_frameId);
    BuildLayout();
}

// Leaves both handles null, so that SetLight can return early without a stale light staying
// behind.
void C3dModelView::CloseLight() {
    HandleCloseSafe(m_light);
    HandleCloseSafe(m_lightZone);
    m_light = nullptr;
    m_lightZone = nullptr;
}

void C3dModelView::SetLight(const Ctl3dModelLight* light) {
    CloseLight();
    // Only when both intensities are 0 does the view end up without a light: ambient 0.5 with
    // light 0 still creates one.
    if (light->ambientIntensity == 0 && light->lightIntensity == 0)
        return;
    m_lightZone = GrLightZoneCreate(LIGHT_ZONE_FLAGS);
    m_light = GrLightCreateInZone(m_lightZone, GR_LIGHT_DIRECTIONAL, &light->lightColor, light->lightIntensity);
    GrLightSetDirection(m_light, &light->direction, 0);
    GrLightSetAmbient(m_light, &light->ambientColor, light->ambientIntensity);
    // On only while the view draws.
    GrLightDisable(m_light);
}

// Replaces the model, then animates it by no time just to learn which graphics models it yields. A
// sequence started on the old model is not started again here, so it has to be played after this
// call.
void C3dModelView::SetModel(uint32_t fileId) {
    HandleCloseSafe(m_model);
    char16_t path[3];
    FormatArchiveFileId(fileId, path);
    const GrVector3 origin{0, 0, 0};
    m_model = s_calls->create(path, &origin, MODEL_FLAGS, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    m_models.SetCount(0);
    s_calls->animate(m_model, 0, &m_models, 0);
    // The file is downloaded content: one that yields nothing to draw is
    // kept (it draws nothing) rather than taken for a fault of ours.
    if (!m_models.Count()) {
        LogMsg(LOG_SEVERITY_WARNING, "Ctl3dModel: model file %u has no graphics model", fileId);
        return;
    }
    GrModelSetTransform(m_models[0], 0);
}

void C3dModelView::Draw(float elapsed) {
    ASSERT_MSG(m_model, "m_model");
    ASSERT_MSG(m_light, "m_light");
    m_models.SetCount(0);
    s_calls->animate(m_model, elapsed, &m_models, 0);

    // The surrounding pass's projection and view are saved here and popped at the end, so that the
    // camera set below holds for this view alone.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const GrVector3 up{0, 0, -1};   // negative z is up in the world
    GrTransformLookAt(GR_TRANSFORM_VIEW, &m_eye, &m_target, &up);
    FrameSetViewProjection(m_frameId, FIELD_OF_VIEW, FAR_PLANE, 0);
    GrModelListSetView(m_models.Count(), m_models.Ptr());
    GrModelListSetLightZone(m_models.Count(), m_models.Ptr(), m_lightZone);

    const uint32_t depth = 0;
    // Clears depth but not colour: what was drawn earlier stays as the backdrop, while its depth
    // no longer counts against the model.
    GrDeviceClear(nullptr, CLEAR_DEPTH, &depth);
    GrLightEnable(m_light);
    // Haze is pushed and zeroed so that the scene's does not colour the model; the pop below
    // brings it back.
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, 0, 0, 0);
    GrDeviceRenderModels(nullptr, m_models.Count(), m_models.Ptr(), 0);
    GrLightDisable(m_light);
    GrDevicePopHaze(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

int32_t C3dModelView::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out, bool* passOn) {
    switch (hdr->msgId) {
    case CTL_3D_MODEL_MSG_SET_EYE:
        // Copied, so the caller's vector need not outlive the message.
        m_eye = *static_cast<const GrVector3*>(msg);
        break;
    case CTL_3D_MODEL_MSG_SET_LIGHT:
        SetLight(static_cast<const Ctl3dModelLight*>(msg));
        break;
    case CTL_3D_MODEL_MSG_SET_MODEL:
        // The file id travels in the pointer's own value; there is nothing to dereference.
        SetModel(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        break;
    case CTL_3D_MODEL_MSG_PLAY_SEQUENCE: {
        const Ctl3dModelSequence* sequence = static_cast<const Ctl3dModelSequence*>(msg);
        // Acts on the model held now, so SET_MODEL has to come first.
        s_calls->seqPlay(m_model, sequence->animationId, sequence->flags);
        break;
    }
    case CTL_3D_MODEL_MSG_SET_TARGET:
        m_target = *static_cast<const GrVector3*>(msg);
        break;
    case FRAME_MSG_DRAW:
        Draw(static_cast<const FrameMsgDraw*>(msg)->elapsed);
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
        m_layout.Arrange({0, 0, size->width, size->height});
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The base answers first; a layout with content overrides it.
        *passOn = false;
        // The base runs here, which is why passOn is cleared: passing the message on as well would
        // run it a second time.
        int32_t result = FrameCallBaseProc(hdr, msg, out);
        const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
        FrameSize size = m_layout.Measure({measure->width, measure->height});
        // One non-zero side is enough to replace the base's size: a layout of 0 x 20 is taken
        // whole, its zero width included.
        if (size.width != 0 || size.height != 0)
            *measure->size = size;
        return result;
    }
    default:
        break;
    }
    return 0;
}

}  // namespace

// The frame draws in the render pass as a view frame: the frame system sends
// FRAME_MSG_DRAW to frames with FRAME_STYLE_VIEW.
void Ctl3dModelSetCalls(const Ctl3dModelCalls* calls) { s_calls = calls ? calls : &s_engineCalls; }

int32_t Ctl3dModelProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The style is added to those already there, and the message still goes on to the instance
    // procedure.
    if (hdr->msgId == FRAME_MSG_CLASS_INIT)
        *static_cast<FrameClassInitMsg*>(msg)->styles |= FRAME_STYLE_VIEW;
    return CtlInstanceProc<C3dModelView, CtlDefProc>(hdr, msg, out);
}

void Ctl3dModelSetEye(FrameId frameId, const GrVector3* eye) {
    ASSERT_MSG(eye, "eye");
    CtlSendPointer(frameId, CTL_3D_MODEL_MSG_SET_EYE, eye);
}

void Ctl3dModelSetLight(FrameId frameId, const GrVector3* direction, uint32_t lightColor, float ambientIntensity,
                        uint32_t ambientColor, float lightIntensity) {
    ASSERT_MSG(direction, "direction");
    // The struct lives on this stack frame, so it is valid only while the send runs. Its fields
    // start with the ambient pair, unlike the parameters.
    Ctl3dModelLight light{ambientColor, ambientIntensity, *direction, lightColor, lightIntensity};
    CtlSendPointer(frameId, CTL_3D_MODEL_MSG_SET_LIGHT, &light);
}

void Ctl3dModelSetModel(FrameId frameId, uint32_t fileId) { CtlSendValue(frameId, CTL_3D_MODEL_MSG_SET_MODEL, fileId); }

void Ctl3dModelPlaySequence(FrameId frameId, uint32_t animationId, uint32_t flags) {
    Ctl3dModelSequence sequence{flags, animationId};
    CtlSendPointer(frameId, CTL_3D_MODEL_MSG_PLAY_SEQUENCE, &sequence);
}
