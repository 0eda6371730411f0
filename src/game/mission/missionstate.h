// The per-map services' state inside the mission context: clock, feats,
// settings, progress bars, tournaments, teams, scores, observable games and
// the content downloads. Not part of the module's interface.
#pragma once

#include "game/mission/missionclock.h"
#include "game/mission/missionmanifest.h"
#include "game/mission/missionteam.h"
#include "game/mission/missiontourn.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// ---- Clock, feats, settings, bars ----------------------------------------------------

struct MissionClock {
    uint32_t duration;   // 0: counts up
    uint32_t time;       // running: the tick at elapsed 0; stopped: the elapsed time
    uint32_t flags;      // bits 0, 1 the server's; MISSION_CLOCK_RUNNING
    std::u16string text;
};
constexpr uint32_t MISSION_CLOCK_RUNNING = 4;

struct MissionFeatEntry {
    MissionFeat feat;
    std::u16string buffer;   // the text, then each argument, each terminated
};

struct MissionFeatBoard {
    uint32_t category = 0, board = 0;
    std::vector<std::unique_ptr<MissionFeatEntry>> entries;   // by index, null gaps
    uint32_t completeTime = 0;
    bool complete = false;
};

struct MissionBar {
    MissionCliProgressBar values;      // text and tooltip point into the strings below
    std::u16string text, tooltip;      // empty: none
};

struct MissionSettings {
    std::map<std::string, uint32_t> integers;     // 393; nothing reads them
    std::map<std::string, std::u16string> texts;  // 394; nothing reads them
    std::map<std::string, uint32_t> config;       // 395: MissionCliGetConfig
};

// ---- Tournaments ------------------------------------------------------------------------

struct MissionTournRound {
    uint32_t time = 0;
    uint32_t state = 0;
    std::vector<std::unique_ptr<MissionTournParty>> parties;
};

struct MissionTournament {
    MissionTournRecord record;
    std::map<uint32_t, MissionTournRound> rounds;   // by round number
    uint32_t baseTime = 0;                                    // seconds
};

// Keyed by the server's tournament id, which is any 32-bit value.
using MissionTournTable = std::map<uint32_t, std::unique_ptr<MissionTournament>>;

struct MissionTournState {
    MissionTournTable tables[2];
    uint32_t shown = 0;     // index into tables
    uint32_t filling = 0;
    uint32_t flags = 0;     // MISSION_TOURN_NOTICE_SHOWN
    std::vector<MissionTournRegistration> registrations;
    std::vector<std::unique_ptr<MissionTournParty>> pendingParties;
};
constexpr uint32_t MISSION_TOURN_NOTICE_SHOWN = 2;

// ---- Teams, scores, observable games ----------------------------------------------------

struct MissionTeamState {
    uint32_t partyCount = 0;
    std::map<uint32_t, std::unique_ptr<MissionTeamParty>> byPartyId;
    // Every token's parties in the order they arrived.
    std::vector<std::pair<uint32_t, MissionTeamParty*>> byToken;
    // What the records' accountInfo and guildInfo point at.
    std::vector<std::unique_ptr<MissionTeamAccount>> accounts;
    std::vector<std::unique_ptr<MissionTeamGuild>> guilds;
};

struct MissionScore {
    uint32_t flags = 0;
    uint32_t duration = 0;
    std::u16string text1, text2;
    uint32_t value2 = 0, value3 = 0, value4 = 0, value5 = 0;
    uint32_t time = 0;
};
constexpr uint32_t MISSION_SCORE_TIMER = 2;
constexpr uint32_t MISSION_SCORE_RUNNING = 8;

struct MissionObserveItem {
    MissionObserveEntry entry;
    std::u16string texts[2];   // the teams' texts; entry points into them
};

struct MissionObserveState {
    std::vector<std::unique_ptr<MissionObserveItem>> committed;
    std::unordered_map<uint32_t, MissionObserveItem*> byGame;
    std::vector<std::unique_ptr<MissionObserveItem>> pending;
};

// ---- Manifests and the content store ------------------------------------------------------

struct MissionContentStore {
    uint32_t values[MISSIONS_STORED] = {};
    uint32_t flags = MISSION_STORE_CHANGED;   // MISSION_STORE_*
    uint64_t timeStamp = 0;
    uint8_t mask[MISSION_MASK_BYTES] = {};
};

struct MissionManifest {
    std::vector<uint8_t> phase[2];
    uint32_t value = 0;
    uint32_t mission = MISSIONS_STORED;
    uint32_t phaseNow = MANIFEST_PHASE_NONE;
    uint32_t type = MANIFEST_TYPES;
    std::deque<uint32_t> pendingMissions;
    std::vector<uint32_t> contentFileIds;
    std::vector<uint32_t> skillFileIds;   // sorted
};

struct MissionServicesState {
    std::unique_ptr<MissionClock> clock;
    MissionSettings settings;
    std::map<uint32_t, MissionFeatBoard> feats;   // (category << 16) | board
    MissionBar* bars[MISSION_PROGRESS_BARS] = {};
    std::vector<std::unique_ptr<MissionBar>> barList;   // creation order
    MissionTournState tourn;
    MissionTeamState teams;
    std::vector<std::unique_ptr<MissionScore>> scores;   // by index, null gaps
    MissionObserveState observe;
    uint32_t lastObserveRefresh = 0;
    std::u16string textBuffer;
    MissionManifest manifest;
    MissionContentStore store;
};

// What leaving a game empties, each in the file of its service.
void MissionCliResetClock(MissionServicesState* state);
void MissionCliResetTourn(MissionServicesState* state);
void MissionCliResetTeams(MissionServicesState* state);
void MissionCliResetManifest(MissionServicesState* state);
