// Post-processing: the effect values that callers set, moved towards their
// targets by springs once a frame, and the frame drawn either straight to
// the screen or through the passes (mdlpostpass.h).
#include "base/rtl/mem/array.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/post/mdlpostpass.h"
#include "engine/model/post/mdlpostspring.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

// Keeps one global set of effect values and draws a frame with them. Setters write spring targets
// and base values; PostProcUpdate steps the springs, blends the set values with their bases by a
// common fade weight and decides which effects count as on. PostProcRender reads those results, so
// an update belongs before each frame. With no effect left after the device checks, the models go
// straight to the device; otherwise they run through the targets and passes of mdlpostpass.cpp.
// PostProcInit has to come first for a pass to be drawn, since it opens the mask the effects go
// through.
constexpr float THRESHOLD = 1.0f / 512;
// Bits of setFlags: which values a caller has set since the last reset or finished fade-out. They
// are not interchangeable with the EFFECT bits below, as 2 means distortion here and overlay
// there.
constexpr uint32_t SET_BLUR = 1, SET_DISTORTION = 2, SET_MOTION = 4, SET_TINT = 8;
constexpr uint32_t EFFECT_BLOOM = 1, EFFECT_OVERLAY = 2, EFFECT_MOTION = 4, EFFECT_TINT = 8;
constexpr uint32_t CAPS_NEEDED = GR_CAPS_RENDER_TARGET | GR_CAPS_NONPOW2;
constexpr uint32_t MIN_VIDEO_MEMORY = 0x2000000;
// One bit per target index, 1 << index: 2, 4 and 8 ask for targets 1, 2 and 3.
constexpr uint32_t WANTED_TARGETS = 0x2 | 0x4 | 0x8;

// For most effects there is a spring with the value callers set, a Base used at weight 0 and an
// Out that the update writes and the renderer reads. Distortion has neither Base nor Out; its
// spring is read directly while drawing.
struct CPostProc {
    TPostSpring<1> weight;
    TPostSpring<1> blur;
    float blurBase = 0;
    TPostSpring<3> distortion;
    // The distortion's speed summed over time; it is handed to the distortion pass as its time.
    float phase = 0;
    TPostSpring<2> motion;
    float motionBase[2] = {0, 1};
    TPostSpring<2> tint;
    float tintBase[2] = {0, 1};
    TPostSpring<3> tintColor;
    float tintColorBase[3] = {1, 1, 1};
    uint32_t setFlags = 0;
    float blurOut = 0;
    float motionOut[2] = {0, 1};
    float tintOut[2] = {0, 1};
    float colorOut[3] = {1, 1, 1};
    uint32_t effects = 0;
    // Mask over the effects, all ones or 0: a device that fails the checks in PostProcInit loses
    // every effect bit at once.
    uint32_t allowed = 0;
    bool initialized = false;
    bool bloomAddSmooth = false;
    // Owned here. Null until a frame first needs it, closed in PostProcShutdown.
    HGrModel fadeOverlay = nullptr;
};

CPostProc s_post;

// Clearing setFlags makes the next setter of each effect seed its spring again. The outputs and
// the effect bits keep their old values until the next PostProcUpdate.
void ResetValues() {
    s_post.weight.current[0] = s_post.weight.target[0] = 0;
    s_post.blurBase = 0;
    s_post.bloomAddSmooth = false;
    s_post.setFlags = 0;
    s_post.motionBase[0] = 0;
    s_post.motionBase[1] = 1;
    s_post.tintBase[0] = 0;
    s_post.tintBase[1] = 1;
    for (float& c : s_post.tintColorBase)
        c = 1;
}

// The top byte is ignored. 0xFFFF8000 gives 1, 128 / 255 = 0.502 and 0.
void ColorChannels(uint32_t argb, float* rgb) {
    rgb[0] = float(argb >> 16 & 0xFF) / 255.0f;
    rgb[1] = float(argb >> 8 & 0xFF) / 255.0f;
    rgb[2] = float(argb & 0xFF) / 255.0f;
}

