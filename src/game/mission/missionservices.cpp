#include "game/mission/missionservices.h"

#include "client/pref/prconst.h"
#include "client/pref/pref.h"
#include "download/download.h"
#include "engine/text/text.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcgame.h"
#include "net/msgconn/msgconn.h"

namespace {

void RequestPlay(uint32_t gameType, uint32_t mission, uint32_t district, int32_t region, const char16_t* name,
                 const uint8_t key[16], const uint8_t identifier[16], int32_t language) {
    GcRequestMapTransfer(gameType, mission, district, uint32_t(region), name, key, identifier, uint32_t(language));
}

void ConnectGame(uint32_t server, uint32_t mission, const uint8_t address[24], uint32_t value, uint32_t guildValue,
                 uint32_t creationFlag) {
    GcPlay(server, mission, address, value, guildValue, creationFlag);
}

bool Send(uint32_t bytes, const void* record) {
    MsgConn* conn = GcGetGameConnection();
    if (!conn)
        return false;
    MsgConnSend(conn, bytes, record);
    return true;
}

const MissionCliServices s_default = {
    RequestPlay,
    GcReturnToOutpost,
    ConnectGame,
    GcGameDisconnect,
    GcApiCancel,
    [](int32_t region) { GcSetCurrentRegion(uint32_t(region)); },
    [] { return GcGetAccountAccessWordsA(1); },
    [] { return GcGetAccountAccessWordsB(1); },
    [] { return int32_t(GcGetHomeRegion()); },
    [] { return int32_t(GcGetCurrentRegion()); },
    GcGetAccountKey,
    Send,
    [] { return PrefGetValue(PREF_VALUE_LANGUAGE); },
    [] { return PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO); },
    // The account client decides which text languages it offers; until it
    // does, every language the text system has.
    LangIsSupported,
    LangIsSupported,
    // No world map is loaded before the map module exists.
    [] { return false; },
    // Until the map's environment, its path check and the agent views' music
    // selection are reachable from here, the map is taken as the server's
    // and the environment and music requests go nowhere.
    [] { return true; },
    [] {},
    [](uint32_t, uint32_t, float) {},
    [](const uint32_t*, uint32_t) {},
    [](uint32_t) {},
    DownloadRequest,
    DownloadCallWhenDone,
    DownloadCancelCallback,
    DownloadCancelAll,
    DownloadIsLoadingScreen,
    // The composite service does not list its models' files yet: a manifest
    // brings the files it names.
    [](std::vector<uint32_t>*) {},
    [](const uint32_t*, uint32_t, std::vector<uint32_t>*) {},
};

const MissionCliServices* s_services = &s_default;

}  // namespace

const MissionCliServices& MissionCliDefaultServices() { return s_default; }

void MissionCliSetServices(const MissionCliServices* services) { s_services = services ? services : &s_default; }

const MissionCliServices& MissionCliGetServices() { return *s_services; }
