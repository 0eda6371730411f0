/*
 * Draws an animated character in a UI frame, either into the frame's view with a smoothed orbit
 * camera or, for a portrait, into a texture that becomes the frame's content. GmDollProc turns
 * control messages into calls on the frame's CGmDoll, which stores the settings and drives a
 * CGmDollFigure; a doll's own figure made later is dressed from the stored values. OnDraw serves
 * the view and OnRender the portrait. A pose that arrives before the figure is ready waits for the
 * first OnDraw that finds it ready. The scene's z axis runs downward, so heights are negative.
 */
#include "ui/doll/gmdoll.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/smooth.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/transform/grmatrix.h"
#include "engine/gr/transform/grtransform.h"
#include "game/char/charcli.h"
#include "game/item/itemcli.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/doll/uicharmodel.h"
#include "ui/pregame/pgcharmodel.h"

#include <cmath>
#include <cstring>

namespace {

// Internal message behind GmDollGetState; GmDollProc answers it with 1 after filling the state,
// which is how the caller knows a doll replied.
constexpr uint32_t MSG_QUERY = 0x7FFF0149;
constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;

// ---- The view doll's camera.
constexpr float FOV_DEFAULT = 0.9075712f;   // 52 degrees
// Lower limit for a field of view worked out from the figure's height, and the fixed value for a
// model shown through GM_DOLL_MSG_SHOW_MODEL.
constexpr float FOV_MIN = 0.17453294f;      // 10 degrees
constexpr float YAW_DEFAULT = PI / 2;
constexpr float SMOOTH_YAW = 0.25f;
constexpr float SMOOTH_ZOOM = 0.5f;
constexpr float SMOOTH_FOV = 0.25f;
constexpr float SMOOTH_LOOK = 0.25f;
constexpr float LOOK_HEIGHT = 40.12f;
constexpr float LOOK_HEIGHT_COMPACT = 34.0f;
constexpr float COMPACT_HEIGHT = 72.0f;
constexpr float EYE_DISTANCE = 110.0f;
// Together with EYE_RISE_ZOOM0 this is the same 110 units tilted by 7 degrees: 110 * cos 7 is
// about 109.18 and 110 * sin 7 about 13.41. The eye thus keeps its distance from the look-at point
// while it stands higher; change the two together.
constexpr float EYE_DISTANCE_ZOOM0 = 110.0f * 0.99254614f;
constexpr float EYE_RISE_ZOOM0 = 13.405627f;
constexpr float FAR_PLANE = 250.0f;
constexpr float TURN_PER_PIXEL = 0.002f;
constexpr float ZOOM_PER_UNIT = 0.001f;
constexpr float HOLD_MAX = 3600.0f;
// A turning doll takes the wheel too (to zoom a pose) and every button; a
// still one takes clicks and hover only.
constexpr uint32_t MOUSE_TURN = 55, MOUSE_TURN_POSED = 51;
constexpr uint32_t MOUSE_STILL = 21, MOUSE_STILL_POSED = 17;
constexpr uint32_t CLEAR_TARGET = 2;
constexpr uint32_t CLEAR_COLOR = 0xFF000000u;
constexpr uint32_t POSE_ZOOM_OUT = 6;
constexpr uint32_t POSE_BODY = 3;
constexpr uint32_t COMPOSITE_KIND = 6, COMPOSITE_KIND_ALT = 7;

// The two character lights as the doll sets them each frame: diffuse and
// ambient colours and intensities, and the angles that turn the view
// direction into the light's.
struct DollLight {
    uint32_t diffuse;
    float diffuseIntensity;
    uint32_t ambient;
    float ambientIntensity;
    float turn, tilt;
};
// Each row's turn is applied about the vertical and its tilt about a horizontal axis, starting
// from the view direction. The second row has neither, so that light shines straight along the
// view.
constexpr DollLight DOLL_LIGHTS[2] = {
    {0xFFD1A486u, 0.347f, 0xFF626270u, 1.0f, 0.253866f, 0.507732f},
    {0xFF7DCDFFu, 0.3232f, 0x0u, 0.0f, 0.0f, 0.0f},
};
// Applies to the diffuse part alone: the first light ends at 0.347 * 1.5 = 0.5205, or half of that
// when ModelGetTexMode is on.
constexpr float DIFFUSE_BOOST = 1.5f;

// ---- The backdrop: a lit ring around the figure.
constexpr float RING_RADIUS = 131.262527f;
// The ring spans z from -184.37 up at its top to 0 at the feet.
constexpr float RING_HEIGHT = 184.368744f;
constexpr uint32_t RING_SEGMENTS = 32;
constexpr float RING_VIEW_DISTANCE = 220.220215f;
constexpr float RING_FAR = 48000.0f;
// Bounds the scroll clock so that the float keeps its precision on a doll that stays open for
// long.
constexpr float RING_TIME_WRAP = 4096.0f;
constexpr float RING_SCROLL[2] = {0.4f, -0.6f};
constexpr float RING_SCALE[2] = {6.141414f, 3.878788f};
constexpr uint32_t RING_TEX_OP_BASE = 0, RING_TEX_OP_ADD = 4;
// Each layer: its texture times the model's colour (0x8 colour and 0x10
// alpha from the constant, 0x2 modulating by it), so the owner's backdrop
// colour tints the ring; its coordinates follow the layer's texture
// transform (0x800), which scrolls the bands; v clamped (0x100).
constexpr uint32_t RING_LAYER_FLAGS = 0x800 | 0x100 | 0x10 | 0x8 | 0x2;
// The ring is seen through its own camera, whose depths mean nothing to the
// figure's: it neither tests nor writes depth and draws in the first opaque
// group, so the figure, drawn in the same call, always stands in front.
constexpr uint32_t RING_MATERIAL_NO_DEPTH_TEST = 0x20, RING_MATERIAL_NO_DEPTH_WRITE = 0x40;
constexpr uint32_t RING_MATERIAL_FLAGS =
    GR_MATERIAL_DISABLE_CULLING | RING_MATERIAL_NO_DEPTH_TEST | RING_MATERIAL_NO_DEPTH_WRITE;
constexpr uint32_t RING_SORT_ORDER = 1;
constexpr float SMOOTH_COLOR = 0.25f;

// ---- Portraits (dolls in frames that are no view).
constexpr uint32_t ANCHOR_KEY = 36543;
constexpr uint32_t STAGE_FLAGS = 0x180;
constexpr uint32_t MATERIAL_FLAGS = 0x180;
// DrawPortrait scales the frustum's half size by this distance, so the angle shown depends on the
// half angle alone.
constexpr float NEAR_PLANE = 1000.0f;

// What a portrait frames: around the figure's anchor point (its head) when
// it has one, the distance and half angle of the camera; else, of the
// figure's height from its top, where the view centres and how much it
// shows on each side.
struct Framing {
    float distance;
    float height;   // above the anchor
    float halfAngle;
    float centre;   // the part of the height, from the top
    float half;
};
// The default row serves every pose other than head and face, including no pose at all. The first
// three values are used with an anchor point; the half angle and the last two are used without
// one.
Framing PortraitFraming(uint32_t view) {
    switch (view) {
    case GM_DOLL_VIEW_HEAD:
        return {60.0f, 1.6f, 0.075f, 0.1f, 0.1f};
    case GM_DOLL_VIEW_FACE:
        return {60.0f, 1.5f, 0.055f, 0.08f, 0.07f};
    default:
        return {67.0f, 1.0f, 0.12f, 0.3f, 0.3f};
    }
}

// The pose rows of our character art: every pose looks from the point at
// the figure's feet (the focus marker's), raised (a negative offset, as z
// runs downward) to the part it frames: the chest for the body poses, the
// face and the head with its hair; the body poses take their field of view
// from the figure's height.
constexpr float FOV_FROM_MODEL = INFINITY;
constexpr uint32_t POSE_POINT = CHAR_MODEL_MARKER_KEY;
// Indexed by pose kind. The columns are action point, height offset, field of view, turn and eye
// height. Turn is 0 in each row, so PoseData reports no yaw and these poses leave the doll's
// facing alone. The negative eye heights of -2 and -3 lift the eye a little above the point looked
// at.
constexpr GmDollPose POSES[GM_DOLL_POSES] = {
    {POSE_POINT, -40.0f, FOV_FROM_MODEL, 0, 0.0f}, {POSE_POINT, -40.0f, FOV_FROM_MODEL, 0, 0.0f},
    {POSE_POINT, -40.0f, FOV_FROM_MODEL, 0, 0.0f}, {POSE_POINT, -44.0f, FOV_FROM_MODEL, 0, 0.0f},
    {POSE_POINT, -62.0f, 0.26f, 0, -2.0f},         {POSE_POINT, -64.0f, 0.34f, 0, -3.0f},
    {POSE_POINT, -40.0f, FOV_FROM_MODEL, 0, 0.0f}, {POSE_POINT, -30.0f, FOV_FROM_MODEL, 0, 0.0f},
    {POSE_POINT, -30.0f, FOV_FROM_MODEL, 0, 0.0f}, {POSE_POINT, -50.0f, 0.5f, 0, 0.0f},
    {POSE_POINT, -50.0f, 0.5f, 0, 0.0f},           {POSE_POINT, -50.0f, 0.5f, 0, 0.0f},
    {POSE_POINT, -50.0f, 0.5f, 0, 0.0f},           {POSE_POINT, -50.0f, 0.5f, 0, 0.0f},
};

// Anything not finite becomes 0, so a NaN cannot get into the zoom or the opacity, where it would
// stay.
float Clamp01(float value) { return std::isfinite(value) ? std::fmin(std::fmax(value, 0.0f), 1.0f) : 0.0f; }

GrVector3 Lerp(const GrVector3& a, const GrVector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// v turned about the unit axis by angle (right-handed).
GrVector3 Turn(const GrVector3& v, const GrVector3& axis, float angle) {
    // Rodrigues' rotation; the axis must have length 1. Turning (1, 0, 0) by a quarter about (0,
    // 0, -1) gives (0, -1, 0).
    const float c = std::cos(angle), s = std::sin(angle);
    const float dot = v.x * axis.x + v.y * axis.y + v.z * axis.z;
    const GrVector3 cross{axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x};
    return {v.x * c + cross.x * s + axis.x * dot * (1 - c), v.y * c + cross.y * s + axis.y * dot * (1 - c),
            v.z * c + cross.z * s + axis.z * dot * (1 - c)};
}

// ---- The figures.

// The pregame's character figure: the player composite once its data is
// there, the placeholder body until then.
class CPregameFigure final : public CGmDollFigure {
public:
    // Holds one reference on the model, which the destructor gives back. The figure stands at the
    // origin facing +y, the side from which the portrait camera looks.
    CPregameFigure() {
        m_model = new CCharModel;
        m_model->AddRef();
        m_model->SetPosition({0, 0, 0}, {0, 1, 0});
        const uint32_t idle = CHAR_MODEL_IDLE_ANIMATION;
        m_model->SetSequenceList(CHAR_MODEL_SEQUENCE_IDLE, 1, &idle);
    }
    ~CPregameFigure() override { m_model->Release(); }
    // Reports success, so CGmDoll::SetAppearance keeps this figure and does not build a new one.
    bool SetAppearance(uint32_t appearance) override {
        m_model->SetAppearance(appearance);
        return true;
    }
    void ApplyLook(bool, const GmDollLook*, uint32_t) override {}
    void SetPartMask(int32_t) override {}
    // Plays the first sequence found for the id. Without a body, or with an id the body lacks, the
    // call has no effect, and nothing is kept for later.
    void PlayAnimation(uint32_t id, uint32_t, uint32_t b) override {
        HModel body = Model();
        if (!body)
            return;
        uint32_t count = 0, first = 0;
        ModelSeqFind(body, id, &count, &first);
        if (count)
            ModelSeqPlayIndex(body, first, b);
    }
    // Takes effect once both the composite and the body exist; the placeholder body alone cannot
    // wear items.
    void SetSlotItem(uint32_t slot, uint32_t item, uint32_t) override {
        if (m_model->GetComposite() && m_model->GetBody() && slot < CHAR_MODEL_EQUIPMENT_SLOTS)
            m_model->SetEquipmentItem(item, slot);
    }
    HModel Model() override { return m_model->GetBody(); }
    bool IsReady() override { return Model() && ModelIsReady(Model()); }
    void Animate(float seconds, TArray<HGrModel>* list) override { m_model->Update(seconds, list); }
    // Starts the idle over and runs it forward by the phase, at most 10 seconds. Update gets no
    // list here, so this step collects nothing to draw. A negative or non-finite phase just
    // restarts.
    void Restart(float phase) override {
        m_model->RestartIdle();
        if (std::isfinite(phase) && phase > 0)
            m_model->Update(std::fmin(phase, 10.0f), nullptr);
    }
    void GetActionPoints(uint32_t id, TArray<GrVector3>* points) override {
        m_model->GetActionPoints(id, points, nullptr);
    }
    float GetScale() override { return m_model->GetScale(); }
    void SetScale(float scale) override {
        if (Model())
            ModelSetScale(Model(), scale);
    }
    // Gives 0 until the model is ready; callers must test for a positive value before they divide
    // by it.
    float GetExtent(uint32_t axis) override {
        if (!IsReady())
            return 0;
        float radius = 0, high = 0, low = 0;
        ModelGetBoundingCylinder(Model(), axis, &radius, &high, &low);
        return high - low;
    }
    void SetFade(uint8_t fade) override {
        if (Model())
            ModelSetFade(Model(), fade);
    }

private:
    CCharModel* m_model = nullptr;
};

// A composite someone else made, shown as it is.
class CCompositeFigure final : public CGmDollFigure {
public:
    // Takes its own handle on the composite, so the caller may close theirs. The model handle
    // belongs to the figure as well; both are closed in the destructor.
    explicit CCompositeFigure(HComposite composite)
        : m_composite(HandleDuplicate(composite)), m_model(CompositeGetModel(composite)) {}
    ~CCompositeFigure() override {
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_composite);
    }
    // Reports success though nothing changes: a composite made elsewhere keeps its looks, as do
    // the empty methods below.
    bool SetAppearance(uint32_t) override { return true; }
    void ApplyLook(bool, const GmDollLook*, uint32_t) override {}
    void SetPartMask(int32_t) override {}
    void PlayAnimation(uint32_t, uint32_t, uint32_t) override {}
    void SetSlotItem(uint32_t slot, uint32_t item, uint32_t dye) override {
        if (slot < ITEM_EQUIP_SLOTS)
            CompositeSetSlotItem(m_composite, slot, item, dye);
    }
    HModel Model() override { return m_model; }
    bool IsReady() override { return m_model && ModelIsReady(m_model); }
    void Animate(float seconds, TArray<HGrModel>* list) override {
        if (m_model)
            ModelAnimate(m_model, seconds, list, 0);
    }
    // The phase is ignored. An animation step of 0 seconds brings the model up to date without
    // moving it on.
    void Restart(float) override {
        if (m_model)
            ModelAnimate(m_model, 0, nullptr, MODEL_ANIMATE_HIDE_PARTICLES);
    }
    void GetActionPoints(uint32_t id, TArray<GrVector3>* points) override {
        if (IsReady())
            ModelGetActionPoints(m_model, id, points, nullptr);
    }
    float GetScale() override { return m_model ? ModelGetScale(m_model) : 1.0f; }
    void SetScale(float scale) override {
        if (m_model)
            ModelSetScale(m_model, scale);
    }
    float GetExtent(uint32_t axis) override {
        if (!IsReady())
            return 0;
        float radius = 0, high = 0, low = 0;
        ModelGetBoundingCylinder(m_model, axis, &radius, &high, &low);
        return high - low;
    }
    void SetFade(uint8_t fade) override {
        if (m_model)
            ModelSetFade(m_model, fade);
    }

private:
    HComposite m_composite;
    HModel m_model;
};

GmDollFigureFactory s_factory = nullptr;

// The doll owns the result and deletes it, so a factory must return a new figure on each call and
// not null: EnsureFigure uses it at once. The built-in figure makes no use of kind and flags.
CGmDollFigure* MakeFigure(uint32_t kind, uint32_t flags, uint32_t appearance) {
    if (s_factory)
        return s_factory(kind, flags, appearance);
    auto* figure = new CPregameFigure;
    figure->SetAppearance(appearance);
    return figure;
}

// Three separate springs for one point. The setters change position or goal but not the velocity,
// and Step moves all axes by the same time.
struct SmoothPoint {
    CMathSmooth x, y, z;
    GrVector3 Current() const { return {x.current, y.current, z.current}; }
    GrVector3 Target() const { return {x.target, y.target, z.target}; }
    void SetTarget(const GrVector3& p) { x.target = p.x, y.target = p.y, z.target = p.z; }
    void SetCurrent(const GrVector3& p) { x.current = p.x, y.current = p.y, z.current = p.z; }
    void Step(float dt) {
        MathSmoothDamp(&x, dt);
        MathSmoothDamp(&y, dt);
        MathSmoothDamp(&z, dt);
    }
};

// One doll for each frame. Whether it is a portrait is settled in OnCreate and stays so; nearly
// every method branches on that, as a portrait has no mouse control, zoom or spring camera.
class CGmDoll : public CUiFrame {
public:
    ~CGmDoll() override { Release(); }
    void OnCreate(uintptr_t) override;
    void OnDestroy() override { Release(); }
    void OnRender(const FrameMsgRender* render) override;
    void OnDraw(const FrameMsgDraw* draw) override;
    void OnBuildContent(const FrameMsgPaintLayers* content) override;
    // Keeps the last known size when no size comes with the message.
    void OnLayout(const FrameMsgSize* size) override {
        if (size)
            m_area = {size->width, size->height};
    }

