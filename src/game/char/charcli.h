// The character client: what the game server reports about the characters
// of the current game (players, monster classes, per-agent records, status
// words), the look-ups the rest of the program reads them with, and the
// character objects that run the player's own character.
//
// Tests may put a fake behind the calls the game windows make
// (CharCliSetFake); a fake's null member leaves the call to the real module.
//
// Game context only.
#pragma once

#include "base/rtl/math/math.h"
#include "engine/agentview/avcharconst.h"
#include "game/char/charuimsg.h"
#include "game/const/table.h"

#include <cstdint>

// ---- Class ids: the top four bits give the kind, the rest the index.

constexpr uint32_t CHAR_CLASS_BASE_MASK = 0xF0000000;
constexpr uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
constexpr uint32_t CHAR_CLASS_PLAYER_BASE = 0x30000000;

// Ids the server names records with are used below these bounds; a larger
// one is logged and refused, so that no message can make the client hold
// more than a bounded table.
constexpr uint32_t CHAR_PLAYER_ID_LIMIT = 0x10000;         // player ids travel as u16 too
constexpr uint32_t CHAR_MONSTER_CLASS_LIMIT = 0x10000;
constexpr uint32_t CHAR_MONSTER_COMPOSITE_MAX = 8;

// The server's block of class data for a monster class or a player.
struct CharCliClassData {
    uint32_t modelFile;
    uint32_t textureFile;
    uint32_t modelWord;    // low three bytes colour adjustments, top byte the scale in percent
    uint32_t appearance;   // packed appearance (chardata.h)
    uint32_t flags;        // CHAR_CLASS_FLAG_*
    uint32_t primary;      // professions (0: none)
    uint32_t secondary;
    uint32_t level;
};
constexpr uint32_t CHAR_CLASS_FLAG_COMPOSITE = 0x4;
constexpr uint32_t CHAR_CLASS_FLAG_DATA = 0x8;          // a player's data arrived; tested by targets
constexpr uint32_t CHAR_CLASS_FLAG_ALLY = 0x30;
constexpr uint32_t CHAR_CLASS_FLAG_ALLEGIANCE_5 = 0x100;
constexpr uint32_t CHAR_CLASS_FLAG_ALLEGIANCE_6 = 0x200;
constexpr uint32_t CHAR_CLASS_FLAG_11 = 0x800;
constexpr uint32_t CHAR_CLASS_FLAG_TARGET_4000 = 0x4000;

// Status flag bits (CHAR_STATUS_DEAD with the views' bits).
constexpr uint32_t CHAR_STATUS_HELD = 0x100;

// clientFlags: a client without agent views.
constexpr uint32_t CHAR_CLIENT_FLAG_SYNTH = 2;

// Allegiances 1..6; 3 is the only hostile one.
constexpr uint32_t CHAR_ALLEGIANCE_HOSTILE = 3;
constexpr uint32_t CHAR_TEAM_TAG_ANIMAL = 0x616E696D;    // 'anim'
constexpr uint32_t CHAR_TEAM_TAG_NONCOMBAT = 0x6E6F6E63; // 'nonc'
constexpr uint32_t CHAR_TEAM_TAG_NONCOMBAT2 = 0x6E6F6E6E;// 'nonn'

// Target types of the skill table: 0..19.
constexpr uint32_t CHAR_TARGET_TYPES = 20;