// The grey quad drawn over the screen when no pass can run.
HGrModel FadeOverlay() {
    // Built at the first call and then reused, so the transforms below are written once per
    // overlay and not once per frame.
    if (s_post.fadeOverlay)
        return s_post.fadeOverlay;
    const uint32_t white = 0xFFFFFFFF;
    HGrTexture texture = GrTextureCreateSolid(&white);
    const uint32_t op = 14, flags = 26;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, GR_MATERIAL_OVERLAY_FLAGS, 15);
    HandleClose(texture);
    const GrRectF rect{0, 0, 1, 1};
    s_post.fadeOverlay = GrModelCreateQuad(&rect, 0, 1, material);
    HandleClose(material);
    // The projection spans the same 0 to 1 rectangle as the quad, which makes the quad fill the
    // view.
    const GrRect4 unit{0, 0, 1, 1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, &unit, 1);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(s_post.fadeOverlay, 0);
    GrModelSetView(s_post.fadeOverlay);
    return s_post.fadeOverlay;
}

void AppendFadeOverlay(TArray<HGrModel>* models) {
    HGrModel overlay = FadeOverlay();
    // Screen blending halves the strength: a blurOut of 1 gives 128 + 63 = 191 without it and 128
    // + 31 = 159 with it.
    const float f = s_post.bloomAddSmooth ? 0.125f : 0.25f;
    const float c = std::floor(128.0f + 255.0f * s_post.blurOut * f);
    // Clamped before the conversion, because turning a negative float into an unsigned integer is
    // undefined. The upper limit is reached at a blurOut of about 2 with the factor 0.25.
    const uint32_t byte = c >= 255.0f ? 255u : c <= 0.0f ? 0u : uint32_t(c);
    // Copies the byte into all four channels, alpha included: 0xBF becomes 0xBFBFBFBF.
    const uint32_t argb = byte * 0x01010101u;
    GrModelSetColor(overlay, &argb);
    // The overlay goes into the caller's own list, which is one entry longer after the frame.
    models->Add(overlay);
}

// Whether the frame draws into a texture instead of the back buffer.
bool DrawsIntoTexture() {
    HGrTexture target = GrDeviceGetRenderTarget(nullptr);
    if (!target)
        return false;
    // The query hands out a handle that has to be closed; here only its presence matters.
    HandleClose(target);
    return true;
}

// The bloom chain and one combine into the back buffer.
void BloomAndCombine(uint32_t e) {
    // The scene shrinks into quarter target A, then two rounds of a horizontal and a vertical blur
    // go A to B and back to A. The chain must end in A, since the combine passes read the bloom
    // from there. It also runs for a tint alone, as those combines take the same two sources.
    PostProcDownsample();
    PostProcBlur(POSTPROC_TARGET_QUARTER_A, POSTPROC_TARGET_QUARTER_B, false, 1);
    PostProcBlur(POSTPROC_TARGET_QUARTER_B, POSTPROC_TARGET_QUARTER_A, true, 1);
    PostProcBlur(POSTPROC_TARGET_QUARTER_A, POSTPROC_TARGET_QUARTER_B, false, 1);
    PostProcBlur(POSTPROC_TARGET_QUARTER_B, POSTPROC_TARGET_QUARTER_A, true, 1);
    // Distortion is looked up in setFlags because it has no effect bit. It therefore shows only
    // when bloom or tint has brought the frame here, and it takes precedence over the other
    // combines while still applying their tint values.
    if (s_post.setFlags & SET_DISTORTION) {
        // The amplitude alone is scaled by the fade weight, so the waves flatten out in a fade and
        // keep their frequency.
        PostProcCombineDistort(s_post.blurOut, s_post.tintOut, s_post.colorOut,
                               s_post.distortion.current[0] * s_post.weight.current[0], s_post.distortion.current[1],
                               s_post.phase);
    } else if (e & EFFECT_TINT) {
        ASSERT_MSG(!s_post.bloomAddSmooth, "!s_bloomAddSmooth");
        // With a tint amount of 0 the tint bit came from the saturation, and the cheaper set of
        // constants is enough.
        if (s_post.tintOut[0] > 0)
            PostProcCombineTint(s_post.blurOut, s_post.tintOut, s_post.colorOut);
        else
            PostProcCombineSaturation(s_post.blurOut, s_post.tintOut[1]);
    } else if (s_post.bloomAddSmooth) {
        PostProcCombineScreen(s_post.blurOut);
    } else {
        PostProcCombineAdd(s_post.blurOut);
    }
}

}  // namespace

