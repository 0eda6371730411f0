// The live answers of the heads-up windows' world: the agent views'
// snapshots and character flags, and the character client's appearance
// records. What no module offers yet (team colours and tokens, the party
// marker's flag, the call-target key, target calls, cinematic skips,
// portraits, bundles and blurb lines) keeps the neutral answer.
#include "engine/agentview/avinterface.h"
#include "game/char/charcli.h"
#include "ui/game/target/gmtargetlive.h"
#include "ui/game/target/gmtargetworld.h"

namespace {

bool Snapshot(void (*get)(AgentId, AvCharStatInfo*), uint32_t agentId, GmAgentSnapshot* out) {
    if (!agentId || !AvCharExists(agentId))
        return false;
    AvCharStatInfo info{};
    get(agentId, &info);
    // The views give the bar's fraction and the first of the stat's two
    // fractions, which caps it.
    *out = {info.bar, info.max, info.regen, info.fraction, info.flags};
    return true;
}

}  // namespace

void GmTargetUseLiveWorld() {
    GmTargetWorld world;
    world.health = [](uint32_t agentId, GmAgentSnapshot* out) { return Snapshot(AvCharGetHealth, agentId, out); };
    world.energy = [](uint32_t agentId, GmAgentSnapshot* out) { return Snapshot(AvCharGetEnergy, agentId, out); };
    world.charFlags = [](uint32_t agentId) { return agentId ? AvCharGetFlags(agentId) : 0u; };
    world.appearance = [](uint32_t agentId) { return CharCliAgentGetAppearance(agentId); };
    world.equipment = [](uint32_t agentId, uint32_t slot, uint32_t* item, uint32_t* variant) {
        *item = CharCliAgentGetEquipItem(agentId, slot);
        *variant = CharCliAgentGetEquipVariant(agentId, slot);
    };
    GmTargetSetWorld(&world);
}
