// Projectiles: the arc over the terrain, the flight and the impact sound.
#include "engine/agentview/projectile/avproj.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agentview/sound/avsound.h"
#include "engine/map/map.h"

#include <cmath>
#include <vector>

// Flies models along parabolas that are settled once, at launch. ProjLaunch samples the terrain,
// has ProjSolveArc pick a vertical speed and gravity that reach the target on time, and stores
// them; from then on ProjsUpdate only adds to the elapsed time, and Place works out position and
// facing from it. Records belong to this module and move between s_active and s_free until
// ProjsShutdown deletes them, so a launched pointer stands for its flight only until that flight
// ends.
struct AvProjectile {
    HModel model;
    CVector3 start, end;
    float flightTime;
    float vx, vy, vz;
    uint32_t flags;
    float elapsed;
    // Coefficient of t squared, so the downward speed grows by twice this each second: 720 adds
    // 1440.
    float gravity;
    // Zero means no streak; ProjsUpdate clears it once the streak is made.
    uint32_t streakClass;
    bool active;
};

namespace {

// Records are recycled: the active ones in launch order, the free ones
// waiting for the next launch.
std::vector<AvProjectile*> s_active;
std::vector<AvProjectile*> s_free;
TArray<CVector3> s_samples;
std::vector<CVector2> s_profile;

bool Finite(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Closes the model but leaves s_active alone, so the caller has to take the record out of that
// list.
void Recycle(AvProjectile* p) {
    if (p->model)
        HandleClose(p->model);
    p->model = nullptr;
    p->active = false;
    s_free.push_back(p);
}

// The terrain from start to end seen from the start: distance along the
// ground, height below the start.
bool Profile(const AvProjectile& p) {
    s_profile.clear();
    if (!MapQueryTerrainLine({p.start.x, p.start.y}, {p.end.x, p.end.y}, &s_samples) || s_samples.Count() < 2)
        return false;
    for (uint32_t i = 0; i < s_samples.Count(); ++i) {
        const float dx = s_samples[i].x - p.start.x, dy = s_samples[i].y - p.start.y;
        s_profile.push_back({std::sqrt(dx * dx + dy * dy), s_samples[i].z - p.start.z});
    }
    return true;
}

void Place(AvProjectile* p) {
    const float t = p->elapsed;
    const GrVector3 position{p->start.x + p->vx * t, p->start.y + p->vy * t,
                             p->start.z + t * (p->vz + p->gravity * t)};
    // The derivative of the position above, hence the factor 2 on gravity.
    CVector3 forward{p->vx, p->vy, p->vz + 2 * p->gravity * t};
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    // The negated test also catches NaN. The substitute is 1/sqrt(3) on each axis, so it already
    // has unit length.
    if (!(length > 0) || !std::isfinite(length)) {
        LogMsg(LOG_SEVERITY_WARNING, "Projectile forward: (%g,%g,%g)", double(forward.x), double(forward.y),
               double(forward.z));
        forward = {0.57735f, 0.57735f, 0.57735f};
    } else {
        forward = {forward.x / length, forward.y / length, forward.z / length};
    }
    if (p->flags & PROJ_FLAG_BACKWARDS)
        forward = {-forward.x, -forward.y, -forward.z};
    // Perpendicular to forward and leaning toward world up. Level flight along (1,0,0) gives n
    // (0,0,-1), and the cross product below then gives up (0,1,0).
    CVector3 n{forward.z * forward.x, forward.y * forward.z, -(forward.x * forward.x + forward.y * forward.y)};
    const float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = nl > 0 ? CVector3{n.x / nl, n.y / nl, n.z / nl} : CVector3{0, 0, -1};
    CVector3 up{forward.y * n.z - forward.z * n.y, forward.z * n.x - forward.x * n.z,
                forward.x * n.y - forward.y * n.x};
    const float ul = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    up = ul > 0 ? CVector3{up.x / ul, up.y / ul, up.z / ul} : CVector3{0, 0, -1};
    const GrVector3 f{forward.x, forward.y, forward.z}, u{up.x, up.y, up.z};
    ModelSetPositionUp(p->model, &position, &f, &u);
}

}  // namespace

bool ProjSolveArc(const CVector2* samples, uint32_t count, float flightTime, ProjArc* out) {
    if (count < 2 || !(flightTime > 0) || !std::isfinite(flightTime))
        return false;
    const float T = flightTime;
    const float last = samples[count - 1].x;
    const float lastHeight = samples[count - 1].y;
    const float s = last / T;
    if (!(s > 0) || !std::isfinite(s) || !std::isfinite(lastHeight))
        return false;
    float a = PROJ_GRAVITY;
    // Tying vz to a puts the arc at lastHeight when t = T, whatever a is: T * (a*T + lastHeight/T
    // - T*a) = lastHeight.
    float vz = lastHeight / T - T * a;
    if (T > 0.25f) {
        // The first and last samples are the arc's own end points. A larger a lifts the whole arc
        // between them, so samples cleared earlier stay cleared and one pass is enough.
        for (uint32_t i = 1; i + 1 < count; ++i) {
            const float d = samples[i].x, h = samples[i].y;
            if (!std::isfinite(d) || !std::isfinite(h))
                continue;
            const float t = d / s;
            if (t * (a * t + vz) <= h)
                continue;
            const float q = (d - s * T) * (d * T);
            if (q == 0)
                continue;
            // With T 1.5, s 600 and a target level with the start, the plain arc is 360 up at d
            // 300. A ridge 500 up there gives a = 1000 and vz = -1500, and 0.5 * (500 - 1500) =
            // -500 just touches it.
            a = std::fmin(s * (T * (s * h) - d * lastHeight) / q, PROJ_GRAVITY_MAX);
            vz = lastHeight / T - T * a;
        }
    }
    // The arc never falls slower than the plain one.
    if (!std::isfinite(a) || !std::isfinite(vz) || a < PROJ_GRAVITY)
        return false;
    // On level ground the plain arc rises at 720 * T, so flights longer than about 6.94 seconds
    // are refused here.
    if (std::fabs(a) > PROJ_GRAVITY_MAX || std::fabs(vz) > PROJ_RISE_MAX)
        return false;
    out->gravity = a;
    out->vz = vz;
    return true;
}

AvProjectile* ProjLaunch(const char16_t* path, const float start[3], const float end[3], float flightTime,
                         uint32_t flags) {
    // Flight times and points come from the server's events.
    if (!path || !(flightTime > 0) || !std::isfinite(flightTime) || !Finite(start) || !Finite(end)) {
        LogMsg(LOG_SEVERITY_WARNING, "Projectile dropped: flight time %g", double(flightTime));
        return nullptr;
    }
    if (!ModelPreload(path))
        return nullptr;
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    const float distanceSq = dx * dx + dy * dy;
    if (distanceSq > PROJ_DISTANCE_SQ_MAX || distanceSq < PROJ_DISTANCE_SQ_MIN)
        return nullptr;
    AvProjectile* p;
    if (!s_free.empty()) {
        p = s_free.back();
        s_free.pop_back();
    } else {
        p = new AvProjectile{};
    }
    *p = AvProjectile{};
    const GrVector3 at{start[0], start[1], start[2]};
    p->model = ModelCreate(path, &at, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    p->start = {start[0], start[1], start[2]};
    p->end = {end[0], end[1], end[2]};
    p->flightTime = flightTime;
    p->flags = flags;
    ProjArc arc{};
    bool ok = Profile(*p);
    if (ok) {
        // Smaller is higher, so a target above the ground keeps its own height and one below it is
        // raised to the ground. Start -150, ground -100 and target -124 give min(50, 26) = 26.
        s_profile.back().y = std::fmin(s_profile.back().y, p->end.z - p->start.z);
        ok = ProjSolveArc(s_profile.data(), uint32_t(s_profile.size()), flightTime, &arc);
    }
    if (ok) {
        // Taken from the same last sample the solver used, so that the horizontal motion and
        // arc.vz reach the end at the same time.
        const float s = s_profile.back().x / flightTime;
        const float heading = std::atan2(dy, dx);
        p->vx = std::cos(heading) * s;
        p->vy = std::sin(heading) * s;
        p->vz = arc.vz;
        p->gravity = arc.gravity;
        ok = p->vx != 0 || p->vy != 0;
    }
    // The model exists by now, so a refusal has to go through Recycle to close it.
    if (!ok) {
        Recycle(p);
        return nullptr;
    }
    ModelSeqPlay(p->model, PROJ_FLIGHT_SEQUENCE, 6);
    p->active = true;
    s_active.push_back(p);
    return p;
}

// Only notes the class; ProjsUpdate makes the streak while elapsed is still zero before its step,
// so a later call has no effect.
void ProjSetStreak(AvProjectile* projectile, uint32_t streakClass) {
    if (!projectile)
        return;
    if (streakClass >= STREAK_CLASSES) {
        LogMsg(LOG_SEVERITY_WARNING, "Projectile streak class %u dropped", streakClass);
        return;
    }
    projectile->streakClass = streakClass;
}

uint32_t ProjsUpdate(float seconds, TArray<HGrModel>* list) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    for (size_t i = 0; i < s_active.size();) {
        AvProjectile* p = s_active[i];
        const float before = p->elapsed;
        p->elapsed += seconds;
        if (p->elapsed > p->flightTime) {
            // A flight overrun by a second or more ends silently: 0.5 of flight met by a step of
            // 1.6 is 1.1 over. The sound comes from the model, so it must be played before Recycle
            // closes it.
            if (p->elapsed - p->flightTime < 1.0f) {
                if (HSound sound = AvSoundPlayModelSound(p->model, 0, p->end, false))
                    HandleClose(sound);
            }
            s_active.erase(s_active.begin() + ptrdiff_t(i));
            Recycle(p);
            continue;
        }
        Place(p);
        // ModelAnimate appends to the list; only the entries from here on are given a reference,
        // as earlier ones are not this projectile's.
        const uint32_t first = list ? list->Count() : 0;
        ModelAnimate(p->model, seconds, list, 0);
        if (list)
            for (uint32_t k = first; k < list->Count(); ++k)
                (*list)[k] = HandleDuplicate((*list)[k]);
        if (before == 0 && p->streakClass) {
            StreakCreate(p->streakClass, p->model, std::fmax(p->flightTime - p->elapsed, 0.0f),
                         STREAK_FLAG_LIST_ONLY);
            // One streak a flight, also when the first updates take no time.
            p->streakClass = 0;
        }
        ++i;
    }
    return 1;
}

// Recycle first moves the active records to s_free, so the one delete loop covers them all.
void ProjsShutdown() {
    for (AvProjectile* p : s_active)
        Recycle(p);
    s_active.clear();
    for (AvProjectile* p : s_free)
        delete p;
    s_free.clear();
    s_free.shrink_to_fit();
    s_samples.Free();
    s_profile = {};
}

uint32_t ProjsActive() { return uint32_t(s_active.size()); }

// Works from elapsed with the same formula as Place, so it also holds before the first update. The
// pointer must not be null.
ProjState ProjGetState(const AvProjectile* p) {
    ProjState state{};
    state.start = p->start;
    state.end = p->end;
    state.vx = p->vx;
    state.vy = p->vy;
    state.vz = p->vz;
    state.gravity = p->gravity;
    state.elapsed = p->elapsed;
    state.flightTime = p->flightTime;
    const float t = p->elapsed;
    state.position = {p->start.x + p->vx * t, p->start.y + p->vy * t, p->start.z + t * (p->vz + p->gravity * t)};
    return state;
}
