/*
 * Builds the list of usable Direct3D 9 adapters and answers the front end's questions about them.
 * Dx9EnumBuild runs Describe on each adapter, which turns the raw caps and the compatibility flags
 * into one Dx9DeviceDesc. Adapters that fail its tests are left out, so a position in the list may
 * differ from the Direct3D ordinal kept in the description. The command handlers and
 * Dx9EnumCopyDesc look entries up by position and need the list built first. The measured memory
 * size is shared state that outlives the list: it stays until Dx9EnumForgetVideoMemory resets it.
 */
#include "engine/gr/dx9/dx9enum.h"

#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9compat.h"
#include "sys/d3d9/d3d9.h"
#include "sys/ddraw/ddraw.h"
#include "sys/dl/dl.h"
#include "sys/dxdiag/dxdiag.h"
#include "sys/ime/tsf.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint64_t MB = 1048576;
constexpr uint32_t VS_CONSTANTS_MIN = 96;
constexpr uint32_t VS_CONSTANTS_MAX = 256;
constexpr uint32_t VS_LIMIT = 128;
// Both tables are indexed by anti-aliasing level and copied into a description only when
// multisampling falls back to quality levels. Level 3, for example, gives quality 2 here and 1 in
// the table for other vendors.
constexpr uint32_t NVIDIA_QUALITY[DX9_AA_LEVELS] = {0, 0, 1, 2, 2};
constexpr uint32_t OTHER_QUALITY[DX9_AA_LEVELS] = {0, 0, 0, 1, 1};
constexpr uint32_t DDSCAPS_LOCAL_3D = SYS_DDSCAPS_LOCALVIDMEM | SYS_DDSCAPS_3DDEVICE;   // 0x10002000

std::vector<Dx9DeviceDesc> s_devices;
// Measured for the first adapter described and reused for all; -1 until then.
int64_t s_videoMemory = -1;

// Counts colour bits, not storage: the 32-bit formats give 24 because their alpha or unused byte
// is left out. A format not listed here counts as 16.
uint32_t DisplayBits(uint32_t format) {
    switch (format) {
    case SYS_D3DFMT_R8G8B8:
    case SYS_D3DFMT_A8R8G8B8:
    case SYS_D3DFMT_X8R8G8B8:
        return 24;
    default:
        return 16;
    }
}

// The diagnostics' display memory of device 0 in MB, 0 when they have none.
uint64_t DxDiagMegabytes() {
    // Remembered so that SysCoUninitialize balances only an initialisation that succeeded; the
    // query is tried either way.
    const bool com = !SysD3d9Failed(SysCoInitialize());
    uint64_t megabytes = 0;
    SysDxDiagContainer root = nullptr, devices = nullptr, device = nullptr;
    // Each container is opened from the one before, and the first failure ends the chain with the
    // later handles still null.
    if (!SysD3d9Failed(SysDxDiagOpen(SYS_DXDIAG_HEADER_VERSION, false, &root)) &&
        !SysD3d9Failed(SysDxDiagGetChildContainer(root, u"DxDiag_DisplayDevices", &devices)) &&
        !SysD3d9Failed(SysDxDiagGetChildContainer(devices, u"0", &device))) {
        SysDxDiagValue value{};
        if (!SysD3d9Failed(SysDxDiagGetProp(device, u"szDisplayMemoryEnglish", &value)) &&
            value.type == SYS_DXDIAG_TEXT) {
            // The parser runs until it meets a character that is no digit, so the buffer must end
            // in a terminator even if the text fills it.
            value.text[SYS_DXDIAG_TEXT_UNITS - 1] = 0;
            megabytes = Dx9EnumParseLeadingNumber(value.text);
        }
    }
    // Children are closed before their parents, and handles that were not reached are skipped.
    for (SysDxDiagContainer container : {device, devices, root})
        if (container)
            SysDxDiagClose(container);
    if (com)
        SysCoUninitialize();
    return megabytes;
}

