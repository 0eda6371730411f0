// The Direct3D object: adapters, modes, caps and format answers from the
// configuration, and device creation.
#include "sys/d3d9/d3d9_device.h"

#include "core/error/error.h"

#include <cstring>

namespace d3d9 {

// Answers questions about adapters, modes and formats from the configuration, and creates devices
// after checking the request against that same data. The calls that return a result code,
// CheckPresent aside, share one shape: TakeFault may set r, each later check runs only while r is
// still 0, and Log records the outcome and hands r back. The first failure therefore decides the
// result, and a scripted fault skips the real work. Adapter and Accepts are the lookups the others
// build on. SysDirect3DCreate9 makes the object, which deletes itself when its last reference
// goes.
Object::Object(const SysD3d9Backend* backend) : m_backend(backend), m_config(SysD3d9GetConfig()) {
    for (uint32_t i = 0; i < m_config.adapterCount; ++i) {
        m_config.adapters[i].caps.AdapterOrdinal = i;
        m_config.adapters[i].caps.DeviceType = SYS_D3DDEVTYPE_HAL;
    }
}

uint32_t Object::AddRef() {
    Log(SYS_D3D9_CALL_AddRef, this, SYS_D3D_OK, {});
    return ++m_refs;
}

uint32_t Object::Release() {
    // With no reference left, the decrement below would wrap to a huge count and the object would
    // never be deleted.
    ASSERT(m_refs);
    // Logging comes before the decrement because the object may be gone after it; left is a local
    // for the same reason.
    Log(SYS_D3D9_CALL_Release, this, SYS_D3D_OK, {});
    const uint32_t left = --m_refs;
    if (!left)
        delete this;
    return left;
}

// Gives null for an index past the configured adapters, so callers must test the result before
// using it.
const SysD3d9AdapterConfig* Object::Adapter(uint32_t adapter) const {
    return adapter < m_config.adapterCount ? &m_config.adapters[adapter] : nullptr;
}

// A linear search that stops at SYS_D3D9_MAX_FORMATS even if the configured count is larger. An
// empty list accepts nothing.
bool Object::Accepts(const uint32_t* list, uint32_t count, uint32_t format) const {
    for (uint32_t i = 0; i < count && i < SYS_D3D9_MAX_FORMATS; ++i)
        if (list[i] == format)
            return true;
    return false;
}

uint32_t Object::GetAdapterCount() {
    Log(SYS_D3D9_CALL_GetAdapterCount, this, SYS_D3D_OK, {});
    return m_config.adapterCount;
}

SysHResult Object::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, SysD3d9AdapterIdentifier* id) {
    // The argument list is built once, so TakeFault and Log see the same values. flags is only
    // logged and does not change the answer.
    const Args args = {adapter, Arg::Hex(flags)};
    SysHResult r = TakeFault(SYS_D3D9_CALL_GetAdapterIdentifier, args);
    const SysD3d9AdapterConfig* a = Adapter(adapter);
    if (!r && (!a || !id))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r)
        *id = a->identifier;
    return Log(SYS_D3D9_CALL_GetAdapterIdentifier, this, r, args);
}

// Returns a count rather than a result code, so a bad adapter simply has 0 modes and the call is
// still logged as OK.
uint32_t Object::GetAdapterModeCount(uint32_t adapter, uint32_t format) {
    const SysD3d9AdapterConfig* a = Adapter(adapter);
    uint32_t n = 0;
    if (a)
        for (uint32_t i = 0; i < a->modeCount && i < SYS_D3D9_MAX_MODES; ++i)
            n += a->modes[i].Format == format;
    Log(SYS_D3D9_CALL_GetAdapterModeCount, this, SYS_D3D_OK, {adapter, format});
    return n;
}

// mode is an index among the modes of the given format, not into the whole list.
// GetAdapterModeCount applies the same filter, so the valid indices run from 0 to its count less
// one.
SysHResult Object::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, SysD3d9DisplayMode* out) {
    const Args args = {adapter, format, mode};
    SysHResult r = TakeFault(SYS_D3D9_CALL_EnumAdapterModes, args);
    const SysD3d9AdapterConfig* a = Adapter(adapter);
    if (!r && (!a || !out))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r) {
        // Assumes failure, so running out of modes before reaching the wanted one leaves
        // INVALIDCALL.
        r = SYS_D3DERR_INVALIDCALL;
        uint32_t n = 0;
        // n rises only on a format match, because && skips n++ otherwise. With formats X, Y, X and
        // mode 1 of X, entry 0 makes n 1, entry 1 is passed over and entry 2 is returned.
        for (uint32_t i = 0; i < a->modeCount && i < SYS_D3D9_MAX_MODES; ++i)
            if (a->modes[i].Format == format && n++ == mode) {
                *out = a->modes[i];
                r = SYS_D3D_OK;
                break;
            }
    }
    return Log(SYS_D3D9_CALL_EnumAdapterModes, this, r, args);
}

