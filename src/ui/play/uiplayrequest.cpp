// The play request record and where a request goes.
#include "ui/play/uiplay.h"

#include "base/rtl/log/log.h"
#include "game/const/table.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionconn.h"
#include "game/party/partycli.h"
#include "ui/shell/uigame.h"

#include <cstring>

namespace {

// Builds play requests and routes them: to the game server while the player is in its game,
// otherwise to the login server. Every builder starts from these defaults, so a field it does not
// set holds a neutral value such as MISSIONS or an ANY constant. UiGameSendPlayRequest records
// each request before routing it, which is what lets UiPlayGetLastRequest supply one for a resend.
UiPlayRequest Defaults() {
    UiPlayRequest request{};
    request.district = UI_PLAY_DISTRICT_ANY;
    request.language = UI_PLAY_LANGUAGE_ANY;
    request.mission = MISSIONS;
    request.region = UI_PLAY_REGION_CURRENT;
    request.kind = UI_PLAY_NONE;
    return request;
}

// Until the first send this has kind UI_PLAY_NONE, for which neither server path sends anything.
UiPlayRequest s_last = Defaults();

// The game server takes travel only from a player who is in its game.
bool GameServerTakesTravel() {
    return MissionCliIsConnected() && !MissionCliIsObserver() && !MissionCliTestStateBit0();
}

// Each kind has its own party message, and a kind without one is silently ignored.
void SendToGameServer(const UiPlayRequest& request, uint32_t viaParty) {
    switch (request.kind) {
    case UI_PLAY_BY_ID: {
        // The length comes from this array, so MISSION_IDENTIFIER_BYTES must not exceed the size
        // of the request's identifier.
        uint8_t identifier[MISSION_IDENTIFIER_BYTES];
        std::memcpy(identifier, request.identifier, sizeof identifier);
        PartyCliSend183(identifier, viaParty);
        return;
    }
    case UI_PLAY_BY_MISSION:
        PartyCliSend184(request.mission, request.region, request.district, request.language, viaParty);
        return;
    case UI_PLAY_DEFAULT:
        PartyCliSend185(viaParty);
        return;
    default:
        return;
    }
}

void SendToLoginServer(FrameId game, const UiPlayRequest& request) {
    // A request for nothing gets no answer: its wait would never end.
    if (request.kind > UI_PLAY_DEFAULT)
        return;
    // The type is worked out for every kind but matters only by mission; identifier and default
    // requests normally carry MISSIONS here.
    const uint32_t gameType = MissionCliGetGameType(request.mission, MissionCliGetOutpostFlag(request.mission));
    if (request.kind == UI_PLAY_BY_MISSION && gameType >= GAME_TYPES) {
        // Missions come from server data too (summaries, travel records).
        LogMsg(LOG_SEVERITY_ERROR, "Ui: no game type for mission %u; play request dropped", request.mission);
        return;
    }
    // The wait opens only after the checks that can drop a request, so a dropped one leaves no
    // wait behind.
    UiGameOpenPlayWait(game);
    switch (request.kind) {
    case UI_PLAY_BY_MISSION:
        MissionCliRedirectMission(gameType, request.mission, request.region, request.district, request.language);
        return;
    case UI_PLAY_BY_ID: {
        uint8_t identifier[MISSION_IDENTIFIER_BYTES];
        std::memcpy(identifier, request.identifier, sizeof identifier);
        MissionCliJoinByIdentifier(MISSION_REQUEST_JOIN, identifier);
        return;
    }
    case UI_PLAY_DEFAULT:
        // Mission 0 is asked for with fixed values; the request's own mission and district fields
        // are not read.
        MissionCliRedirectMission(GAME_TYPE_DEFAULT_MAP, 0, UI_PLAY_REGION_CURRENT, UI_PLAY_DISTRICT_ANY,
                                  UI_PLAY_LANGUAGE_ANY);
        return;
    default:
        return;
    }
}

}  // namespace

UiPlayRequest UiPlayRequestInitById(const uint32_t identifier[4]) {
    UiPlayRequest request = Defaults();
    // The caller must supply four words. The mission field stays MISSIONS, as the identifier alone
    // names the place.
    std::memcpy(request.identifier, identifier, sizeof request.identifier);
    request.kind = UI_PLAY_BY_ID;
    return request;
}

UiPlayRequest UiPlayRequestInitMission(uint32_t mission) {
    UiPlayRequest request = Defaults();
    request.mission = mission;
    request.kind = UI_PLAY_BY_MISSION;
    return request;
}

UiPlayRequest UiPlayRequestInitDistrict(uint32_t mission, uint32_t district, int32_t language, int32_t region) {
    // The kind stays UI_PLAY_BY_MISSION, so district requests need no case of their own in the
    // senders.
    UiPlayRequest request = UiPlayRequestInitMission(mission);
    request.district = district;
    request.language = language;
    request.region = region;
    return request;
}

UiPlayRequest UiPlayRequestInitNone() { return Defaults(); }

bool UiGameIdIsZero(const uint32_t identifier[4]) {
    // The OR is zero only if all four words are: {0, 0, 5, 0} gives 5 and counts as an identifier.
    return !(identifier[0] | identifier[1] | identifier[2] | identifier[3]);
}

// The reference follows the live record, so its contents change with the next send; copy it to
// keep a request.
const UiPlayRequest& UiPlayGetLastRequest() { return s_last; }

void UiGameSendPlayRequest(FrameId game, const UiPlayRequest& request, uint32_t viaParty) {
    if (FrameGetChild(game, UI_GAME_CHILD_PREGAME))
        FrameDragCancel();
    // Stored before routing, so a request that is later dropped is remembered as well.
    s_last = request;
    if (GameServerTakesTravel())
        SendToGameServer(request, viaParty);
    else
        SendToLoginServer(game, request);
}
