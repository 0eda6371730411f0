/*
 * Runs the stage behind the login, select and creation screens: scene models, lights, camera and a
 * list of character slots. UiPregameProc creates the single CPgScene with its frame and passes
 * messages to OnMsg, where notifications of the screens change the slots and the focus. Each
 * render message goes to Update, which advances camera and figures; each draw message goes to
 * Draw, which renders the set and the focused figure only. Slots are named by index everywhere, so
 * releasing one empties it in place and leaves the others where they are.
 */
#include "ui/pregame/pgscene.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/shared/handle.h"
#include "client/param/param.h"
#include "core/error/error.h"
#include "download/download.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/model.h"
#include "engine/model/post/mdlposttarget.h"
#include "engine/sound/sndmain.h"
#include "game/summary/charsummary.h"
#include "ui/pregame/pgcharmodel.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uigame.h"
#include "ui/shell/uiservices.h"
#include "ui/uimsg.h"
#include "ui/widgets/uiwidgets.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The largest unsigned value, so a plain test of index < size also turns NONE away; several checks
// below rely on that.
constexpr uint32_t NONE = uint32_t(-1);
constexpr uint32_t MODEL_FLAGS = MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_SHOW_AT_ONCE;   // 34
constexpr uint32_t SKY_FLAGS = MODEL_FLAGS | MODEL_CREATE_TEXTURE_FLAG;                  // 162
constexpr uint32_t SCREEN_STYLES = 0x80;
constexpr uint32_t MOUSE_MASK = FRAME_MOUSE_MASK_MIDDLE | FRAME_MOUSE_MASK_RIGHT | FRAME_MOUSE_MASK_WHEEL;
constexpr uint32_t HAZE_COLOR = 0xFF111523;
constexpr float HAZE_NEAR = 1190.0f, HAZE_FAR = 13503.0f;
constexpr float HAZE_BOTTOM = 4999.0f, HAZE_TOP = 5000.0f;
constexpr float BLUR_BASE = 0.5f;
constexpr uint32_t SURFACE_TARGET = 3;
constexpr uint32_t SURFACE_TEXTURE_SLOT = 5;
constexpr uint32_t PERSPECTIVE_FLAG = 2;
// A measured height has to differ from the camera's by more than this before Update fits the
// camera again, which keeps small movements of the idle animation from shifting the view.
constexpr float HEIGHT_CHANGE = 1.0f;
constexpr uint32_t NAME_CHARS = 20;
constexpr uint32_t TIMER_DEFERRED = 1, TIMER_SOUND = 2;
constexpr float TIMER_SECONDS = 1.0f;
constexpr uint32_t SOUND_FLAGS = 0x41, SOUND_LATE_FLAGS = 0x43;
constexpr uint32_t DOWNLOAD_SOUND_FLAGS = 17, DOWNLOAD_PART_FLAGS = 16;
constexpr uint32_t SELECT_KEYS[] = {28, 29, 30, 31};
constexpr uint32_t SELECT_KEY_FLAGS = 4;
constexpr uint32_t UI_STATE_STORE = 6;
constexpr uint32_t IDLE_OUTFIT_DYE = 14;   // none of the eight: a random one
constexpr uint32_t SHOW_WEAPONS_SLOTS[] = {17, 19};
constexpr uint32_t DEVICE_RICH_CAPS = GR_CAPS_PS_1_4;
constexpr float WIND_STRENGTH = 5.6f;

// Notifications of the screens and the pregame's own to the Game frame.
enum : uint32_t {
    // The numbers repeat between screens and mean something only together with the child that sent
    // them: 8 is a mail change from login but a creation request from select.
    LOGIN_DONE = 6, LOGIN_ACCOUNT_CREATE = 7, LOGIN_ACCOUNT_MAIL = 8,
    SELECT_ACCOUNT_EDIT = 6, SELECT_ADD_SLOT = 7, SELECT_CREATE = 8, SELECT_CLEAR = 9, SELECT_EMPTY = 10,
    SELECT_LOGOUT = 11, SELECT_STORE = 12, SELECT_RENAME = 13, SELECT_PLAY = 14, SELECT_FOCUS = 15,
    SELECT_ACCOUNT_NAME = 16,
    PREPARE_BACK = 6, PREPARE_CREATE = 7,
};
// Messages to the screens.
constexpr uint32_t SELECT_MSG_SELECTED = 70;
constexpr uint32_t SELECT_MSG_FOCUS = 72;
constexpr uint32_t SELECT_MSG_STORE_CLOSED = 73;
constexpr uint32_t UI_MSG_PLAY_ENDED = 0x1000009B;
constexpr uint32_t UI_MSG_PLAY_END_ALL = 0x10000171;
constexpr uint32_t UI_MSG_SELECT_ENTERED = 0x10000142;
constexpr uint32_t UI_MSG_LOGIN_ENTERED = 0x10000143;

// Light colours: 0x00RRGGBB.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }
const uint32_t SCENE_DIFFUSE = Rgb(70, 73, 80);
const uint32_t SCENE_AMBIENT = Rgb(99, 77, 52);
constexpr float SCENE_DIFFUSE_I = 0.8f, SCENE_AMBIENT_I = 0.35f;
const uint32_t CHAR1_DIFFUSE = Rgb(87, 146, 183);
const uint32_t CHAR1_AMBIENT = Rgb(139, 85, 43);
constexpr float CHAR1_DIFFUSE_I = 0.5535540f, CHAR1_AMBIENT_I = 0.5035040f;
constexpr GrVector3 CHAR1_DIRECTION{-0.2632630f, -0.8018020f, -0.1771770f};
constexpr float CHAR2_DIFFUSE_I = 0.6182184f;
constexpr float SCENE_LIGHT_TILT = 0.2783090f;

// The angles are 1 radian around z and the tilt towards +z, giving about (0.52, 0.81, 0.27). The
// result has length 1 by construction and needs no normalizing. Since up is -z in this scene, its
// positive z points down.
GrVector3 SceneLightDirection() {
    return {std::cos(1.0f) * std::cos(SCENE_LIGHT_TILT), std::sin(1.0f) * std::cos(SCENE_LIGHT_TILT),
            std::sin(SCENE_LIGHT_TILT)};
}

// The model pointer is a counted reference taken with AddRef, but copying a Slot does not count
// another one. A slot without a model is free for a character being created.
struct Slot {
    CCharModel* model = nullptr;
    char16_t name[NAME_CHARS + 1] = {};
};

// A character whose part files are not there yet. It refers to its slot by index, so releasing the
// slot must also remove the entry (DeleteDeferred).
struct Deferred {
    uint32_t slot;
    std::vector<uint8_t> summary;   // the summary's bytes, decoded again when its parts apply
};

// The default check: parts count as present, so they are applied at once and nothing is deferred.
bool NoPartFiles(const CCharSummary&, bool) { return true; }

// The place of character select until that screen exists: it paints
// nothing, so that the scene shows through.
int32_t EmptyScreenProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Returning before FrameDefProc keeps the default painting from covering the scene.
    if (hdr->msgId == FRAME_MSG_PAINT || hdr->msgId == FRAME_MSG_PAINT_LAYERS)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

PgSceneClasses s_classes{};
PgScenePartFilesCheck s_partFiles = NoPartFiles;

// The order is that of MODEL_FILES, since one index serves this enum, the file table and m_models;
// a new model needs its place in both lists.
enum SceneModel : uint32_t {
    MODEL_SET, MODEL_MARKER, MODEL_LIGHTS, MODEL_LIGHTS_RICH, MODEL_SURFACE, MODEL_PEDESTAL, MODEL_SKY,
    MODEL_PROP1, MODEL_PROP2,
};
constexpr uint32_t MODEL_FILES[PG_SCENE_MODELS] = {
    PG_SCENE_FILE_SET, PG_SCENE_FILE_MARKER, PG_SCENE_FILE_LIGHTS, PG_SCENE_FILE_LIGHTS_RICH, PG_SCENE_FILE_SURFACE,
    PG_SCENE_FILE_PEDESTAL, PG_SCENE_FILE_SKY, PG_SCENE_FILE_PROP1, PG_SCENE_FILE_PROP2,
};