// UI messages this module broadcasts.
constexpr uint32_t UI_MSG_AGENT_NAME_CHANGED = 0x1000001E;          // CharCliAgentNameMsg*
constexpr uint32_t UI_MSG_PARTY_FORMATION_CHANGED = 0x10000035;     // uint32_t* value
constexpr uint32_t UI_MSG_PARTY_SEARCH_AGENT_ADDED = 0x10000036;    // uint32_t* agent
constexpr uint32_t UI_MSG_PARTY_SEARCH_AGENT_REMOVED = 0x10000037;  // uint32_t* agent
constexpr uint32_t UI_MSG_AGENT_EFFECT_CHANGED = 0x10000046;        // CharCliAgentValueMsg*
constexpr uint32_t UI_MSG_PLAYER_LINK_CHANGED = 0x10000048;         // the player id itself
constexpr uint32_t UI_MSG_PLAYER_VALUE_CHANGED = 0x10000064;        // CharCliAgentValueMsg* {player, value}
// The per-map lists were emptied: the server starts a map's world (the UI
// shell's Game frame makes the game view on it). No record.
constexpr uint32_t UI_MSG_CHAR_LISTS_CLEARED = 0x10000013;
// The controlled character stopped, was reset, became controlled (the
// player id itself); ids of this module's own choosing.
constexpr uint32_t UI_MSG_PLAYER_CHAR_STOPPED = 0x10001F00;
constexpr uint32_t UI_MSG_PLAYER_CHAR_RESET = 0x10001F01;
constexpr uint32_t UI_MSG_PLAYER_CHAR_CONTROLLED = 0x10001F02;
struct CharCliAgentNameMsg {
    uint32_t agent;
    const char16_t* name;
};
struct CharCliAgentValueMsg {
    uint32_t id;
    uint32_t value;
};

// ---- What the client asks of the modules above it (the mission and party
// clients). Null members answer 0 / do nothing; the mission client installs
// its calls at start-up.
struct CharCliServices {
    uint32_t (*getPlayerId)() = nullptr;
    uint32_t (*getMap)() = nullptr;   // MISSION_MAP_GAME (1) in a game instance
    // The n-th party of a team; 0 when there is none.
    uint32_t (*getTeamParty)(uint32_t team, uint32_t n) = nullptr;
    void (*partyAddAgent)(uint32_t party, uint32_t agent) = nullptr;
    void (*partyRemoveAgent)(uint32_t party, uint32_t agent) = nullptr;
    bool (*partyLookupPlayer)(uint32_t playerId) = nullptr;
    bool (*partyLookupAgent)(uint32_t agent) = nullptr;
    void (*partySetPlayerValue)(uint32_t playerId, uint32_t value) = nullptr;
    // The account's chapter access masks (bit n for chapter n); null answers
    // all chapters.
    uint32_t (*getAccessMask)() = nullptr;
    uint32_t (*getAccessMaskAlt)() = nullptr;
    // The current mission's map id; null answers none.
    uint32_t (*getMission)() = nullptr;
    // The current player's visible equipment as a mercenary hero copies it
    // (the item client's): per copied slot the model word (dye << 16 or
    // model) and the colour; false without an inventory.
    bool (*getMercenaryEquipment)(uint32_t equipment[5], uint32_t colours[5]) = nullptr;
};
// Null restores the empty services. The table must outlive its use.
void CharCliSetServices(const CharCliServices* services);
constexpr uint32_t CHAR_MAP_GAME = 1;

// ---- The agent views of the characters. Their library draws with the
// model engine, which the windows' tests replace by fakes, so the client
// reaches it through this table; the program installs it (game/char/view).
// Null members do nothing.
struct CharCliViews {
    // playerId 0: a monster's class.
    void (*create)(uint32_t agent, uint32_t classId, uint32_t playerId) = nullptr;
    void (*destroy)(uint32_t agent) = nullptr;
    void (*resetData)(uint32_t agent) = nullptr;
    void (*setControlled)(uint32_t agent) = nullptr;
    void (*setAllegiance)(uint32_t agent, uint32_t allegiance) = nullptr;
};
// Null restores the empty table. The table must outlive its use.
void CharCliSetViews(const CharCliViews* views);
const CharCliViews& CharCliGetViews();

// ---- Life cycle

// The game was left: the per-game character state goes (CharCliReset).
void CharCliOnGameLeft();
// Clears the per-game state; keeps the explored map, the progress bits and
// what later parts of the client name as kept.
void CharCliReset();

// ---- Data rules (chardata.h)

uint32_t CharCliAppearanceEncode(uint32_t slot, uint32_t value);
uint32_t CharCliAppearanceDecode(uint32_t slot, uint32_t word);
void CharCliExperienceGetSkillRange(uint32_t experience, uint32_t* low, uint32_t* high);
uint32_t CharCliGetSkillPrice(uint32_t index);

// ---- Agents and players

