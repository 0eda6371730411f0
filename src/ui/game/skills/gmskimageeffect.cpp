// The skill image's overlays: plain marks, the recharge sweep with its
// blinking, the animation, the key label, the loading image, the white
// veil, the duration bar, the countdown clock and the requirement marks.
#include "base/rtl/log/log.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "base/file/file.h"
#include "engine/controls/ctlprogress.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlprogress.h"
#include "ui/game/skills/gmclock.h"
#include "ui/game/skills/gmskimage_internal.h"

#include <cmath>
#include <limits>

namespace {

// Bit n of a paint message's layers stands for layer n of the FrameSetContent calls, so LAYER5
// (0x20) goes with the 5 that CMarks passes when it draws its corner marks.
constexpr uint32_t LAYER0 = 0x1;
constexpr uint32_t LAYER5 = 0x20;
constexpr float ANIMATION_STEP = 0.0625f;
// Has to stay a power of two, because frame numbers are wrapped with & (ANIMATION_FRAMES - 1). At
// 0.0625 a step, the 16 frames take at least one second.
constexpr uint32_t ANIMATION_FRAMES = 16;
constexpr float BLINK_START = 4;
constexpr float BLINK_STEP_MIN = 0.0625f;
constexpr float BLINK_STEP_MAX = 1.0f / 3;

FrameRect ContentRect(const FrameMsgPaintLayers* content) { return {0, 0, content->width, content->height}; }

// A random animation frame and phase keep neighbouring icons out of step.
uint32_t RandomFrame() { return Random() & (ANIMATION_FRAMES - 1); }
// The cap keeps the phase below a whole step (at most 0.99 * 0.0625), so a new icon does not start
// with its step already used up.
float RandomPhase() { return std::fmin(RandomFloat(), 0.99f) * ANIMATION_STEP; }

// ---- Plain overlays: one image of a class-wide list over the whole icon.

struct PlainArt {
    UiClassArt art;
    uint32_t image;
};

// s_markA and s_markD name the same art number and sizes and differ in the image they draw, 3 here
// and 1 there.
PlainArt s_markA{{"sm_markAImageList", 0, 7, 410, {32, 32}, {64, 64}, 157942, 4}, 3};
PlainArt s_overlayB{{"sm_overlayBImageList", 2, 7, 384, {56, 56}, {64, 64}, 265557, 1}, 0};
PlainArt s_overlayC{{"sm_overlayCImageList", 21, 14, 0x100180, {64, 64}, {64, 64}, 144753, 1}, 0};
PlainArt s_markD{{"sm_markDImageList", 0, 7, 410, {32, 32}, {64, 64}, 157942, 4}, 1};
PlainArt s_warning{{"sm_warningImageList", 21, 14, 0x100180, {64, 64}, {64, 64}, 143776, 1}, 0};
PlainArt s_overlayE{{"sm_overlayEImageList", 2, 7, 410, {56, 56}, {64, 64}, 265562, 1}, 0};

// Serves the overlays that keep no state per frame: the caller's PlainArt takes the place of an
// object, so two frames of one class always draw the same image.
int32_t PlainProc(PlainArt* plain, const FrameMsgHdr* hdr, void* msg, void* out) {
    UiClassArt* arts[] = {&plain->art};
    // The class art sees every message first; one that it takes ends here and does not reach the
    // base procedure.
    if (UiClassArtHandle(hdr->msgId, arts, 1))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        return 0;
    case FRAME_MSG_PAINT_LAYERS: {
        const auto* content = static_cast<const FrameMsgPaintLayers*>(msg);
        if (content->layers & LAYER0) {
            const FrameRect rect = ContentRect(content);
            FrameSetContentImage(hdr->frameId, &rect, plain->art.list, plain->image, 0, nullptr);
        }
        return 0;
    }
    default: return FrameCallBaseProc(hdr, msg, out);
    }
}

// ---- The recharge sweep (overlay 1) and the animation (overlay 9).

