/*
 * Keeps the Direct3D 9 textures that stand behind texture ids. A lookup that misses creates the
 * entry: the front-end accessors give its description and candidate formats, the first one in the
 * support masks is taken, and the pixels are uploaded unless it is a render target.
 * Dx9TextureCheckFormats fills those masks and so has to run before textures are created. Binding
 * and preloading count a texture's bytes for the frame and move it to the recently used end of a
 * shared list. Around a device reset, Dx9TextureReleaseDefaultPool drops what cannot survive and
 * Dx9TextureRestore makes it again.
 */
#include "engine/gr/dx9/dx9texture.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9enum.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/dx9/dx9texture_internal.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The row's position is the GR format, so rows must not be reordered. Several GR formats may share
// one Direct3D format.
struct FormatEntry {
    // Zero marks a GR format with no Direct3D counterpart; Dx9TextureCheckFormats passes over it,
    // so it never gets into the support masks.
    uint32_t d3d;
    // Belongs to the GR format and not to d3d: SYS_D3DFMT_DXT5 is listed both with and without
    // alpha.
    bool alpha;
};

// By GR format.
constexpr FormatEntry FORMATS[DX9_GR_FORMAT_NONE] = {
    {SYS_D3DFMT_A8R8G8B8, true},  {SYS_D3DFMT_X8R8G8B8, false}, {SYS_D3DFMT_A4R4G4B4, true},
    {SYS_D3DFMT_A1R5G5B5, true},  {SYS_D3DFMT_R8G8B8, false},   {SYS_D3DFMT_R5G6B5, false},
    {SYS_D3DFMT_X1R5G5B5, false}, {SYS_D3DFMT_R32F, false},     {SYS_D3DFMT_A8L8, true},
    {SYS_D3DFMT_A4L4, true},      {0, false},                   {SYS_D3DFMT_L8, false},
    {SYS_D3DFMT_A8, true},        {0, false},                   {SYS_D3DFMT_V8U8, false},
    {SYS_D3DFMT_DXT1, true},      {SYS_D3DFMT_DXT2, true},      {SYS_D3DFMT_DXT3, true},
    {SYS_D3DFMT_DXT4, true},      {SYS_D3DFMT_DXT5, true},      {0, true},
    {SYS_D3DFMT_DXT5, false},     {SYS_D3DFMT_DXT5, false},
};

constexpr uint32_t PLACEHOLDER_EDGE = 4;

// Judged by bits per pixel alone, so it serves texture formats as well as the back buffer's
// format.
bool Is16BitDisplay(uint32_t d3dFormat) { return Dx9TextureFormatBits(d3dFormat) == 16; }

void SetDirty(const Dx9Context* context, uint32_t textureId) {
    // The accessor is optional; without it no one is told.
    if (const auto dirty = Dx9Access().IGrIdSetDirty)
        dirty(context->id, DDI_ID_TEXTURE, textureId);
}

// The first candidate the adapter takes for this texture, or
// DX9_GR_FORMAT_NONE.
uint32_t ChooseFormat(const Dx9Context* context, const Dx9Textures* t, uint32_t textureId, uint32_t flags,
                      uint32_t* bitsPerPixel) {
    // Candidates are taken in the front end's order, and the loop ends when the accessor returns
    // zero. *bitsPerPixel is written only on a match.
    const GrDdiAccessors& fe = Dx9Access();
    const bool target = flags & DX9_TEX_RENDER_TARGET;
    const uint32_t mask = target ? t->texSupportedRenderTargets : t->texSupportedTextures;
    uint32_t format = 0, bits = 0;
    for (uint32_t candidate = 0; fe.IGrTextureGetFormat(textureId, candidate, &format, &bits); ++candidate) {
        // A larger value would index past FORMATS and shift beyond the mask's formats.
        if (format >= DX9_GR_FORMAT_NONE)
            continue;
        if (format == GR_FORMAT_DXT1 && (flags & DX9_TEX_ALPHA) &&
            (context->desc.compatFlags & COMPAT_NO_DXT1_ALPHA))
            continue;
        // With this flag a 16-bit target is taken only beside a 16-bit back buffer; otherwise the
        // search goes on to the next candidate.
        if (target && (context->desc.compatFlags & COMPAT_16BIT_TARGETS_WITH_16BIT_BACK_BUFFER) &&
            Is16BitDisplay(FORMATS[format].d3d) && !Is16BitDisplay(context->backBufferDesc.Format))
            continue;
        // Bit n of the mask stands for GR format n, so format 5 is tested with 0x20.
        if (mask & (1u << format)) {
            *bitsPerPixel = bits;
            return format;
        }
    }
    return DX9_GR_FORMAT_NONE;
}

