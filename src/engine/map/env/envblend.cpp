// The per-frame blend: the local environments covering the camera's target
// point are weighed and mixed with the global record into one record, which
// goes to the post-processing, the device's haze, the model engine's wind,
// the light set, the sky and the water.
#include "core/error/error.h"
#include "engine/map/env/env_internal.h"
#include "engine/map/water/water.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

// The wind's wobble runs on one clock for the process.
float s_windClock = 0;

// The area the partition is asked for around the target point.
constexpr float ENV_QUERY_SIZE = 16.0f;

// A blended group: its numbers as floats (colour bytes included) and how
// they are read from and written back to a record.
constexpr uint32_t GROUP_MAX = 17;
// count must match the floats that get fills and set reads, and may not exceed GROUP_MAX, the size
// of the buffers on the stack. get and set must agree on the order of the fields.
struct GroupDef {
    uint32_t flag;
    uint32_t count;
    void (*get)(const EnvRecord&, float*);
    void (*set)(EnvRecord*, const float*);
};

// Rounds to the nearest byte, so 96.5 becomes 97. From 255.5 on the result would no longer fit; a
// weighted mean of bytes stays below that.
uint8_t Byte(float v, const char* what) {
    ASSERT_MSG(v < 255.5f, what);
    return uint8_t(v + 0.5f);
}
void Get3(EnvColor3 c, float* f) {
    f[0] = c.b;
    f[1] = c.g;
    f[2] = c.r;
}
void Set3(EnvColor3* c, const float* f) {
    c->b = Byte(f[0], "color.b < 255.5");
    c->g = Byte(f[1], "color.g < 255.5");
    c->r = Byte(f[2], "color.r < 255.5");
}
void Get4(EnvColor4 c, float* f) {
    f[0] = c.b;
    f[1] = c.g;
    f[2] = c.r;
    f[3] = c.a;
}
void Set4(EnvColor4* c, const float* f) {
    c->b = Byte(f[0], "color.b < 255.5");
    c->g = Byte(f[1], "color.g < 255.5");
    c->r = Byte(f[2], "color.r < 255.5");
    c->a = Byte(f[3], "color.a < 255.5");
}

// Only what can be averaged is listed. Textures, the clouds' settings, the water's level, kind and
// reflect flags cannot be mixed this way here: EnvUpdate takes them from the strongest
// environment. A row's position is also its index into the Accumulator.
const GroupDef s_groups[] = {
    {ENV_GROUP_POST, 6,
     [](const EnvRecord& r, float* f) {
         f[0] = r.blurBase;
         f[1] = r.tintSaturation;
         f[2] = r.tintAmount;
         Get3(r.tintColour, f + 3);
     },
     [](EnvRecord* r, const float* f) {
         r->blurBase = f[0];
         r->tintSaturation = f[1];
         r->tintAmount = f[2];
         Set3(&r->tintColour, f + 3);
     }},
    {ENV_GROUP_FOG, 7,
     [](const EnvRecord& r, float* f) {
         Get3(r.fogColour, f);
         f[3] = r.fogStart;
         f[4] = r.fogEnd;
         f[5] = r.hazeLow;
         f[6] = r.hazeHigh;
     },
     [](EnvRecord* r, const float* f) {
         Set3(&r->fogColour, f);
         r->fogStart = f[3];
         r->fogEnd = f[4];
         r->hazeLow = f[5];
         r->hazeHigh = f[6];
     }},
    {ENV_GROUP_LIGHT, 8,
     [](const EnvRecord& r, float* f) {
         Get3(r.ambientColour, f);
         f[3] = r.ambientIntensity;
         Get3(r.sunColour, f + 4);
         f[7] = r.sunIntensity;
     },
     [](EnvRecord* r, const float* f) {
         Set3(&r->ambientColour, f);
         r->ambientIntensity = f[3];
         Set3(&r->sunColour, f + 4);
         r->sunIntensity = f[7];
     }},
    {ENV_GROUP_SKY, 6,
     [](const EnvRecord& r, float* f) {
         f[0] = r.skyDomeScale;
         f[1] = r.skyHazeOffset;
         f[2] = r.skyHazeDistance;
         f[3] = r.cloudScrollX;
         f[4] = r.cloudScrollY;
         f[5] = r.sunSize;
     },
     [](EnvRecord* r, const float* f) {
         r->skyDomeScale = f[0];
         r->skyHazeOffset = f[1];
         r->skyHazeDistance = f[2];
         r->cloudScrollX = f[3];
         r->cloudScrollY = f[4];
         r->sunSize = f[5];
     }},
    {ENV_GROUP_WATER, 17,
     [](const EnvRecord& r, float* f) {
         f[0] = r.waveAmplitude;
         f[1] = r.noiseScale;
         f[2] = r.perturbStrength;
         f[3] = r.perturbScrollSpeed;
         f[4] = r.patternScale;
         f[5] = r.patternScrollSpeed;
         f[6] = r.fresnel;
         f[7] = r.specularIntensity;
         f[8] = r.specularSize;
         Get4(r.absorptionColour, f + 9);
         Get4(r.patternColour, f + 13);
     },
     [](EnvRecord* r, const float* f) {
         r->waveAmplitude = f[0];
         r->noiseScale = f[1];
         r->perturbStrength = f[2];
         r->perturbScrollSpeed = f[3];
         r->patternScale = f[4];
         r->patternScrollSpeed = f[5];
         r->fresnel = f[6];
         r->specularIntensity = f[7];
         r->specularSize = f[8];
         Set4(&r->absorptionColour, f + 9);
         Set4(&r->patternColour, f + 13);
     }},
    {ENV_GROUP_WIND, 4,
     [](const EnvRecord& r, float* f) {
         f[0] = r.windAzimuth;
         f[1] = r.windElevation;
         f[2] = r.windGust;
         f[3] = r.windStrength;
     },
     [](EnvRecord* r, const float* f) {
         r->windAzimuth = f[0];
         r->windElevation = f[1];
         r->windGust = f[2];
         r->windStrength = f[3];
     }},
};
constexpr uint32_t GROUPS = sizeof(s_groups) / sizeof(s_groups[0]);

