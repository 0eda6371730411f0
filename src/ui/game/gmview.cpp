/*
 * Runs the root window of play as one frame procedure over a single module state. Messages for the
 * live view first bring the view transform up to date, are then offered to the input and the
 * notice handlers, and reach the switch only if neither takes them. Creation resets the state,
 * copies the start place and builds the children; each update stores the camera's eye and target,
 * which the next message turns into the transform. Windows are hidden through one byte of reasons
 * per child code, so that a cinematic, the world map, the layout and the player can hide the same
 * window independently.
 */
#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "client/pref/pref.h"
#include "download/download.h"
#include "engine/text/text.h"
#include "game/mission/missionclock.h"
#include "net/cli/gcapi.h"
#include "engine/sound/sndmain.h"
#include "base/file/file.h"
#include "game/chat/chatedit.h"
#include "ui/game/camera/gmcam.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/gmview_internal.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// There is one state and so one view at a time. Its frame is set in OnCreate and 0 again after
// OnDestroy; GmViewProc compares it with the message's frame.
GmViewState s_view{};

GmViewPlace DefaultPlace() {
    GmViewPlace place{};
    place.gameMap = true;
    return place;
}
// Never null: GmViewSetPlaceQuery puts DefaultPlace back when it is given null, so callers need no
// check.
GmViewPlace (*s_placeQuery)() = DefaultPlace;

constexpr uint32_t TRADE_PRESS_GRACE_MS = 7500;
constexpr uint32_t VIEW_MOUSE_FLAGS = 47;
constexpr uint32_t PREF_FLAG_CLICK_INTERACTS = 21;
constexpr uint32_t PREF_FLAG_CLICK_WALKS = 23;
constexpr uint32_t PREF_FLAG_ALL_NAMES = 89;
constexpr uint32_t PREF_FLAG_FOE_NAMES = 90;
constexpr uint32_t LEAVE_SOUND_FILE = 265626;
constexpr uint32_t LEAVE_SOUND_FLAGS = 65;
constexpr int32_t CONTROL_ERROR_POPUP = 4;
constexpr int32_t CONTROL_SCORE_SUMMARY = 100;
constexpr float ERROR_FADE_SECONDS = 1.5f;
constexpr float SCORE_SUMMARY_WIDTH_SHARE = 0.4f;
constexpr float SCORE_SUMMARY_BOTTOM = 95.0f;
constexpr float SCORE_SUMMARY_CINEMATIC_LIFT = 100.0f;

