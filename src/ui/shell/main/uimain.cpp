#include "ui/shell/main/uimain.h"

#include "base/rtl/shared/handle.h"
#include "client/main/main.h"
#include "client/main/maingr.h"
#include "client/main/mainseam.h"
#include "client/param/param.h"
#include "net/cli/gcapi.h"
#include "ui/shell/main/uiscreens.h"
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

bool StartUi(const GcLoginRecord* record) {
    UiSetDeviceCreateProc(TakeStartupDevice);
    UiMainInstallScreens();
    UiSetForgetPasswordProc(MainCliForgetPassword);
    HGrDevice device = nullptr;
    if (!UiInitialize(&device, record))
        return false;
    HandleClose(device);
    return true;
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
    s_table.uiShutdown = UiShutdown;
    s_table.uiSetFrameRate = UiSetFrameRate;
    s_table.gcPortalInit = StartClientInterface;
    s_table.gcApiShutdown = GcApiShutdown;
    MainSetSubsystems(&s_table);
}
