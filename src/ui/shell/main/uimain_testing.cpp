/*
 * Sets up and takes down the play side of the client for programs that run without the product's
 * own start-up. Installing goes from the windows' registrations through the context, map and
 * camera to the Game frame's loader, screens and play requests. Removing first takes those last
 * pieces away from the Game frame, then unloads the map and ends the modules beneath it. The two
 * functions work as a pair on process-wide state.
 */
#include "ui/shell/main/uimain_testing.h"

#include "engine/map/map.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamworld_map.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewlive.h"
#include "ui/game/gmviewnotice.h"
#include "ui/icons/uiicon.h"
#include "ui/loading/ldframe.h"
#include "ui/play/uiplay.h"
#include "ui/pregame/pgworldchars_testing.h"
#include "ui/shell/main/uimainwindows.h"
#include "ui/shell/main/uimapload.h"
#include "ui/shell/uigame.h"
#include "ui/shell/uiservices.h"

void UiMainTestingInstallPlay() {
    // The windows' parts join the game-UI context before it is made, as at
    // the program's start.
    UiMainInstallGameWindows();
    GmContextCreate();
    MapResetProcessState();
    MapStartup();
    GmCamSetWorld(GmCamLiveWorld());
    GmCamStartup();
    // The icon caches, as the game screen starts them (the NPC dialog's
    // answers and the carts show icons).
    UiIconInit();
    GmViewSetWorldCalls(GmViewLiveWorldCalls());
    GmViewSetPlaceQuery(GmViewLivePlace);
    PgTestingInstallWorldCharacters();
    static UiShellServices s_services{};
    s_services.loadMap = UiMainLoadMap;
    UiSetShellServices(&s_services);
    static UiGameScreenClasses s_classes{};
    s_classes.loading = LdFrameProc;
    s_classes.pregame = UiPregameStandInProc;
    s_classes.gameView = GmViewProc;
    UiGameSetScreenClasses(&s_classes);
    UiPlayInstall();
}

void UiMainTestingRemovePlay() {
    UiGameSetPlay(nullptr);
    UiGameSetScreenClasses(nullptr);
    UiSetShellServices(nullptr);
    // The agent views end inside this call before the map does. Each step is skipped when there is
    // nothing to end, so removal also works when no map was loaded.
    UiMainUnloadMap();
    GmViewSetWorldCalls(nullptr);
    GmViewSetPlaceQuery(nullptr);
    PgTestingRemoveWorldCharacters();
    GmViewClearProcs();
    if (UiIconIsInitialized())
        UiIconShutdown();
    GmCamShutdown();
    GmCamSetWorld(nullptr);
    if (GmContextExists())
        GmContextDestroy();
    GmContextRemoveSubContexts();
    GmViewSetNoticeCalls(nullptr);
    MapResetProcessState();
}