SysHResult Object::GetAdapterDisplayMode(uint32_t adapter, SysD3d9DisplayMode* mode) {
    const Args args = {adapter};
    SysHResult r = TakeFault(SYS_D3D9_CALL_GetAdapterDisplayMode, args);
    const SysD3d9AdapterConfig* a = Adapter(adapter);
    if (!r && (!a || !mode))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r)
        *mode = a->displayMode;
    return Log(SYS_D3D9_CALL_GetAdapterDisplayMode, this, r, args);
}

SysHResult Object::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, SysD3d9Caps* caps) {
    const Args args = {adapter, deviceType};
    SysHResult r = TakeFault(SYS_D3D9_CALL_ObjectGetDeviceCaps, args);
    const SysD3d9AdapterConfig* a = Adapter(adapter);
    // Bad arguments are tested before the device type, so a call wrong in both ways reports
    // INVALIDCALL, not NOTAVAILABLE.
    if (!r && (!a || !caps))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r && deviceType != SYS_D3DDEVTYPE_HAL)
        r = SYS_D3DERR_NOTAVAILABLE;
    if (!r)
        *caps = a->caps;
    return Log(SYS_D3D9_CALL_ObjectGetDeviceCaps, this, r, args);
}

// Usage picks the list to search, and the resource type matters only when neither depth nor render
// target usage is set. adapterFormat is logged but has no part in the answer.
SysHResult Object::CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                                     uint32_t resourceType, uint32_t format) {
    const Args args = {adapter, deviceType, adapterFormat, Arg::Hex(usage), resourceType, format};
    SysHResult r = TakeFault(SYS_D3D9_CALL_CheckDeviceFormat, args);
    const SysD3d9AdapterConfig* a = Adapter(adapter);
    if (!r && !a)
        r = SYS_D3DERR_INVALIDCALL;
    if (!r && deviceType != SYS_D3DDEVTYPE_HAL)
        r = SYS_D3DERR_NOTAVAILABLE;
    if (!r) {
        bool ok;
        // Depth usage is tested first, so it wins if both usage bits are set. A plain surface may
        // use either a texture or a render target format, while other resources need a texture
        // format.
        if (usage & SYS_D3DUSAGE_DEPTHSTENCIL)
            ok = Accepts(a->depthFormats, a->depthFormatCount, format);
        else if (usage & SYS_D3DUSAGE_RENDERTARGET)
            ok = Accepts(a->renderTargetFormats, a->renderTargetFormatCount, format);
        else if (resourceType == SYS_D3DRTYPE_SURFACE)
            ok = Accepts(a->textureFormats, a->textureFormatCount, format) ||
                 Accepts(a->renderTargetFormats, a->renderTargetFormatCount, format);
        else
            ok = Accepts(a->textureFormats, a->textureFormatCount, format);
        // Block formats are textures only.
        if (ok && SysD3d9FormatIsBlock(format) && (usage & SYS_D3DUSAGE_RENDERTARGET))
            ok = false;
        r = ok ? SYS_D3D_OK : SYS_D3DERR_NOTAVAILABLE;
    }
    return Log(SYS_D3D9_CALL_CheckDeviceFormat, this, r, args);
}

