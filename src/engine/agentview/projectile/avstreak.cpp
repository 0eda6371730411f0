// Streaks: a ribbon behind the two streak points of a model. New segments
// are made at the class's rate while the source lives, each joining the
// last two points to the new two along a smooth curve, and every segment's
// alpha falls at the class's fade rate; faded segments' slots are reused.
#include "engine/agentview/projectile/avproj.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/agentview/avview.h"
#include "engine/gr/models/grdyngeo.h"
#include "engine/gr/models/grfvf.h"
#include "game/const/visual.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Keeps a list of fading ribbons, each with its own vertex array that is edited and then copied
// whole into a dynamic geometry. StreakCreate builds the material and model and records the
// source's two points. StreaksUpdate then runs Advance on each streak, which fades the old
// segments first, puts the empty slots into s_reusable and lets AddSegment fill those or grow the
// array. A streak leaves the list when its segments have faded and none is due, or when one is due
// and the source gives no points. The list has its own reference, so closing the handle does not
// stop the ribbon.
constexpr uint32_t STREAK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t STREAK_SOLID_COLOR = 0xFFC04040;
constexpr uint32_t STREAK_LAYER = 2;
constexpr float INF = std::numeric_limits<float>::infinity();

// Copied byte for byte into the geometry, so order and size must follow STREAK_FVF: position 12
// bytes, colour 4, one texture coordinate pair 8.
struct StreakVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(StreakVertex) == 24);

class CStreak : public CRefObject {
public:
    ~CStreak() override {
        if (geometry)
            HandleClose(geometry);
        if (model)
            HandleClose(model);
        if (source)
            HandleClose(source);
    }
    float age = 0;
    const ConstStreakClass* cls = nullptr;
    uint8_t alpha = 0;
    float createRate = 0;
    HGrDynaset geometry = nullptr;
    float fadeRate = 0;
    float fadeTime = 0;
    HGrModel model = nullptr;
    CVector3 edge[4]{};   // the two points before the last, then the last two
    // Slot of the newest segment, whose alphas the next one carries on from; -1 when there is none
    // or it has faded out.
    int32_t lastSegment = -1;
    // Starts inside out so that the first Extend sets both corners. The box only grows, so it
    // still covers segments that have faded.
    CVector3 boundsMin{INF, INF, INF}, boundsMax{-INF, -INF, -INF};
    HModel source = nullptr;
    uint32_t segmentsMade = 0;
    std::vector<StreakVertex> vertices;   // 6 per slot
    // Set when this step changed vertices, which must then be copied to the geometry.
    bool locked = false;
};

std::vector<CStreak*> s_streaks;
// Free slots of the streak now in Advance, which empties and refills the array; the numbers mean
// nothing for another streak.
TArray<uint32_t> s_reusable;

void Extend(CStreak* s, const CVector3& p) {
    s->boundsMin = {std::fmin(s->boundsMin.x, p.x), std::fmin(s->boundsMin.y, p.y), std::fmin(s->boundsMin.z, p.z)};
    s->boundsMax = {std::fmax(s->boundsMax.x, p.x), std::fmax(s->boundsMax.y, p.y), std::fmax(s->boundsMax.z, p.z)};
}

uint8_t RoundAlpha(float a) {
    const float r = std::nearbyint(a);
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

// The weights sum to 1; f = 0 gives p1 and f = 1 gives p2, so one batch starts where the last
// ended. The curve leaves p1 along half of p2 - p0, which carries on the earlier motion. At f =
// 0.5 the weights are -0.09375, 0.6875 and 0.40625.
CVector3 Curve(const CVector3& p0, const CVector3& p1, const CVector3& p2, float f) {
    const float c = -0.25f * f * f * f + 0.75f * f * f;
    const float w0 = c - 0.5f * f, w1 = 1 - 2 * c, w2 = c + 0.5f * f;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y, w0 * p0.z + w1 * p1.z + w2 * p2.z};
}

