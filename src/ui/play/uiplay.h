// Play requests: where the player goes when a world is entered from
// character select or creation, or when a window asks to travel. While a
// game server is connected a request goes to it through the party client;
// otherwise the mission client asks the login server for a game server and
// the Game frame shows the network wait. Also the character summary the
// login server keeps: decoded when a world is entered, brought up to date
// and sent back when the world is left or the game server asks.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"
#include "game/summary/charsummary.h"
#include "game/summary/summarycodec.h"

#include <cstdint>

// What a request asks for.
enum UiPlayRequestKind : uint32_t {
    UI_PLAY_BY_ID = 0,        // a party, guild hall or instance by its identifier
    UI_PLAY_BY_MISSION = 1,   // a mission's district
    UI_PLAY_DEFAULT = 2,      // the server's default destination
    UI_PLAY_NONE = 3,
};

constexpr uint32_t UI_PLAY_DISTRICT_ANY = 0;
constexpr int32_t UI_PLAY_LANGUAGE_ANY = -1;
constexpr int32_t UI_PLAY_REGION_CURRENT = -3;
constexpr int32_t UI_PLAY_REGION_INTERNATIONAL = -2;
// The map the guild hall travel message goes to.
constexpr uint32_t UI_PLAY_HALL_MISSION = 549;

// Nine words, in this order.
struct UiPlayRequest {
    uint32_t identifier[4];
    uint32_t district;
    int32_t language;
    uint32_t mission;
    int32_t region;
    uint32_t kind;
};
static_assert(sizeof(UiPlayRequest) == 9 * 4, "the play request is nine words");

// Each starts from the defaults: no identifier, any district and language,
// no mission, the current region, kind none.
UiPlayRequest UiPlayRequestInitById(const uint32_t identifier[4]);
UiPlayRequest UiPlayRequestInitMission(uint32_t mission);
UiPlayRequest UiPlayRequestInitDistrict(uint32_t mission, uint32_t district, int32_t language, int32_t region);
UiPlayRequest UiPlayRequestInitNone();
bool UiGameIdIsZero(const uint32_t identifier[4]);

// Broadcasts the world entry, sets the friend status, decodes the summary
// and sends the request the entry leads to (not through the party).
void UiGameEnterWorld(FrameId game, uint32_t mission, const uint32_t identifier[4], uint32_t friendStatus,
                      uint32_t summaryBytes, const void* summary);
// Keeps the request as the last one and hands it on.
void UiGameSendPlayRequest(FrameId game, const UiPlayRequest& request, uint32_t viaParty);
// mission MISSIONS: the world is being left (the mission client's place is
// taken); else the game server asked with its own mission and detail.
void UiGameUploadSummary(uint32_t mission, uint32_t unused, uint32_t locationDetail);

// The district the player prefers for a mission (not MISSIONS): the
// preferred territory and language, made to fit each other.
void UiGetPreferredDistrict(uint32_t mission, int32_t* territory, int32_t* language);

// The last request handed on (the defaults until one is).
const UiPlayRequest& UiPlayGetLastRequest();
// The process's character summary.
CCharSummary& UiPlayGetSummary();

// The player's side of the summary: what the modules around the UI know of
// the controlled character. Tests install their own.
struct UiPlayLooks {
    uint32_t appearance;
    uint32_t partCount;
    uint32_t partIds[SUMMARY_PARTS];
    uint32_t partColors[SUMMARY_PARTS];
    uint32_t partFlags[SUMMARY_PARTS];
};
struct UiPlaySummaryServices {
    // The controlled player's composite looks; false when there is none.
    bool (*getLooks)(UiPlayLooks* looks);
    // The controlled character's secondary profession and level (0 when its
    // view is not valid).
    void (*getProgress)(uint32_t* secondaryProfession, uint32_t* level);
    uint32_t (*getShowWeapons)();
    uint32_t (*getChapter)();
    uint32_t (*getPvp)();
    // The player's guild's identifier when it may be the summary's location
    // (guild level 40 or more, a guild whose record lacks flag 2).
    bool (*getGuildKey)(uint32_t key[4]);
    // The summary to the login server (at most 64 bytes).
    void (*send)(const char16_t* characterName, const uint8_t characterKey[16], uint32_t bytes, const void* data);
};
// Null members take the product's; null restores them all.
void UiPlaySetSummaryServices(const UiPlaySummaryServices* services);

// The Game frame's play messages (UI_MSG_PLAY_*, the summary request).
void UiPlayOnMessage(FrameId game, uint32_t msgId, void* msg);

// Gives the Game frame this module (UiGameSetPlay).
void UiPlayInstall();
