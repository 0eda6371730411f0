// The adapters Direct3D 9 offers, described once when it is loaded: the
// back end's own capability flags, the compatibility flags of the chip and
// driver (dx9compat.h), shader versions, limits, multisampling and the
// amount of video memory. The front end reads the list through commands 26
// and 27; the create command copies one description into its context.
#pragma once

#include "engine/gr/device/ddi.h"
#include "engine/gr/gr.h"

#include <cstdint>

class SysD3d9;

// Capability flags of a description.
constexpr uint32_t DX9_CAPS_CUBE_MIP_FILTER = 0x1;
constexpr uint32_t DX9_CAPS_ANISOTROPY_4 = 0x2;
constexpr uint32_t DX9_CAPS_ANISOTROPY_8 = 0x4;
constexpr uint32_t DX9_CAPS_ANISOTROPY_16 = 0x8;
constexpr uint32_t DX9_CAPS_TRILINEAR = 0x10;
constexpr uint32_t DX9_CAPS_FULLSCREEN_GAMMA = 0x20;
constexpr uint32_t DX9_CAPS_HARDWARE_DEVICE = 0x40;
constexpr uint32_t DX9_CAPS_HARDWARE_RASTER = 0x80;
constexpr uint32_t DX9_CAPS_HARDWARE_TNL = 0x100;
constexpr uint32_t DX9_CAPS_MULTISAMPLE_2 = 0x400;
constexpr uint32_t DX9_CAPS_MULTISAMPLE_3 = 0x800;
constexpr uint32_t DX9_CAPS_MULTISAMPLE_4 = 0x1000;
constexpr uint32_t DX9_CAPS_MULTISAMPLE_8 = 0x2000;
constexpr uint32_t DX9_CAPS_NONPOW2 = 0x4000;
constexpr uint32_t DX9_CAPS_PS_1_1 = 0x8000;
constexpr uint32_t DX9_CAPS_PS_1_4 = 0x10000;
constexpr uint32_t DX9_CAPS_PS_2_0 = 0x20000;
constexpr uint32_t DX9_CAPS_REFERENCE_DEVICE = 0x40000;
constexpr uint32_t DX9_CAPS_RENDER_TARGET = 0x80000;         // added by the texture code
constexpr uint32_t DX9_CAPS_RENDER_TARGET_DEPTH = 0x100000;  // added by the texture code
constexpr uint32_t DX9_CAPS_STENCIL = 0x200000;              // reported by the device code
constexpr uint32_t DX9_CAPS_VS_USABLE = 0x400000;
constexpr uint32_t DX9_CAPS_VS_1_1 = 0x800000;
constexpr uint32_t DX9_CAPS_ALWAYS = 0x2000000;