    void Release();
    void Query(GmDollState* state) const;
    void OnMouseDown(const FrameMsgMouse* mouse) override;
    void OnMouseHover(uint32_t entered) override {
        if (!m_portrait)
            FrameNotifyParent(m_frameId, GM_DOLL_NOTIFY_HOVER, entered, nullptr);
    }
    void OnDrag(const FrameMsgMouse* mouse);
    void OnWheel(const FrameMsgMouse* mouse);

    // The control messages.
    void Hold(const float* seconds);
    void SetAppearance(uint32_t appearance);
    void SetBackdropColor(const GmDollBackdropColor* color);
    void SetPartMask(int32_t mask);
    void ShowComposite(const GmDollComposite* given, bool asModel);
    void SetItem(const GmDollItem* item);
    void SetCamera(const GmDollCamera* camera);
    void SetOpacity(const float* opacity);
    void SetLook(const GmDollLook* look);
    void SetTeamColor(uint32_t teamColor);
    void SetDisplayFlags(const GmDollDisplayFlags* flags);
    void SetPose(uint32_t kind, bool immediate);
    void PlayAnimation(const GmDollAnimation* animation);

private:
    void EnsureFigure();
    void CloseFigure();
    void ApplyLook();
    void DressSlot(uint32_t slot);
    void RefreshSlots();
    bool PoseData(uint32_t kind, GrVector3* point, float* fov, float* yaw, float* eyeHeight);
    void Frame(float zoom);
    void ZoomBy(float delta);
    void MakeBackdrop();
    void StepBackdrop(float elapsed);
    void SetLights();
    // Height above the feet of the zoomed-out look-at point; callers negate it because z runs
    // downward.
    float BaseHeight() const {
        return FrameTestStyles(m_frameId, GM_DOLL_STYLE_COMPACT) ? LOOK_HEIGHT_COMPACT : LOOK_HEIGHT;
    }
    bool PortraitTarget();
    void DrawPortrait(float elapsed);