void PostSpringStep(float smoothTime, float dt, float* current, float target, float* velocity) {
    // Written as a negation so that NaN lands here too. A smooth time of 0 would otherwise divide
    // by zero below.
    if (!(smoothTime > 0)) {
        *current = target;
        *velocity = 0;
        return;
    }
    // One step of a critically damped spring. With smoothTime 0.5, dt 1/60, current 0, target 1
    // and no velocity, omega is 4, x is 0.0667 and e is 0.9355; current becomes about 0.0021 and
    // velocity about 0.249.
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // Stands in for exp(-x). For x of 0 or more the divisor is at least 1 + x, so a value that
    // starts at rest does not pass its target even on a very long frame.
    const float e = 1.0f / (1.0f + x + x * x / 2 + x * x * x / 6);
    const float change = *current - target;
    // Taken from the old velocity, which the next statement overwrites before current is computed.
    const float temp = (*velocity + omega * change) * dt;
    *velocity = (*velocity - omega * temp) * e;
    *current = target + (change + temp) * e;
}

void PostProcInit() {
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    // Both needed bits must be present and the pixel program bit absent, along with at least 32 <<
    // 20 of video memory.
    const bool able = (caps & CAPS_NEEDED) == CAPS_NEEDED && !(caps & GR_CAPS_PIXEL_PROGRAMS) &&
                      GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY) >= MIN_VIDEO_MEMORY;
    s_post.allowed = able ? 0xFFFFFFFF : 0;
    if (able)
        PostProcPassesInit(WANTED_TARGETS);
    // Set on a device that is not able as well: it tells that init ran, not that passes can be
    // drawn.
    s_post.initialized = true;
}

void PostProcShutdown() {
    PostProcPassesRelease();
    ResetValues();
    s_post.allowed = 0;
    s_post.initialized = false;
    HandleCloseSafe(s_post.fadeOverlay);
    // Cleared so that FadeOverlay builds a new quad after the next init instead of returning a
    // closed handle.
    s_post.fadeOverlay = nullptr;
}

uint32_t PostProcIsInitialized() { return s_post.initialized ? 1 : 0; }

void PostProcReset() { ResetValues(); }

// The weight moves on from where it is, so a fade-in during a fade-out does not jump. With 0 the
// next update puts it at 1.
void PostProcFadeIn(float smoothTime) {
    s_post.weight.smoothTime = smoothTime;
    s_post.weight.target[0] = 1;
}

void PostProcFadeOut(float smoothTime) {
    if (smoothTime == 0) {
        // At once means at rest too: a velocity left over would carry the
        // weight off 0 again in the next update.
        s_post.weight.target[0] = s_post.weight.current[0] = s_post.weight.velocity[0] = 0;
        return;
    }
    s_post.weight.smoothTime = smoothTime;
    // The set values stay in force while the weight falls; PostProcUpdate drops them once it is at
    // or below THRESHOLD.
    s_post.weight.target[0] = 0;
}

void PostProcSetBlur(float amount) {
    s_post.blur.target[0] = amount;
    if (!(s_post.setFlags & SET_BLUR)) {
        // The first set after a reset starts at the base, so the blur grows out of what is already
        // shown. Later calls move the target and leave the spring running.
        s_post.blur.current[0] = s_post.blurBase;
        s_post.blur.velocity[0] = 0;
        s_post.setFlags |= SET_BLUR;
    }
}

void PostProcSetBlurBase(float amount, uint32_t smooth) {
    s_post.blurBase = amount;
    s_post.bloomAddSmooth = smooth != 0;
}

void PostProcSetDistortion(float amplitude, float frequency, float speed) {
    TPostSpring<3>& d = s_post.distortion;
    d.target[0] = amplitude;
    d.target[1] = frequency;
    d.target[2] = speed;
    if (!(s_post.setFlags & SET_DISTORTION)) {
        // Only the amplitude grows from 0. Frequency and speed begin at their targets, otherwise
        // the pattern would sweep through other wave lengths as it appears.
        d.current[0] = 0;
        d.current[1] = frequency;
        d.current[2] = speed;
        for (float& v : d.velocity)
            v = 0;
        s_post.phase = 0;
        s_post.setFlags |= SET_DISTORTION;
    }
}

