// What every object shares: the configuration and its fault script, the
// back-end registry, object ids, misuse reports and the call log.
#include "sys/d3d9/d3d9_device.h"

#include "core/error/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Built on first use, so code that runs while other static objects are being constructed already
// finds the default profile. The reference is writable, and the setters below change the
// configuration through it.
SysD3d9Config& Config() {
    static SysD3d9Config s_config = [] {
        SysD3d9Config config;
        SysD3d9DefaultConfig(&config);
        return config;
    }();
    return s_config;
}

// How many calls each fault has matched so far.
uint32_t s_faultSeen[SYS_D3D9_MAX_FAULTS];

// Two slots are taken from the start and the other six are null, free for SysD3d9RegisterBackend.
const SysD3d9Backend* s_backends[8] = {&d3d9::g_nullBackend, &d3d9::g_recordBackend};
const SysD3d9Backend* s_backend = &d3d9::g_nullBackend;

// NextObjectId hands out this value and then counts up, so the first object gets 1.
uint32_t s_nextId = 1;

// Counted per kind even when the configuration is not strict, so a test can look for misuse the
// calls let through.
uint32_t s_misuse[SYS_D3D9_MISUSE_COUNT];
char s_lastMisuse[256];

void AddDefaultAdapter(SysD3d9AdapterConfig* a) {
    // The lists below append at their count, so every count must start at zero.
    std::memset(a, 0, sizeof(*a));
    std::snprintf(a->identifier.Driver, sizeof(a->identifier.Driver), "zvgfx.dll");
    std::snprintf(a->identifier.Description, sizeof(a->identifier.Description), "Zavrenne Test Adapter");
    std::snprintf(a->identifier.DeviceName, sizeof(a->identifier.DeviceName), "\\\\.\\DISPLAY1");
    // Four 16-bit parts from the top down, giving version 6.14.10.9000.
    a->identifier.DriverVersion = uint64_t(6) << 48 | uint64_t(14) << 32 | uint64_t(10) << 16 | 9000;
    a->identifier.VendorId = 0x1AF4;
    a->identifier.DeviceId = 0x1050;
    a->displayMode = {1024, 768, 60, SYS_D3DFMT_X8R8G8B8};
    static const uint32_t s_sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
    for (const auto& size : s_sizes)
        a->modes[a->modeCount++] = {size[0], size[1], 60, SYS_D3DFMT_X8R8G8B8};
    SysD3d9Caps& c = a->caps;
    c.DeviceType = SYS_D3DDEVTYPE_HAL;
    c.Caps2 = SYS_D3DCAPS2_FULLSCREENGAMMA;
    c.PresentationIntervals = 0x80000001;
    c.DevCaps = SYS_D3DDEVCAPS_HWTRANSFORMANDLIGHT | SYS_D3DDEVCAPS_HWRASTERIZATION | SYS_D3DDEVCAPS_PUREDEVICE;
    c.RasterCaps = 0x4000000 | 0x2000000;
    c.TextureCaps = SYS_D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    c.TextureFilterCaps = 0x100 | 0x200 | SYS_D3DPTFILTERCAPS_MINFANISOTROPIC | 0x1000000 | 0x2000000 |
                          SYS_D3DPTFILTERCAPS_MIPFPOINT | SYS_D3DPTFILTERCAPS_MIPFLINEAR;
    c.CubeTextureFilterCaps = c.TextureFilterCaps;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxAnisotropy = 16;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = SYS_D3D9_STREAMS;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = SysD3d9VsVersion(2, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = SysD3d9PsVersion(2, 0);
    c.VS20Caps = {0, 0, 32, 0, 256};
    c.PS20Caps = {0, 0, 32, 0, 96};
    static const uint32_t s_textures[] = {
        SYS_D3DFMT_A8R8G8B8, SYS_D3DFMT_X8R8G8B8, SYS_D3DFMT_R5G6B5, SYS_D3DFMT_X1R5G5B5, SYS_D3DFMT_A1R5G5B5,
        SYS_D3DFMT_A4R4G4B4, SYS_D3DFMT_A8,       SYS_D3DFMT_L8,     SYS_D3DFMT_A8L8,     SYS_D3DFMT_A4L4,
        SYS_D3DFMT_V8U8,     SYS_D3DFMT_R32F,     SYS_D3DFMT_DXT1,   SYS_D3DFMT_DXT2,     SYS_D3DFMT_DXT3,
        SYS_D3DFMT_DXT4,     SYS_D3DFMT_DXT5};
    for (uint32_t f : s_textures)
        a->textureFormats[a->textureFormatCount++] = f;
    static const uint32_t s_targets[] = {SYS_D3DFMT_A8R8G8B8, SYS_D3DFMT_X8R8G8B8, SYS_D3DFMT_R5G6B5,
                                         SYS_D3DFMT_X1R5G5B5, SYS_D3DFMT_A1R5G5B5, SYS_D3DFMT_R32F};
    for (uint32_t f : s_targets)
        a->renderTargetFormats[a->renderTargetFormatCount++] = f;
    a->depthFormats[a->depthFormatCount++] = SYS_D3DFMT_D24S8;
    a->depthFormats[a->depthFormatCount++] = SYS_D3DFMT_D24X8;
    a->depthFormats[a->depthFormatCount++] = SYS_D3DFMT_D16;
    // One bit per type: with bits 2 and 4 set, two and four samples are offered and three are not.
    a->multiSampleTypes = 1u << 2 | 1u << 4 | 1u << SYS_D3DMULTISAMPLE_NONMASKABLE;
    a->nonMaskableQualities = 2;
    a->videoMemory = uint64_t(256) << 20;
}

}   // namespace