    // Deleted by CloseFigure whether the doll made it or wrapped someone's composite. Null until a
    // message needs a figure, except in a portrait, which makes one in OnCreate.
    CGmDollFigure* m_figure = nullptr;
    bool m_ownFigure = false;     // the player figure the doll made
    bool m_givenModel = false;    // message 75 marked it for good
    bool m_portrait = false;
    // Set while this doll holds a claim on the shared character lights, so that Release gives it
    // back exactly once.
    bool m_lights = false;
    uint32_t m_appearance = 0;
    bool m_appearanceSet = false;
    // What each slot should wear, kept even while there is no figure; RefreshSlots dresses a new
    // figure from these and the dyes.
    uint32_t m_items[GM_DOLL_SLOTS] = {};
    uint32_t m_dyes[GM_DOLL_SLOTS] = {};
    uint32_t m_teamColor = 0;
    // 0 means that no mask needs passing on to a new figure; -1 also stops the animation in
    // OnDraw.
    int32_t m_partMask = 0;
    bool m_hasLook = false;
    GmDollLook m_look{};
    uint32_t m_displayFlags = 0;
    CMathSmooth m_yaw{SMOOTH_YAW, YAW_DEFAULT, YAW_DEFAULT, 0};
    bool m_turning = true;
    CMathSmooth m_zoom{SMOOTH_ZOOM, 0, 0, 0};
    CMathSmooth m_fov{SMOOTH_FOV, FOV_DEFAULT, FOV_DEFAULT, 0};
    // The z spring starts at -34, the compact look-at height, until a pose or Frame sets it.
    SmoothPoint m_lookAt{{SMOOTH_LOOK, 0, 0, 0}, {SMOOTH_LOOK, 0, 0, 0}, {SMOOTH_LOOK, -34, -34, 0}};
    uint32_t m_dollPose = GM_DOLL_POSE_NONE;   // message 77's pose kind
    uint32_t m_appliedPose = GM_DOLL_POSE_NONE;
    // The latest pose asked for while PoseData could not answer; a newer request overwrites it,
    // and OnDraw applies it once.
    uint32_t m_pendingPose = GM_DOLL_POSE_NONE;
    bool m_pendingImmediate = false;
    // Lets OnDraw notice the single moment at which the figure turns ready.
    bool m_wasReady = false;
    // Seconds for which the animation stands still; OnDraw counts them down.
    float m_hold = 0;
    float m_opacity = 1.0f;
    FrameSize m_area{};
    GrVector3 m_eye{};
    // Counts finished draws. SetAppearance of a portrait also reads it, to learn whether anything
    // has been shown yet.
    uint32_t m_drawn = 0;
    // Scratch list, emptied after each draw so that no model pointer outlives the frame it was
    // collected in.
    TArray<HGrModel> m_draw{64};
    TArray<GrVector3> m_points{4};

    // The backdrop.
    HGrModel m_backdrop = nullptr;
    float m_backdropTime = 0;
    // Red, green and blue, then the alpha of the whole ring.
    CMathSmooth m_backdropColor[4] = {{SMOOTH_COLOR, 1, 1, 0}, {SMOOTH_COLOR, 1, 1, 0}, {SMOOTH_COLOR, 1, 1, 0},
                                      {SMOOTH_COLOR, 1, 1, 0}};