SysHResult CreateD3d(Dx9Context* context, Dx9Texture* texture, uint32_t d3dFormat, uint32_t usage) {
    SysD3d9Device* device = context->device;
    // Cube faces are square, so the width alone gives the edge and the height is not looked at.
    if (texture->type == DX9_TEXTURE_CUBE)
        return device->CreateCubeTexture(texture->width, texture->levels, usage, d3dFormat, texture->pool,
                                         &texture->cube, nullptr);
    return device->CreateTexture(texture->width, texture->height, texture->levels, usage, d3dFormat, texture->pool,
                                 &texture->texture2d, nullptr);
}

// Has the front end write its pixels, converted to the chosen format, straight into each locked
// level. This needs a texture that can be locked, which is why Create calls it only for textures
// that are not render targets.
void Upload(Dx9Texture* texture) {
    const GrDdiAccessors& fe = Dx9Access();
    const uint32_t faces = texture->type == DX9_TEXTURE_CUBE ? SYS_D3DCUBEMAP_FACES : 1;
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < texture->levels; ++level) {
            // Rows may be padded, so the pitch reported by the lock is passed on instead of one
            // computed from the width.
            SysD3d9LockedRect locked{};
            if (texture->cube) {
                DX9_CHECK(texture->cube->LockRect(face, level, &locked, nullptr, 0));
                fe.DdiTextureCubeBlt(texture->id, face, locked.pBits, texture->format, uint32_t(locked.Pitch), level);
                DX9_CHECK(texture->cube->UnlockRect(face, level));
            } else {
                DX9_CHECK(texture->texture2d->LockRect(level, &locked, nullptr, 0));
                fe.DdiTextureBlt(texture->id, locked.pBits, texture->format, uint32_t(locked.Pitch), level);
                DX9_CHECK(texture->texture2d->UnlockRect(level));
            }
        }
}

