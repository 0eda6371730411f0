// Known problems of graphics chips and drivers, worked around by flags.
//
// Each hardware adapter's chip is classified by vendor and device id, the
// operating system by the version the program sees, and every rule that
// matches these and a range of driver versions adds its flags to the
// adapter's compatFlags. The same classes give the chip two quality tiers
// and name its vendor.
#pragma once

#include "engine/gr/dx9/dx9enum.h"

#include <cstdint>

class SysD3d9;

constexpr uint32_t COMPAT_CLIP_PLANES_IN_PROJECTION = 0x1;
constexpr uint32_t COMPAT_NO_SYSTEM_CURSOR = 0x2;
constexpr uint32_t COMPAT_16BIT_TARGETS_WITH_16BIT_BACK_BUFFER = 0x4;
constexpr uint32_t COMPAT_NO_HAZE_HEIGHT = 0x8;
constexpr uint32_t COMPAT_NO_ANISOTROPY = 0x10;
constexpr uint32_t COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40;
constexpr uint32_t COMPAT_PLAIN_BUFFER_LOCKS = 0x100;
constexpr uint32_t COMPAT_NO_MULTISAMPLE = 0x200;
constexpr uint32_t COMPAT_NO_BUMP_LUMINANCE = 0x400;
constexpr uint32_t COMPAT_NO_PS_1_1 = 0x800;
constexpr uint32_t COMPAT_NO_RENDER_TARGETS = 0x1000;
constexpr uint32_t COMPAT_IGNORE_RESET = 0x2000;
constexpr uint32_t COMPAT_NO_WINDOWED_STENCIL = 0x4000;
constexpr uint32_t COMPAT_NO_32BIT_TEXTURES = 0x8000;
constexpr uint32_t COMPAT_NO_VERTEX_SHADERS = 0x10000;
constexpr uint32_t COMPAT_SOFTWARE_SKINNING = 0x20000;
constexpr uint32_t COMPAT_FORCE_FULLSCREEN = 0x40000;
constexpr uint32_t COMPAT_CLEAR_COLOR_ALWAYS = 0x80000;
constexpr uint32_t COMPAT_NO_DXT1_ALPHA = 0x200000;
constexpr uint32_t COMPAT_OLD_DRIVER = 0x400000;
constexpr uint32_t COMPAT_RENDER_TARGET_DEPTH = 0x800000;
constexpr uint32_t COMPAT_SOFTWARE_VERTEX_SHADERS = 0x4000000;
constexpr uint32_t COMPAT_VIDEO_MEMORY_16MB = 0x8000000;
constexpr uint32_t COMPAT_VIDEO_MEMORY_64MB = 0x10000000;

// A driver version as the adapter identifier gives it: four 16-bit parts,
// the first in the high bits.
constexpr uint64_t Dx9DriverVersion(uint32_t product, uint32_t version, uint32_t subVersion, uint32_t build) {
    return uint64_t(product & 0xFFFF) << 48 | uint64_t(version & 0xFFFF) << 32 | uint64_t(subVersion & 0xFFFF) << 16 |
           uint64_t(build & 0xFFFF);
}

struct Dx9CompatResult {
    uint32_t vendorClass;
    uint32_t deviceClass;
    uint32_t osClass;
    uint32_t compatFlags;
    uint32_t tierA, tierB;
    const char* vendorName;   // "" for a vendor without one
};

// The database for one chip, driver and operating-system version (the low
// word of the packed version: major in bits 0-7, minor in bits 8-15).
Dx9CompatResult Dx9CompatLookup(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion, uint32_t osVersion);

// Fills the description's compatFlags, ids, tiers and vendor name from the
// adapter's identifier and the operating-system version. Only hardware
// devices are looked up; others keep no flags and tiers 2, 2.
void Dx9CompatApply(SysD3d9* d3d, Dx9DeviceDesc* desc);