void PostProcSetMotionBlur(float amount, float scale) {
    TPostSpring<2>& m = s_post.motion;
    m.target[0] = amount;
    m.target[1] = scale;
    // Seeded at the target, so the fade weight alone brings the effect in. A later change while
    // the flag is set is eased by the spring.
    if (!(s_post.setFlags & SET_MOTION)) {
        m.current[0] = amount;
        m.current[1] = scale;
        m.velocity[0] = m.velocity[1] = 0;
        s_post.setFlags |= SET_MOTION;
    }
}

void PostProcSetTint(float amount, uint32_t color, float saturation) {
    s_post.tint.target[0] = amount;
    s_post.tint.target[1] = saturation;
    ColorChannels(color, s_post.tintColor.target);
    if (!(s_post.setFlags & SET_TINT)) {
        for (uint32_t i = 0; i < 2; ++i) {
            s_post.tint.current[i] = s_post.tint.target[i];
            s_post.tint.velocity[i] = 0;
        }
        for (uint32_t i = 0; i < 3; ++i) {
            s_post.tintColor.current[i] = s_post.tintColor.target[i];
            s_post.tintColor.velocity[i] = 0;
        }
        s_post.setFlags |= SET_TINT;
    }
}

void PostProcSetTintBase(float amount, uint32_t color, float saturation) {
    s_post.tintBase[0] = amount;
    s_post.tintBase[1] = saturation;
    ColorChannels(color, s_post.tintColorBase);
}

void PostProcUpdate(float dt) {
    CPostProc& p = s_post;
    p.effects = 0;
    PostSpringStep(&p.weight, dt);
    const float w = p.weight.current[0];
    // Both tests are needed: a fade-in over 1 second has a weight near 0.0005 after its first 1/60
    // step, below THRESHOLD, and only its target of 1 tells it from a finished fade-out.
    if (w <= THRESHOLD && p.weight.target[0] <= 0) {
        p.blurOut = p.blurBase;
        for (uint32_t i = 0; i < 2; ++i) {
            p.motionOut[i] = p.motionBase[i];
            p.tintOut[i] = p.tintBase[i];
        }
        for (uint32_t i = 0; i < 3; ++i)
            p.colorOut[i] = p.tintColorBase[i];
        // Forgets the set values, so the next setter seeds its spring again instead of going on
        // from an old state.
        p.setFlags = 0;
    } else {
        PostSpringStep(&p.weight, dt);
        const float weight = p.weight.current[0];
        if (p.setFlags & SET_DISTORTION) {
            PostSpringStep(&p.distortion, dt);
            // Summing the current speed keeps the phase continuous when the speed changes; time
            // multiplied by speed would jump.
            p.phase += p.distortion.current[2] * dt;
        }
        if (p.setFlags & SET_BLUR) {
            PostSpringStep(&p.blur, dt);
            // With a base of 0.2, a spring at 0.6 and a weight of 0.5 the output is 0.4.
            p.blurOut = p.blurBase + (p.blur.current[0] - p.blurBase) * weight;
        } else {
            p.blurOut = p.blurBase;
        }
        if (p.setFlags & SET_MOTION) {
            PostSpringStep(&p.motion, dt);
            for (uint32_t i = 0; i < 2; ++i)
                p.motionOut[i] = p.motionBase[i] + (p.motion.current[i] - p.motionBase[i]) * weight;
        } else {
            for (uint32_t i = 0; i < 2; ++i)
                p.motionOut[i] = p.motionBase[i];
        }
        if (p.setFlags & SET_TINT) {
            PostSpringStep(&p.tint, dt);
            PostSpringStep(&p.tintColor, dt);
            for (uint32_t i = 0; i < 2; ++i)
                p.tintOut[i] = p.tintBase[i] + (p.tint.current[i] - p.tintBase[i]) * weight;
            // The colour moves from its previous output, not from its base.
            for (uint32_t i = 0; i < 3; ++i)
                p.colorOut[i] += (p.tintColor.current[i] - p.colorOut[i]) * weight;
        } else {
            for (uint32_t i = 0; i < 2; ++i)
                p.tintOut[i] = p.tintBase[i];
            for (uint32_t i = 0; i < 3; ++i)
                p.colorOut[i] = p.tintColorBase[i];
        }
    }
    if (p.blurOut > THRESHOLD)
        p.effects |= EFFECT_BLOOM;
    if (p.motionOut[0] > THRESHOLD)
        p.effects |= EFFECT_MOTION;
    // Either value turns the tint on: amount 0 with saturation 0.97 does, amount 0 with saturation
    // 1 does not.
    if (p.tintOut[0] > THRESHOLD || p.tintOut[1] < 0.98f)
        p.effects |= EFFECT_TINT;
}

