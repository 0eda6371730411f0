/*
 * Answers the character, item, party, trade, friend, guild, communication and chat edit clients
 * from one scripted world, so that windows under test can call the ordinary client headers. Each
 * client gets a constant table of small functions that look things up in the current world at the
 * time of the call, so a test may change the world between calls. Requests go to the call list
 * shared with the agent fake, and some also change the world. Installing makes a fresh world
 * before setting the tables; removing takes the tables out before the world is freed.
 */
#include "ui/game/uigame_world.h"

#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/chat/chatedit.h"
#include "game/comm/commcli.h"
#include "game/item/itemcli.h"
#include "game/party/partycli.h"
#include "ui/game/uigame_testing.h"

#include <algorithm>
#include <cstring>

namespace uigametest {

namespace {

// Owned here: created by UiGameWorldInstall, deleted by UiGameWorldRemove or by the next install.
// Null whenever no world is installed.
UiGameWorld* s_world = nullptr;

// Fetches the world anew on each call. The tables outlive any single world, so their functions
// must not hold on to a reference.
UiGameWorld& W() { return UiGameGetWorld(); }

// Uses the same list as the agent selection, so the order of requests is kept across modules.
// Arguments are numbers only; a text has to be stored elsewhere.
void Record(const char* name, std::vector<uint32_t> args = {}) { AvFakeCalls().push_back({name, std::move(args)}); }

// A null text equals nothing, not even an empty string.
bool Same(const char16_t* a, const std::u16string& b) { return a && b == a; }

// Looks up with find rather than the index operator, which would add an empty character for every
// unknown id asked about.
UiGameCharacter* FindCharacter(uint32_t agentId) {
    auto it = W().characters.find(agentId);
    return it == W().characters.end() ? nullptr : &it->second;
}

// Characters are keyed by agent id, so a player id needs a walk through all of them. Id 0 is
// turned away first; otherwise it would match any character whose playerId is 0.
UiGameCharacter* FindPlayer(uint32_t playerId) {
    if (!playerId)
        return nullptr;
    for (auto& [agent, character] : W().characters)
        if (character.playerId == playerId)
            return &character;
    return nullptr;
}

// The coded form is rebuilt on each call, so a changed name shows at once, and it is stored in the
// character so that the pointer outlives the call. Asking again for the same character may make
// the earlier pointer invalid. An empty name gives null, just as an unknown character does.
const char16_t* CodedName(UiGameCharacter* character) {
    if (!character || character->name.empty())
        return nullptr;
    character->codedName = UiGameCodedLiteral(character->name);
    return character->codedName.c_str();
}

UiGameItem* FindItem(uint32_t itemId) {
    auto it = W().items.find(itemId);
    return it == W().items.end() ? nullptr : &it->second;
}

// Finds an id in one party's list. The position counts from 0, may be null if not wanted, and is
// left untouched when the party or the id is missing.
bool FindIn(const std::map<uint32_t, std::vector<uint32_t>>& parties, uint32_t party, uint32_t id, uint32_t* position) {
    auto it = parties.find(party);
    if (it == parties.end())
        return false;
    auto at = std::find(it->second.begin(), it->second.end(), id);
    if (at == it->second.end())
        return false;
    if (position)
        *position = uint32_t(at - it->second.begin());
    return true;
}

// Id 0 means the player's own guild. If the player has none, the id is still 0 after that step and
// the result is null, even if the map had an entry under 0.
UiGameGuild* FindGuild(uint32_t guild) {
    if (!guild)
        guild = W().playerGuild;
    auto it = W().guilds.find(guild);
    return guild && it != W().guilds.end() ? &it->second : nullptr;
}

// The pointer leads into the friends vector, so it holds only until a friend is added or removed.
FriendCliEntry* FindFriend(uint32_t friendId) {
    for (FriendCliEntry& entry : W().friends)
        if (entry.friendId == friendId)
            return &entry;
    return nullptr;
}

// Copies at most FRIEND_NAME_CHARS characters and then the terminator, so out needs room for one
// more than that. A null name gives an empty text.
void CopyName(char16_t* out, const char16_t* name) {
    uint32_t i = 0;
    for (; name && name[i] && i < FRIEND_NAME_CHARS; ++i)
        out[i] = name[i];
    out[i] = 0;
}

// The first group reads the world; the last four functions only record the request and leave the
// world as it was.
const CharCliFake s_char = {
    .onGameLeft = nullptr,
    .agentGetControlled = [] { return W().controlled; },
    .agentGetName = [](uint32_t agentId) { return CodedName(FindCharacter(agentId)); },
    .playerGetAgent = [](uint32_t playerId) -> uint32_t {
        const UiGameCharacter* character = FindPlayer(playerId);
        return character ? character->agentId : 0;
    },
    .playerGetName = [](uint32_t playerId) { return CodedName(FindPlayer(playerId)); },
    .playerGetNameString = [](uint32_t playerId) -> const char16_t* {
        // Hands out the plain name. Unlike the coded name above, an empty one comes back as an
        // empty string, and only an unknown player gives null.
        const UiGameCharacter* character = FindPlayer(playerId);
        return character ? character->name.c_str() : nullptr;
    },
    .professionGetPrimary = [](uint32_t agentId) -> uint32_t {
        // An unknown agent answers CHAR_PROFESSIONS, so a caller can tell it from a known
        // character with whatever profession is stored.
        const UiGameCharacter* character = FindCharacter(agentId);
        return character ? character->primary : CHAR_PROFESSIONS;
    },
    .professionGetSecondary = [](uint32_t agentId) -> uint32_t {
        const UiGameCharacter* character = FindCharacter(agentId);
        return character ? character->secondary : CHAR_PROFESSIONS;
    },
    .skillGetHotkey =
        [](uint32_t agentId, uint32_t slot, uint32_t* skill, uint32_t* copy) {
            // For an unknown agent or a slot above 7 nothing is written, so the two outputs keep
            // what the caller had put there.
            const UiGameCharacter* character = FindCharacter(agentId);
            if (character && slot < 8) {
                *skill = character->skills[slot];
                *copy = character->copies[slot];
            }
        },
    .skillIsKnown = [](uint32_t skill) -> uint32_t {
        auto it = W().knownSkills.find(skill);
        return it == W().knownSkills.end() ? 0 : it->second;
    },
    .cancelAction = [] { Record("CharCliCancelAction"); },
    .requestTrade = [](uint32_t agentId) { Record("CharCliRequestTrade", {agentId}); },
    .sendInteract = [](uint32_t agentId, uint32_t call) { Record("CharCliSendInteract", {agentId, call}); },
    .sendDialogChoice = [](uint32_t value) { Record("CharCliSendDialogChoice", {value}); },
};

const ItemCliFake s_item = {
    .onGameLeft = nullptr,
    .watchFiles = nullptr,
    .validate = [](uint32_t itemId) { return FindItem(itemId) != nullptr; },
    .getName = [](uint32_t itemId, uint32_t, uint32_t) -> const char16_t* {
        // The two further arguments are ignored: the stored coded name is the answer whatever they
        // are.
        const UiGameItem* item = FindItem(itemId);
        return item ? item->codedName.c_str() : nullptr;
    },
    .getQuantity = [](uint32_t itemId) -> uint32_t {
        const UiGameItem* item = FindItem(itemId);
        return item ? item->quantity : 0;
    },
    .getGold = [] { return W().gold; },
    .reset = nullptr,
    .getData = [](uint32_t itemId, ItemCliData* data) {
        // Only the flags come from the world and the other fields are set to 0. For an unknown
        // item the data is not touched.
        const UiGameItem* item = FindItem(itemId);
        if (!item)
            return false;
        *data = {0, 0, item->flags, 0};
        return true;
    },
    .buildName = nullptr,
    .isCustomized = [](uint32_t itemId) {
        const UiGameItem* item = FindItem(itemId);
        return item && item->customized;
    },
};

const PartyCliFake s_party = {
    .reset = nullptr,
    .getPlayerPartyId = [] { return W().partyId; },
    .findPlayer = [](uint32_t party, uint32_t playerId, uint32_t* position) {
        return FindIn(W().partyPlayers, party, playerId, position);
    },
    .findAgentMember = [](uint32_t party, uint32_t agentId, uint32_t* position) {
        return FindIn(W().partyHenchmen, party, agentId, position);
    },
    .send183 = nullptr,
    .send184 = nullptr,
    .send185 = nullptr,
    .isBusy = nullptr,
    .getPartyState = nullptr,
    .testFlag7 = nullptr,
    .getSlotCount = [](uint32_t party) -> uint32_t {
        // A party may be missing from either map, which counts as 0 members there, so an unknown
        // party has 0 slots.
        auto players = W().partyPlayers.find(party);
        auto agents = W().partyHenchmen.find(party);
        return uint32_t((players == W().partyPlayers.end() ? 0 : players->second.size()) +
                        (agents == W().partyHenchmen.end() ? 0 : agents->second.size()));
    },
    .getSlot = [](uint32_t party, uint32_t index, PartyCliSlot* out) {
        // Slots number the players first and then the henchmen. With players {3, 4} and henchmen
        // {7}, index 1 is player 4, index 2 is agent 7 and index 3 returns false.
        auto players = W().partyPlayers.find(party);
        const size_t playerCount = players == W().partyPlayers.end() ? 0 : players->second.size();
        if (index < playerCount) {
            *out = {PARTY_SLOT_PLAYER, players->second[index]};
            return true;
        }
        auto agents = W().partyHenchmen.find(party);
        // The index is at least playerCount here, so the unsigned subtraction cannot wrap.
        if (agents == W().partyHenchmen.end() || index - playerCount >= agents->second.size())
            return false;
        *out = {PARTY_SLOT_AGENT, agents->second[index - playerCount]};
        return true;
    },
};

const TradeCliFake s_trade = {
    .reset = nullptr,
    .request =
        [](const char* operation, uint32_t arg1, uint32_t arg2) {
            // One function serves all trade requests, told apart by name. Only the arguments an
            // operation really uses are listed: OfferItem has two, RetractItem and OfferGold one,
            // and others such as Accept none, so tests can expect an empty list for them.
            std::vector<uint32_t> args;
            if (!std::strcmp(operation, "OfferItem"))
                args = {arg1, arg2};
            else if (!std::strcmp(operation, "RetractItem") || !std::strcmp(operation, "OfferGold"))
                args = {arg1};
            // Recorded before the answer is given, so a refused request shows up too. The prefix
            // turns \"OfferItem\" into \"TradeCliOfferItem\".
            Record((std::string("TradeCli") + operation).c_str(), std::move(args));
            return W().trade.answer;
        },
    .isRequestPending = [] { return W().trade.pending; },
    .getOffer =
        [](bool partner, uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries) {
            const std::vector<TradeCliOfferEntry>& offer = partner ? W().trade.partner : W().trade.own;
            *gold = partner ? W().trade.partnerGold : W().trade.ownGold;
            *count = uint32_t(offer.size());
            *entries = offer.empty() ? nullptr : offer.data();
        },
    .setPartnerName =
        [](const char16_t* name) {
            // The flag keeps \"no name\" apart from an empty name: after a null, even an empty
            // string does not match.
            W().trade.hasPartnerName = name != nullptr;
            W().trade.partnerName = name ? name : u"";
        },
    .isPartnerName = [](const char16_t* name) { return W().trade.hasPartnerName && Same(name, W().trade.partnerName); },
};

const FriendCliFake s_friend = {
    .enumerate = [](uint32_t* cursor) -> const FriendCliEntry* {
        // The cursor is the index of the next entry, so enumeration starts from 0 and gives null
        // at the end. Removing a friend in between shifts the entries under it.
        if (*cursor >= W().friends.size())
            return nullptr;
        return &W().friends[(*cursor)++];
    },
    .find = [](const char16_t* characterName) -> const FriendCliEntry* {
        for (const FriendCliEntry& entry : W().friends)
            if (characterName && std::u16string(entry.characterName) == characterName)
                return &entry;
        return nullptr;
    },
    .getCategoryCount = [](uint32_t category) {
        return uint32_t(std::count_if(W().friends.begin(), W().friends.end(),
                                      [category](const FriendCliEntry& e) { return e.category == category; }));
    },
    .isIgnored = [](const char16_t* characterName) {
        // The first entry with this name decides, so a name listed earlier under another category
        // is not seen as ignored.
        for (const FriendCliEntry& entry : W().friends)
            if (characterName && std::u16string(entry.characterName) == characterName)
                return entry.category == FRIEND_CATEGORY_IGNORED;
        return false;
    },
    .add =
        [](const char16_t* characterName, const char16_t* friendName, uint32_t category) {
            Record("FriendCliAdd", {category});
            // AddFriend puts the character name into both name fields, and the friend name is then
            // written over the second. A null friend name leaves that field empty.
            FriendCliEntry& entry = W().AddFriend(characterName ? characterName : u"", category);
            CopyName(entry.friendName, friendName);
        },
    .remove =
        [](uint32_t friendId) {
            Record("FriendCliRemove", {friendId});
            // An id that is not in the list removes nothing, but the request above is recorded all
            // the same.
            std::erase_if(W().friends, [friendId](const FriendCliEntry& e) { return e.friendId == friendId; });
        },
    .move =
        [](uint32_t friendId, uint32_t category) {
            Record("FriendCliMove", {friendId, category});
            if (FriendCliEntry* entry = FindFriend(friendId))
                entry->category = category;
        },
    .getPlayerStatus = [] { return W().playerStatus; },
    .setPlayerStatus =
        [](uint32_t status) {
            Record("FriendCliSetPlayerStatus", {status});
            W().playerStatus = status;
        },
};

const GuildCliFake s_guild = {
    .clear = nullptr,
    .getConnectValue = nullptr,
    .onGameConnected = nullptr,
    .onGameLeft = nullptr,
    .getPlayerGuild = [] { return W().playerGuild; },
    .getName = [](uint32_t guild) -> const char16_t* {
        const UiGameGuild* record = FindGuild(guild);
        return record ? record->name.c_str() : nullptr;
    },
    .getTag = [](uint32_t guild) -> const char16_t* {
        const UiGameGuild* record = FindGuild(guild);
        return record ? record->tag.c_str() : nullptr;
    },
    .getGuildLevel = [](uint32_t guild) -> uint32_t {
        const UiGameGuild* record = FindGuild(guild);
        return record ? record->level : 0;
    },
    .getEmblem = [](uint32_t guild) -> const GuildCliEmblem* {
        // The level is compared at each call: 19 gives null, 20 gives the stored emblem. Guild 0
        // is resolved to the player's own guild first.
        const UiGameGuild* record = FindGuild(guild);
        return record && record->level >= 20 ? &record->emblem : nullptr;
    },
};

const CommCliFake s_comm = {
    .onGameLeft = nullptr,
    .displayText =
        [](uint32_t channel, const char16_t* codedText) { W().chatShown.push_back({channel, UiGameTextOf(codedText)}); },
    .sendText =
        [](const char16_t* text, uint32_t agentId) {
            // The request carries the agent id only, so the text goes into chatSent beside it.
            // Shown texts, in the function above, are converted to readable form at once and are
            // not recorded as requests.
            Record("CommCliSendText", {agentId});
            W().chatSent.push_back({agentId, text ? text : u""});
        },
};

// chatBrowse is -1 when not browsing, 0 when there is no line to show, and otherwise the line's
// number counted from 1. With three lines, 3 is the newest, at index 2.
const char16_t* BrowsedLine() {
    const int32_t at = W().chatBrowse;
    return at > 0 ? W().chatHistory[size_t(at - 1)].c_str() : nullptr;
}

// Starts at the newest line, or at 0 if the history is empty. Browsing that is already under way
// is left where it is.
void StartBrowsing() {
    if (W().chatBrowse < 0)
        W().chatBrowse = int32_t(W().chatHistory.size());
}

const ChatEditFake s_chatEdit = {
    .historyAdd =
        [](const char16_t* line) {
            std::vector<std::u16string>& history = W().chatHistory;
            // A line that equals the one being browsed is not added again. Outside browsing there
            // is no such check, so the same line typed twice is stored twice.
            if (W().chatBrowse >= 0 && BrowsedLine() && Same(line, BrowsedLine()))
                return;
            history.push_back(line ? line : u"");
            if (history.size() > 50) {
                history.erase(history.begin());
                if (W().chatBrowse > 0)
                    --W().chatBrowse;
            }
        },
    .historyOlder =
        [] {
            if (W().chatBrowse < 0)
                StartBrowsing();
            else if (W().chatBrowse >= 2)
                --W().chatBrowse;
            return BrowsedLine();
        },
    .historyNewer =
        [] {
            // The mirror of the older step: it stops at the newest line and does not run past it.
            if (W().chatBrowse < 0)
                StartBrowsing();
            else if (W().chatBrowse < int32_t(W().chatHistory.size()))
                ++W().chatBrowse;
            return BrowsedLine();
        },
    .historyReset = [] { W().chatBrowse = -1; },
    .whisperNameAdd =
        [](const char16_t* name) {
            std::vector<std::u16string>& names = W().whisperNames;
            // The name is cut to length before duplicates are erased. Otherwise a long name would
            // not match its own shortened entry and would be listed twice.
            const std::u16string added = std::u16string(name ? name : u"").substr(0, FRIEND_NAME_CHARS);
            std::erase(names, added);
            // The newest name goes to the front, which is where the last whisper name is read
            // from. A ninth name pushes out the one at the back.
            names.insert(names.begin(), added);
            if (names.size() > 8)
                names.pop_back();
        },
    .getLastWhisperName = [] { return W().whisperNames.empty() ? nullptr : W().whisperNames.front().c_str(); },
    .getFragment =
        [](uint32_t which, uint32_t* hadFocus) {
            *hadFocus = W().fragmentFocus[which & 1];
            // The mask keeps the index within the two fragment slots. The pointer leads into the
            // world and is good until that fragment is set again.
            return W().fragments[which & 1].c_str();
        },
    .setFragment =
        [](uint32_t which, const char16_t* text, uint32_t hadFocus) {
            W().fragments[which & 1] = text ? text : u"";
            W().fragmentFocus[which & 1] = hadFocus;
        },
};

}  // namespace

// Wraps a plain text as a coded literal: \"Ann\" becomes CONCAT_LITERAL, the three letters,
// TERM_INTERMEDIATE to close the literal and TERM_FINAL to end the text.
std::u16string UiGameCodedLiteral(const std::u16string& plain) {
    std::u16string coded(1, CONCAT_LITERAL);
    for (char16_t c : plain) {
        // Characters below STRING_CHAR_FIRST would otherwise be read as control codes, so a
        // backslash goes before them. The backslash itself needs one for the same reason.
        if (c < STRING_CHAR_FIRST || c == u'\\')
            coded += u'\\';
        coded += c;
    }
    coded += TERM_INTERMEDIATE;
    coded += TERM_FINAL;
    return coded;
}

// Finds the character or makes a new one. The id is written each time, because a new entry would
// otherwise not know its own key.
UiGameCharacter& UiGameWorld::Character(uint32_t agentId) {
    UiGameCharacter& character = characters[agentId];
    character.agentId = agentId;
    return character;
}

FriendCliEntry& UiGameWorld::AddFriend(const std::u16string& characterName, uint32_t category, uint32_t status) {
    FriendCliEntry entry{};
    entry.category = category;
    entry.status = status;
    CopyName(entry.characterName, characterName.c_str());
    CopyName(entry.friendName, characterName.c_str());
    // The new id is one above the highest in use, and at least 1: with ids 1 and 3 present the
    // next is 4. Gaps left by removed friends are not filled.
    uint32_t id = 1;
    for (const FriendCliEntry& other : friends)
        id = std::max(id, other.friendId + 1);
    entry.friendId = id;
    friends.push_back(entry);
    // The reference is good only until the vector next changes.
    return friends.back();
}

UiGameWorld& UiGameGetWorld() {
    // Stands in when no world is installed, so that reading still works. It lasts for the whole
    // program, so anything written to it would still be there for later callers.
    static UiGameWorld s_empty;
    return s_world ? *s_world : s_empty;
}

void UiGameWorldInstall() {
    // Deleting first lets a second install replace the world without a removal in between;
    // deleting null does nothing.
    delete s_world;
    s_world = new UiGameWorld;
    CharCliSetFake(&s_char);
    ItemCliSetFake(&s_item);
    PartyCliSetFake(&s_party);
    TradeCliSetFake(&s_trade);
    FriendCliSetFake(&s_friend);
    GuildCliSetFake(&s_guild);
    CommCliSetFake(&s_comm);
    ChatEditSetFake(&s_chatEdit);
}

void UiGameWorldRemove() {
    CharCliSetFake(nullptr);
    ItemCliSetFake(nullptr);
    PartyCliSetFake(nullptr);
    TradeCliSetFake(nullptr);
    FriendCliSetFake(nullptr);
    GuildCliSetFake(nullptr);
    CommCliSetFake(nullptr);
    ChatEditSetFake(nullptr);
    delete s_world;
    // Back to null, so that UiGameGetWorld falls back to its empty world and a second removal has
    // nothing to delete.
    s_world = nullptr;
}

}  // namespace uigametest
