// The selection rings: a ring on the ground under the selected, hovered or
// marked view, in the view's colour, the dashed one turning. Drawn after
// the views, each lying flat just above the ground at its view's feet.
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
constexpr float RING_TURN_RATE = 0.7853982f;   // radians per second
constexpr float RING_LIFT = 1.0f;              // above the ground, against z-fighting
constexpr uint32_t RING_DASHES = 12;
// The ring's band lies this far out in its quad: the quad is twice the
// view's radius so that the band goes round the feet.
constexpr float RING_SCALE = 2.0f;

struct Ring {
    HGrModel model = nullptr;
    uint32_t kind = 0;
    float radius = 0;
    float x = 0, y = 0, z = 0;
    float angle = 0;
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
    ring->model = GrModelClone(kind == 0 ? s_rings.dashed : s_rings.solid);
    GrModelSetSubmodelColor(ring->model, 0, &argb);
    ring->kind = kind;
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
    HandleClose(ring->model);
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

void SelectRingsDraw(float seconds, TArray<HGrModel>* out) {
    for (Ring* ring : s_rings.live) {
        if (ring->kind == 0)
            ring->angle = std::fmod(ring->angle + RING_TURN_RATE * seconds, 6.2831853f);
        const float c = std::cos(ring->angle), s = std::sin(ring->angle);
        const float row0[4] = {c, -s, 0, ring->x}, row1[4] = {s, c, 0, ring->y}, row2[4] = {0, 0, 1, ring->z};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
        GrTransformScale(GR_TRANSFORM_WORLD, ring->radius);
        GrModelSetTransform(ring->model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetView(ring->model);
        out->Add(HandleDuplicate(ring->model));
    }
}
