// The adapter's display modes on a display: the stand-in's fixed list is a
// test profile, and a full-screen device on a real screen must match it.
#include "sys/d3d9/d3d9_config.h"
#include "sys/d3d9/gl/d3d9_gl.h"
#include "sys/user/user_backend.h"

#include <algorithm>

bool SysD3d9GlAdoptDisplayModes() {
    std::vector<SysUserDisplayMode> modes;
    SysUserDisplayMode desktop{};
    if (!SysUserGetDisplayModes(&modes, &desktop) || desktop.width <= 0 || desktop.height <= 0)
        return false;
    // A rate the display does not say is the usual one.
    const auto rate = [](int32_t refresh) { return uint32_t(refresh > 0 ? refresh : 60); };
    SysD3d9Config config = SysD3d9GetConfig();
    for (uint32_t i = 0; i < config.adapterCount; ++i) {
        SysD3d9AdapterConfig& a = config.adapters[i];
        a.displayMode = {uint32_t(desktop.width), uint32_t(desktop.height), rate(desktop.refresh),
                         SYS_D3DFMT_X8R8G8B8};
        a.modeCount = 0;
        // The desktop's own mode first, so that a full-screen device can
        // always have it; then the rest, largest first.
        a.modes[a.modeCount++] = a.displayMode;
        for (const SysUserDisplayMode& m : modes) {
            if (a.modeCount == SYS_D3D9_MAX_MODES)
                break;
            if (m.width <= 0 || m.height <= 0)
                continue;
            const SysD3d9DisplayMode mode{uint32_t(m.width), uint32_t(m.height), rate(m.refresh),
                                          SYS_D3DFMT_X8R8G8B8};
            const bool listed = std::any_of(a.modes, a.modes + a.modeCount, [&mode](const SysD3d9DisplayMode& k) {
                return k.Width == mode.Width && k.Height == mode.Height && k.RefreshRate == mode.RefreshRate;
            });
            if (!listed)
                a.modes[a.modeCount++] = mode;
        }
    }
    SysD3d9SetConfig(config);
    return true;
}