    // The portrait's texture.
    HGrTexture m_target = nullptr;
    HGrMaterial m_material = nullptr;
    // The device's reset count when the texture was made; a different count means the texture must
    // be made anew.
    uint32_t m_resetCount = 0;
    // Set for good once a render target proves unavailable, so that a portrait does not try again
    // on each frame.
    bool m_noTargets = false;
};

void CGmDoll::OnCreate(uintptr_t) {
    m_portrait = !FrameTestStyles(m_frameId, FRAME_STYLE_VIEW);
    m_appearance = CharCliAppearanceEncode(3, 1);
    UiCharModelAcquireLights();
    m_lights = true;
    if (m_portrait) {
        // A portrait's figure waits for its appearance, which the pickers
        // send at once.
        m_figure = new CPregameFigure;
        m_ownFigure = true;
        // Portraits render into their own texture, outside the frame's draw pass, and so need this
        // message; a view doll draws in OnDraw.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER);
        return;
    }
    // Matches the starting state, turning and without a pose. The second argument clears every
    // other flag, here as in SetCamera.
    FrameSetMouseFlags(m_frameId, MOUSE_TURN, ~MOUSE_TURN);
    if (FrameTestStyles(m_frameId, GM_DOLL_STYLE_BACKGROUND))
        MakeBackdrop();
}

// Runs from OnDestroy and again from the destructor, so each handle and flag is reset after its
// release and the second run finds nothing to do. The material goes before the texture it uses.
void CGmDoll::Release() {
    CloseFigure();
    HandleCloseSafe(m_backdrop);
    m_backdrop = nullptr;
    HandleCloseSafe(m_material);
    HandleCloseSafe(m_target);
    m_material = nullptr;
    m_target = nullptr;
    if (m_lights)
        UiCharModelReleaseLights();
    m_lights = false;
}

void CGmDoll::CloseFigure() {
    delete m_figure;
    m_figure = nullptr;
    m_ownFigure = false;
    // The next figure has to report ready anew before a pending pose is applied to it.
    m_wasReady = false;
}

// Makes the doll's own figure on first need and replays the stored look, part mask and items. The
// appearance goes in at creation, so m_appearance must be up to date before this is called.
void CGmDoll::EnsureFigure() {
    if (m_figure)
        return;
    const uint32_t kind = FrameTestStyles(m_frameId, GM_DOLL_STYLE_KIND7) ? COMPOSITE_KIND_ALT : COMPOSITE_KIND;
    const uint32_t flags = FrameTestStyles(m_frameId, GM_DOLL_STYLE_COMPOSITE_FLAG) ? 1u : 0u;
    m_figure = MakeFigure(kind, flags, m_appearance);
    m_ownFigure = true;
    ApplyLook();
    if (m_partMask)
        m_figure->SetPartMask(m_partMask);
    RefreshSlots();
}

// Skips a given composite, which shows its own look. With the plain flag, or with neither look nor
// team colour, the figure is reset to plain; otherwise the look, the team colour or both are
// passed. A team colour of 0 counts as none.
void CGmDoll::ApplyLook() {
    if (!m_figure || !m_ownFigure)
        return;
    if ((m_displayFlags & GM_DOLL_DISPLAY_PLAIN) || (!m_hasLook && !m_teamColor))
        m_figure->ApplyLook(true, nullptr, 0);
    else if (m_hasLook)
        m_figure->ApplyLook(false, &m_look, m_teamColor);
    else
        m_figure->ApplyLook(false, nullptr, m_teamColor);
}

// The plan is made from all slots, not just the changed one, because hiding or filling one slot
// can affect what others show; it may therefore touch several slots.
void CGmDoll::DressSlot(uint32_t slot) {
    if (!m_figure)
        return;
    uint32_t items[GM_DOLL_SLOTS];
    for (uint32_t s = 0; s < GM_DOLL_SLOTS; ++s)
        // A composite someone else made keeps its own armour: only the
        // hands are dressed on it.
        items[s] = (m_ownFigure || s < 2) ? m_items[s] : 0;
    // The flag for slot 4 is translated, while those for slots 7 and 8 pass through unchanged and
    // so must have the same bits in both sets of constants.
    const uint32_t flags = ((m_displayFlags & GM_DOLL_DISPLAY_HIDE_4) ? UI_CHAR_SLOT_HIDE_4 : 0) |
                           (m_displayFlags & (GM_DOLL_DISPLAY_HIDE_7 | GM_DOLL_DISPLAY_HIDE_8));
    const UiCharSlotPlan plan = UiCharModelPlanSlot(items, m_dyes, slot, flags);
    for (uint32_t i = 0; i < plan.putCount; ++i)
        m_figure->SetSlotItem(plan.puts[i].slot, plan.puts[i].itemId, plan.puts[i].dye);
    if (HModel model = m_figure->Model()) {
        for (uint32_t i = 0; i < plan.stanceCount; ++i) {
            ItemCliData data{};
            // An empty hand or an item whose data is not there plays the stance of type 0.
            const uint32_t type = plan.stances[i] && ItemCliGetData(plan.stances[i], &data) ? data.type : 0;
            UiCharModelPlayStance(model, type, false);
        }
    }
}

void CGmDoll::RefreshSlots() {
    if (!m_figure)
        return;
    // Every slot is checked before the first is dressed, since each DressSlot call hands the whole
    // array to the planner. An item that fails is removed from the stored set, not just skipped.
    for (uint32_t s = 0; s < GM_DOLL_SLOTS; ++s) {
        if (m_items[s] && !ItemCliValidate(m_items[s]))
            m_items[s] = 0;
    }
    for (uint32_t s = 0; s < GM_DOLL_SLOTS; ++s)
        DressSlot(s);
    // Scales the figure to a common height of 72: an extent of 80 gives 0.9. A figure that is not
    // ready reports 0 and keeps its scale.
    if (FrameTestStyles(m_frameId, GM_DOLL_STYLE_COMPACT)) {
        const float extent = m_figure->GetExtent(m_givenModel ? 1 : 0);
        if (extent > 0 && std::isfinite(extent))
            m_figure->SetScale(COMPACT_HEIGHT / extent);
    }
}

// Works out where a pose looks and how wide. It returns false before writing any output when the
// pose is unknown or the figure is missing or not ready, so the caller's values stand.
bool CGmDoll::PoseData(uint32_t kind, GrVector3* point, float* fov, float* yaw, float* eyeHeight) {
    const GmDollPose* pose = GmDollGetPose(kind);
    if (!pose || !m_figure || !m_figure->IsReady())
        return false;
    m_points.SetCount(0);
    m_figure->GetActionPoints(pose->actionPoint, &m_points);
    GrVector3 first{0, 0, 0}, second{0, 1, 0};
    if (m_points.Count()) {
        first = m_points[0];
        second = m_points.Count() > 1 ? m_points[1] : GrVector3{first.x, first.y + 1, first.z};
    }
    // The scene's z runs downward: lowering the point adds to z.
    *point = {first.x, first.y, first.z + pose->heightOffset};
    *fov = pose->fov;
    // An infinite value in the table asks for a computed one. With the point at z = -40 the half
    // size is 28, and 2 * atan2(28, 110) gives about 0.499 radians.
    if (!std::isfinite(*fov)) {
        // Framed by the figure's height: from the point down to the feet.
        const float size = 0.7f * std::fabs(point->z);
        *fov = std::fmax(2.0f * std::atan2(size, EYE_DISTANCE), FOV_MIN);
    }
    if (m_givenModel)
        *fov = FOV_MIN;
    *yaw = pose->turn ? std::atan2(second.y - first.y, second.x - first.x) : NAN;
    *eyeHeight = pose->eyeHeight;
    return true;
}

// Places the camera between the standing view at zoom 0 and the pose's view at zoom 1, and writes
// both position and goal so that the springs add no delay of their own; the smoothing comes from
// the zoom itself.
void CGmDoll::Frame(float zoom) {
    const GrVector3 base{0, 0, -BaseHeight()};
    GrVector3 point = m_lookAt.Current();
    float fov = m_fov.current, yaw = 0, eye = 0;
    if (m_dollPose == GM_DOLL_POSE_NONE || !PoseData(m_dollPose, &point, &fov, &yaw, &eye)) {
        point = m_lookAt.Current();
        fov = m_fov.current;
    }
    // With a pose of 0.26 and zoom 0.5 the field of view is 0.9076 + (0.26 - 0.9076) * 0.5, about
    // 0.584.
    m_fov.current = m_fov.target = FOV_DEFAULT + (fov - FOV_DEFAULT) * zoom;
    const GrVector3 look = Lerp(base, point, zoom);
    m_lookAt.SetCurrent(look);
    m_lookAt.SetTarget(look);
}

void CGmDoll::ZoomBy(float delta) {
    if (!std::isfinite(delta))
        return;
    // The factor 2 makes a drag of 50 pixels, a delta of 0.05, change the zoom by 0.1. Setting the
    // goal as well ends any zoom still under way.
    m_zoom.current = m_zoom.target = Clamp01(m_zoom.current + 2 * delta);
    Frame(m_zoom.current);
}

void CGmDoll::SetPose(uint32_t kind, bool immediate) {
    if (m_portrait) {
        // A portrait frames the pose's part of the body.
        if (kind < GM_DOLL_POSES)
            m_dollPose = kind;
        return;
    }
    GrVector3 point{};
    float fov = 0, yaw = NAN, eyeHeight = 0;
    if (!GmDollGetPose(kind)) {
        // Poses come from the windows' tables; one we have no row for keeps
        // the stance the doll has.
        LogMsg(2, "GmDollProc: no pose %u", kind);
        return;
    }
    // The figure is still loading: the request is kept, and OnDraw calls this method again once
    // the figure is ready.
    if (!PoseData(kind, &point, &fov, &yaw, &eyeHeight)) {
        m_pendingPose = kind;
        m_pendingImmediate = immediate;
        return;
    }
    m_pendingPose = GM_DOLL_POSE_NONE;
    m_appliedPose = kind;
    // The pose that SetCamera chose is the one the doll zooms in on; any other pose brings the
    // camera back to zoom 0.
    const bool own = kind == m_dollPose;
    if (own || kind != POSE_ZOOM_OUT || m_dollPose == GM_DOLL_POSE_NONE) {
        m_zoom.target = own ? 1.0f : 0.0f;
        const GrVector3 base{0, 0, -BaseHeight()};
        // At a zoom target of 0 this is the base point and the line below gives the default field
        // of view, so the pose's own framing counts just for the camera's pose.
        m_lookAt.SetTarget(Lerp(base, point, m_zoom.target));
        m_fov.target = FOV_DEFAULT + (fov - FOV_DEFAULT) * m_zoom.target;
        // PoseData gives NaN for a pose without a facing; the yaw is then left as the user turned
        // it.
        if (std::isfinite(yaw)) {
            m_yaw.current = std::fmod(m_yaw.current, TWO_PI);
            // The same direction nearest the current target.
            float target = yaw;
            // Picks the equivalent angle within half a turn of the present goal, so the doll takes
            // the short way round: for a goal of 1 and a yaw of 5 the difference is 4, more than
            // PI, and the yaw becomes 5 - 6.283 = -1.283.
            while (target - m_yaw.target > PI)
                target -= TWO_PI;
            while (m_yaw.target - target > PI)
                target += TWO_PI;
            m_yaw.target = target;
        }
    } else if (m_zoom.target > 0.9f) {
        // The zoom-out pose releases a zoom that is nearly full; a smaller one, say 0.6 left by
        // the wheel, stays as it is.
        m_zoom.target = 0;
    }
    // Jumps to the goals at once instead of letting the springs travel there.
    if (immediate) {
        m_lookAt.SetCurrent(m_lookAt.Target());
        m_fov.current = m_fov.target;
        m_yaw.current = m_yaw.target;
        m_zoom.current = m_zoom.target;
    }
}

// One message with two meanings: a portrait restarts its idle at this phase, a view doll stands
// still for this many seconds. The hold is kept within 0 to 3600, and a non-finite value means no
// hold.
void CGmDoll::Hold(const float* seconds) {
    if (!seconds)
        return;
    if (m_portrait) {
        if (m_figure)
            m_figure->Restart(*seconds);
        return;
    }
    m_hold = std::isfinite(*seconds) ? std::fmin(std::fmax(*seconds, 0.0f), HOLD_MAX) : 0.0f;
}

void CGmDoll::SetAppearance(uint32_t appearance) {
    if (m_portrait) {
        // An unchanged appearance is skipped once it has been set and something has been drawn;
        // until the first draw it is passed on again.
        if (appearance != m_appearance || !m_appearanceSet || !m_drawn)
            m_figure->SetAppearance(appearance);
        m_appearance = appearance;
        m_appearanceSet = true;
        return;
    }
    const uint32_t old = m_appearance;
    m_appearance = appearance;
    m_appearanceSet = true;
    if (m_figure && !m_ownFigure)
        return;   // a given model shows its own looks
    if (!m_figure) {
        EnsureFigure();
    } else if (!m_figure->SetAppearance(appearance)) {
        // The figure could not change in place, so a new one is built from the stored settings.
        CloseFigure();
        EnsureFigure();
    }
    // Encoding all ones into a field gives that field's mask within the packed appearance.
    const uint32_t slot3 = CharCliAppearanceEncode(3, 0xFFFFFFFFu);
    const uint32_t slot5 = CharCliAppearanceEncode(5, 0xFFFFFFFFu);
    // Applies when field 5 changed while field 3 stayed the same. A figure that is not ready is
    // left out, as it has no points to frame by yet.
    if (((old ^ appearance) & slot3) == 0 && ((old ^ appearance) & slot5) != 0 && m_figure->IsReady()) {
        // A new body height: the figure starts its animation again and the
        // framing follows at once.
        m_figure->Restart(0);
        Frame(m_zoom.current);
        m_lookAt.SetCurrent(m_lookAt.Target());
        m_fov.current = m_fov.target;
    }
}

void CGmDoll::SetBackdropColor(const GmDollBackdropColor* color) {
    ASSERT_MSG(FrameTestStyles(m_frameId, GM_DOLL_STYLE_BACKGROUND),
               "FrameTestStyles(m_frame, DOLL_STYLE_BACKGROUND)");
    if (!color)
        return;
    for (uint32_t i = 0; i < 4; ++i) {
        // Bytes become 0 to 1. The immediate case also clears the velocity, or the spring would
        // carry the colour past the value just set.
        m_backdropColor[i].target = float(color->rgba[i]) / 255.0f;
        if (color->immediate) {
            m_backdropColor[i].current = m_backdropColor[i].target;
            m_backdropColor[i].velocity = 0;
        }
    }
}

// Stored before anything else, so that a figure made here or later gets the mask. A portrait keeps
// the value but shows no effect.
void CGmDoll::SetPartMask(int32_t mask) {
    m_partMask = mask;
    if (m_portrait)
        return;
    EnsureFigure();
    m_figure->SetPartMask(mask);
}

void CGmDoll::ShowComposite(const GmDollComposite* given, bool asModel) {
    if (asModel)
        m_givenModel = true;
    // Read before CloseFigure, which clears both values it depends on.
    const bool wasGiven = m_figure && !m_ownFigure;
    CloseFigure();
    if (given && given->composite) {
        m_figure = GmDollFigureOfComposite(given->composite);
        m_ownFigure = false;
        RefreshSlots();
    } else if (wasGiven) {
        EnsureFigure();
    }
}

void CGmDoll::SetItem(const GmDollItem* item) {
    // A locked doll keeps its items; other messages still work on it.
    if (!item || FrameTestStyles(m_frameId, GM_DOLL_STYLE_ITEMS_LOCKED))
        return;
    if (item->slot >= GM_DOLL_SLOTS) {
        LogMsg(2, "GmDollProc: no item slot %u", item->slot);
        return;
    }
    // Stored even without a figure; EnsureFigure puts the items on when one is made.
    m_items[item->slot] = item->item;
    m_dyes[item->slot] = item->dye;
    if (m_figure)
        DressSlot(item->slot);
}

void CGmDoll::SetCamera(const GmDollCamera* camera) {
    if (!camera)
        return;
    m_turning = camera->a != 0;
    // An index outside the pose table means no pose: the camera then neither zooms nor follows a
    // point. A portrait takes its framing from the same field and needs nothing more from this
    // message.
    m_dollPose = camera->view < GM_DOLL_POSES ? camera->view : GM_DOLL_POSE_NONE;
    if (m_portrait)
        return;
    const bool posed = m_dollPose != GM_DOLL_POSE_NONE;
    const uint32_t flags = m_turning ? (posed ? MOUSE_TURN_POSED : MOUSE_TURN) : (posed ? MOUSE_STILL_POSED : MOUSE_STILL);
    FrameSetMouseFlags(m_frameId, flags, ~flags);
    if (camera->b)
        FrameSetCursorFile(m_frameId, UiArtName(GM_DOLL_CURSOR_ART), 16, 16);
    else
        FrameClearCursor(m_frameId);
}

void CGmDoll::SetOpacity(const float* opacity) {
    if (!opacity)
        return;
    m_opacity = Clamp01(*opacity);
    if (m_portrait)
        return;
    // Rounds down, so 0.5 gives 127 and just a full 1.0 gives 255. A portrait does not fade its
    // figure; OnRender stops drawing it at 0.
    if (m_figure)
        m_figure->SetFade(uint8_t(std::floor(m_opacity * 255.0f)));
}

// Null removes the look. The struct is copied, so the sender's need not outlive the message.
void CGmDoll::SetLook(const GmDollLook* look) {
    m_hasLook = look != nullptr;
    if (look)
        m_look = *look;
    ApplyLook();
}

void CGmDoll::SetTeamColor(uint32_t teamColor) {
    m_teamColor = teamColor;
    ApplyLook();
}

void CGmDoll::SetDisplayFlags(const GmDollDisplayFlags* flags) {
    if (!flags)
        return;
    // Clear runs before set, so a bit given in both ends up set. The difference to the old flags
    // limits the work below to what really changed.
    const uint32_t now = (m_displayFlags & ~flags->clear) | flags->set;
    const uint32_t changed = now ^ m_displayFlags;
    m_displayFlags = now;
    if (changed & GM_DOLL_DISPLAY_PLAIN)
        ApplyLook();
    if (changed & GM_DOLL_DISPLAY_HIDE_4)
        DressSlot(4);
    if (changed & GM_DOLL_DISPLAY_HIDE_7)
        DressSlot(7);
    if (changed & GM_DOLL_DISPLAY_HIDE_8)
        DressSlot(8);
}

// The figure is made if need be, so an animation may be the first message a doll gets.
void CGmDoll::PlayAnimation(const GmDollAnimation* animation) {
    if (!animation || animation->id >= GM_DOLL_ANIMATION_LIMIT)
        return;
    EnsureFigure();
    m_figure->PlayAnimation(animation->id, animation->a, animation->b);
}

void CGmDoll::OnMouseDown(const FrameMsgMouse* mouse) {
    if (m_portrait || !mouse)
        return;
    // Capturing the button keeps the drag coming to this doll after the pointer leaves the frame.
    // The parent is told of the press even when the doll does not turn.
    if (m_turning && mouse->button <= FRAME_MOUSE_BUTTON_RIGHT)
        FrameCaptureMouse(mouse->button);
    FrameNotifyParent(m_frameId, GM_DOLL_NOTIFY_MOUSE_DOWN, reinterpret_cast<uintptr_t>(mouse), nullptr);
}

// The coordinates of this message are movements, not positions. Dragging with the right button
// held is ignored.
void CGmDoll::OnDrag(const FrameMsgMouse* mouse) {
    if (m_portrait || !mouse || (mouse->buttonState & (1u << FRAME_MOUSE_BUTTON_RIGHT)))
        return;
    if (!std::isfinite(mouse->x) || !std::isfinite(mouse->y))
        return;
    // 100 pixels turn the doll by 0.2 radians. Position and goal move together, so the doll
    // follows the hand without lag and a turn still under way stops.
    m_yaw.current = m_yaw.target = m_yaw.current - mouse->x * TURN_PER_PIXEL;
    if (m_dollPose != GM_DOLL_POSE_NONE)
        ZoomBy(mouse->y * ZOOM_PER_UNIT);
}

void CGmDoll::OnWheel(const FrameMsgMouse* mouse) {
    if (m_portrait || !mouse || m_dollPose == GM_DOLL_POSE_NONE)
        return;
    // The wheel message carries its signed amount in the unsigned button field; the cast restores
    // the sign. An amount of 120 gives 0.12, which ZoomBy doubles to 0.24.
    ZoomBy(float(int32_t(mouse->button)) * ZOOM_PER_UNIT);
}

// ---- Drawing into the view.

void CGmDoll::MakeBackdrop() {
    HGrTexture textures[2] = {GrTextureCreateFromFile(UiArtName(GM_DOLL_BACKDROP_ART_A), 0),
                              GrTextureCreateFromFile(UiArtName(GM_DOLL_BACKDROP_ART_B), 0)};
    const uint32_t ops[2] = {RING_TEX_OP_BASE, RING_TEX_OP_ADD};
    const uint32_t flags[2] = {RING_LAYER_FLAGS, RING_LAYER_FLAGS};
    // Both layers read the same texture coordinates but have a transform each, which lets
    // StepBackdrop scroll them separately.
    const int32_t sets[2] = {0, 0}, transforms[2] = {0, 1};
    HGrMaterial material = GrMaterialCreateLayered(2, textures, ops, flags, sets, transforms, RING_MATERIAL_FLAGS,
                                                   RING_SORT_ORDER);
    const float centre[2] = {0, 0};
    const float z[2] = {-RING_HEIGHT, 0};
    m_backdrop = GrModelCreateShape(centre, RING_RADIUS, z, RING_SEGMENTS, material);
    // The model goes on drawing with the material; this function's own handles on it and on the
    // textures are closed here.
    HandleClose(material);
    // A model made here has no world transform until one is given: without
    // it the ring collapses and nothing of it is drawn.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_backdrop, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    for (HGrTexture texture : textures)
        HandleCloseSafe(texture);
}

// Moves the ring's colour and texture bands on by one frame. OnDraw calls it before rendering,
// since the values are stored in the model and used when it is drawn.
void CGmDoll::StepBackdrop(float elapsed) {
    if (!m_backdrop)
        return;
    for (CMathSmooth& channel : m_backdropColor)
        MathSmoothDamp(&channel, elapsed);
    m_backdropTime = std::fmod(m_backdropTime + elapsed / 10.0f, RING_TIME_WRAP);
    for (uint32_t layer = 0; layer < 2; ++layer) {
        // First row of the texture matrix: scale along the ring, then shift. Ten seconds add 1 to
        // the clock, so layer 0 shifts by 0.4 and layer 1 by -0.6; the opposite signs make the
        // bands pass each other.
        const float a[3] = {RING_SCALE[layer], 0.0f, m_backdropTime * RING_SCROLL[layer]};
        const float b[3] = {0.0f, 1.0f, 0.0f};
        GrMatrix texture;
        GrMatrixFromRows2d(&texture, a, b);
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoad(GR_TRANSFORM_TEXTURE, &texture);
        GrModelSetTexTransform(m_backdrop, layer);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        // The Direct3D 9 back end moves a layer's coordinates by the
        // model's texture projection: without it the bands would stand
        // still and stretch once round the ring.
        GrTransformPush(GR_TRANSFORM_TEXTURE_PROJECTION);
        GrTransformLoad(GR_TRANSFORM_TEXTURE_PROJECTION, &texture);
        GrModelSetTexProjection(m_backdrop, layer);
        GrTransformPop(GR_TRANSFORM_TEXTURE_PROJECTION, 1);
    }
    // Clamps and rounds to the nearest byte: 0.5 becomes 128.
    auto byte = [](float value) { return uint32_t(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f + 0.5f); };
    const uint32_t argb = (byte(m_opacity) << 24) | (byte(m_backdropColor[0].current) << 16) |
                          (byte(m_backdropColor[1].current) << 8) | byte(m_backdropColor[2].current);
    GrModelSetColor(m_backdrop, &argb);
    // The ring fades with the doll's opacity as well as with the alpha of its own colour.
    GrModelSetAlpha(m_backdrop, byte(m_opacity * std::fmax(m_backdropColor[3].current, 0.0f)));
}

// Ties the lights to the camera: they are set again on each draw from the current yaw, so the lit
// side stays towards the viewer as the doll turns. The lights are shared, so the values hold until
// another doll sets its own.
void CGmDoll::SetLights() {
    const float factor = ModelGetTexMode() ? 0.5f : 1.0f;
    // Level direction from the eye to the figure, the reverse of the eye's offset in OnDraw; at
    // the default yaw it is (0, -1, 0).
    const GrVector3 view{-std::cos(m_yaw.current), -std::sin(m_yaw.current), 0.0f};
    const GrVector3 vertical{0.0f, 0.0f, -1.0f};
    for (uint32_t i = 0; i < 2; ++i) {
        HGrLight light = UiCharModelLight(i);
        if (!light)
            continue;
        const DollLight& row = DOLL_LIGHTS[i];
        GrLightSetDiffuse(light, &row.diffuse, row.diffuseIntensity * DIFFUSE_BOOST * factor);
        GrLightSetAmbient(light, &row.ambient, row.ambientIntensity * factor);
        GrVector3 direction = Turn(view, vertical, row.turn);
        // Level axis at right angles to the direction, about which the light is tilted: (0, -1, 0)
        // gives (1, 0, 0). The length check avoids dividing by zero.
        GrVector3 axis{-direction.y, direction.x, 0.0f};
        const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
        if (length > 0) {
            axis = {axis.x / length, axis.y / length, 0.0f};
            direction = Turn(direction, axis, row.tilt);
        }
        GrLightSetDirection(light, &direction, 0);
    }
}

// The order matters: step the springs, apply a pose that waited, frame, place the eye and lights,
// set the matrices, then animate and render. Framing uses the zoom stepped just before, and the
// models take the matrices that are loaded at the time.
void CGmDoll::OnDraw(const FrameMsgDraw* draw) {
    if (m_portrait || !m_figure)
        return;
    // A missing, negative or non-finite time counts as 0, so that it cannot upset the springs.
    const float elapsed = draw && std::isfinite(draw->elapsed) && draw->elapsed > 0 ? draw->elapsed : 0.0f;
    MathSmoothDamp(&m_fov, elapsed);
    MathSmoothDamp(&m_yaw, elapsed);
    MathSmoothDamp(&m_zoom, elapsed);
    m_zoom.current = Clamp01(m_zoom.current);   // the spring may overshoot a little
    m_lookAt.Step(elapsed);
    StepBackdrop(elapsed);

    // True on one draw for each figure, the first that finds it ready.
    if (!m_wasReady && m_figure->IsReady()) {
        m_wasReady = true;
        if (m_pendingPose != GM_DOLL_POSE_NONE)
            SetPose(m_pendingPose, m_pendingImmediate);
    }
    if (m_dollPose != GM_DOLL_POSE_NONE) {
        // Done on every draw because the action point may move with the animation.
        Frame(m_zoom.current);
    } else if (m_appliedPose == POSE_BODY) {
        GrVector3 point{};
        float fov = 0, yaw = 0, eyeHeight = 0;
        // Without a camera pose, the applied body pose holds the look-at point on the figure
        // directly, past the springs; the field of view is left alone.
        if (PoseData(POSE_BODY, &point, &fov, &yaw, &eyeHeight)) {
            m_lookAt.SetCurrent(point);
            m_lookAt.SetTarget(point);
        }
    }

    // The eye circles the look-at point; zoomed out it stands a little
    // higher and nearer.
    GrVector3 posePoint{};
    float poseFov = 0, poseYaw = 0, eyeHeight = 0;
    // Asked again just for the eye height; without a pose, or before the figure is ready, it is 0.
    if (m_dollPose == GM_DOLL_POSE_NONE || !PoseData(m_dollPose, &posePoint, &poseFov, &poseYaw, &eyeHeight))
        eyeHeight = 0;
    const GrVector3 look = m_lookAt.Current();
    const GrVector3 h{std::cos(m_yaw.current), std::sin(m_yaw.current), 0.0f};
    const GrVector3 eye0{look.x + h.x * EYE_DISTANCE_ZOOM0, look.y + h.y * EYE_DISTANCE_ZOOM0, look.z - EYE_RISE_ZOOM0};
    const GrVector3 eye1{look.x + h.x * EYE_DISTANCE, look.y + h.y * EYE_DISTANCE, look.z + eyeHeight};
    // At zoom 0 the eye is the raised one, at zoom 1 the level one with the pose's own height.
    m_eye = Lerp(eye0, eye1, m_zoom.current);

    SetLights();

    HGrDevice device = FrameGetDevice();
    const GrVector3 up{0.0f, 0.0f, -1.0f};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // The ring must take its view here, before the figure's matrices replace the ones set for it.
    if (m_backdrop) {
        // The ring is seen from further out, along the same direction.
        const GrVector3 centre{0.0f, 0.0f, -RING_HEIGHT * 0.5f};
        const GrVector3 from{h.x * RING_VIEW_DISTANCE, h.y * RING_VIEW_DISTANCE, centre.z};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &from, &centre, &up);
        FrameSetViewProjection(m_frameId, FOV_DEFAULT, RING_FAR, 0);
        GrModelSetView(m_backdrop);
    }
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &m_eye, &look, &up);
    FrameSetViewProjection(m_frameId, m_fov.current, FAR_PLANE, 0);
    GrVector3 screenCentre{};
    GrTransformScreenToWorld(&screenCentre, 0.0f, 0.0f, 0);
    GrVector3 ahead{look.x - m_eye.x, look.y - m_eye.y, look.z - m_eye.z};
    const float length = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y + ahead.z * ahead.z);
    if (length > 0)
        ahead = {ahead.x / length, ahead.y / length, ahead.z / length};
    // Tells the model code where the viewer is and looks, and must come before Animate below; it
    // needs the figure's view and projection, loaded just above.
    ModelViewSet(&screenCentre, &ahead);

    m_draw.SetCount(0);
    float step = elapsed;
    // While held, the animation gets a step of 0 but still fills the draw list, so the figure
    // stays visible. The camera's springs keep moving.
    if (m_hold > 0) {
        step = 0;
        m_hold = std::fmax(m_hold - elapsed, 0.0f);
    }
    m_figure->Animate(m_partMask == -1 ? 0.0f : step, &m_draw);
    if (m_draw.Count()) {
        GrModelListSetView(m_draw.Count(), m_draw.Ptr());
        UiCharModelBindLights(m_draw.Count(), m_draw.Ptr());
    }
    // Haze is turned off so that the world's fog does not colour the doll, and the pop below
    // restores it.
    GrDevicePushHaze(device);
    GrDeviceSetHaze(device, 0, 0.0f, 0.0f);
    GrDeviceSetHazeHeight(device, 0.0f, 0.0f);

    // The backdrop only draws into the screen: while a render target is
    // active the figure is drawn on its own.
    HGrTexture target = GrDeviceGetRenderTarget(device);
    const bool backdrop = m_backdrop && !target;
    // Just the presence of a target matters, so the handle is closed as soon as the question is
    // answered.
    HandleCloseSafe(target);
    const uint32_t figures = m_draw.Count();
    const uint32_t clear = CLEAR_COLOR;
    // With this style the ring and the figure are rendered in two calls, ring first; otherwise
    // they go into one list, where the ring's sort order puts it behind.
    if (FrameTestStyles(m_frameId, GM_DOLL_STYLE_CLEAR_FIRST)) {
        GrDeviceClear(device, CLEAR_TARGET, &clear);
        if (backdrop) {
            GrDeviceRenderModels(device, 1, &m_backdrop, 0);
            if (figures)
                GrDeviceRenderModels(device, figures, m_draw.Ptr(), 0);
        } else if (figures) {
            GrDeviceRenderModels(device, figures, m_draw.Ptr(), 0);
        }
    } else {
        if (backdrop)
            m_draw.Add(m_backdrop);
        GrDeviceClear(device, CLEAR_TARGET, &clear);
        if (m_draw.Count())
            GrDeviceRenderModels(device, m_draw.Count(), m_draw.Ptr(), 0);
    }
    GrDevicePopHaze(device);
    // Popped in the reverse order of the pushes.
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    m_draw.SetCount(0);
    ++m_drawn;
}