// The weighted sum of each group's values and the weight behind it. Both must start at zero, and
// dividing one by the other gives the mean.
struct Accumulator {
    float sum[GROUPS][GROUP_MAX] = {};
    float weight[GROUPS] = {};
};

void Accumulate(Accumulator* acc, uint32_t group, const EnvRecord& record, float w) {
    float values[GROUP_MAX];
    s_groups[group].get(record, values);
    for (uint32_t i = 0; i < s_groups[group].count; ++i)
        acc->sum[group][i] += values[i] * w;
    acc->weight[group] += w;
}

// Merges by index, so the global record (-1) appears once however many locals fall back to it.
void AddWeight(TArray<EnvWeight>* list, int32_t index, float w) {
    for (EnvWeight& e : *list)
        if (e.index == index) {
            e.weight += w;
            return;
        }
    list->Add({index, w});
}

float DistSqPointSegment(const CVector2& p, const CVector2& a, const CVector2& b) {
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float px = p.x - a.x, py = p.y - a.y;
    // Edges have a length: the import refuses repeated points.
    float t = (px * ex + py * ey) / (ex * ex + ey * ey);
    // The clamp keeps the nearest point on the segment. For the edge (0, 0) to (10, 0) and the
    // point (13, 4), t is 1.3 and becomes 1, which leaves 3 and 4 and a squared distance of 25.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const float dx = px - t * ex, dy = py - t * ey;
    return dx * dx + dy * dy;
}

// The winding number of the closed polygon around p.
int32_t Winding(const std::vector<CVector2>& polygon, const CVector2& p) {
    int32_t winding = 0;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const CVector2& a = polygon[i];
        // The modulo joins the last point to the first, so the polygon need not repeat its start.
        const CVector2& b = polygon[(i + 1) % n];
        // Positive when p lies to the left of the edge from a to b.
        const float side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        // An edge counts its lower end but not its upper one. A corner level with p is thus
        // counted once for two edges that pass through it, and horizontal edges never count.
        if (a.y <= p.y) {
            if (b.y > p.y && side > 0)
                ++winding;
        } else if (b.y <= p.y && side < 0) {
            --winding;
        }
    }
    return winding;
}