UiClassArt s_rechargeArt{"sm_rechargeImageList", 15, 13, 394, {64, 64}, {256, 256}, 143772, ANIMATION_FRAMES};
UiClassArt s_animationArt{"sm_animationImageList", 21, 14, 0x100180, {64, 64}, {256, 256}, 143774,
                          ANIMATION_FRAMES};

// Advances a looping frame number from the tick messages and repaints layer 0 on each step. A
// derived class that overrides OnTimeStep has to call this one, as CRecharge does, or its image
// stands still.
class CAnimated : public CUiFrame {
public:
    void OnCreate(uintptr_t) override { FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK); }
    void OnDestroy() override { FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK); }
    void OnTimeStep(const FrameMsgTick* tick) override {
        m_time += tick->smoothed;
        // At most one frame is advanced per tick and the surplus time is dropped: a tick of 0.2
        // moves one frame, not three, so slow ticks slow the animation down instead of skipping
        // images.
        if (m_time >= ANIMATION_STEP) {
            m_frame = (m_frame + 1) & (ANIMATION_FRAMES - 1);
            m_time = 0;
            FrameInvalidateLayers(m_frameId, LAYER0);
        }
    }

    uint32_t m_frame = RandomFrame();
    float m_time = RandomPhase();
};

class CAnimation : public CAnimated {
public:
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!(content->layers & LAYER0))
            return;
        const FrameRect rect = ContentRect(content);
        FrameSetContentImage(m_frameId, &rect, s_animationArt.list, m_frame, 0, nullptr);
    }
};

// Combines two independent inputs: SetFraction sets the height of the sweep, which ticks never
// change, while SetTimer starts a countdown that only switches m_solid. Both meet in
// OnBuildContent, where m_solid hides the fraction.
class CRecharge : public CAnimated {
public:
    void SetFraction(float fraction) {
        // A value that is not finite counts as a full sweep. The test has to come before the
        // clamp, since fmax would turn a NaN into 0. So 2.5 gives 1, -1 gives 0 and NaN gives 1.
        fraction = std::isfinite(fraction) ? std::fmin(1.0f, std::fmax(0.0f, fraction)) : 1.0f;
        if (fraction == m_fraction)
            return;
        m_fraction = fraction;
        FrameInvalidateLayers(m_frameId, LAYER0);
    }
    void SetTimer(float seconds) {
        // NaN becomes 0, which the next tick treats as a timer that has run out. Infinity passes
        // through and stands for no timer.
        m_remaining = std::isnan(seconds) ? 0 : std::fmax(0.0f, seconds);
        // A long timer waits for the last 4 seconds before it blinks: 10 gives a first blink at 4.
        // A timer of 2 starts at 2, so it blinks on the first tick that takes time off it.
        m_nextBlink = std::fmin(m_remaining, BLINK_START);
        // Nothing is invalidated here; the next animation step repaints layer 0 and picks the new
        // state up.
        m_solid = 0;
    }
    void OnTimeStep(const FrameMsgTick* tick) override {
        CAnimated::OnTimeStep(tick);
        // Reached with 0 left, either because the timer ran out or because it was set to 0. In the
        // second case m_solid is still 0, so it is switched once here; later ticks then do nothing
        // more than animate.
        if (!(m_remaining > 0)) {
            if (m_remaining == 0 && !m_solid) {
                m_solid = 1;
                FrameInvalidateLayers(m_frameId, LAYER0);
            }
            return;
        }
        // Infinity minus a tick stays infinity, so an unset timer passes both tests below without
        // effect.
        m_remaining -= tick->smoothed;
        if (m_remaining <= 0) {
            m_remaining = 0;
            m_solid = 1;
            FrameInvalidateLayers(m_frameId, LAYER0);
            return;
        }
        // Each blink flips m_solid and sets the next one an eighth of the remaining time ahead,
        // within the two limits, so blinking speeds up. At 4 the eighth is 0.5 and is cut to 1/3;
        // at 1.6 it is 0.2, giving the next blink at 1.4; at 0.4 it is 0.05 and is raised to
        // 0.0625.
        if (m_remaining <= m_nextBlink) {
            m_solid ^= 1;
            const float step = std::fmin(std::fmax(m_remaining * 0.125f, BLINK_STEP_MIN), BLINK_STEP_MAX);
            m_nextBlink = std::fmax(0.0f, m_remaining - step);
            FrameInvalidateLayers(m_frameId, LAYER0);
        }
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!(content->layers & LAYER0))
            return;
        FramePoint texDims{}, texPos{};
        HGrMaterial material = FrameImageListGetImage(s_rechargeArt.list, m_frame, &texDims, &texPos);
        const float h = content->height, w = content->width;
        // Height of the sweep's upper part. With h = 64 and a fraction of 0.25 it is 16: the first
        // quad covers 0 to 48 and the second 48 to 64 with the top quarter of the image. When
        // solid it is 0, so the first quad fills the icon and the second has no height.
        const float e = m_solid ? 0 : h * m_fraction;
        // Frame coordinates grow upward: the sweep's upper part shows the
        // image's top fraction, the rest stretches its first row.
        HGrModel models[2] = {
            SkillImageCreateQuadModel({0, 0, w, h - e}, material, texPos, {texDims.x, 0}),
            SkillImageCreateQuadModel({0, h - e, w, h}, material, texPos, {texDims.x, m_fraction * texDims.y}),
        };
        // The frame is given the models before this function closes its own handles to them and to
        // the material.
        FrameSetContentModels(m_frameId, 2, models, 0);
        HandleClose(models[0]);
        HandleClose(models[1]);
        HandleClose(material);
    }

    float m_fraction = 1.0f;
    // Infinite until SetTimer is called, so a sweep that only gets a fraction animates without
    // blinking.
    float m_remaining = std::numeric_limits<float>::infinity();
    float m_nextBlink = 0;
    // 1 while the icon is drawn without the sweep's upper part. It flips with each blink and stays
    // 1 once the timer has run out.
    uint32_t m_solid = 0;
};

