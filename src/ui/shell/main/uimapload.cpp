#include "ui/shell/main/uimapload.h"

#include "base/rtl/log/log.h"
#include "engine/agent/agent.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avmanager.h"
#include "engine/map/map.h"
#include "engine/map/record/maprecord.h"
#include "game/mission/missionui.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmcontext.h"

#include <cmath>

bool UiMainLoadMap(const UiMsgMissionLoadMap* load) {
    if (!load || !std::isfinite(load->x) || !std::isfinite(load->y))
        return false;
    char16_t path[4] = {load->mapPath[0], load->mapPath[1], load->mapPath[2], 0};
    // The views of the last map stand on it: they go before it does.
    if (ManagerIsInitialized())
        AvShutdown();
    if (!MapLoad(path, 0, nullptr, nullptr))
        return false;
    // What the game windows shared on the last map does not carry over.
    if (GmContextExists())
        GmContextClear();
    CRect rect{};
    MapGetRect(&rect);
    AgentSetWorldBounds(rect.x0, rect.y0, rect.x1, rect.y1);
    AvInit();
    // The map's layers stream in around the start position while the
    // loading screen still shows.
    CVector3 eye{}, target{};
    GmCamGetDefaultEye({load->x, load->y}, load->angle, &eye, &target);
    CVector3 viewDir{};
    MapUpdate(0, eye, target, {0, 0, -1}, &viewDir);
    LogMsg(LOG_SEVERITY_INFO, "Ui: mission %u map loaded", load->mission);
    return true;
}

void UiMainUnloadMap() {
    if (ManagerIsInitialized())
        AvShutdown();
    if (MapIsCreated())
        MapUnload();
}