// ---- Portraits.

bool CGmDoll::PortraitTarget() {
    // Makes the texture and its material on the first call and reuses them after that. A lack of
    // support or a failed creation is remembered, so later calls return at once.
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
    // The frame's content has to be built again, now that OnBuildContent has a material to show.
    FrameInvalidate(m_frameId);
    return true;
}

void CGmDoll::OnRender(const FrameMsgRender* render) {
    // Only a portrait that can be seen is drawn.
    if (!m_portrait || !m_figure || !FrameIsVisible(m_frameId) || m_opacity <= 0.0f ||
        !PortraitTarget())
        return;
    // After a device reset the old texture is dropped and a new one made at once, so this same
    // pass already draws into it. PortraitTarget also notes the new count.
    if (GrDeviceGetResetCount(nullptr) != m_resetCount) {
        HandleCloseSafe(m_material);
        HandleCloseSafe(m_target);
        m_material = nullptr;
        m_target = nullptr;
        if (!PortraitTarget())
            return;
    }
    DrawPortrait(render ? render->elapsed : 0.0f);
}

// Puts the portrait over the whole frame, in the lowest layer bit. Before the first OnRender there
// is no material and nothing is added.
void CGmDoll::OnBuildContent(const FrameMsgPaintLayers* content) {
    if (!m_portrait || !content || !(content->layers & 1) || !m_material)
        return;
    const FrameRect rect{0, 0, content->width, content->height};
    FrameSetContentMaterial(m_frameId, &rect, m_material, {1, 1}, {0, 0}, 0, nullptr);
}