// The adrenaline timer only counts down while it is set: an infinite time
// never blinks.

// ---- The key label (overlay 6).

UiClassArt s_keyArt{"sm_keyImageList", 17, 7, 10, {24, 24}, {128, 128}, 143032, 22};

class CKey : public CUiFrame {
public:
    // Asks for 24 by 24 at most and shrinks with the space offered: a width of 18 gives 18.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        *measure->size = {std::fmin(measure->width, 24.0f), std::fmin(measure->height, 24.0f)};
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        // The index stays signed until the check below, because -1 means that the key has no image
        // and the label then draws nothing.
        const int32_t image = GmSkillKeyImage(m_key);
        if (!(content->layers & LAYER0) || image < 0)
            return;
        const FrameRect rect = ContentRect(content);
        FrameSetContentImage(m_frameId, &rect, s_keyArt.list, uint32_t(image), 0, nullptr);
    }
    // Written directly by GmSkillKeyProc, which also does the invalidating.
    uint32_t m_key = GM_SKILL_IMAGE_NO_KEY;
};

// ---- The loading image (overlay 7).

UiClassArt s_loadingArt{"sm_loadingImageList", 19, 7, 410, {56, 56}, {64, 64}, 257172, 1};
constexpr uint32_t LOADING_TIMER = 0;

// Covers the icon while its file is not in the archive yet: it looks for the file once per timer
// of one second and fades itself out when the file is there.
class CLoading : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERT_MSG(createParam, "m_pendingFileId");
        // The file number travels in the create parameter itself, not behind a pointer, so 0
        // cannot be a file and trips the assertion.
        m_pendingFileId = uint32_t(createParam);
        FrameSetTimer(m_frameId, LOADING_TIMER, 1.0f);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer->code != LOADING_TIMER)
            return;
        // The timer is set again only while the file is missing. Once it exists, the fade runs for
        // 1.5 seconds and its FRAME_FADE_DESTROY flag removes the frame, so nothing here destroys
        // it.
        if (ArchiveFileExists(nullptr, m_pendingFileId, 0))
            FrameFadeOpacity(m_frameId, 1.0f, 0.0f, 1.5f, FRAME_FADE_DESTROY);
        else
            FrameSetTimer(m_frameId, LOADING_TIMER, 1.0f);
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!(content->layers & LAYER0))
            return;
        const FrameRect rect = ContentRect(content);
        FrameSetContentImage(m_frameId, &rect, s_loadingArt.list, 0, 0, nullptr);
    }
    uint32_t m_pendingFileId = 0;
};