// One segment of fraction f on the curve from the last points p1 toward
// the new ones p2 (p0 the points before the last); older holds the edge
// the segment starts from and takes its newer edge.
void AddSegment(CStreak* s, const CVector3 p0[2], const CVector3 p1[2], const CVector3 p2[2], CVector3 older[2],
                float f) {
    uint32_t slot;
    if (s_reusable.Count()) {
        slot = s_reusable[s_reusable.Count() - 1];
        s_reusable.SetCount(s_reusable.Count() - 1);
    } else {
        slot = uint32_t(s->vertices.size() / 6);
        s->vertices.resize(s->vertices.size() + 6);
    }
    const CVector3 olderA = older[0], olderB = older[1];
    const CVector3 newerA = Curve(p0[0], p1[0], p2[0], f);
    const CVector3 newerB = Curve(p0[1], p1[1], p2[1], f);
    Extend(s, newerA);
    Extend(s, newerB);
    uint8_t olderAlphaA = s->alpha, olderAlphaB = s->alpha;
    if (s->lastSegment >= 0) {
        // Starting from the previous segment's faded alphas hides the seam. The pointer is taken
        // after the resize above, which may move the array.
        const StreakVertex* prev = &s->vertices[size_t(s->lastSegment) * 6];
        olderAlphaA = uint8_t(prev[2].color >> 24);
        olderAlphaB = uint8_t(prev[5].color >> 24);
    }
    // With class alpha 200, an old edge at 100 and two segments, f = 0.5 gives 150 and f = 1 then
    // gives 200, so a batch ends at full alpha.
    const uint8_t newerAlphaA = RoundAlpha(olderAlphaA + (float(s->alpha) - olderAlphaA) * f);
    const uint8_t newerAlphaB = RoundAlpha(olderAlphaB + (float(s->alpha) - olderAlphaB) * f);
    // Follows the number of segments made, not the slot, so the texture runs on when slots are
    // reused: the fourth segment spans 0.3 to 0.4.
    const float u0 = 0.1f * float(s->segmentsMade), u1 = u0 + 0.1f;
    auto vertex = [](const CVector3& p, uint8_t a, float u, float v) {
        return StreakVertex{p.x, p.y, p.z, uint32_t(a) << 24 | 0xFFFFFF, u, v};
    };
    StreakVertex* v = &s->vertices[size_t(slot) * 6];
    // Two triangles sharing the diagonal from olderB to newerA. Corners 2 and 5 must stay the
    // newer edge, because the next segment and the fade test in Advance read them there.
    v[0] = vertex(olderB, olderAlphaB, u0, 0);
    v[1] = vertex(olderA, olderAlphaA, u0, 1);
    v[2] = vertex(newerA, newerAlphaA, u1, 1);
    v[3] = vertex(olderB, olderAlphaB, u0, 0);
    v[4] = vertex(newerA, newerAlphaA, u1, 1);
    v[5] = vertex(newerB, newerAlphaB, u1, 0);
    s->lastSegment = int32_t(slot);
    ++s->segmentsMade;
    older[0] = newerA;
    older[1] = newerB;
}

