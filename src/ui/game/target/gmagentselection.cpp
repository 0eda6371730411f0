// The target window: the status of the current target under the game's
// tooltip chrome, tinted with the target's team colour in a match, with a
// close button that clears the target. It shows only while the player chose
// the target; an automatic target alone leaves it hidden.
#include "engine/agentview/agentview.h"
#include "engine/controls/ctlbtn.h"
#include "game/mission/missioncli.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/target/gmtarget.h"
#include "ui/game/target/gmtarget_internal.h"
#include "ui/game/target/gmtargetworld.h"
#include "ui/uimsg.h"

#include <algorithm>

namespace {

// While the mission carries this flag, only foes are tinted.
constexpr uint32_t MISSION_FLAG_TEAM_TINT_FOES_ONLY = 0x20000;

UiClassArt s_closeArt{"s_imageList", 0, 7, 18, {16, 16}, {64, 16}, 293019, 3};
UiClassArt s_markerArt{"s_imageList", 2, 7, 18, {32, 32}, {128, 32}, 301080, 3};

// Read when a window is created, so a new class does not reach windows that already exist.
FrameProc s_chromeClass = UiCtlTipProc;

// Zero stands for no tint. It is the answer outside a game map, for a target that is not a valid
// character, for a target that is no foe while the mission tints foes only, and for one without a
// team.
uint32_t Tint(uint32_t target) {
    if (MissionCliGetMap() != MISSION_MAP_GAME || !AvValidate(target) || AvGetType(target) != AV_TYPE_CHARACTER)
        return 0;
    if ((MissionCliGetMissionFlags() & MISSION_FLAG_TEAM_TINT_FOES_ONLY) &&
        AvCharGetAllegiance(target) != AV_ALLEGIANCE_FOE)
        return 0;
    if (GmTargetTeamTokenIsNone(GmTargetTeamToken(target)))
        return 0;
    // The top byte is replaced by 0x80, about half opacity, so 0xFF3060C0 becomes 0x803060C0. Even
    // a black team colour therefore differs from the 0 that means no tint.
    return (GmTargetTeamColor(target) & 0x00FFFFFF) | 0x80000000;
}

// Brings the window in line with the current selection; run at creation and again on every
// selection message. The status is given the target even when the window stays hidden.
void Update(FrameId frame) {
    const uint32_t target = AvSelectGetTarget();
    const uint32_t manual = AvSelectGetManualTarget();
    const FrameId status = FrameGetChild(frame, AGENT_SELECTION_CHILD_STATUS);
    if (status)
        FrameSendMsg(status, AGENT_STATUS_MSG_SET_AGENT, UiMsgWord(target), nullptr);
    // The status handles the message right away, and the window may be gone afterwards.
    if (!FrameIsValid(frame))
        return;
    const bool shown = target && manual;
    if (shown) {
        if (status) {
            // A window already on screen flashes briefly from 0.65 to full opacity to mark the new
            // target; one that was hidden appears at full opacity at once. The question must come
            // before the loop below, which changes what is shown.
            if (FrameIsShown(status))
                FrameFadeOpacity(status, 0.65f, 1.0f, 0.25f, FRAME_FADE_FROM_SOURCE);
            else
                FrameFadeOpacity(status, 1.0f, 1.0f, 0.0f, FRAME_FADE_FROM_SOURCE);
        }
        if (FrameId chrome = FrameGetChild(frame, AGENT_SELECTION_CHILD_CHROME))
            FrameSendMsg(chrome, UI_TIP_MSG_SET_BACKGROUND, UiMsgWord(Tint(target)), nullptr);
    }
    // The children are hidden, not the window itself.
    for (int32_t code : {AGENT_SELECTION_CHILD_STATUS, AGENT_SELECTION_CHILD_CHROME, AGENT_SELECTION_CHILD_CLOSE}) {
        if (FrameId child = FrameGetChild(frame, code))
            FrameShow(child, shown);
    }
}

void Create(FrameId frame) {
    FrameSetMouseFlags(frame, 0, ~0u);
    FrameCreate(frame, AGENT_STATUS_STYLE_SHOW_HEALTH | 0x100, AGENT_SELECTION_CHILD_STATUS, GmAgentStatusProc, 0,
                nullptr);
    // The chrome covers the whole window, so it ranks below the close button, which gets the
    // higher priority.
    if (FrameId chrome = FrameCreate(frame, 128, AGENT_SELECTION_CHILD_CHROME, s_chromeClass, 0, nullptr))
        FrameSetPriority(chrome, -1);
    if (FrameId close = FrameCreate(frame, 256, AGENT_SELECTION_CHILD_CLOSE, GmAgentSelectionCloseProc, 0, nullptr))
        FrameSetPriority(close, 1);
    if (!FrameIsValid(frame))
        return;
    // The subscription reports later changes only, so a target chosen before the window existed
    // has to be picked up here.
    Update(frame);
    FrameSubscribeMsg(frame, UI_MSG_AGENT_SELECTION_CHANGED);
}

// Heights grow upwards, so top is the larger value. The chrome takes the full area; status and
// close button share the area inside its border, which in a 200 by 40 window is 7 to 193 across
// and 9 to 31 up.
void Layout(FrameId frame, const FrameMsgSize* size) {
    FrameRect margins{0, 0, size->width, size->height};
    if (FrameId chrome = FrameGetChild(frame, AGENT_SELECTION_CHILD_CHROME)) {
        // A copy, so that placing the chrome cannot use up the space meant for the other two.
        FrameRect all = margins;
        FramePlaceMargins(chrome, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &all, nullptr);
    }
    margins.left += 7;
    margins.right -= 7;
    margins.bottom += 9;
    margins.top -= 9;
    // In a window narrower than the two borders the edges would cross. They meet in the middle
    // instead: a width of 10 gives 7 and 3, and both become 5. The height is treated the same way.
    if (margins.right < margins.left)
        margins.left = margins.right = (margins.left + margins.right) / 2;
    if (margins.top < margins.bottom)
        margins.bottom = margins.top = (margins.bottom + margins.top) / 2;
    if (FrameId close = FrameGetChild(frame, AGENT_SELECTION_CHILD_CLOSE))
        FramePlaceMargins(close, 138, &margins, nullptr);
    if (FrameId status = FrameGetChild(frame, AGENT_SELECTION_CHILD_STATUS))
        FramePlaceMargins(status, 96, &margins, nullptr);
}

}  // namespace

