/*
 * Hands the Graphics page a static table of the map, agent-view and post-processing functions,
 * whose address stays valid for the whole run.
 */
#include "ui/dialog/options/live/dlgoptgrlive.h"

#include "engine/agentview/avinterface.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "ui/dialog/options/dlgoptgr.h"

namespace {

const UiOptGraphicsWorld s_live{
    MapGetPref, MapSetPref, MapApplyTerrainPrefs, AvGetPref, AvSetPref, PostProcInit, PostProcShutdown,
    PostProcIsInitialized,
};

}  // namespace

void UiOptGraphicsUseLiveWorld() { UiOptGraphicsSetWorld(&s_live); }
