/*
 * Passes the hero and pet panels' questions to one table of function pointers, s_world, and gives
 * a fallback answer where an entry is null. GmHeroSetWorld swaps the whole table and the wrappers
 * read it at each call, so a newly installed table takes effect from the next question. Wrappers
 * that return data through pointers clear those results before asking, so a caller that ignores a
 * failure reads zeros.
 */
#include "ui/game/heroes/gmheroworld.h"

#include "game/mission/missioncli.h"

namespace {

GmHeroWorld s_world{};

}  // namespace

void GmHeroSetWorld(const GmHeroWorld* world) { s_world = world ? *world : GmHeroWorld{}; }

const GmHeroWorld& GmHeroGetWorld() { return s_world; }

bool GmHeroFind(uint32_t agentId, GmHeroState* out) {
    *out = GmHeroState{};
    return agentId && s_world.heroFind && s_world.heroFind(agentId, out);
}

bool GmPetFind(uint32_t petAgent, GmPetState* out) {
    *out = GmPetState{};
    return petAgent && s_world.petFind && s_world.petFind(petAgent, out);
}

uint32_t GmHeroBundle(uint32_t agentId) { return agentId && s_world.bundle ? s_world.bundle(agentId) : 0; }

const char16_t* GmHeroProfessionText(uint32_t agentId, bool withLevel) {
    return s_world.professionText ? s_world.professionText(agentId, withLevel) : nullptr;
}

const ConstSkillData* GmHeroSkillRow(uint32_t skill) {
    // With no entry installed the constant skill table answers, so skill rows need no installed
    // world.
    return s_world.skillRow ? s_world.skillRow(skill) : ConstSkillGetData(skill);
}

void GmHeroUseHotkey(uint32_t agentId, uint32_t slot) {
    if (s_world.useHotkey)
        s_world.useHotkey(agentId, slot);
}

bool GmHeroOwnedSkill(uint32_t* cursor, uint32_t* skill, uint32_t* copies) {
    *skill = 0;
    *copies = 0;
    // The cursor is left as the caller set it. Without an entry the false result ends an
    // enumeration loop at once.
    return s_world.ownedSkill && s_world.ownedSkill(cursor, skill, copies);
}

uint32_t GmHeroSecondaryBits(uint32_t agentId) { return s_world.secondaryBits ? s_world.secondaryBits(agentId) : 0; }

const char16_t* GmHeroSkillDescription(uint32_t skill, uint32_t agentId, bool concise) {
    return s_world.skillDescription ? s_world.skillDescription(skill, agentId, concise) : nullptr;
}

bool GmHeroIsChapter5Map() { return s_world.isChapter5Map ? s_world.isChapter5Map() : MissionCliIsChapter5Map(); }

uint32_t GmHeroAgentOfIndex(uint32_t index) { return s_world.heroAgentOfIndex ? s_world.heroAgentOfIndex(index) : 0; }

void GmHeroAttribPoints(uint32_t agentId, uint32_t* points, uint32_t* total) {
    *points = 0;
    *total = 0;
    if (agentId && s_world.attribPoints)
        s_world.attribPoints(agentId, points, total);
}

// A null entry means true here, unlike in GmHeroFind and GmPetFind, where it means false.
bool GmHeroIsAuthenticated() { return !s_world.isAuthenticated || s_world.isAuthenticated(); }

uint32_t GmHeroAgentOfHero(uint32_t hero) { return s_world.heroAgentOfHero ? s_world.heroAgentOfHero(hero) : 0; }
