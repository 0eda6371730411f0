/*
 * Drives the player's moves between maps, from a play request through a game connect to leaving
 * the game. Requests are stored in the shared MissionContext and sent through the service table;
 * their results come back as client events, and a granted play request leads straight into
 * MissionCliConnect. The context's state flags record which step is outstanding, so cancels,
 * deferred connects and the readiness report depend on them. While a game runs, a timer keeps a
 * small reconnect record on disk, which MissionCliReconnect can later turn back into a connect.
 */
#include "game/mission/missionconn.h"

#include "base/file/file.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/program.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "game/account/accountcli.h"
#include "game/char/charcli.h"
#include "game/cinematic/cinematiccli.h"
#include "game/comm/commcli.h"
#include "game/const/mission.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncontext.h"
#include "game/mission/missionmsgs.h"
#include "game/mission/missionrecord.h"
#include "game/mission/missionservices.h"
#include "game/mission/missionui.h"
#include "game/party/partycli.h"
#include "game/trade/tradecli.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"

#include <cstring>

namespace {

// The client core's transaction results the road reads (client events).
constexpr uint32_t EVENT_PLAY_ANSWERED = GC_CLIENT_EVENT_MAP_TRANSFER;   // 29
// The names cross over here: the core's play event answers a game connect, while its map transfer
// event answers a play request. The assertion below pins the numbers, so a renumbering in the core
// stops the build.
constexpr uint32_t EVENT_CONNECT_ANSWERED = GC_CLIENT_EVENT_PLAY;        // 30
constexpr uint32_t EVENT_CONNECTION_LOST = GC_CLIENT_EVENT_GAME_CLOSED;  // 31
static_assert(EVENT_PLAY_ANSWERED == 29 && EVENT_CONNECT_ANSWERED == 30 && EVENT_CONNECTION_LOST == 31);
// Request kinds cancelled by the road: play requests and game connects.
constexpr uint32_t CANCEL_PLAY_REQUESTS = GC_REQUEST_MAP_TRANSFER;   // 15
// Crossed in the same way as the events: cancelling a game connect takes the core's play kind.
constexpr uint32_t CANCEL_CONNECTS = GC_REQUEST_PLAY;                // 16
// The header gives a record 10 minutes of life. Rewriting it every 60 seconds keeps its time stamp
// about a minute old at worst while the timer runs.
constexpr float RECORD_TIMER_SECONDS = 60.0f;
constexpr uint32_t LANGUAGE_LAST = 10;
constexpr float ANGLE_PI = 3.1415927f;

// One lookup row: outpost and mapType together are the key, gameType is the result. The same map
// type can stand under both outpost values with different results, as map type 1 does with 5 and
// 6.
struct GameTypeRow {
    uint8_t outpost;
    uint8_t mapType;
    uint8_t gameType;
};
// Searched from the first row.
const GameTypeRow s_gameTypes[] = {
    {0, 1, 5}, {0, 0, 5}, {0, 6, 5}, {0, 7, 5}, {0, 15, 5}, {0, 19, 15}, {0, 13, 0}, {0, 5, 3}, {0, 8, 3},
    {0, 9, 3}, {0, 10, 3}, {0, 11, 3}, {0, 4, 2}, {0, 12, 7},
    {1, 20, 16}, {1, 16, 6}, {1, 1, 6}, {1, 0, 6}, {1, 6, 6}, {1, 7, 6}, {1, 5, 4}, {1, 8, 4}, {1, 9, 4},
    {1, 11, 4}, {1, 2, 1}, {1, 14, 1}, {1, 18, 1}, {1, 3, 10}, {1, 12, 8},
};

// Keeps repeated starts from adding the event handler twice.
bool s_handlerStarted = false;

// The record is passed as a writable pointer, so a listener can answer through it, as
// MissionCliMapLoad expects.
void Broadcast(uint32_t id, void* record) { FrameBroadcastMsg(id, record, nullptr); }

// Splits the 24 address bytes into six words read at offsets 0, 4, 8, 12, 16 and 20.
void AddressWords(const uint8_t address[24], uint32_t out[MISSION_ADDRESS_WORDS]) {
    for (uint32_t k = 0; k < MISSION_ADDRESS_WORDS; ++k)
        out[k] = EndianLoad32(address + 4 * k);
}

// --- The reconnect record ------------------------------------------------------

void DeleteRecord() { ArchiveFileDelete(nullptr, MISSION_RECORD_FILE_ID); }

// Brings the file in line with the current game: written for a town outside character creation,
// deleted otherwise. A move from a town to another kind of map therefore also removes the town's
// record at the next call.
void WriteRecord() {
    const MissionContext* context = MissionCliGetContext();
    // Only a town is worth coming back to.
    if (!context->game.outpost || (context->stateFlags & MISSION_STATE_CREATION)) {
        DeleteRecord();
        return;
    }
    MissionReconnectRecord record{};
    record.build = ProgramGetBuild();
    record.server = context->game.server;
    record.mission = context->game.mission;
    record.outpost = context->game.outpost;
    std::memcpy(record.address, context->game.address, sizeof record.address);
    record.value = context->game.value;
    record.creationFlag = context->game.creationFlag;
    std::memcpy(record.characterKey, context->characterKey, sizeof record.characterKey);
    // This stamp is what ReadRecord has checked against the current minute to decide whether the
    // record is too old.
    record.minutes = TimeGetMinutes();
    uint8_t bytes[MISSION_RECORD_BYTES];
    MissionReconnectRecordWrite(record, bytes);
    HFile file = ArchiveFileOpen(nullptr, MISSION_RECORD_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    // A failed write is only logged. When the timer made the call, OnRecordTimer still schedules
    // the next attempt.
    if (!file) {
        LogMsg(LOG_SEVERITY_ERROR, "The reconnect record cannot be written");
        return;
    }
    FileWrite(file, bytes, sizeof bytes);
    HandleClose(file);
}

// The record when it is valid; any other that is there is logged and goes.
bool ReadRecord(MissionReconnectRecord* record) {
    // Having no record is an ordinary case, so it answers false without a log line.
    if (!ArchiveFileExists(nullptr, MISSION_RECORD_FILE_ID, 0))
        return false;
    HFile file = ArchiveFileOpen(nullptr, MISSION_RECORD_FILE_ID, 0, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    // A file that cannot be locked counts as a bad size, which sends it through the same log and
    // delete path as a damaged record.
    const MissionRecordCheck check =
        data ? MissionReconnectRecordRead(data, bytes, ProgramGetBuild(), TimeGetMinutes(), record)
             : MISSION_RECORD_BAD_SIZE;
    if (data)
        FileUnlock(file, data);
    // Closed before the verdict is used, so the file is no longer held open here when DeleteRecord
    // runs.
    HandleClose(file);
    if (check == MISSION_RECORD_VALID)
        return true;
    LogMsg(LOG_SEVERITY_ERROR, "The reconnect record is not used (%u bytes, reason %u)", bytes, uint32_t(check));
    DeleteRecord();
    return false;
}

// Each run schedules the next one. The flag test ends the chain if a run still happens after the
// timer was disarmed.
void OnRecordTimer(const EventInfo*, const void*) {
    if (!(MissionCliGetContext()->stateFlags & MISSION_STATE_RECORD_TIMER))
        return;
    WriteRecord();
    EventAddTimer(RECORD_TIMER_SECONDS, OnRecordTimer, 0);
}

void DisarmRecordTimer(MissionContext* context) {
    context->stateFlags &= ~MISSION_STATE_RECORD_TIMER;
    EventRemoveTimer(OnRecordTimer, 0);
}

// --- Leaving and the transaction results -----------------------------------------

void LeaveGame() {
    // Takes down the game state here and in the other client modules. The connected flag is
    // cleared at the end; OnConnectionLost and OnConnectAnswered test it, so a loss reported later
    // does not leave the same game twice.
    MissionContext* context = MissionCliGetContext();
    // The timer stops before the context is reset, otherwise a later run would write or delete the
    // record from emptied data.
    DisarmRecordTimer(context);
    MissionCliManifestCancelAndSave();
    MissionCliResetContext(context);
    AccountCliGameDisconnected();
    CinematicCliOnGameLeft();
    CommCliGameDisconnected();
    PartyCliReset();
    CharCliOnGameLeft();
    ItemCliOnGameLeft();
    GuildCliOnGameLeft();
    TradeCliReset();
    context->playerFlags &= ~PLAYER_FLAG_CONNECTED;
}

void OnPlayAnswered(MissionContext* context, const GcMapTransferRecord& answer) {
    // Any answer ends the request, a cancelled or failed one too, so both flags go before the
    // result is looked at.
    context->stateFlags &= ~(MISSION_STATE_REQUEST_CANCELLED | MISSION_STATE_REQUESTING);
    if (answer.result == GC_RESULT_OK) {
        const uint32_t mission = answer.a;
        if (mission >= MISSIONS)
            LogMsg(LOG_SEVERITY_ERROR, "Play answer names the unknown map %u", mission);
        // The answer carries server, map, address and value. The outpost flag is derived from the
        // map, and the creation flag comes from the request that is being answered.
        MissionGame game{};
        game.server = answer.b;
        game.mission = mission;
        game.outpost = MissionCliGetOutpostFlag(mission);
        std::memcpy(game.address, answer.address, sizeof game.address);
        game.value = answer.z;
        game.creationFlag = context->request.creationFlag;
        MissionCliConnect(game, 1);
        return;
    }
    // Example: a redirect to map 50 answered with 20 is sent again for map 0; if that also answers
    // 20, the kind is redirect and the mission is 0, so the failure is broadcast. A join leaves
    // mission at 0, which is why its kind is tested separately.
    if (answer.result == MISSION_RESULT_NO_SUCH_MAP &&
        (context->request.kind == MISSION_REQUEST_JOIN || context->request.mission != 0)) {
        // Once, to the default map: a redirect to map 0 is reported when it fails.
        MissionCliRedirectMission(GAME_TYPE_DEFAULT_MAP, 0, MISSION_REGION_CURRENT, 0, MISSION_LANGUAGE_ANY);
        return;
    }
    // A cancelled play request ends without a message, whereas OnConnectAnswered broadcasts every
    // result it gets.
    if (answer.result == MISSION_RESULT_CANCELLED)
        return;
    UiMsgMissionConnectResult msg{};
    msg.code = answer.result;
    AddressWords(answer.address, msg.address);
    msg.extra = answer.z;
    Broadcast(UI_MSG_MISSION_CONNECT_RESULT, &msg);
}

void OnConnectAnswered(MissionContext* context, const GcPlayRecord& answer) {
    context->stateFlags &= ~(MISSION_STATE_CONNECT_CANCELLED | MISSION_STATE_CONNECTING);
    if (answer.result == GC_RESULT_OK) {
        // LeaveGame has to run before the flag is set below, because it clears that same flag.
        if (context->playerFlags & PLAYER_FLAG_CONNECTED) {
            // The game server moved the player on before the old connection's
            // loss arrived: the old game ends here.
            LogMsg(LOG_SEVERITY_ERROR, "A game connect succeeded while connected");
            LeaveGame();
        }
        context->playerFlags |= PLAYER_FLAG_CONNECTED;
        AccountCliGameConnected();
        GuildCliOnGameConnected();
        MissionCliFillSkillFileIds();
    }
    UiMsgMissionConnectResult msg{};
    msg.code = answer.result;
    AddressWords(answer.address, msg.address);
    Broadcast(UI_MSG_MISSION_CONNECT_RESULT, &msg);
    // A deferred game is connected to whatever the result of this connect was. The flag is cleared
    // first, so that the answer to the new connect takes the other branch. The connect counts as
    // done, and readiness is considered, after an answer with nothing deferred.
    if (context->stateFlags & MISSION_STATE_DEFERRED) {
        context->stateFlags &= ~MISSION_STATE_DEFERRED;
        MissionCliConnect(context->deferredGame, 1);
    } else {
        context->stateFlags |= MISSION_STATE_CONNECT_DONE;
        MissionCliReadinessReport();
    }
}

// Decides whether the player may come back: the record is refreshed for result 7 while the record
// timer is armed, and deleted for any other ending. This must come first, since DisarmRecordTimer
// clears the flag tested here and LeaveGame resets the game data that WriteRecord saves.
void OnConnectionLost(MissionContext* context, uint32_t code) {
    context->stateFlags |= MISSION_STATE_CONNECT_DONE;
    if (code == MISSION_RESULT_CONNECTION_LOST && (context->stateFlags & MISSION_STATE_RECORD_TIMER))
        WriteRecord();
    else
        DeleteRecord();
    DisarmRecordTimer(context);
    UiMsgMissionDisconnected msg{code};
    Broadcast(UI_MSG_MISSION_DISCONNECTED, &msg);
    // A loss can arrive before a connect has succeeded; then there is no game to take down and the
    // broadcast is enough.
    if (context->playerFlags & PLAYER_FLAG_CONNECTED)
        LeaveGame();
}

// Copies the record that follows the event head into a typed object. A payload longer than the
// type is accepted and its tail ignored; on false, out is left untouched.
template <class T>
bool Record(const EventMessageHead* head, T* out) {
    // The client core's own records: a short one is our fault, not a server's.
    if (NEVER(head->bytes < sizeof *out))
        return false;
    std::memcpy(out, head + 1, sizeof *out);
    return true;
}

// Entry point for the results of requests and connects. Other client event codes pass through
// without effect.
void OnClientEvent(const EventInfo*, const void* payload) {
    const auto* head = static_cast<const EventMessageHead*>(payload);
    MissionContext* context = MissionCliGetContext();
    switch (head->code) {
        case EVENT_PLAY_ANSWERED: {
            GcMapTransferRecord answer;
            if (Record(head, &answer))
                OnPlayAnswered(context, answer);
            break;
        }
        case EVENT_CONNECT_ANSWERED: {
            GcPlayRecord answer;
            if (Record(head, &answer))
                OnConnectAnswered(context, answer);
            break;
        }
        case EVENT_CONNECTION_LOST: {
            uint32_t code;
            if (Record(head, &code))
                OnConnectionLost(context, code);
            break;
        }
        default:
            break;
    }
}

// The character's name and key come from the context at the time of sending, not from the stored
// request, so a retry uses the character that is current then.
void SendPlayRequest(const MissionRequest& request) {
    const MissionContext* context = MissionCliGetContext();
    MissionCliGetServices().requestPlay(request.gameType, request.mission, request.district, request.region,
                                        context->characterName, context->characterKey, request.identifier,
                                        request.language);
}

}  // namespace

// Map type 1 gives 5 with flag 0 and 6 with flag 7, which is reduced to 1. Map type 10 has a row
// for flag 0 only, so with flag 1 the answer is GAME_TYPES, 17.
uint32_t MissionCliGameTypeOfMapType(uint32_t mapType, uint32_t outpostFlag) {
    const uint32_t outpost = outpostFlag ? 1 : 0;
    for (const GameTypeRow& row : s_gameTypes)
        if (row.outpost == outpost && row.mapType == mapType)
            return row.gameType;
    return GAME_TYPES;
}

uint32_t MissionCliGetGameType(uint32_t mission, uint32_t outpostFlag) {
    // The range is tested before the map number is used to look up the client data.
    if (mission >= MISSIONS)
        return GAME_TYPES;
    return MissionCliGameTypeOfMapType(ConstMissionGetClientData(mission)->mapType, outpostFlag);
}

uint32_t MissionCliGetOutpostFlag(uint32_t mission) {
    if (mission >= MISSIONS)
        return 0;
    const uint32_t mapType = ConstMissionGetClientData(mission)->mapType;
    return mapType == 2 || mapType == 14 || mapType == 18 ? 1 : 0;
}

// Starts a connect to a game server. The announcement goes out while the context still describes
// the previous game; after it the context takes the new one. The result arrives later in
// OnConnectAnswered.
void MissionCliConnect(const MissionGame& game, uint32_t fromServer) {
    MissionContext* context = MissionCliGetContext();
    UiMsgMissionConnecting msg{};
    msg.mission = game.mission;
    // Seamless means the same town again: a map is present, the target is the current mission, and
    // both the current map and the new game are outposts.
    msg.seamless = MissionCliGetServices().mapExists() && game.mission == context->mission &&
                   context->mapKind == MISSION_MAP_OUTPOST && game.outpost == 1;
    msg.fromServer = fromServer;
    Broadcast(UI_MSG_MISSION_CONNECTING, &msg);
    // Set before connectGame is called, so that the flag is in place whenever the answer comes to
    // clear it and a cancel can find the connect.
    context->stateFlags |= MISSION_STATE_CONNECTING;
    context->game = game;
    // Overwrites whatever guild value the caller's game held; the value is taken fresh for every
    // connect.
    context->game.guildValue = GuildCliGetConnectValue();
    EventContextSetMapId(game.mission);
    // The client core drops the game channel's tables when it shuts down;
    // the mission rows must be there before the connection takes them.
    MissionCliRegisterMessages();
    MissionCliGetServices().connectGame(game.server, game.mission, game.address, game.value, context->game.guildValue,
                                        game.creationFlag);
}

// Tells the server that the client is ready once the connect is answered and the map is known, in
// either order. Neither bit is cleared here, so another call with both set sends the message
// again.
void MissionCliReadinessReport() {
    const MissionContext* context = MissionCliGetContext();
    constexpr uint32_t ready = MISSION_STATE_CONNECT_DONE | MISSION_STATE_MAP_KNOWN;
    if ((context->stateFlags & ready) != ready)
        return;
    if (context->stateFlags & MISSION_STATE_CREATION) {
        MissionCliSend(MissionSendCreationReady{});
        return;
    }
    const MissionCliServices& services = MissionCliGetServices();
    MissionSendLanguages msg{};
    const uint32_t text = services.getTextLanguage();
    const uint32_t audio = services.getAudioLanguage();
    // The range test comes first, so the service is asked about 0 to 10 only. A setting of 12, or
    // a language that is not available, is reported as 0.
    msg.textLanguage = text <= LANGUAGE_LAST && services.isTextLanguageAvailable(text) ? text : 0;
    msg.audioLanguage = audio <= LANGUAGE_LAST && services.isAudioLanguageSupported(audio) ? audio : 0;
    MissionCliSend(msg);
}

void MissionCliArmRecordTimer() {
    MissionContext* context = MissionCliGetContext();
    // Armed again by a second map entry: one timer, not two.
    EventRemoveTimer(OnRecordTimer, 0);
    context->stateFlags |= MISSION_STATE_RECORD_TIMER;
    // The first record is written at once rather than after a minute, so a program that ends
    // abruptly soon after entering a town still leaves one behind.
    WriteRecord();
    EventAddTimer(RECORD_TIMER_SECONDS, OnRecordTimer, 0);
}

// Offers the map to the listeners and reports the outcome to the server. A refusal is sent
// whatever acknowledge says; an acceptance is sent only when acknowledge is set.
void MissionCliMapLoad(uint32_t fileId, float x, float y, uint32_t angle, uint32_t mode, bool acknowledge) {
    const MissionContext* context = MissionCliGetContext();
    uint32_t accepted = 0;
    UiMsgMissionLoadMap msg{};
    FormatArchiveFileId(fileId, msg.mapPath);
    msg.mission = context->mission;
    msg.mapKind = context->mapKind;
    msg.x = x;
    msg.y = y;
    // Turns a 0 to 255 angle into radians: 64 becomes about 1.577, and 255 becomes a full turn of
    // about 6.283.
    msg.angle = 2.0f * float(angle) * ANGLE_PI / 255.0f;
    msg.mode = mode;
    // Points at a local variable that starts at 0, so silence counts as a refusal. A listener must
    // answer during the broadcast and not keep the pointer.
    msg.accepted = &accepted;
    Broadcast(UI_MSG_MISSION_LOAD_MAP, &msg);
    if (!accepted) {
        // Whatever of the map is cached goes, so that it is fetched again.
        uint32_t lowest = 0, highest = 0;
        if (ArchiveFileGetLinkedRange(nullptr, fileId, &lowest, &highest)) {
            // Zero means there is no file at that end. When both ends name the same file, it is
            // deleted once.
            if (lowest)
                ArchiveFileDelete(nullptr, lowest);
            if (highest && highest != lowest)
                ArchiveFileDelete(nullptr, highest);
        }
        MissionCliSend(MissionSendMapRefused{});
    } else if (acknowledge) {
        MissionSendMapAccepted ack{};
        std::memcpy(ack.key, MissionCliGetServices().getGuid(), sizeof ack.key);
        MissionCliSend(ack);
    }
}

bool MissionCliSendBytes(uint32_t bytes, const void* record) { return MissionCliGetServices().send(bytes, record); }

void MissionCliStartGameHandler() {
    if (s_handlerStarted)
        return;
    EventAddHandler(EVENT_MESSAGE, OnClientEvent, 0);
    MissionCliRegisterMessages();
    s_handlerStarted = true;
}

// The handler goes first, so no further results reach this code during the teardown. The record
// goes last, after LeaveGame has stopped the timer that could write it again.
void MissionCliStopGameHandler() {
    if (s_handlerStarted)
        EventRemoveHandler(EVENT_MESSAGE, OnClientEvent);
    s_handlerStarted = false;
    if (MissionCliIsConnected())
        LeaveGame();
    DeleteRecord();
}

void MissionCliRedirectMission(uint32_t gameType, uint32_t mission, int32_t region, uint32_t district,
                               int32_t language) {
    // Only the low five bits are checked; higher bits are passed on unchanged. For example, 0x25
    // is accepted because its low bits are 5, and it is sent as 0x25.
    if ((gameType & 31) >= GAME_TYPES) {
        LogMsg(LOG_SEVERITY_ERROR, "RedirectMission: %d %08x", int(mission), gameType);
        ASSERT_MSG(false, "gameType < GAME_TYPES");
    }
    MissionContext* context = MissionCliGetContext();
    context->stateFlags |= MISSION_STATE_REQUESTING;
    // Clearing the whole request keeps an identifier from an earlier join out of this one.
    context->request = {};
    context->request.kind = MISSION_REQUEST_REDIRECT;
    context->request.gameType = gameType;
    context->request.mission = mission;
    context->request.region = region;
    context->request.district = district;
    context->request.language = language;
    SendPlayRequest(context->request);
}

// The map is not known here, so mission stays 0 and the identifier selects the game.
// OnPlayAnswered goes by the kind when such a join finds no map.
void MissionCliJoinByIdentifier(uint32_t gameType, const uint8_t identifier[MISSION_IDENTIFIER_BYTES]) {
    MissionContext* context = MissionCliGetContext();
    context->stateFlags |= MISSION_STATE_REQUESTING;
    context->request = {};
    context->request.kind = MISSION_REQUEST_JOIN;
    context->request.gameType = gameType;
    std::memcpy(context->request.identifier, identifier, MISSION_IDENTIFIER_BYTES);
    context->request.region = MISSION_REGION_CURRENT;
    context->request.language = MISSION_LANGUAGE_ANY;
    SendPlayRequest(context->request);
}

void MissionCliRequestCharacterCreation(const void* record) {
    MissionContext* context = MissionCliGetContext();
    context->stateFlags |= MISSION_STATE_REQUESTING;
    context->request = {};
    context->request.kind = MISSION_REQUEST_CREATION;
    // Only whether record is null matters; its contents are not read. The flag travels through
    // OnPlayAnswered into the game and on to connectGame.
    context->request.creationFlag = record ? 1 : 0;
    MissionCliGetServices().requestCharacterCreation();
}

uint32_t MissionCliRetryRequest() {
    // A copy is needed: the functions below clear the context's request before they read their
    // arguments, so passing the identifier from the context itself would send zeros.
    const MissionRequest request = MissionCliGetContext()->request;
    switch (request.kind) {
        case MISSION_REQUEST_CREATION:
            // The address of the request serves only as a non-null marker that restores the
            // creation flag.
            MissionCliRequestCharacterCreation(request.creationFlag ? &request : nullptr);
            break;
        case MISSION_REQUEST_JOIN:
            MissionCliJoinByIdentifier(request.gameType, request.identifier);
            break;
        case MISSION_REQUEST_REDIRECT:
            MissionCliRedirectMission(request.gameType, request.mission, request.region, request.district,
                                      request.language);
            break;
        default:
            break;
    }
    return request.kind;
}

// Asks the core to drop what is outstanding, at most once per step because of the cancelled bits.
// The requesting and connecting bits stay set until the answer arrives and clears each pair.
void MissionCliCancelRequests() {
    MissionContext* context = MissionCliGetContext();
    const MissionCliServices& services = MissionCliGetServices();
    if ((context->stateFlags & MISSION_STATE_REQUESTING) && !(context->stateFlags & MISSION_STATE_REQUEST_CANCELLED)) {
        context->stateFlags |= MISSION_STATE_REQUEST_CANCELLED;
        services.cancel(CANCEL_PLAY_REQUESTS);
    }
    if ((context->stateFlags & MISSION_STATE_CONNECTING) && !(context->stateFlags & MISSION_STATE_CONNECT_CANCELLED)) {
        context->stateFlags |= MISSION_STATE_CONNECT_CANCELLED;
        services.cancel(CANCEL_CONNECTS);
    }
}

// Cancels a pending connect but leaves play requests alone, then closes the link whether or not a
// connect was pending.
void MissionCliCloseGameLink() {
    MissionContext* context = MissionCliGetContext();
    if ((context->stateFlags & MISSION_STATE_CONNECTING) && !(context->stateFlags & MISSION_STATE_CONNECT_CANCELLED)) {
        context->stateFlags |= MISSION_STATE_CONNECT_CANCELLED;
        MissionCliGetServices().cancel(CANCEL_CONNECTS);
    }
    MissionCliGetServices().closeGameLink();
}

// Rebuilds the game from the record and connects without a play request. True means that the
// connect was started, not that it succeeded.
bool MissionCliReconnect() {
    MissionReconnectRecord record;
    if (!ReadRecord(&record))
        return false;
    // Cleared before MissionCliConnect, which reads the guild's connect value.
    GuildCliClear();
    MissionGame game{};
    game.server = record.server;
    game.mission = record.mission;
    game.outpost = record.outpost;
    std::memcpy(game.address, record.address, sizeof game.address);
    game.value = record.value;
    game.creationFlag = record.creationFlag;
    MissionCliConnect(game, 0);
    return true;
}

// The key is compared only after a successful read, as the local record is otherwise not filled
// in. Asking also has an effect: a record found invalid is deleted by ReadRecord.
bool MissionCliReconnectRecordMatches(const uint8_t key[16]) {
    MissionReconnectRecord record;
    return ReadRecord(&record) && !std::memcmp(record.characterKey, key, sizeof record.characterKey);
}

void MissionCliDeleteReconnectRecord() { DeleteRecord(); }

void MissionCliGetReconnectAddress(uint32_t out[MISSION_ADDRESS_WORDS]) {
    MissionReconnectRecord record;
    if (ReadRecord(&record))
        AddressWords(record.address, out);
    else
        std::memset(out, 0, MISSION_ADDRESS_WORDS * sizeof out[0]);
}

void MissionCliGetGameAddress(uint32_t out[MISSION_ADDRESS_WORDS]) {
    AddressWords(MissionCliGetContext()->game.address, out);
}

// Without a connection nothing is sent, since the readiness report passes on the languages when
// the next game starts. The content mask is reset in both cases.
void MissionCliSetLanguageText(uint32_t language) {
    if (language > LANGUAGE_LAST)
        return;
    if (MissionCliIsConnected()) {
        MissionSendLanguageText msg{};
        msg.language = language;
        MissionCliSend(msg);
    }
    MissionCliResetContentMask();
}

// Follows the same steps as the text language, with its own message.
void MissionCliSetLanguageAudio(uint32_t language) {
    if (language > LANGUAGE_LAST)
        return;
    if (MissionCliIsConnected()) {
        MissionSendLanguageAudio msg{};
        msg.language = language;
        MissionCliSend(msg);
    }
    MissionCliResetContentMask();
}

void MissionCliCreateCharacter(const char16_t* name, const uint8_t data[8]) {
    MissionSendCreateCharacter msg{};
    // One element is held back, and the zeroed message supplies the terminator. Longer names are
    // cut without notice, and a null name is sent as an empty one.
    const uint32_t room = sizeof msg.name / sizeof msg.name[0] - 1;
    for (uint32_t k = 0; name && k < room && name[k]; ++k)
        msg.name[k] = name[k];
    std::memcpy(msg.data, data, sizeof msg.data);
    MissionCliSend(msg);
}
