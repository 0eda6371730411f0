// The selection rings: a ring on the ground under the selected, hovered or
// marked view, in the view's colour. Drawn after the views, each lying flat
// just above the ground at its view's feet. A ring is one or two layers of
// its texture, each moved by the animations of its kind of ring: the dashed
// one turns; the plain character ring breathes, with a second layer that
// also spreads out from it and fades, over and over.
#include "engine/agentview/avselect.h"

#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avview.h"
#include "engine/gr/transform/grtransform.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t RING_SIZE = 64;
constexpr float RING_LIFT = 1.0f;              // above the ground, against z-fighting
constexpr uint32_t RING_DASHES = 12;
// The ring's band lies this far out in its quad: the quad is twice the
// view's radius so that the band goes round the feet.
constexpr float RING_SCALE = 2.0f;

// The animations a layer can carry (the map overlays' kinds). Rates of the
// pulsing kinds are cycles per second; a turn's rate is radians per second.
constexpr uint32_t ANIM_BREATHE_SIZE = 3;   // the size swells and shrinks by a tenth
constexpr uint32_t ANIM_SPREAD = 4;         // grows to 1.4 times its size, fading out
constexpr uint32_t ANIM_BREATHE_ALPHA = 5;  // the opacity dips to half and back
constexpr uint32_t ANIM_TURN = 6;           // turns about the view's feet

struct LayerAnim {
    uint32_t layer, kind;
    float rate;
};

// Per kind of ring: its layers and their animations.
struct RingLook {
    bool dashed;
    uint32_t layers;
    const LayerAnim* anims;
    uint32_t animCount;
};
constexpr LayerAnim DASHED_ANIMS[] = {{0, ANIM_TURN, 0.7853982f}};
constexpr LayerAnim SOLID_ANIMS[] = {{0, ANIM_BREATHE_SIZE, 0.25f},
                                     {0, ANIM_BREATHE_ALPHA, 0.33333334f},
                                     {1, ANIM_BREATHE_SIZE, 0.25f},
                                     {1, ANIM_BREATHE_ALPHA, 0.33333334f},
                                     {1, ANIM_SPREAD, 1.5f}};
constexpr RingLook RING_LOOKS[AV_SELECT_ART] = {
    {true, 1, DASHED_ANIMS, 1},
    {false, 2, SOLID_ANIMS, 5},
    {false, 1, nullptr, 0},
};
constexpr uint32_t RING_LAYERS = 2;

struct Ring {
    HGrModel layers[RING_LAYERS] = {};
    uint32_t kind = 0;
    uint32_t argb = 0;
    float radius = 0;
    float x = 0, y = 0, z = 0;
    float seconds = 0;   // since the ring was made
};

struct Rings {
    HGrModel solid = nullptr;    // the shared quads, cloned per ring
    HGrModel dashed = nullptr;
    std::vector<Ring*> live;
};
Rings s_rings;

// The ring's picture: a white band near the edge (alpha carries it), in
// dashes for the dashed one.
HGrTexture RingTexture(bool dashed) {
    std::vector<uint32_t> bits(RING_SIZE * RING_SIZE);
    const float c = (RING_SIZE - 1) / 2.0f;
    for (uint32_t y = 0; y < RING_SIZE; ++y)
        for (uint32_t x = 0; x < RING_SIZE; ++x) {
            const float dx = float(x) - c, dy = float(y) - c;
            const float r = std::sqrt(dx * dx + dy * dy) / c;
            bool on = r > 0.78f && r < 0.98f;
            if (on && dashed) {
                const float a = std::atan2(dy, dx) + 3.14159265f;
                on = uint32_t(a / 6.2831853f * RING_DASHES * 2) % 2 == 0;
            }
            bits[y * RING_SIZE + x] = on ? 0xFFFFFFFF : 0x00FFFFFF;
        }
    const GrDims dims{RING_SIZE, RING_SIZE};
    const void* levels[1] = {bits.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, 0);
}

HGrModel RingQuad(bool dashed) {
    HGrTexture texture = RingTexture(dashed);
    // Blended by the texture's alpha, both faces drawn.
    const uint32_t op = 7, flags = 0x12;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
    HandleClose(texture);
    const GrRectF rect{-1, -1, 1, 1};
    HGrModel quad = GrModelCreateQuad(&rect, 0, 1, material);
    HandleClose(material);
    return quad;
}