// Makes the entry for an id that has none yet. The entry is returned even when the device could
// not make the texture, so callers must test Base() before using it.
Dx9Texture* Create(Dx9Context* context, uint32_t textureId) {
    Dx9Textures* t = Dx9TexturesOf(context);
    // Ids index the array directly: id 40 in an array of 32 grows it to 41, with the gap filled by
    // null.
    if (textureId >= t->texArray.size())
        t->texArray.resize(size_t(textureId) + 1, nullptr);
    ASSERT_MSG(!t->texArray[textureId], "!context->texArray[textureId]");
    const GrDdiAccessors& fe = Dx9Access();

    auto* texture = new Dx9Texture{};
    texture->context = context;
    texture->id = textureId;
    // Infinity lets the first finite priority win in MarkUsed, whichever branch it goes through.
    // DX9_TEX_PRELOAD replaces it with 1 further down.
    texture->priority = std::numeric_limits<float>::infinity();
    texture->type = fe.IGrTextureGetType(textureId);
    fe.IGrTextureGetDesc(textureId, &texture->width, &texture->height, &texture->levels, &texture->flags);
    // Direct3D would read zero levels as a request for the full mip chain, while here it means a
    // single level.
    if (!texture->levels)
        texture->levels = 1;
    if (texture->type == DX9_TEXTURE_CUBE && !(context->desc.caps & DX9_CAPS_CUBE_MIP_FILTER))
        texture->levels = 1;

    uint32_t bits = 0;
    texture->format = ChooseFormat(context, t, textureId, texture->flags, &bits);
    const bool target = texture->flags & DX9_TEX_RENDER_TARGET;
    // A render target gets no silent placeholder: its first candidate and both masks are logged
    // before the assertion fires.
    if (target && texture->format == DX9_GR_FORMAT_NONE) {
        uint32_t own = DX9_GR_FORMAT_NONE;
        fe.IGrTextureGetFormat(textureId, 0, &own, &bits);
        LogMsg(LOG_SEVERITY_ERROR, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x", own,
               context->backBufferDesc.Format, t->texSupportedTextures, t->texSupportedRenderTargets,
               context->desc.caps);
        ASSERT_MSG(false, "context->texSupportedRenderTargets & (1 << m_format)");
    }

    const uint32_t d3dFormat = texture->format < DX9_GR_FORMAT_NONE ? FORMATS[texture->format].d3d : 0;
    // With no device neither branch runs, and the entry is kept without a Direct3D object.
    if (d3dFormat && context->device) {
        // Direct3D 9 allows render targets only in the default pool, which is lost with a reset.
        // Managed textures have a system-memory copy and live through it.
        texture->pool = target ? SYS_D3DPOOL_DEFAULT : SYS_D3DPOOL_MANAGED;
        const uint32_t usage = target ? SYS_D3DUSAGE_RENDERTARGET : 0;
        SysHResult made = CreateD3d(context, texture, d3dFormat, usage);
        // A render target gets a second try after video memory has been freed. The buffers are
        // given up as well, but only while drawInBatch is clear.
        if (made < 0 && target) {
            texture->texture2d = nullptr;
            texture->cube = nullptr;
            context->device->EvictManagedResources();
            if (!context->drawInBatch)
                Dx9BufferReleaseAll(context);
            made = CreateD3d(context, texture, d3dFormat, usage);
        }
        // Both pointers are cleared so that Base() answers null for a texture that was not made.
        if (made < 0) {
            texture->texture2d = nullptr;
            texture->cube = nullptr;
        }
        texture->bitsPerPixel = Dx9TextureFormatBits(d3dFormat);
    } else if (context->device) {
        // Nothing the adapter takes: a small placeholder stands in.
        texture->flags &= ~DX9_TEX_RENDER_TARGET;
        // DX9_GR_FORMAT_NONE marks the placeholder from here on; it keeps both Upload and
        // Dx9CmdTextureRegion from writing front-end pixels into it.
        texture->format = DX9_GR_FORMAT_NONE;
        texture->pool = SYS_D3DPOOL_MANAGED;
        // The entry now carries the placeholder's size, so its byte count and Dx9TextureGetInfo no
        // longer show what the front end asked for.
        texture->width = texture->height = PLACEHOLDER_EDGE;
        texture->levels = 1;
        if (CreateD3d(context, texture, SYS_D3DFMT_A4R4G4B4, 0) < 0) {
            texture->texture2d = nullptr;
            texture->cube = nullptr;
        }
        texture->bitsPerPixel = Dx9TextureFormatBits(SYS_D3DFMT_A4R4G4B4);
    }
    if (texture->flags & DX9_TEX_PRELOAD)
        texture->priority = 1;
    if (texture->Base()) {
        texture->lod = 0;
        Dx9TextureSetLod(t, texture, Dx9TextureInitialLod(t, texture));
    }

    // A render target gets its content by being drawn to, and a placeholder has no GR format to
    // convert into, so neither is uploaded.
    if (texture->Base() && texture->format != DX9_GR_FORMAT_NONE && !(texture->flags & DX9_TEX_RENDER_TARGET)) {
        Upload(texture);
        // The bits may be let go only now, after Upload has read them.
        if ((texture->flags & DX9_TEX_TRANSFER_DEVICE) && fe.IGrTextureReleaseBits)
            fe.IGrTextureReleaseBits(textureId);
    }

    // Computed last because it depends on the lod set above, and on the placeholder's size where
    // one was made.
    texture->bytes = Dx9TextureBytes(texture->width, texture->height, texture->bitsPerPixel, texture->levels,
                                     texture->lod);
    t->texArray[textureId] = texture;
    t->list.Link(texture, LIST_LINK_BEFORE);
    SetDirty(context, textureId);
    return texture;
}

// Frees the entry and its Direct3D objects but leaves the bound table alone, so a caller whose
// stages may still name the id must clear them first. There is no unlink here: deleting the entry
// has to take it off the list, since Dx9TextureDestroyAll loops until the list is empty.
void Destroy(Dx9Textures* t, Dx9Texture* texture) {
    // aboveBase counts textures whose lod is above baseLod, so this one has to leave the count;
    // the second test keeps it from going below zero.
    if (texture->lod > t->baseLod && t->aboveBase)
        --t->aboveBase;
    if (SysD3d9BaseTexture* base = texture->Base())
        base->Release();
    if (texture->staging)
        texture->staging->Release();
    t->texArray[texture->id] = nullptr;
    delete texture;
}

