// The character effects' connections to projectiles, streaks and footprints
// (and the views' drawing of them).
#include "engine/agentview/charfx/avcharfx.h"
#include "engine/agentview/charfx/avcharfx_internal.h"

#include "base/file/file.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/footprint/avfootprint.h"
#include "engine/agentview/projectile/avproj.h"
#include "engine/agentview/sound/avsound.h"
#include "engine/map/map.h"

#include <bit>
#include <cmath>

namespace {

// Links the views and their actions to projectiles, weapon streaks, footprints and ghosts. Actions
// launch projectiles and streaks through the call table, steps leave prints, and the draw hooks
// then add the prints before the views and the projectiles and streaks after them. Heights follow
// the world's z, which grows downward, so a smaller z is higher up.
constexpr uint32_t KEY_PROJECTILE_ANCHOR = 0xAFF10225;
constexpr uint32_t KEY_RIGHT_HAND = 0x5F19EA9B;
constexpr uint32_t ANIM_SET_BOW = 4;
constexpr float TARGET_HEIGHT = 24.0f;

void LaunchProjectile(CCharView* view, const ActionChar* action, uint32_t streakClass) {
    const AvCharActCalls& calls = AvCharActs();
    // The action's words are raw 32-bit values: 1 is the flight time, 2 the effect that names the
    // file, 3 and 4 the target's x and y as float bits, and 5 its plane. Without a file nothing is
    // launched.
    const uint32_t file = calls.effectFile ? calls.effectFile(action->words[2]) : 0;
    if (!file)
        return;
    CVector3 start{};
    // A model without the projectile anchor launches from the right hand instead.
    if (!(view->Model() && ActionPointGet(view->Model(), KEY_PROJECTILE_ANCHOR, &start)))
        view->GetAnchorPoint(KEY_RIGHT_HAND, &start);
    const float ground = MapGetAltitude({start.x, start.y, 0, PATH_NO_TRAPEZOID}, 5.0f);
    // A larger z is below the ground, so such a start is lifted to one unit above it: ground -50
    // and start -40 give -51.
    if (start.z > ground)
        start.z = ground - 1;
    const float flight = std::bit_cast<float>(action->words[1]);
    const float x = std::bit_cast<float>(action->words[3]), y = std::bit_cast<float>(action->words[4]);
    // Any bit pattern can arrive as a float, so a target that is infinite or no number ends the
    // launch before the map is asked.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // Subtracting aims above the ground: at ground -100 the flight ends at -124.
    const float end[3] = {x, y, MapGetAltitude({x, y, action->words[5], PATH_NO_TRAPEZOID}, 5.0f) - TARGET_HEIGHT};
    const float from[3] = {start.x, start.y, start.z};
    char16_t path[3];
    FormatArchiveFileId(file, path);
    AvProjectile* projectile = ProjLaunch(path, from, end, flight, 0);
    if (projectile && streakClass)
        ProjSetStreak(projectile, streakClass);
    // Only the bow set sounds its flight, and only above 0.25; exactly 0.25 stays silent.
    if (view->m_animSet == ANIM_SET_BOW && flight > 0.25f)
        AvSoundPlayProjectile(flight, start, {end[0], end[1], end[2]},
                              (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS) != 0);
}

void WeaponStreak(CCharView* view, uint32_t streakClass, float seconds) {
    if (view->Model())
        StreakCreate(streakClass, view->Model(), seconds, STREAK_FLAG_LIST_ONLY);
}

constexpr uint32_t KEY_FOOT_LEFT = 0x0932A411;
constexpr uint32_t KEY_FOOT_RIGHT = 0x5F19F6F2;

void DrawBeforeViews(float, TArray<HGrModel>* out) { AvFootprintsDraw(out); }

void DrawAfterViews(float seconds, TArray<HGrModel>* out) {
    ProjsUpdate(seconds, out);
    StreaksUpdate(seconds, out);
}

}  // namespace

void CharFxStepPrint(CCharView* view, uint32_t foot) {
    const CVector3& p = view->Position();
    CVector3 at = p;
    // The print sits at the foot's own point when the model gives one, otherwise at the view's
    // position, which is set again so that a failed lookup leaves nothing behind.
    if (!(view->m_pickMeshCount && view->Model() &&
          ActionPointGet(view->Model(), foot ? KEY_FOOT_RIGHT : KEY_FOOT_LEFT, &at)))
        at = p;
    const MapPoint point{p.x, p.y, view->Plane()};
    const float pos[3] = {at.x, at.y, at.z};
    const CVector2 dir = view->Dir();
    const float facing[2] = {dir.x, dir.y};
    // Female views use kinds 0 and 1 for left and right, the others 2 and 3.
    const int kind = (view->ViewFlags() & CHAR_VIEW_FEMALE) ? int(foot) : foot ? 3 : 2;
    AvFootprintAdd(&point, pos, facing, view->Scale(), kind);
}

void CharFxTrail(CCharView* view) {
    if (!(view->ViewFlags() & CHAR_VIEW_OWN_PLAYER))
        return;
    const float pos[2] = {view->Position().x, view->Position().y};
    AvMapTrailMark(pos);
}

void CharFxModulesInstall() {
    g_avHooks.pendingGhostsUpdate = PendingGhostsUpdate;
    g_avHooks.drawBeforeViews = DrawBeforeViews;
    g_avHooks.drawAfterViews = DrawAfterViews;
}

// Fills the caller's copy only; the entries take effect once the caller sets that table.
void CharFxModulesCalls(AvCharActCalls* calls) {
    calls->launchProjectile = LaunchProjectile;
    calls->queueGhost = CharFxQueueGhost;
    calls->showImpact = [](CCharView* view, uint32_t kind, AgentId toward) { ShowImpact(view, kind, toward); };
    calls->weaponStreak = WeaponStreak;
}

void CharFxModulesStart() { AvFootprintInit(); }

void CharFxModulesShutdown() {
    PendingGhostsShutdown();
    AvFootprintShutdown();
    ProjsShutdown();
    StreaksShutdown();
}
