// Projectiles and streaks. A projectile is a model that flies from a start
// point to a target along a ballistic arc in a given flight time, kept
// above the terrain between the two, and ends with its impact sound. A
// streak is a ribbon drawn behind two action points of a model (a swung
// weapon, a flying arrow): it grows while its source moves and every
// segment fades out. Both are drawn after the agent views. Game thread only.
//
// The world's z axis points down: a smaller z is higher.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/const/visual.h"

#include <cstdint>
#include <vector>

// ---- projectiles

constexpr uint32_t PROJ_FLAG_BACKWARDS = 0x1;   // the model faces back along its path
// The gravity coefficients the arc may take, the steepest rise, and the
// launch distances (squared) a flight may cover.
constexpr float PROJ_GRAVITY = 720.0f;
constexpr float PROJ_GRAVITY_MAX = 7200.0f;
constexpr float PROJ_RISE_MAX = 5000.0f;
constexpr float PROJ_DISTANCE_SQ_MIN = 144.0f;
constexpr float PROJ_DISTANCE_SQ_MAX = 25000000.0f;
// The model's flight sequence.
constexpr uint32_t PROJ_FLIGHT_SEQUENCE = 0xF60D3909;

struct AvProjectile;

// The arc through the terrain samples: each sample is (distance from the
// start, height below the start), the last one the target's. False when
// no arc fits.
struct ProjArc {
    float vz;
    float gravity;
};
bool ProjSolveArc(const CVector2* samples, uint32_t count, float flightTime, ProjArc* out);

// Null when the flight cannot be flown (no time, the model not loaded yet,
// too close or too far, no terrain under it, too steep).
AvProjectile* ProjLaunch(const char16_t* path, const float start[3], const float end[3], float flightTime,
                         uint32_t flags);
void ProjSetStreak(AvProjectile* projectile, uint32_t streakClass);
// Once per draw pass: the projectiles' models go into the list, each with
// a reference of its own.
uint32_t ProjsUpdate(float seconds, TArray<HGrModel>* list);
void ProjsShutdown();
uint32_t ProjsActive();
// The projectile's flight: velocity, gravity coefficient, position now.
struct ProjState {
    CVector3 start, end;
    float vx, vy, vz, gravity, elapsed, flightTime;
    CVector3 position;
};
ProjState ProjGetState(const AvProjectile* projectile);

// ---- streaks

constexpr uint32_t STREAK_ACTION_POINT_KEY = 0x5D820664;
constexpr uint32_t STREAK_FLAG_LIST_ONLY = 0x1;   // kept by the list alone: no handle
constexpr float STREAK_DURATION_MAX = 60.0f;

using HStreak = HHandle;

HStreak StreakCreate(uint32_t streakClass, HModel source, float duration, uint32_t flags);
// Whether models were added to the list (each with a reference of its own).
bool StreaksUpdate(float seconds, TArray<HGrModel>* list);
void StreaksShutdown();
uint32_t StreaksLive();

// A streak's ribbon as it stands, for tests: the segments made, the slots
// the geometry holds and each slot's six vertex alphas.
struct StreakState {
    uint32_t segmentsMade;
    uint32_t segmentSlots;
    int32_t lastSegment;
    float age;
    std::vector<uint8_t> alphas;   // 6 per slot
    std::vector<float> positions;  // 3 per vertex, 6 vertices per slot
};
// The streak at the list's position (0: the oldest); false past its end.
bool StreakGetStateAt(uint32_t index, StreakState* out);
