#include "client/main/maingr.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/program.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/d3d9_config.h"
#include "sys/d3d9/gl/d3d9_gl.h"
#include "sys/ddraw/ddraw.h"
#include "sys/user/user.h"

#include <cstdlib>

namespace {

constexpr uint32_t MODE_WINDOWED = 2;
constexpr uint32_t CLEAR_COLOR = 0x1;
constexpr uint32_t FRAME_PRIORITY = 0;
// The game window before the UI draws: a dark slate, so that a window that
// shows nothing yet is told from one that is not there.
constexpr uint32_t START_COLOR = 0xff10141c;

// The PCI ids the graphics stand-in reports: a known vendor's card that
// the UI's adapter check accepts.
constexpr uint32_t DEFAULT_ADAPTER_VENDOR = 0x10DE;
constexpr uint32_t DEFAULT_ADAPTER_DEVICE = 0x0402;

HGrDevice s_device;
bool s_chosen;
bool s_framesRegistered;
uint32_t s_framesPresented;

void OnFrame(const EventInfo*, const void*) {
    if (!s_device)
        return;
    GrDeviceClear(s_device, CLEAR_COLOR, &START_COLOR);
    GrDeviceEndFrame(s_device);
    ++s_framesPresented;
}

}  // namespace

void MainGrChooseBackEnd() {
    if (s_chosen)
        return;
    s_chosen = true;
    SysD3d9RegisterLibrary();
    SysDdrawRegisterLibrary();
    SysUserRegisterLibrary();
    SysD3d9GlRegister();
    // On a display the adapter offers the screen's own modes, so that full
    // screen (Alt+Enter) fills it.
    SysD3d9GlAdoptDisplayModes();
    // The adapter names a card the UI's adapter check accepts, unless the
    // setting names another (to see the check's warning).
    uint32_t vendor = DEFAULT_ADAPTER_VENDOR;
    uint32_t device = DEFAULT_ADAPTER_DEVICE;
    const char* ids = std::getenv("ZV_GFX_ADAPTER_IDS");
    if (ids && !SysD3d9ParseAdapterIds(ids, &vendor, &device))
        LogMsg(LOG_SEVERITY_WARNING, "Main: ZV_GFX_ADAPTER_IDS is not VVVV:DDDD (hexadecimal): %s", ids);
    SysD3d9SetAdapterIds(vendor, device);
    const char* why = "";
    if (SysD3d9GlAvailable(&why) && SysD3d9UseBackend("gl")) {
        LogMsg(LOG_SEVERITY_INFO, "Main: graphics through OpenGL");
        return;
    }
    SysD3d9UseBackend("null");
    LogMsg(LOG_SEVERITY_WARNING, "Main: no OpenGL (%s): graphics draw nothing", why);
}

bool MainGrCreateDevice() {
    if (s_device)
        return true;
    MainGrChooseBackEnd();
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    if (!device) {
        LogMsg(LOG_SEVERITY_ERROR, "Main: the graphics back end refused to make a device");
        return false;
    }
    s_device = device;
    // The game window is named after the product, as the UI's display mode
    // set-up names it.
    GrDeviceSetTitle(device, ProgramGetName());
    GrDeviceSetMode(device, MODE_WINDOWED);
    // A refused validation leaves the device usable: the settings go again
    // at the next frame's start.
    uint32_t validated = GrDeviceValidate(device);
    LogMsg(LOG_SEVERITY_INFO, "Main: graphics device made on interface %u (settings %s)",
           GrDeviceGetInterface(device), validated ? "accepted" : "refused");
    EventAddHandler(EVENT_FRAME, OnFrame, FRAME_PRIORITY);
    s_framesRegistered = true;
    return true;
}

HGrDevice MainGrGetDevice() { return s_device; }

void MainGrStopFrames() {
    if (!s_framesRegistered)
        return;
    EventRemoveHandler(EVENT_FRAME, OnFrame);
    s_framesRegistered = false;
}

uint32_t MainGrFramesPresented() { return s_framesPresented; }

void MainGrDestroyDevice() {
    if (!s_device)
        return;
    MainGrStopFrames();
    LogMsg(LOG_SEVERITY_INFO, "Main: %u frames presented before the UI", s_framesPresented);
    HandleClose(s_device);
    s_device = nullptr;
}
