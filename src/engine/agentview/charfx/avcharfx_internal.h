// The character effects' connections to the modules beside the sounds:
// ghosts, footprints, projectiles and streaks.
#pragma once

#include "engine/agentview/action/avaction.h"
#include "engine/agentview/avcharview.h"

// The step's dust (for the camera focus) and print.
void CharFxStepDust(CCharView* view, uint32_t surface);
void CharFxStepPrint(CCharView* view, uint32_t foot);
// The own player's walk leaves its map trail.
void CharFxTrail(CCharView* view);
// The actions' ghost requests.
void CharFxQueueGhost(CCharView* view, uint32_t file, uint32_t mode, uint32_t flags, AgentId target);
// A view that goes takes its waiting ghosts with it.
void CharFxViewGone(CCharView* view);
void CharFxModulesInstall();
void CharFxModulesCalls(AvCharActCalls* calls);
void CharFxModulesStart();
void CharFxModulesShutdown();
