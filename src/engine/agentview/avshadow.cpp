/*
 * Draws a ground decal under a model: either a round blob or the model's silhouette, rendered from
 * the sun's side into a texture slot of a small pool. The state sits in s_sh: the quality picks
 * the pool, the shadows nearest to a point hold its slots, and the rest show the shared blob.
 * ShadowUpdate sets the strength and renders the silhouette, then ShadowDraw adds the decal's quad
 * to the list. ShadowAssignByProximity fades out the shadows that must change sides, and
 * ShadowCompleteTransitions swaps their slots and fades them in again. ShadowInitialize comes
 * first, since it makes the blob texture and the pool.
 */
#include "engine/agentview/avshadow.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agentview/avworld.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/transform/grtransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The sun's elevation is held in this range, so the sine never nears 0 and the cotangent stays
// below 1.2: a low sun cannot stretch a shadow without end.
constexpr float SUN_MIN = 0.69813174f;   // 40 degrees
constexpr float SUN_MAX = 1.4835298f;    // 85 degrees
constexpr float BLOB_SCALE = 0.75f;
constexpr float SIZE_MARGIN = 10.0f;
constexpr float STRENGTH_START = 1000.0f;
constexpr uint32_t TARGET_SIZE = 256;
// The eye stands half the projection's depth away from the model, which leaves equal room before
// and behind it.
constexpr float SHADOW_EYE = 12500.0f;
constexpr float SHADOW_DEPTH = 25000.0f;
constexpr uint32_t CLEAR_COLOR_DEPTH = 3;

// Indexed by quality. A count of 0 means no pool, so qualities 0 and 1 show blobs only.
const ShadowGroup GROUPS[SHADOW_QUALITIES] = {{0, 0, 0}, {0, 0, 0}, {1, 128, 128}, {9, 128, 128}, {32, 256, 256}};

struct Shadows {
    bool started = false;
    uint32_t quality = 0;
    bool refused = false;
    // Cosine, sine and cotangent of the sun's clamped elevation; the defaults are those of 60
    // degrees. A point h above the ground casts its shadow h * cotB along +x.
    float cosB = 0.5f, sinB = 0.8660254f, cotB = 0.57735f;
    HGrTexture blob = nullptr;
    HGrTexture target = nullptr;
    HGrModel quad = nullptr;
    // The pool of the current group.
    const ShadowGroup* group = nullptr;
    // A shadow's slot is an index into slots, and freeSlots holds the indices nobody has. An index
    // must be in one place only, either in freeSlots or in one shadow.
    std::vector<HGrTexture> slots;
    std::vector<int32_t> freeSlots;
    // How many shadows in transition are to receive a slot. ShadowCreate leaves that many free
    // slots alone.
    uint32_t promised = 0;
    // The shadows that may compete for slots, in the order of the last Sort. Large ones are never
    // in it.
    std::vector<CShadow*> all;
    std::vector<CShadow*> transitions;
    // Scratch list shared by all shadows: Collect fills it anew, and its content counts only until
    // the next Collect.
    TArray<HGrModel> items;
};
Shadows s_sh;

bool DeviceHasTargets() { return GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGET; }

// A round blob: dark in the middle, fading to nothing at the rim.
HGrTexture BlobTexture() {
    constexpr uint32_t SIZE = 64;
    std::vector<uint32_t> bits(SIZE * SIZE);
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = 0; x < SIZE; ++x) {
            const float dx = (float(x) + 0.5f) / SIZE * 2 - 1, dy = (float(y) + 0.5f) / SIZE * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Measured from the pixel's centre, with the rim at r = 1. Halfway out, r = 0.5 gives
            // 1 - 0.25 = 0.75 and an alpha of 191; the corners lie beyond 1 and stay clear.
            const float a = r >= 1 ? 0 : 1 - r * r;
            bits[y * SIZE + x] = uint32_t(a * 255.0f + 0.5f) << 24;
        }
    const GrDims dims{SIZE, SIZE};
    const void* levels[1] = {bits.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, 0);
}

HGrMaterial MaterialOf(HGrTexture texture) {
    // Blended by the texture's alpha, both faces drawn.
    const uint32_t op = 7, flags = 0x12;
    return GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
}

