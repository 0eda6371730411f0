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

bool NullDialogIdle(SysHwnd dialog) {
    if (s_closedDialog.exchange(dialog) == dialog)
        return false;
    SysUserOsCloseWindow(dialog);
    return true;
}

const SysUserBackend s_null = {"null", nullptr, nullptr, nullptr, NullMessageBox, NullDialogIdle,
                               nullptr, nullptr, nullptr, nullptr,        nullptr,        nullptr};

std::atomic<const SysUserBackend*> s_current{&s_null};

std::mutex s_registryLock;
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
        if (backend->start && !backend->start())
            return false;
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

const SysUserBackend* SysUserInstallBackend(const SysUserBackend* backend) {
    return s_current.exchange(backend ? backend : &s_null);
}

const SysUserBackend& SysUserGetBackend() { return Backend(); }

const char* SysUserChooseDisplay() {
    const char* setting = std::getenv("ZV_DISPLAY");
    std::string choice = setting && *setting ? setting : "auto";
    if (choice == "auto") {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        choice = (x11 && *x11) || (wayland && *wayland) ? "sdl" : "null";
    }
    if (!SysUserUseBackend(choice.c_str()))
        SysUserUseBackend("null");
    return SysUserGetBackend().name;
}

void SysUserEndDisplay() { SysUserUseBackend("null"); }

void SysUserDisplaySync() {
    if (Backend().sync)
        Backend().sync();
}

void* SysUserClaimNativeWindow(SysHwnd window) {
    return Backend().claimWindow ? Backend().claimWindow(window) : nullptr;
}
