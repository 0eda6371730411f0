// The party client's state, shared by its reads and requests (partycli.cpp)
// and its message handlers (partymsg.cpp).
#pragma once

#include "game/party/partycli.h"

#include <cstdint>
#include <memory>
#include <vector>

// The channel the party results print on.
constexpr uint32_t PARTY_RESULT_CHANNEL = 10;

struct PartyIndexEntry {
    uint32_t key;
    uint32_t position;
};

struct PartyRecord {
    uint32_t partyId = 0;
    std::vector<PartyCliPlayer> players;
    std::vector<PartyCliHenchman> henchmen;
    std::vector<PartyCliHero> heroes;
    std::vector<uint32_t> minions;
    std::vector<PartyCliRosterEntry> roster;
    std::vector<PartyIndexEntry> rosterByAgent;
    std::vector<PartyIndexEntry> rosterByPlayer;
    uint32_t partyValue = 0;
    bool rosterStale = true;
};

struct PartySearch {
    uint32_t ownEntry = 0;
    std::vector<bool> marksTo;
    std::vector<bool> marksFrom;
    std::vector<std::unique_ptr<PartyCliSearchEntry>> entries;
};

struct PartyContext {
    std::vector<std::unique_ptr<PartyCliBattleEntry>> battles;
    uint32_t flags = 0;
    uint32_t serverWord = 0;
    // Party ids in the order they were linked.
    std::vector<uint32_t> listA, listB;
    uint32_t lockCount = 0;
    std::vector<std::unique_ptr<PartyRecord>> parties;
    std::unique_ptr<PartyRecord> building;
    // The own party: one of parties, or ownHolder when its id is 0.
    PartyRecord* own = nullptr;
    std::unique_ptr<PartyRecord> ownHolder;
    uint32_t partyState = 0;
    // Indexes of own-party players with a mark, oldest first.
    std::vector<uint32_t> marks;
    PartySearch search;
    PartyCliListTable listTable{};
    bool listTableArrived = false;
};

PartyContext& PartyState();
const PartyCliServices& PartyServices();
void PartyBroadcast(uint32_t msgId, void* msg);
// The party of a message: 0 the own party, else by id; null when none.
PartyRecord* PartyFind(uint32_t party);
uint32_t PartyUiId(const PartyRecord* record);
void PartyRefreshAgent(uint32_t agentId);
void PartyRefreshViews();
void PartyLock();
void PartyUnlock();
void PartyRebuildRoster(PartyRecord& record);
bool PartyBattleShown(const PartyCliBattleEntry& entry);
// The result text of the code on channel 10 and msgId {code, text}.
void PartyShowResult(uint32_t msgId, uint32_t code);
void PartyBattleResult(uint32_t code, uint32_t index, const char16_t* text);
const char16_t* PartyIndexText(uint32_t index);
void PartyResetSearch();
