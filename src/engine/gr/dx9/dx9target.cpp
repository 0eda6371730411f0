// Textures as surfaces: render targets with their depth buffers, the back
// buffer copied into a texture, and render targets read back.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9texture.h"
#include "engine/gr/dx9/dx9texture_internal.h"

#include <algorithm>
#include <cstring>

namespace {

// A packet is plain bytes with no promised alignment for P, so the record is copied out instead of
// being read through a cast pointer.
template <class P>
P Read(const uint8_t* packet) {
    P record;
    std::memcpy(static_cast<void*>(&record), packet, sizeof record);
    return record;
}

// The system-memory twin a render target is read back into.
bool MakeStaging(Dx9Context* context, Dx9Texture* texture) {
    // Made once and then reused for later read-backs, until Dx9TextureReleaseDefaultPool or the
    // end of the texture drops it.
    if (texture->staging)
        return true;
    SysD3d9SurfaceDesc desc{};
    // GetRenderTargetData needs both surfaces to agree in size and format, so the format is asked
    // of the real level 0 and not worked out again from the GR format.
    texture->texture2d->GetLevelDesc(0, &desc);
    if (context->device->CreateTexture(texture->width, texture->height, 1, 0, desc.Format, SYS_D3DPOOL_SYSTEMMEM,
                                       &texture->staging, nullptr) < 0) {
        texture->staging = nullptr;
        return false;
    }
    return true;
}

// The private depth buffer, at least width x height; 0 or 8.
uint32_t PrivateDepth(Dx9Context* context, Dx9Textures* t, uint32_t width, uint32_t height) {
    // The buffer only ever grows, each side on its own. With 1024x512 held and 512x1024 asked for,
    // the height test fails and the two max calls below give 1024x1024, which serves both sizes
    // from then on.
    if (t->privateDepth && t->privateDepthWidth >= width && t->privateDepthHeight >= height)
        return DDI_RESULT_OK;
    width = std::max(width, t->privateDepthWidth);
    height = std::max(height, t->privateDepthHeight);
    // The old buffer goes before the new one is made, so the two never need video memory together.
    // Zeroing the sizes as well means that after a failure the next call starts from the size it
    // is asked for.
    if (t->privateDepth) {
        t->privateDepth->Release();
        t->privateDepth = nullptr;
    }
    t->privateDepthWidth = t->privateDepthHeight = 0;
    // Managed textures keep a system-memory copy, so pushing them out of video memory makes room
    // at the cost of a later reload.
    context->device->EvictManagedResources();
    const SysHResult made = context->device->CreateDepthStencilSurface(width, height, context->depthFormat, 0, 0,
                                                                       false, &t->privateDepth, nullptr);
    // Running out of video memory is an expected answer that goes back to the caller; other
    // failures are left to DX9_CHECK.
    if (made == SYS_D3DERR_OUTOFVIDEOMEMORY) {
        t->privateDepth = nullptr;
        return DDI_RESULT_OUT_OF_VIDMEM;
    }
    DX9_CHECK(made);
    t->privateDepthWidth = width;
    t->privateDepthHeight = height;
    return DDI_RESULT_OK;
}

}  // namespace

