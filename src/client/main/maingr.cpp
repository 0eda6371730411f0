#include "client/main/maingr.h"

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/gr.h"

namespace {

constexpr uint32_t MODE_WINDOWED = 2;

HGrDevice s_device;

}  // namespace

bool MainGrCreateDevice() {
    if (s_device)
        return true;
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    if (!device) {
        LogMsg(LOG_SEVERITY_ERROR, "Main: the graphics back end refused to make a device");
        return false;
    }
    s_device = device;
    GrDeviceSetMode(device, MODE_WINDOWED);
    // A refused validation leaves the device usable: the settings go again
    // at the next frame's start.
    uint32_t validated = GrDeviceValidate(device);
    LogMsg(LOG_SEVERITY_INFO, "Main: graphics device made on interface %u (settings %s)",
           GrDeviceGetInterface(device), validated ? "accepted" : "refused");
    return true;
}

void MainGrDestroyDevice() {
    if (!s_device)
        return;
    HandleClose(s_device);
    s_device = nullptr;
}