// First use in this frame counts its bytes; the list keeps the most
// recently used last.
void MarkUsed(Dx9Context* context, Dx9Textures* t, Dx9Texture* texture, const float* priority) {
    // Within one frame the lowest priority wins: uses with 5, 2 and 9 leave 2, and the bytes are
    // added only at the first of them. A null priority, as preloading passes, leaves the stored
    // one unchanged.
    if (texture->lastUse != context->frameCounter) {
        texture->lastUse = context->frameCounter;
        context->resourceBytesThisFrame += texture->bytes;
        if (priority)
            texture->priority = *priority;
    } else if (priority && *priority < texture->priority) {
        texture->priority = *priority;
    }
    t->list.Link(texture, LIST_LINK_BEFORE);
}

}  // namespace

// At most one of the two pointers is set, according to the texture's type; null means the device
// holds nothing for this entry.
SysD3d9BaseTexture* Dx9Texture::Base() const {
    if (texture2d)
        return texture2d;
    return cube;
}

// Zero covers both a value outside the table and a GR format without a counterpart.
uint32_t Dx9TextureD3dFormat(uint32_t grFormat) { return grFormat < DX9_GR_FORMAT_NONE ? FORMATS[grFormat].d3d : 0; }

bool Dx9TextureFormatHasAlpha(uint32_t grFormat) {
    return grFormat < DX9_GR_FORMAT_NONE && FORMATS[grFormat].alpha;
}

// Made on first demand. The stages have to be filled with DDI_INVALID_ID because zero is a usable
// texture id.
Dx9Textures* Dx9TexturesOf(Dx9Context* context) {
    if (!context->textures) {
        context->textures = new Dx9Textures{};
        std::fill_n(context->textures->bound, SHADER_MAX_STAGES, DDI_INVALID_ID);
    }
    return context->textures;
}

// Never creates anything: an id past the array, an empty slot and a context without textures all
// give null.
Dx9Texture* Dx9TextureFind(const Dx9Context* context, uint32_t textureId) {
    const Dx9Textures* t = context->textures;
    return t && textureId < t->texArray.size() ? t->texArray[textureId] : nullptr;
}

Dx9Texture* Dx9TextureGetOrCreate(Dx9Context* context, uint32_t textureId) {
    if (Dx9Texture* texture = Dx9TextureFind(context, textureId))
        return texture;
    return Create(context, textureId);
}

// Brings the device's stages in line with ids in two passes: stages that lose their texture are
// cleared first, then changed ones are bound. The bound table is what lets unchanged stages be
// skipped, so it must always match the device.
void Dx9TextureBind(Dx9Context* context, uint32_t samplerCount, const uint32_t* ids, float priority) {
    ASSERT_MSG(samplerCount <= SHADER_MAX_STAGES, "samplerCount <= SHADER_MAX_STAGES");
    Dx9Textures* t = Dx9TexturesOf(context);
    // Stages beyond the old count are not kept up to date, so they are reset before the loops
    // below read them. Going from 2 to 4 samplers resets stages 2 and 3.
    for (uint32_t stage = t->boundCount; stage < samplerCount; ++stage)
        t->bound[stage] = DDI_INVALID_ID;
    // The larger count is needed to reach stages that are no longer used: going from 4 samplers to
    // 2 clears stages 2 and 3 here.
    for (uint32_t stage = 0; stage < std::max(t->boundCount, samplerCount); ++stage) {
        if (t->bound[stage] == DDI_INVALID_ID || (stage < samplerCount && ids[stage] != DDI_INVALID_ID))
            continue;
        DX9_CHECK(context->device->SetTexture(stage, nullptr));
        t->bound[stage] = DDI_INVALID_ID;
    }
    t->boundCount = samplerCount;
    // Runs from the last stage down to 0, and not at all for a count of zero. The pass above has
    // already cleared the stages whose new id is DDI_INVALID_ID, so those compare equal and no
    // texture is ever created for that id.
    for (uint32_t stage = samplerCount; stage-- > 0;) {
        if (ids[stage] == t->bound[stage])
            continue;
        Dx9Texture* texture = Dx9TextureGetOrCreate(context, ids[stage]);
        MarkUsed(context, t, texture, &priority);
        t->bound[stage] = ids[stage];
        // A texture the device could not make leaves the stage as it was.
        if (SysD3d9BaseTexture* base = texture->Base())
            DX9_CHECK(context->device->SetTexture(stage, base));
    }
}