// ---- The white veil (overlay 4): the placeholder texture drawn into an
// empty list and tinted half-transparent white.

HFrameImageList s_veilList = nullptr;
constexpr uint32_t VEIL_TEXTURE = 122685;
constexpr uint32_t VEIL_COLOR = 0x80FFFFFF;

class CVeil : public CUiFrame {
public:
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!(content->layers & LAYER0))
            return;
        const FrameRect rect = ContentRect(content);
        HGrModel model = nullptr;
        // Unlike the other overlays this one asks for the model back, since the tint is applied to
        // the model after the image has been placed. The handle is closed here once the colour is
        // set.
        FrameSetContentImage(m_frameId, &rect, s_veilList, 0, 0, &model);
        const uint32_t color = VEIL_COLOR;
        if (model) {
            GrModelSetColor(model, &color);
            HandleClose(model);
        }
    }
};

// ---- The duration bar (overlay 3): a thin progress bar near the bottom.

constexpr uint32_t DURATION_BAR_STYLES = 256;
// The bar counts in whole units, so this is its resolution: one unit is a ten-thousandth of the
// duration.
constexpr uint32_t DURATION_MAX = 10000;

// Wraps a single progress bar, which is child 0 of this frame. The other methods look it up by
// that number instead of storing its id, so another child must not take the number 0.
class CDuration : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        const FrameId bar = FrameCreate(m_frameId, DURATION_BAR_STYLES, 0, UiCtlProgressThinProc, 0, nullptr);
        // Numbers travel in the message pointer itself, so the nullptr below sets the current
        // value to 0. SetTimes later reads this maximum back from the bar.
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, reinterpret_cast<void*>(uintptr_t(DURATION_MAX)), nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, nullptr, nullptr);
    }
    void OnLayout(const FrameMsgSize* size) override {
        const FrameId bar = FrameGetChild(m_frameId, 0);
        FrameSize measured{};
        // Only the measured height is used; the width comes from the icon.
        FrameMeasure(&measured, bar, {0, 0});
        const float scale = FrameGetPixelScale();
        // The bar takes 85% of the width and is centred: an icon 100 wide gives a bar of 85
        // starting at 7.5.
        const float width = 0.85f * size->width;
        const float x = size->width / 2 - width / 2;
        // Rounds 4% of the height down to a whole multiple of the pixel scale, which keeps the
        // bar's edge on the pixel grid. A height of 100 at scale 1.5 gives floor(2.67) * 1.5 = 3.
        const float y = std::floor(size->height * 0.04f / scale) * scale;
        FrameSetRect(bar, {x, y}, {width, measured.height});
    }
    void SetColor(const uint32_t* argb) {
        FrameSendMsg(FrameGetChild(m_frameId, 0), UI_CTL_PROGRESS_THIN_MSG_SET_COLOR, const_cast<uint32_t*>(argb),
                     nullptr);
    }
    // Sets a start value and a rate once and leaves the bar to run down by itself. With a total of
    // 20, 5 remaining and a maximum of 10000, the value is 2500 and the rate -500, which reaches 0
    // after 5.
    void SetTimes(const GmSkillImageTimes& times) {
        const FrameId bar = FrameGetChild(m_frameId, 0);
        // Has to be read before the new value is sent, because the flash below depends on what the
        // bar shows now.
        const uint32_t current = CtlProgressGetCurrent(bar);
        const uint32_t max = CtlProgressGetMax(bar);
        uint32_t value;
        float rate = 0;
        // An endless effect shows a full bar that does not move, as the rate stays 0. This test
        // has to come first, since the next branch turns down every remaining time that is not
        // finite.
        if (std::isinf(times.remaining) && times.remaining > 0) {
            value = max;
        } else if (!(times.total > 0) || !std::isfinite(times.total) || !std::isfinite(times.remaining)) {
            // The times are the server's: none that make sense empty the bar.
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, nullptr, nullptr);
            // The rate is cleared as well, or one set by an earlier call would stay in force.
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_RATE, &rate, nullptr);
            return;
        } else {
            // The clamp covers a remaining time above the total, which gives a full bar, and one
            // below 0, which gives an empty bar.
            const float ratio = std::fmin(1.0f, std::fmax(0.0f, times.remaining / times.total));
            value = uint32_t(std::floor(ratio * float(max)));
            rate = -(float(max) / times.total);
        }
        // Flashes only when the bar jumps up, as when an effect is renewed; an equal or lower
        // value is set quietly.
        if (current < value)
            FrameSendMsg(bar, UI_CTL_PROGRESS_THIN_MSG_FLASH, nullptr, nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_RATE, &rate, nullptr);
    }
};