void* Create(uint32_t kind, float radius, float x, float y, uint32_t plane, CVector2, uint32_t argb) {
    ASSERT_MSG(kind < AV_SELECT_ART, "art < SELECT_ART");
    if (!s_rings.solid)
        return nullptr;
    auto* ring = new Ring;
    const RingLook& look = RING_LOOKS[kind];
    for (uint32_t layer = 0; layer < look.layers; ++layer) {
        ring->layers[layer] = GrModelClone(look.dashed ? s_rings.dashed : s_rings.solid);
        GrModelSetSubmodelColor(ring->layers[layer], 0, &argb);
    }
    ring->kind = kind;
    ring->argb = argb;
    ring->radius = RING_SCALE * (radius > 1 ? radius : 1);
    ring->x = x;
    ring->y = y;
    ring->z = AvGroundAltitude({x, y, plane, PATH_NO_TRAPEZOID}, radius) - RING_LIFT;
    s_rings.live.push_back(ring);
    return ring;
}

void Move(void* art, float x, float y, uint32_t plane, CVector2) {
    auto* ring = static_cast<Ring*>(art);
    ring->x = x;
    ring->y = y;
    ring->z = AvGroundAltitude({x, y, plane, PATH_NO_TRAPEZOID}, ring->radius) - RING_LIFT;
}

void Close(void* art) {
    auto* ring = static_cast<Ring*>(art);
    std::erase(s_rings.live, ring);
    for (HGrModel layer : ring->layers)
        if (layer)
            HandleClose(layer);
    delete ring;
}

}  // namespace

void SelectRingsInit() {
    if (!s_rings.solid) {
        s_rings.solid = RingQuad(false);
        s_rings.dashed = RingQuad(true);
    }
    g_avHooks.selectArtCreate = Create;
    g_avHooks.selectArtMove = Move;
    g_avHooks.selectArtClose = Close;
}

void SelectRingsShutdown() {
    // The views close their rings when they go; what is left has no view.
    while (!s_rings.live.empty())
        Close(s_rings.live.back());
    if (s_rings.solid) {
        HandleClose(s_rings.solid);
        HandleClose(s_rings.dashed);
    }
    s_rings.solid = s_rings.dashed = nullptr;
}

uint32_t SelectRingCount() { return uint32_t(s_rings.live.size()); }

AvRingLayerLook AvRingLayerAt(uint32_t kind, uint32_t layer, float seconds) {
    ASSERT_MSG(kind < AV_SELECT_ART, "art < SELECT_ART");
    constexpr float TAU = 6.2831853f;
    AvRingLayerLook out{0, 1, 1};
    const RingLook& look = RING_LOOKS[kind];
    for (uint32_t i = 0; i < look.animCount; ++i) {
        const LayerAnim& anim = look.anims[i];
        if (anim.layer != layer)
            continue;
        // Each pulse starts where the ring looks as it would standing still.
        const float phase = seconds * anim.rate - std::floor(seconds * anim.rate);
        switch (anim.kind) {
        case ANIM_TURN: out.angle = std::fmod(seconds * anim.rate, TAU); break;
        case ANIM_BREATHE_SIZE: out.scale *= 1 + 0.1f * std::sin(TAU * phase); break;
        case ANIM_BREATHE_ALPHA: out.alpha *= 0.75f + 0.25f * std::cos(TAU * phase); break;
        case ANIM_SPREAD:
            out.scale *= 1 + 0.4f * phase;
            out.alpha *= 1 - phase;
            break;
        default: break;
        }
    }
    return out;
}

void SelectRingsDraw(float seconds, TArray<HGrModel>* out) {
    for (Ring* ring : s_rings.live) {
        ring->seconds += seconds;
        for (uint32_t layer = 0; layer < RING_LAYERS; ++layer) {
            if (!ring->layers[layer])
                continue;
            const AvRingLayerLook look = AvRingLayerAt(ring->kind, layer, ring->seconds);
            const uint32_t alpha = uint32_t(float(ring->argb >> 24) * look.alpha + 0.5f);
            const uint32_t argb = (ring->argb & 0x00FFFFFF) | alpha << 24;
            GrModelSetSubmodelColor(ring->layers[layer], 0, &argb);
            const float c = std::cos(look.angle), s = std::sin(look.angle);
            const float row0[4] = {c, -s, 0, ring->x}, row1[4] = {s, c, 0, ring->y}, row2[4] = {0, 0, 1, ring->z};
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
            GrTransformScale(GR_TRANSFORM_WORLD, ring->radius * look.scale);
            GrModelSetTransform(ring->layers[layer], 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrModelSetView(ring->layers[layer]);
            out->Add(HandleDuplicate(ring->layers[layer]));
        }
    }
}
