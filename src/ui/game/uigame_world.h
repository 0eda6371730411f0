// The game clients of the fixture's scripted world: what the character,
// item, party, trade, friend, guild and communication clients and the chat
// edit line's state answer while a UiGameTest runs, and what they were asked to do. The world is plain data
// a test sets and reads; the clients' own headers (their fakes installed by
// the fixture) read it. The mission client is the real one, put in place by
// UiGameTest::SetPlace.
#pragma once

#include "engine/agentview/agentview_testing.h"
#include "game/friend/friendcli.h"
#include "game/guild/guildcli.h"
#include "game/trade/tradecli.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace uigametest {

// A call the windows made of a client (the agent views' too), with its
// number arguments in order.
using UiGameCall = AvFakeCall;

// A literal coded text ("Ann" shows as "\"Ann\"" in UiGameTextOf).
std::u16string UiGameCodedLiteral(const std::u16string& plain);

struct UiGameCharacter {
    uint32_t agentId = 0;
    uint32_t playerId = 0;              // 0: not a player's character
    std::u16string name;                // plain; the coded name is its literal
    uint32_t primary = 1;
    uint32_t secondary = 0;             // CHAR_PROFESSION_NONE
    uint32_t skills[8] = {};            // the skill bar
    uint32_t copies[8] = {};
    std::u16string codedName;           // kept by the stand-in
};

struct UiGameItem {
    uint32_t itemId = 0;
    uint32_t quantity = 1;
    std::u16string codedName;           // e.g. a TextEncode of a string id
    uint32_t flags = 0;                 // the item data's flags word
    bool customized = false;
};

struct UiGameGuild {
    std::u16string name;
    std::u16string tag;
    uint32_t level = 1;
    GuildCliEmblem emblem{};            // shown from level 20
};

struct UiGameTrade {
    bool answer = true;                 // what each request answers
    bool pending = false;               // TradeCliIsRequestPending
    uint32_t ownGold = 0;
    uint32_t partnerGold = 0;
    std::vector<TradeCliOfferEntry> own;
    std::vector<TradeCliOfferEntry> partner;
    std::u16string partnerName;
    bool hasPartnerName = false;
};

struct UiGameChatLine {
    uint32_t channelOrAgent;   // the channel of a shown line, the agent of a sent one
    std::u16string text;       // shown: as UiGameTextOf describes it; sent: as typed
    bool operator==(const UiGameChatLine& other) const = default;
};

struct UiGameWorld {
    // Character client.
    std::map<uint32_t, UiGameCharacter> characters;   // by agent
    uint32_t controlled = 0;
    std::map<uint32_t, uint32_t> knownSkills;         // skill -> copies
    // Item client.
    std::map<uint32_t, UiGameItem> items;
    uint32_t gold = 0;
    // Party client: the players and henchmen of each party (PARTY_OWN first).
    uint32_t partyId = 0;
    std::map<uint32_t, std::vector<uint32_t>> partyPlayers;
    std::map<uint32_t, std::vector<uint32_t>> partyHenchmen;
    // Trade client.
    UiGameTrade trade;
    // Friend list (friendId set by AddFriend).
    std::vector<FriendCliEntry> friends;
    uint32_t playerStatus = FRIEND_STATUS_UNKNOWN;
    // Guild client: guilds by the server's index; the player's own.
    std::map<uint32_t, UiGameGuild> guilds;
    uint32_t playerGuild = 0;
    // Communication client.
    std::vector<UiGameChatLine> chatShown;
    std::vector<UiGameChatLine> chatSent;
    // The chat edit line's state: sent lines oldest first (at most 50) with
    // the browse cursor (-1: not browsing; else the lines before it),
    // whisper partners most recent first (at most 8), and the fragments
    // (message, whisper name) with whether their edit had the focus.
    std::vector<std::u16string> chatHistory;
    int32_t chatBrowse = -1;
    std::vector<std::u16string> whisperNames;
    std::u16string fragments[2];
    uint32_t fragmentFocus[2] = {};

    // The character as the character client knows it (made when missing).
    UiGameCharacter& Character(uint32_t agentId);
    // A contact; its friend id is its place in the list from 1.
    FriendCliEntry& AddFriend(const std::u16string& characterName, uint32_t category,
                              uint32_t status = FRIEND_STATUS_UNKNOWN);
};

// The world of the running test.
UiGameWorld& UiGameGetWorld();
// Puts the stand-ins behind the clients' headers, over an empty world, and
// takes them away again.
void UiGameWorldInstall();
void UiGameWorldRemove();

}  // namespace uigametest