CVector3 Normalised(const CVector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The negated test catches a NaN length as well as zero.
    if (!(length > 0))
        return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

// Mixes the blended direction with a wobble and hands the result to the model engine. It compares
// with env->last, so it must run before EnvSetLast replaces that record.
void UpdateWind(MapEnvironment* env, float elapsed, const EnvRecord& blended) {
    const EnvRecord& last = env->last;
    // A steady wind is sent once. With gust the wobble moves every frame, so there is no early
    // return, and the clock advances only in frames that get past this test.
    if (!env->windPending && !(blended.windGust > 0) && blended.windAzimuth == last.windAzimuth &&
        blended.windElevation == last.windElevation && blended.windGust == last.windGust &&
        blended.windStrength == last.windStrength)
        return;
    env->windPending = 0;
    s_windClock += elapsed;
    const CVector3 wobble = Normalised(
        {std::sin(2.223f * s_windClock), std::sin(3.223f * s_windClock + 0.1243123f), 0});
    const float az = blended.windAzimuth, el = blended.windElevation;
    // Angles in radians: azimuth 0 and elevation 0 give (1, 0, 0). The direction is stored without
    // the gust, so the water's scroll does not wobble with it.
    env->windDirection = {std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el)};
    const CVector3& d = env->windDirection;
    const float gust = blended.windGust;
    // Gust 0 keeps the direction and gust 1 replaces it by the wobble. Normalising afterwards
    // means a gust turns the wind without changing its strength.
    const CVector3 v = Normalised({d.x + (wobble.x - d.x) * gust, d.y + (wobble.y - d.y) * gust,
                                   d.z + (wobble.z - d.z) * gust});
    const GrVector3 wind = {v.x * blended.windStrength, v.y * blended.windStrength, v.z * blended.windStrength};
    env->wind = wind;
    ModelSetWind(&wind);
}

