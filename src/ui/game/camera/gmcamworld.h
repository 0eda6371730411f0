// What the game camera asks of the world: the map's terrain and sight
// questions, the agents it follows, the character client's walking
// direction and markers, the cinematic script, the chat line for the fly
// camera's report, and the shake's random numbers.
//
// The camera reads all of it through one object so that its solver and
// controllers run the same on the live map and on the analytic ground of
// tests. CGmCamWorld answers as an empty world (flat ground at z = 0 over an
// unbounded rectangle, no agents); CGmCamMapWorld (gmcamworld_map.h) asks
// the map facade, and the live world the agent views and the clients too.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/map/terrain/trntypes.h"

#include <cstdint>

// A terrain of height samples every 96 units: column c lies at
// rect.x0 + 96 c, row r at rect.y1 - 96 r (rows count down from the
// rectangle's top edge).
constexpr float GMCAM_CELL_SIZE = 96.0f;

// Agent filters of the controllers' agent lists.
constexpr uint32_t GMCAM_AGENTS_PARTNER = 0x80;
constexpr uint32_t GMCAM_AGENTS_GROUP = 0x88;
constexpr uint32_t GMCAM_AGENTS_FALLBACK = 8;
// Character flag: a short character, looked at lower.
constexpr uint32_t GMCAM_CHAR_FLAG_SHORT = 0x2000;
// Health flag: the character is dead.
constexpr uint32_t GMCAM_HEALTH_DEAD = 0x10;
// The cinematic script's flags.
constexpr uint32_t GMCAM_CINEMATIC_ENDED = 0x1;
constexpr uint32_t GMCAM_CINEMATIC_SMOOTH = 0x2;
// The preference flag that keeps the behind-facing camera under the mouse.
constexpr uint32_t GMCAM_PREF_MOUSE_STEERING = 91;

class CGmCamWorld {
public:
    virtual ~CGmCamWorld() = default;

    // ---- the map
    virtual uint32_t MapId() { return 0; }
    virtual CRect MapRect() { return {-1e30f, -1e30f, 1e30f, 1e30f}; }
    virtual float MapAltitude(float x, float y) {
        (void)x, (void)y;
        return 0;
    }
    // The surface from -> to, ordered outward; the line is emptied first.
    // Unless overridden, the altitude every quarter cell and at the end.
    virtual void MapTerrainLine(const CVector2& from, const CVector2& to, TArray<CVector3>* line);
    // Blocked, with the fraction of from -> to before the block.
    virtual bool MapLineOfSight(const CVector3& from, const CVector3& to, uint32_t flags, float* fraction) {
        (void)from, (void)to, (void)flags, (void)fraction;
        return false;
    }
    // The samples of the height grid (x1, y1 exclusive); false: no grid.
    // Unless overridden, a finite rectangle has a sample every cell with the
    // altitude there.
    virtual bool MapTerrainGrid(TrnRect* rect);
    // The z of the samples of rect (within the grid), row by row.
    virtual void MapTerrainHeights(const TrnRect& rect, float* out);
    virtual void MapSetTerrainBudget(uint32_t budget) { (void)budget; }

    // ---- the agents (ids of the agent views)
    virtual bool AgentValid(uint32_t agent) {
        (void)agent;
        return false;
    }
    virtual CVector3 AgentPosition(uint32_t agent) {
        (void)agent;
        return {0, 0, 0};
    }
    virtual CVector2 AgentFacing(uint32_t agent) {
        (void)agent;
        return {1, 0};
    }
    virtual float AgentHeight(uint32_t agent) {
        (void)agent;
        return 100;
    }
    virtual uint32_t AgentCharFlags(uint32_t agent) {
        (void)agent;
        return 0;
    }
    virtual uint32_t AgentHealthFlags(uint32_t agent) {
        (void)agent;
        return 0;
    }
    virtual uint32_t AgentTeamToken(uint32_t agent) {
        (void)agent;
        return 0;
    }
    virtual uint32_t ControlledAgent() { return 0; }
    virtual void AgentSetAlpha(uint32_t agent, uint8_t alpha) { (void)agent, (void)alpha; }
    // The agents of a filter, appended.
    virtual void CollectAgents(uint32_t filter, TArray<uint32_t>* agents) { (void)filter, (void)agents; }

    // ---- the character client
    virtual CVector2 MoveDirection() { return {0, 0}; }
    virtual void SetMoveDirection(const CVector2& direction) { (void)direction; }
    virtual bool MovedRecently(uint32_t ms) {
        (void)ms;
        return false;
    }
    virtual void SetHiddenByCamera(bool hidden) { (void)hidden; }
    // False when the server no longer has the marker.
    virtual bool MarkerGet(uint32_t marker, CVector2* position) {
        (void)marker, (void)position;
        return false;
    }

    // ---- the rest of the game
    virtual uint32_t MissionId() { return 0; }
    virtual bool PrefFlag(uint32_t flag) {
        (void)flag;
        return false;
    }
    // One step of the playing cinematic: the eye, target and field of view it
    // wants, and its GMCAM_CINEMATIC_* flags.
    virtual uint32_t CinematicUpdate(float elapsed, CVector3* eye, CVector3* target, float* fov) {
        (void)elapsed, (void)eye, (void)target, (void)fov;
        return GMCAM_CINEMATIC_ENDED;
    }
    // A literal line in a chat channel.
    virtual void DisplayText(uint32_t channel, const char16_t* text) { (void)channel, (void)text; }
    // Uniform in [0, 1).
    virtual float Random();

private:
    uint32_t m_seed = 0x2545F491;
};

// The world the camera asks; the empty world until one is set. The game
// sets the live world (GmCamLiveWorld, gmcamworld_map.h) at its start-up,
// tests and tools theirs; null sets the empty world again.
CGmCamWorld* GmCamWorld();
void GmCamSetWorld(CGmCamWorld* world);