SysHResult Object::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format, bool windowed,
                                              uint32_t type, uint32_t* qualityLevels) {
    const Args args = {adapter, deviceType, format, windowed, type};
    // Cleared before any check, so a caller reads 0 levels after every kind of failure. The
    // pointer is optional.
    if (qualityLevels)
        *qualityLevels = 0;
    SysHResult r = TakeFault(SYS_D3D9_CALL_CheckDeviceMultiSampleType, args);
    const SysD3d9AdapterConfig* a = Adapter(adapter);
    // The upper bound on type also keeps the shift by type further down in range.
    if (!r && (!a || type > SYS_D3DMULTISAMPLE_MAX))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r && deviceType != SYS_D3DDEVTYPE_HAL)
        r = SYS_D3DERR_NOTAVAILABLE;
    if (!r) {
        const bool formatOk = Accepts(a->renderTargetFormats, a->renderTargetFormatCount, format) ||
                              Accepts(a->depthFormats, a->depthFormatCount, format);
        // Bit number type of the mask says whether that type is offered: a mask of 0x14 offers
        // types 2 and 4. No multisampling needs no bit.
        const bool typeOk = type == SYS_D3DMULTISAMPLE_NONE || (a->multiSampleTypes >> type & 1);
        r = formatOk && typeOk ? SYS_D3D_OK : SYS_D3DERR_NOTAVAILABLE;
        // Only the non-maskable type has a configured number of qualities; the others report a
        // single level, so quality 0 is their one choice.
        if (!r && qualityLevels)
            *qualityLevels = type == SYS_D3DMULTISAMPLE_NONMASKABLE ? a->nonMaskableQualities : 1;
    }
    return Log(SYS_D3D9_CALL_CheckDeviceMultiSampleType, this, r, args);
}

SysHResult Object::CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                          uint32_t renderTargetFormat, uint32_t depthFormat) {
    const Args args = {adapter, deviceType, adapterFormat, renderTargetFormat, depthFormat};
    SysHResult r = TakeFault(SYS_D3D9_CALL_CheckDepthStencilMatch, args);
    const SysD3d9AdapterConfig* a = Adapter(adapter);
    if (!r && !a)
        r = SYS_D3DERR_INVALIDCALL;
    // The two formats are looked up separately, so a listed render target format matches every
    // listed depth format.
    if (!r)
        r = Accepts(a->renderTargetFormats, a->renderTargetFormatCount, renderTargetFormat) &&
                    Accepts(a->depthFormats, a->depthFormatCount, depthFormat)
                ? SYS_D3D_OK
                : SYS_D3DERR_NOTAVAILABLE;
    return Log(SYS_D3D9_CALL_CheckDepthStencilMatch, this, r, args);
}

// Checks presentation parameters against an adapter that must exist, since a is used without a
// null test; CreateDevice makes sure of that first. Requests that are wrong in themselves go
// through MisuseRefused, while those the adapter merely does not offer return NOTAVAILABLE without
// a report.
SysHResult Object::CheckPresent(uint32_t adapter, const SysD3d9PresentParameters& p) {
    const SysD3d9AdapterConfig* a = Adapter(adapter);
    if (p.SwapEffect < SYS_D3DSWAPEFFECT_DISCARD || p.SwapEffect > SYS_D3DSWAPEFFECT_COPY)
        return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "swap effect %u", p.SwapEffect);
    if (p.BackBufferCount > 3)
        return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "%u back buffers", p.BackBufferCount);
    if (p.MultiSampleType != SYS_D3DMULTISAMPLE_NONE) {
        if (p.SwapEffect != SYS_D3DSWAPEFFECT_DISCARD)
            return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "multisampling needs the discard swap effect");
        if (p.MultiSampleType > SYS_D3DMULTISAMPLE_MAX || !(a->multiSampleTypes >> p.MultiSampleType & 1))
            return SYS_D3DERR_NOTAVAILABLE;
        // Quality counts from 0, so the number of levels is itself out of range: with 4 qualities,
        // 3 passes and 4 is refused. Types other than non-maskable accept only 0.
        const uint32_t qualities = p.MultiSampleType == SYS_D3DMULTISAMPLE_NONMASKABLE ? a->nonMaskableQualities : 1;
        if (p.MultiSampleQuality >= qualities)
            return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "multisample quality %u of %u", p.MultiSampleQuality,
                                 qualities);
    }
    // An unknown back buffer format in a window stands for the desktop's format. Full screen gets
    // no such replacement, so the format given has to be in the list itself.
    const uint32_t format = p.Windowed && p.BackBufferFormat == SYS_D3DFMT_UNKNOWN ? a->displayMode.Format
                                                                                    : p.BackBufferFormat;
    if (!Accepts(a->renderTargetFormats, a->renderTargetFormatCount, format))
        return SYS_D3DERR_NOTAVAILABLE;
    if (p.EnableAutoDepthStencil && !Accepts(a->depthFormats, a->depthFormatCount, p.AutoDepthStencilFormat))
        return SYS_D3DERR_NOTAVAILABLE;
    // Full screen must match the width and height of a configured mode; the mode's format is not
    // compared. A window's size is not checked here.
    if (!p.Windowed) {
        bool listed = false;
        for (uint32_t i = 0; i < a->modeCount && i < SYS_D3D9_MAX_MODES; ++i)
            listed |= a->modes[i].Width == p.BackBufferWidth && a->modes[i].Height == p.BackBufferHeight;
        if (!listed)
            return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "full-screen size %ux%u is no mode", p.BackBufferWidth,
                                 p.BackBufferHeight);
    }
    return SYS_D3D_OK;
}

