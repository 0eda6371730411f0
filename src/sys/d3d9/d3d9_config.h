// What the graphics stand-in pretends to be: the adapters with their
// identifiers, modes, caps and accepted formats, the numbers the diagnostics
// and DirectDraw report, how strict the runtime is, and the fault script.
// Tests and the run script set it; objects made afterwards use it (an object
// takes a copy when it is made).
#pragma once

#include "sys/d3d9/d3d9.h"

#include <cstdint>

constexpr uint32_t SYS_D3D9_MAX_ADAPTERS = 4;
constexpr uint32_t SYS_D3D9_MAX_MODES = 32;
constexpr uint32_t SYS_D3D9_MAX_FORMATS = 32;
constexpr uint32_t SYS_D3D9_MAX_FAULTS = 16;

struct SysD3d9AdapterConfig {
    SysD3d9AdapterIdentifier identifier;
    SysD3d9DisplayMode displayMode;          // the desktop's mode
    SysD3d9DisplayMode modes[SYS_D3D9_MAX_MODES];   // the full-screen modes, all X8R8G8B8
    uint32_t modeCount;
    SysD3d9Caps caps;                        // DeviceType and AdapterOrdinal are filled in
    // Formats accepted by CheckDeviceFormat as textures, as render targets
    // (usage RENDERTARGET, also for back buffers) and as depth buffers.
    uint32_t textureFormats[SYS_D3D9_MAX_FORMATS];
    uint32_t textureFormatCount;
    uint32_t renderTargetFormats[SYS_D3D9_MAX_FORMATS];
    uint32_t renderTargetFormatCount;
    uint32_t depthFormats[SYS_D3D9_MAX_FORMATS];
    uint32_t depthFormatCount;
    // Bit t: multisample type t is supported on the render-target formats;
    // the non-maskable type then offers nonMaskableQualities levels.
    uint32_t multiSampleTypes;
    uint32_t nonMaskableQualities;
    uint64_t videoMemory;                    // default-pool bytes; 0: no limit
};

// One entry of the fault script: the call it fails, with which result, and
// when. A call matches when argument argIndex (as the call log numbers them,
// d3d9_record.h) equals argValue, or always with argIndex -1. The first skip
// matching calls pass; then times matching calls fail (0: every one from
// then on). A device-lost result from a device call also loses the device.
struct SysD3d9Fault {
    uint32_t call;         // SysD3d9CallId
    SysHResult result;
    int32_t argIndex;
    uint64_t argValue;
    uint32_t skip;
    uint32_t times;
};

struct SysD3d9Config {
    SysD3d9AdapterConfig adapters[SYS_D3D9_MAX_ADAPTERS];
    uint32_t adapterCount;
    // The diagnostics' "szDisplayMemoryEnglish" of display device 0, and the
    // total DirectDraw reports for local 3-D video memory.
    char displayMemoryText[64];
    uint64_t directDrawTotal;
    uint64_t directDrawFree;
    // Strict: misuse is reported as a debug runtime would (d3d9_backend.h);
    // calls a debug runtime refuses then fail with INVALIDCALL.
    bool strict;
    // Bytes added to every locked row, filled with a pattern that must still
    // be there at unlock.
    uint32_t lockPadding;
    // DISCARD hands back memory filled with 0xCD instead of the old data.
    bool poisonDiscard;
    // TestCooperativeLevel answers DEVICELOST this many times after a loss
    // before it answers DEVICENOTRESET (Reset before that stays lost).
    uint32_t lostTests;
    SysD3d9Fault faults[SYS_D3D9_MAX_FAULTS];
    uint32_t faultCount;
};

// The profile tests start from: one hardware adapter ("Zavrenne Test
// Adapter", vendor 0x1AF4) with a 1024x768 desktop, vs 2.0 and ps 2.0, 256
// vertex constants, 32 temporaries, 256 instruction slots, the usual texture
// formats and DXT, D24S8 and D16, 2 and 4 samples, 256 MB, strict, 16 bytes
// of lock padding, discards poisoned, no faults.
void SysD3d9DefaultConfig(SysD3d9Config* config);
// The current configuration; the default profile until set. Not for threads.
const SysD3d9Config& SysD3d9GetConfig();
void SysD3d9SetConfig(const SysD3d9Config& config);

// The PCI vendor and device every adapter of the current configuration
// reports (the identifier's VendorId and DeviceId).
void SysD3d9SetAdapterIds(uint32_t vendor, uint32_t device);
// Reads "VVVV:DDDD" (hexadecimal, each 1 to 4 digits); false for anything
// else, leaving the outs alone.
bool SysD3d9ParseAdapterIds(const char* text, uint32_t* vendor, uint32_t* device);

// Adds a fault to the current configuration's script (false when full).
bool SysD3d9AddFault(uint32_t call, SysHResult result, int32_t argIndex = -1, uint64_t argValue = 0,
                     uint32_t skip = 0, uint32_t times = 1);
