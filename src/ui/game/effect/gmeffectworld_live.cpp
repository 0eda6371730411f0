// The live answers of the effect monitor: the character client's buffs and
// morale, the skill table's types, the client clock and the agent views.
#include "base/rtl/context/clienttime.h"
#include "engine/agentview/agentview.h"
#include "game/char/charcli.h"
#include "game/const/skill.h"
#include "ui/game/effect/gmeffect.h"

void GmEffectUseLiveWorld() {
    GmEffectWorld world{};
    world.targetBuff = CharCliBuffTargetEnum;
    world.sourceBuff = CharCliBuffSourceEnum;
    // The character client answers 0 for an agent whose morale it was
    // never told: no boost and no penalty.
    world.morale = [](uint32_t agent) {
        const uint32_t morale = CharCliMoraleGet(agent);
        return morale ? morale : 100u;
    };
    world.skillType = [](uint32_t skill) {
        const ConstSkillData* data = ConstSkillGetData(skill);
        return data ? data->type : 0u;
    };
    world.nowMs = [] { return uint32_t(TimeGetMs()); };
    world.agentExists = AvValidate;
    world.selectAgent = AvSelectSetTarget;
    GmEffectSetWorld(&world);
}
