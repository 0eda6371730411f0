#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmview_internal.h"

#include <cmath>
#include <cstring>

namespace {

GmViewState s_view{};

GmViewPlace DefaultPlace() {
    GmViewPlace place{};
    place.gameMap = true;
    return place;
}
GmViewPlace (*s_placeQuery)() = DefaultPlace;

constexpr uint32_t TRADE_PRESS_GRACE_MS = 7500;
constexpr float FAR_PLANE = 48000.0f;

bool Same(const CVector3& a, const CVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Finite(const CVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void OnCreate(const FrameMsgHdr* hdr, const void* msg) {
    // The Game frame passes the game-start flags word itself.
    uintptr_t startWord = 0;
    if (msg)
        std::memcpy(&startWord, msg, sizeof(startWord));
    uint32_t startFlags = static_cast<uint32_t>(startWord);
    s_view = GmViewState{};
    s_view.frame = hdr->frameId;
    s_view.lastTradePressMs = TimeGetMs() - TRADE_PRESS_GRACE_MS;
    s_view.place = s_placeQuery();
    s_view.fov = 1.0f;
    FrameSetAlwaysInput(hdr->frameId, 0);
    if (s_view.place.missionFlags & 0x20000 && s_view.place.gameMap)
        s_view.flags |= GM_VIEW_FLAG_MODEL_LIST;
    GmCamSetAgent(s_view.place.controlledAgent);
    GmCamReset();
    ASSERT_MSG(!FrameGetChild(hdr->frameId, GM_VIEW_CONTROL_PARTY_MAIN), "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");
    GmViewCreateHud(hdr->frameId, s_view.place);
    if (s_view.place.hideMapLabels)
        s_view.flags |= GM_VIEW_FLAG_NO_LABELS;
    uint32_t letterboxStyles = 128;
    if (startFlags & GM_VIEW_START_IN_CINEMATIC) {
        s_view.flags |= GM_VIEW_FLAG_LABELS_HELD | GM_VIEW_FLAG_HUD_CINEMATIC;
        GmViewSetHudShown(hdr->frameId, GM_VIEW_SHOW_CINEMATIC, false);
        letterboxStyles = 4224;
    } else {
        s_view.flags &= ~GM_VIEW_FLAG_LABELS_HELD;
        if (!(s_view.flags & GM_VIEW_FLAG_INTRO_MADE)) {
            s_view.flags |= GM_VIEW_FLAG_INTRO_MADE;
            FrameCreate(hdr->frameId, 0, 0, GmViewProcOrPlaceholder("GmMatchIntroProc"), 0, nullptr);
        }
    }
    FrameId letterbox = FrameCreate(hdr->frameId, letterboxStyles, GM_VIEW_CONTROL_LETTERBOX,
                                    GmViewProcOrPlaceholder("CinLetterboxProc"), 0, nullptr);
    if (letterbox)
        FrameSetPriority(letterbox, 5);
    for (uint32_t msgId : {FRAME_MSG_UPDATE, FRAME_MSG_TICK, FRAME_MSG_RENDER})
        FrameSubscribeMsg(hdr->frameId, msgId);
}

void OnDestroy() {
    GmCamReset();
    s_view.width = 0;
    s_view.height = 0;
    s_view.frame = 0;
}

void OnUpdate(const void* msg) {
    float elapsed = 0;
    if (msg)
        std::memcpy(&elapsed, msg, sizeof(elapsed));
    CVector3 eye{};
    CVector3 target{};
    float fov = 0;
    GmCamUpdate(elapsed, &eye, &target, &fov);
    s_view.eye = eye;
    s_view.target = target;
    s_view.cameraKnown = true;
    if (fov != 0.0f && std::isfinite(fov))
        s_view.fov = fov;
}

void OnTick(const void* msg) {
    FrameMsgTick tick{};
    if (msg)
        std::memcpy(&tick, msg, sizeof(tick));
    s_view.failedInteractions -= tick.smoothed;
    if (s_view.failedInteractions < 0)
        s_view.failedInteractions = 0;
}

void OnRender() {
    GmViewCameraSetup(s_view.frame);
    ++s_view.frameCounter;
}

}  // namespace

void GmViewSetPlaceQuery(GmViewPlace (*query)()) { s_placeQuery = query ? query : DefaultPlace; }
GmViewPlace GmViewGetPlace() { return s_placeQuery(); }
GmViewState& GmViewGetState() { return s_view; }
uint32_t GmViewGetFlags() { return s_view.flags; }

void GmViewCameraSetup(FrameId view) {
    // Nothing to look through before the camera's first update.
    if (!s_view.cameraKnown)
        return;
    if (s_view.setupDone && Same(s_view.setupEye, s_view.eye) && Same(s_view.setupTarget, s_view.target))
        return;
    ASSERT_MSG(s_view.fov != 0.0f, "fov != 0.0f");
    s_view.setupEye = s_view.eye;
    s_view.setupTarget = s_view.target;
    s_view.setupDone = true;
    (void)view;
    if (!Finite(s_view.eye) || !Finite(s_view.target) || Same(s_view.eye, s_view.target)) {
        LogMsg(LOG_SEVERITY_ERROR, "Invalid frustum: Position = %f, %f, %f, Target = %f, %f, %f", s_view.eye.x,
               s_view.eye.y, s_view.eye.z, s_view.target.x, s_view.target.y, s_view.target.z);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        return;
    }
    GrVector3 eye{s_view.eye.x, s_view.eye.y, s_view.eye.z};
    GrVector3 target{s_view.target.x, s_view.target.y, s_view.target.z};
    GrVector3 up{0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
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
    int32_t first = showType == GM_VIEW_SHOW_CINEMATIC ? 10 : 11;
    int32_t last = showType == GM_VIEW_SHOW_CINEMATIC ? 133 : 131;
    for (int32_t code = first; code <= last; ++code)
        GmViewSetControlShown(view, code, shown, showType);
    if (!s_view.place.observer)
        return;
    bool partyShown = !(s_view.showTypes[GM_VIEW_CONTROL_PARTY_MAIN] & 1);
    for (FrameId child = FrameGetRelative(view, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(child, FRAME_REL_CHILD_NEXT, 0))
        if (FrameGetCode(child) == GM_VIEW_CONTROL_PARTY_SPAWNED)
            FrameShow(child, partyShown ? 1 : 0);
}

void GmViewDestroyChildren(FrameId view, int32_t code) {
    while (FrameId child = FrameGetChild(view, code))
        FrameDestroy(child);
}

int32_t GmViewProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (s_view.frame == hdr->frameId && hdr->msgId != FRAME_MSG_DESTROY)
        GmViewCameraSetup(hdr->frameId);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        if (out)
            *static_cast<uint32_t*>(out) |= 0x40;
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
    case FRAME_MSG_RENDER:
        OnRender();
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