SysHResult Object::CreateDevice(uint32_t adapter, uint32_t deviceType, SysD3d9Window focusWindow,
                                uint32_t behaviorFlags, SysD3d9PresentParameters* params, SysD3d9Device** device) {
    (void)focusWindow;
    // Working from a local copy lets the arguments be logged even when params is null, as zeros.
    // It also keeps the log at what was asked for, although *params is overwritten on success.
    const SysD3d9PresentParameters p = params ? *params : SysD3d9PresentParameters{};
    const Args args = {adapter,
                       deviceType,
                       Arg::Hex(behaviorFlags),
                       p.BackBufferWidth,
                       p.BackBufferHeight,
                       p.BackBufferFormat,
                       p.EnableAutoDepthStencil ? p.AutoDepthStencilFormat : 0u,
                       p.MultiSampleType,
                       p.Windowed,
                       Arg::Hex(p.PresentationInterval)};
    // Done ahead of the fault and the checks, so a failed call leaves the caller with null, not a
    // stale pointer.
    if (device)
        *device = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_CreateDevice, args);
    const SysD3d9AdapterConfig* a = Adapter(adapter);
    if (!r && (!a || !params || !device))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r && deviceType != SYS_D3DDEVTYPE_HAL)
        r = SYS_D3DERR_NOTAVAILABLE;
    if (!r) {
        const uint32_t processing = behaviorFlags & (SYS_D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                                     SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                                     SYS_D3DCREATE_MIXED_VERTEXPROCESSING);
        // Equality with one of the three flags means exactly one is set; none, or two together, is
        // refused.
        if (processing != SYS_D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            processing != SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING && processing != SYS_D3DCREATE_MIXED_VERTEXPROCESSING)
            r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "behaviour 0x%x names no one vertex processing",
                              behaviorFlags);
        else if (processing != SYS_D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
                 !(a->caps.DevCaps & SYS_D3DDEVCAPS_HWTRANSFORMANDLIGHT))
            r = SYS_D3DERR_NOTAVAILABLE;
        else if ((behaviorFlags & SYS_D3DCREATE_PUREDEVICE) &&
                 (processing != SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING ||
                  !(a->caps.DevCaps & SYS_D3DDEVCAPS_PUREDEVICE)))
            r = SYS_D3DERR_NOTAVAILABLE;
    }
    // Runs only once the adapter and params are known to be there, as CheckPresent relies on the
    // first and p is all zeros without the second.
    if (!r)
        r = CheckPresent(adapter, p);
    if (!r) {
        // The device is handed out only after Start succeeds. If Start fails, Release gives up the
        // new device, *device stays null and *params stays as the caller wrote it. On success
        // *params receives the device's own parameters.
        Device* made = new Device(this, adapter, behaviorFlags);
        r = made->Start(p);
        if (r) {
            made->Release();
        } else {
            *device = made;
            *params = made->m_params;
        }
    }
    return Log(SYS_D3D9_CALL_CreateDevice, this, r, args);
}

}   // namespace d3d9

SysD3d9* SysDirect3DCreate9(uint32_t sdkVersion) {
    SysD3d9* object = nullptr;
    // A wrong SDK version is turned down before TakeFault is asked, so the fault script does not
    // see that call. Either way the caller gets null and the log gets NOTAVAILABLE.
    if (sdkVersion == SYS_D3D_SDK_VERSION && !d3d9::TakeFault(SYS_D3D9_CALL_Direct3DCreate9, {sdkVersion}))
        object = new d3d9::Object(&SysD3d9GetBackend());
    d3d9::Log(SYS_D3D9_CALL_Direct3DCreate9, nullptr, object ? SYS_D3D_OK : SYS_D3DERR_NOTAVAILABLE,
              {sdkVersion, d3d9::Arg(static_cast<const SysD3d9Unknown*>(object))});
    return object;
}