// ---- The countdown clock (overlay 12).

class CClockOverlay : public CUiFrame {
public:
    // The model is built once over a unit square and stretched to the frame when painted, so a
    // change of size needs no new model. The object keeps the handle until OnDestroy.
    void OnCreate(uintptr_t) override { m_model = m_clock.SetRect({0, 0, 1, 1}); }
    void OnDestroy() override {
        // Needed for a clock that is destroyed before its time runs out, as only Tick unsubscribes
        // otherwise.
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
        if (m_model)
            HandleClose(m_model);
        m_model = nullptr;
    }
    // Starts or restarts the clock. A total of 30 with 12 remaining sets it to 18 elapsed.
    void Set(const GmSkillImageTimes& times) {
        float elapsed = times.total - times.remaining;
        // Two infinite times would subtract to NaN; the equality test catches them, and the
        // negated comparison also catches any other NaN. A remaining time above the total counts
        // as nothing elapsed.
        if (times.total == times.remaining || !(elapsed > 0))
            elapsed = 0;
        m_clock.SetTime(elapsed, times.total);
        // Subscribes on every call, because Tick has dropped the subscription if an earlier
        // countdown finished.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameInvalidateLayers(m_frameId, LAYER0);
    }
    // Called from the procedure, which touches nothing after it: the
    // parent destroys the overlay when told that the time ran out.
    void Tick(const FrameMsgTick* tick) {
        // A true result means that the clock is still running.
        if (m_clock.Advance(tick->smoothed))
            return;
        // Has to come before the notification, after which this frame and object may be gone.
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameNotifyParent(m_frameId, GM_SKILL_CLOCK_NOTIFY_DONE, 0, nullptr);
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!(content->layers & LAYER0) || !m_model)
            return;
        const GrVector3 scale{content->width, content->height, 1}, offset{0, 0, 0};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleTranslate(GR_TRANSFORM_WORLD, &scale, &offset);
        // Has to stand between the push and the pop, while the world transform holds the scale
        // from the unit square to the frame's size.
        GrModelSetTransform(m_model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        FrameSetContentModels(m_frameId, 1, &m_model, 0);
    }

    GmClock m_clock{0};
    HGrModel m_model = nullptr;
};

// ---- The requirement marks (overlay 13).

UiClassArt s_providedArt{"sm_providedComboLinkImageList", 0, 7, 410, {32, 32}, {128, 64}, 164476, 6};
UiClassArt s_requiredArt{"sm_requiredComboLinkImageList", 0, 7, 410, {32, 32}, {128, 64}, 164477, 6};
UiClassArt s_weaponArt{"sm_requiredWeaponTypeImageList", 19, 7, 410, {21, 64}, {128, 128}, 158160, 9};
UiClassArt s_failedArt{"sm_requirementsFailedImageList", 0, 7, 410, {56, 56}, {64, 64}, 158162, 1};

