// The mission client's receive handlers of the road between maps and the
// registration of its message tables on the game channel.
#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "game/const/mission.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncontext.h"
#include "game/mission/missionhandlers.h"
#include "game/mission/missionmsgs.h"
#include "game/mission/missionservices.h"
#include "net/cli/gcmsgdefs.h"
#include "net/msg/msgchannel.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Map file ids that an archive path of two characters can name.
constexpr uint64_t MAP_FILE_ID_LAST = uint64_t(65280) * 65280;

// Zero is refused along with ids past the last one. The limit is 65280 * 65280 = 4261478400, which
// is below 2^32, so a 32-bit id can exceed it and the upper test is needed.
bool FileIdFits(uint32_t fileId) { return fileId && fileId <= MAP_FILE_ID_LAST; }

// Server time minus local time, so adding the result to a local time gives the server's. With the
// server at 1000 and this machine at 1200, the unsigned difference wraps to 2^64 - 200 and the
// cast makes it -200.
int64_t ServerTimeOffset(const uint8_t serverTime[8]) {
    // Any 64 bits from the server: the difference wraps rather than overflows.
    return int64_t(EndianLoad64(serverTime) - TimeGetFileTime());
}

// What 414 and 425 share.
void SetMapAndPlayer(MissionContext* context, uint32_t playerId, uint32_t mission, uint32_t mapKind, uint32_t region,
                     uint32_t language, uint32_t observing) {
    context->playerId = playerId;
    context->mission = mission;
    context->mapKind = mapKind;
    // The region arrives unsigned but is kept signed, so 0xFFFFFFFE becomes -2.
    context->region = int32_t(region);
    context->language = language;
    // Observing leaves the player's own map as it was; the observer bit
    // stays until the game is left.
    if (observing) {
        context->playerFlags |= PLAYER_FLAG_OBSERVER;
    } else {
        context->ownMission = mission;
        context->ownMapKind = mapKind;
    }
}

// Nothing is read from the record; its arrival is the whole message. Both bits go in before the
// readiness report, so the report already finds the map known.
int OnCreationMode(const void*, void*) {
    MissionCliGetContext()->stateFlags |= MISSION_STATE_CREATION | MISSION_STATE_MAP_KNOWN;
    MissionCliReadinessReport();
    return 1;
}

int OnMapEntered(const void*, void*) {
    MissionCliManifestMapEntered();
    MissionCliArmRecordTimer();
    return 1;
}

// The mission is checked before it is used in the two lookups. A refused message returns 1 just as
// a handled one does, and changes nothing.
int OnErrorRedirect(const void* record, void*) {
    const MissionRecvErrorRedirect msg = MissionRecvErrorRedirectDecode(record);
    if (!MISSION_SERVER_CHECK(msg.mission < MISSIONS, MISSION_RECV_ERROR_REDIRECT))
        return 1;
    const uint32_t outpost = MissionCliGetOutpostFlag(msg.mission);
    const uint32_t gameType = MissionCliGetGameType(msg.mission, outpost);
    if (gameType == GAME_TYPES) {
        // A map no game type leads to: nowhere to go.
        LogMsg(LOG_SEVERITY_ERROR, "OnErrorRedirect: ms%d mp%d", int(msg.mission), int(outpost));
        return 1;
    }
    MissionCliRedirectMission(gameType, msg.mission, MISSION_REGION_CURRENT, 0, MISSION_LANGUAGE_ANY);
    return 1;
}

int OnLoadMap(const void* record, void*) {
    const MissionRecvLoadMap msg = MissionRecvLoadMapDecode(record);
    // All the checks come before the first write to the context, so a refused message leaves the
    // earlier state whole. The finite test keeps NaN and infinity out of the map load.
    if (!MISSION_SERVER_CHECK(FileIdFits(msg.fileId), MISSION_RECV_LOAD_MAP) ||
        !MISSION_SERVER_CHECK(std::isfinite(msg.position[0]) && std::isfinite(msg.position[1]), MISSION_RECV_LOAD_MAP))
        return 1;
    // Stored before the load starts, so code run by the load already has the new offset.
    MissionCliGetContext()->serverTimeOffset = ServerTimeOffset(msg.serverTime);
    MissionCliMapLoad(msg.fileId, msg.position[0], msg.position[1], msg.angle, msg.mode, true);
    return 1;
}

// Tells who the player is and which map it is, but has no file or position, so no load starts
// here. OnLoadMap brings those; OnEnterMap takes both halves from one message.
int OnMapAndPlayer(const void* record, void*) {
    const MissionRecvMapAndPlayer msg = MissionRecvMapAndPlayerDecode(record);
    if (!MISSION_SERVER_CHECK(msg.mission < MISSIONS, MISSION_RECV_MAP_AND_PLAYER))
        return 1;
    MissionContext* context = MissionCliGetContext();
    SetMapAndPlayer(context, msg.playerId, msg.mission, msg.mapKind, msg.region, msg.language, msg.observing);
    // Set once the fields are filled, so the bit and the report never go with the previous map's
    // values.
    context->stateFlags |= MISSION_STATE_MAP_KNOWN;
    MissionCliReadinessReport();
    return 1;
}