// Without a device only the table is cleared, as there is nothing left to unbind from.
void Dx9TextureUnbindAll(Dx9Context* context) {
    Dx9Textures* t = context->textures;
    if (!t)
        return;
    for (uint32_t stage = 0; stage < t->boundCount; ++stage)
        if (t->bound[stage] != DDI_INVALID_ID) {
            if (context->device)
                DX9_CHECK(context->device->SetTexture(stage, nullptr));
            t->bound[stage] = DDI_INVALID_ID;
        }
    t->boundCount = 0;
}

void Dx9TextureRelease(Dx9Context* context, uint32_t textureId) {
    // The current render target must not be released, so callers switch targets or check
    // devRenderTarget first.
    ASSERT_MSG(textureId != context->devRenderTarget, "textureId != IDxDeviceGetRenderTarget(context)");
    Dx9Texture* texture = Dx9TextureFind(context, textureId);
    if (!texture)
        return;
    Dx9Textures* t = context->textures;
    // A stage still naming the id would skip binding its successor.
    for (uint32_t stage = 0; stage < t->boundCount; ++stage)
        if (t->bound[stage] == textureId) {
            if (context->device)
                DX9_CHECK(context->device->SetTexture(stage, nullptr));
            t->bound[stage] = DDI_INVALID_ID;
        }
    // Safe to free only after the loop above, since Destroy does not look at the stages.
    Destroy(t, texture);
    ASSERT_MSG(!t->texArray[textureId], "!context->texArray[textureId]");
}