// These tables turn a mark's value into its image in the list: provided link 0 draws image 3, for
// example. The NONE constants are the only bound on the first two lookups, so they must not exceed
// the table lengths of 6 and 9.
constexpr uint32_t s_providedImage[6] = {3, 0, 1, 2, 4, 5};
constexpr uint32_t s_weaponImage[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
constexpr uint32_t s_comboImage[5] = {3, 0, 1, 2, 4};

// Draws on two layers: the image for failed requirements over the whole icon on layer 0, and the
// small marks on layer 5.
class CMarks : public CUiFrame {
public:
    // out = 0 when nothing changed.
    int32_t Set(GmSkillMarks marks) {
        // The index comes from the skill table's words: one past the
        // weapon marks draws none.
        if (marks.weapon > GM_SKILL_WEAPON_NONE)
            marks.weapon = GM_SKILL_WEAPON_NONE;
        // Clamping before the comparison below makes any two values out of range equal, so going
        // from one to the other causes no repaint.
        if (marks.providedLink > GM_SKILL_PROVIDED_LINK_NONE)
            marks.providedLink = GM_SKILL_PROVIDED_LINK_NONE;
        if (marks.combo > GM_SKILL_COMBO_NONE)
            marks.combo = GM_SKILL_COMBO_NONE;
        if (marks.providedLink == m_marks.providedLink && marks.combo == m_marks.combo &&
            marks.weapon == m_marks.weapon && marks.failed == m_marks.failed)
            return 0;
        m_marks = marks;
        // Invalidates the whole frame, not one layer, since the marks are spread over layers 0 and
        // 5.
        FrameInvalidate(m_frameId);
        return 1;
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        const FrameRect rect = ContentRect(content);
        if ((content->layers & LAYER0) && m_marks.failed)
            FrameSetContentImage(m_frameId, &rect, s_failedArt.list, 0, 0, nullptr);
        // The two layers are tested separately because a paint may ask for either one alone.
        if (!(content->layers & LAYER5))
            return;
        const float w = content->width, h = content->height;
        ASSERT_MSG(w > 0 && h > 0, "rect.IsValid()");
        if (m_marks.providedLink < GM_SKILL_PROVIDED_LINK_NONE) {
            // Four sevenths of the icon at the lower right: a 56 by 56 icon gives 24 to 56 across
            // and 0 to 32 up, which is the 32 by 32 size of the art.
            const FrameRect corner{w - 4 * w / 7, 0, w, 4 * h / 7};
            FrameSetContentImage(m_frameId, &corner, s_providedArt.list, s_providedImage[m_marks.providedLink], 5,
                                 nullptr);
        }
        // The weapon mark and the combo mark share the lower left corner, so the weapon wins when
        // both are set. On a 56 by 56 icon its rectangle is 21 by 64, the size of its art.
        if (m_marks.weapon < GM_SKILL_WEAPON_NONE) {
            // Frame coordinates grow upward: the mark stands on the bottom
            // edge and reaches above the icon.
            const FrameRect side{0, 0, 3 * w / 8, 8 * h / 7};
            FrameSetContentImage(m_frameId, &side, s_weaponArt.list, s_weaponImage[m_marks.weapon], 5, nullptr);
        } else if (m_marks.combo < 5) {
            const FrameRect corner{0, 0, 4 * w / 7, 4 * h / 7};
            FrameSetContentImage(m_frameId, &corner, s_requiredArt.list, s_comboImage[m_marks.combo], 5, nullptr);
        }
    }

    // Starts with no small marks but with failed set to 1, so the failed image shows until a Set
    // clears it.
    GmSkillMarks m_marks{GM_SKILL_PROVIDED_LINK_NONE, GM_SKILL_COMBO_NONE, GM_SKILL_WEAPON_NONE, 1};
};

// The procedures' common tail: no look of their own, the object last.
template <class T>
int32_t ObjectProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Paint messages stop here; everything else goes to the object of type T that belongs to the
    // frame. Procedures handle their own messages before they call this.
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return UiCtlInstance<T>::Proc(hdr, msg, out);
}

}  // namespace

