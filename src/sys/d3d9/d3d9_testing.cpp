/*
 * Puts the library's shared settings into a known state for a test, or makes a small device that
 * draws nothing. Both functions replace the configuration and back end for later devices too.
 */
#include "sys/d3d9/d3d9_testing.h"

#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/d3d9_record.h"
#include "sys/dl/dl.h"

void SysD3d9TestingStart(const SysD3d9Config* config) {
    // Declared outside the if because config may point to it until SysD3d9SetConfig below has read
    // it.
    SysD3d9Config profile;
    if (!config) {
        SysD3d9DefaultConfig(&profile);
        config = &profile;
    }
    SysD3d9SetConfig(*config);
    SysD3d9UseBackend("record");
    SysD3d9ClearLog();
    SysD3d9ClearMisuse();
    SysD3d9RegisterLibrary();
    SysDlSetPresent("d3d9.dll", true);
}

SysD3d9Device* SysD3d9TestingNullDevice(uint32_t behaviourFlags) {
    SysD3d9Config config;
    SysD3d9DefaultConfig(&config);
    config.strict = false;
    // Configuration and back end are chosen before the object is created.
    SysD3d9SetConfig(config);
    SysD3d9UseBackend("null");
    SysD3d9* d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
    if (!d3d)
        return nullptr;
    SysD3d9PresentParameters p = {};
    p.BackBufferWidth = 16;
    p.BackBufferHeight = 16;
    p.BackBufferFormat = SYS_D3DFMT_X8R8G8B8;
    p.SwapEffect = SYS_D3DSWAPEFFECT_DISCARD;
    p.Windowed = true;
    SysD3d9Device* device = nullptr;
    if (d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, behaviourFlags, &p, &device) < 0)
        return nullptr;
    return device;
}
