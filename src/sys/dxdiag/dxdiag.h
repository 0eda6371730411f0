// The DirectX diagnostics the program reads the display memory from: a tree
// of containers ("DxDiag_DisplayDevices", then one per display device named
// "0", "1", ...) with named properties. The values come from the graphics
// stand-in's configuration (sys/d3d9/d3d9_config.h); nothing is probed.
#pragma once

#include "sys/d3d9/d3d9.h"

#include <cstdint>

constexpr SysHResult SYS_DXDIAG_OK = 0;
constexpr SysHResult SYS_DXDIAG_E_INVALIDARG = SysHResult(0x80070057);
constexpr uint32_t SYS_DXDIAG_HEADER_VERSION = 111;

struct SysDxDiagContainerTag;
using SysDxDiagContainer = SysDxDiagContainerTag*;

enum SysDxDiagType : uint32_t {
    SYS_DXDIAG_EMPTY,
    SYS_DXDIAG_TEXT,
    SYS_DXDIAG_UINT32,
    SYS_DXDIAG_BOOL,
};

constexpr uint32_t SYS_DXDIAG_TEXT_UNITS = 128;

struct SysDxDiagValue {
    uint32_t type;                          // SysDxDiagType
    char16_t text[SYS_DXDIAG_TEXT_UNITS];   // terminated, for SYS_DXDIAG_TEXT
    uint32_t number;                        // for SYS_DXDIAG_UINT32 and SYS_DXDIAG_BOOL
};

// The root container. headerVersion must be SYS_DXDIAG_HEADER_VERSION.
SysHResult SysDxDiagOpen(uint32_t headerVersion, bool allowWhqlChecks, SysDxDiagContainer* root);
// A child by name; INVALIDARG for a name the container lacks.
SysHResult SysDxDiagGetChildContainer(SysDxDiagContainer parent, const char16_t* name, SysDxDiagContainer* child);
// INVALIDARG for a property the container lacks.
SysHResult SysDxDiagGetProp(SysDxDiagContainer container, const char16_t* name, SysDxDiagValue* value);
// Every container a call handed out is closed once.
void SysDxDiagClose(SysDxDiagContainer container);
