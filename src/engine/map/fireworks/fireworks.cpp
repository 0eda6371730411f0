// The fireworks' objects, particles, geometry and flash light.
#include "engine/map/fireworks/fireworks.h"

#include "base/file/file.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/models/grdyngeo.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/services/mapsnd.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t LAYER_FLAGS = 482, MATERIAL_FLAGS = 448;
constexpr uint32_t SKY_LAYER = 4;
constexpr float SKY_RADIUS = 14036.0f;
constexpr float ROCKET_FLIGHT = 1.0f;
// The least time between two smoke puffs of one rocket. An update gives at most one puff per
// rocket, so long frames thin the trail out.
constexpr float SMOKE_EVERY = 1.0f / 40;
constexpr float LIGHT_FACTOR = 2.0f;

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

constexpr uint32_t s_colours[2][6] = {{0xFF10F7FF, 0xFF0096E9, 0xFF00D3FF, 0xFFEE4500, 0xFFC82900, 0xFFF79E00},
                                      {0xFF21875A, 0xFF07FFE6, 0xFF4CC83F, 0xFF298906, 0xFF2CB983, 0xFFA36990}};
// Spawn interval ranges (first, second) per kind.
constexpr float s_intervals[FIREWORKS_KINDS][2] = {{5, 1}, {3, 0.25f}, {3, 0.5f}};