// Renders the portrait into its texture: animate, choose the camera, set the matrices, draw, and
// put the previous state back. Animating comes first because the anchor point and the extents
// depend on it.
void CGmDoll::DrawPortrait(float elapsed) {
    m_draw.SetCount(0);
    m_figure->Animate(elapsed, &m_draw);
    m_points.SetCount(0);
    m_figure->GetActionPoints(ANCHOR_KEY, &m_points);
    const bool anchored = m_points.Count() != 0;
    const Framing framing = PortraitFraming(m_dollPose);
    // Serves when there is neither an anchor point nor a usable extent; the eye stands on the +y
    // side, which the figure faces.
    GrVector3 eye{0, framing.distance, framing.height}, target{0, 0, framing.height * 0.5f};
    if (anchored) {
        const GrVector3 anchor = m_points[0];
        eye = {anchor.x, anchor.y + framing.distance, anchor.z + framing.height};
        target = {anchor.x, anchor.y, anchor.z + framing.height * 0.5f};
    } else if (m_draw.Count()) {
        // A figure without the point (the placeholder body): framed by its
        // height, whose top is the lowest z (the scene's z runs downwards).
        const float centre[2] = {0, 0};
        // Starts with the ends crossed, so extents that were not filled in fail the z[1] > z[0]
        // test.
        float reach = 0, z[2] = {INFINITY, -INFINITY};
        GrModelListGetExtent(m_draw.Count(), m_draw.Ptr(), centre, &reach, z);
        if (z[1] > z[0] && std::isfinite(z[0]) && std::isfinite(z[1])) {
            const float height = z[1] - z[0];
            // For a height of 72 in the default view the centre lies 0.3 * 72 = 21.6 below the
            // top. Showing 21.6 on each side at a half angle of 0.12 needs a distance of 21.6 /
            // tan 0.12, about 179.
            target = {0, 0, z[0] + framing.centre * height};
            const float distance = framing.half * height / std::tan(framing.halfAngle);
            eye = {0, distance, target.z};
        }
    }
    m_eye = eye;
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
    // Flushed before the target changes, so that work queued for the screen does not land in the
    // texture; the flush after it does the same for the portrait.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, m_target, 1);
    // Zero alpha, unlike the opaque black of the view doll, leaves the area around the figure
    // transparent.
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

// Copies the state out without changing the doll. The springs are given with both position and
// goal, so a caller can tell whether a movement is still under way.
void CGmDoll::Query(GmDollState* state) const {
    *state = {};
    state->appearance = m_appearance;
    state->view = m_dollPose;
    state->partMask = m_partMask;
    state->opacity = m_opacity;
    state->portrait = m_target != nullptr;
    state->drawn = m_drawn;
    state->figure = m_figure != nullptr;
    state->givenFigure = m_figure && !m_ownFigure;
    state->yaw = m_yaw.current;
    state->yawTarget = m_yaw.target;
    state->zoom = m_zoom.current;
    state->zoomTarget = m_zoom.target;
    state->fov = m_fov.current;
    state->fovTarget = m_fov.target;
    state->lookAt = m_lookAt.Current();
    state->lookAtTarget = m_lookAt.Target();
    state->eye = m_eye;
    state->pose = m_appliedPose;
    state->pendingPose = m_pendingPose;
    state->hold = m_hold;
    state->turning = m_turning;
    state->displayFlags = m_displayFlags;
    state->teamColor = m_teamColor;
    std::memcpy(state->items, m_items, sizeof(m_items));
    std::memcpy(state->dyes, m_dyes, sizeof(m_dyes));
    state->backdrop = m_backdrop != nullptr;
    state->backdropTime = m_backdropTime;
    for (uint32_t i = 0; i < 4; ++i)
        state->backdropColor[i] = m_backdropColor[i].current;
}

}  // namespace