// The front end reads the same bits under its own names (gr.h).
static_assert(DX9_CAPS_CUBE_MIP_FILTER == GR_CAPS_CUBE_MIP_FILTER);
static_assert(DX9_CAPS_ANISOTROPY_4 == GR_CAPS_ANISOTROPY_4);
static_assert(DX9_CAPS_ANISOTROPY_8 == GR_CAPS_ANISOTROPY_8);
static_assert(DX9_CAPS_ANISOTROPY_16 == GR_CAPS_ANISOTROPY_16);
static_assert(DX9_CAPS_TRILINEAR == GR_CAPS_TRILINEAR);
static_assert(DX9_CAPS_FULLSCREEN_GAMMA == GR_CAPS_FULLSCREEN_GAMMA);
static_assert(DX9_CAPS_HARDWARE_DEVICE == GR_CAPS_HW_CURSOR);
static_assert(DX9_CAPS_HARDWARE_RASTER == GR_CAPS_HARDWARE_RASTER);
static_assert(DX9_CAPS_HARDWARE_TNL == GR_CAPS_HARDWARE_TNL);
static_assert(DX9_CAPS_MULTISAMPLE_2 == GR_CAPS_MULTISAMPLE_2);
static_assert(DX9_CAPS_MULTISAMPLE_3 == GR_CAPS_MULTISAMPLE_3);
static_assert(DX9_CAPS_MULTISAMPLE_4 == GR_CAPS_MULTISAMPLE_4);
static_assert(DX9_CAPS_MULTISAMPLE_8 == GR_CAPS_MULTISAMPLE_8);
static_assert(DX9_CAPS_NONPOW2 == GR_CAPS_NONPOW2);
static_assert(DX9_CAPS_PS_1_1 == GR_CAPS_PS_1_1);
static_assert(DX9_CAPS_PS_1_4 == GR_CAPS_PS_1_4);
static_assert(DX9_CAPS_PS_2_0 == GR_CAPS_PS_2_0);
static_assert(DX9_CAPS_REFERENCE_DEVICE == GR_CAPS_UNUSABLE);
static_assert(DX9_CAPS_RENDER_TARGET == GR_CAPS_RENDER_TARGET);
static_assert(DX9_CAPS_RENDER_TARGET_DEPTH == GR_CAPS_RENDER_TARGET_DEPTH);
static_assert(DX9_CAPS_STENCIL == GR_CAPS_STENCIL);
static_assert(DX9_CAPS_VS_USABLE == GR_CAPS_VS_USABLE);
static_assert(DX9_CAPS_VS_1_1 == GR_CAPS_VS_1_1);
static_assert(DX9_CAPS_ALWAYS == GR_CAPS_ALWAYS);

constexpr uint32_t DX9_DEVTYPE_HARDWARE = 1;
constexpr uint32_t DX9_AA_LEVELS = 5;            // anti-aliasing levels 0 to 4
constexpr uint32_t DX9_VENDOR_NAME_CHARS = 32;   // terminator excluded
constexpr uint32_t DX9_VENDOR_NVIDIA = 0x10DE;

struct Dx9DeviceDesc {
    uint32_t adapter;          // Direct3D adapter ordinal
    uint32_t compatFlags;      // COMPAT_* (dx9compat.h)
    uint32_t deviceType;       // DX9_DEVTYPE_HARDWARE
    uint32_t caps;             // DX9_CAPS_*
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t clipPlanes;
    uint32_t vsConstants;      // 96..256 when vertex shaders are usable, else 0
    uint32_t vsLimit;          // 128 when vertex shaders are usable, else 0
    uint32_t qualityMultisample;
    uint32_t qualityTable[DX9_AA_LEVELS];   // the quality level per anti-aliasing level
    uint32_t tierA, tierB;
    uint32_t psVersion;
    uint32_t textureStages;
    char16_t vendorName[DX9_VENDOR_NAME_CHARS + 1];
    uint32_t vsVersion;
    // Bytes. Cards have long passed 4 GB, which a 32-bit count cannot hold:
    // where the protocol has only 32 bits, Dx9VideoMemory32 clamps it.
    uint64_t videoMemory;
};

// Clears the list and describes each adapter of the Direct3D object.
void Dx9EnumBuild(SysD3d9* d3d);
// Forgets the list (at the last release of Direct3D).
void Dx9EnumFree();
uint32_t Dx9EnumCount();
// 1 with the description copied, 0 for an index past the list.
uint32_t Dx9EnumCopyDesc(uint32_t index, Dx9DeviceDesc* dest);

// Commands 26 (describe an adapter) and 27 (describe a display mode).
uint32_t Dx9EnumDescribeAdapter(const DdiCmdEnumAdapter& cmd);
uint32_t Dx9EnumDescribeMode(const DdiCmdEnumMode& cmd);

// The video memory of a description where a 32-bit metric must carry it:
// the largest 32-bit count for 4 GB and more.
uint32_t Dx9VideoMemory32(uint64_t bytes);

// The number the diagnostics' memory text starts with (decimal, or with a
// 0x or 0 prefix hexadecimal or octal), saturating; 0 for none.
uint64_t Dx9EnumParseLeadingNumber(const char16_t* text);

// The video memory is measured once per process; tests that configure
// another amount start over with this.
void Dx9EnumForgetVideoMemory();