class CPgScene {
public:
    explicit CPgScene(FrameId frame);
    ~CPgScene();
    void Start(uintptr_t loginArgument);

    int32_t OnMsg(const FrameMsgHdr* hdr, void* msg, void* out);

    FrameId m_frame;
    HGrLight m_sceneLight = nullptr;
    HModel m_models[PG_SCENE_MODELS] = {};
    // The texture last put on the surface model, kept to notice a change. It is not a reference of
    // the scene's own, so the destructor does not close it.
    HGrTexture m_surfaceTarget = nullptr;
    CPgCamera m_camera{};
    // The slot holding the character under creation, NONE outside creation.
    uint32_t m_charCreation = NONE;
    uint32_t m_focused = NONE;
    // The focus put aside while ShowScreen hides the select screen.
    uint32_t m_savedFocus = NONE;
    std::vector<Slot> m_charSlots;
    // The slot asked for by StartCreation. BeginCreationModel may settle on another one, which is
    // then found in m_charCreation.
    uint32_t m_createSlot = NONE;
    std::vector<Deferred> m_listDeferred;
    // Working lists reused from frame to frame. Each user empties them when done, so that no model
    // handle is carried into the next pass.
    TArray<HGrModel> m_list{64};
    TArray<HGrModel> m_overlay{64};
    // Holds the two character lights. Update assigns the figures' models to it, which lights them
    // apart from the set.
    HGrLightZone m_zone = nullptr;
    HGrLight m_charLight1 = nullptr;
    HGrLight m_charLight2 = nullptr;
    float m_windTime = 0.0f;

    // The scene models whose files are in the archive; the others are asked
    // of the file server (when request) and made once they are there.
    void CreateSceneModels(bool request);
    void PlaceSet();
    // Camera.
    void Frame(bool compositeUpdate);
    void SetMode(uint32_t mode);
    void EnterSelectCamera();
    void EnterIdleCamera();
    // Slots.
    uint32_t FindSlot(const char16_t* name) const;
    uint32_t MeasuredSlot() const;
    void PlaceMarker(CCharModel* model);
    void Focus(uint32_t slot, bool tellSelect);
    void AddSlot(const PgSceneAddSlot* add);
    void ApplyParts(uint32_t slot, const std::vector<uint8_t>& bytes, const CCharSummary& summary);
    void DeleteDeferred(uint32_t slot);
    void ReleaseSlot(uint32_t slot);
    void EmptySlot(const char16_t* name);
    void ClearSlots();
    void OnDeferredTimer();
    void OnSoundTimer();
    // Screens.
    uint32_t SubState() const;
    void EnterSelect();
    void StartCreation(uint32_t slot);
    void BeginCreationModel();
    void ApplyCreationAppearance(uint32_t appearance);
    void LeaveCreation();
    void BackToSelect();
    void Logout();
    void ShowScreen(uint32_t show);
    void OnChildNotify(const FrameNotifyMsg* notify);
    // Drawing.
    void Update(float dt);
    void Draw(float dt);
    void CreationExtent(float out[2]);
};

std::unique_ptr<CPgScene> s_scene;

