/*
 * Enters the frame procedures of the heads-up windows and of the status control's children in the
 * game view's registry, each under a text name. Three of them go in under two names, so either
 * name leads to the same window. The names are matched at run time, so a changed string here is
 * not caught by the compiler.
 */
#include "ui/game/gmcoreaction.h"
#include "ui/game/gmview.h"
#include "ui/game/target/gmtarget.h"

void GmTargetRegisterProcs() {
    // The game view's heads-up table names the player's own bars and the
    // target window by these.
    GmViewRegisterProc("AgentStatusBarProc", GmAgentStatusProc);
    GmViewRegisterProc("TargetWindowProc", GmAgentSelectionProc);
    GmViewRegisterProc("GmAgentStatusProc", GmAgentStatusProc);
    GmViewRegisterProc("GmAgentSelectionProc", GmAgentSelectionProc);
    GmViewRegisterProc("CinLetterboxProc", GmCinematicEffectsProc);
    GmViewRegisterProc("GmCinematicEffectsProc", GmCinematicEffectsProc);
    GmViewRegisterProc("GmAgentDialogueProc", GmAgentDialogueProc);
    GmViewRegisterProc("GmAnimMonitorProc", GmAnimMonitorProc);
    GmViewRegisterProc("GmBlurbProc", GmBlurbProc);
    GmViewRegisterProc("GmBundleProc", GmBundleProc);
    GmViewRegisterProc("GmMissionStatusProc", GmMissionStatusProc);
    // The status control's children.
    GmViewRegisterProc("GmAgentNameLabelProc", GmAgentNameLabelProc);
    GmViewRegisterProc("GmStatusDotProc", GmStatusDotProc);
    GmViewRegisterProc("GmCoreActionProc", GmCoreActionProc);
}
