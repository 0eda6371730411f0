// The music that follows the fight: once a second the threat of the foes
// near the camera is weighed against the party's strength; combat music
// starts while the party is alerted and threatened and ends when the fight
// has been quiet long enough. The server can name a location music.
#include "engine/agentview/sound/avsound.h"

#include "base/rtl/log/log.h"
#include <cmath>
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avmanager.h"
#include "game/const/music.h"

namespace {

constexpr uint32_t PARTY_MASK = 0x1F981;
constexpr uint32_t FOE_MASK = 0x1F808;
constexpr uint32_t CHAR_VIEW_STRONG_FOE = 0x800;
constexpr float THREAT_RANGE = 2400.0f;
constexpr float THREAT_NEAR = 1200.0f;

AvMusicState s_state;
uint32_t s_mapKind = MISSION_MAP_GAME;
TArray<AgentId> s_collected;

// Checks the view's type before the cast, so a missing view and one of another kind both come back
// as null.
CCharView* CharViewOf(AgentId agent) {
    CAgentView* view = ManagerFindAgent(agent);
    return view && view->Type() == AV_TYPE_CHARACTER ? static_cast<CCharView*>(view) : nullptr;
}

// Intensity is the summed, weighted foe levels over the summed levels of the party's allies. With
// allies of level 20 and 10 and one plain foe of level 20 at distance 1500, threat is 20 / 3 = 6
// and intensity 6 / 30 = 0.2.
void Evaluate() {
    uint32_t party = 0;
    s_collected.SetCount(0);
    ManagerCollect(PARTY_MASK, &s_collected);
    for (uint32_t i = 0; i < s_collected.Count(); ++i) {
        CCharView* view = CharViewOf(s_collected[i]);
        // The filter only matches character views; another kind here is a
        // view of the wrong type under a character's id.
        if (!view) {
            LogMsg(LOG_SEVERITY_ERROR, "Music: agent %u collected without a character view", s_collected[i]);
            continue;
        }
        if (view->ViewFlags() & CHAR_VIEW_PARTY_ALLY)
            party += view->DataVisible().level;
    }
    // With no ally collected, a party of 1 keeps the division below from dividing by zero.
    if (party < 1)
        party = 1;
    uint32_t threat = 0;
    bool strong = false;
    s_collected.SetCount(0);
    ManagerCollect(FOE_MASK, &s_collected);
    for (uint32_t i = 0; i < s_collected.Count(); ++i) {
        CCharView* view = CharViewOf(s_collected[i]);
        if (!view)
            continue;
        const CVector3& p = view->Position();
        const float distance = AvCameraDistance(GrVector3{p.x, p.y, p.z});
        // Written as a negation so that a distance that is no number is skipped too.
        if (!(distance < THREAT_RANGE))
            continue;
        uint32_t value = view->DataVisible().level;
        if (view->ViewFlags() & CHAR_VIEW_STRONG_FOE) {
            value *= 4;
            strong = true;
        }
        // The division truncates and comes after the strong foe's factor: a strong level 5 foe
        // counts 20 / 3 = 6 here, and a plain level 2 foe counts nothing.
        if (distance > THREAT_NEAR)
            value /= 3;
        threat += value;
    }
    s_state.intensity = float(threat) / float(party);
    s_state.strong = strong;
}

void EndCombatMusic() {
    SndSetValue(AV_MUSIC_KEY_STRONG, s_state.strong ? 1 : 0);
    SndSetValue(AV_MUSIC_KEY_INTENSE, s_state.intensity >= 1.5f ? 1 : 0);
    SndSetMusicValues(AV_MUSIC_VALUE_NONE, 0);
}

}  // namespace

void AvMusicInit() {
    s_state = AvMusicState{};
    // Starting as calm means an alert alone can't start combat music; AvMusicHostileAction has to
    // reset the count first.
    s_state.sinceHostile = AV_MUSIC_CALM_SECONDS;
    const AvCharClient& client = AvGetCharClient();
    // The map kind is read only here, so a changed client takes effect at the next init.
    s_mapKind = client.mapKind ? client.mapKind() : MISSION_MAP_GAME;
    SndRegisterCallback(AvMusicCallback, AV_MUSIC_CALLBACK_KEY, 0);
}

void AvMusicShutdown() {
    SndUnregisterCallback(AV_MUSIC_CALLBACK_KEY);
    s_collected.Free();
    s_state = AvMusicState{};
    s_state.sinceHostile = AV_MUSIC_CALM_SECONDS;
}

void AvMusicUpdate(float seconds) {
    // A step that is no number would stick in both timers and make every later comparison false.
    if (!std::isfinite(seconds) || seconds < 0)
        return;
    s_state.timer += seconds;
    s_state.strong = false;
    if (s_mapKind == MISSION_MAP_OUTPOST) {
        s_state.intensity = 0;
    } else if (s_state.timer >= 1.0f) {
        // The excess over a second is dropped, so one long frame brings one evaluation and not
        // several.
        s_state.timer = 0;
        Evaluate();
    }
    s_state.sinceHostile += seconds;
    const bool alert = ManagerAlertIsRaised();
    if (s_state.combat) {
        // Combat starts at intensity 0.5 but ends on intensity only at 0.1 and after 5 quiet
        // seconds, so a threat wavering between the two doesn't switch the music on and off.
        if ((!alert && s_state.sinceHostile >= AV_MUSIC_CALM_SECONDS) ||
            (s_state.intensity <= 0.1f && s_state.sinceHostile >= 5.0f))
            s_state.combat = false;
    } else if (alert && s_state.sinceHostile < AV_MUSIC_CALM_SECONDS && s_state.intensity >= 0.5f) {
        s_state.combat = true;
    }
    const uint32_t music = SndGetMusicValue();
    if (s_state.combat) {
        // Other music is left to finish: the combat flag may already be set, and each update tries
        // again until the value is none.
        if (music == AV_MUSIC_VALUE_NONE) {
            SndSetValue(AV_MUSIC_KEY_STRONG, 0);
            SndSetValue(AV_MUSIC_KEY_INTENSE, 0);
            SndSetMusicValues(AV_MUSIC_VALUE_COMBAT, 0);
        }
    } else if (music == AV_MUSIC_VALUE_COMBAT) {
        EndCombatMusic();
    }
    SndSetValue(AV_MUSIC_KEY_COMBAT, s_state.combat ? 1 : 0);
}

void AvMusicHostileAction() { s_state.sinceHostile = 0; }

void AvMusicPlayLocation(uint32_t type) {
    uint32_t value = 0, track = 0;
    if (!ConstMusicGetLocation(type, &value, &track))
        return;
    SndSetMusicValues(value, track);
}

// Ends combat at 0.2, earlier than the update's 0.1 and without its quiet time. The strong and
// intense values stay as they were, and the combat key follows at the next update.
void AvMusicCallback(uintptr_t) {
    if (s_state.combat && SndGetMusicValue() == AV_MUSIC_VALUE_COMBAT && s_state.intensity <= 0.2f) {
        s_state.combat = false;
        SndSetMusicValues(AV_MUSIC_VALUE_NONE, 0);
    }
}

AvMusicState AvMusicGetState() { return s_state; }