// Maps a key number to one of the 22 images of s_keyArt, or to -1 for none. 49 to 57 and 96 to 104
// both give 0 to 8, 48 and 95 give 9, and 32 to 43 give 10 to 21; 44, for instance, has no image.
int32_t GmSkillKeyImage(uint32_t key) {
    if (key >= 49 && key <= 57)
        return int32_t(key - 49);
    if (key >= 96 && key <= 104)
        return int32_t(key - 96);
    if (key >= 32 && key <= 43)
        return int32_t(key - 22);
    if (key == 48 || key == 95)
        return 9;
    return -1;
}

// A procedure has no argument to say which art it draws, so each plain overlay has its own one,
// which binds PlainProc to its PlainArt.
int32_t GmSkillMarkAProc(const FrameMsgHdr* hdr, void* msg, void* out) { return PlainProc(&s_markA, hdr, msg, out); }
int32_t GmSkillOverlayBProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return PlainProc(&s_overlayB, hdr, msg, out);
}
int32_t GmSkillOverlayCProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return PlainProc(&s_overlayC, hdr, msg, out);
}
int32_t GmSkillMarkDProc(const FrameMsgHdr* hdr, void* msg, void* out) { return PlainProc(&s_markD, hdr, msg, out); }
int32_t GmSkillWarningProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return PlainProc(&s_warning, hdr, msg, out);
}
int32_t GmSkillOverlayEProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return PlainProc(&s_overlayE, hdr, msg, out);
}

int32_t GmSkillRechargeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    UiClassArt* arts[] = {&s_rechargeArt};
    if (UiClassArtHandle(hdr->msgId, arts, 1))
        return 0;
    switch (hdr->msgId) {
    // Both set messages carry a pointer to a float that must not be null: the fraction here, the
    // seconds in the next one.
    case GM_SKILL_OVERLAY_MSG_SET:
        UiCtlInstance<CRecharge>::Ptr(hdr)->SetFraction(*static_cast<const float*>(msg));
        return 0;
    case GM_SKILL_OVERLAY_MSG_SET2:
        UiCtlInstance<CRecharge>::Ptr(hdr)->SetTimer(*static_cast<const float*>(msg));
        return 0;
    // Copies the whole sweep state, including the animation frame, into the caller's structure, so
    // out has to point to one.
    case GM_SKILL_RECHARGE_MSG_GET: {
        const CRecharge* r = UiCtlInstance<CRecharge>::Ptr(hdr);
        *static_cast<GmSkillRechargeState*>(out) = {r->m_fraction, r->m_frame, r->m_remaining, r->m_nextBlink,
                                                    r->m_solid};
        return 0;
    }
    default: return ObjectProc<CRecharge>(hdr, msg, out);
    }
}

int32_t GmSkillAnimationProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    UiClassArt* arts[] = {&s_animationArt};
    if (UiClassArtHandle(hdr->msgId, arts, 1))
        return 0;
    return ObjectProc<CAnimation>(hdr, msg, out);
}

int32_t GmSkillKeyProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    UiClassArt* arts[] = {&s_keyArt};
    if (UiClassArtHandle(hdr->msgId, arts, 1))
        return 0;
    if (hdr->msgId == GM_SKILL_OVERLAY_MSG_SET) {
        // The key number is the message pointer's own value and is not dereferenced.
        // GM_SKILL_IMAGE_NO_KEY itself is allowed and clears the label.
        const uint32_t key = uint32_t(reinterpret_cast<uintptr_t>(msg));
        ASSERT_MSG(key < GM_SKILL_IMAGE_NO_KEY + 1, "key < KEYS + 1");
        CKey* label = UiCtlInstance<CKey>::Ptr(hdr);
        if (label->m_key != key) {
            label->m_key = key;
            FrameInvalidate(hdr->frameId);
        }
        return 0;
    }
    return ObjectProc<CKey>(hdr, msg, out);
}