// A frame being destroyed can still be found under its code. Treating it as gone lets SubState
// name the right screen straight after a DestroyChild.
FrameId AliveChild(FrameId frame, int32_t code) {
    FrameId child = FrameGetChild(frame, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

void DestroyChild(FrameId frame, int32_t code) {
    if (FrameId child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

void SoundPath(uint32_t fileId, char16_t path[3]) { FormatArchiveFileId(fileId, path); }

// The rest of the set-up waits for Start, which runs once s_scene is assigned: it creates child
// frames and broadcasts, and messages coming back reach the scene only through s_scene.
CPgScene::CPgScene(FrameId frame) : m_frame(frame) { PgCameraInit(&m_camera); }

void CPgScene::Start(uintptr_t loginArgument) {
    SndStopAll(500);
    FrameSetAlwaysInput(m_frame, 0);
    FrameSubscribeMsg(m_frame, FRAME_MSG_RENDER);
    FrameSetMouseFlags(m_frame, MOUSE_MASK, 0);
    const GrVector3 origin{0, 0, 0}, ahead{0, 1, 0};
    ModelViewSet(&origin, &ahead);

    // The only call that asks for missing files. Update repeats it without requests and picks the
    // models up as they arrive.
    CreateSceneModels(true);
    const GrVector3 sceneDirection = SceneLightDirection();
    m_sceneLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, &SCENE_DIFFUSE, SCENE_DIFFUSE_I);
    GrLightSetDirection(m_sceneLight, &sceneDirection, 0);
    GrLightSetAmbient(m_sceneLight, &SCENE_AMBIENT, SCENE_AMBIENT_I);
    m_zone = GrLightZoneCreate(0);
    m_charLight1 = GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, &CHAR1_DIFFUSE, CHAR1_DIFFUSE_I);
    GrLightSetAmbient(m_charLight1, &CHAR1_AMBIENT, CHAR1_AMBIENT_I);
    m_charLight2 = GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, &SCENE_DIFFUSE, CHAR2_DIFFUSE_I);
    GrLightSetDirection(m_charLight1, &CHAR1_DIRECTION, 0);
    GrLightSetDirection(m_charLight2, &sceneDirection, 0);

    PostProcReset();
    PostProcSetBlurBase(BLUR_BASE, 1);

    // Repeated here because CreateSceneModels places the set only when it makes the set or the
    // pedestal. The centre has to be known before the camera is first framed below.
    PlaceSet();
    ModelSetTexMode(1);

    // A zero argument means that no login is needed, and the scene opens on character select.
    if (loginArgument) {
        if (s_classes.login)
            FrameCreate(m_frame, SCREEN_STYLES, PG_CHILD_LOGIN, s_classes.login, loginArgument, nullptr);
    } else {
        EnterSelect();
    }
    FrameId status = FrameCreate(m_frame, 0, PG_CHILD_DNSTAT, UiDnStatProc, 0, u"DnStat");
    FrameSetPriority(status, 1);

    DownloadRequest(1, &PG_SCENE_SOUND_LATE, DOWNLOAD_SOUND_FLAGS);
    char16_t path[3];
    SoundPath(PG_SCENE_SOUND, path);
    SndPlay(path, SOUND_FLAGS);
    // Looks for the late sound as soon as the timer can run; OnSoundTimer then tries again every
    // second until the file is there.
    FrameSetTimer(m_frame, TIMER_SOUND, 0.0f);
    GrDeviceSetHaze(nullptr, HAZE_COLOR, HAZE_NEAR, HAZE_FAR);
    GrDeviceSetHazeHeight(nullptr, HAZE_BOTTOM, HAZE_TOP);
    FrameSubscribeMsg(m_frame, UI_MSG_PLAY_END_ALL);
    FrameSubscribeMsg(m_frame, UI_MSG_PLAY_ENDED);
    Frame(true);
}


void CPgScene::CreateSceneModels(bool request) {
    const GrVector3 origin{0, 0, 0};
    for (uint32_t i = 0; i < PG_SCENE_MODELS; i++) {
        // Already made models are skipped, which makes it cheap to call this every frame. A model
        // that could not be created stays null and is tried again next time.
        if (m_models[i])
            continue;
        // Either form of the model is enough: the compact one in stream 0 or the full one in
        // stream 2.
        if (!ArchiveFileExists(nullptr, MODEL_FILES[i], 0) && !ArchiveFileExists(nullptr, MODEL_FILES[i], 2)) {
            if (request)
                DownloadRequest(1, &MODEL_FILES[i], DOWNLOAD_PART_FLAGS);
            continue;
        }
        char16_t path[3];
        FormatArchiveFileId(MODEL_FILES[i], path);
        m_models[i] = ModelCreate(path, &origin, i == MODEL_SKY ? SKY_FLAGS : MODEL_FLAGS, nullptr);
        // The pedestal stands at the centre which the set defines, and the two can arrive in
        // either order, so each of them triggers the placement.
        if (i == MODEL_SET || i == MODEL_PEDESTAL)
            PlaceSet();
    }
}

void CPgScene::PlaceSet() {
    // The scene centre and facing: the set's action point, which a set
    // without one (downloaded content) goes without.
    TArray<GrVector3> positions, orientations;
    if (m_models[MODEL_SET]) {
        // No list is passed, so the set is posed without being queued for drawing.
        ModelAnimate(m_models[MODEL_SET], 0.0f, nullptr, 0);
        ModelGetActionPoints(m_models[MODEL_SET], PG_SCENE_CENTRE_KEY, &positions, &orientations);
    }
    // Cleared first, so that a set without the action point, or no set at all, leaves the centre
    // at the origin.
    m_camera.centre = {0, 0, 0};
    m_camera.facing = {0, 0, 0};
    if (positions.Count())
        m_camera.centre = {positions[0].x, positions[0].y, positions[0].z};
    if (orientations.Count()) {
        // Only the horizontal part counts, brought to length 1: (3, 4, 1) becomes (0.6, 0.8, 0).
        CVector3 facing{orientations[0].x, orientations[0].y, 0.0f};
        MathNormalizeInPlace3(&facing);
        m_camera.facing = facing;
    }
    const GrVector3 centre{m_camera.centre.x, m_camera.centre.y, m_camera.centre.z};
    // A model's placement needs a direction: the scene's, or ahead.
    const bool faces = m_camera.facing.x != 0.0f || m_camera.facing.y != 0.0f;
    const GrVector3 facing{faces ? m_camera.facing.x : 0.0f, faces ? m_camera.facing.y : 1.0f, 0.0f};
    if (m_models[MODEL_PEDESTAL])
        ModelSetPosition(m_models[MODEL_PEDESTAL], &centre, &facing);
}

CPgScene::~CPgScene() {
    ModelSetTexMode(0);
    m_listDeferred.clear();
    // Each filled slot holds one reference, given back here.
    for (uint32_t i = 0; i < m_charSlots.size(); i++)
        if (m_charSlots[i].model)
            m_charSlots[i].model->Release();
    m_charSlots.clear();
    // The character lights were created in the zone, so the lights are closed before it.
    for (HGrLight light : {m_charLight1, m_charLight2, m_sceneLight})
        HandleCloseSafe(light);
    HandleCloseSafe(m_zone);
    for (HModel model : m_models)
        HandleCloseSafe(model);
}

// ---- Camera -----------------------------------------------------------------

void CPgScene::Frame(bool compositeUpdate) {
    // Figures whose textures are still coming retry each frame.
    if (compositeUpdate)
        PgCompositeUpdate();
    // When the camera declines to begin, nothing is measured and PgCameraFrameEnd is not called
    // either.
    if (!PgCameraFrameBegin(&m_camera))
        return;
    CVector3 eye, look;
    // With true the camera gives the pose it is heading for, matching fov.target below. The
    // framing is therefore worked out for the end of a camera move; Draw uses the current pose.
    PgCameraCompute(&m_camera, true, &eye, &look);
    // Measuring needs its own view and projection. The pushes and the pops below must stay paired,
    // or later drawing would use the measuring camera.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetViewProjection(m_frame, m_camera.fov.target, PG_CAMERA_FAR_PLANE, PERSPECTIVE_FLAG);
    // The view aims at the vertical axis through the scene centre, at the look point's height,
    // because the visible height is wanted at that axis.
    const GrVector3 e{eye.x, eye.y, eye.z}, at{m_camera.centre.x, m_camera.centre.y, look.z}, up{0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &e, &at, &up);
    GrVector3 bottom{}, top{};
    // The middle of the screen's bottom and top edges (-1 and 1, with 0 as the centre) taken into
    // the world. This has to happen before the pops, while the measuring transforms are in force.
    GrTransformScreenToWorld(&bottom, 0.0f, -1.0f, 0);
    GrTransformScreenToWorld(&top, 0.0f, 1.0f, 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    float visible = PgCameraVisibleHeight(eye, m_camera.centre, {bottom.x, bottom.y, bottom.z}, {top.x, top.y, top.z});
    uint32_t slot = MeasuredSlot();
    if (slot != NONE && m_charSlots[slot].model) {
        m_charSlots[slot].model->MeasureHeights(&m_camera.heightMin, &m_camera.heightMax, &m_camera.height);
        // Both heights at zero means that nothing could be measured, so the default stands in and
        // the camera never fits itself to a figure of no height.
        if (m_camera.heightMin == 0.0f && m_camera.heightMax == 0.0f)
            m_camera.height = m_camera.heightMin = m_camera.heightMax = PG_CAMERA_DEFAULT_HEIGHT;
    }
    PgCameraFrameEnd(&m_camera, visible);
}

void CPgScene::SetMode(uint32_t mode) {
    // An unknown mode is ignored and the camera keeps the one it has.
    if (mode >= PG_CAMERA_MODES)
        return;
    PgCameraSetMode(&m_camera, mode);
    Frame(true);
}

void CPgScene::EnterSelectCamera() {
    PgCameraEnterSelect(&m_camera);
    Frame(true);
}

void CPgScene::EnterIdleCamera() {
    PgCameraEnterIdle(&m_camera);
    Frame(true);
}

// Finds the vertical span of the creation figure on the screen, in projected coordinates, by
// sending its lowest and highest point through the target camera. Both values stay 0 when there is
// no figure or it has no measurable height.
void CPgScene::CreationExtent(float out[2]) {
    out[0] = out[1] = 0.0f;
    if (m_charCreation == NONE || m_charCreation >= m_charSlots.size() || !m_charSlots[m_charCreation].model)
        return;
    float hmin = 0.0f, hmax = 0.0f;
    m_charSlots[m_charCreation].model->MeasureHeights(&hmin, &hmax, nullptr);
    if (hmin == 0.0f && hmax == 0.0f)
        return;
    CVector3 eye, look;
    PgCameraCompute(&m_camera, true, &eye, &look);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetViewProjection(m_frame, m_camera.fov.target, PG_CAMERA_FAR_PLANE, PERSPECTIVE_FLAG);
    const GrVector3 e{eye.x, eye.y, eye.z}, at{look.x, look.y, look.z}, up{0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &e, &at, &up);
    const CVector3& c = m_camera.centre;
    float y[2];
    const float heights[2] = {hmin, hmax};
    for (int i = 0; i < 2; i++) {
        // Heights grow towards -z, so they are subtracted: height 70 over a centre at z = 0 lies
        // at z = -70.
        GrVector3 viewPoint{c.x, c.y, c.z - heights[i]};
        GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, &viewPoint);
        float clip[4] = {viewPoint.x, viewPoint.y, viewPoint.z, 1.0f};
        GrTransformProjectPoints(1, clip);
        // The perspective divide: clip y 3 with w 6 gives 0.5. A w of zero has no projection and
        // yields 0.
        y[i] = clip[3] != 0.0f ? clip[1] / clip[3] : 0.0f;
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    // Sorted, so that out[0] is not above out[1] whichever way the projection turns the y axis.
    out[0] = std::fmin(y[0], y[1]);
    out[1] = std::fmax(y[0], y[1]);
}

// ---- Slots ------------------------------------------------------------------

uint32_t CPgScene::FindSlot(const char16_t* name) const {
    // An empty name finds nothing; otherwise it would match the slots that have no character.
    if (!name || !name[0])
        return NONE;
    for (uint32_t i = 0; i < m_charSlots.size(); i++) {
        const char16_t* own = m_charSlots[i].name;
        uint32_t n = 0;
        // Stops at the first difference or at the end of the slot's name. Both names must end
        // there to match: for "Ann" against "Anna" the loop stops at 3, where only the first has
        // ended.
        while (own[n] && own[n] == name[n])
            n++;
        if (own[0] && own[n] == 0 && name[n] == 0)
            return i;
    }
    return NONE;
}

uint32_t CPgScene::MeasuredSlot() const {
    // The focused figure comes first, then the one being created. The camera is fitted to this
    // slot, and the range test also covers the case where neither exists.
    uint32_t slot = m_focused != NONE ? m_focused : m_charCreation;
    return slot < m_charSlots.size() ? slot : NONE;
}

void CPgScene::PlaceMarker(CCharModel* model) {
    TArray<GrVector3> positions, orientations;
    model->GetActionPoints(CHAR_MODEL_MARKER_KEY, &positions, &orientations);
    // Used when the model has no marker point: 120 units above the origin, facing +y.
    GrVector3 position{0, 0, -120};
    GrVector3 facing{0, 1, 0};
    if (positions.Count())
        position = positions[0];
    if (orientations.Count()) {
        CVector3 f{orientations[0].x, orientations[0].y, 0.0f};
        MathNormalizeInPlace3(&f);
        facing = {f.x, f.y, f.z};
    }
    if (m_models[MODEL_MARKER])
        ModelSetPosition(m_models[MODEL_MARKER], &position, &facing);
}

void CPgScene::Focus(uint32_t slot, bool tellSelect) {
    ASSERT_MSG(slot == NONE || slot < m_charSlots.size(), "index == (unsigned)-1 || index < m_charSlots.Count()");
    // Focusing the same slot again does nothing: the marker stays, and select gets no message.
    if (slot == m_focused)
        return;
    m_focused = slot;
    if (slot != NONE && m_charSlots[slot].model)
        PlaceMarker(m_charSlots[slot].model);
    // The measured figure has changed, so the camera is fitted again; pending composite work is
    // left to the other callers.
    Frame(false);
    // Select is told only of changes that it did not start itself. Losing the focus is sent as a
    // null name.
    if (tellSelect)
        if (FrameId select = AliveChild(m_frame, PG_CHILD_SELECT))
            FrameSendMsg(select, SELECT_MSG_FOCUS, slot == NONE ? nullptr : m_charSlots[slot].name, nullptr);
}

void CPgScene::AddSlot(const PgSceneAddSlot* add) {
    // Select also adds slots without a character. They keep their place in the order and can later
    // take the creation model.
    if (!add || !add->record || !add->model) {
        m_charSlots.push_back(Slot{});
        return;
    }
    CCharModel* model = add->model;
    // The slot's own reference, given back by ReleaseSlot, Logout or the destructor.
    model->AddRef();
    Slot slot;
    slot.model = model;
    // At most 20 characters are copied. The array starts out zeroed and has 21 places, so the name
    // stays terminated.
    if (add->record->name)
        for (uint32_t i = 0; i < NAME_CHARS && add->record->name[i]; i++)
            slot.name[i] = add->record->name[i];
    m_charSlots.push_back(slot);
    const uint32_t index = uint32_t(m_charSlots.size() - 1);
    const GrVector3 centre{m_camera.centre.x, m_camera.centre.y, m_camera.centre.z};
    const GrVector3 facing{m_camera.facing.x, m_camera.facing.y, m_camera.facing.z};
    model->SetPosition(centre, facing);
    const uint32_t idle = CHAR_MODEL_IDLE_ANIMATION;
    model->SetSequenceList(CHAR_MODEL_SEQUENCE_IDLE, 1, &idle);
    model->RestartIdle();

    CCharSummary summary;
    bool converted = false;
    // A summary that had to be converted is treated like one that can't be read: it is logged, and
    // the figure gets appearance 0.
    if (!summary.Decode(add->record->summaryBytes, add->record->summary, &converted) || converted) {
        LogMsg(LOG_SEVERITY_ERROR,
               "Character summary invalid for '%S'.  Please log in with this character to correct the problem.",
               slot.name);
        summary.m_appearance = 0;
    }
    // Property 4 is two bits wide and can hold 3, one more than the last chapter index. Such a
    // word is dropped as a whole in favour of 0.
    model->SetAppearance(PgAppearanceGet(summary.m_appearance, 4) < 3 ? summary.m_appearance : 0);
    const auto* bytes = static_cast<const uint8_t*>(add->record->summary);
    std::vector<uint8_t> copy;
    if (bytes)
        copy.assign(bytes, bytes + add->record->summaryBytes);
    ApplyParts(index, copy, summary);
}

void CPgScene::ApplyParts(uint32_t slot, const std::vector<uint8_t>& bytes, const CCharSummary& summary) {
    CCharModel* model = m_charSlots[slot].model;
    // The check gets true when a character is added and false on the timer's retries.
    if (!s_partFiles(summary, true)) {
        // One timer serves the whole list. It is started with the first entry, and OnDeferredTimer
        // keeps it going while entries remain.
        if (m_listDeferred.empty())
            FrameSetTimer(m_frame, TIMER_DEFERRED, TIMER_SECONDS);
        m_listDeferred.push_back({slot, bytes});
    } else {
        for (uint32_t i = 0; i < summary.m_parts.Count(); i++) {
            const CCharSummaryPart& part = summary.m_parts[i];
            (void)SHOW_WEAPONS_SLOTS;
            // Until the composites exist no id names a composite part or an
            // item model: the parts wait for them in the summary.
            model->AddPart(part.compositeId, part.color, part.flags);
        }
        return;
    }
    // Reached only when the parts have to wait: the figure wears an idle outfit of its chapter
    // meanwhile, with chapter 0 counted as 1. OnDeferredTimer takes the outfit off again through
    // ClearParts.
    uint32_t chapter = summary.m_chapter;
    if (chapter == 0)
        chapter = 1;
    model->ChooseIdleOutfit(chapter, IDLE_OUTFIT_DYE);
}

void CPgScene::DeleteDeferred(uint32_t slot) {
    // The timer is stopped only if this call removed the last entry; with others still waiting it
    // must go on.
    bool had = !m_listDeferred.empty();
    std::erase_if(m_listDeferred, [slot](const Deferred& d) { return d.slot == slot; });
    if (had && m_listDeferred.empty())
        FrameKillTimer(m_frame, TIMER_DEFERRED);
}

// Empties the slot without erasing it, because m_focused, m_charCreation and the deferred entries
// hold indices that erasing would shift.
void CPgScene::ReleaseSlot(uint32_t slot) {
    Slot& s = m_charSlots[slot];
    if (s.model) {
        s.model->Release();
        s.model = nullptr;
    }
    std::memset(s.name, 0, sizeof(s.name));
    DeleteDeferred(slot);
}

void CPgScene::EmptySlot(const char16_t* name) {
    uint32_t slot = FindSlot(name);
    if (slot == NONE)
        return;
    // The focus is dropped before the model goes, so that Draw and the camera no longer look at
    // this slot.
    if (slot == m_focused)
        m_focused = NONE;
    ReleaseSlot(slot);
}

void CPgScene::ClearSlots() {
    // Going through ReleaseSlot also removes the deferred entries and stops their timer once the
    // last is gone.
    for (uint32_t i = 0; i < m_charSlots.size(); i++)
        ReleaseSlot(i);
    m_charSlots.clear();
    m_focused = NONE;
}

void CPgScene::OnDeferredTimer() {
    for (auto it = m_listDeferred.begin(); it != m_listDeferred.end();) {
        CCharSummary summary;
        // Decoded anew from the stored bytes, since the summary read in AddSlot is long gone.
        summary.Decode(uint32_t(it->summary.size()), it->summary.data());
        if (!s_partFiles(summary, false)) {
            ++it;
            continue;
        }
        // Holds because releasing a slot or leaving creation deletes the slot's entries first.
        ASSERT_MSG(it->slot < m_charSlots.size() && m_charSlots[it->slot].model, "charModel");
        CCharModel* model = m_charSlots[it->slot].model;
        // The idle outfit that stood in comes off before the real parts go on.
        model->ClearParts();
        for (uint32_t i = 0; i < summary.m_parts.Count(); i++)
            model->AddPart(summary.m_parts[i].compositeId, summary.m_parts[i].color, summary.m_parts[i].flags);
        it = m_listDeferred.erase(it);
    }
    // The timer is set anew for each round, so the retries end by themselves when the list is
    // empty.
    if (!m_listDeferred.empty())
        FrameSetTimer(m_frame, TIMER_DEFERRED, TIMER_SECONDS);
}

void CPgScene::OnSoundTimer() {
    if (ArchiveFileExists(nullptr, PG_SCENE_SOUND_LATE, 0)) {
        char16_t path[3];
        SoundPath(PG_SCENE_SOUND_LATE, path);
        SndPlay(path, SOUND_LATE_FLAGS);
    } else {
        FrameSetTimer(m_frame, TIMER_SOUND, TIMER_SECONDS);
    }
}

// ---- Screens ----------------------------------------------------------------

uint32_t CPgScene::SubState() const {
    // The order matters because screens overlap: select stays alive, hidden, behind the prepare
    // screen, and login is still fading out when select has been created.
    if (AliveChild(m_frame, PG_CHILD_PREPARE))
        return UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    if (AliveChild(m_frame, PG_CHILD_SELECT))
        return UI_STATE_PREGAME_CHAR_SELECT;
    if (AliveChild(m_frame, PG_CHILD_LOGIN))
        return UI_STATE_PREGAME_LOGIN;
    return UI_STATE_PREGAME;
}

void CPgScene::EnterSelect() {
    FrameBroadcastMsg(UI_MSG_SELECT_ENTERED, nullptr, nullptr);
    for (uint32_t key : SELECT_KEYS)
        FrameRegisterKey(m_frame, key, SELECT_KEY_FLAGS);
    // Until the select screen exists an empty screen holds its place, so
    // that the scene shows behind it and the sub-state says select.
    FrameCreate(m_frame, SCREEN_STYLES, PG_CHILD_SELECT, s_classes.select ? s_classes.select : EmptyScreenProc, 0,
                nullptr);
    EnterSelectCamera();
}

void CPgScene::StartCreation(uint32_t slot) {
    FrameId select = FrameGetChild(m_frame, PG_CHILD_SELECT);
    // Select is disabled and hidden but not destroyed, since BackToSelect later asks it which
    // character was selected.
    if (select)
        FrameEnable(select, 0);
    ASSERT_MSG(slot < m_charSlots.size(), "slot < m_charSlots.Count()");
    // Only noted here. The figure itself is made when PG_MSG_CREATION_BEGIN arrives.
    m_createSlot = slot;
    if (select)
        FrameShow(select, 0);
    if (s_classes.prepare)
        FrameCreate(m_frame, SCREEN_STYLES, PG_CHILD_PREPARE, s_classes.prepare, 0, nullptr);
    EnterIdleCamera();
    // Without a focus Draw leaves out the pedestal, the marker and the figure, so the prepare
    // screen stands before the bare set.
    m_focused = NONE;
}

void CPgScene::BeginCreationModel() {
    if (m_createSlot == NONE)
        return;
    for (int32_t code : {PG_CHILD_PREPARE, PG_CHILD_SELECT})
        if (FrameId child = FrameGetChild(m_frame, code)) {
            FrameShow(child, 0);
            FrameEnable(child, 0);
        }
    // A repeated begin message hides the screens again but keeps the figure already made.
    if (m_charCreation != NONE)
        return;
    ASSERT_MSG(m_createSlot < m_charSlots.size(), "m_createSlot < m_charSlots.Count()");
    uint32_t slot = m_createSlot;
    // If the wanted slot is taken, the first free one is used: with slots 0 and 1 filled and 2
    // free, a request for 0 ends up at 2. The assertion below requires that a free one exists.
    if (m_charSlots[slot].model) {
        slot = NONE;
        for (uint32_t i = 0; i < m_charSlots.size(); i++)
            if (!m_charSlots[i].model) {
                slot = i;
                break;
            }
    }
    m_charCreation = slot;
    ASSERT_MSG(m_charCreation != NONE, "m_charCreation != (unsigned)-1");
    ASSERT_MSG(m_charCreation < m_charSlots.size(), "m_charCreation < m_charSlots.Count()");
    CCharModel* model = new CCharModel;
    model->AddRef();
    model->SetAppearance(0);
    model->MakeControlled();
    const GrVector3 centre{m_camera.centre.x, m_camera.centre.y, m_camera.centre.z};
    const GrVector3 facing{m_camera.facing.x, m_camera.facing.y, m_camera.facing.z};
    model->SetPosition(centre, facing);
    const uint32_t idle = CHAR_MODEL_IDLE_ANIMATION;
    model->SetSequenceList(CHAR_MODEL_SEQUENCE_IDLE, 1, &idle);
    model->RestartIdle();
    m_charSlots[slot].model = model;
    // Nameless until the character exists, so FindSlot can't return this slot for a name sent by
    // select.
    m_charSlots[slot].name[0] = 0;
    // Not shown yet: PG_MSG_CREATION_FOCUS puts the focus on it.
    m_focused = NONE;
}

void CPgScene::ApplyCreationAppearance(uint32_t appearance) {
    ASSERT_MSG(m_charCreation < m_charSlots.size() && m_charSlots[m_charCreation].model, "model");
    CCharModel* model = m_charSlots[m_charCreation].model;
    model->SetAppearance(appearance);
    // Zero seconds brings the new looks in without moving the animation on. The collected models
    // are thrown away, because drawing gathers its own.
    model->Update(0.0f, &m_list);
    m_list.SetCount(0);
    // The body and face views are not fitted again at once. Update still does so when the measured
    // height has changed by more than HEIGHT_CHANGE.
    if (m_camera.mode != PG_CAMERA_MODE_BODY && m_camera.mode != PG_CAMERA_MODE_FACE)
        Frame(false);
    // The pedestal grows and shrinks with the figure's body.
    if (m_models[MODEL_PEDESTAL])
        ModelSetScale(m_models[MODEL_PEDESTAL], model->GetScale());
}

void CPgScene::LeaveCreation() {
    FrameId prepare = FrameGetChild(m_frame, PG_CHILD_PREPARE);
    if (prepare) {
        FrameShow(prepare, 1);
        FrameEnable(prepare, 1);
    }
    if (m_charCreation != NONE) {
        ASSERT_MSG(m_charCreation < m_charSlots.size() && m_charSlots[m_charCreation].model,
                   "m_charSlots[m_charCreation].model");
        // Removed before the model, because OnDeferredTimer asserts that an entry's slot has one.
        DeleteDeferred(m_charCreation);
        m_charSlots[m_charCreation].model->Release();
        m_charSlots[m_charCreation].model = nullptr;
        m_charCreation = NONE;
    }
    // Creation returns to the prepare screen if there is one; otherwise it goes all the way back
    // to select.
    if (!prepare)
        BackToSelect();
    m_focused = NONE;
}

void CPgScene::BackToSelect() {
    DestroyChild(m_frame, PG_CHILD_PREPARE);
    for (uint32_t key : SELECT_KEYS)
        FrameRegisterKey(m_frame, key, SELECT_KEY_FLAGS);
    FrameId select = FrameGetChild(m_frame, PG_CHILD_SELECT);
    if (!select)
        return;
    // Stays NONE if the screen gives no answer, and the range test below then leaves nothing
    // focused.
    uint32_t selected = NONE;
    FrameSendMsg(select, SELECT_MSG_SELECTED, nullptr, &selected);
    m_focused = selected < m_charSlots.size() ? selected : NONE;
    if (m_focused != NONE && m_charSlots[m_focused].model) {
        // The creation figure had made itself the controlled one, so the selected character takes
        // that role back.
        m_charSlots[m_focused].model->MakeControlled();
        PlaceMarker(m_charSlots[m_focused].model);
    }
    FrameShow(select, 1);
    FrameEnable(select, 1);
    // Comes after the focus is set, so that the camera is fitted to the selected figure.
    EnterSelectCamera();
}

void CPgScene::Logout() {
    // The waiting parts go first: their timer must not find slots whose models are released below.
    FrameKillTimer(m_frame, TIMER_DEFERRED);
    m_listDeferred.clear();
    FrameUnregisterKeys(m_frame);
    DestroyChild(m_frame, PG_CHILD_SELECT);
    if (m_focused != NONE) {
        m_focused = NONE;
        Frame(false);
    }
    m_charCreation = NONE;
    for (Slot& slot : m_charSlots)
        if (slot.model)
            slot.model->Release();
    m_charSlots.clear();
    // The service is optional. It is called once the characters are gone and before the login
    // screen is created.
    if (auto logout = UiGetShellServices().logout)
        logout();
    if (s_classes.login)
        FrameCreate(m_frame, SCREEN_STYLES, PG_CHILD_LOGIN, s_classes.login, 0, nullptr);
    EnterIdleCamera();
    FrameBroadcastMsg(UI_MSG_LOGIN_ENTERED, nullptr, nullptr);
}

void CPgScene::ShowScreen(uint32_t show) {
    switch (SubState()) {
    case UI_STATE_PREGAME_LOGIN:
        FrameShow(FrameGetChild(m_frame, PG_CHILD_LOGIN), show ? 1 : 0);
        break;
    case UI_STATE_PREGAME_CHAR_SELECT:
        // Hiding select takes the focus away too, which removes the figure from the picture. On
        // showing, the saved index is checked again because the slots may have changed in between.
        if (show) {
            m_focused = m_savedFocus < m_charSlots.size() ? m_savedFocus : NONE;
        } else {
            m_savedFocus = m_focused;
            m_focused = NONE;
        }
        FrameShow(FrameGetChild(m_frame, PG_CHILD_SELECT), show ? 1 : 0);
        break;
    case UI_STATE_PREGAME_CHAR_CREATE_PREPARE:
        FrameShow(FrameGetChild(m_frame, PG_CHILD_PREPARE), show ? 1 : 0);
        break;
    default:
        break;
    }
}

void CPgScene::OnChildNotify(const FrameNotifyMsg* notify) {
    switch (notify->childCode) {
    case PG_CHILD_LOGIN:
        switch (notify->notifyId) {
        case LOGIN_DONE:
            // The login screen passes the address of the word that holds the
            // reply's, which the Game frame takes as it is.
            if (notify->param)
                FrameNotifyParent(m_frame, UI_PREGAME_NOTIFY_LOGIN_DONE, *reinterpret_cast<const uintptr_t*>(notify->param),
                                  nullptr);
            return;
        case LOGIN_ACCOUNT_CREATE:
            FrameNotifyParent(m_frame, UI_PREGAME_NOTIFY_ACCOUNT_CREATE, notify->param, nullptr);
            return;
        case LOGIN_ACCOUNT_MAIL:
            FrameNotifyParent(m_frame, UI_PREGAME_NOTIFY_ACCOUNT_EDIT_MAIL, 0, nullptr);
            return;
        default:
            return;
        }
    case PG_CHILD_SELECT:
        switch (notify->notifyId) {
        case SELECT_ACCOUNT_EDIT:
            FrameNotifyParent(m_frame, UI_PREGAME_NOTIFY_ACCOUNT_EDIT, 0, nullptr);
            return;
        case SELECT_ADD_SLOT:
            AddSlot(reinterpret_cast<const PgSceneAddSlot*>(notify->param));
            return;
        case SELECT_CREATE:
            // The parameter is the slot index itself, not a pointer.
            StartCreation(uint32_t(notify->param));
            return;
        case SELECT_CLEAR:
            ClearSlots();
            return;
        case SELECT_EMPTY:
            EmptySlot(reinterpret_cast<const char16_t*>(notify->param));
            return;
        case SELECT_LOGOUT:
            Logout();
            return;
        case SELECT_STORE:
            FrameNotifyParent(m_frame, UI_PREGAME_NOTIFY_STORE, notify->param, nullptr);
            return;
        case SELECT_RENAME: {
            const auto* rename = reinterpret_cast<const PgSceneRename*>(notify->param);
            uint32_t slot = rename ? FindSlot(rename->oldName) : NONE;
            if (slot == NONE || !rename->newName)
                return;
            char16_t* name = m_charSlots[slot].name;
            // The whole array is zeroed first, so nothing of a longer old name remains behind a
            // shorter new one, and the last place stays a terminator.
            std::memset(name, 0, (NAME_CHARS + 1) * sizeof(char16_t));
            for (uint32_t i = 0; i < NAME_CHARS && rename->newName[i]; i++)
                name[i] = rename->newName[i];
            return;
        }
        case SELECT_PLAY:
            FrameNotifyParent(m_frame, UI_PREGAME_NOTIFY_PLAY, notify->param, nullptr);
            return;
        case SELECT_FOCUS:
            // The change came from select, so it is not reported back to it.
            Focus(FindSlot(reinterpret_cast<const char16_t*>(notify->param)), false);
            return;
        case SELECT_ACCOUNT_NAME:
            FrameNotifyParent(m_frame, UI_PREGAME_NOTIFY_ACCOUNT_NAME, notify->param, nullptr);
            return;
        default:
            return;
        }
    case PG_CHILD_PREPARE:
        if (notify->notifyId == PREPARE_BACK)
            BackToSelect();
        else if (notify->notifyId == PREPARE_CREATE)
            FrameNotifyParent(m_frame, UI_PREGAME_NOTIFY_CREATE_CHARACTER, notify->param, nullptr);
        return;
    default:
        return;
    }
}

// ---- Drawing ----------------------------------------------------------------

void CPgScene::Update(float dt) {
    uint32_t slot = MeasuredSlot();
    if (slot != NONE && m_charSlots[slot].model) {
        float hmin = 0.0f, hmax = 0.0f, h = 0.0f;
        m_charSlots[slot].model->MeasureHeights(&hmin, &hmax, &h);
        // From a camera height of 70, a measured 70.6 changes nothing, while 71.5 moves the marker
        // and fits the camera again.
        if (std::fabs(h - m_camera.height) > HEIGHT_CHANGE) {
            PlaceMarker(m_charSlots[slot].model);
            Frame(true);
        }
    }
    // Files that have arrived since the last frame become models here; nothing is requested a
    // second time.
    CreateSceneModels(false);
    const GrVector3 sceneDirection = SceneLightDirection();
    GrLightSetDirection(m_sceneLight, &sceneDirection, 0);
    GrLightSetAmbient(m_sceneLight, &SCENE_AMBIENT, SCENE_AMBIENT_I);
    GrLightSetDiffuse(m_sceneLight, &SCENE_DIFFUSE, SCENE_DIFFUSE_I);
    PgCameraAdvance(&m_camera, dt);
    ModelAdvanceTime(dt);
    PostProcSetBlurBase(BLUR_BASE, 1);
    PostProcUpdate(dt);
    // Every figure is updated, focused or not. The list only serves to put their models into the
    // character light zone and is emptied afterwards; Draw collects what is shown.
    m_list.SetCount(0);
    for (Slot& s : m_charSlots) {
        if (!s.model)
            continue;
        s.model->ApplyHighlight();
        s.model->Update(dt, &m_list);
    }
    GrModelListSetLightZone(m_list.Count(), m_list.Ptr(), m_zone);
    m_list.SetCount(0);
}

void CPgScene::Draw(float dt) {
    m_windTime += dt;
    // Two sines at different rates make the wind direction wander. Its strength stays fixed after
    // normalizing: a direction of (0.6, 0.8) gives (3.36, 4.48).
    CVector3 wind{std::sin(3.223f * m_windTime + 0.1243123f), std::sin(2.223f * m_windTime), 0.0f};
    // A zero vector has no direction to normalize and stays still air.
    if (wind.x != 0.0f || wind.y != 0.0f)
        MathNormalizeInPlace3(&wind);
    const GrVector3 windVector{WIND_STRENGTH * wind.x, WIND_STRENGTH * wind.y, 0.0f};
    ModelSetWind(&windVector);

    CVector3 eye, look;
    // The current pose, which may be part of the way through a camera move.
    PgCameraCompute(&m_camera, false, &eye, &look);
    CVector3 ahead{look.x - eye.x, look.y - eye.y, look.z - eye.z};
    MathNormalizeInPlace3(&ahead);
    SndSetListener(&eye, &ahead);
    GrDeviceFlush(nullptr);

    uint32_t flag = ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : PERSPECTIVE_FLAG;
    FrameSetViewProjection(m_frame, m_camera.fov.current, PG_CAMERA_FAR_PLANE, flag);
    HGrTexture target = PostProcGetSceneTarget(SURFACE_TARGET);
    // The target is remembered only once the surface model exists, so a model that arrives late
    // still gets its texture.
    if (target != m_surfaceTarget && m_models[MODEL_SURFACE]) {
        ModelSetBlitTexture(m_models[MODEL_SURFACE], SURFACE_TEXTURE_SLOT, target);
        m_surfaceTarget = target;
    }
    const GrVector3 e{eye.x, eye.y, eye.z}, at{look.x, look.y, look.z}, up{0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &e, &at, &up);
    GrVector3 screenCentre{};
    GrTransformScreenToWorld(&screenCentre, 0.0f, 0.0f, 0);
    const GrVector3 direction{ahead.x, ahead.y, ahead.z};
    // The view position is the point behind the middle of the screen, which can be read only after
    // the view transform above is set.
    ModelViewSet(&screenCentre, &direction);

    // Scene models may still be downloading, so a null one is passed over.
    auto Animate = [](HModel model, float t, TArray<HGrModel>* list, uint32_t flags) {
        if (model)
            ModelAnimate(model, t, list, flags);
    };
    m_list.SetCount(0);
    m_overlay.SetCount(0);
    Animate(m_models[MODEL_SET], 0.0f, &m_list, 0);
    if (m_surfaceTarget)
        Animate(m_models[MODEL_SURFACE], 0.0f, &m_overlay, 0);
    // The larger lamps need both the shader capability and a shader quality above 1.
    bool rich = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & DEVICE_RICH_CAPS) &&
                GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_QUALITY) > 1;
    for (uint32_t index : {uint32_t(MODEL_PROP1), uint32_t(MODEL_PROP2), uint32_t(rich ? MODEL_LIGHTS_RICH : MODEL_LIGHTS)})
        Animate(m_models[index], 0.0f, &m_list, 0);
    // Of all the slots only the focused one is drawn, together with its pedestal and marker; with
    // no focus the set stands empty.
    if (m_focused != NONE && m_focused < m_charSlots.size() && m_charSlots[m_focused].model) {
        Animate(m_models[MODEL_PEDESTAL], 0.0f, &m_list, 0);
        Animate(m_models[MODEL_MARKER], 0.0f, &m_list, 0);
        m_charSlots[m_focused].model->AppendModels(&m_list);
    }
    // These models get the normal view now, before the view transform is replaced for the sky.
    GrModelListSetView(m_list.Count(), m_list.Ptr());
    GrModelListSetView(m_overlay.Count(), m_overlay.Ptr());
    // Marks where the sky's entries start: with 7 models in the list, the sky begins at index 7
    // and only entries from there on get the second view.
    const uint32_t skyFrom = m_list.Count();
    Animate(m_models[MODEL_SKY], 0.0f, &m_list, 0);
    // The sky is seen from the origin in the same direction, so it turns with the camera but never
    // comes nearer as the eye moves.
    const GrVector3 origin{0, 0, 0}, along{look.x - eye.x, look.y - eye.y, look.z - eye.z};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &origin, &along, &up);
    GrModelListSetView(m_list.Count() - skyFrom, m_list.Ptr() + skyFrom);
    PostProcRender(&m_list, &m_overlay, 1, HAZE_COLOR);
    m_list.SetCount(0);
    m_overlay.SetCount(0);
}

