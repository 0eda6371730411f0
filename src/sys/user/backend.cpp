// The back ends: the headless one and the choice among those linked in.
#include "sys/user/user_internal.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace ISysUser {

namespace {

// Headless: nobody is there to answer, so message boxes take their default
// button and a modal dialog is closed as if by its close box (once: a
// dialog that refuses to close then waits for its timers and other threads).
int NullMessageBox(SysHwnd, const char16_t*, const char16_t*, uint32_t) { return 0; }

std::atomic<SysHwnd> s_closedDialog{nullptr};

// The exchange records the dialog and tests it in one step: the first idle call for a dialog
// closes it and returns true, the next one returns false. Only the latest dialog is remembered, so
// an outer dialog that idles again after an inner one gets a second close.
bool NullDialogIdle(SysHwnd dialog) {
    if (s_closedDialog.exchange(dialog) == dialog)
        return false;
    SysUserOsCloseWindow(dialog);
    return true;
}

// Only the message box and dialog idle hooks are filled in. The others are null, which is why
// callers test a hook before they use it.
const SysUserBackend s_null = {"null", nullptr, nullptr, nullptr, NullMessageBox, NullDialogIdle,
                               nullptr, nullptr, nullptr, nullptr,        nullptr,        nullptr};

// Never null: it starts at s_null, and SysUserInstallBackend turns a null argument into s_null.
std::atomic<const SysUserBackend*> s_current{&s_null};

std::mutex s_registryLock;
// Callers hold s_registryLock. The list is made on first use and never freed, so it can be used
// during static construction and destruction. The built-in entries come first, and a search by
// name stops at the first match.
std::vector<const SysUserBackend*>& Registry() {
    static auto* s_registry = new std::vector<const SysUserBackend*>{&s_null, &g_sysUserSdlBackend};
    return *s_registry;
}

}  // namespace

const SysUserBackend& Backend() { return *s_current.load(); }

}  // namespace ISysUser

using namespace ISysUser;

bool SysUserUseBackend(const char* name) {
    if (!name)
        return false;
    std::lock_guard<std::mutex> hold(s_registryLock);
    for (const SysUserBackend* backend : Registry()) {
        if (std::strcmp(backend->name, name) != 0)
            continue;
        const SysUserBackend* current = s_current.load();
        if (backend == current)
            return true;
        // The new back end starts before the old one stops, so a failed start leaves the current
        // one in place and running.
        if (backend->start && !backend->start())
            return false;
        // Stored before the old one is stopped, so that later calls to Backend() no longer get the
        // one that is shutting down.
        s_current.store(backend);
        if (current->stop)
            current->stop();
        return true;
    }
    return false;
}

void SysUserRegisterBackend(const SysUserBackend* backend) {
    if (!backend || !backend->name)
        return;
    std::lock_guard<std::mutex> hold(s_registryLock);
    Registry().push_back(backend);
}

// Swaps the pointer only: neither start nor stop is called, and the back end need not be
// registered. The caller gets the previous one to put back later.
const SysUserBackend* SysUserInstallBackend(const SysUserBackend* backend) {
    return s_current.exchange(backend ? backend : &s_null);
}

const SysUserBackend& SysUserGetBackend() { return Backend(); }

const char* SysUserChooseDisplay(std::string* why) {
    std::string reason;
    const char* setting = std::getenv("ZV_DISPLAY");
    // An empty ZV_DISPLAY counts as unset, and so do empty DISPLAY and WAYLAND_DISPLAY below.
    std::string choice = setting && *setting ? setting : "auto";
    const bool automatic = choice == "auto";
    if (automatic) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        choice = (x11 && *x11) || (wayland && *wayland) ? "sdl" : "null";
        if (choice == "null")
            reason = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless";
    }
    if (!SysUserUseBackend(choice.c_str())) {
        bool known = false;
        {
            // SysUserUseBackend takes this same non-recursive lock, so it is held only for the
            // search, which tells a misspelt name from a display that failed to start.
            std::lock_guard<std::mutex> hold(s_registryLock);
            for (const SysUserBackend* backend : Registry())
                known |= choice == backend->name;
        }
        if (!known)
            reason = "ZV_DISPLAY=" + choice + " names no display (sdl, null or auto): running headless";
        else
            reason = "the display cannot be opened (" + SdlStartFailure() + "): running headless";
        SysUserUseBackend("null");
    }
    if (why)
        *why = reason;
    // Names the back end really in use, which is "null" after a fallback, not the one asked for.
    return SysUserGetBackend().name;
}

void SysUserEndDisplay() { SysUserUseBackend("null"); }

bool SysUserGetDisplayModes(std::vector<SysUserDisplayMode>* modes, SysUserDisplayMode* desktop) {
    // Headless, or a test's stand-in display: no screen to ask.
    if (std::strcmp(Backend().name, "sdl") != 0)
        return false;
    return GetDisplayModes(modes, desktop);
}

void SysUserDisplaySync() {
    if (Backend().sync)
        Backend().sync();
}

void* SysUserClaimNativeWindow(SysHwnd window) {
    return Backend().claimWindow ? Backend().claimWindow(window) : nullptr;
}