// Exact comparison, in which a NaN equals nothing, not even itself: a camera at NaN never counts
// as unchanged.
bool Same(const CVector3& a, const CVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Finite(const CVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void OnCreate(const FrameMsgHdr* hdr, const void* msg) {
    // The Game frame passes the game-start flags word itself.
    uintptr_t startWord = 0;
    if (msg)
        std::memcpy(&startWord, msg, sizeof(startWord));
    uint32_t startFlags = static_cast<uint32_t>(startWord);
    // Comes before everything that sets flags or show types, since it wipes what the previous view
    // left. With the frame set right after it, messages that arrive while the children are being
    // made already count as the live view's.
    s_view = GmViewState{};
    s_view.frame = hdr->frameId;
    // Set back by 7500 ms, so that the unsigned difference between now and this time is a full
    // grace period from the start. That holds even when the clock is still below 7500 and the
    // subtraction wraps.
    s_view.lastTradePressMs = TimeGetMs() - TRADE_PRESS_GRACE_MS;
    s_view.place = s_placeQuery();
    // A usable value until the camera reports one; GmViewCameraSetup asserts that it is not 0.
    s_view.fov = 1.0f;
    FrameSetAlwaysInput(hdr->frameId, 0);
    if (s_view.place.missionFlags & 0x20000 && s_view.place.gameMap)
        s_view.flags |= GM_VIEW_FLAG_MODEL_LIST;
    // The preferences say what a click may do while the flags say what it may not, so a preference
    // that is off sets its flag.
    if (!PrefGetFlag(PREF_FLAG_CLICK_INTERACTS))
        s_view.flags |= GM_VIEW_FLAG_NO_CLICK_INTERACT;
    if (!PrefGetFlag(PREF_FLAG_CLICK_WALKS))
        s_view.flags |= GM_VIEW_FLAG_NO_CLICK_WALK;
    // The reset forgets the agent: the camera starts clean on the
    // controlled agent.
    GmCamReset();
    GmCamSetAgent(s_view.place.controlledAgent);
    ASSERT_MSG(!FrameGetChild(hdr->frameId, GM_VIEW_CONTROL_PARTY_MAIN), "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");
    GmViewCreateHud(hdr->frameId, s_view.place);
    GmViewRestoreFloatingDialogs(hdr->frameId);
    FrameApplyForm(hdr->frameId, u"GmView");
    // Runs after the form, so that the window preferences have the last word on a place that both
    // of them set.
    GmViewPlaceCustomisable(hdr->frameId, s_view.place.observer);
    if (s_view.place.hideMapLabels)
        s_view.flags |= GM_VIEW_FLAG_NO_LABELS;
    uint32_t letterboxStyles = 128;
    if (startFlags & GM_VIEW_START_IN_CINEMATIC) {
        s_view.flags |= GM_VIEW_FLAG_LABELS_HELD | GM_VIEW_FLAG_HUD_CINEMATIC;
        // Hides by the cinematic reason alone: showing the windows again for that reason leaves
        // those hidden that have another reason.
        GmViewSetHudShown(hdr->frameId, GM_VIEW_SHOW_CINEMATIC, false);
        // 4224 is 128 + 4096: the usual style with one more bit, for a view that opens inside a
        // cinematic.
        letterboxStyles = 4224;
    } else {
        s_view.flags &= ~GM_VIEW_FLAG_LABELS_HELD;
        if (!(s_view.flags & GM_VIEW_FLAG_INTRO_MADE)) {
            s_view.flags |= GM_VIEW_FLAG_INTRO_MADE;
            FrameCreate(hdr->frameId, 0, 0, GmViewProcOrPlaceholder("GmMatchIntroProc"), 0, nullptr);
        }
    }
    if (PrefGetFlag(PREF_FLAG_ALL_NAMES))
        s_view.flags |= GM_VIEW_FLAG_ALL_NAMES;
    if (PrefGetFlag(PREF_FLAG_FOE_NAMES))
        s_view.flags |= GM_VIEW_FLAG_FOE_NAMES;
    FrameId letterbox = FrameCreate(hdr->frameId, letterboxStyles, GM_VIEW_CONTROL_LETTERBOX,
                                    GmViewProcOrPlaceholder("CinLetterboxProc"), 0, nullptr);
    if (letterbox)
        FrameSetPriority(letterbox, 5);
    // Subscribed only now, when the state, the camera and the children that the handlers work on
    // are in place.
    for (uint32_t msgId : {uint32_t(FRAME_MSG_UPDATE), uint32_t(FRAME_MSG_TICK), uint32_t(FRAME_MSG_RENDER),
                           uint32_t(FRAME_MSG_KEYMAP_CHANGED), UI_MSG_DIALOG_MOVED, UI_MSG_CUSTOMIZE_QUERY,
                           UI_MSG_PREF_WINDOW_CHANGED})
        FrameSubscribeMsg(hdr->frameId, msgId);
    FrameSetMouseFlags(hdr->frameId, VIEW_MOUSE_FLAGS, 0);
    GmViewInputCreate(hdr->frameId);
    GmViewNoticeCreate(hdr->frameId);
    // Whisper partners are recorded, and the names offered for completion
    // kept, only while a world is shown.
    ChatEditEnable();
}

// The frame is cleared last, because GmViewInputDestroy still needs it and the calls in between
// run for a live view. Width and height go to 0 so that GmViewGetSize reports no size without a
// view; the flags and show types stay until the next OnCreate.
void OnDestroy() {
    ChatEditDisable();
    GmViewNoticeDestroy();
    GmViewInputDestroy(s_view.frame);
    if (!s_view.place.observer) {
        char16_t path[3];
        FormatArchiveFileId(LEAVE_SOUND_FILE, path);
        SndPlay(path, LEAVE_SOUND_FLAGS);
    }
    GmViewDropWorldModels();
    GmCamReset();
    UiMsgShellReset reset{0, 0};
    FrameBroadcastMsg(UI_MSG_SHELL_RESET, &reset, nullptr);
    s_view.width = 0;
    s_view.height = 0;
    s_view.frame = 0;
}

void OnUpdate(const void* msg) {
    float elapsed = 0;
    if (msg)
        std::memcpy(&elapsed, msg, sizeof(elapsed));
    // While a world is shown the view, not the Root frame, drives the
    // per-frame work of the client's services: downloads land, the text
    // cache ages, and the client core's messages leave at the game
    // server's pace (without this, nothing the player does in the world
    // ever reaches the server).
    DownloadPoll();
    // Seconds become whole milliseconds, rounded by the added 0.5: 0.0166 gives 16.6 + 0.5 = 17.1,
    // so 17. Zero, negative, NaN and infinite times give 0, and the cap of 60 seconds keeps the
    // conversion within the range of the integer.
    TextUpdate(elapsed > 0 && std::isfinite(elapsed) ? uint32_t(std::min(elapsed, 60.0f) * 1000.0f + 0.5f) : 0);
    GcFlushMessages(MissionCliGetConfig("MsgQueueFlushMs", GC_FLUSH_INTERVAL_MS));
    CVector3 eye{};
    CVector3 target{};
    float fov = 0;
    GmCamUpdate(elapsed, &eye, &target, &fov);
    s_view.eye = eye;
    s_view.target = target;
    // From here on GmViewCameraSetup does its work; the transform itself follows with the next
    // message to this view.
    s_view.cameraKnown = true;
    // A field of view of 0 or one that is not finite is dropped and the last usable one stays.
    if (fov != 0.0f && std::isfinite(fov))
        s_view.fov = fov;
    if (const auto agentsCamera = GmViewGetWorldCalls().agentsCamera)
        agentsCamera(eye, target);
}

void OnTick(const void* msg) {
    FrameMsgTick tick{};
    if (msg)
        std::memcpy(&tick, msg, sizeof(tick));
    if (const auto agentsStep = GmViewGetWorldCalls().agentsStep)
        agentsStep(tick.smoothed);
    // Runs down by one for each smoothed second and stops at 0: 2.5 is 1.5 a second later, and 0.3
    // less 0.5 becomes 0.
    s_view.failedInteractions -= tick.smoothed;
    if (s_view.failedInteractions < 0)
        s_view.failedInteractions = 0;
}

void OnSize(FrameId view, const FrameMsgSize* size) {
    s_view.width = size->width;
    s_view.height = size->height;
    // Measured within 40% of the width and then centred: in a view 1000 wide the limit is 400, and
    // a summary that measures 300 starts at (1000 - 300) / 2 = 350.
    if (FrameId summary = FrameGetChild(view, CONTROL_SCORE_SUMMARY)) {
        FrameSize measured{};
        FrameMeasure(&measured, summary, {size->width * SCORE_SUMMARY_WIDTH_SHARE, size->height});
        // 95 normally, and 95 - 100 = -5 while the heads-up windows are in their cinematic state.
        float bottom = SCORE_SUMMARY_BOTTOM;
        if (s_view.flags & GM_VIEW_FLAG_HUD_CINEMATIC)
            bottom -= SCORE_SUMMARY_CINEMATIC_LIFT;
        FrameSetRectAnchored(summary, {(size->width - measured.width) / 2, bottom}, measured,
                             FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    }
    // Without a device the mode cannot be asked, and the full-screen form is used. The form is
    // applied again on each size message, so a change of mode that resizes the view also changes
    // the form.
    const bool windowed = GrDeviceIsCreated() && GrDeviceGetMode(nullptr) != 0;
    FrameApplyForm(view, windowed ? u"GmView-Windowed" : u"GmView-FullScreen");
}

void OnTimer(FrameId view, const FrameMsgTimer* timer) {
    if (timer->code == GM_VIEW_TIMER_ERROR_FADE) {
        if (FrameId popup = FrameGetChild(view, CONTROL_ERROR_POPUP))
            FrameFadeOpacity(popup, 1, 0, ERROR_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    } else if (timer->code == GM_VIEW_TIMER_WORLD_MAP) {
        GmViewOnWorldMapTimer(view);
    }
}

void OnMouseMove(const void* msg) {
    if (!msg)
        return;
    FrameMsgMouse mouse{};
    std::memcpy(&mouse, msg, sizeof(mouse));
    // A view frame has its cursor in -1..1 across the client area.
    s_view.cursor = {mouse.x, mouse.y};
    s_view.flags |= GM_VIEW_FLAG_CURSOR_KNOWN | GM_VIEW_FLAG_HOVER_PICK;
    // Taken from the button state that the move itself carries, so the flag follows a press or a
    // release with the next mouse move.
    if (mouse.buttonState & (FRAME_MOUSE_MASK_LEFT | FRAME_MOUSE_MASK_RIGHT | FRAME_MOUSE_MASK_MIDDLE))
        s_view.flags |= GM_VIEW_FLAG_HOVER_REDUCED;
    else
        s_view.flags &= ~GM_VIEW_FLAG_HOVER_REDUCED;
}

}  // namespace

void GmViewSetPlaceQuery(GmViewPlace (*query)()) { s_placeQuery = query ? query : DefaultPlace; }
// Asks the query again on each call, whereas s_view.place stays as it was when the view was made;
// the two can differ once the place changes.
GmViewPlace GmViewGetPlace() { return s_placeQuery(); }
GmViewState& GmViewGetState() { return s_view; }
uint32_t GmViewGetFlags() { return s_view.flags; }

void GmViewCameraSetup(FrameId view) {
    // Nothing to look through before the camera's first update.
    if (!s_view.cameraKnown)
        return;
    // This runs for nearly every message, so an unchanged camera ends here. setupDone is needed
    // because a first camera at the origin would equal the zeroed fields.
    if (s_view.setupDone && Same(s_view.setupEye, s_view.eye) && Same(s_view.setupTarget, s_view.target))
        return;
    ASSERT_MSG(s_view.fov != 0.0f, "fov != 0.0f");
    s_view.setupEye = s_view.eye;
    s_view.setupTarget = s_view.target;
    s_view.setupDone = true;
    (void)view;
    // Equal points give no direction to look in. The identity set below keeps the view transform
    // defined for such a camera.
    if (!Finite(s_view.eye) || !Finite(s_view.target) || Same(s_view.eye, s_view.target)) {
        if (GmViewFrustumLogDue())
            LogMsg(LOG_SEVERITY_ERROR, "Invalid frustum: Position = %f, %f, %f, Target = %f, %f, %f", s_view.eye.x,
                   s_view.eye.y, s_view.eye.z, s_view.target.x, s_view.target.y, s_view.target.z);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        return;
    }
    GrVector3 eye{s_view.eye.x, s_view.eye.y, s_view.eye.z};
    GrVector3 target{s_view.target.x, s_view.target.y, s_view.target.z};
    // Up is minus z: in this world z grows downwards.
    GrVector3 up{0, 0, -1};
    // A look-at composes with the current view: start from identity.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
}

// A true answer also records the camera as logged, so the caller must write the line then. Only
// the latest camera is kept: A, B and A again are due three times. Comparing bytes makes a NaN
// match itself, which Same would not.
bool GmViewFrustumLogDue() {
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (s_view.frustumLogged && same(s_view.loggedEye, s_view.eye) && same(s_view.loggedTarget, s_view.target) &&
        same(s_view.loggedFov, s_view.fov))
        return false;
    s_view.loggedEye = s_view.eye;
    s_view.loggedTarget = s_view.target;
    s_view.loggedFov = s_view.fov;
    s_view.frustumLogged = true;
    return true;
}

void GmViewGetSize(float* out) {
    out[0] = s_view.width;
    out[1] = s_view.height;
}

uint8_t GmViewGetShowTypes(int32_t controlCode) {
    ASSERT_MSG(controlCode >= 0 && controlCode < GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM,
               "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    return s_view.showTypes[controlCode];
}

// A set bit is a reason to hide, and the child shows only at 0. Hidden for reasons 0 and 3 the
// byte is 1 + 8 = 9; showing for reason 0 leaves 8, so the window stays hidden. The byte changes
// even when there is no such child, and the answer is then 0.
int32_t GmViewSetControlShown(FrameId view, int32_t controlCode, bool shown, uint32_t showType) {
    ASSERT_MSG(controlCode >= 0 && controlCode < GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM,
               "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    ASSERT_MSG(showType < GM_VIEW_SHOW_TYPES, "showType < SHOW_TYPES");
    uint8_t& types = s_view.showTypes[controlCode];
    if (shown)
        types = static_cast<uint8_t>(types & ~(1u << showType));
    else
        types = static_cast<uint8_t>(types | (1u << showType));
    FrameId child = FrameGetChild(view, controlCode);
    if (!child)
        return 0;
    return FrameShow(child, types == 0 ? 1 : 0);
}

void GmViewSetHudShown(FrameId view, uint32_t showType, bool shown) {
    // The wider range for a cinematic takes in codes 10, 132 and 133 as well. The other reasons
    // leave 133, the world map overlay, alone, so hiding the windows behind the map does not hide
    // the map.
    int32_t first = showType == GM_VIEW_SHOW_CINEMATIC ? 10 : 11;
    int32_t last = showType == GM_VIEW_SHOW_CINEMATIC ? 133 : 131;
    for (int32_t code = first; code <= last; ++code)
        GmViewSetControlShown(view, code, shown, showType);
    if (!s_view.place.observer)
        return;
    // Spawned party windows share code 134, which lies just past the show-type table, so they have
    // no byte of their own and follow the player bit of the main party window. The walk over all
    // children is needed because several can carry that code.
    bool partyShown = !(s_view.showTypes[GM_VIEW_CONTROL_PARTY_MAIN] & 1);
    for (FrameId child = FrameGetRelative(view, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(child, FRAME_REL_CHILD_NEXT, 0))
        if (FrameGetCode(child) == GM_VIEW_CONTROL_PARTY_SPAWNED)
            FrameShow(child, partyShown ? 1 : 0);
}

// Loops because several children can share one code; it ends when the lookup finds none.
void GmViewDestroyChildren(FrameId view, int32_t code) {
    while (FrameId child = FrameGetChild(view, code))
        FrameDestroy(child);
}

int32_t GmViewProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Destruction is left out, as there is nothing more to look at. The create message does not
    // get here either: the state takes this frame's id only in OnCreate.
    if (s_view.frame == hdr->frameId && hdr->msgId != FRAME_MSG_DESTROY)
        GmViewCameraSetup(hdr->frameId);
    if (int32_t result = 0; s_view.frame == hdr->frameId && GmViewInputMsg(hdr, msg, out, &result))
        return result;
    if (int32_t result = 0; s_view.frame == hdr->frameId && GmViewNoticeMsg(hdr, msg, out, &result))
        return result;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // The view draws the world in its own stage, before the windows.
        if (msg)
            *static_cast<FrameClassInitMsg*>(msg)->styles |= FRAME_STYLE_VIEW;
        break;
    case FRAME_MSG_CREATE:
        OnCreate(hdr, msg);
        break;
    case FRAME_MSG_DESTROY:
        OnDestroy();
        break;
    case FRAME_MSG_UPDATE:
        OnUpdate(msg);
        return 0;
    case FRAME_MSG_TICK:
        OnTick(msg);
        return 0;
    case FRAME_MSG_RENDER: {
        FrameMsgRender render{};
        if (msg)
            std::memcpy(&render, msg, sizeof(render));
        GmViewRenderWorld(render.elapsed);
        return 0;
    }
    case FRAME_MSG_DRAW:
        GmViewDrawWorld(hdr->frameId);
        return 0;
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(msg);
        break;
    case FRAME_MSG_SIZE:
        if (msg)
            OnSize(hdr->frameId, static_cast<const FrameMsgSize*>(msg));
        break;
    case FRAME_MSG_TIMER:
        if (msg)
            OnTimer(hdr->frameId, static_cast<const FrameMsgTimer*>(msg));
        return 0;
    case UI_MSG_CUSTOMIZE_QUERY:
        GmViewAnswerCustomizeQuery(hdr->frameId, s_view.place.observer, out);
        return 0;
    case UI_MSG_PREF_WINDOW_CHANGED:
        if (msg)
            GmViewPlaceCustomisableByPref(hdr->frameId, s_view.place.observer,
                                          static_cast<const PrefMsgWindow*>(msg)->pref);
        return 0;
    case FRAME_MSG_KEYMAP_CHANGED:
        GmViewRefreshDialogKeys(hdr->frameId);
        return 0;
    case UI_MSG_DIALOG_MOVED:
        if (msg)
            GmViewSaveDialogPlacement(hdr->frameId, static_cast<const UiMsgDialogMoved*>(msg)->frameId);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg && GmViewOnDialogNotify(hdr->frameId, static_cast<const FrameNotifyMsg*>(msg)))
            return 0;
        break;
    default:
        break;
    }
    // Reached by the cases that break, such as creation, size and mouse moves, so the base
    // procedure sees those too; the cases that return 0 end the message here.
    return FrameCallBaseProc(hdr, msg, out);
}