int32_t CPgScene::OnMsg(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Some messages carry a plain word in place of a pointer; those read value and must not
    // dereference msg.
    const uintptr_t value = reinterpret_cast<uintptr_t>(msg);
    switch (hdr->msgId) {
    case FRAME_MSG_ENABLE: {
        // The frame system passes the word itself.
        const uint32_t enable = uint32_t(value);
        for (int32_t code = PG_CHILD_LOGIN; code <= PG_CHILD_DNSTAT; code++)
            if (FrameId child = FrameGetChild(m_frame, code))
                FrameEnable(child, enable);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (!mouse || UiGetState() == UI_STATE_STORE)
            break;
        // Only one of the two buttons can take the capture: a second one pressed while the first
        // is down is ignored.
        if (mouse->button == FRAME_MOUSE_BUTTON_MIDDLE && !FrameIsButtonDown(FRAME_MOUSE_BUTTON_RIGHT))
            FrameCaptureMouse(FRAME_MOUSE_BUTTON_MIDDLE);
        else if (mouse->button == FRAME_MOUSE_BUTTON_RIGHT && !FrameIsButtonDown(FRAME_MOUSE_BUTTON_MIDDLE))
            FrameCaptureMouse(FRAME_MOUSE_BUTTON_RIGHT);
        break;
    }
    case FRAME_MSG_MOUSE_DELTA: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(msg);
        if (!mouse)
            break;
        // With both buttons down, turning wins over zooming.
        if (mouse->buttonState & FRAME_MOUSE_MASK_MIDDLE)
            PgCameraDragTurn(&m_camera, mouse->x, mouse->y);
        else if (mouse->buttonState & FRAME_MOUSE_MASK_RIGHT)
            PgCameraDragZoom(&m_camera, mouse->y);
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(msg);
        // For the wheel message the button field is read as a signed amount.
        if (mouse && UiGetState() != UI_STATE_STORE)
            PgCameraWheel(&m_camera, int32_t(mouse->button));
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(static_cast<const FrameNotifyMsg*>(msg));
        break;
    case FRAME_MSG_DRAW:
        Draw(static_cast<const FrameMsgDraw*>(msg)->elapsed);
        break;
    case FRAME_MSG_SIZE:
        Frame(false);
        break;
    case FRAME_MSG_TIMER: {
        uint32_t code = static_cast<const FrameMsgTimer*>(msg)->code;
        if (code == TIMER_DEFERRED)
            OnDeferredTimer();
        else if (code == TIMER_SOUND)
            OnSoundTimer();
        break;
    }
    case FRAME_MSG_RENDER:
        Update(static_cast<const FrameMsgRender*>(msg)->elapsed);
        break;
    case PG_MSG_CREATION_LEFT:
        LeaveCreation();
        break;
    case PG_MSG_CREATION_BEGIN:
        BeginCreationModel();
        break;
    case PG_MSG_CREATION_HEIGHT:
        if (out) {
            float h = 0.0f, hmin = 0.0f, hmax = 0.0f;
            // Outside creation the index is NONE, the test fails and the height returned is 0.
            if (m_charCreation < m_charSlots.size() && m_charSlots[m_charCreation].model)
                m_charSlots[m_charCreation].model->MeasureHeights(&hmin, &hmax, &h);
            *static_cast<float*>(out) = h;
        }
        break;
    case PG_MSG_CREATION_EXTENT:
        if (out)
            CreationExtent(static_cast<float*>(out));
        break;
    case PG_MSG_CREATION_APPEARANCE:
        ApplyCreationAppearance(uint32_t(value));
        break;
    case PG_MSG_CREATION_ITEM: {
        const auto* set = static_cast<const PgSceneCreationItem*>(msg);
        if (set && set->equipSlot < CHAR_MODEL_EQUIPMENT_SLOTS && m_charCreation < m_charSlots.size() &&
            m_charSlots[m_charCreation].model) {
            CCharModel* model = m_charSlots[m_charCreation].model;
            // Equipment is set only on a figure that has both its composite and its body; before
            // that the item is dropped.
            if (model->GetComposite() && model->GetBody())
                model->SetEquipmentItem(set->item, set->equipSlot);
        }
        break;
    }
    case PG_MSG_CREATION_FOCUS:
        // Any nonzero word focuses the creation figure, zero removes the focus.
        Focus(value && m_charCreation < m_charSlots.size() ? m_charCreation : NONE, false);
        break;
    case PG_MSG_CREATION_SLOT:
        if (out)
            *static_cast<uint32_t*>(out) = m_charCreation;
        break;
    case PG_MSG_GET_STATE:
        if (out)
            *static_cast<uint32_t*>(out) = SubState();
        break;
    case PG_MSG_LOGIN_REQUEST:
        ASSERT_MSG(!FrameGetChild(m_frame, PG_CHILD_SELECT), "IsStateLogin()");
        if (FrameId login = FrameGetChild(m_frame, PG_CHILD_LOGIN))
            FrameSendMsg(login, PG_MSG_LOGIN_REQUEST, msg, nullptr);
        break;
    case PG_MSG_LOGIN_DONE:
        // An old select screen goes before EnterSelect creates a new one. The login screen is
        // disabled and fades out over the arriving select screen.
        DestroyChild(m_frame, PG_CHILD_SELECT);
        if (FrameId login = FrameGetChild(m_frame, PG_CHILD_LOGIN)) {
            FrameEnable(login, 0);
            FrameFadeOpacity(login, 1.0f, 0.0f, 0.25f, 0);
        }
        EnterSelect();
        break;
    case PG_MSG_CAMERA_MODE:
        SetMode(uint32_t(value));
        break;
    case PG_MSG_STORE_CLOSED:
        if (FrameId select = FrameGetChild(m_frame, PG_CHILD_SELECT))
            FrameSendMsg(select, SELECT_MSG_STORE_CLOSED, nullptr, nullptr);
        break;
    case PG_MSG_SHOW_SCREEN:
        ShowScreen(uint32_t(value));
        break;
    case UI_MSG_PLAY_ENDED: {
        const auto* words = static_cast<const uint32_t*>(msg);
        // A first word of zero does not concern the scene. The broadcast for UI_MSG_PLAY_END_ALL
        // below sends just that.
        if (!words || !words[0])
            break;
        // Logout destroys the select screen but not the prepare screen, so that one has to be
        // closed beforehand.
        if (SubState() == UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
            DestroyChild(m_frame, PG_CHILD_SELECT);
            BackToSelect();
        }
        Logout();
        break;
    }
    case UI_MSG_PLAY_END_ALL: {
        uint32_t words[2] = {0, 0};
        FrameBroadcastMsg(UI_MSG_PLAY_ENDED, words, nullptr);
        break;
    }
    default:
        break;
    }
    return 0;
}

}  // namespace