// The player's controlled character (0: none).
uint32_t CharCliAgentGetControlled();
// The coded display name of a character agent (player, hero or monster):
// whole coded text, or null when the client does not know the agent or the
// server gave it no name.
const char16_t* CharCliAgentGetName(uint32_t agentId);
// The agent of a player's character (0: none).
uint32_t CharCliPlayerGetAgent(uint32_t playerId);
// A player's coded display name (whole coded text), and its plain name;
// null when unknown.
const char16_t* CharCliPlayerGetName(uint32_t playerId);
const char16_t* CharCliPlayerGetNameString(uint32_t playerId);
const char16_t* CharCliPlayerGetNameString2(uint32_t playerId);
// The first player from 1 upward with exactly this plain name; 0 when none.
uint32_t CharCliPlayerFindByName(const char16_t* name);
// A player's class data (zeros when unknown).
CharCliClassData CharCliPlayerGetInfo(uint32_t playerId);
uint32_t CharCliPlayerGetValue(uint32_t playerId);
// The link record of the player the player is linked to: its owner, value
// and members (count, ids valid until the next change).
struct CharCliPlayerLinkInfo {
    uint32_t owner;
    uint32_t value;
    uint32_t memberCount;
    const uint32_t* members;
};
CharCliPlayerLinkInfo CharCliPlayerGetLinkInfo(uint32_t playerId);
uint32_t CharCliControlledPlayerFlag11();
// Class data by class id, by the agent's shown class and by its own class;
// zeros when the client holds no such record.
CharCliClassData CharCliClassGetData(uint32_t classId);
CharCliClassData CharCliAgentGetClassData(uint32_t agentId);
CharCliClassData CharCliAgentGetBaseClassData(uint32_t agentId);
CharCliClassData CharCliAgentGetDisplayClassData(uint32_t agentId);
uint32_t CharCliAgentGetModelWord(uint32_t agentId);
uint32_t CharCliAgentGetLevel(uint32_t agentId);
uint32_t CharCliAgentGetAppearance(uint32_t agentId);
uint32_t CharCliAgentGetEquipItem(uint32_t agentId, uint32_t slot);
uint32_t CharCliAgentGetEquipVariant(uint32_t agentId, uint32_t slot);
// The next composite id of a monster agent's class after the cursor; 0 at
// the end and for players.
uint32_t CharCliCharacterEnumCompositeData(uint32_t agentId, uint32_t* cursor, uint32_t* id);
// 1..6 (CHAR_ALLEGIANCE_HOSTILE the only hostile one).
uint32_t CharCliAgentGetAllegiance(uint32_t agentId);
uint32_t CharCliAllegianceIsFriendly(uint32_t allegiance);
// Whether the agent is a target of a skill's target type (< 20).
uint32_t CharCliAgentIsValidTarget(uint32_t targetType, uint32_t agentId);
uint32_t CharCliAgentIsDisplayed(uint32_t agentId);
// The next agent of the party-search list after the cursor; 0 at the end.
uint32_t CharCliPartySearchEnum(uint32_t* cursor);
uint32_t CharCliAgentEffectGet(uint32_t agentId);
uint32_t CharCliGetPartyFormation();
uint32_t CharCliGetSummaryValue();
uint32_t CharCliGetClientFlags();
uint32_t CharCliGetTeamToken();
const char16_t* CharCliGetControlledName();
uint32_t CharCliControlledIsMovementLocked();
uint32_t CharCliControlledRecentTargetEvent();
// CHAR_PROFESSIONS when the client does not know the agent; a secondary
// of CHAR_PROFESSION_NONE is none.
uint32_t CharCliProfessionGetPrimary(uint32_t agentId);
uint32_t CharCliProfessionGetSecondary(uint32_t agentId);

// ---- What the server's messages write. Each checks the ids it is given
// and logs and drops what it cannot hold; false when refused.

