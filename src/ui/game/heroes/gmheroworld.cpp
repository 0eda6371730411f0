#include "ui/game/heroes/gmheroworld.h"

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
    return s_world.skillRow ? s_world.skillRow(skill) : ConstSkillGetData(skill);
}
