// What the hero and pet panels read of the character client and what they
// ask of it. The start-up installs the live answers (GmHeroUseLiveWorld in
// gmheroeslive.h); tests install scripted ones. A member left null answers
// as "no such hero or pet" and sends nothing.
#pragma once

#include "game/char/charcli.h"
#include "game/const/skill.h"

#include <cstdint>

struct GmHeroState {
    uint32_t hero;           // the hero id
    uint32_t aiMode;         // below CHAR_AI_MODES
    uint32_t lockedTarget;   // 0: none
    uint32_t flags;          // the hero record's (CHAR_HERO_FLAG_*)
};

struct GmPetState {
    uint32_t owner;
    const char16_t* name;        // plain, as the server sent it; null: none
    uint32_t aiMode;
    uint32_t lockedTarget;
};

struct GmHeroWorld {
    bool (*heroFind)(uint32_t agentId, GmHeroState* out) = nullptr;
    bool (*petFind)(uint32_t petAgent, GmPetState* out) = nullptr;
    // The bundle item the agent carries (0: none).
    uint32_t (*bundle)(uint32_t agentId) = nullptr;
    // The agent's professions (and level) as coded text; null: none.
    const char16_t* (*professionText)(uint32_t agentId, bool withLevel) = nullptr;
    void (*heroSetAiMode)(uint32_t agentId, uint32_t mode) = nullptr;
    void (*heroSetTarget)(uint32_t agentId, uint32_t target) = nullptr;
    void (*heroDropBundle)(uint32_t agentId) = nullptr;
    void (*dropBundle)() = nullptr;
    void (*petSetMode)(uint32_t petAgent, uint32_t mode) = nullptr;
    void (*petSetTarget)(uint32_t petAgent, uint32_t target) = nullptr;
    // The skill's row (null: the table's own).
    const ConstSkillData* (*skillRow)(uint32_t skill) = nullptr;
    // The account has unlocked the skill (the tome lists only these).
    bool (*skillUnlocked)(uint32_t skill) = nullptr;
    void (*captureSkill)(uint32_t skill) = nullptr;
    void (*captureCancel)() = nullptr;
    // The bar slot (0 to 7) for the offered skill; -1 declines.
    void (*skillPlace)(int32_t slot) = nullptr;
    void (*useTome)(uint32_t tomeItem, uint32_t skill) = nullptr;
    // The player's owned skills: the next at or after *cursor with its
    // copies (the cursor moves past it); false at the end.
    bool (*ownedSkill)(uint32_t* cursor, uint32_t* skill, uint32_t* copies) = nullptr;
    // The secondary professions the agent has unlocked (bit per profession).
    uint32_t (*secondaryBits)(uint32_t agentId) = nullptr;
    // The skill's description for the agent (coded text; null: none).
    const char16_t* (*skillDescription)(uint32_t skill, uint32_t agentId, bool concise) = nullptr;
    void (*setSecondary)(uint32_t agentId, uint32_t profession) = nullptr;
    // The agent of a hero (0: not in play).
    uint32_t (*heroAgentOfHero)(uint32_t hero) = nullptr;
    // The agent of the account's hero of an index, in the character
    // client's order (0: none).
    uint32_t (*heroAgentOfIndex)(uint32_t index) = nullptr;
    // The agent's attribute points: free and in all.
    void (*attribPoints)(uint32_t agentId, uint32_t* points, uint32_t* total) = nullptr;
    // The friend entry is still there (by its id and key), and its rename.
    bool (*friendExists)(uint32_t friendId, const uint8_t guid[16]) = nullptr;
    void (*renameFriend)(uint32_t friendId, const char16_t* name) = nullptr;
    // The connection is authenticated for the friend services (null: yes).
    bool (*isAuthenticated)() = nullptr;
    // The map belongs to the fifth chapter (null: as the mission client says).
    bool (*isChapter5Map)() = nullptr;
    // The controlled agent uses its bar slot's skill (the skill interface
    // chooses the target).
    void (*useHotkey)(uint32_t agentId, uint32_t slot) = nullptr;
    // A hero uses its bar slot's skill on the target, or stops using it.
    void (*heroUseSkill)(uint32_t agentId, uint32_t slot, uint32_t target) = nullptr;
    void (*heroStopSkill)(uint32_t agentId, uint32_t slot) = nullptr;

    // The looks windows (gmstyle.h).
    // The controlled character's appearance word (0: none).
    uint32_t (*appearance)() = nullptr;
    void (*sendAppearance)(uint32_t word) = nullptr;
    // How many of an account feature are left, and the account's count.
    uint32_t (*featureAvailable)(uint32_t feature) = nullptr;
    uint32_t (*featureCount)(uint32_t feature) = nullptr;
    bool (*isGameMaster)() = nullptr;
    // The hero record of a mercenary slot's hero; its create and dismiss.
    bool (*heroData)(uint32_t hero, CharCliHeroData* out) = nullptr;
    void (*mercenaryCreate)(uint32_t hero, uint32_t chatter) = nullptr;
    void (*mercenaryDismiss)(uint32_t hero) = nullptr;
    // The player's plain name (null: none).
    const char16_t* (*playerName)() = nullptr;
    // The item the player shows in an equipment slot (0: none), and the
    // statistics visibility mask that hides the costume slots.
    uint32_t (*equipped)(uint32_t slot) = nullptr;
    uint32_t (*statsVisMask)() = nullptr;
    // A dye's colour code; an item's flags, type, colour code and
    // equipment slot (false: no such item); whether the controlled agent
    // holds it; the dye request.
    uint32_t (*dyeColour)(uint32_t item) = nullptr;
    bool (*itemInfo)(uint32_t item, uint32_t* flags, uint32_t* type, uint32_t* colour, uint32_t* slot) = nullptr;
    bool (*ownsItem)(uint32_t item) = nullptr;
    uint32_t (*itemQuantity)(uint32_t item) = nullptr;
    void (*dyeItem)(uint32_t item, uint32_t count, const uint32_t* dyes) = nullptr;
    void (*playSound)(uint32_t fileId) = nullptr;
};

// Null puts the neutral answers back. The record is copied.
void GmHeroSetWorld(const GmHeroWorld* world);
const GmHeroWorld& GmHeroGetWorld();

bool GmHeroFind(uint32_t agentId, GmHeroState* out);
bool GmPetFind(uint32_t petAgent, GmPetState* out);
uint32_t GmHeroBundle(uint32_t agentId);
const char16_t* GmHeroProfessionText(uint32_t agentId, bool withLevel);
bool GmHeroOwnedSkill(uint32_t* cursor, uint32_t* skill, uint32_t* copies);
uint32_t GmHeroSecondaryBits(uint32_t agentId);
const char16_t* GmHeroSkillDescription(uint32_t skill, uint32_t agentId, bool concise);
bool GmHeroIsChapter5Map();
bool GmHeroIsAuthenticated();
uint32_t GmHeroAgentOfIndex(uint32_t index);
uint32_t GmHeroAgentOfHero(uint32_t hero);
void GmHeroAttribPoints(uint32_t agentId, uint32_t* points, uint32_t* total);
// Null for a skill the table does not hold.
const ConstSkillData* GmHeroSkillRow(uint32_t skill);
void GmHeroUseHotkey(uint32_t agentId, uint32_t slot);
