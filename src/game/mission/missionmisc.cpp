// The mission messages that belong to no per-map service: player flags and
// access, the collected text, character creation, environment and music,
// game event texts, notices and the region.
#include "base/rtl/log/log.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/color.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncontext.h"
#include "game/mission/missionhandlers.h"
#include "game/mission/missionmsgs.h"
#include "game/mission/missionservices.h"
#include "game/mission/missionteam.h"
#include "game/mission/missionui.h"
#include "game/party/partycli.h"
#include "net/cli/gcaccount.h"

#include <bit>
#include <cmath>
#include <iterator>
#include <cstring>

namespace {

// These values hold alpha, red, green and blue from the top byte down, so 0xFF00FF00 is opaque
// green.
constexpr uint32_t COLOUR_GREEN = 0xFF00FF00;
constexpr uint32_t COLOUR_RED = 0xFFFF0000;
constexpr uint32_t COLOUR_WHITE = 0xFFFFFFFF;
// Themes 0 to 22 are accepted; OnMusic drops 23 and above without a call.
constexpr uint32_t MUSIC_THEMES = 23;
// The most UTF-16 units read from the text of an append or notice record, whether or not a zero
// ends it.
constexpr uint32_t TEXT_CHARS = 122;
// The environment override's content files, in the order the map takes them.
constexpr uint32_t ENVIRONMENT_FILES[6] = {158346, 277110, 33265, 277110, 277110, 158358};
// Stands in for the team name when an event has no party or its party has team value 0.
constexpr TextStringId TEXT_NO_TEAM = 3;

MissionContext* Context() { return MissionCliGetContext(); }

// Copies units up to the first zero or to room, whichever comes first. The bound is tested before
// units[n] is read, so a completely filled field is never read past its end. With room 122 and no
// zero the result has 122 units, and a leading zero gives an empty string.
std::u16string Text(const char16_t* units, uint32_t room) {
    uint32_t n = 0;
    while (n < room && units[n])
        ++n;
    return std::u16string(units, n);
}

// The record sits on this stack frame and carries bare pointers, so the caller's strings must live
// until the broadcast returns. A null text2 means there is no second text.
void ShowMessage(const char16_t* text, const char16_t* text2, uint32_t colour) {
    UiMsgShowMessage msg{text, text2, 0, -1.0f, colour};
    FrameBroadcastMsg(UI_MSG_SHOW_MESSAGE, &msg, nullptr);
}

// Replaces the three flags the server controls and leaves the others, such as the observer flag,
// untouched. Flags 0xFB, for example, set SERVER0 and SERVER2 and clear GAME_MASTER, because bit 2
// is missing.
int OnPlayerFlags(const void* record, void*) {
    const MissionRecvPlayerFlags msg = MissionRecvPlayerFlagsDecode(record);
    MissionContext* context = Context();
    // Clearing comes first because the lines below only set bits; without it a flag the server has
    // withdrawn would stay on.
    context->playerFlags &= ~(PLAYER_FLAG_SERVER0 | PLAYER_FLAG_SERVER2 | PLAYER_FLAG_GAME_MASTER);
    if (msg.flags & 1)
        context->playerFlags |= PLAYER_FLAG_SERVER0;
    if (msg.flags & 2)
        context->playerFlags |= PLAYER_FLAG_SERVER2;
    if (msg.flags & 4)
        context->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    const MissionCliServices& services = MissionCliGetServices();
    // A mismatch of the path data is logged and recorded but does not stop the handler; the new
    // flags are still announced.
    if (!services.mapPathsMatch()) {
        LogMsg(LOG_SEVERITY_ERROR,
               "Client pathing data out of sync with server.  You may observe your character 'warping' during "
               "movement.");
        services.setPathsDiffer();
    }
    FrameBroadcastMsg(UI_MSG_MISSION_PLAYER_FLAGS, nullptr, nullptr);
    return 1;
}

// The broadcast carries no data, so the four masks must be stored before it for receivers to find
// the new values in the context.
int OnAccess(const void* record, void*) {
    const MissionRecvAccess msg = MissionRecvAccessDecode(record);
    MissionContext* context = Context();
    context->accessMaskA = msg.maskA;
    context->accessMaskB = msg.maskB;
    context->accessMaskC = msg.maskC;
    context->accessMaskD = msg.maskD;
    FrameBroadcastMsg(UI_MSG_MISSION_ACCESS_CHANGED, nullptr, nullptr);
    return 1;
}

// Text arrives in pieces that pile up in the context until OnTextShow or OnTextDone takes them.
// Two pieces of 121 units become one text of 242, and nothing is broadcast meanwhile.
int OnTextAppend(const void* record, void*) {
    const auto& msg = *static_cast<const MissionRecvTextAppend*>(record);
    Context()->services.textBuffer += Text(msg.text, TEXT_CHARS);
    return 1;
}

// Ends a collected text by showing it, green for success and red otherwise. With nothing collected
// it shows an empty string, not a null one.
int OnTextShow(const void* record, void*) {
    const MissionRecvTextShow msg = MissionRecvTextShowDecode(record);
    // The text is moved to a local before the broadcast, so the pointer handed out does not depend
    // on the shared buffer.
    std::u16string text = std::move(Context()->services.textBuffer);
    // A moved-from string has unspecified contents, so the explicit clear is what guarantees that
    // the next text starts empty.
    Context()->services.textBuffer.clear();
    ShowMessage(text.c_str(), nullptr, msg.success ? COLOUR_GREEN : COLOUR_RED);
    return 1;
}

// The other way to end a collected text: it empties the buffer as OnTextShow does, but hands the
// text over without a colour or a success mark.
int OnTextDone(const void*, void*) {
    std::u16string text = std::move(Context()->services.textBuffer);
    Context()->services.textBuffer.clear();
    UiMsgMissionText msg{text.c_str()};
    FrameBroadcastMsg(UI_MSG_MISSION_TEXT, &msg, nullptr);
    return 1;
}

int OnCharacterName(const void* record, void*) {
    const auto& msg = *static_cast<const MissionRecvCharacterName*>(record);
    const std::u16string name = Text(msg.name, MISSION_CHARACTER_NAME_CHARS);
    MissionCliSetCharacterName(name.c_str());
    return 1;
}

// Keeps the count without a broadcast. OnGameEventText reads it later for events 16 and 17, so the
// count must arrive before the event that shows it.
int OnEventCount(const void* record, void*) {
    Context()->eventCount = MissionRecvEventCountDecode(record).value;
    return 1;
}

// The broadcast record borrows its data: the name points to a local string and the summary into
// the received record. Both pointers are good only while the broadcast runs.
int OnCharCreated(const void* record, void*) {
    const auto& msg = *static_cast<const MissionRecvCharCreated*>(record);
    UiMsgMissionCharCreated created{};
    // Packs the 16 key bytes into four words; memcpy makes no demand on the alignment of the
    // source. On a little-endian machine the bytes 1, 2, 3, 4 become 0x04030201.
    for (uint32_t k = 0; k < 4; ++k)
        std::memcpy(&created.key[k], msg.key + 4 * k, 4);
    const std::u16string name = Text(msg.name, MISSION_CHARACTER_NAME_CHARS);
    created.name = name.c_str();
    created.value = msg.value;
    created.summaryBytes = msg.summaryCount;
    created.summary = msg.summary;
    FrameBroadcastMsg(UI_MSG_MISSION_CHAR_CREATED, &created, nullptr);
    return 1;
}

// The acknowledgement is sent before the broadcast, so it goes ahead of whatever a receiver sends
// in response.
int OnCreationReady(const void*, void*) {
    MissionSendCreationAck ack{};
    MissionCliSend(ack);
    FrameBroadcastMsg(UI_MSG_MISSION_CREATION_READY, nullptr, nullptr);
    return 1;
}

int OnCreateFailed(const void* record, void*) {
    UiMsgMissionValue msg{MissionRecvCreateFailedDecode(record).value};
    FrameBroadcastMsg(UI_MSG_MISSION_CHAR_CREATE_FAILED, &msg, nullptr);
    return 1;
}

int OnValue401(const void* record, void*) {
    UiMsgMissionValue msg{MissionRecvValue401Decode(record).value};
    FrameBroadcastMsg(UI_MSG_MISSION_VALUE_401, &msg, nullptr);
    return 1;
}

// Returning 1 reports the message as handled although nothing is done with it.
int OnIgnored(const void*, void*) { return 1; }

int OnEnvFade(const void* record, void*) {
    const MissionRecvEnvFade msg = MissionRecvEnvFadeDecode(record);
    // The fade time is converted from milliseconds to seconds, as floats so that fractions
    // survive: 2500 becomes 2.5.
    MissionCliGetServices().fadeEnvironment(msg.a, msg.b, float(msg.milliseconds) / 1000.0f);
    return 1;
}

// ---- Game event texts ----------------------------------------------------------------------

struct EventText {
    TextStringId own, other, observing;   // TEXT_STRING_NONE: nothing
};
constexpr TextStringId NONE = TEXT_STRING_NONE;

// Picks text and colour from the event, the party behind the token and whether the player
// observes. Token 0 means an event without a party; a token that matches no party drops the event.
// The default colour is worked out first, and some cases below replace it.
void OnGameEventText(uint32_t event, uint32_t token) {
    const MissionContext* context = Context();
    const MissionTeamParty* found = nullptr;
    if (token) {
        found = MissionCliFindTeamParty(token);
        if (!found)
            return;
    }
    // The event is the player's own when the player's party, looked up by id, has the same token
    // as the party found. It stays false for token 0 and when the player's party is not in the
    // table.
    bool own = false;
    if (found) {
        const uint32_t ownParty = PartyCliGetPlayerPartyId();
        const auto& byId = context->services.teams.byPartyId;
        const auto it = byId.find(ownParty);
        own = it != byId.end() && it->second->token == found->token;
    }
    const bool observing = (context->playerFlags & PLAYER_FLAG_OBSERVER) != 0;
    const bool watchingTeam = observing && found;
    // Later lines win: own is green and other is red, an observer sees a partyless event in green,
    // and an observer of a party gets its team colour, or green for team value 0.
    uint32_t colour = own ? COLOUR_GREEN : COLOUR_RED;
    if (!found && observing)
        colour = COLOUR_GREEN;
    if (watchingTeam)
        colour = found->team ? ConstColorGetTeamColorB(found->team) : COLOUR_GREEN;
    const char16_t* teamName = !found || !found->team ? TextEncodeId(TEXT_NO_TEAM)
                                                      : TextEncodeId(ConstColorGetTeamColorName(found->team));
    auto withTeam = [&](TextStringId id) { return TextEncode(id, TEXT_PARAM_SEGMENT_FIRST, teamName, 0); };

    const char16_t* text = nullptr;
    const char16_t* text2 = nullptr;
    // own / other when not observing, with the team name when observing.
    static const EventText s_texts[] = {
        {2628, NONE, NONE},   {2629, NONE, NONE}, {2630, 2631, 2632},   {37712, 54519, 54520},
        {2636, 2638, 2638},   {2633, 2634, 2635}, {2639, NONE, 2640},   {2641, 2641, 2641},
        {2642, 2642, 2642},   {2643, 2644, 2645}, {28139, 28139, 28139}, {54746, 54745, 54747},
        {58608, 58608, 58608}, {NONE, NONE, NONE}, {2646, 2646, 2646},   {2647, 2647, 2647},
        {2648, NONE, 2649},   {2650, NONE, 2651},
    };
    // The table has 18 rows, so events 18 and up must be turned away before the indexing below.
    // Row 13 holds no text.
    if (event >= std::size(s_texts) || event == 13)
        return;
    const EventText& row = s_texts[event];
    switch (event) {
        // Only a player of the party concerned sees these, and in red although the default for an
        // own event is green.
        case 0:
        case 1:
            if (observing || !own)
                return;
            text = TextEncodeId(row.own);
            colour = COLOUR_RED;
            break;
        // The other text takes the team name even for a player who is not observing. Token 300
        // with team 5 gives 2638 with that team's name.
        case 4:
            // The same whether observing or not.
            text = own ? TextEncodeId(row.own) : withTeam(row.other);
            break;
        case 6:
            if (observing) {
                text = withTeam(row.observing);
            } else {
                // Players of other parties see nothing; this return also keeps the row's empty
                // "other" entry from being encoded.
                if (!own)
                    return;
                text = TextEncodeId(row.own);
                colour = COLOUR_RED;
            }
            break;
        case 7:
        case 8:
        case 15:
            text = TextEncodeId(row.own);
            colour = COLOUR_WHITE;
            break;
        case 14:
            text = TextEncodeId(row.own);
            text2 = TextEncodeId(2653);
            colour = COLOUR_WHITE;
            break;
        // Keeps the default colour: with token 0 a player sees it in red and an observer in green.
        case 10: text = TextEncodeId(row.own); break;
        case 11:
        case 12:
            if (observing)
                text = event == 11 ? withTeam(row.observing) : TextEncodeId(row.own);
            else
                text = TextEncodeId(own ? row.own : row.other);
            // Own is tested first and is red even for an observer. The colours run opposite to the
            // default: another party's event is green for a player.
            colour = own ? COLOUR_RED : observing ? COLOUR_WHITE : COLOUR_GREEN;
            break;
        case 16:
        case 17: {
            if (observing) {
                text = withTeam(row.observing);
            } else {
                if (!own)
                    return;
                text = TextEncodeId(row.own);
            }
            // The count goes to players of the party for both events, but to observers only for
            // event 16. Map types 0, 3 and 16 get no count.
            if (!observing || event == 16) {
                const uint32_t mapType = MissionCliGetMissionType();
                if (mapType != 0 && mapType != 3 && mapType != 16)
                    text2 = TextEncode(2652, TEXT_PARAM_NUMBER_FIRST, context->eventCount, 0);
            }
            break;
        }
        // Reached by events 2, 3, 5 and 9, which follow the table's columns directly and keep the
        // default colour.
        default:
            text = observing ? withTeam(row.observing) : TextEncodeId(own ? row.own : row.other);
            break;
    }
    ShowMessage(text, text2, colour);
}

int OnGameEvent(const void* record, void*) {
    const MissionRecvGameEvent msg = MissionRecvGameEventDecode(record);
    OnGameEventText(msg.event, msg.team);
    return 1;
}

int OnMode(const void* record, void*) {
    // Only the value 2 sets the flag; every other value gives 0.
    UiMsgMissionMode msg{0, MissionRecvModeDecode(record).value == 2 ? 1u : 0u};
    FrameBroadcastMsg(UI_MSG_MISSION_MODE, &msg, nullptr);
    return 1;
}

int OnServerLoad(const void* record, void*) {
    const MissionRecvServerLoad msg = MissionRecvServerLoadDecode(record);
    const float load = std::bit_cast<float>(msg.value);
    // An infinite load or one that is not a number is dropped and the previous load stays. The
    // message still counts as handled.
    if (!MISSION_SERVER_CHECK(std::isfinite(load), msg.id))
        return 1;
    GcSetServerLoad(load);
    return 1;
}

int OnMusic(const void* record, void*) {
    const MissionRecvMusic msg = MissionRecvMusicDecode(record);
    if (msg.theme < MUSIC_THEMES)
        MissionCliGetServices().setMusicTheme(msg.theme);
    return 1;
}

int OnNotice(const void* record, void*) {
    const auto& msg = *static_cast<const MissionRecvNotice*>(record);
    const std::u16string text = Text(msg.text, TEXT_CHARS);
    // The record is the text itself.
    FrameBroadcastMsg(UI_MSG_MISSION_NOTICE, const_cast<char16_t*>(text.c_str()), nullptr);
    return 1;
}

// Modes 0 and 1 pass the file list, mode 2 passes null in its place, and higher modes are ignored.
int OnEnvOverride(const void* record, void*) {
    const MissionRecvEnvOverride msg = MissionRecvEnvOverrideDecode(record);
    if (msg.mode <= 1)
        MissionCliGetServices().overrideEnvironment(ENVIRONMENT_FILES, msg.mode);
    else if (msg.mode == 2)
        MissionCliGetServices().overrideEnvironment(nullptr, msg.mode);
    return 1;
}

int OnRegion(const void* record, void*) {
    const MissionRecvRegion msg = MissionRecvRegionDecode(record);
    Context()->region = int32_t(msg.region);
    // The region number itself travels in the pointer argument, so receivers must not dereference
    // it. 0xFFFFFFFE is kept as -2 in the context but broadcast as the unsigned word.
    FrameBroadcastMsg(UI_MSG_MISSION_REGION_CHANGED, reinterpret_cast<void*>(uintptr_t(msg.region)), nullptr);
    return 1;
}

int OnSummaryRequest(const void* record, void*) {
    const MissionRecvSummaryRequest msg = MissionRecvSummaryRequestDecode(record);
    UiMsgMissionSummaryRequest request{msg.mission, msg.value, msg.location};
    FrameBroadcastMsg(UI_MSG_MISSION_SUMMARY_REQUEST, &request, nullptr);
    return 1;
}

// Each handler casts or decodes the untyped record as one fixed type, so an id must be paired with
// the handler for its own record; the compiler cannot catch a wrong pair.
const MissionHandlerRow s_handlers[] = {
    {MISSION_RECV_PLAYER_FLAGS, OnPlayerFlags},   {MISSION_RECV_TEXT_SHOW, OnTextShow},
    {MISSION_RECV_TEXT_DONE, OnTextDone},         {MISSION_RECV_ACCESS, OnAccess},
    {MISSION_RECV_CHARACTER_NAME, OnCharacterName}, {MISSION_RECV_EVENT_COUNT, OnEventCount},
    {MISSION_RECV_CHAR_CREATED, OnCharCreated},   {MISSION_RECV_CREATION_READY, OnCreationReady},
    {MISSION_RECV_CREATE_FAILED, OnCreateFailed}, {MISSION_RECV_VALUE_401, OnValue401},
    {MISSION_RECV_IGNORED_402, OnIgnored},        {MISSION_RECV_ENV_FADE, OnEnvFade},
    {MISSION_RECV_GAME_EVENT, OnGameEvent},       {MISSION_RECV_MODE, OnMode},
    {MISSION_RECV_SERVER_LOAD, OnServerLoad},     {MISSION_RECV_MUSIC, OnMusic},
    {MISSION_RECV_NOTICE, OnNotice},              {MISSION_RECV_ENV_OVERRIDE, OnEnvOverride},
    {MISSION_RECV_TEXT_APPEND, OnTextAppend},     {MISSION_RECV_REGION, OnRegion},
    {MISSION_RECV_SUMMARY_REQUEST, OnSummaryRequest},
};

}  // namespace

// The list points into a static array and stays valid for the whole run; the count follows the
// array, so a new row needs no change here.
MissionHandlerList MissionCliMiscHandlers() { return {s_handlers, uint32_t(std::size(s_handlers))}; }

// Gives code outside this file a way to OnNotice, so that a party notice ends in the same
// broadcast.
int MissionCliOnPartyNotice(const void* record, void* param) { return OnNotice(record, param); }