// Affects figures made afterwards; dolls keep the one they have. Null brings back the built-in
// figure.
void GmDollSetFigureFactory(GmDollFigureFactory factory) { s_factory = factory; }

// The caller owns the figure and has to delete it; it holds its own handle on the composite.
CGmDollFigure* GmDollFigureOfComposite(HComposite composite) { return new CCompositeFigure(composite); }

const GmDollPose* GmDollGetPose(uint32_t poseKind) { return poseKind < GM_DOLL_POSES ? &POSES[poseKind] : nullptr; }

// Handles the doll's own messages and leaves the rest to UiCtlInstance, which also takes every
// message that arrives while no doll exists, such as those before creation.
int32_t GmDollProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    CGmDoll* doll = hdr->param && *hdr->param ? UiCtlInstance<CGmDoll>::Ptr(hdr) : nullptr;
    if (!doll)
        return UiCtlInstance<CGmDoll>::Proc(hdr, msg, out);
    switch (hdr->msgId) {
    case GM_DOLL_MSG_IDLE_PHASE:
        doll->Hold(static_cast<const float*>(msg));
        return 0;
    case GM_DOLL_MSG_APPEARANCE:
        // The number travels in the message pointer itself; it is not an address and must not be
        // read through. The part mask and the team colour come the same way.
        doll->SetAppearance(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case GM_DOLL_MSG_BACKDROP_COLOR:
        doll->SetBackdropColor(static_cast<const GmDollBackdropColor*>(msg));
        return 0;
    case GM_DOLL_MSG_PART_MASK:
        doll->SetPartMask(int32_t(reinterpret_cast<intptr_t>(msg)));
        return 0;
    case GM_DOLL_MSG_SHOW_COMPOSITE:
    case GM_DOLL_MSG_SHOW_MODEL:
        doll->ShowComposite(static_cast<const GmDollComposite*>(msg), hdr->msgId == GM_DOLL_MSG_SHOW_MODEL);
        return 0;
    case GM_DOLL_MSG_SET_ITEM:
        doll->SetItem(static_cast<const GmDollItem*>(msg));
        return 0;
    case GM_DOLL_MSG_CAMERA:
        doll->SetCamera(static_cast<const GmDollCamera*>(msg));
        return 0;
    case GM_DOLL_MSG_OPACITY:
        doll->SetOpacity(static_cast<const float*>(msg));
        return 0;
    case GM_DOLL_MSG_LOOK:
        doll->SetLook(static_cast<const GmDollLook*>(msg));
        return 0;
    case GM_DOLL_MSG_TEAM_COLOR:
        doll->SetTeamColor(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case GM_DOLL_MSG_DISPLAY_FLAGS:
        doll->SetDisplayFlags(static_cast<const GmDollDisplayFlags*>(msg));
        return 0;
    case GM_DOLL_MSG_VIEW:
        // A non-zero live field makes the pose take effect at once instead of gliding.
        if (const auto* view = static_cast<const GmDollView*>(msg))
            doll->SetPose(view->view, view->live != 0);
        return 0;
    case GM_DOLL_MSG_ANIMATION:
        doll->PlayAnimation(static_cast<const GmDollAnimation*>(msg));
        return 0;
    case MSG_QUERY:
        if (!out)
            return 0;
        doll->Query(static_cast<GmDollState*>(out));
        return 1;
    case FRAME_MSG_MOUSE_DELTA:
        // The doll acts first, then the message goes on to the common handling, as with the wheel
        // below.
        doll->OnDrag(static_cast<const FrameMsgMouse*>(msg));
        return UiCtlInstance<CGmDoll>::Proc(hdr, msg, out);
    case FRAME_MSG_MOUSE_WHEEL:
        doll->OnWheel(static_cast<const FrameMsgMouse*>(msg));
        return UiCtlInstance<CGmDoll>::Proc(hdr, msg, out);
    default:
        return UiCtlInstance<CGmDoll>::Proc(hdr, msg, out);
    }
}

bool GmDollGetState(FrameId frameId, GmDollState* state) {
    if (!state || !FrameIsValid(frameId))
        return false;
    // A frame that is not a doll does not give the agreed answer of 1 on its own account, so the
    // comparison reports failure for it.
    return FrameSendMsg(frameId, MSG_QUERY, nullptr, state) == 1;
}