// One streak's step; false when it is finished.
bool Advance(CStreak* s, float dt) {
    bool finished = true;
    s_reusable.SetCount(0);
    s->locked = false;
    const uint32_t slots = uint32_t(s->vertices.size() / 6);
    if (slots) {
        const float fade = std::nearbyint(dt * s->fadeRate);
        // Capped before the cast, since a huge float does not fit an int32_t.
        const int32_t step = std::isfinite(fade) ? int32_t(std::fmin(fade, 255.0f)) : 255;
        for (uint32_t slot = 0; slot < slots; ++slot) {
            StreakVertex* v = &s->vertices[size_t(slot) * 6];
            for (int k = 0; k < 6; ++k) {
                const int32_t a = int32_t(v[k].color >> 24) - step;
                v[k].color = uint32_t(a < 0 ? 0 : a) << 24 | (v[k].color & 0xFFFFFF);
            }
            // AddSegment blends from the older alpha up toward the class alpha, so the newer edge
            // is never the fainter one; once it reaches zero the whole segment is invisible.
            if ((v[2].color >> 24) || (v[5].color >> 24)) {
                finished = false;
            } else {
                s_reusable.Add(slot);
                if (int32_t(slot) == s->lastSegment)
                    s->lastSegment = -1;
            }
        }
        s->locked = true;
    }
    // Without this a streak would end before its first segment is due.
    if (!s->segmentsMade)
        finished = false;
    s->age += dt;
    // A limit of 50 over 0.5 seconds is a rate of 100, so at age 0.123 twelve segments are wanted;
    // from 0.5 on it stays at 50.
    const float wanted = std::floor(std::fmin(s->age * s->createRate, float(s->cls->segmentLimit)));
    if (float(s->segmentsMade) < wanted) {
        CVector3 points[2];
        // The source is asked only when segments are due. A failure ends the streak at once, even
        // with segments still visible.
        if (!s->source || !ActionPointGetMany(s->source, STREAK_ACTION_POINT_KEY, 2, points) ||
            !std::isfinite(points[1].x) || !std::isfinite(points[0].x)) {
            finished = true;
        } else {
            finished = false;
            if (!s->segmentsMade) {
                Extend(s, points[0]);
                Extend(s, points[1]);
            }
            const auto count = uint32_t(wanted) - s->segmentsMade;
            const CVector3 p0[2] = {s->edge[0], s->edge[1]}, p1[2] = {s->edge[2], s->edge[3]};
            CVector3 older[2] = {p1[0], p1[1]};
            // The source is sampled once a step and the segments due share that motion: with three
            // due, f is 1/3, 2/3 and 1.
            for (uint32_t k = 1; k <= count; ++k)
                AddSegment(s, p0, p1, points, older, float(k) / float(count));
            // Only now does the window move on; the whole batch above needs the old edges.
            s->edge[0] = p1[0];
            s->edge[1] = p1[1];
            s->edge[2] = points[0];
            s->edge[3] = points[1];
            s->locked = true;
        }
    }
    if (s->locked && !s->vertices.empty()) {
        const auto count = uint32_t(s->vertices.size());
        void* out = GrDynasetLockVertices(s->geometry, count);
        std::memcpy(out, s->vertices.data(), s->vertices.size() * sizeof(StreakVertex));
        const GrVector3 min{s->boundsMin.x, s->boundsMin.y, s->boundsMin.z};
        const GrVector3 max{s->boundsMax.x, s->boundsMax.y, s->boundsMax.z};
        GrDynasetUnlockVertices(s->geometry, &min, &max);
    }
    return !finished;
}

}  // namespace