bool CharCliMonsterClassSet(uint32_t classIndex, const CharCliClassData& data, const char16_t* codedName);
bool CharCliMonsterClassSetComposite(uint32_t classIndex, uint32_t count, const uint32_t* ids);
bool CharCliPlayerSetName(uint32_t playerId, const char16_t* name);
bool CharCliPlayerSet(uint32_t playerId, uint32_t agentId, const CharCliClassData& data, const char16_t* name);
bool CharCliPlayerRemove(uint32_t playerId);
bool CharCliPlayerSetLink(uint32_t playerId, uint32_t linkedPlayerId);
bool CharCliPlayerSetLinkInfo(uint32_t playerId, uint32_t value);
bool CharCliPlayerSetValue(uint32_t playerId, uint32_t value);
bool CharCliAgentSetName(uint32_t agentId, const char16_t* name);
bool CharCliAgentSetModelWord(uint32_t agentId, uint32_t word);
bool CharCliAgentSetDisplayClass(uint32_t agentId, uint32_t monsterIndex);
bool CharCliAgentAddDisplay(uint32_t agentId, uint32_t team, uint32_t classId);
bool CharCliAgentRemove(uint32_t agentId);
bool CharCliAgentForget(uint32_t agentId);
bool CharCliAgentEffectSet(uint32_t agentId, uint32_t value);
bool CharCliPartySearchAdd(uint32_t agentId);
void CharCliSetControlledName(const char16_t* codedName);
void CharCliSetPartyFormation(uint32_t value);
void CharCliPartySetPlayerValue(uint32_t playerId, uint32_t value);
void CharCliSetSummaryValue(uint32_t value);
void CharCliSetClientFlags(uint32_t flags);
void CharCliSetTeamToken(uint32_t token);
// The lists a map starts without (for now the last position report), then
// UI_MSG_CHAR_LISTS_CLEARED.
void CharCliMissionListClear();

// ---- Status words

// The last reported status of an agent (0 when none).
uint32_t CharCliAgentGetStatus(uint32_t agentId);
bool CharCliAgentSetStatus(uint32_t agentId, uint32_t flags);
bool CharCliAgentSetStatus2(uint32_t agentId, uint32_t flags);
bool CharCliAgentSetEnergyCap(uint32_t agentId, float fraction, float rateFraction);

// ---- The controlled character's movement (nothing without one; all but
// the facing calls do nothing while it is dead)

// Keyboard move: forward sign a, side sign b; send: tell the server.
void CharCliWalkDirection(const CVector2& direction, float length, float a, float b, uint32_t send);
// Click-to-move; ignored outside the map rectangle.
void CharCliWalkToPoint(float x, float y, uint32_t plane);
// Turn input in [-1, 1].
void CharCliTurn(float input);
void CharCliReportPosition();
void CharCliSetFacingDir(const CVector2& direction);
CVector2 CharCliGetFacingDir();
void CharCliSetAutoFace(uint32_t on);

// ---- Skills and skill bars
//
// A skill bar has CHAR_SKILL_HOTKEYS slots; the same skill may stand on it
// more than once, and the copy number (0, 1, ...) tells the instances apart.
// The queries answer 0 for an agent without a bar and for a slot past the
// bar.

constexpr uint32_t CHAR_SKILL_HOTKEYS = 8;
constexpr uint32_t CHAR_SKILL_SLOT_NONE = CHAR_SKILL_HOTKEYS;
// What CharCliSkillBarGetRecharge answers for a slot disabled without end.
constexpr uint32_t CHAR_SKILL_RECHARGE_FOREVER = 2147483647;
// Adrenaline units of one strike.
constexpr uint32_t CHAR_ADRENALINE_STRIKE = 25;

