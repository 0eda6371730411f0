/*
 * Answers the heads-up windows' questions through one shared table of function pointers, which
 * GmTargetSetWorld replaces. Each call tests its pointer first and falls back to a neutral answer,
 * so the windows work before any world is installed. Requests that send something simply do
 * nothing without a function.
 */
#include "ui/game/target/gmtargetworld.h"

namespace {

GmTargetWorld s_world{};

}  // namespace

// Replaces the whole table and merges nothing: a member left null in the new world drops the
// function installed before it.
void GmTargetSetWorld(const GmTargetWorld* world) { s_world = world ? *world : GmTargetWorld{}; }

// The snapshot is zeroed before the world is asked, so without a function the caller reads zeros
// along with the false. The out pointer must not be null.
bool GmTargetHealth(uint32_t agentId, GmAgentSnapshot* out) {
    *out = GmAgentSnapshot{};
    return s_world.health && s_world.health(agentId, out);
}

bool GmTargetEnergy(uint32_t agentId, GmAgentSnapshot* out) {
    *out = GmAgentSnapshot{};
    return s_world.energy && s_world.energy(agentId, out);
}

uint32_t GmTargetCharFlags(uint32_t agentId) { return s_world.charFlags ? s_world.charFlags(agentId) : 0; }

uint32_t GmTargetHealthColorKind(uint32_t agentId) {
    // The fallback is 7 and not 0 as in the neighbouring calls, because 7 is the kind that means
    // no view.
    return s_world.healthColorKind ? s_world.healthColorKind(agentId) : 7;
}

uint32_t GmTargetTeamColor(uint32_t agentId) { return s_world.teamColor ? s_world.teamColor(agentId) : 0; }
uint32_t GmTargetTeamToken(uint32_t agentId) { return s_world.teamToken ? s_world.teamToken(agentId) : 0; }

// Without a function only token 0 counts as none, which agrees with the 0 that GmTargetTeamToken
// then gives.
bool GmTargetTeamTokenIsNone(uint32_t token) {
    return s_world.teamTokenIsNone ? s_world.teamTokenIsNone(token) : token == 0;
}

bool GmTargetPartyPlayerFlag2(uint32_t playerId) {
    return s_world.partyPlayerFlag2 && s_world.partyPlayerFlag2(playerId);
}

bool GmTargetActionKeyHeld() { return s_world.actionKeyHeld && s_world.actionKeyHeld(); }

void GmTargetSendTargetCall(uint32_t kind, uint32_t agentId) {
    if (s_world.sendTargetCall)
        s_world.sendTargetCall(kind, agentId);
}

void GmTargetSendCinematicSkip() {
    if (s_world.sendCinematicSkip)
        s_world.sendCinematicSkip();
}

bool GmTargetPortraitModel(uint32_t agentId, HGrModel* model) {
    *model = nullptr;
    return s_world.portraitModel && s_world.portraitModel(agentId, model);
}

bool GmTargetHasComposite(uint32_t agentId) { return s_world.hasComposite && s_world.hasComposite(agentId); }

uint32_t GmTargetAppearance(uint32_t agentId) { return s_world.appearance ? s_world.appearance(agentId) : 0; }

// Nothing is returned, so a pair of zeros is the only sign of an empty answer; both are set first
// for that reason.
void GmTargetEquipment(uint32_t agentId, uint32_t slot, uint32_t* item, uint32_t* variant) {
    *item = 0;
    *variant = 0;
    if (s_world.equipment)
        s_world.equipment(agentId, slot, item, variant);
}

uint32_t GmTargetBundle(uint32_t agentId) { return s_world.bundle ? s_world.bundle(agentId) : 0; }

void GmTargetDropBundle() {
    if (s_world.dropBundle)
        s_world.dropBundle();
}

bool GmTargetBlurbLine(uint32_t index, uint32_t* flags, const char16_t** codedText) {
    *flags = 0;
    *codedText = nullptr;
    return s_world.blurbLine && s_world.blurbLine(index, flags, codedText);
}
