// Where the game view starts, from the mission and character clients and
// the command line.
#include "client/param/param.h"
#include "game/char/charcli.h"
#include "game/const/mission.h"
#include "game/mission/missioncli.h"
#include "ui/game/gmviewlive.h"

namespace {

constexpr uint32_t WORLD_ONE = 1;
constexpr uint32_t MAP_TYPE_NO_OUTPOST_A = 19;
constexpr uint32_t MAP_TYPE_NO_OUTPOST_B = 13;
constexpr uint32_t MAP_TYPE_NO_LABELS = 4;
constexpr uint32_t MISSION_FLAGS_NO_OUTPOST = 0x80010;

}  // namespace

// Each call builds a new zeroed snapshot from the clients' current answers; nothing here refreshes
// a place that was handed out earlier.
GmViewPlace GmViewLivePlace() {
    GmViewPlace place{};
    place.observer = MissionCliIsObserver();
    const uint32_t type = MissionCliGetMissionType();
    place.missionFlags = MissionCliGetMissionFlags();
    const uint32_t mapKind = MissionCliGetMap();
    place.gameMap = mapKind == MISSION_MAP_GAME;
    // Every condition must hold. Either flag bit alone rules an outpost out: missionFlags 0x10
    // masked with 0x80010 leaves 0x10, which is not zero.
    place.outpost = mapKind == MISSION_MAP_OUTPOST && MissionCliGetMissionWorld() != WORLD_ONE &&
                    type != MAP_TYPE_NO_OUTPOST_A && type != MAP_TYPE_NO_OUTPOST_B &&
                    !(place.missionFlags & MISSION_FLAGS_NO_OUTPOST);
    place.chapter5Mission = MissionCliIsChapter5Map();
    const int32_t region = MissionCliGetRegion();
    // The region is signed at its source. A plain cast would turn -1 into 4294967295, so zero and
    // negative values become 0.
    place.region = region > 0 ? uint32_t(region) : 0;
    // The mission table keeps no label column: the map type alone decides.
    place.hideMapLabels = type == MAP_TYPE_NO_LABELS;
    place.perfOverlay = ParamGetFlag(PARAM_FLAG_PERF);
    place.controlledAgent = CharCliAgentGetControlled();
    // The lookup can give null; ownWorld then keeps the 0 it was initialised with.
    if (const ConstMissionClientData* own = ConstMissionGetClientData(MissionCliGetOwnMission()))
        place.ownWorld = own->category;
    return place;
}

bool GmViewLiveControlledMakesPvpItems() { return CharCliControlledPlayerFlag11() != 0; }