void ReleaseTarget() {
    HandleCloseSafe(s_sh.quad);
    s_sh.quad = nullptr;
    HandleCloseSafe(s_sh.target);
    s_sh.target = nullptr;
}

// The shared target and its quad; false (blobs for good) when the device
// refuses it.
bool MakeTarget() {
    if (s_sh.target)
        return true;
    // A refusal is remembered until ShadowShutdown, so the device is asked and the error logged
    // once per start.
    if (s_sh.refused)
        return false;
    const GrDims dims{TARGET_SIZE, TARGET_SIZE};
    s_sh.target = GrTextureCreateRenderTarget(&dims, 1);
    if (!s_sh.target) {
        LogMsg(LOG_SEVERITY_ERROR, "Shadows: the device refused a render target; blob shadows only");
        s_sh.refused = true;
        return false;
    }
    HGrMaterial material = MaterialOf(s_sh.target);
    // The whole slot, drawn with identity transforms.
    const GrRectF rect{-1, -1, 1, 1};
    s_sh.quad = GrModelCreateQuad(&rect, 1.0f / 1024, 1, material);
    HandleClose(material);
    return true;
}

// ---- overlays ----------------------------------------------------------------

void OverlaySetTexture(CShadowOverlay* overlay, HGrTexture texture) {
    if (overlay->texture == texture)
        return;
    HandleCloseSafe(overlay->texture);
    overlay->texture = texture ? HandleDuplicate(texture) : nullptr;
    overlay->changed = true;
}

CShadowOverlay* OverlayCreate(HGrTexture texture) {
    auto* overlay = new CShadowOverlay{};
    overlay->argb = 0xFFFFFFFF;
    overlay->strength = 0;
    OverlaySetTexture(overlay, texture);
    return overlay;
}

void OverlayClose(CShadowOverlay* overlay) {
    if (!overlay)
        return;
    HandleCloseSafe(overlay->texture);
    HandleCloseSafe(overlay->model);
    delete overlay;
}

// ---- slots ---------------------------------------------------------------------

HGrTexture TextureOfGroup(int32_t group, int32_t slot) {
    // A shadow without a group or slot shows the blob, so callers need no case of their own for
    // it.
    return group < 0 || slot < 0 ? s_sh.blob : s_sh.slots[uint32_t(slot)];
}

// Puts the slot back but leaves the group as it was. Since the slot becomes -1, a second call adds
// nothing to the free list.
void GiveBack(CShadow* shadow) {
    if (shadow->group < 0 || shadow->slot < 0) {
        shadow->slot = -1;
        return;
    }
    ASSERT_MSG(uint32_t(shadow->slot) < s_sh.slots.size(), "index < m_texture.Count()");
    s_sh.freeSlots.push_back(shadow->slot);
    shadow->slot = -1;
}

// The shadow must hold no slot on entry, because the old index is overwritten. A negative group
// makes it a blob shadow and needs no free slot.
void Take(CShadow* shadow, int32_t group) {
    shadow->group = group;
    shadow->slot = -1;
    if (group < 0)
        return;
    ASSERT_MSG(!s_sh.freeSlots.empty(), "m_freeIndices[group].Count()");
    shadow->slot = s_sh.freeSlots.back();
    s_sh.freeSlots.pop_back();
}

void ShowSlotTexture(CShadow* shadow) {
    if (shadow->overlay)
        OverlaySetTexture(shadow->overlay, TextureOfGroup(shadow->group, shadow->slot));
}

// Slot indices mean nothing after this, so the shadows must have given theirs back or be dropped
// from use before it runs.
void FreePool() {
    for (HGrTexture texture : s_sh.slots)
        HandleClose(texture);
    s_sh.slots.clear();
    s_sh.freeSlots.clear();
    s_sh.promised = 0;
}

