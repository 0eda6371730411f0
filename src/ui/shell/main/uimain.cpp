#include "ui/shell/main/uimain.h"

#include "base/rtl/shared/handle.h"
#include "client/main/main.h"
#include "client/main/maingr.h"
#include "client/main/mainseam.h"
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

MainSubsystems s_table;

}  // namespace

void UiInstallMainSubsystems() {
    s_table = *MainGetSubsystems();
    s_table.uiCreate = StartUi;
    s_table.uiStart = UiCreate;
    s_table.uiShutdown = UiShutdown;
    s_table.uiSetFrameRate = UiSetFrameRate;
    MainSetSubsystems(&s_table);
}