void PostProcRender(TArray<HGrModel>* models, const TArray<HGrModel>* overlay, uint32_t fullClear, uint32_t color) {
    uint32_t e = s_post.effects;
    const bool haveOverlay = overlay && overlay->Count() > 0;
    if (haveOverlay)
        e |= EFFECT_OVERLAY;
    e &= s_post.allowed;
    const uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
    if (GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_QUALITY) == 0 || (debugMode != 0 && debugMode != 1))
        e = 0;
    else if (e && !PostProcPrepareTargets())
        e = 0;
    // Bit 2 is the depth clear (CLEAR_DEPTH in mdlpostpass.cpp) and is set either way; fullClear
    // adds bit 1.
    const uint32_t clearFlags = fullClear ? 3 : 2;

    if (!e) {
        // A frame that goes into a texture gets no fade quad.
        if (s_post.blurOut > 0 && !DrawsIntoTexture())
            AppendFadeOverlay(models);
        GrDeviceClear(nullptr, clearFlags, &color);
        GrDeviceRenderModels(nullptr, models->Count(), models->Ptr(), 0);
        GrDeviceFlush(nullptr);
        return;
    }

    // The scene can be drawn into its texture only without antialiasing and motion blur. In the
    // other case it is drawn to the back buffer and copied.
    if (GrDeviceGetMetric(nullptr, GR_METRIC_ANTIALIAS) == 0 && !(e & EFFECT_MOTION)) {
        PostProcSceneBegin(POSTPROC_TARGET_SCENE, clearFlags, color);
        PostProcSceneDraw(POSTPROC_TARGET_SCENE, *models);
    } else {
        PostProcSceneBegin(POSTPROC_TARGET_BACK, clearFlags, color);
        PostProcSceneDraw(POSTPROC_TARGET_BACK, *models);
        // This must come before the copy: the pass reads the scene target while it still holds
        // what an earlier frame left there. The copy then stores the blended result for the next
        // frame.
        if (e & EFFECT_MOTION)
            PostProcMotionBlur(s_post.motionOut[0], s_post.motionOut[1]);
        PostProcCopy(POSTPROC_TARGET_BACK, POSTPROC_TARGET_SCENE);
    }
    if (e & (EFFECT_BLOOM | EFFECT_TINT))
        BloomAndCombine(e);
    else if (e & EFFECT_OVERLAY)
        PostProcCopy(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_BACK);
    // Returns to the back buffer. PostProcPrepareTargets asserts that no target is bound when the
    // next frame starts, and the overlay models below are drawn after the passes so that these do
    // not alter them.
    PostProcSceneEnd();
    if (haveOverlay) {
        GrDeviceRenderModels(nullptr, overlay->Count(), overlay->Ptr(), 2);
        GrDeviceFlush(nullptr);
    }
}

// Every pointer is written without a check, so all must be valid.
void IPostProcGetOutputs(float* blurOut, float motionOut[2], float tintOut[2], float colorOut[3], uint32_t* effects,
                         uint32_t* setFlags) {
    *blurOut = s_post.blurOut;
    for (uint32_t i = 0; i < 2; ++i) {
        motionOut[i] = s_post.motionOut[i];
        tintOut[i] = s_post.tintOut[i];
    }
    for (uint32_t i = 0; i < 3; ++i)
        colorOut[i] = s_post.colorOut[i];
    *effects = s_post.effects;
    *setFlags = s_post.setFlags;
}

float IPostProcGetWeight() { return s_post.weight.current[0]; }
float IPostProcGetPhase() { return s_post.phase; }
HGrModel IPostProcGetFadeOverlay() { return s_post.fadeOverlay; }
