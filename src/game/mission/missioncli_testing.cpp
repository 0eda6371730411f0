#include "game/mission/missioncli_testing.h"

#include "game/mission/missioncontext.h"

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

const MissionCliServices* MissionCliTestingServices() {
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