// The skill and copy in the agent's skill bar slot (< 8); 0, 0 when the
// agent has no skill bar or the slot is empty.
void CharCliSkillGetHotkey(uint32_t agentId, uint32_t slot, uint32_t* skill, uint32_t* copy);
// Whether the agent has a skill bar.
uint32_t CharCliSkillBarExists(uint32_t agentId);
// The adrenaline the slot shows (25 units a strike).
uint32_t CharCliSkillBarGetAdrenaline(uint32_t agentId, uint32_t slot);
// The ms until the slot's skill is ready: 0 when ready,
// CHAR_SKILL_RECHARGE_FOREVER while disabled without end.
uint32_t CharCliSkillBarGetRecharge(uint32_t agentId, uint32_t slot);
// The slot's skill is not used by the agent's AI.
uint32_t CharCliSkillBarIsDisabled(uint32_t agentId, uint32_t slot);
// The slot's skill was used and the use has not finished.
uint32_t CharCliSkillBarIsPending(uint32_t agentId, uint32_t slot);
// The slot's skill is being activated.
uint32_t CharCliSkillBarIsActive(uint32_t agentId, uint32_t slot);
// The copies of the skill the player owns (1 when only known; 0 unknown).
uint32_t CharCliSkillIsKnown(uint32_t skill);
// The next known skill at or above *cursor, with its copies; 0 at the end.
// The cursor moves past the skill.
uint32_t CharCliSkillInventoryEnum(uint32_t* cursor, uint32_t* skill, uint32_t* copies);

// Uses the skill of the player's own bar slot on the target; call: whether
// the party is told. Nothing outside a game instance, without a living
// controlled character, for an empty or recharging slot, or for a skill the
// account may not use here.
void CharCliSkillUse(uint32_t agentId, uint32_t slot, uint32_t target, uint32_t call);
// A hero's bar (game instance only): use the slot's skill, cancel it.
void CharCliSkillBarUse(uint32_t agentId, uint32_t slot, uint32_t target);
void CharCliSkillBarCancel(uint32_t agentId, uint32_t slot);
// Switches the slot's use by the agent's AI.
void CharCliSkillBarToggleSlot(uint32_t agentId, uint32_t slot);
// Bar editing (in an outpost, or on a client without agent views).
void CharCliSkillBarSetSlot(uint32_t agentId, uint32_t slot, uint32_t skill, uint32_t copy);
void CharCliSkillBarSet(uint32_t agentId, uint32_t count, const uint32_t* skills);
void CharCliSkillBarSwap(uint32_t agentId, uint32_t slot1, uint32_t slot2);

// The sealed-deck pool the server last seeded: its seed and the skill
// count of a pool (at most CHAR_SEALED_DECK_COUNT).
constexpr uint32_t CHAR_SEALED_DECK_COUNT = 20;
void CharCliSealedDeckGet(uint32_t* seed, uint32_t* count);

// Tests and test tools may stand in for the skill table's rows the skill
// bars read (null: the table's own).
struct ConstSkillData;
void CharCliSetSkillRows(const ConstSkillData* (*rows)(uint32_t skill));

// ---- Attributes (CHAR_ATTRIBS per agent the server reports them for)

constexpr uint32_t CHAR_ATTRIBS = 51;
constexpr uint32_t CHAR_ATTRIB_RANK_MAX = 12;
struct CharCliAttrib {
    uint32_t attrib;
    int32_t baseValue;   // the rank, never below 0
    int32_t value;       // the rank with bonuses
    uint32_t spent;      // points the rank cost
    int32_t nextCost;    // points the next rank costs; -1 when it cannot be raised
};
// Whether the agent has attributes.
uint32_t CharCliAttribExists(uint32_t agentId);
// The attribute's entry; false (zeros) without attributes or past 50.
bool CharCliAttribGet(uint32_t agentId, uint32_t attrib, CharCliAttrib* out);
// Points available and the points total (0 without attributes).
uint32_t CharCliAttribGetPoints(uint32_t agentId);
uint32_t CharCliAttribGetPointsTotal(uint32_t agentId);
// The next attribute shown for the agent (in attribute order); false at the
// end. Start with *cursor = 0.
bool CharCliAttribEnumShown(uint32_t agentId, uint32_t* cursor, CharCliAttrib* out);
// Raise or lower one rank at once and tell the server; nothing when the
// rank cannot change.
void CharCliAttribIncrease(uint32_t agentId, uint32_t attrib);
void CharCliAttribDecrease(uint32_t agentId, uint32_t attrib);
// Asks the server for these ranks (at most 16 pairs go).
void CharCliAttribLoad(uint32_t agentId, uint32_t count, const uint32_t* attribs, const uint32_t* ranks);

// ---- Buffs: the buffs an agent maintains on others (source) and those on
// it (target); a timed buff has no source and a duration.

