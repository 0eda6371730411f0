// Leaving the game clears both agent worlds before the game connection
// goes, as the start-up orders them.
#include "app/zv/zvagents.h"

#include "client/main/mainseam.h"
#include "engine/agent/agent.h"

void ZvInstallAgents() {
    MainSubsystems table = *MainGetSubsystems();
    table.agentClearAll = [](uint32_t run) { AgentClearAll(run); };
    MainSetSubsystems(&table);
}