// The classes are copied, so the caller's struct need not outlive the call. Null clears them:
// select then falls back to the empty screen, and login and prepare are not created.
void PgSceneSetClasses(const PgSceneClasses* classes) { s_classes = classes ? *classes : PgSceneClasses{}; }

void PgSceneSetPartFilesCheck(PgScenePartFilesCheck check) { s_partFiles = check ? check : NoPartFiles; }

int32_t UiPregameProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        *static_cast<FrameClassInitMsg*>(msg)->styles |= FRAME_STYLE_VIEW;
        break;
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(!s_scene, "!s_scene");
        // Assigned before Start is called, so that messages sent during the start already find the
        // scene.
        s_scene = std::make_unique<CPgScene>(hdr->frameId);
        const uintptr_t argument = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        s_scene->Start(argument);
        break;
    }
    case FRAME_MSG_DESTROY:
        s_scene.reset();
        break;
    default:
        if (s_scene && hdr->frameId == s_scene->m_frame) {
            // Ordinary frame messages are handled and then still go to the base procedure. The
            // pregame's own messages below return the scene's answer directly.
            switch (hdr->msgId) {
            case FRAME_MSG_ENABLE:
            case FRAME_MSG_MOUSE_DOWN:
            case FRAME_MSG_MOUSE_DELTA:
            case FRAME_MSG_MOUSE_WHEEL:
            case FRAME_MSG_CHILD_NOTIFY:
            case FRAME_MSG_DRAW:
            case FRAME_MSG_SIZE:
            case FRAME_MSG_TIMER:
            case FRAME_MSG_RENDER:
                s_scene->OnMsg(hdr, msg, out);
                break;
            default:
                // The range covers the ids from PG_MSG_CREATION_LEFT to PG_MSG_SHOW_SCREEN; a new
                // message outside it would not reach OnMsg.
                if ((hdr->msgId >= PG_MSG_CREATION_LEFT && hdr->msgId <= PG_MSG_SHOW_SCREEN) ||
                    hdr->msgId == UI_MSG_PLAY_ENDED || hdr->msgId == UI_MSG_PLAY_END_ALL)
                    return s_scene->OnMsg(hdr, msg, out);
                break;
            }
        }
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

