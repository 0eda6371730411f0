// What the hero and pet panels read of the character client and what they
// ask of it. The start-up installs the live answers (GmHeroUseLiveWorld in
// gmheroeslive.h); tests install scripted ones. A member left null answers
// as "no such hero or pet" and sends nothing.
#pragma once

#include "game/const/skill.h"

#include <cstdint>

struct GmHeroState {
    uint32_t hero;           // the hero id
    uint32_t aiMode;         // below CHAR_AI_MODES
    uint32_t lockedTarget;   // 0: none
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
};

// Null puts the neutral answers back. The record is copied.
void GmHeroSetWorld(const GmHeroWorld* world);
const GmHeroWorld& GmHeroGetWorld();

bool GmHeroFind(uint32_t agentId, GmHeroState* out);
bool GmPetFind(uint32_t petAgent, GmPetState* out);
uint32_t GmHeroBundle(uint32_t agentId);
const char16_t* GmHeroProfessionText(uint32_t agentId, bool withLevel);
// Null for a skill the table does not hold.
const ConstSkillData* GmHeroSkillRow(uint32_t skill);