// DirectDraw's total of local video memory for 3-D devices, 0 when it cannot
// say.
uint64_t DirectDrawTotal() {
    SysModule module = SysLoadLibrary("ddraw.dll");
    if (!module)
        return 0;
    uint32_t total = 0;
    auto create = reinterpret_cast<SysDirectDrawCreateProc>(SysGetProcAddress(module, "DirectDrawCreate"));
    SysDirectDraw* draw = nullptr;
    if (create && !SysD3d9Failed(create(nullptr, &draw, nullptr)) && draw) {
        void* object = nullptr;
        if (!SysD3d9Failed(draw->QueryInterface(SYS_DD_IID_DIRECTDRAW7, &object)) && object) {
            auto* draw7 = static_cast<SysDirectDraw7*>(object);
            SysDdsCaps2 caps{DDSCAPS_LOCAL_3D, 0, 0, 0};
            // A failed call may have left anything in total, so it goes back to 0, the value for
            // no answer.
            if (SysD3d9Failed(draw7->GetAvailableVidMem(&caps, &total, nullptr)))
                total = 0;
            draw7->Release();
        }
        draw->Release();
    }
    // Unloading comes after both Release calls, because the code behind those interfaces lives in
    // this library.
    SysFreeLibrary(module);
    return total;
}

// Tries the sources in order: a size fixed by the compatibility flags, the diagnostics, then
// DirectDraw. The cap of UINT64_MAX / MB on the diagnostics' count keeps the multiplication by MB
// from wrapping when the parser has saturated.
uint64_t MeasureVideoMemory(uint32_t compatFlags) {
    if (compatFlags & COMPAT_VIDEO_MEMORY_16MB)
        return 16 * MB;
    if (compatFlags & COMPAT_VIDEO_MEMORY_64MB)
        return 64 * MB;
    // In 64 bits: a card of 4096 MB would count 0 in 32.
    const uint64_t megabytes = std::min(DxDiagMegabytes(), UINT64_MAX / MB);
    if (megabytes)
        return megabytes * MB;
    return DirectDrawTotal();
}

