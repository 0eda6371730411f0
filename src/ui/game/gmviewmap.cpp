// The world map overlay over the game view (child 133): it fades in over
// the world, and once fully shown the heads-up windows step aside; its user
// value says where it is (0 appearing, 1 disappearing, 2 fully shown).
#include "core/error/error.h"
#include "ui/game/gmview_internal.h"

namespace {

constexpr uint32_t OVERLAY_STYLES = 160;
constexpr float OVERLAY_FADE_SECONDS = 0.3f;
constexpr uint32_t OVERLAY_MSG_SHOWN = 70;

}  // namespace

// Does nothing when asked to show an overlay that is appearing or shown, or to hide one that does
// not exist. One that is fading out is reused.
void GmViewShowWorldMap(FrameId view, bool show) {
    GmViewState& state = GmViewGetState();
    FrameId overlay = FrameGetChild(view, GM_VIEW_CONTROL_WORLD_MAP);
    if (show) {
        if (!overlay) {
            overlay = FrameCreate(view, OVERLAY_STYLES, GM_VIEW_CONTROL_WORLD_MAP,
                                  GmViewProcOrPlaceholder("GmMapWorldProc"), state.place.ownWorld, nullptr);
            if (!overlay)
                return;
            FrameSetOpacity(overlay, 0);
        } else if (FrameGetUserData(overlay) != GM_VIEW_WORLD_MAP_HIDING) {
            return;
        }
        FrameSetUserData(overlay, GM_VIEW_WORLD_MAP_SHOWING);
        FrameFadeOpacity(overlay, 0, 1, OVERLAY_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        // The timer lasts as long as the fade, 0.3 seconds, and ends in GmViewOnWorldMapTimer. An
        // earlier one is dropped first so that it cannot fire before this fade is done.
        FrameKillTimer(view, GM_VIEW_TIMER_WORLD_MAP);
        FrameSetTimer(view, GM_VIEW_TIMER_WORLD_MAP, OVERLAY_FADE_SECONDS);
        FrameSendMsg(overlay, OVERLAY_MSG_SHOWN, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        return;
    }
    if (!overlay)
        return;
    const uint32_t value = FrameGetUserData(overlay);
    // Left running, the timer would mark an overlay on its way out as fully shown and take the
    // heads-up windows away.
    if (value == GM_VIEW_WORLD_MAP_SHOWING)
        FrameKillTimer(view, GM_VIEW_TIMER_WORLD_MAP);
    // The windows step aside only once the overlay is fully shown, so only then do they need
    // bringing back.
    if (value == GM_VIEW_WORLD_MAP_SHOWN) {
        state.flags &= ~GM_VIEW_FLAG_WORLD_MAP_FULL;
        GmViewSetHudShown(view, GM_VIEW_SHOW_WORLD_MAP, true);
    }
    FrameSendMsg(overlay, OVERLAY_MSG_SHOWN, nullptr, nullptr);
    FrameSetUserData(overlay, GM_VIEW_WORLD_MAP_HIDING);
    FrameFadeOpacity(overlay, 1, 0, OVERLAY_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
}

// An overlay that is fading out counts as hidden, so toggling in mid-fade brings it back, while
// one still appearing is sent away.
void GmViewToggleWorldMap(FrameId view) {
    const FrameId overlay = FrameGetChild(view, GM_VIEW_CONTROL_WORLD_MAP);
    GmViewShowWorldMap(view, !overlay || FrameGetUserData(overlay) == GM_VIEW_WORLD_MAP_HIDING);
}

void GmViewOnWorldMapTimer(FrameId view) {
    const FrameId overlay = FrameGetChild(view, GM_VIEW_CONTROL_WORLD_MAP);
    ASSERT_MSG(overlay, "worldMapFrameId");
    FrameSetUserData(overlay, GM_VIEW_WORLD_MAP_SHOWN);
    GmViewGetState().flags |= GM_VIEW_FLAG_WORLD_MAP_FULL;
    GmViewSetHudShown(view, GM_VIEW_SHOW_WORLD_MAP, false);
}
