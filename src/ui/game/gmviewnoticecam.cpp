// The game view's answers to the camera and screen notices: effects,
// shakes, the flash of a hit and the orbit camera of a fallen player.
#include "base/file/file.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/agentview.h"
#include "engine/sound/sndmain.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmviewinput_internal.h"
#include "ui/game/gmviewnotice_internal.h"

#include <cmath>

namespace {

constexpr float SHAKE_FALLOFF = 0.0032f;
constexpr uint32_t ORBIT_SOUND_FLAGS = 65;
constexpr uint32_t ORBIT_SOUND_END = 265626;
constexpr uint32_t ORBIT_SOUND_START = 265625;
// Strengths at intensity 1. ScreenEffect scales levels, levelsScale, pulse and tint by the
// intensity, while the pulse's frequency and speed and the colour are used as they stand.
struct ScreenEffectRow {
    float levels, levelsScale, pulse, pulseFrequency, pulseSpeed, tint;
    uint8_t red, green, blue;
};
// Indexed directly by the notice's effect number, so the order of the rows is part of the
// message's meaning. Too many rows would not compile, but too few would leave zeroed rows at the
// end, so the constant and the table have to change together.
constexpr ScreenEffectRow SCREEN_EFFECTS[GM_VIEW_SCREEN_EFFECTS] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2.0f, 0.75f, 0, 92, 255},     {0.8f, 1.02f, 0.04f, 0.7576f, 1.0f, 0.0f, 255, 255, 255},
    {0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1.0f, 67, 149, 0},    {0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1.0f, 120, 120, 252},
    {0.8f, 1.02f, 0.04f, 1.2f, 2.0f, 1.0f, 28, 240, 248},     {0.9f, 1.04f, 0.04f, 0.7576f, 1.0f, 0.0f, 255, 255, 255},
    {0.7f, 1.04f, 0.02f, 1.6f, 1.0f, 0.75f, 18, 95, 237},     {0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1.0f, 67, 149, 0},
    {0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1.0f, 120, 120, 252},
};

const GmViewNoticeCalls& Calls() { return GmViewNotices(); }

// Tests the pointers first and calls postProcInitialized last, once it is known to be set. After a
// true result the callers use the five effect calls without checks of their own. walkCancelAutoRun
// is not covered, so Orbit tests it separately.
bool PostProcReady() {
    return Calls().postProcInitialized && Calls().postProcLevels && Calls().postProcTint && Calls().postProcPulse &&
           Calls().postProcFadeIn && Calls().postProcFadeOut && Calls().postProcInitialized();
}

// ---- Camera and screen
// --------------------------------------------------------

void ScreenEffect(const void* msg) {
    const auto effect = GmViewRead<UiMsgScreenEffect>(msg);
    if (!PostProcReady())
        return;
    if (effect.effect >= GM_VIEW_SCREEN_EFFECTS)
        return GmViewNoticeRefused("screen effect", UI_MSG_SCREEN_EFFECT, effect.effect);
    // Has to come before the test for zero: a NaN compares unequal to 0 and would spread into the
    // products below.
    if (!std::isfinite(effect.intensity))
        return GmViewNoticeRefused("screen effect intensity", UI_MSG_SCREEN_EFFECT, effect.effect);
    // Zero means switch off, and fades out whatever effect is showing; the effect number still has
    // to be in range to get here.
    if (effect.intensity == 0) {
        Calls().postProcFadeOut(1.0f);
        return;
    }
    float i = effect.intensity;
    // Squaring softens the weaker intensities of every effect but 0. Effect 1 at 0.5 gets i =
    // 0.25, so its levels are 0.8 * 0.25 = 0.2 and its scale 1 + 0.02 * 0.25 = 1.005.
    if (effect.effect != 0)
        i *= i;
    const ScreenEffectRow& row = SCREEN_EFFECTS[effect.effect];
    // Packs opaque alpha, red, green and blue from the top byte down: row 0 (0, 92, 255) gives
    // 0xFF005CFF.
    const uint32_t colour = 0xFF000000u | uint32_t(row.red) << 16 | uint32_t(row.green) << 8 | row.blue;
    Calls().postProcLevels(row.levels * i, 1 + (row.levelsScale - 1) * i);
    Calls().postProcTint(row.tint * i, colour, 1.0f);
    Calls().postProcPulse(row.pulse * i, row.pulseFrequency, row.pulseSpeed);
    Calls().postProcFadeIn(1.0f);
}

// Weakens the shake linearly with distance: amplitude 1 at 100 units leaves 0.68. A result of zero
// or less, a NaN or infinite value and a negative duration are dropped without a shake.
void ShakeFrom(float amplitude, float seconds, float distance) {
    const float scaled = amplitude - distance * SHAKE_FALLOFF;
    if (scaled > 0 && std::isfinite(scaled) && std::isfinite(seconds) && seconds >= 0)
        GmCamShake(scaled, seconds);
}