// Appends a description of one adapter to the list, or returns false and leaves the list alone
// when the caps cannot be read or a hardware device does not rasterise in hardware.
bool Describe(SysD3d9* d3d, uint32_t adapter, uint32_t deviceType) {
    SysD3d9Caps caps{};
    if (SysD3d9Failed(d3d->GetDeviceCaps(adapter, deviceType, &caps)))
        return false;
    const bool hardware = deviceType == DX9_DEVTYPE_HARDWARE;
    if (hardware && !(caps.DevCaps & SYS_D3DDEVCAPS_HWRASTERIZATION))
        return false;

    Dx9DeviceDesc desc{};
    desc.adapter = adapter;
    desc.deviceType = deviceType;
    desc.clipPlanes = caps.MaxUserClipPlanes;
    desc.psVersion = caps.PixelShaderVersion;
    desc.textureStages = std::min(caps.MaxTextureBlendStages, caps.MaxSimultaneousTextures);
    desc.vsVersion = caps.VertexShaderVersion;
    // Must precede every use of compatFlags and vendorId below, since this function does not fill
    // either from the caps.
    Dx9CompatApply(d3d, &desc);
    if (!desc.clipPlanes)
        desc.compatFlags |= COMPAT_CLIP_PLANES_IN_PROJECTION;

    // Adapters rejected above do not get here, so the first one accepted decides the size. The
    // clamp to INT64_MAX keeps a huge size from turning negative, which would read as not yet
    // measured; a measured 0 is kept like any other size.
    if (s_videoMemory < 0)
        s_videoMemory = int64_t(std::min<uint64_t>(MeasureVideoMemory(desc.compatFlags), INT64_MAX));
    desc.videoMemory = uint64_t(s_videoMemory);

    uint32_t flags = DX9_CAPS_ALWAYS;
    if (hardware) {
        flags |= DX9_CAPS_HARDWARE_DEVICE;
        if (caps.DevCaps & SYS_D3DDEVCAPS_HWRASTERIZATION)
            flags |= DX9_CAPS_HARDWARE_RASTER;
        if (caps.DevCaps & SYS_D3DDEVCAPS_HWTRANSFORMANDLIGHT)
            flags |= DX9_CAPS_HARDWARE_TNL;
    } else {
        flags |= DX9_CAPS_REFERENCE_DEVICE;
    }
    if (caps.Caps2 & SYS_D3DCAPS2_FULLSCREENGAMMA)
        flags |= DX9_CAPS_FULLSCREEN_GAMMA;
    // The steps add up: a maximum of 8 sets the flags for 4 and 8 but not 16.
    if ((caps.TextureFilterCaps & SYS_D3DPTFILTERCAPS_MINFANISOTROPIC) &&
        !(desc.compatFlags & COMPAT_NO_ANISOTROPY)) {
        if (caps.MaxAnisotropy >= 4)
            flags |= DX9_CAPS_ANISOTROPY_4;
        if (caps.MaxAnisotropy >= 8)
            flags |= DX9_CAPS_ANISOTROPY_8;
        if (caps.MaxAnisotropy >= 16)
            flags |= DX9_CAPS_ANISOTROPY_16;
    }
    if (caps.TextureFilterCaps & SYS_D3DPTFILTERCAPS_MIPFLINEAR)
        flags |= DX9_CAPS_TRILINEAR;
    if (caps.CubeTextureFilterCaps & (SYS_D3DPTFILTERCAPS_MIPFPOINT | SYS_D3DPTFILTERCAPS_MIPFLINEAR))
        flags |= DX9_CAPS_CUBE_MIP_FILTER;
    if (caps.PixelShaderVersion >= SysD3d9PsVersion(1, 1))
        flags |= DX9_CAPS_PS_1_1;
    if (caps.PixelShaderVersion >= SysD3d9PsVersion(1, 4))
        flags |= DX9_CAPS_PS_1_4;
    if (caps.PixelShaderVersion >= SysD3d9PsVersion(2, 0))
        flags |= DX9_CAPS_PS_2_0;
    if (caps.VertexShaderVersion >= SysD3d9VsVersion(1, 1))
        flags |= DX9_CAPS_VS_1_1;
    // Conditional support is enough here; without it, the adapter must be free of the power-of-two
    // restriction.
    if ((caps.TextureCaps & SYS_D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || !(caps.TextureCaps & SYS_D3DPTEXTURECAPS_POW2))
        flags |= DX9_CAPS_NONPOW2;

    // Replaces what the caps say about vertex processing, so even an adapter without vertex
    // shaders or hardware T&L gets both flags. It stands before the pixel shader test, which can
    // still take the vertex shader flag away.
    if (desc.compatFlags & COMPAT_SOFTWARE_VERTEX_SHADERS) {
        ASSERT_MSG(desc.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
                   "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
        desc.vsVersion = SysD3d9VsVersion(1, 1);
        flags |= DX9_CAPS_VS_1_1 | DX9_CAPS_HARDWARE_TNL;
    }

    // Vertex shaders are only used with pixel shaders.
    if (!(flags & DX9_CAPS_PS_1_1))
        flags &= ~DX9_CAPS_VS_1_1;
    // Comes after the test above, so COMPAT_NO_PS_1_1 by itself does not turn vertex shaders off;
    // that takes COMPAT_NO_VERTEX_SHADERS.
    if (desc.compatFlags & COMPAT_NO_PS_1_1)
        flags &= ~DX9_CAPS_PS_1_1;
    if (desc.compatFlags & COMPAT_NO_VERTEX_SHADERS)
        flags &= ~DX9_CAPS_VS_1_1;

    // Decided once nothing below can clear DX9_CAPS_VS_1_1 any more. Reported constants of 64
    // become 96 and 8192 become 256; without vertex shaders both limits keep their 0 from the
    // initialisation.
    if (flags & DX9_CAPS_VS_1_1) {
        flags |= DX9_CAPS_VS_USABLE;
        desc.vsLimit = VS_LIMIT;
        desc.vsConstants = std::clamp(caps.MaxVertexShaderConst, VS_CONSTANTS_MIN, VS_CONSTANTS_MAX);
    }

    if (!(desc.compatFlags & COMPAT_NO_MULTISAMPLE)) {
        static constexpr uint32_t SAMPLES[][2] = {{2, DX9_CAPS_MULTISAMPLE_2},
                                                  {3, DX9_CAPS_MULTISAMPLE_3},
                                                  {4, DX9_CAPS_MULTISAMPLE_4},
                                                  {8, DX9_CAPS_MULTISAMPLE_8}};
        for (const auto& samples : SAMPLES)
            if (!SysD3d9Failed(d3d->CheckDeviceMultiSampleType(adapter, deviceType, SYS_D3DFMT_X8R8G8B8, false,
                                                               samples[0], nullptr)))
                flags |= samples[1];
        uint32_t qualities = 0;
        const uint32_t fewSamples = DX9_CAPS_MULTISAMPLE_2 | DX9_CAPS_MULTISAMPLE_3 | DX9_CAPS_MULTISAMPLE_4;
        // The fallback for adapters that offer none of 2, 3 or 4 samples by count; 8 samples alone
        // do not prevent it. The flags then stand for quality levels: an NVIDIA adapter with 2
        // qualities gets 2, 3 and 4, another vendor's with 1 quality gets 2 and 4, and 0 qualities
        // still give 2.
        if (!(flags & fewSamples) &&
            !SysD3d9Failed(d3d->CheckDeviceMultiSampleType(adapter, deviceType, SYS_D3DFMT_X8R8G8B8, false,
                                                           SYS_D3DMULTISAMPLE_NONMASKABLE, &qualities))) {
            flags |= DX9_CAPS_MULTISAMPLE_2;
            desc.qualityMultisample = 1;
            const bool nvidia = desc.vendorId == DX9_VENDOR_NVIDIA;
            std::copy_n(nvidia ? NVIDIA_QUALITY : OTHER_QUALITY, DX9_AA_LEVELS, desc.qualityTable);
            if (nvidia) {
                if (qualities >= 1)
                    flags |= DX9_CAPS_MULTISAMPLE_3;
                if (qualities >= 2)
                    flags |= DX9_CAPS_MULTISAMPLE_4;
            } else if (qualities >= 1) {
                flags |= DX9_CAPS_MULTISAMPLE_4;
            }
        }
    }

    desc.caps = flags;
    s_devices.push_back(desc);
    return true;
}

// Lets a command leave out any output: a null pointer is skipped.
template <class T>
void Put(const DdiPointer<T>& pointer, T value) {
    if (T* out = pointer.Get())
        *out = value;
}

}  // namespace

void Dx9EnumBuild(SysD3d9* d3d) {
    // The measured video memory is kept, so a rebuilt list reports the same amount without asking
    // again.
    s_devices.clear();
    const uint32_t count = d3d->GetAdapterCount();
    for (uint32_t adapter = 0; adapter < count; ++adapter)
        Describe(d3d, adapter, DX9_DEVTYPE_HARDWARE);
}

// Swapping with an empty vector also gives the storage back, which clear() would not do.
void Dx9EnumFree() { std::vector<Dx9DeviceDesc>().swap(s_devices); }

uint32_t Dx9EnumCount() { return uint32_t(s_devices.size()); }

uint32_t Dx9EnumCopyDesc(uint32_t index, Dx9DeviceDesc* dest) {
    if (index >= s_devices.size())
        return 0;
    *dest = s_devices[index];
    return 1;
}

uint32_t Dx9EnumDescribeAdapter(const DdiCmdEnumAdapter& cmd) {
    // Comes before the list is consulted, because the list is filled when Direct3D is loaded. A
    // missing Direct3D is therefore reported ahead of a bad index.
    SysD3d9* d3d = Dx9D3dGet();
    if (!d3d)
        return DDI_RESULT_NO_D3D;
    if (cmd.adapter >= s_devices.size())
        return DDI_RESULT_NO_DEVICE;
    const Dx9DeviceDesc& desc = s_devices[cmd.adapter];
    // The identifier is fetched only if the caller gave both a buffer and a size for the name, so
    // a command without them cannot fail in DX9_CHECK.
    if (char16_t* name = cmd.name.Get(); name && cmd.nameChars) {
        SysD3d9AdapterIdentifier id{};
        DX9_CHECK(d3d->GetAdapterIdentifier(desc.adapter, 0, &id));
        // One byte longer than the source and zeroed, so a description that fills its whole field
        // is still terminated.
        char description[sizeof id.Description + 1] = {};
        std::copy_n(id.Description, sizeof id.Description, description);
        StrFromUtf8(name, description, cmd.nameChars);
    }
    Put(cmd.capsFlags, desc.caps);
    Put(cmd.videoMemory, Dx9VideoMemory32(desc.videoMemory));
    return DDI_RESULT_OK;
}

uint32_t Dx9EnumDescribeMode(const DdiCmdEnumMode& cmd) {
    SysD3d9* d3d = Dx9D3dGet();
    if (!d3d)
        return DDI_RESULT_NO_D3D;
    if (cmd.adapter >= s_devices.size())
        return DDI_RESULT_NO_DEVICE;
    // The command carries a list position, while Direct3D wants the ordinal, which differs once an
    // adapter was left out.
    const uint32_t adapter = s_devices[cmd.adapter].adapter;
    if (cmd.mode >= d3d->GetAdapterModeCount(adapter, SYS_D3DFMT_X8R8G8B8))
        return DDI_RESULT_BAD_MODE;
    SysD3d9DisplayMode mode{};
    DX9_CHECK(d3d->EnumAdapterModes(adapter, SYS_D3DFMT_X8R8G8B8, cmd.mode, &mode));
    Put(cmd.width, mode.Width);
    Put(cmd.height, mode.Height);
    Put(cmd.colorBits, DisplayBits(mode.Format));
    Put(cmd.refreshRate, mode.RefreshRate);
    return DDI_RESULT_OK;
}

// 4096 MB is 2^32 bytes, which a plain cast would turn into 0.
uint32_t Dx9VideoMemory32(uint64_t bytes) { return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes); }