void SysD3d9DefaultConfig(SysD3d9Config* config) {
    std::memset(config, 0, sizeof(*config));
    config->adapterCount = 1;
    AddDefaultAdapter(&config->adapters[0]);
    std::snprintf(config->displayMemoryText, sizeof(config->displayMemoryText), "256.0 MB");
    config->directDrawTotal = uint64_t(256) << 20;
    config->directDrawFree = uint64_t(200) << 20;
    config->strict = true;
    config->lockPadding = 16;
    config->poisonDiscard = true;
    config->lostTests = 1;
}

const SysD3d9Config& SysD3d9GetConfig() { return Config(); }

// Replaces the whole configuration, then cuts the two counts to their array sizes, because loops
// elsewhere run up to them without another check. The match counts restart, so each fault's skip
// and times begin afresh.
void SysD3d9SetConfig(const SysD3d9Config& config) {
    Config() = config;
    if (Config().adapterCount > SYS_D3D9_MAX_ADAPTERS)
        Config().adapterCount = SYS_D3D9_MAX_ADAPTERS;
    if (Config().faultCount > SYS_D3D9_MAX_FAULTS)
        Config().faultCount = SYS_D3D9_MAX_FAULTS;
    std::memset(s_faultSeen, 0, sizeof(s_faultSeen));
}

void SysD3d9SetAdapterIds(uint32_t vendor, uint32_t device) {
    SysD3d9Config& config = Config();
    for (uint32_t i = 0; i < config.adapterCount; ++i) {
        config.adapters[i].identifier.VendorId = vendor;
        config.adapters[i].identifier.DeviceId = device;
    }
}

// Reads two groups of hexadecimal digits with one colon between them. "1AF4:1050" builds the
// vendor as 0x1, 0x1A, 0x1AF, 0x1AF4 and the device likewise. The outs are written only after the
// whole text has been accepted.
bool SysD3d9ParseAdapterIds(const char* text, uint32_t* vendor, uint32_t* device) {
    if (!text)
        return false;
    uint32_t values[2] = {};
    for (uint32_t part = 0; part < 2; ++part) {
        uint32_t digits = 0;
        for (; *text && *text != ':'; ++text, ++digits) {
            const char c = *text;
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = uint32_t(c - 'A' + 10);
            else
                return false;
            // Four digits are already in, so this one would be the fifth.
            if (digits == 4)
                return false;
            values[part] = values[part] << 4 | digit;
        }
        // Each group needs a digit. The first must also end at a colon, which the increment steps
        // over, so that the second group starts behind it.
        if (!digits || (part == 0 && *text++ != ':'))
            return false;
    }
    // The second group also stops at a colon, so "1:2:3" is refused here.
    if (*text)
        return false;
    *vendor = values[0];
    *device = values[1];
    return true;
}

