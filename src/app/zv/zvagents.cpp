// Leaving the game clears both agent worlds before the game connection
// goes, as the start-up orders them; the characters' views get composites
// built from their looks as models, which their equipment changes dress
// and their linked models hang from, and stand in the loaded map's water
// and light.
#include "app/zv/zvagents.h"

#include "client/main/mainseam.h"
#include "engine/agent/agent.h"
#include "engine/agentview/avworld.h"
#include "engine/agentview/player/avequip.h"
#include "engine/agentview/player/avplayermodel.h"
#include "game/char/view/charviews.h"

void ZvInstallAgents() {
    MainSubsystems table = *MainGetSubsystems();
    table.agentClearAll = [](uint32_t run) { AgentClearAll(run); };
    MainSetSubsystems(&table);
    const CharViewModels models{AvPlayerCreateModel, AvPlayerReleaseModel};
    CharViewsSetModels(&models);
    AvEquipInstall();
    AvUseMapWorld();
}