uint64_t Dx9EnumParseLeadingNumber(const char16_t* text) {
    while (*text == u' ' || *text == u'\t')
        ++text;
    if (*text == u'+')
        ++text;
    uint32_t base = 10;
    // The prefix counts only with a hexadecimal digit after it. A bare "0x" is taken as octal
    // instead, reads the 0 and stops at the x. The tests run left to right, so nothing past the
    // terminator is read.
    if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') &&
        ((text[2] >= u'0' && text[2] <= u'9') || (text[2] >= u'a' && text[2] <= u'f') ||
         (text[2] >= u'A' && text[2] <= u'F'))) {
        base = 16;
        text += 2;
    } else if (text[0] == u'0') {
        base = 8;
    }
    uint64_t value = 0;
    for (;; ++text) {
        uint32_t digit;
        if (*text >= u'0' && *text <= u'9')
            digit = uint32_t(*text - u'0');
        else if (*text >= u'a' && *text <= u'f')
            digit = uint32_t(*text - u'a' + 10);
        else if (*text >= u'A' && *text <= u'F')
            digit = uint32_t(*text - u'A' + 10);
        else
            break;
        // A digit too large for the base ends the number like any other character: "08" gives 0,
        // and "12a" gives 12.
        if (digit >= base)
            break;
        // Tested before multiplying, as the product itself could wrap: value * base + digit fits
        // exactly when value is at most (UINT64_MAX - digit) / base.
        if (value > (UINT64_MAX - digit) / base)
            return UINT64_MAX;
        value = value * base + digit;
    }
    return value;
}

// Descriptions already in the list keep their amount; the next Describe measures again.
void Dx9EnumForgetVideoMemory() { s_videoMemory = -1; }