void ShakeFromAgent(const void* msg) {
    const auto pulse = GmViewRead<UiMsgAgentPulse>(msg);
    const uint32_t controlled = AvGetControlledAgent();
    // Both agents have to exist before their positions are read; if either is gone there is no
    // distance to measure and the shake is skipped.
    if (!controlled || !AvValidate(controlled) || !pulse.agentId || !AvValidate(pulse.agentId))
        return;
    float own[3]{}, source[3]{};
    AvGetPosition(own, controlled);
    AvGetPosition(source, pulse.agentId);
    const float dx = own[0] - source[0], dy = own[1] - source[1], dz = own[2] - source[2];
    ShakeFrom(pulse.a, pulse.b, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void ShakeFromPoint(const void* msg) {
    const auto shake = GmViewRead<UiMsgCameraShakeAt>(msg);
    const uint32_t controlled = AvGetControlledAgent();
    if (!controlled || !AvValidate(controlled))
        return;
    float own[3]{};
    AvGetPosition(own, controlled);
    // Only x and y count here, so height makes no difference, unlike the shake from an agent,
    // which measures in three dimensions.
    const float dx = own[0] - shake.x, dy = own[1] - shake.y;
    ShakeFrom(shake.amplitude, shake.seconds, std::sqrt(dx * dx + dy * dy));
}

void Orbit(bool on) {
    GmCamSetMode(GMCAM_REQUEST_ORBIT, on ? 1 : 0);
    if (!on && Calls().walkCancelAutoRun)
        Calls().walkCancelAutoRun();
    // The camera mode and auto-run are already dealt with at this point, so an observer still gets
    // those changes but neither the tint nor the sounds.
    if (GmViewInputObserving())
        return;
    if (on) {
        if (PostProcReady()) {
            Calls().postProcTint(0.4f, 0xFF000000u, 1.0f);
            Calls().postProcFadeIn(4.0f);
        }
        // Outside the readiness test, so the sound plays even when post-processing is unavailable.
        GmViewPlayFile(ORBIT_SOUND_START, ORBIT_SOUND_FLAGS);
    } else {
        if (PostProcReady())
            Calls().postProcFadeOut(1.0f);
        GmViewPlayFile(ORBIT_SOUND_END, ORBIT_SOUND_FLAGS);
    }
}

}  // namespace

// These ids have to match the cases of GmViewNoticeCameraMsg. The array is static, so the returned
// pointer stays valid; count is written unconditionally and can't be null.
const uint32_t* GmViewNoticeCameraIds(uint32_t* count) {
    static const uint32_t ids[] = {UI_MSG_AGENT_DAMAGE_TAKEN, UI_MSG_SCREEN_EFFECT,   UI_MSG_CAMERA_SHAKE,
                                   UI_MSG_AGENT_PULSE,        UI_MSG_CAMERA_SHAKE_AT, UI_MSG_AGENT_DOWN,
                                   UI_MSG_AGENT_RESURRECTED};
    *count = uint32_t(std::size(ids));
    return ids;
}

// Returns 1 for each id it knows, even when the handler refused or ignored the notice, and -1 for
// others.
int32_t GmViewNoticeCameraMsg(FrameId view, uint32_t msgId, const void* msg) {
    switch (msgId) {
    case UI_MSG_SCREEN_EFFECT:
        ScreenEffect(msg);
        return 1;
    case UI_MSG_AGENT_DAMAGE_TAKEN:
        // A flash over the whole screen that fades away on its own.
        if (FrameId overlay = FrameCreate(view, 128, GM_VIEW_CONTROL_OVERLAY, GmViewProcOrPlaceholder("GmOverlayProc"),
                                          reinterpret_cast<uintptr_t>(msg), nullptr)) {
            FrameSetPriority(overlay, 1);
            FrameFadeOpacity(overlay, 0.5f, 0, 0.25f, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
        }
        return 1;
    case UI_MSG_CAMERA_SHAKE: {
        const auto shake = GmViewRead<UiMsgCameraShake>(msg);
        // No distance applies, so the full amplitude is used, but the checks in ShakeFrom still
        // do.
        ShakeFrom(shake.amplitude, shake.seconds, 0);
        return 1;
    }
    case UI_MSG_AGENT_PULSE:
        ShakeFromAgent(msg);
        return 1;
    case UI_MSG_CAMERA_SHAKE_AT:
        ShakeFromPoint(msg);
        return 1;
    case UI_MSG_AGENT_DOWN:
        Orbit(true);
        return 1;
    case UI_MSG_AGENT_RESURRECTED:
        Orbit(false);
        return 1;
    default:
        return -1;
    }
}
