#include "ui/shell/main/uimain.h"

#include "base/rtl/shared/handle.h"
#include "client/main/main.h"
#include "client/main/maingr.h"
#include "client/main/mainseam.h"
#include "client/param/param.h"
#include "client/pref/pref.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "net/cli/gcapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamworld.h"
#include "ui/game/camera/gmcamworld_map.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewlive.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/icons/uiicon.h"
#include "ui/shell/main/uimapload.h"
#include "ui/shell/main/uiscreens.h"
#include "ui/shell/uiservices.h"
#include "ui/shell/uiapi.h"

namespace {

// The start-up made the device and its game window before the UI starts:
// the UI draws on it from now on, through its own reference.
HGrDevice TakeStartupDevice() {
    if (!MainGrCreateDevice())
        return nullptr;
    MainGrStopFrames();
    return HandleDuplicate(MainGrGetDevice());
}

// The game screen's parts that outlive a map: the camera over the live
// world, the icon caches, and what the game view draws and asks.
void StartGame() {
    GmContextCreate();
    GmCamSetWorld(GmCamLiveWorld());
    GmCamStartup();
    // The camera as the player set it on the options page.
    GmCamSetFov(float(PrefGetValue(PREF_VALUE_CAMERA_FOV)));
    GmCamSetSensitivity(float(PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED)) / 100.0f);
    UiIconInit();
    GmViewSetWorldCalls(GmViewLiveWorldCalls());
    GmViewSetPlaceQuery(GmViewLivePlace);
}

void ShutdownGame() {
    UiSetShellServices(nullptr);
    UiMainUnloadMap();
    GmViewSetPlaceQuery(nullptr);
    GmViewSetWorldCalls(nullptr);
    if (UiIconIsInitialized())
        UiIconShutdown();
    GmCamShutdown();
    GmCamSetWorld(nullptr);
    // Icons nobody shows any more need not wait for the next game screen.
    SkillImageIconCacheTrim();
    if (GmContextExists())
        GmContextDestroy();
}

bool StartUi(const GcLoginRecord* record) {
    UiSetDeviceCreateProc(TakeStartupDevice);
    UiMainInstallScreens();
    UiSetForgetPasswordProc(MainCliForgetPassword);
    // The UI's start already sets the characters' views as the player left
    // them.
    UiShellServices services{};
    services.loadMap = UiMainLoadMap;
    services.setAgentViewPref = AvSetPref;
    services.hideAgentViews = AvHideAll;
    UiSetShellServices(&services);
    HGrDevice device = nullptr;
    if (!UiInitialize(&device, record))
        return false;
    HandleClose(device);
    StartGame();
    return true;
}

// The game screen's parts go after the UI's frames (the game view among
// them) are gone.
void ShutdownUi() {
    UiShutdown();
    ShutdownGame();
}

// The client interface starts with the portal once the file server's port
// is known; the login server comes from -authsrv when it is given.
bool StartClientInterface(uint32_t port) { return GcPortalInit(port, ParamGetString(PARAM_STRING_PORTAL), false); }

MainSubsystems s_table;

}  // namespace

void UiInstallMainSubsystems() {
    s_table = *MainGetSubsystems();
    s_table.uiCreate = StartUi;
    s_table.uiStart = UiCreate;
    s_table.uiShutdown = ShutdownUi;
    s_table.uiSetFrameRate = UiSetFrameRate;
    s_table.gcPortalInit = StartClientInterface;
    s_table.gcApiShutdown = GcApiShutdown;
    MainSetSubsystems(&s_table);
}
