#include "engine/agentview/charfx/avcharfx_internal.h"

void CharFxStepDust(CCharView*, uint32_t) {}
void CharFxStepPrint(CCharView*, uint32_t) {}
void CharFxViewGone(CCharView*) {}
void CharFxModulesInstall() {}
void CharFxModulesCalls(AvCharActCalls*) {}
void CharFxModulesStart() {}
void CharFxModulesShutdown() {}