HStreak StreakCreate(uint32_t streakClass, HModel source, float duration, uint32_t flags) {
    // Classes and durations come with the server's skills and projectiles.
    if (streakClass >= STREAK_CLASSES) {
        LogMsg(LOG_SEVERITY_WARNING, "Streak class %u dropped", streakClass);
        return nullptr;
    }
    // The negated test lets NaN in too: it becomes 0 and is refused below, while 60 or more,
    // infinity included, becomes the largest float under 60.
    if (!(duration < STREAK_DURATION_MAX))
        duration = std::isnan(duration) ? 0 : std::nextafter(STREAK_DURATION_MAX, 0.0f);
    if (!source || !(duration > 0))
        return nullptr;
    const ConstStreakClass* cls = ConstStreakGetClass(streakClass);
    if (!cls || !cls->segmentLimit)
        return nullptr;
    CVector3 points[2];
    if (!ActionPointGetMany(source, STREAK_ACTION_POINT_KEY, 2, points) || !std::isfinite(points[1].x) ||
        !std::isfinite(points[0].x))
        return nullptr;
    auto* s = new CStreak;
    s->cls = cls;
    s->alpha = cls->alpha;
    // Spreads the class's segment limit over the whole duration.
    s->createRate = float(cls->segmentLimit) / duration;
    s->fadeTime = cls->fadeTime;
    // Alpha lost per second: 200 over 0.5 seconds is 400. Without a fade time the alpha is gone in
    // about a millisecond.
    s->fadeRate = cls->fadeTime > 0 ? float(cls->alpha) / cls->fadeTime : float(cls->alpha) * 1000.0f;
    s->geometry = GrDynasetCreate(STREAK_FVF, 0);
    HGrTexture texture = nullptr;
    if (cls->textureFileId) {
        char16_t wide[3];
        FormatArchiveFileId(cls->textureFileId, wide);
        // Two UTF-16 units take at most 6 bytes in UTF-8, so 8 leave room for the terminator.
        char name[8];
        StrToUtf8(name, wide, sizeof name);
        texture = GrTextureCreateFromFile(name, 64);
    }
    // Reached both when the class names no texture and when loading one gave null.
    if (!texture) {
        const uint32_t argb = STREAK_SOLID_COLOR;
        texture = GrTextureCreateSolidEx(&argb, 64);
    }
    const auto signedByte = [](uint8_t b) { return float(int8_t(b)); };
    // The factor is 2*pi/100, so adding 100 to a negative hue is one whole turn: byte 200 is -56
    // and becomes 44, the same angle.
    const float hue = signedByte(uint8_t(cls->hue >= 128 ? cls->hue + 100 : cls->hue)) * 0.06283186f;
    GrTextureAdjust(texture, 0, 0, hue, signedByte(cls->saturation) / 100 + 1, signedByte(cls->lightness) / 100 + 1);
    const uint32_t op = 7, texFlags = 66;
    HGrMaterial material = GrMaterialCreateLayered(1, &texture, &op, &texFlags, nullptr, nullptr, 194, 0);
    HandleClose(texture);
    HGrGeoset geometry = s->geometry;
    s->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleClose(material);
    // The vertices are already in world space, so the model takes an identity transform; push and
    // pop leave the caller's matrix as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(s->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetLayer(s->model, STREAK_LAYER);
    // A reference of its own, closed in the destructor, as Advance reads the points long after
    // this call.
    s->source = HandleDuplicate(source);
    s->edge[0] = s->edge[2] = points[0];
    s->edge[1] = s->edge[3] = points[1];
    s->AddRef();
    s_streaks.push_back(s);
    // Null here does not mean failure: the streak is running, and there is no handle for the
    // caller to close.
    if (flags & STREAK_FLAG_LIST_ONLY)
        return nullptr;
    return HandleCreate(s, "HStreak", 0, nullptr, nullptr);
}

bool StreaksUpdate(float seconds, TArray<HGrModel>* list) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    bool added = false;
    for (size_t i = 0; i < s_streaks.size();) {
        CStreak* s = s_streaks[i];
        if (!Advance(s, seconds)) {
            // Erasing moves the next streak into position i, so i must not advance.
            s_streaks.erase(s_streaks.begin() + ptrdiff_t(i));
            s->Release();
            continue;
        }
        // A streak still waiting for its first segment stays in the list but has nothing to draw.
        if (list && !s->vertices.empty()) {
            list->Add(HandleDuplicate(s->model));
            added = true;
        }
        ++i;
    }
    return added;
}

// Gives up the list's references only; a handle still held elsewhere is closed by its owner.
void StreaksShutdown() {
    for (CStreak* s : s_streaks)
        s->Release();
    s_streaks.clear();
    s_streaks.shrink_to_fit();
    s_reusable.Free();
}

uint32_t StreaksLive() { return uint32_t(s_streaks.size()); }

// Copies every slot, faded ones included with alpha 0. Slots are reused, so their order is not the
// order of age. A false return leaves out untouched.
bool StreakGetStateAt(uint32_t index, StreakState* out) {
    if (index >= s_streaks.size())
        return false;
    const CStreak* s = s_streaks[index];
    out->segmentsMade = s->segmentsMade;
    out->segmentSlots = uint32_t(s->vertices.size() / 6);
    out->lastSegment = s->lastSegment;
    out->age = s->age;
    out->alphas.clear();
    out->positions.clear();
    for (const StreakVertex& v : s->vertices) {
        out->alphas.push_back(uint8_t(v.color >> 24));
        out->positions.insert(out->positions.end(), {v.x, v.y, v.z});
    }
    return true;
}