int32_t GmAgentSelectionProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(frame);
        // Creation goes on to the base procedure as well, unlike the messages answered with a
        // return.
        break;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {0, 1, 0, 2};
        return 0;
    case FRAME_MSG_SIZE:
        Layout(frame, static_cast<const FrameMsgSize*>(msg));
        return 0;
    case FRAME_MSG_MEASURE: {
        // A fifth of the width, as far as the offered height allows: 250 wide asks for 50.
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = {measure->width, std::min(0.2f * measure->width, measure->height)};
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode == AGENT_SELECTION_CHILD_CLOSE && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Only the selection is changed here; the window hides through Update when the
            // selection message arrives.
            AvSelectSetTarget(0);
            return 0;
        }
        break;
    }
    case UI_MSG_AGENT_SELECTION_CHANGED:
        Update(frame);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// An ordinary button with its own picture: clicks and pushed state come from the button class,
// while painting and size are replaced here.
int32_t GmAgentSelectionCloseProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlBtnProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // The picture list belongs to the class, not to a single button. Painting relies on it, so
        // it has to be registered before the first paint.
        UiClassArtRegister(&s_closeArt);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_closeArt);
        return 0;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(msg);
        // Other paint passes are left to the button class.
        if (paint->first != 0)
            break;
        ASSERT_MSG(s_closeArt.list, "s_imageList");
        // Pushed wins over hovered, so a button held down under the mouse shows image 2.
        const uint32_t image = CtlBtnIsPushed(frame) ? 2 : FrameIsUnderMouse(frame) ? 1 : 0;
        FrameSetContentImage(frame, &paint->rect, s_closeArt.list, image, paint->layer, paint->model);
        return 0;
    }
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->size = {16, 16};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmAgentStatusMarkerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_markerArt);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_markerArt);
        return 0;
    case FRAME_MSG_PAINT_LAYERS: {
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        ASSERT_MSG(s_markerArt.list, "s_imageList");
        const FrameRect rect{0, 0, paint->width, paint->height};
        // Draws only when the lowest layer bit is asked for, stretching over the whole frame,
        // which asks for 24 by 24 when measured.
        if (paint->layers & 1)
            FrameSetContentImage(frame, &rect, s_markerArt.list, 1, 0, nullptr);
        return 0;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->size = {24, 24};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Null brings back the tooltip class. Call it before the target window is created, since Create
// reads the class only once.
void GmAgentSelectionSetChromeClass(FrameProc proc) { s_chromeClass = proc ? proc : UiCtlTipProc; }
