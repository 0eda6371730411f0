// The part of DirectDraw the program uses: made through "ddraw.dll"'s
// "DirectDrawCreate", asked for its version-7 interface, asked how much
// local video memory 3-D devices have. The numbers come from the graphics
// stand-in's configuration (sys/d3d9/d3d9_config.h).
#pragma once

#include "sys/d3d9/d3d9.h"

#include <cstdint>

constexpr SysHResult SYS_DD_OK = 0;
constexpr SysHResult SYS_DDERR_INVALIDPARAMS = SysHResult(0x80070057);
constexpr SysHResult SYS_DDERR_NOINTERFACE = SysHResult(0x80004002);

constexpr uint32_t SYS_DDSCAPS_3DDEVICE = 0x2000;
constexpr uint32_t SYS_DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr uint32_t SYS_DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr uint32_t SYS_DDSCAPS_NONLOCALVIDMEM = 0x20000000;

struct SysDdsCaps2 {
    uint32_t dwCaps, dwCaps2, dwCaps3, dwCaps4;
};

// The interfaces QueryInterface knows.
enum SysDdInterface : uint32_t {
    SYS_DD_IID_DIRECTDRAW7 = 7,
};

class SysDirectDraw7 {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // Total and free bytes of the memory caps names (null outputs are
    // skipped); INVALIDPARAMS for caps it cannot answer.
    virtual SysHResult GetAvailableVidMem(const SysDdsCaps2* caps, uint32_t* total, uint32_t* free) = 0;

protected:
    ~SysDirectDraw7() = default;
};

class SysDirectDraw {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // The object as another interface (a new reference).
    virtual SysHResult QueryInterface(uint32_t iid, void** out) = 0;

protected:
    ~SysDirectDraw() = default;
};

// driver null: the default display; outer must be null.
SysHResult SysDirectDrawCreate(const void* driver, SysDirectDraw** out, void* outer);
using SysDirectDrawCreateProc = SysHResult (*)(const void* driver, SysDirectDraw** out, void* outer);

// Adds "ddraw.dll" to the libraries sys/dl answers for. Called once by the
// start-up sequence.
void SysDdrawRegisterLibrary();