void BuildPool() {
    FreePool();
    if (!s_sh.group || !s_sh.group->count)
        return;
    for (uint32_t i = 0; i < s_sh.group->count; ++i) {
        const GrDims dims{s_sh.group->width, s_sh.group->height};
        HGrTexture texture = GrTextureCreateRenderTarget(&dims, 1);
        if (!texture) {
            LogMsg(LOG_SEVERITY_ERROR, "Shadows: the device refused a render target; blob shadows only");
            // A pool is built whole or not at all: the textures made so far are released, and
            // without a group every shadow wants the blob.
            s_sh.refused = true;
            FreePool();
            s_sh.group = nullptr;
            return;
        }
        s_sh.slots.push_back(texture);
    }
    // Filled backwards because Take pops from the end: with nine slots the list runs from 8 down
    // to 0, and slot 0 goes out first.
    for (uint32_t i = s_sh.group->count; i-- > 0;)
        s_sh.freeSlots.push_back(int32_t(i));
}

// Nothing has moved while a transition is fading out, so dropping it leaves every shadow with the
// group and slot it had, at full strength.
void CancelTransitions() {
    for (CShadow* shadow : s_sh.transitions) {
        shadow->targetGroup = -1;
        shadow->inTransition = false;
        shadow->fade = 1;
        shadow->fadeRate = 0;
    }
    s_sh.transitions.clear();
}

// ---- sizes -----------------------------------------------------------------------

void MakeBlob(CShadow* shadow, HModel model) {
    float radius = 0, height = 0, third = 0;
    ModelGetBoundingCylinder(model, 1, &radius, &height, &third);
    const float r = std::fmin(radius * ModelGetScale(model) * BLOB_SCALE, SHADOW_LARGE_RADIUS);
    if (!shadow->overlay)
        shadow->overlay = OverlayCreate(s_sh.blob);
    // An unsized overlay is drawn as a square of this radius around the feet; the sun's direction
    // plays no part in it.
    shadow->overlay->sized = false;
    shadow->overlay->radius = r;
    shadow->overlay->changed = true;
}

// Grows the shadow's box at once but shrinks it late, so that an animation does not rebuild the
// quad every frame. A reach of 40 against a size of 30 makes the size 50; reaches up to 50 then
// change nothing until SHADOW_SHRINK_FRAMES calls have passed without growth.
void SizeUpdate(CShadow* shadow) {
    const float centre[2] = {shadow->pos.x, shadow->pos.y};
    float reach = 0, zRange[2] = {0, 0};
    GrModelListGetExtent(s_sh.items.Count(), s_sh.items.Ptr(), centre, &reach, zRange);
    const float d = std::fmin(reach, SHADOW_LARGE_RADIUS);
    // Z falls with height, so the model's top is the smallest z. An extent that is not finite
    // counts as height 0.
    const float e = std::isfinite(zRange[0]) ? std::fmin(std::fmax(shadow->pos.z - zRange[0], 0.0f),
                                                         SHADOW_LARGE_HEIGHT)
                                             : 0.0f;
    // Sizes of 0 make the first positive reach or height count as growth, which rebuilds the box
    // in this same call.
    if (shadow->resetSize) {
        shadow->sizeA = shadow->sizeB = 0;
        shadow->resetSize = false;
    }
    bool grew = false;
    if (d > shadow->sizeA) {
        shadow->sizeA = d + SIZE_MARGIN;
        grew = true;
    }
    if (e > shadow->sizeB) {
        shadow->sizeB = e + SIZE_MARGIN;
        grew = true;
    }
    if (!grew) {
        shadow->maxA = std::fmax(shadow->maxA, d);
        shadow->maxB = std::fmax(shadow->maxB, e);
        if (++shadow->frames < SHADOW_SHRINK_FRAMES)
            return;
        // Shrinks to the largest values seen since the last change, without the margin; the next
        // larger pose grows it with the margin again.
        shadow->sizeA = shadow->maxA;
        shadow->sizeB = shadow->maxB;
    }
    shadow->maxA = shadow->maxB = 0;
    shadow->frames = 0;
    // The ground covered, relative to the feet: the shadow falls towards +x, so only that side is
    // lengthened. With sizeA 50, sizeB 100 and the sun at 60 degrees, x runs from -50 to 50 + 57.7
    // = 107.7.
    const float rect[4] = {-shadow->sizeA, -shadow->sizeA, shadow->sizeA + shadow->sizeB * s_sh.cotB, shadow->sizeA};
    if (!shadow->overlay) {
        // An empty box gets no overlay yet, and RenderTextured then skips the drawing; a later
        // change of size tries again.
        if (rect[2] <= rect[0] || rect[3] <= rect[1])
            return;
        shadow->overlay = OverlayCreate(TextureOfGroup(shadow->group, shadow->slot));
    }
    shadow->overlay->sized = true;
    std::copy(rect, rect + 4, shadow->overlay->rect);
    shadow->overlay->changed = true;
}