int32_t GmSkillLoadingProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    UiClassArt* arts[] = {&s_loadingArt};
    if (UiClassArtHandle(hdr->msgId, arts, 1))
        return 0;
    return ObjectProc<CLoading>(hdr, msg, out);
}

// The list is drawn at run time instead of coming from a UiClassArt, so this procedure creates and
// closes it itself on the class messages. All veil frames share it.
int32_t GmSkillVeilProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_REGISTER) {
        ASSERT_MSG(!s_veilList, "!sm_veilImageList");
        s_veilList = FrameImageListCreateEmpty(15, 7, 410, {56, 56});
        // The first index of the new list, which CVeil draws as image 0.
        const uint32_t index = FrameImageListAllocIndex(s_veilList);
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(VEIL_TEXTURE), 16);
        FrameImageListDraw(s_veilList, index, texture, {0, 0}, 0, 0);
        HandleClose(texture);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_UNREGISTER) {
        ASSERT_MSG(s_veilList, "sm_veilImageList");
        HandleClose(s_veilList);
        // Cleared so that the assertion holds if the class is registered again.
        s_veilList = nullptr;
        return 0;
    }
    return ObjectProc<CVeil>(hdr, msg, out);
}

int32_t GmSkillDurationProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case GM_SKILL_OVERLAY_MSG_SET:
        UiCtlInstance<CDuration>::Ptr(hdr)->SetColor(static_cast<const uint32_t*>(msg));
        return 0;
    case GM_SKILL_OVERLAY_MSG_SET2:
        UiCtlInstance<CDuration>::Ptr(hdr)->SetTimes(*static_cast<const GmSkillImageTimes*>(msg));
        return 0;
    default: return ObjectProc<CDuration>(hdr, msg, out);
    }
}

int32_t GmSkillClockProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == GM_SKILL_OVERLAY_MSG_SET) {
        UiCtlInstance<CClockOverlay>::Ptr(hdr)->Set(*static_cast<const GmSkillImageTimes*>(msg));
        return 0;
    }
    // Ticks are handled here and do not go on to ObjectProc, because Tick may end with the object
    // destroyed. A tick that finds no object in the frame's slot is dropped.
    if (hdr->msgId == FRAME_MSG_TICK) {
        if (hdr->param && *hdr->param)
            UiCtlInstance<CClockOverlay>::Ptr(hdr)->Tick(static_cast<const FrameMsgTick*>(msg));
        return 0;
    }
    return ObjectProc<CClockOverlay>(hdr, msg, out);
}

int32_t GmSkillMarksProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    UiClassArt* arts[] = {&s_providedArt, &s_requiredArt, &s_weaponArt, &s_failedArt};
    // The count has to match the array above, or some of the lists would be left out.
    if (UiClassArtHandle(hdr->msgId, arts, 4))
        return 0;
    switch (hdr->msgId) {
    case GM_SKILL_MARKS_MSG_GET_FAILED:
        *static_cast<int32_t*>(out) = int32_t(UiCtlInstance<CMarks>::Ptr(hdr)->m_marks.failed);
        return 0;
    case GM_SKILL_OVERLAY_MSG_SET2: {
        const int32_t changed = UiCtlInstance<CMarks>::Ptr(hdr)->Set(*static_cast<const GmSkillMarks*>(msg));
        // The caller may pass a null out when it does not need to know whether anything changed.
        // The two get messages write to out without a test.
        if (out)
            *static_cast<int32_t*>(out) = changed;
        return 0;
    }
    case GM_SKILL_MARKS_MSG_GET:
        *static_cast<GmSkillMarks*>(out) = UiCtlInstance<CMarks>::Ptr(hdr)->m_marks;
        return 0;
    default: return ObjectProc<CMarks>(hdr, msg, out);
    }
}