struct CharCliBuffSource {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t target;
};
struct CharCliBuffTarget {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t source;     // 0 for a timed buff
    float duration;      // seconds; 0 for a maintained buff
    uint32_t startTime;  // ms of the add or the last extension (TimeGetMs)
};
// The next entry after the cursor (start with 0); false at the end.
bool CharCliBuffSourceEnum(uint32_t agentId, uint32_t* cursor, CharCliBuffSource* out);
bool CharCliBuffTargetEnum(uint32_t agentId, uint32_t* cursor, CharCliBuffTarget* out);

// ---- Heroes: the account's pool and the heroes activated as agents

constexpr uint32_t CHAR_HEROES = 38;   // hero ids 1..37; 0 is none
constexpr uint32_t CHAR_HERO_UNUSED = 0;
constexpr uint32_t CHAR_AI_MODES = 3;
constexpr uint32_t CHAR_HERO_FLAG_DISABLED = 1;
constexpr uint32_t CHAR_HERO_NAME_MAX = 20;
constexpr uint32_t CHAR_HERO_EQUIP_SLOTS = 5;
struct CharCliHeroData {
    uint32_t hero;
    uint32_t agent;       // 0 while not activated
    uint32_t level;
    uint32_t values[5];
    uint32_t flags;       // CHAR_HERO_FLAG_*
    uint32_t mercenary;   // 0, or the appearance word of the character it stands for
    uint32_t equipment[CHAR_HERO_EQUIP_SLOTS];
    uint32_t colours[CHAR_HERO_EQUIP_SLOTS];
    char16_t name[CHAR_HERO_NAME_MAX + 1];
};
struct CharCliHero {
    uint32_t hero;
    uint32_t agent;
    uint32_t inventory;
    uint32_t aiMode;
    float commandPoint[2];   // +inf, +inf: none
    uint32_t commandPlane;
    uint32_t commandReserved;
    uint32_t lockedTarget;
};
uint32_t CharCliHeroGetCount();
uint32_t CharCliHeroDataGetCount();
// The next entry after the cursor (start with 0); false at the end.
bool CharCliHeroEnum(uint32_t* cursor, CharCliHero* out);
bool CharCliHeroDataEnum(uint32_t* cursor, CharCliHeroData* out);
bool CharCliHeroFindById(uint32_t hero, CharCliHeroData* out);
bool CharCliHeroFind(uint32_t agentId, CharCliHero* out);
bool CharCliHeroDataExists(uint32_t hero);
// Requests. Adding and kicking only in an outpost, moving only in a game
// instance; hero ids 1..37, modes below CHAR_AI_MODES.
void CharCliHeroAdd(uint32_t hero);
void CharCliHeroKick(uint32_t hero);
void CharCliHeroSetMercenary(uint32_t hero, uint32_t characterSlot);
void CharCliHeroClearMercenary(uint32_t hero);
void CharCliAiSetMode(uint32_t agentId, uint32_t mode);
void CharCliAiSetTarget(uint32_t agentId, uint32_t target);
void CharCliAiClearTarget(uint32_t agentId);
void CharCliCommandMove(uint32_t agentId, float x, float y, uint32_t plane);
void CharCliCommandMoveAll(float x, float y, uint32_t plane);

// ---- Pets, professions, morale

struct CharCliPet {
    uint32_t pet;
    uint32_t owner;
    const char16_t* name;   // valid until the pet changes
    uint32_t value1;
    uint32_t value2;
    uint32_t aiMode;
    uint32_t lockedTarget;
};
bool CharCliPetFind(uint32_t petAgent, CharCliPet* out);
// The next pet after the cursor (start with 0); false at the end.
bool CharCliPetEnum(uint32_t* cursor, CharCliPet* out);
uint32_t CharCliProfessionGetSecondaryBits(uint32_t agentId);
uint32_t CharCliProfessionGetFlag(uint32_t agentId);
// 1 when the profession is the agent's primary or secondary one.
uint32_t CharCliProfessionHeld(uint32_t agentId, uint32_t profession);
uint32_t CharCliMoraleGet(uint32_t agentId);