void Collect(HModel model, float step) {
    s_sh.items.SetCount(0);
    ModelAnimate(model, step, &s_sh.items, 6);
}

// ---- drawing the textured shadow --------------------------------------------------

void RenderTextured(CShadow* shadow, HModel model, float step) {
    if (shadow->overlay) {
        shadow->overlay->pos = shadow->pos;
        shadow->overlay->changed |= false;
    }
    GrDevicePushHaze(nullptr);
    // Everything past the near plane takes the haze's colour: a flat
    // silhouette on a clear background. Black, since the stand-in decal
    // lays the picture as it is instead of inverting it.
    GrDeviceSetHaze(nullptr, 0xFF000000, 0.0009765625f, 1.0009765625f);
    Collect(model, step);
    // Must follow Collect, whose posed models it measures, and precede the projection, which is
    // built from the new sizes.
    SizeUpdate(shadow);
    if (shadow->overlay && s_sh.items.Count() && MakeTarget()) {
        // Half the ground box's width as seen along the sun's rays, so the picture fits the decal
        // exactly. With sizes 50 and 100 at 60 degrees it is 43.3 + 25 = 68.3, and the box's 157.7
        // * 0.866 is twice that.
        const float f = shadow->sizeA * s_sh.sinB + shadow->sizeB / 2 * s_sh.cosB;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        const GrRect4 rect{-f, -shadow->sizeA, f, shadow->sizeA};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, SHADOW_DEPTH);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        // Aiming at half the height makes the line of sight meet the ground at sizeB / 2 * cotB,
        // the middle of the decal's box.
        const GrVector3 target{shadow->pos.x, shadow->pos.y, shadow->pos.z - shadow->sizeB / 2};
        const GrVector3 eye{target.x - SHADOW_EYE * s_sh.cosB, target.y, target.z - SHADOW_EYE * s_sh.sinB};
        const GrVector3 up{0, 1, 0};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrModelListSetView(s_sh.items.Count(), s_sh.items.Ptr());
        // Straight into the slot at its own size: the shared target only
        // tells whether the device renders into textures at all.
        GrDeviceSetRenderTarget(nullptr, s_sh.slots[uint32_t(shadow->slot)], 1);
        const uint32_t clear = 0;
        GrDeviceClear(nullptr, CLEAR_COLOR_DEPTH, &clear);
        // Set after the clear, so a rim of clear texels stays around the picture: about 1.3 of
        // 128, or 2.6 of 256. The silhouette thus does not reach the texture's edge.
        const GrViewport inner{0.01015625f, 0.01015625f, 0.9898437f, 0.9898437f};
        GrDeviceSetViewport(nullptr, &inner);
        GrDeviceRenderModels(nullptr, s_sh.items.Count(), s_sh.items.Ptr(), 0);
        GrDeviceFlush(nullptr);
        const GrViewport whole{0, 0, 1, 1};
        GrDeviceSetViewport(nullptr, &whole);
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    s_sh.items.SetCount(0);
    GrDevicePopHaze(nullptr);
}

void Sort(const CVector3& point) {
    for (CShadow* shadow : s_sh.all) {
        const float dx = shadow->pos.x - point.x, dy = shadow->pos.y - point.y, dz = shadow->pos.z - point.z;
        // The small addend keeps a shadow standing exactly on the point behind the near ones,
        // whose key is 0.
        shadow->sortKey = shadow->near ? 0.0f : dx * dx + dy * dy + dz * dz + 0.0001f;
    }
    std::stable_sort(s_sh.all.begin(), s_sh.all.end(),
                     [](const CShadow* a, const CShadow* b) { return a->sortKey < b->sortKey; });
}