// Rebuilds both support masks and the two render target capabilities from nothing, so a repeated
// call leaves no trace of an earlier answer. Without Direct3D every format stays unsupported.
void Dx9TextureCheckFormats(Dx9Context* context) {
    Dx9Textures* t = Dx9TexturesOf(context);
    SysD3d9* d3d = Dx9D3dLoaded();
    context->desc.caps &= ~(DX9_CAPS_RENDER_TARGET | DX9_CAPS_RENDER_TARGET_DEPTH);
    t->texSupportedTextures = 0;
    t->texSupportedRenderTargets = 0;
    if (!d3d)
        return;
    const uint32_t display = context->displayMode.Format;
    const uint32_t adapter = context->desc.adapter, type = context->desc.deviceType;
    // Only a plain yes or no is expected from the adapter; anything else trips the assertion and
    // counts as no.
    auto check = [](SysHResult result) {
        ASSERT_MSG(result == SYS_D3D_OK || result == SYS_D3DERR_NOTAVAILABLE,
                   "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        return result == SYS_D3D_OK;
    };
    for (uint32_t format = 0; format < DX9_GR_FORMAT_NONE; ++format) {
        const uint32_t d3dFormat = FORMATS[format].d3d;
        if (!d3dFormat)
            continue;
        // Skips the whole round, so such a format is ruled out as a render target too.
        if ((context->desc.compatFlags & COMPAT_NO_32BIT_TEXTURES) &&
            (format == GR_FORMAT_ARGB8888 || format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB888))
            continue;
        if (check(d3d->CheckDeviceFormat(adapter, type, display, 0, SYS_D3DRTYPE_TEXTURE, d3dFormat)))
            t->texSupportedTextures |= 1u << format;
        if (context->desc.compatFlags & COMPAT_NO_RENDER_TARGETS)
            continue;
        // A target format has to be renderable and also work with the context's depth format,
        // because targets are bound together with such a depth buffer.
        if (check(d3d->CheckDeviceFormat(adapter, type, display, SYS_D3DUSAGE_RENDERTARGET, SYS_D3DRTYPE_TEXTURE,
                                         d3dFormat)) &&
            check(d3d->CheckDepthStencilMatch(adapter, type, display, d3dFormat, context->depthFormat))) {
            t->texSupportedRenderTargets |= 1u << format;
            context->desc.caps |= DX9_CAPS_RENDER_TARGET;
            if (FORMATS[format].alpha)
                context->desc.caps |= DX9_CAPS_RENDER_TARGET_DEPTH;
        }
    }
}

// Makes again the default-pool textures whose objects are gone. They are gathered first because
// Destroy and Create both change the list that is being walked.
void Dx9TextureRestore(Dx9Context* context) {
    Dx9Textures* t = context->textures;
    if (!t)
        return;
    std::vector<Dx9Texture*> gone;
    for (Dx9Texture* texture = t->list.Head(); texture; texture = t->list.Next(texture))
        if (!texture->Base() && texture->pool == SYS_D3DPOOL_DEFAULT)
            gone.push_back(texture);
    // Render targets come first, then preloaded textures, then larger before smaller, which
    // decides who gets video memory while it lasts. A 1 MB target therefore goes ahead of a 4 MB
    // texture that is not one.
    std::stable_sort(gone.begin(), gone.end(), [](const Dx9Texture* a, const Dx9Texture* b) {
        const bool targetA = a->flags & DX9_TEX_RENDER_TARGET, targetB = b->flags & DX9_TEX_RENDER_TARGET;
        if (targetA != targetB)
            return targetA;
        const bool preloadA = a->flags & DX9_TEX_PRELOAD, preloadB = b->flags & DX9_TEX_PRELOAD;
        if (preloadA != preloadB)
            return preloadA;
        return a->bytes > b->bytes;
    });
    for (Dx9Texture* texture : gone) {
        // The id is copied because Destroy deletes the entry that holds it.
        const uint32_t id = texture->id;
        Destroy(t, texture);
        Create(context, id);
    }
}

void Dx9TextureReleaseSurfaces(Dx9Textures* t) {
    for (SysD3d9Surface** surface : {&t->backBuffer, &t->defaultDepth, &t->privateDepth})
        if (*surface) {
            (*surface)->Release();
            *surface = nullptr;
        }
    // With the sizes at zero the next private depth buffer starts from the size asked for, not
    // from the old maximum.
    t->privateDepthWidth = t->privateDepthHeight = 0;
}

// Direct3D 9 refuses a reset while default-pool objects are alive, so they are all released here.
// The entries stay in the list, and Dx9TextureRestore recognises them by their pool and their null
// Base().
void Dx9TextureReleaseDefaultPool(Dx9Context* context) {
    Dx9Textures* t = context->textures;
    context->devRenderTarget = DDI_INVALID_ID;
    context->depthDisabled = 0;
    if (!t)
        return;
    Dx9TextureReleaseSurfaces(t);
    for (Dx9Texture* texture = t->list.Head(); texture; texture = t->list.Next(texture)) {
        // The staging copy goes for managed and default textures alike; the next read-back makes
        // it again.
        if (texture->staging) {
            texture->staging->Release();
            texture->staging = nullptr;
        }
        if (texture->pool != SYS_D3DPOOL_DEFAULT || !texture->Base())
            continue;
        texture->Base()->Release();
        texture->texture2d = nullptr;
        texture->cube = nullptr;
    }
    // The device forgets its bindings with its reset.
    std::fill_n(t->bound, SHADER_MAX_STAGES, DDI_INVALID_ID);
    t->boundCount = 0;
}

// The entries must go before t, as Destroy still writes to its array and count.
void Dx9TextureDestroyAll(Dx9Context* context) {
    Dx9Textures* t = context->textures;
    if (!t)
        return;
    Dx9TextureReleaseSurfaces(t);
    while (Dx9Texture* texture = t->list.Head())
        Destroy(t, texture);
    delete t;
    context->textures = nullptr;
}

// ---------------------------------------------------------------------------
// Commands

uint32_t Dx9CmdPreloadTextures(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t bytes) {
    DdiCmdPreloadTextures cmd;
    std::memcpy(&cmd, packet, sizeof cmd);
    // The words follow the record, within the packet.
    const uint32_t available = (std::min(bytes, cmd.header.size) - uint32_t(sizeof cmd)) / 4;
    // The count in the record is capped by the words the packet has room for: 64 bytes after the
    // record hold at most 16.
    const uint32_t words = std::min(cmd.wordCount, available);
    Dx9Textures* t = Dx9TexturesOf(context);
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t word;
        std::memcpy(&word, packet + sizeof cmd + 4 * size_t(w), 4);
        // Each set bit names a texture: bit b of word w is id 32 * w + b, so the value 5 in word 2
        // preloads 64 and 66. The loop stops once no bits are left.
        for (uint32_t b = 0; word; ++b, word >>= 1)
            if (word & 1)
                MarkUsed(context, t, Dx9TextureGetOrCreate(context, 32 * w + b), nullptr);
    }
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdTextureRegion(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    DdiCmdTextureRegion cmd;
    std::memcpy(&cmd, packet, sizeof cmd);
    // A lost device keeps no copy: the texture is made afresh when next
    // used.
    if (context->devLost || !context->device) {
        // Dx9TextureRelease asserts on the current render target, so that one is left alone.
        if (cmd.textureId != context->devRenderTarget)
            Dx9TextureRelease(context, cmd.textureId);
        return DDI_RESULT_OK;
    }
    Dx9Texture* texture = Dx9TextureFind(context, cmd.textureId);
    // A texture the back end does not hold is uploaded whole at its first
    // use.
    if (!texture || !texture->Base())
        return DDI_RESULT_OK;
    // Only texture2d is locked below, so a cube must not get this far.
    ASSERT_MSG(texture->type == DX9_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    // The rectangle is clipped to the texture, and an empty one ends the command. On a 256-wide
    // texture x0 = 200 and x1 = 300 become 200 to 256, while x0 = 256 leaves nothing.
    const uint32_t right = std::min(cmd.x1, texture->width), bottom = std::min(cmd.y1, texture->height);
    if (cmd.x0 >= right || cmd.y0 >= bottom || texture->format == DX9_GR_FORMAT_NONE)
        return DDI_RESULT_OK;
    const GrDdiAccessors& fe = Dx9Access();
    const int32_t rect[4] = {int32_t(cmd.x0), int32_t(cmd.y0), int32_t(right), int32_t(bottom)};
    // Every level is locked and the front end converts the rectangle into
    // each: the dirty rectangle below carries the change to all levels, so
    // a level left as it was would show the old pixels wherever that level
    // is drawn.
    constexpr uint32_t MAX_LEVELS = 16;   // a 32768-texel edge
    const uint32_t levels = std::min(texture->levels, MAX_LEVELS);
    void* bits[MAX_LEVELS] = {};
    uint32_t pitches[MAX_LEVELS] = {};
    for (uint32_t level = 0; level < levels; ++level) {
        SysD3d9LockedRect locked{};
        // The flag keeps the lock from marking the whole level as changed; only the rectangle
        // given to AddDirtyRect is then sent to video memory.
        DX9_CHECK(texture->texture2d->LockRect(level, &locked, nullptr, SYS_D3DLOCK_NO_DIRTY_UPDATE));
        bits[level] = locked.pBits;
        pitches[level] = uint32_t(locked.Pitch);
    }
    const uint32_t dims[2] = {texture->width, texture->height};
    // One call fills all levels, so they all have to stay locked until it returns.
    fe.IGrTextureBltRect(texture->id, bits, texture->format, rect, dims, pitches, rect, levels);
    for (uint32_t level = 0; level < levels; ++level)
        DX9_CHECK(texture->texture2d->UnlockRect(level));
    const SysD3d9Rect dirty = {rect[0], rect[1], rect[2], rect[3]};
    DX9_CHECK(texture->texture2d->AddDirtyRect(&dirty));
    return DDI_RESULT_OK;
}

// ---------------------------------------------------------------------------
// For tests

Dx9TextureInfo Dx9TextureGetInfo(const Dx9Context* context, uint32_t textureId) {
    Dx9TextureInfo info{};
    const Dx9Texture* texture = Dx9TextureFind(context, textureId);
    // An unknown id gives the zeroed record, with exists false.
    if (!texture)
        return info;
    info.exists = true;
    // False while exists is true means that the texture could not be made or that its object was
    // dropped for a reset.
    info.hasD3dTexture = texture->Base() != nullptr;
    info.pool = texture->pool;
    info.width = texture->width;
    info.height = texture->height;
    info.flags = texture->flags;
    info.format = texture->format;
    info.levels = texture->levels;
    info.lod = texture->lod;
    info.type = texture->type;
    info.lastUse = texture->lastUse;
    info.priority = texture->priority;
    info.bytes = texture->bytes;
    // Borrowed without a reference, so it is good only as long as the entry keeps its object.
    info.d3dTexture = texture->Base();
    return info;
}

uint32_t Dx9TextureSupported(const Dx9Context* context, bool renderTargets) {
    const Dx9Textures* t = context->textures;
    return !t ? 0 : renderTargets ? t->texSupportedRenderTargets : t->texSupportedTextures;
}

uint32_t Dx9TextureBoundId(const Dx9Context* context, uint32_t stage) {
    const Dx9Textures* t = context->textures;
    // Stages at or past boundCount may hold old values, so they are reported as empty without
    // being read.
    return t && stage < t->boundCount ? t->bound[stage] : DDI_INVALID_ID;
}

uint32_t Dx9TextureAboveBase(const Dx9Context* context) { return context->textures ? context->textures->aboveBase : 0; }