// ---- The observer: recounts the teams near the followed agent or marker
// (every 5 s once following); 0 when there is nothing to follow.
uint32_t CharCliObserverRecompute();

// ---- The score history: rows of samples of three words, one per slice.
uint32_t CharCliScoreGetSliceCount();
// The next row at or after *cursor that has samples (the cursor moves past
// it); false at the end.
bool CharCliScoreEnumRows(uint32_t* cursor, uint32_t* row);
// Word column (< 3) of every sample of the row, oldest first; the count
// written (at most max), the count held when out is null.
uint32_t CharCliScoreGetColumn(uint32_t row, uint32_t column, uint32_t* out, uint32_t max);

// ---- Requests to the game server

// Ends the controlled character's current action.
void CharCliCancelAction();
// Asks the agent for a trade.
void CharCliRequestTrade(uint32_t agentId);
// Goes to the agent and talks to it, or uses it; call: whether the party
// is told.
void CharCliSendInteract(uint32_t agentId, uint32_t call);
// The answer chosen in a character's conversation.
void CharCliSendDialogChoice(uint32_t value);
// A vote about a player for one of CHAR_VOTES reasons ("vote < CHAR_VOTES").
constexpr uint32_t CHAR_VOTES = 6;
constexpr uint32_t CHAR_VOTE_LEECH = 3;
void CharCliSendVote(const char16_t* name, uint32_t vote);

// What a test puts behind the calls above; null members leave the call to
// the real module. Null removes the fake.
struct CharCliFake {
    void (*onGameLeft)() = nullptr;
    uint32_t (*agentGetControlled)() = nullptr;
    const char16_t* (*agentGetName)(uint32_t agentId) = nullptr;
    uint32_t (*playerGetAgent)(uint32_t playerId) = nullptr;
    const char16_t* (*playerGetName)(uint32_t playerId) = nullptr;
    const char16_t* (*playerGetNameString)(uint32_t playerId) = nullptr;
    uint32_t (*professionGetPrimary)(uint32_t agentId) = nullptr;
    uint32_t (*professionGetSecondary)(uint32_t agentId) = nullptr;
    void (*skillGetHotkey)(uint32_t agentId, uint32_t slot, uint32_t* skill, uint32_t* copy) = nullptr;
    uint32_t (*skillIsKnown)(uint32_t skill) = nullptr;
    uint32_t (*skillBarExists)(uint32_t agentId) = nullptr;
    uint32_t (*skillBarGetAdrenaline)(uint32_t agentId, uint32_t slot) = nullptr;
    uint32_t (*skillBarGetRecharge)(uint32_t agentId, uint32_t slot) = nullptr;
    uint32_t (*skillBarIsDisabled)(uint32_t agentId, uint32_t slot) = nullptr;
    uint32_t (*skillBarIsPending)(uint32_t agentId, uint32_t slot) = nullptr;
    uint32_t (*skillBarIsActive)(uint32_t agentId, uint32_t slot) = nullptr;
    void (*skillUse)(uint32_t agentId, uint32_t slot, uint32_t target, uint32_t call) = nullptr;
    bool (*attribGet)(uint32_t agentId, uint32_t attrib, CharCliAttrib* out) = nullptr;
    uint32_t (*attribGetPoints)(uint32_t agentId) = nullptr;
    bool (*attribEnumShown)(uint32_t agentId, uint32_t* cursor, CharCliAttrib* out) = nullptr;
    void (*attribIncrease)(uint32_t agentId, uint32_t attrib) = nullptr;
    void (*attribDecrease)(uint32_t agentId, uint32_t attrib) = nullptr;
    bool (*buffTargetEnum)(uint32_t agentId, uint32_t* cursor, CharCliBuffTarget* out) = nullptr;
    void (*cancelAction)() = nullptr;
    void (*requestTrade)(uint32_t agentId) = nullptr;
    void (*sendInteract)(uint32_t agentId, uint32_t call) = nullptr;
    void (*sendDialogChoice)(uint32_t value) = nullptr;
    void (*sendVote)(const char16_t* name, uint32_t vote) = nullptr;
};
void CharCliSetFake(const CharCliFake* fake);