// Hands out the slots at once, without fading. Slots are given back in a first pass and taken in a
// second: with one slot held by A and now due to B, B could not take it before A let go.
void Reassign(const CVector3& point) {
    CancelTransitions();
    Sort(point);
    const uint32_t count = s_sh.group ? s_sh.group->count : 0;
    std::vector<CShadow*> changed;
    for (uint32_t i = 0; i < s_sh.all.size(); ++i) {
        CShadow* shadow = s_sh.all[i];
        const int32_t want = i < count ? 0 : -1;
        if (shadow->group == want)
            continue;
        // Must come before the group changes: GiveBack looks at the old group, and with -1 already
        // set the slot would be lost to the pool.
        GiveBack(shadow);
        if (shadow->group < 0)
            shadow->resetSize = true;
        if (want < 0)
            shadow->resetSize = true;
        shadow->group = want;
        changed.push_back(shadow);
    }
    for (CShadow* shadow : changed) {
        Take(shadow, shadow->group);
        ShowSlotTexture(shadow);
    }
}

}  // namespace

const ShadowGroup* ShadowGroupOf(uint32_t quality) {
    return quality < SHADOW_QUALITIES && GROUPS[quality].count ? &GROUPS[quality] : nullptr;
}

void ShadowInitialize() {
    float b = AvSunElevation();
    b = std::fmin(std::fmax(b, SUN_MIN), SUN_MAX);
    s_sh.cosB = std::cos(b);
    s_sh.sinB = std::sin(b);
    s_sh.cotB = s_sh.cosB / s_sh.sinB;
    if (!s_sh.blob)
        s_sh.blob = BlobTexture();
    // Qualities 0 and 1 make no targets and ask the device nothing.
    if (s_sh.quality >= 2 && (!DeviceHasTargets() || !MakeTarget()))
        s_sh.group = nullptr;
    BuildPool();
    s_sh.started = true;
}

// Clears the refusal and restores the group from the quality, so the next ShadowInitialize can
// build a pool even if this one had to do without.
void ShadowShutdown() {
    CancelTransitions();
    FreePool();
    HandleCloseSafe(s_sh.blob);
    s_sh.blob = nullptr;
    ReleaseTarget();
    s_sh.all.clear();
    s_sh.items.Free();
    s_sh.started = false;
    // The next map asks the device once more.
    s_sh.refused = false;
    s_sh.group = ShadowGroupOf(s_sh.quality);
}

bool ShadowIsStarted() { return s_sh.started; }
bool ShadowTargetsRefused() { return s_sh.refused; }

void ShadowSetQuality(uint32_t value) {
    if (value >= SHADOW_QUALITIES) {
        LogMsg(LOG_SEVERITY_ERROR, "Shadows: quality %u is not one of 0 to 4; ignored", value);
        return;
    }
    if (value == s_sh.quality)
        return;
    s_sh.quality = value;
    if (value < 2)
        ReleaseTarget();
    else if (s_sh.started && DeviceHasTargets())
        MakeTarget();
    const ShadowGroup* group = value >= 2 && DeviceHasTargets() && !s_sh.refused ? ShadowGroupOf(value) : nullptr;
    if (group == s_sh.group)
        return;
    s_sh.group = group;
    if (!s_sh.started)
        return;
    // The slots go back before BuildPool discards their textures. The shadows stay blobs until
    // slots are handed out anew.
    for (CShadow* shadow : s_sh.all)
        if (shadow->group >= 0) {
            GiveBack(shadow);
            shadow->group = -1;
            shadow->resetSize = true;
            ShowSlotTexture(shadow);
        }
    CancelTransitions();
    BuildPool();
}

uint32_t ShadowGetQuality() { return s_sh.quality; }

CShadow* ShadowCreate(HModel model, const CVector3& pos, bool near) {
    auto* shadow = new CShadow{};
    shadow->fade = 1;
    shadow->pos = pos;
    shadow->targetGroup = -1;
    shadow->near = near;
    shadow->group = shadow->slot = -1;
    float radius = 0, height = 0, third = 0;
    ModelGetBoundingCylinder(model, 0, &radius, &height, &third);
    const float scale = ModelGetScale(model);
    // A large model keeps a blob for good, since it never enters the list from which slots are
    // assigned.
    shadow->large = radius * scale >= SHADOW_LARGE_RADIUS || (height - third) * scale >= SHADOW_LARGE_HEIGHT;
    // Free slots that are promised are not touched: with two free and two promised, a new shadow
    // starts as a blob.
    if (!shadow->large && s_sh.freeSlots.size() > s_sh.promised)
        Take(shadow, 0);
    if (shadow->group < 0) {
        MakeBlob(shadow, model);
    } else {
        // A step of 0 poses the model without advancing its animation, just to measure the first
        // box.
        Collect(model, 0);
        SizeUpdate(shadow);
        s_sh.items.SetCount(0);
    }
    if (!shadow->large) {
        s_sh.all.push_back(shadow);
        if (near)
            Reassign(pos);
    }
    return shadow;
}