CVector3 Add(const CVector3& a, const CVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
CVector3 Scale(const CVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector3 Normalised(const CVector3& a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 0 ? Scale(a, 1 / l) : CVector3{0, 0, 0};
}

// The elevation runs from PI / 16 to 2 PI / 5 and sets just the height; x and y are not shortened
// by it. The points therefore lie on an upright cylinder, between about 2738 and 13349 high, with
// up as -z.
CVector3 SkyPoint() {
    const float a = -PI + PI * RandomFloat();
    const float e = PI / 16 + (2 * PI / 5 - PI / 16) * RandomFloat();
    return {SKY_RADIUS * std::cos(a), SKY_RADIUS * std::sin(a), -SKY_RADIUS * std::sin(e)};
}

// Maps 15 random bits to -1..1 on each axis, so the result lies in a cube and is not of unit
// length: callers normalise it. A vector shorter than 0.1 is replaced by straight up, so there is
// a usable direction to normalise.
CVector3 Direction() {
    CVector3 d;
    d.x = float(Random() & 0x7FFF) * 6.1037019e-5f - 1;
    d.y = float(Random() & 0x7FFF) * 6.1037019e-5f - 1;
    d.z = float(Random() & 0x7FFF) * 6.1037019e-5f - 1;
    if (Dot(d, d) < 0.01f)
        return {0, 0, -1};
    return d;
}

// A missing name, a name without a file id and a failed load all end in solid white, so a row
// still has something to draw with. The caller closes the handle.
HGrTexture Texture(const char16_t* name) {
    if (name && *name && ExtractArchiveFileId(name)) {
        char narrow[64];
        StrToUtf8(narrow, name, sizeof(narrow));
        if (HGrTexture t = GrTextureCreateFromFile(narrow, 0))
            return t;
    }
    const uint32_t white = 0xFFFFFFFF;
    return GrTextureCreateSolid(&white);
}

// The limit is tested before the light is claimed: a dropped particle that had set lightTaken
// would never expire and so never give the light back. A second carrier is still added, but
// without the light, which keeps at most one carrier alive.
void Emit(EnvFireworks* f, uint32_t row, const FireworksParticle& p) {
    if (f->rows[row].size() >= FIREWORKS_ROW_MAX)
        return;
    FireworksParticle copy = p;
    if (copy.carriesLight) {
        if (f->lightTaken)
            copy.carriesLight = 0;
        else
            f->lightTaken = 1;
    }
    f->rows[row].push_back(copy);
}

FireworksParticle Particle(const CVector3& at, float life, float startSize, float endSize, uint32_t colour,
                           float fadeIn, float hold) {
    FireworksParticle p{};
    p.position = at;
    p.life = life;
    p.startSize = startSize;
    p.endSize = endSize;
    p.colour = colour;
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

// Frees the claim even when no light could be created, so the next flash or burst can take it.
void LightOff(EnvFireworks* f) {
    const uint32_t black = 0;
    if (f->light)
        GrLightSetDiffuse(f->light, &black, 0);
    f->lightTaken = 0;
}

void Burst(EnvFireworks* f, const FireworksObject& o) {
    // One colour is drawn for the whole burst, and the light takes it too, through the carrier.
    const uint32_t colour = s_colours[f->colourSet][Random() % 6];
    if (o.kind == 1) {
        // The same r drives the ring's speed and the flash's size, so faster rings have bigger
        // flashes: 0.5 gives a speed of 1850 and an end size of 5750. The values are drawn into
        // locals first because the order in which call arguments are evaluated is not fixed, and a
        // seed must repeat the show.
        const float r = RandomFloat();
        const float speed = 1200 + 1300 * r;
        const CVector3 axis = Normalised(Direction());
        const float fadeIn = 0.05f + 0.1f * RandomFloat();
        const float hold = 0.6f * RandomFloat();
        Emit(f, 0, Particle(o.end, 0.6f, 250, 4000 + 3500 * r, 0xFFFFFFFF, fadeIn, hold));
        for (uint32_t i = 0; i < 60; ++i) {
            FireworksParticle p = Particle(o.end, 2.0f, 100, 500, colour, 0.1f, 0.3f);
            // The last particle has no size and no velocity. It stays at the burst's centre for
            // the sparks' lifetime to hold the light there.
            if (i == 59) {
                p.startSize = p.endSize = 0;
                p.carriesLight = 1;
            } else {
                CVector3 d = Direction();
                if (Dot(d, axis) >= 0.95f)
                    d = Direction();
                // Taking away the part along the axis leaves the part across it, so the sparks
                // spread in a plane. With axis (0, 0, 1), (0.3, 0.4, 0.5) becomes (0.3, 0.4, 0)
                // and then (0.6, 0.8, 0) times speed.
                p.velocity = Scale(Normalised(Add(d, Scale(axis, -Dot(d, axis)))), speed);
            }
            Emit(f, 0, p);
        }
    } else {
        for (uint32_t i = 0; i < 100; ++i) {
            FireworksParticle p = Particle(o.end, 2.0f, 100, 1000, colour, 0.1f, 0.3f);
            if (i == 99) {
                p.startSize = p.endSize = 0;
                p.carriesLight = 1;
            } else {
                p.velocity = Scale(Normalised(Direction()), 2000);
            }
            Emit(f, 1, p);
        }
    }
}

// One object's update; true when it is finished.
bool UpdateObject(EnvFireworks* f, FireworksObject* o, float elapsed) {
    // A flash picks its own place and is done in its first update; its start and end are never
    // read.
    if (o->kind == 0) {
        FireworksParticle p = Particle(SkyPoint(), 0.6f, 250, 5000, 0xFFFFFFFF, 0.1f, 0);
        p.carriesLight = 1;
        Emit(f, 0, p);
        return true;
    }
    o->age += elapsed;
    // Held at 1 so that a long frame cannot carry the rocket past its end point.
    const float t = std::min(o->age / ROCKET_FLIGHT, 1.0f);
    const CVector3 at = Add(o->start, Scale(Add(o->end, Scale(o->start, -1)), t));
    o->trail += elapsed;
    if (o->trail > SMOKE_EVERY) {
        o->trail = 0;
        Emit(f, 2, Particle(at, 2.0f, 100, 2000, 0x30FFFFFF, 0.1f, 0.4f));
    }
    // Tested after the smoke, so the last puff can sit at the burst point. An age of exactly 1
    // still counts as flying.
    if (o->age > ROCKET_FLIGHT) {
        Burst(f, *o);
        return true;
    }
    return false;
}

void Spawn(EnvFireworks* f, float elapsed) {
    for (uint32_t kind = 0; kind < FIREWORKS_KINDS; ++kind) {
        f->spawnTimers[kind] -= elapsed;
        if (f->spawnTimers[kind] > 0)
            continue;
        const float interval =
            s_intervals[kind][0] + (s_intervals[kind][1] - s_intervals[kind][0]) * RandomFloat();
        // Two draws shape the wait: for kind 1, 0.5 gives an interval of 1.625, and another 0.5 a
        // wait of 0.8125. The timer is set anew rather than added to, so a long frame spawns at
        // most one object of a kind. It is redrawn even when the object is then turned away.
        f->spawnTimers[kind] = RandomFloat() * interval;
        FireworksObject o;
        o.kind = kind;
        if (kind) {
            o.end = SkyPoint();
            o.start = {o.end.x, o.end.y, 0};
        }
        // It counts itself among the live objects.
        if (f->objects.size() + 1 <= FIREWORKS_MAX_OBJECTS)
            f->objects.push_back(o);
    }
}

void Simulate(EnvFireworks* f, float elapsed) {
    for (std::vector<FireworksParticle>& row : f->rows) {
        // Walks backwards so that the particle moved into a gap has already been stepped in this
        // pass; going forwards would need the gap visited again.
        for (size_t i = row.size(); i-- > 0;) {
            FireworksParticle& p = row[i];
            p.age += elapsed;
            if (p.age > p.life) {
                // Must come before the overwrite below, which would lose the flag and leave the
                // light burning.
                if (p.carriesLight)
                    LightOff(f);
                p = row.back();
                row.pop_back();
                continue;
            }
            // Half the acceleration step is added to the velocity, which makes the move exact for
            // a constant acceleration.
            p.position = Add(p.position, Scale(Add(p.velocity, Scale(p.acceleration, 0.5f * elapsed)), elapsed));
            p.velocity = Add(p.velocity, Scale(p.acceleration, elapsed));
        }
    }
}

void WriteGeometry(EnvFireworks* f, const CVector3& viewDir) {
    // A horizontal vector across the view; looking straight up or down makes it zero, hence the
    // fixed axis. Then up is viewDir x right: for (0.6, 0.8, 0), right is (0.8, -0.6, 0) and up
    // (0, 0, -1). viewDir must have unit length, or the quads stretch along up.
    CVector3 right = Normalised({viewDir.y, -viewDir.x, 0});
    if (Dot(right, right) == 0)
        right = {1, 0, 0};
    CVector3 up = {viewDir.y * right.z - viewDir.z * right.y, viewDir.z * right.x - viewDir.x * right.z,
                   viewDir.x * right.y - viewDir.y * right.x};
    // Halved because the corners run from -1 to 1: a particle's size is then the full edge of its
    // quad.
    right = Scale(right, 0.5f);
    up = Scale(up, 0.5f);
    for (uint32_t r = 0; r < FIREWORKS_ROWS; ++r) {
        const std::vector<FireworksParticle>& row = f->rows[r];
        HHandle set = f->dynasets[r];
        if (!set)
            continue;
        const uint32_t n = uint32_t(row.size());
        auto* v = static_cast<Vertex*>(GrDynasetLockVertices(set, 4 * n));
        GrVector3 lo = {0, 0, 0}, hi = {0, 0, 0};
        for (uint32_t i = 0; i < n && v; ++i) {
            const FireworksParticle& p = row[i];
            const float x = std::clamp(p.age / p.life, 0.0f, 1.0f);
            const float s = p.startSize + (p.endSize - p.startSize) * x;
            const float fade = FireworksFade(x, p.fadeIn, p.hold);
            // The particle's own alpha is scaled by the fade in whole numbers: smoke at 0x30 and
            // half fade gives 48 * 127 / 255 = 23.
            const uint32_t alpha = (p.colour >> 24) * uint32_t(std::floor(255 * fade)) / 255;
            const uint32_t colour = alpha << 24 | (p.colour & 0xFFFFFF);
            const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (uint32_t k = 0; k < 4; ++k) {
                const CVector3 c = Add(p.position, Add(Scale(right, s * corners[k][0]), Scale(up, s * corners[k][1])));
                v[4 * i + k] = {c.x, c.y, c.z, colour, uv[k][0], uv[k][1]};
                const GrVector3 g = {c.x, c.y, c.z};
                // Starting from the first corner keeps the origin out of the bounds unless a quad
                // reaches it.
                if (i == 0 && k == 0)
                    lo = hi = g;
                lo = {std::min(lo.x, g.x), std::min(lo.y, g.y), std::min(lo.z, g.z)};
                hi = {std::max(hi.x, g.x), std::max(hi.y, g.y), std::max(hi.z, g.z)};
            }
            if (p.carriesLight && f->light) {
                // The light shines from the particle towards the origin. A particle exactly there
                // has no direction, so the last one is kept.
                const CVector3 d = Normalised(Scale(p.position, -1));
                const GrVector3 dir = {d.x, d.y, d.z};
                if (Dot(d, d) > 0)
                    GrLightSetDirection(f->light, &dir, 0);
                GrLightSetDiffuse(f->light, &p.colour, LIGHT_FACTOR * fade);
            }
        }
        GrDynasetUnlockVertices(set, &lo, &hi);
        uint16_t* indices = GrDynasetLockIndices(set, 6 * n);
        for (uint32_t i = 0; i < n && indices; ++i) {
            // Two triangles share the diagonal from corner 1 to corner 3; quad 1 gives 4, 5, 7 and
            // 7, 5, 6. FIREWORKS_ROW_MAX keeps the highest index at 65535.
            const uint16_t b = uint16_t(4 * i);
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 3), uint16_t(b + 1),
                                      uint16_t(b + 2)};
            std::copy(quad, quad + 6, indices + 6 * i);
        }
        GrDynasetUnlockIndices(set);
    }
}

}  // namespace

