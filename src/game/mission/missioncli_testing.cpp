/*
 * Lets tests drive the mission client without a server. A test writes the player's place and
 * access masks straight into the shared mission context, installs services whose language queries
 * always succeed, and then feeds message records to the client's own handlers. What it sets stays
 * in the context until something overwrites it.
 */
#include "game/mission/missioncli_testing.h"

#include "game/mission/missioncontext.h"
#include "game/mission/missionhandlers.h"

#include <cstring>

void MissionCliTestSetPlace(const MissionCliTestPlace& place) {
    MissionContext* context = MissionCliGetContext();
    context->mapKind = context->ownMapKind = place.mapKind;
    context->mission = context->ownMission = place.mission;
    context->region = place.region;
    context->language = place.language;
    context->playerId = place.playerId;
    context->playerFlags = place.playerFlags;
    context->stateFlags = place.stateFlags;
    context->testMapType = place.mapType;
}

void MissionCliTestSetAccessMasks(uint32_t a, uint32_t b, uint32_t c) {
    MissionContext* context = MissionCliGetContext();
    context->accessMaskA = a;
    context->accessMaskB = b;
    context->accessMaskC = c;
    context->accessMaskD = 0;
}

int MissionCliTestDeliver(const void* record) {
    uint32_t id;
    // The message id is the first four bytes of a record; copying them out needs no alignment from
    // the untyped pointer.
    std::memcpy(&id, record, sizeof id);
    // Lists are searched in this order and the first row with the id wins.
    for (MissionHandlerList (*list)() : {MissionCliRoadHandlers, MissionCliMiscHandlers, MissionCliClockHandlers,
                                         MissionCliTournHandlers, MissionCliTeamHandlers, MissionCliManifestHandlers}) {
        const MissionHandlerList handlers = list();
        for (uint32_t k = 0; k < handlers.count; ++k)
            if (handlers.rows[k].id == id)
                return handlers.rows[k].handler(record, nullptr);
    }
    return -1;
}

const MissionCliServices* MissionCliTestingServices() {
    // Built on the first call only, so every caller gets the same pointer.
    static const MissionCliServices s_services = [] {
        MissionCliServices services = MissionCliDefaultServices();
        services.getTextLanguage = [] { return uint32_t(2); };
        services.getAudioLanguage = [] { return uint32_t(0); };
        services.isTextLanguageAvailable = [](uint32_t) { return true; };
        services.isAudioLanguageSupported = [](uint32_t) { return true; };
        return services;
    }();
    return &s_services;
}