void ShadowClose(CShadow* shadow) {
    ASSERT_MSG(!shadow->refCount, "!m_refCount");
    OverlayClose(shadow->overlay);
    GiveBack(shadow);
    std::erase(s_sh.all, shadow);
    // A closed shadow must leave this list too, because ShadowCompleteTransitions reads its
    // entries.
    std::erase(s_sh.transitions, shadow);
    delete shadow;
}

// Full strength up to 1000, then a straight fall to 0 at the limit: 1250 gives 0.5 at quality 3,
// and 1750 gives 0.5 at quality 4. Beyond the limit the result is negative, which ShadowUpdate
// treats as unseen.
float ShadowDistanceStrength(float distance) {
    const float limit = s_sh.quality == 4 ? 2500.0f : 1500.0f;
    return distance > STRENGTH_START ? (limit - distance) / (limit - STRENGTH_START) : 1.0f;
}

// The brighter the light, the weaker this value: white at intensity 1 leaves only the offset, and
// at half intensity 0.5 plus the offset. Only the upper end is limited; ShadowDraw skips results
// of 0 or less.
float ShadowDarkness(const AvLight& light) {
    const float luminance =
        (0.71516f * light.color[1] + 0.212671f * light.color[0] + 0.072169f * light.color[2]) * light.intensity;
    return std::fmin(1 - luminance / 255 + light.darknessOffset, 0.75f);
}

void ShadowUpdate(CShadow* shadow, HModel model, const CVector3& pos, uint32_t plane, float dt, float rate,
                  float distance, bool* rendered) {
    *rendered = false;
    shadow->pos = pos;
    float s = ShadowDistanceStrength(distance);
    if (shadow->fadeRate != 0) {
        // A positive rate fades out and a negative one fades in. The clamp yields exactly 0 or 1
        // at the ends, which the comparison below relies on.
        shadow->fade = std::fmin(std::fmax(shadow->fade - shadow->fadeRate * dt, 0.0f), 1.0f);
        // The fade counts only while a rate runs. Once a fade-out has ended,
        // ShadowCompleteTransitions must run before the next update, or the shadow returns at its
        // distance strength.
        s = std::fmin(s, shadow->fade);
        if (shadow->fade == 0 || shadow->fade == 1) {
            shadow->fadeRate = 0;
            shadow->inTransition = false;
        }
    }
    AvLight light;
    AvGetLight(&light);
    const float t = ShadowDarkness(light);
    if (shadow->overlay) {
        uint32_t argb = 0xFF000000;
        for (int c = 0; c < 3; ++c) {
            const float value = std::round((255 - t * float(light.shadowColor[c])) * s);
            argb |= uint32_t(std::fmin(std::fmax(value, 0.0f), 255.0f)) << (16 - 8 * c);
        }
        shadow->overlay->argb = argb;
        // Written as 0 when s is not positive, as two negative factors would otherwise give a
        // visible shadow.
        shadow->overlay->strength = s > 0 ? s * t : 0;
        shadow->overlay->pos = pos;
        shadow->overlay->plane = plane;
    }
    // Leaves only after the overlay has its strength of 0, so ShadowDraw skips it too; an unseen
    // shadow costs no rendering.
    if (s <= 0)
        return;
    if (shadow->slot >= 0) {
        // This path advances the model's animation by dt * rate, and rendered tells the caller so.
        RenderTextured(shadow, model, dt * rate);
        *rendered = true;
        return;
    }
    if (shadow->resetSize) {
        MakeBlob(shadow, model);
        shadow->resetSize = false;
    }
}