// Hands out level 0 of a texture, or with readBack on a render target a system-memory copy of it.
// On success the caller owns one reference and must release it; on a failure code *surface stays
// null. Format and size are filled in before the checks, so they are set even when the call is
// refused. The texture is created here if the id has not been used yet.
uint32_t Dx9TextureSurface(Dx9Context* context, uint32_t textureId, bool readBack, bool renderTargetOnly,
                           uint32_t* grFormat, uint32_t* width, uint32_t* height, SysD3d9Surface** surface) {
    *surface = nullptr;
    Dx9Texture* texture = Dx9TextureGetOrCreate(context, textureId);
    *grFormat = texture->format;
    *width = texture->width;
    *height = texture->height;
    const bool target = texture->flags & DX9_TEX_RENDER_TARGET;
    if (renderTargetOnly && !target)
        return DDI_RESULT_UNSUPPORTED;
    // An entry can exist without a Direct3D object when its creation failed, and that is reported
    // as a lack of video memory.
    if (!texture->Base())
        return DDI_RESULT_OUT_OF_VIDMEM;
    ASSERT_MSG(texture->type == DX9_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    SysD3d9Surface* level0 = nullptr;
    DX9_CHECK(texture->texture2d->GetSurfaceLevel(0, &level0));
    // Only a render target needs the copy; for other textures readBack changes nothing and level 0
    // itself is returned.
    if (!readBack || !target) {
        *surface = level0;
        return DDI_RESULT_OK;
    }
    if (!MakeStaging(context, texture)) {
        level0->Release();
        return DDI_RESULT_OUT_OF_VIDMEM;
    }
    SysD3d9Surface* copy = nullptr;
    DX9_CHECK(texture->staging->GetSurfaceLevel(0, &copy));
    // The pixels are in the staging surface once this succeeds, so level 0 is given back at once,
    // before the result is looked at.
    const SysHResult read = context->device->GetRenderTargetData(level0, copy);
    level0->Release();
    if (read < 0) {
        copy->Release();
        // A driver error is also noted in driverError, so the context remembers it after this
        // command has returned.
        if (read == SYS_D3DERR_DRIVERINTERNALERROR) {
            context->driverError = 1;
            return DDI_RESULT_REFUSED;
        }
        if (read == SYS_D3DERR_DEVICELOST)
            return DDI_RESULT_LOST;
        if (read == SYS_D3DERR_NOTAVAILABLE)
            return DDI_RESULT_UNSUPPORTED;
        DX9_CHECK(read);
    }
    *surface = copy;
    return DDI_RESULT_OK;
}

// Copies the whole back buffer into a texture of exactly the same size. The back buffer must be
// the current target, which the assertion on devRenderTarget holds callers to.
uint32_t Dx9CmdCopyToTexture(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdCopyToTexture>(packet);
    if (context->devLost || !context->device)
        return DDI_RESULT_LOST;
    Dx9DeviceEndScene(context);
    ASSERT_MSG(context->devRenderTarget == DDI_INVALID_ID, "context->devRenderTarget == DDI_INVALID_ID");
    SysD3d9Surface* back = nullptr;
    if (context->device->GetBackBuffer(0, 0, SYS_D3DBACKBUFFER_TYPE_MONO, &back) < 0 || !back)
        return DDI_RESULT_LOST;
    uint32_t format = 0, width = 0, height = 0;
    SysD3d9Surface* dest = nullptr;
    // The return code can be ignored: dest stays null on every failure, and the command then
    // answers DDI_RESULT_UNSUPPORTED.
    Dx9TextureSurface(context, cmd.textureId, false, false, &format, &width, &height, &dest);
    uint32_t result = DDI_RESULT_UNSUPPORTED;
    SysD3d9SurfaceDesc backDesc{};
    back->GetDesc(&backDesc);
    // With null rectangles StretchRect would scale to fit, so the sizes must be equal. A 1024x1024
    // texture under a 1280x720 back buffer is turned down.
    if (dest && width == backDesc.Width && height == backDesc.Height) {
        const SysHResult copied = context->device->StretchRect(back, nullptr, dest, nullptr, SYS_D3DTEXF_NONE);
        // A lost device is an ordinary outcome, so it is sorted out before DX9_CHECK sees the
        // result.
        if (copied == SYS_D3DERR_DEVICELOST) {
            result = DDI_RESULT_LOST;
        } else {
            if (copied < 0) {
                SysD3d9SurfaceDesc destDesc{};
                dest->GetDesc(&destDesc);
                LogMsg(LOG_SEVERITY_ERROR, "Failed to copy %u to %u.\n", backDesc.Format, destDesc.Format);
            }
            DX9_CHECK(copied);
            result = DDI_RESULT_OK;
        }
    }
    if (dest)
        dest->Release();
    back->Release();
    return result;
}

// Binds either the device's own surfaces, for DDI_INVALID_ID, or a render target texture with a
// fitting depth buffer. devRenderTarget changes only after both colour and depth are bound, so an
// early return leaves it as it was.
uint32_t Dx9CmdSetRenderTarget(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdSetRenderTarget>(packet);
    ASSERT_MSG(context->device, "context->device");
    if (context->devLost)
        return DDI_RESULT_LOST;
    Dx9Textures* t = Dx9TexturesOf(context);
    SysD3d9Device* device = context->device;
    // The device's own surfaces are taken while they are bound, so that
    // they can be bound again.
    if (context->devRenderTarget == DDI_INVALID_ID) {
        if (!t->backBuffer)
            DX9_CHECK(device->GetBackBuffer(0, 0, SYS_D3DBACKBUFFER_TYPE_MONO, &t->backBuffer));
        // A device without a depth buffer leaves this null, and binding null later simply means no
        // depth surface.
        if (!t->defaultDepth && device->GetDepthStencilSurface(&t->defaultDepth) < 0)
            t->defaultDepth = nullptr;
    }

    if (cmd.textureId == DDI_INVALID_ID) {
        context->depthDisabled = 0;
        const SysHResult set = device->SetRenderTarget(0, t->backBuffer);
        if (set == SYS_D3DERR_DRIVERINTERNALERROR) {
            context->driverError = 1;
            return DDI_RESULT_REFUSED;
        }
        DX9_CHECK(set);
        DX9_CHECK(device->SetDepthStencilSurface(t->defaultDepth));
        context->devRenderTarget = DDI_INVALID_ID;
        // SetRenderTarget resets the Direct3D viewport to the full target, so the context's own
        // viewport has to be applied again.
        Dx9DeviceApplyViewport(context);
        return DDI_RESULT_OK;
    }

    uint32_t format = 0, width = 0, height = 0;
    SysD3d9Surface* surface = nullptr;
    // Asking for render targets only turns away an ordinary texture before any device state has
    // changed.
    if (const uint32_t result = Dx9TextureSurface(context, cmd.textureId, false, true, &format, &width, &height,
                                                  &surface))
        return result;
    // This follows the command alone: COMPAT_RENDER_TARGET_DEPTH can still bind a depth surface
    // below while depth stays marked as disabled.
    context->depthDisabled = !cmd.useDepth;
    SysD3d9Surface* depth = nullptr;
    if (cmd.useDepth || (context->desc.compatFlags & COMPAT_RENDER_TARGET_DEPTH)) {
        // Direct3D 9 wants a depth surface at least as large as the target and with the same
        // multisampling. Under a 1280x720 back buffer a 512x512 target shares the default depth,
        // while 1024x1024 is too tall and takes the private one. A multisampled back buffer also
        // forces the private one, which is made without multisampling.
        if (width > context->backBufferDesc.Width || height > context->backBufferDesc.Height ||
            context->multiSampleType) {
            if (const uint32_t result = PrivateDepth(context, t, width, height)) {
                surface->Release();
                return result;
            }
            depth = t->privateDepth;
        } else {
            depth = t->defaultDepth;
        }
    }
    const SysHResult set = device->SetRenderTarget(0, surface);
    // The device holds its own reference to a bound target, so ours is dropped whether or not the
    // call succeeded.
    surface->Release();
    if (set == SYS_D3DERR_DRIVERINTERNALERROR) {
        context->driverError = 1;
        return DDI_RESULT_REFUSED;
    }
    DX9_CHECK(set);
    DX9_CHECK(device->SetDepthStencilSurface(depth));
    context->devRenderTarget = cmd.textureId;
    return DDI_RESULT_OK;
}