bool PgSceneExists() { return s_scene != nullptr; }
// Points into the scene and is valid only until the pregame frame is destroyed.
const CPgCamera* PgSceneCamera() { return s_scene ? &s_scene->m_camera : nullptr; }
uint32_t PgSceneSlotCount() { return s_scene ? uint32_t(s_scene->m_charSlots.size()) : 0; }
// No reference is added for the caller. Null stands for no scene, an index out of range or an
// empty slot.
CCharModel* PgSceneSlotModel(uint32_t slot) {
    return s_scene && slot < s_scene->m_charSlots.size() ? s_scene->m_charSlots[slot].model : nullptr;
}
// Points into the slot list, so adding or clearing slots can make it invalid. An empty slot gives
// an empty string, not null.
const char16_t* PgSceneSlotName(uint32_t slot) {
    return s_scene && slot < s_scene->m_charSlots.size() ? s_scene->m_charSlots[slot].name : nullptr;
}
uint32_t PgSceneFocusedSlot() { return s_scene ? s_scene->m_focused : NONE; }
void PgSceneFocusSlot(uint32_t slot, bool tellSelect) {
    if (s_scene)
        s_scene->Focus(slot, tellSelect);
}
uint32_t PgSceneDeferredCount() { return s_scene ? uint32_t(s_scene->m_listDeferred.size()) : 0; }
HModel PgSceneModel(uint32_t index) { return s_scene && index < PG_SCENE_MODELS ? s_scene->m_models[index] : nullptr; }
