// The small game tables: titles, heroes, feats, NPC markers, observer and
// tournament texts, guild services, credits, sound pairs, licence agreements
// and the weekly rotations.
//
// Ids reach these from servers and content: an id out of range is logged and
// answered with the accessor's empty answer (null, TEXT_STRING_NONE, 0).
#pragma once

#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t CONST_TITLES = 48;
constexpr uint32_t CONST_HEROES = 38;   // row 0 is no hero
constexpr uint32_t CONST_FEATS = 13;
constexpr uint32_t CONST_NPC_BANGS = 8;
constexpr uint32_t CONST_OBSERVE_CATEGORIES = 10;
constexpr uint32_t CONST_TICKETS = 32;
constexpr uint32_t GUILD_SERVICES = 15;
constexpr uint32_t CONST_CREDITS = 209;
constexpr uint32_t CONST_SOUND_PAIRS = 23;
constexpr uint32_t CONST_TERRITORIES = 7;
constexpr uint32_t CONST_EULA_LANGUAGES = 11;   // English to Russian
constexpr uint32_t CONST_MERCENARIES = 8;

struct ConstTitleData {
    uint32_t id;   // the row index
    TextStringId name;
};

struct ConstHeroData {
    uint32_t id;     // the row index
    uint32_t cost;   // in unlock points
    uint32_t fileId;
    TextStringId name;
    TextStringId text;
    TextStringId description;
};

struct ConstFeatData {
    uint32_t id;
    uint32_t skillOrItem;
    TextStringId name;
    uint32_t level;   // 10, 50 or 100
};

struct ConstCreditsRow {
    uint32_t section;          // 2, 3 or 4
    TextStringId text[4];      // TEXT_STRING_NONE where none
};

struct ConstEulaData {
    uint32_t territory;   // the row index
    uint32_t version;     // 0: no agreement needed
    const char16_t* file[CONST_EULA_LANGUAGES];   // archive paths of the texts
};

// The record of a match score for observers.
struct ConstObserveScore {
    uint32_t kind;
    uint32_t number[2];
};

const ConstTitleData* ConstTitleGetData(uint32_t index);
const ConstHeroData* ConstHeroGetData(uint32_t index);
const ConstFeatData* ConstFeatGetData(uint32_t index);
uint32_t ConstNpcBangGet(uint32_t index);

TextStringId ConstObserveGetCategoryName(uint32_t category);
// Texts 1 to 24 and 100 to 102; TEXT_STRING_NONE for the others.
TextStringId ConstObserveGetText(uint32_t index);
const char16_t* ConstObserveGetScoreText(const ConstObserveScore& record);
TextStringId ConstTournamentGetTicketName(uint32_t ticket);

// False (and 0s) for a service out of range. second is always 0.
bool ConstGuildGetServiceCost(uint32_t service, uint32_t* cost, uint32_t* second);

// The next credits row of a section, or null at its end. *cursor is the
// caller's position, 0 to begin.
const ConstCreditsRow* ConstCreditsNext(uint32_t section, uint32_t* cursor);

// False (and 0s) for an index out of range.
bool ConstSoundPairGet(uint32_t index, uint32_t* first, uint32_t* second);

const ConstEulaData* ConstEulaGet(uint32_t territory);

// The entries of the two weekly rotations for the current time.
uint32_t ConstWeeklyRotationA();
uint32_t ConstWeeklyRotationB();

// The hero of a mercenary slot 0 to 7; 0 (no hero) for another slot.
uint32_t ConstMercenaryGetHero(uint32_t slot);
// Whether an agent code is one of the two four-character "non" codes.
bool ConstAgentIsNonCode(uint32_t code);