bool SysD3d9AddFault(uint32_t call, SysHResult result, int32_t argIndex, uint64_t argValue, uint32_t skip,
                     uint32_t times) {
    SysD3d9Config& config = Config();
    if (config.faultCount >= SYS_D3D9_MAX_FAULTS)
        return false;
    // The slot may hold a count from an earlier script, and the new fault must start at zero.
    s_faultSeen[config.faultCount] = 0;
    config.faults[config.faultCount++] = {call, result, argIndex, argValue, skip, times};
    return true;
}

// Selects by exact name; an unknown name returns false and leaves the current choice in place.
bool SysD3d9UseBackend(const char* name) {
    for (const SysD3d9Backend* backend : s_backends)
        if (backend && !std::strcmp(backend->name, name)) {
            s_backend = backend;
            return true;
        }
    return false;
}

// Slots fill from the front and are not emptied, so an entry of the same name is met before a free
// slot and is replaced. Registering does not select the back end.
void SysD3d9RegisterBackend(const SysD3d9Backend* backend) {
    for (const SysD3d9Backend*& slot : s_backends)
        if (!slot || !std::strcmp(slot->name, backend->name)) {
            slot = backend;
            return;
        }
    ASSERT_MSG(false, "too many graphics back ends");
}

const SysD3d9Backend& SysD3d9GetBackend() { return *s_backend; }

// A number that is no kind, such as SYS_D3D9_MISUSE_COUNT itself, asks for the total over all
// kinds.
uint32_t SysD3d9MisuseCount(uint32_t kind) {
    if (kind < SYS_D3D9_MISUSE_COUNT)
        return s_misuse[kind];
    uint32_t total = 0;
    for (uint32_t n : s_misuse)
        total += n;
    return total;
}

const char* SysD3d9LastMisuse() { return s_lastMisuse; }

void SysD3d9ClearMisuse() {
    std::memset(s_misuse, 0, sizeof(s_misuse));
    s_lastMisuse[0] = 0;
}

namespace d3d9 {

uint32_t NextObjectId() { return s_nextId++; }

// Carries the float's bit pattern, not its rounded value, so a fault's argValue must hold the same
// bits to match.
Arg::Arg(float v) : kind(SYS_D3D9_ARG_FLOAT) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    value = bits;
}

Arg::Arg(const SysD3d9Unknown* object) : value(SysD3d9ObjectId(object)), kind(SYS_D3D9_ARG_OBJECT) {}

// Walks the script in order, and the first entry due to fail gives the result. Each matching entry
// on the way counts the call, while entries behind the failing one do not see it.
SysHResult TakeFault(uint32_t call, Args args) {
    const SysD3d9Config& config = Config();
    for (uint32_t i = 0; i < config.faultCount; ++i) {
        const SysD3d9Fault& f = config.faults[i];
        if (f.call != call)
            continue;
        // An index past the call's arguments matches nothing, so the fault stays unused for that
        // call.
        if (f.argIndex >= 0) {
            if (size_t(f.argIndex) >= args.size() || (args.begin() + f.argIndex)->value != f.argValue)
                continue;
        }
        // With skip 2 and times 1, the calls seen as 0 and 1 pass, 2 fails, and 3 onwards pass
        // again. With times 0, everything from 2 on fails.
        const uint32_t seen = s_faultSeen[i]++;
        if (seen < f.skip)
            continue;
        if (f.times && seen >= f.skip + f.times)
            continue;
        return f.result;
    }
    return SYS_D3D_OK;
}

namespace {

// Keeps the message, cut to the buffer, and counts it before raising an error, so both are in
// place when the error code runs. Without strict, nothing is raised.
void Report(uint32_t kind, const char* format, va_list args) {
    std::vsnprintf(s_lastMisuse, sizeof(s_lastMisuse), format, args);
    ++s_misuse[kind];
    if (s_backend->fatalMisuse && Config().strict)
        ErrorAssert(s_lastMisuse, "sys/d3d9", 0);
    if (Config().strict)
        ErrorUnexpected(s_lastMisuse, "sys/d3d9", 0);
}

}   // namespace

SysHResult Misuse(uint32_t kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(kind, format, args);
    va_end(args);
    return Config().strict ? SYS_D3DERR_INVALIDCALL : SYS_D3D_OK;
}

// For misuse that must not go ahead, such as an index past an array: the call fails whatever the
// strictness.
SysHResult MisuseRefused(uint32_t kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(kind, format, args);
    va_end(args);
    return SYS_D3DERR_INVALIDCALL;
}

}   // namespace d3d9