void ShadowDraw(CShadow* shadow, TArray<HGrModel>* meshes) {
    CShadowOverlay* overlay = shadow->overlay;
    if (!overlay || overlay->strength <= 0 || !overlay->texture)
        return;
    // Only a new size or texture rebuilds the quad. Movement goes through the transform below, so
    // a walking model keeps its quad.
    if (overlay->changed || !overlay->model) {
        HandleCloseSafe(overlay->model);
        const GrRectF rect = overlay->sized ? GrRectF{overlay->rect[0], overlay->rect[1], overlay->rect[2], overlay->rect[3]}
                                            : GrRectF{-overlay->radius, -overlay->radius, overlay->radius, overlay->radius};
        HGrMaterial material = MaterialOf(overlay->texture);
        overlay->model = GrModelCreateQuad(&rect, 0, 1, material);
        HandleClose(material);
        overlay->changed = false;
    }
    // The decal lies flat just above the ground under the feet.
    const float row0[4] = {1, 0, 0, overlay->pos.x}, row1[4] = {0, 1, 0, overlay->pos.y},
                row2[4] = {0, 0, 1, overlay->pos.z - 0.5f};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
    GrModelSetTransform(overlay->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // The strength becomes the alpha in the top byte: 0.5 gives 127.
    const uint32_t color = uint32_t(std::fmin(overlay->strength, 1.0f) * 255.0f) << 24;
    GrModelSetSubmodelColor(overlay->model, 0, &color);
    GrModelSetAlpha(overlay->model, color >> 24);
    GrModelSetView(overlay->model);
    // The list receives its own handle, while the overlay keeps its model for the next drawing.
    meshes->Add(HandleDuplicate(overlay->model));
}

void ShadowFade(CShadow* shadow, float seconds) {
    shadow->fade = 1.0f;
    // Half a second gives a rate of 2 per second. Zero or negative seconds start no fade and leave
    // the shadow at full strength.
    shadow->fadeRate = seconds > 0 ? 1.0f / seconds : 0.0f;
}

// Only marks who is to change sides; slots stay put until the fade-out ends, so the swap is not
// seen. With one slot, held by A, and B now nearer, both fade out and one slot is promised. While
// a round is open no new one starts.
void ShadowAssignByProximity(const CVector3& point) {
    if (s_sh.all.empty() || !s_sh.transitions.empty())
        return;
    Sort(point);
    const uint32_t count = s_sh.group ? s_sh.group->count : 0;
    s_sh.promised = 0;
    for (uint32_t i = 0; i < s_sh.all.size(); ++i) {
        CShadow* shadow = s_sh.all[i];
        const int32_t want = i < count ? 0 : -1;
        if (shadow->group == want)
            continue;
        ASSERT_MSG(!shadow->inTransition, "m_inProximityTransition == false");
        shadow->targetGroup = want;
        if (want >= 0)
            ++s_sh.promised;
        shadow->fade = 1;
        shadow->fadeRate = SHADOW_TRANSITION_RATE;
        shadow->inTransition = true;
        s_sh.transitions.push_back(shadow);
    }
}

void ShadowCompleteTransitions() {
    // All entries began in one call at the same rate, so the first one's state stands for the
    // whole list.
    if (s_sh.transitions.empty() || s_sh.transitions.front()->inTransition)
        return;
    for (CShadow* shadow : s_sh.transitions) {
        // All slots return before any is taken, since the promoted shadows may need those of the
        // demoted ones.
        GiveBack(shadow);
        shadow->resetSize = true;
    }
    for (CShadow* shadow : s_sh.transitions) {
        Take(shadow, shadow->targetGroup);
        shadow->targetGroup = -1;
        // Starts unseen and fades in under the negative rate. The transition flag stays off
        // meanwhile, so a new assignment may already begin.
        shadow->fade = 0;
        shadow->fadeRate = -SHADOW_TRANSITION_RATE;
        shadow->inTransition = false;
        ShowSlotTexture(shadow);
    }
    s_sh.transitions.clear();
    s_sh.promised = 0;
}

uint32_t ShadowCount() { return uint32_t(s_sh.all.size()); }
uint32_t ShadowTransitionCount() { return uint32_t(s_sh.transitions.size()); }