int OnEnterMap(const void* record, void*) {
    const MissionRecvEnterMap msg = MissionRecvEnterMapDecode(record);
    if (!MISSION_SERVER_CHECK(msg.mission < MISSIONS, MISSION_RECV_ENTER_MAP) ||
        !MISSION_SERVER_CHECK(FileIdFits(msg.fileId), MISSION_RECV_ENTER_MAP) ||
        !MISSION_SERVER_CHECK(std::isfinite(msg.position[0]) && std::isfinite(msg.position[1]), MISSION_RECV_ENTER_MAP))
        return 1;
    MissionContext* context = MissionCliGetContext();
    SetMapAndPlayer(context, msg.playerId, msg.mission, msg.mapKind, msg.region, msg.language, msg.observing);
    context->serverTimeOffset = ServerTimeOffset(msg.serverTime);
    // The name on the wire may fill the whole array without a terminator. It is copied to a local
    // buffer and the last character forced to zero, so a name of full length loses its last
    // character instead of running on.
    char16_t name[MISSION_CHARACTER_NAME_CHARS];
    std::memcpy(name, msg.name, sizeof name);
    name[MISSION_CHARACTER_NAME_CHARS - 1] = 0;
    MissionCliSetCharacterName(name);
    MissionCliMapLoad(msg.fileId, msg.position[0], msg.position[1], msg.angle, msg.mode, false);
    return 1;
}

int OnConnect(const void* record, void*) {
    const MissionRecvConnect msg = MissionRecvConnectDecode(record);
    MissionContext* context = MissionCliGetContext();
    // Only the low byte counts, and it is sign-extended: 0xFE becomes -2, where a plain widening
    // would give 254.
    MissionCliGetServices().setGameRegion(int32_t(int8_t(uint8_t(msg.region))));
    // Zeroed first, so what the record does not carry, guildValue among it, starts at 0.
    MissionGame game{};
    game.server = msg.server;
    game.mission = msg.mission;
    game.outpost = msg.outpost;
    std::memcpy(game.address, msg.address, sizeof game.address);
    game.value = msg.value;
    // While a connect is under way the order is parked in the context instead of starting a second
    // connect. There is a single slot: a later order that arrives in the same state replaces the
    // earlier one.
    if (context->stateFlags & MISSION_STATE_CONNECTING) {
        context->deferredGame = game;
        // Taken when the order arrives, not when the parked game is used.
        context->deferredGame.guildValue = GuildCliGetConnectValue();
        context->stateFlags |= MISSION_STATE_DEFERRED;
    } else {
        MissionCliConnect(game, 1);
    }
    return 1;
}

int OnSummaryLocation(const void* record, void*) {
    ItemCliEnableFileNotify();
    MissionCliGetContext()->summaryLocation = MissionRecvSummaryLocationDecode(record).value;
    return 1;
}

// The order of the rows does not matter, since registration finds each message's layout by its id.
// A new row needs its id in the server message table, or the lookup in MissionCliRegisterMessages
// asserts.
const MissionHandlerRow s_handlers[] = {
    {MISSION_RECV_CREATION_MODE, OnCreationMode},   {MISSION_RECV_MAP_ENTERED, OnMapEntered},
    {MISSION_RECV_ERROR_REDIRECT, OnErrorRedirect}, {MISSION_RECV_LOAD_MAP, OnLoadMap},
    {MISSION_RECV_MAP_AND_PLAYER, OnMapAndPlayer},  {MISSION_RECV_ENTER_MAP, OnEnterMap},
    {MISSION_RECV_CONNECT, OnConnect},              {MISSION_RECV_SUMMARY_LOCATION, OnSummaryLocation},
};

}  // namespace

// Points into the static table, so the list stays valid as long as the program runs.
MissionHandlerList MissionCliRoadHandlers() { return {s_handlers, uint32_t(std::size(s_handlers))}; }

// May be called again: a channel that already has the messages is left alone.
void MissionCliRegisterMessages() {
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(GC_GAME_CHANNEL, 0, &maxBytes);
    // One id stands for the whole set, because all the rows are registered in a single call below.
    // No channel counts as not registered.
    const bool registered = channel && MsgChannelGetRecvRow(channel, MISSION_RECV_MAP_AND_PLAYER);
    if (channel)
        MsgChannelRelease(channel);
    if (registered)
        return;
    const MsgTable server = MissionCliServerMsgs();
    std::vector<MsgRecvRow> rows;
    for (const MissionHandlerList list : {MissionCliRoadHandlers(), MissionCliMiscHandlers(), MissionCliClockHandlers(),
                                          MissionCliTournHandlers(), MissionCliTeamHandlers(),
                                          MissionCliManifestHandlers()}) {
        for (uint32_t k = 0; k < list.count; ++k) {
            // The server table gives the message's layout and the list gives its handler; a
            // receive row needs both.
            const MsgSendRow* row = MsgTableFind(server, list.rows[k].id);
            ASSERT(row);
            rows.push_back(MsgRecvRow{row->def, row->count, list.rows[k].handler});
        }
    }
    // Every server message has its handler, and only one.
    ASSERT(rows.size() == server.count);
    const MsgTable client = MissionCliClientMsgs();
    MsgChannelRegister(GC_GAME_CHANNEL, 0, client.rows, client.count, rows.data(), uint32_t(rows.size()));
}