uint32_t Argb(EnvColor3 c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// Sends the haze and its heights separately, each only when it differs from the last record. The
// scale is compared too, because it can change while the records stay the same.
void UpdateHaze(MapEnvironment* env, const EnvRecord& blended) {
    const EnvRecord& last = env->last;
    const float scale = EnvGetHazeScale();
    if (!GrDeviceIsCreated())
        return;
    if (scale != env->lastHazeScale || Argb(blended.fogColour) != Argb(last.fogColour) ||
        blended.fogStart != last.fogStart || blended.fogEnd != last.fogEnd)
        GrDeviceSetHaze(nullptr, Argb(blended.fogColour), blended.fogStart, blended.fogEnd * scale);
    if (blended.hazeLow != last.hazeLow || blended.hazeHigh != last.hazeHigh)
        GrDeviceSetHazeHeight(nullptr, -blended.hazeLow, -blended.hazeHigh);
}

// Needs the wind direction as UpdateWind left it this frame, and env->last still holding the
// previous blend.
void UpdateWater(MapEnvironment* env, float elapsed, const CVector3& target, const EnvRecord& blended) {
    MapWater* water = env->water;
    if (!water) {
        env->reflectionNeeded = 0;
        return;
    }
    // Names are interned, so comparing the pointers is enough to see a change of texture.
    if (blended.patternTexture != env->last.patternTexture)
        WaterSetPatternTexture(water, blended.patternTexture ? blended.patternTexture : u"");
    if (blended.perturbationTexture != env->last.perturbationTexture)
        WaterSetPerturbationTexture(water, blended.perturbationTexture ? blended.perturbationTexture : u"");
    const float i = blended.sunIntensity;
    const auto scaled = [i](uint8_t c) {
        // Brightness is folded into the colour and cut off at 255: 255 at intensity 0.8 gives 204,
        // and 200 at intensity 2 gives 255.
        const float v = float(c) * i + 0.5f;
        return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    const uint8_t sun[3] = {scaled(blended.sunColour.b), scaled(blended.sunColour.g), scaled(blended.sunColour.r)};
    // The scroll follows the wind along the ground; a wind straight up or
    // down has no direction there and scrolls nothing.
    float sx = env->windDirection.x, sy = env->windDirection.y;
    const float h = std::sqrt(sx * sx + sy * sy);
    // The wind's elevation does not slow the scroll: (0.6, 0, 0.8) still gives (1, 0).
    if (h > 1e-6f) {
        sx /= h;
        sy /= h;
    } else {
        sx = sy = 0;
    }
    const EnvColor4& a = blended.absorptionColour;
    const EnvColor4& p = blended.patternColour;
    const WaterParams params = {blended.waterLevel,
                                ENV_WATER_RADIUS,
                                blended.waveAmplitude,
                                blended.noiseScale,
                                blended.perturbStrength,
                                blended.perturbScrollSpeed,
                                blended.patternScale,
                                blended.patternScrollSpeed,
                                blended.fresnel,
                                blended.specularIntensity,
                                blended.specularSize,
                                sx,
                                sy,
                                {a.b, a.g, a.r, a.a},
                                {p.b, p.g, p.r, p.a}};
    uint32_t needed = 0;
    WaterUpdate(water, elapsed, target, env->lights.sunDirection, sun, params, &needed);
    env->reflectionNeeded = needed;
}

}  // namespace

void EnvResetWindClock() { s_windClock = 0; }

// A circle weighs 1 up to its inner radius and falls to 0 at the outer one; a polygon weighs 0 on
// its edge and rises to 1 at the fade width inside. Zero still means covered, so callers must test
// for a negative value.
float EnvLocalWeight(const EnvLocal& local, float x, float y) {
    const EnvRecord& r = local.record;
    if (local.polygon.empty()) {
        const float dx = x - r.centreX, dy = y - r.centreY;
        const float d2 = dx * dx + dy * dy;
        if (d2 > r.outerRadiusSq)
            return -1;
        // The second test takes circles without a fade band, which would otherwise divide by zero
        // below.
        if (d2 < r.innerExtent || !(r.outerRadiusSq > r.innerExtent))
            return 1;
        // Linear in the squared distance, not in the distance: with inner 100 and outer 400, a
        // squared distance of 250 gives 0.5.
        return (r.outerRadiusSq - d2) / (r.outerRadiusSq - r.innerExtent);
    }
    const CVector2 p = {x, y};
    // Either direction of the points will do, since only a winding number of zero means outside.
    if (Winding(local.polygon, p) == 0)
        return -1;
    // No fade width: full weight everywhere inside, and no division by zero.
    if (r.innerExtent == 0)
        return 1;
    float nearest = INFINITY;
    const size_t n = local.polygon.size();
    for (size_t i = 0; i < n; ++i)
        nearest = std::fmin(nearest, DistSqPointSegment(p, local.polygon[i], local.polygon[(i + 1) % n]));
    // Both are squares: 10 units from the nearest edge with a fade width of 20 gives 100 / 400 =
    // 0.25.
    const float w = nearest / r.innerExtent;
    return w < 1 ? w : 1;
}

// Collects the locals near the target, sums their weighted groups, fills up with the global
// record, picks winners for what cannot be mixed, and hands the result to each receiver. The
// receivers compare the new record with env->last, which is therefore replaced at the very end.
void EnvUpdate(MapEnvironment* env, float elapsed, const CVector3& target, const CVector3& viewDir) {
    ASSERT(env);
    const EnvRecord* cloudWinner = &env->global;
    const EnvRecord* skyWinner = &env->global;
    const EnvRecord* waterWinner = &env->global;
    // Starting below zero lets a covering local of weight 0 win over the global record. On equal
    // weights the one found first stays.
    float cloudBest = -1, skyBest = -1, waterBest = -1;
    Accumulator acc;
    float total = 0;
    env->cloudWeights.SetCount(0);
    env->skyWeights.SetCount(0);

    // The partition only narrows the candidates; EnvLocalWeight then decides with the target point
    // itself.
    const PartitionRange range = PartitionGetChunkRange(
        &env->partition, {target.x, target.y, target.x + ENV_QUERY_SIZE, target.y + ENV_QUERY_SIZE});
    PartitionQueryRange(&env->partition, range);
    const uint32_t stamp = ++env->queryStamp;
    for (IPartition::Cell* cell : env->partition.result) {
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            EnvLocal* local = static_cast<EnvLocal*>(tag->item);
            // A local can be listed in several cells. The stamp is new for each update, so it is
            // weighed once.
            if (local->queryStamp == stamp)
                continue;
            local->queryStamp = stamp;
            if (local->tag && (local->tag->flags & ENV_TAG_NO_BLEND))
                continue;
            const float w = EnvLocalWeight(*local, target.x, target.y);
            if (w < 0)
                continue;
            const EnvRecord& r = local->record;
            if ((r.groupFlags & ENV_GROUP_CLOUDS) && w > cloudBest) {
                cloudBest = w;
                cloudWinner = &r;
            }
            if ((r.groupFlags & ENV_GROUP_SKY) && w > skyBest) {
                skyBest = w;
                skyWinner = &r;
            }
            if ((r.groupFlags & ENV_GROUP_WATER) && w > waterBest) {
                waterBest = w;
                waterWinner = &r;
            }
            AddWeight(&env->cloudWeights, (r.groupFlags & ENV_GROUP_CLOUDS) ? int32_t(local->index) : -1, w);
            AddWeight(&env->skyWeights, (r.groupFlags & ENV_GROUP_SKY) ? int32_t(local->index) : -1, w);
            // A group the local does not set adds the global values with the same weight. Every
            // group thus gathers the same total, and the local still dilutes its neighbours there.
            for (uint32_t g = 0; g < GROUPS; ++g)
                Accumulate(&acc, g, (r.groupFlags & s_groups[g].flag) ? r : env->global, w);
            total += w;
        }
    }

    // Fields that nothing below replaces stay global, among them sunAngle, listName and the sky
    // textures.
    EnvRecord blended = env->global;
    // Both lists end up summing to 1. Locals of 1 and 0.5 become 2/3 and 1/3, while a single local
    // of 0.25 leaves 0.75 to the global record.
    if (total >= 1) {
        for (EnvWeight& e : env->cloudWeights)
            e.weight /= total;
        for (EnvWeight& e : env->skyWeights)
            e.weight /= total;
    } else {
        AddWeight(&env->cloudWeights, -1, 1 - total);
        AddWeight(&env->skyWeights, -1, 1 - total);
    }
    for (uint32_t g = 0; g < GROUPS; ++g) {
        // The same fill-up for the sums. With no local at all the weight is exactly the global
        // record's 1, so the division below never meets zero.
        if (acc.weight[g] < 1)
            Accumulate(&acc, g, env->global, 1 - acc.weight[g]);
        float values[GROUP_MAX];
        for (uint32_t i = 0; i < s_groups[g].count; ++i)
            values[i] = acc.sum[g][i] / acc.weight[g];
        s_groups[g].set(&blended, values);
    }

    // The winners' names are borrowed here without a reference; EnvSetLast acquires them for the
    // record it keeps.
    blended.cloudOpacity = cloudWinner->cloudOpacity;
    blended.cloudThickness = cloudWinner->cloudThickness;
    blended.cloudAltitude = cloudWinner->cloudAltitude;
    blended.cloudTiling = cloudWinner->cloudTiling;
    blended.cloudSpeed = cloudWinner->cloudSpeed;
    blended.cloudTexture = cloudWinner->cloudTexture;
    blended.sunTexture = skyWinner->sunTexture;
    blended.waterKind = waterWinner->waterKind;
    blended.waterReflectFlags = waterWinner->waterReflectFlags;
    blended.waterLevel = waterWinner->waterLevel;
    // A winner without a texture of its own keeps the global one, which a plain copy would turn
    // into null.
    blended.patternTexture = waterWinner->patternTexture ? waterWinner->patternTexture : env->global.patternTexture;
    blended.perturbationTexture =
        waterWinner->perturbationTexture ? waterWinner->perturbationTexture : env->global.perturbationTexture;

    PostProcSetBlurBase(blended.blurBase, 0);
    PostProcSetTintBase(blended.tintAmount, Argb(blended.tintColour), blended.tintSaturation);
    PostProcUpdate(elapsed);
    // The order matters: the wind comes before the water, which scrolls along the direction just
    // computed.
    UpdateHaze(env, blended);
    UpdateWind(env, elapsed, blended);
    EnvLightsUpdate(env, env->last, blended, viewDir);
    EnvSkyUpdate(env, elapsed, blended, target, viewDir);
    UpdateWater(env, elapsed, target, blended);

    EnvSetLast(env, blended);
    // Stored with the record so that the next update notices a new haze scale even if the fog
    // stays the same.
    env->lastHazeScale = EnvGetHazeScale();
}