const uint32_t* FireworksColours(uint32_t colourSet) { return s_colours[colourSet ? 1 : 0]; }

// Rises over fadeIn, stays at 1 for hold, then falls to 0 at the end of life, all as fractions of
// life. With 0.1 and 0.3, x = 0.7 is 0.3 into the remaining 0.6 and gives 0.5. A zero fadeIn
// starts at full, without a division.
float FireworksFade(float x, float fadeIn, float hold) {
    if (fadeIn != 0 && x < fadeIn)
        return x / fadeIn;
    if (x < fadeIn + hold)
        return 1;
    const float rest = 1 - (fadeIn + hold);
    return rest > 0 ? std::max(0.0f, 1 - (x - (fadeIn + hold)) / rest) : 0;
}

EnvFireworks* FireworksCreate(const char16_t* const textures[4], const char16_t* sound, uint32_t colourSet) {
    EnvFireworks* f = new EnvFireworks;
    f->colourSet = colourSet ? 1 : 0;
    const uint32_t black = 0;
    f->light = GrLightCreate(GR_LIGHT_DIRECTIONAL, &black, 0);
    if (f->light) {
        const GrVector3 down = {0, 0, 1};
        GrLightSetDirection(f->light, &down, 0);
    }
    HGrMaterial materials[FIREWORKS_ROWS] = {};
    const uint32_t ops[FIREWORKS_ROWS] = {4, 4, 7, 4};
    for (uint32_t r = 0; r < FIREWORKS_ROWS; ++r) {
        f->dynasets[r] = GrDynasetCreate(VERTEX_FORMAT, 0);
        HGrTexture texture = Texture(textures ? textures[r] : nullptr);
        const uint32_t op = ops[r], flags = LAYER_FLAGS;
        materials[r] = GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, MATERIAL_FLAGS,
                                               op == 7 ? 9 : 10);
        if (texture)
            HandleClose(texture);
    }
    // The model needs all its rows. If a piece is missing the object is still returned, with no
    // model, and FireworksAddModel then adds nothing.
    bool all = true;
    for (uint32_t r = 0; r < FIREWORKS_ROWS; ++r)
        all = all && f->dynasets[r] && materials[r];
    if (all) {
        f->model = GrModelCreate(FIREWORKS_ROWS, f->dynasets, materials, nullptr, nullptr);
        if (f->model) {
            GrModelSetLayer(f->model, SKY_LAYER);
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(f->model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    for (HGrMaterial m : materials)
        if (m)
            HandleClose(m);
    if (sound && *sound)
        f->sound = MapSnd()->SndPlay(sound, 1);
    return f;
}

void FireworksUpdate(EnvFireworks* f, float elapsed, const CVector3&, const CVector3& viewDir) {
    ASSERT(f);
    // The negated test also catches NaN. A step of 0 ages nothing, though a timer already at 0
    // still spawns.
    if (!(elapsed >= 0) || !std::isfinite(elapsed))
        elapsed = 0;
    Spawn(f, elapsed);
    // Runs before the objects' update so that new particles are first drawn at age 0, where they
    // were emitted.
    Simulate(f, elapsed);
    // Erasing shifts the next object into slot i, so i advances just when the object stays.
    for (size_t i = 0; i < f->objects.size();) {
        if (UpdateObject(f, &f->objects[i], elapsed))
            f->objects.erase(f->objects.begin() + ptrdiff_t(i));
        else
            ++i;
    }
    WriteGeometry(f, viewDir);
}

void FireworksAddModel(EnvFireworks* f, TArray<HGrModel>* models) {
    if (f && f->model)
        models->Add(f->model);
}

void FireworksDestroy(EnvFireworks* f) {
    if (!f)
        return;
    f->objects.clear();
    if (f->model)
        HandleClose(f->model);
    for (HHandle& d : f->dynasets)
        if (d)
            HandleClose(d);
    if (f->light)
        HandleClose(f->light);
    if (f->sound) {
        MapSnd()->SndStop(f->sound, 0);
        HandleClose(f->sound);
    }
    delete f;
}
