// The mission client's receive handlers, gathered by the files that hold
// them for the registration on the game channel. Not part of its interface.
#pragma once

#include "net/msg/msgdef.h"

#include <cstdint>

struct MissionHandlerRow {
    uint32_t id;
    MsgHandler handler;
};
struct MissionHandlerList {
    const MissionHandlerRow* rows;
    uint32_t count;
};

MissionHandlerList MissionCliRoadHandlers();      // missionmsg.cpp
MissionHandlerList MissionCliMiscHandlers();      // missionmisc.cpp
MissionHandlerList MissionCliClockHandlers();     // missionclock.cpp
MissionHandlerList MissionCliTournHandlers();     // missiontourn.cpp
MissionHandlerList MissionCliTeamHandlers();      // missionteam.cpp
MissionHandlerList MissionCliManifestHandlers();  // missionmanifest.cpp

// 403: the background prefetch goes on in a town (missionmanifest.cpp).
void MissionCliManifestMapEntered();
