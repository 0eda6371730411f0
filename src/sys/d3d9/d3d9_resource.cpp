// Surfaces, textures and buffers: their memory, locks and dirty regions.
#include "sys/d3d9/d3d9_device.h"

#include "core/error/error.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace d3d9 {

// ---------------------------------------------------------------------------
// Reference counts

Resource::Resource(Device* device, uint32_t type, uint32_t pool, uint32_t usage, uint32_t format)
    : m_device(device), m_type(type), m_pool(pool), m_usage(usage), m_format(format) {
    // The device tracks the object from here until the Unlink that comes just before its deletion.
    device->Link(this);
}

Resource::~Resource() = default;

uint32_t Resource::LoggedRef(const SysD3d9Unknown* self) {
    Log(SYS_D3D9_CALL_AddRef, self, SYS_D3D_OK, {});
    return Ref();
}

// The record is written first because Unref may delete the object, and Log reads the id from it.
uint32_t Resource::LoggedUnref(const SysD3d9Unknown* self) {
    Log(SYS_D3D9_CALL_Release, self, SYS_D3D_OK, {});
    return Unref();
}

uint32_t Resource::Ref() { return ++m_refs; }

// An object lives while it has references or bindings. A release that takes the references to zero
// returns 0 even when a binding keeps the object alive; the matching Unbind then deletes it.
uint32_t Resource::Unref() {
    ASSERT_MSG(m_refs, "graphics object released more often than referenced");
    const uint32_t left = --m_refs;
    if (!left && !m_bindings) {
        // The device pointer is copied out because m_device is gone after "delete this", yet
        // ChildGone still has to be called.
        Device* device = m_device;
        // The renderer hears of the release while the object is still whole, since Outer() cannot
        // be called after the delete.
        if (device->Renderer() && Outer())
            device->Renderer()->ResourceReleased(Outer());
        device->Unlink(this);
        delete this;
        device->ChildGone();
    }
    return left;
}

// Bindings are a second count beside the references, so holding an object this way does not alter
// the numbers Ref and Unref return.
void Resource::Bind() { ++m_bindings; }

// The mirror of Unref: dropping the last binding deletes an object whose references are already
// gone, with the same order of renderer, Unlink, delete and ChildGone. Keep the two in step.
void Resource::Unbind() {
    ASSERT(m_bindings);
    if (!--m_bindings && !m_refs) {
        Device* device = m_device;
        if (device->Renderer() && Outer())
            device->Renderer()->ResourceReleased(Outer());
        device->Unlink(this);
        delete this;
        device->ChildGone();
    }
}

// ---------------------------------------------------------------------------
// Surfaces

Surface::Surface(Device* device, uint32_t pool, uint32_t usage, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t multiSample, uint32_t quality, bool lockable)
    : Resource(device, SYS_D3DRTYPE_SURFACE, pool, usage, format), m_multiSample(multiSample), m_quality(quality),
      m_lockable(lockable) {
    // A surface without a texture owns its pixels in m_image; the padding from the device's
    // configuration lets UnlockRect detect writes outside the rows.
    m_image.Make(format, width, height, device->Config().lockPadding);
}

// A surface of a texture level has no pixels of its own and leaves m_image unmade. It binds the
// texture, so the texture outlives its last reference for as long as this surface exists.
Surface::Surface(TextureCore* texture, uint32_t face, uint32_t level)
    : Resource(texture->m_device, SYS_D3DRTYPE_SURFACE, texture->m_pool, texture->m_usage, texture->m_format),
      m_texture(texture), m_face(face), m_level(level) {
    texture->Bind();
}

// This Unbind may delete the texture, when the surface was the last thing holding it.
Surface::~Surface() {
    if (m_texture)
        m_texture->Unbind();
}

// The caller receives a reference to the device and has to release it.
SysHResult Resource::DeviceOf(SysD3d9Device** device) {
    *device = m_device;
    m_device->AddRef();
    return SYS_D3D_OK;
}

// For a texture level this is the copy the device samples. In a managed texture that differs from
// the image a lock writes, until FlushDirty has copied the changes over.
Image* Surface::Memory() {
    if (!m_texture)
        return &m_image;
    return &m_texture->SampledAt(m_face, m_level);
}

uint32_t Surface::Width() { return m_texture ? m_texture->LevelWidth(m_level) : m_image.width; }
uint32_t Surface::Height() { return m_texture ? m_texture->LevelHeight(m_level) : m_image.height; }

bool Surface::IsRenderTarget() { return (m_usage & SYS_D3DUSAGE_RENDERTARGET) != 0; }

// A change to a texture level is reported against the texture with its face and level, as the
// renderer is told of texture changes elsewhere.
void Surface::Changed() {
    if (m_device->Renderer())
        m_device->Renderer()->ResourceChanged(m_texture ? m_texture->Outer() : Outer(), m_face, m_level);
}

SysHResult Surface::GetDesc(SysD3d9SurfaceDesc* desc) {
    SysHResult r = desc ? SYS_D3D_OK : SYS_D3DERR_INVALIDCALL;
    if (!r)
        *desc = {m_format, SYS_D3DRTYPE_SURFACE, m_usage, m_pool, m_multiSample, m_quality, Width(), Height()};
    return Log(SYS_D3D9_CALL_SurfaceGetDesc, this, r, {});
}

SysHResult Surface::LockRect(SysD3d9LockedRect* locked, const SysD3d9Rect* rect, uint32_t flags) {
    // LockLevel does the checks, the lock flag and the logging for a texture's surface, so nothing
    // is logged here. The record names the texture as its object and carries the face and level.
    if (m_texture) {
        const SysHResult r = m_texture->LockLevel(SYS_D3D9_CALL_SurfaceLockRect, m_face, m_level, locked, rect, flags);
        return r;
    }
    const Args args = {rect ? rect->left : 0, rect ? rect->top : 0, rect ? rect->right : 0, rect ? rect->bottom : 0,
                       Arg::Hex(flags)};
    // Cleared before the checks, so a refused lock leaves a zero pitch and a null pointer instead
    // of old values.
    if (locked)
        *locked = {0, nullptr};
    // From here the first failure sticks: later checks run only while r is still success, and the
    // final r is what gets logged and returned.
    SysHResult r = TakeFault(SYS_D3D9_CALL_SurfaceLockRect, args);
    if (!r && !locked)
        r = SYS_D3DERR_INVALIDCALL;
    // Outside the default pool a surface can be locked without the lockable flag. Multisampling
    // rules a lock out in either case.
    const bool lockable = m_pool != SYS_D3DPOOL_DEFAULT || m_lockable;
    if (!r && (!lockable || m_multiSample))
        r = MisuseRefused(SYS_D3D9_MISUSE_LOCK_FLAGS, "surface #%u cannot be locked", m_id);
    if (!r && m_locked)
        r = MisuseRefused(SYS_D3D9_MISUSE_DOUBLE_LOCK, "surface #%u locked twice", m_id);
    const SysD3d9Rect area = rect ? *rect : WholeRect(m_image.width, m_image.height);
    if (!r && !RectValid(area, m_image.width, m_image.height, m_format))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "lock rectangle outside surface #%u", m_id);
    if (!r) {
        // ReadBack has to come before the pointer is handed out, so that what the renderer writes
        // into the memory is there when the caller reads it.
        if (IsRenderTarget() && m_device->Renderer())
            m_device->Renderer()->ReadBack(this);
        uint32_t first, count, offset, bytes;
        // RowSpan turns the rectangle into a first row and a byte offset within the row. With
        // first 4, a pitch of 256 and offset 32, pBits points 4 * 256 + 32 = 1056 bytes into the
        // image.
        m_image.RowSpan(area, &first, &count, &offset, &bytes);
        locked->Pitch = int32_t(m_image.pitch);
        locked->pBits = m_image.bits.data() + size_t(first) * m_image.pitch + offset;
        m_locked = true;
    }
    return Log(SYS_D3D9_CALL_SurfaceLockRect, this, r, args);
}

SysHResult Surface::UnlockRect() {
    // The texture holds the lock flag for its levels, so the unlock must go to the same place as
    // the lock did.
    if (m_texture)
        return m_texture->UnlockLevel(SYS_D3D9_CALL_SurfaceUnlockRect, m_face, m_level);
    SysHResult r = TakeFault(SYS_D3D9_CALL_SurfaceUnlockRect, {});
    if (!r && !m_locked)
        r = MisuseRefused(SYS_D3D9_MISUSE_NOT_LOCKED, "surface #%u unlocked without a lock", m_id);
    if (!r) {
        m_locked = false;
        // The padding is put back before going on, or the same stray write would be reported again
        // at the next unlock. The result of Misuse is not used here, so the unlock still succeeds
        // and the renderer is still told.
        if (!m_image.PaddingIntact()) {
            m_image.RestorePadding();
            Misuse(SYS_D3D9_MISUSE_LOCK_PADDING, "surface #%u written outside its rows (the pitch was ignored)", m_id);
        }
        Changed();
    }
    return Log(SYS_D3D9_CALL_SurfaceUnlockRect, this, r, {});
}

// The cast is unchecked: the argument must be null, which stays null, or a surface made by this
// back end.
Surface* SurfaceOf(SysD3d9Surface* surface) { return static_cast<Surface*>(surface); }

// ---------------------------------------------------------------------------
// Textures

TextureCore::TextureCore(Device* device, uint32_t type, uint32_t pool, uint32_t usage, uint32_t format,
                         uint32_t width, uint32_t height, uint32_t levels, uint32_t faces)
    : Resource(device, type, pool, usage, format), m_width(width), m_height(height), m_levels(levels),
      m_faces(faces) {
    const uint32_t padding = device->Config().lockPadding;
    // Images are held face by face, with the levels of one face next to each other.
    m_images.resize(size_t(levels) * faces);
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t l = 0; l < levels; ++l)
            At(f, l).Make(format, LevelWidth(l), LevelHeight(l), padding);
    // A managed texture has two sets of images: m_images, which locks write, and m_sampled, which
    // the device reads. Marking the faces wholly dirty makes the first FlushDirty copy everything.
    // A system-memory texture gets the marks but no second set, so FlushDirty leaves its marks
    // alone.
    if (pool == SYS_D3DPOOL_MANAGED) {
        m_sampled = m_images;
        for (uint32_t f = 0; f < faces; ++f)
            m_wholeDirty[f] = true;
    } else if (pool == SYS_D3DPOOL_SYSTEMMEM) {
        for (uint32_t f = 0; f < faces; ++f)
            m_wholeDirty[f] = true;
    }
    // There is one lock flag per image, so different levels and faces may be locked at the same
    // time.
    m_locked.assign(m_images.size(), false);
}

// The cast searches the complete object, a Texture or CubeTexture, for the interface, so it is of
// no use while the TextureCore constructor is still running.
SysD3d9BaseTexture* TextureCore::Base() { return dynamic_cast<SysD3d9BaseTexture*>(this); }

uint32_t TextureCore::LoggedLevelCount() {
    Log(SYS_D3D9_CALL_TextureGetLevelCount, Base(), SYS_D3D_OK, {});
    return m_levels;
}

// The log keeps the value the caller asked for, not the clamped one SetLod stores; the return
// value is the previous setting.
uint32_t TextureCore::LoggedSetLod(uint32_t lod) {
    const uint32_t old = SetLod(lod);
    Log(SYS_D3D9_CALL_TextureSetLOD, Base(), SYS_D3D_OK, {lod});
    return old;
}

SysHResult TextureCore::LoggedLevelDesc(uint32_t level, SysD3d9SurfaceDesc* desc) {
    return Log(SYS_D3D9_CALL_TextureGetLevelDesc, Base(), DescOf(level, desc), {level});
}

// Sizes halve, rounding down, and stop at 1: a width of 20 gives 20, 10, 5, 2, 1 and then stays at
// 1.
uint32_t TextureCore::LevelWidth(uint32_t level) const { return std::max(1u, m_width >> level); }
uint32_t TextureCore::LevelHeight(uint32_t level) const { return std::max(1u, m_height >> level); }

// Without a second set of images the locked and the sampled memory are the same. Otherwise the
// index is face * levels + level, so with 3 levels face 2, level 1 is image 7.
Image& TextureCore::SampledAt(uint32_t face, uint32_t level) {
    return m_sampled.empty() ? At(face, level) : m_sampled[face * m_levels + level];
}

// The level is described as a surface without multisampling. Nothing is logged here;
// LoggedLevelDesc does that.
SysHResult TextureCore::DescOf(uint32_t level, SysD3d9SurfaceDesc* desc) {
    if (level >= m_levels || !desc)
        return SYS_D3DERR_INVALIDCALL;
    *desc = {m_format, SYS_D3DRTYPE_SURFACE, m_usage, m_pool, 0, 0, LevelWidth(level), LevelHeight(level)};
    return SYS_D3D_OK;
}

// The shared lock behind Texture, CubeTexture and the surfaces of their levels. The call id passed
// in decides which entry point the log and the fault check see, while the logged object is the
// texture in each case.
SysHResult TextureCore::LockLevel(uint32_t call, uint32_t face, uint32_t level, SysD3d9LockedRect* locked,
                                  const SysD3d9Rect* rect, uint32_t flags) {
    const Args args = {face,
                       level,
                       rect ? rect->left : 0,
                       rect ? rect->top : 0,
                       rect ? rect->right : 0,
                       rect ? rect->bottom : 0,
                       Arg::Hex(flags)};
    SysD3d9Unknown* self = dynamic_cast<SysD3d9Unknown*>(this);
    if (locked)
        *locked = {0, nullptr};
    SysHResult r = TakeFault(call, args);
    // This range check has to stay ahead of the lock flag test below, which uses face and level as
    // an index.
    if (!r && (!locked || face >= m_faces || level >= m_levels))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "no level %u face %u in texture #%u", level, face, m_id);
    // A default-pool texture can be locked only if it was created dynamic; the other pools pass.
    if (!r && m_pool == SYS_D3DPOOL_DEFAULT && !(m_usage & SYS_D3DUSAGE_DYNAMIC))
        r = MisuseRefused(SYS_D3D9_MISUSE_LOCK_FLAGS, "default-pool texture #%u cannot be locked", m_id);
    if (!r && m_locked[face * m_levels + level])
        r = MisuseRefused(SYS_D3D9_MISUSE_DOUBLE_LOCK, "texture #%u level %u locked twice", m_id, level);
    // The image stays null after a failure, so the code below tests r before touching it.
    Image* image = r ? nullptr : &At(face, level);
    const SysD3d9Rect area = rect ? *rect : WholeRect(LevelWidth(level), LevelHeight(level));
    if (!r && !RectValid(area, image->width, image->height, m_format))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "lock rectangle outside texture #%u level %u", m_id, level);
    if (!r) {
        uint32_t first, count, offset, bytes;
        image->RowSpan(area, &first, &count, &offset, &bytes);
        locked->Pitch = int32_t(image->pitch);
        locked->pBits = image->bits.data() + size_t(first) * image->pitch + offset;
        m_locked[face * m_levels + level] = true;
        // Dirty regions are recorded when the lock is taken, not at unlock. A read-only lock, or
        // one that asks for no dirty update, leaves them alone, and for a managed texture
        // FlushDirty will then not copy on its account.
        if (!(flags & (SYS_D3DLOCK_READONLY | SYS_D3DLOCK_NO_DIRTY_UPDATE))) {
            // A lock of a smaller level dirties the level-0 area it covers.
            const int32_t scale = 1 << level;
            // At level 2 the scale is 4, so the rectangle 1, 1, 3, 3 becomes 4, 4, 12, 12 in level
            // 0. Without a rectangle the whole face is marked.
            SysD3d9Rect dirty = {area.left * scale, area.top * scale, area.right * scale, area.bottom * scale};
            AddDirty(face, rect ? &dirty : nullptr);
        }
    }
    return Log(call, self, r, args);
}

// For a managed texture the unlock does not notify the renderer: the device's copy is still the
// old one, and FlushDirty reports the change once it has copied it.
SysHResult TextureCore::UnlockLevel(uint32_t call, uint32_t face, uint32_t level) {
    const Args args = {face, level};
    SysD3d9Unknown* self = dynamic_cast<SysD3d9Unknown*>(this);
    SysHResult r = TakeFault(call, args);
    // The range tests come first in the condition, so m_locked is not indexed with a bad face or
    // level.
    if (!r && (face >= m_faces || level >= m_levels || !m_locked[face * m_levels + level]))
        r = MisuseRefused(SYS_D3D9_MISUSE_NOT_LOCKED, "texture #%u level %u unlocked without a lock", m_id, level);
    if (!r) {
        m_locked[face * m_levels + level] = false;
        Image& image = At(face, level);
        if (!image.PaddingIntact()) {
            image.RestorePadding();
            Misuse(SYS_D3D9_MISUSE_LOCK_PADDING, "texture #%u level %u written outside its rows (the pitch was ignored)",
                   m_id, level);
        }
        // Without a separate sampled copy the device sees the bytes at once.
        if (m_sampled.empty() && m_pool == SYS_D3DPOOL_DEFAULT && m_device->Renderer())
            m_device->Renderer()->ResourceChanged(Outer(), face, level);
    }
    return Log(call, self, r, args);
}

// Rectangles are in level-0 pixels. Each face has either the whole-face mark or a list of regions,
// and the mark makes the list needless.
SysHResult TextureCore::AddDirty(uint32_t face, const SysD3d9Rect* rect) {
    if (face >= m_faces)
        return SYS_D3DERR_INVALIDCALL;
    // No rectangle means the whole face; the list is dropped because the mark covers it.
    if (!rect) {
        m_wholeDirty[face] = true;
        m_dirty[face].clear();
        return SYS_D3D_OK;
    }
    SysD3d9Rect r = *rect;
    // The region is clipped to level 0, and one that ends up empty is ignored but still counts as
    // success. In a texture 64 wide, left -8 and right 100 become 0 and 64.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, int32_t(m_width));
    r.bottom = std::min(r.bottom, int32_t(m_height));
    if (r.left >= r.right || r.top >= r.bottom)
        return SYS_D3D_OK;
    if (m_wholeDirty[face])
        return SYS_D3D_OK;
    // Many small regions become their bounding box, as drivers do.
    std::vector<SysD3d9Rect>& list = m_dirty[face];
    // The list holds at most 16 regions. The 17th is merged with them into one box, which may
    // cover clean pixels too: that costs extra copying but loses no change.
    if (list.size() >= 16) {
        SysD3d9Rect box = r;
        for (const SysD3d9Rect& d : list) {
            box.left = std::min(box.left, d.left);
            box.top = std::min(box.top, d.top);
            box.right = std::max(box.right, d.right);
            box.bottom = std::max(box.bottom, d.bottom);
        }
        list.assign(1, box);
    } else {
        list.push_back(r);
    }
    return SYS_D3D_OK;
}

// Brings the sampled images of a managed texture up to date with the ones locks write. Textures
// without a sampled set return at once.
void TextureCore::FlushDirty() {
    if (m_sampled.empty())
        return;
    for (uint32_t f = 0; f < m_faces; ++f) {
        // Clean faces are skipped, so they cost neither a copy nor a notice to the renderer.
        if (!m_wholeDirty[f] && m_dirty[f].empty())
            continue;
        std::vector<SysD3d9Rect> rects = m_wholeDirty[f] ? std::vector<SysD3d9Rect>{WholeRect(m_width, m_height)}
                                                         : m_dirty[f];
        // The level-0 regions are applied to every level of the face, so a change recorded through
        // one level also refreshes the same area in the others.
        for (uint32_t l = 0; l < m_levels; ++l) {
            for (const SysD3d9Rect& d : rects) {
                // The region is brought down to this level's size; one that comes out empty there
                // is skipped.
                SysD3d9Rect scaled = ScaleRect(d, l, LevelWidth(l), LevelHeight(l));
                if (scaled.left < scaled.right && scaled.top < scaled.bottom)
                    SampledAt(f, l).CopyRect(At(f, l), scaled);
            }
            // The notice comes after the copies, so a renderer that reads the image at once sees
            // the new bytes.
            if (m_device->Renderer())
                m_device->Renderer()->ResourceChanged(Outer(), f, l);
        }
        // Both forms of the mark are cleared after the last level is done, since every level needs
        // them.
        m_wholeDirty[f] = false;
        m_dirty[f].clear();
    }
}

// Each successful call makes a new Surface object, even for the same face and level; such objects
// share the texture's memory and its lock flag.
SysHResult TextureCore::SurfaceOf(uint32_t face, uint32_t level, SysD3d9Surface** surface) {
    if (!surface || face >= m_faces || level >= m_levels)
        return SYS_D3DERR_INVALIDCALL;
    *surface = new Surface(this, face, level);
    return SYS_D3D_OK;
}

// The setting takes effect only in the managed pool and is clamped to the last level: with 4
// levels, a request for 9 stores 3. Elsewhere m_lod keeps its value, and the old value is returned
// either way.
uint32_t TextureCore::SetLod(uint32_t lod) {
    const uint32_t old = m_lod;
    if (m_pool == SYS_D3DPOOL_MANAGED)
        m_lod = std::min(lod, m_levels - 1);
    return old;
}

// Goes from the public interface to the shared core. The exact class is compared, so a class
// derived from Texture or CubeTexture would give null, and a new texture class needs its own
// branch here.
TextureCore* TextureOf(const SysD3d9Unknown* texture) {
    auto* object = const_cast<SysD3d9Unknown*>(texture);
    // The null test must come first, because typeid on a dereferenced null pointer throws.
    if (!object)
        return nullptr;
    const std::type_info& type = typeid(*object);
    if (type == typeid(Texture))
        return static_cast<Texture*>(object);
    if (type == typeid(CubeTexture))
        return static_cast<CubeTexture*>(object);
    return nullptr;
}

BufferCore* BufferOf(const SysD3d9Unknown* buffer) {
    auto* object = const_cast<SysD3d9Unknown*>(buffer);
    if (!object)
        return nullptr;
    const std::type_info& type = typeid(*object);
    if (type == typeid(VertexBuffer))
        return static_cast<VertexBuffer*>(object);
    if (type == typeid(IndexBuffer))
        return static_cast<IndexBuffer*>(object);
    return nullptr;
}

// The cast has to pass through the concrete class, as the interface pointer and the Resource part
// may lie at different addresses. A new resource class has to be added here, or SysD3d9ObjectId
// and SysD3d9GetResourceInfo will not find it as a resource.
Resource* ResourceOf(const SysD3d9Unknown* resource) {
    if (TextureCore* texture = TextureOf(resource))
        return texture;
    if (BufferCore* buffer = BufferOf(resource))
        return buffer;
    auto* object = const_cast<SysD3d9Unknown*>(resource);
    if (!object)
        return nullptr;
    const std::type_info& type = typeid(*object);
    if (type == typeid(Surface))
        return static_cast<Surface*>(object);
    if (type == typeid(VertexDecl))
        return static_cast<VertexDecl*>(object);
    if (type == typeid(VertexShader))
        return static_cast<VertexShader*>(object);
    if (type == typeid(PixelShader))
        return static_cast<PixelShader*>(object);
    return nullptr;
}

Texture::Texture(Device* device, uint32_t pool, uint32_t usage, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t levels)
    : TextureCore(device, SYS_D3DRTYPE_TEXTURE, pool, usage, format, width, height, levels, 1) {}

SysHResult Texture::GetSurfaceLevel(uint32_t level, SysD3d9Surface** surface) {
    // Cleared up front, so after a failure the log line below reads a null surface and records id
    // 0.
    if (surface)
        *surface = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_TextureGetSurfaceLevel, {level});
    if (!r)
        r = SurfaceOf(0, level, surface);
    return Log(SYS_D3D9_CALL_TextureGetSurfaceLevel, this, r,
               {level, Arg(static_cast<const SysD3d9Unknown*>(surface ? *surface : nullptr))});
}

// A plain texture has a single face, so face 0 is passed on.
SysHResult Texture::LockRect(uint32_t level, SysD3d9LockedRect* locked, const SysD3d9Rect* rect, uint32_t flags) {
    return LockLevel(SYS_D3D9_CALL_TextureLockRect, 0, level, locked, rect, flags);
}

SysHResult Texture::UnlockRect(uint32_t level) { return UnlockLevel(SYS_D3D9_CALL_TextureUnlockRect, 0, level); }

SysHResult Texture::AddDirtyRect(const SysD3d9Rect* rect) {
    // A null rectangle is logged as four zeros, although AddDirty treats it as the whole face.
    const Args args = {rect ? rect->left : 0, rect ? rect->top : 0, rect ? rect->right : 0, rect ? rect->bottom : 0};
    return Log(SYS_D3D9_CALL_TextureAddDirtyRect, this, AddDirty(0, rect), args);
}

CubeTexture::CubeTexture(Device* device, uint32_t pool, uint32_t usage, uint32_t format, uint32_t edge,
                         uint32_t levels)
    : TextureCore(device, SYS_D3DRTYPE_CUBETEXTURE, pool, usage, format, edge, edge, levels, SYS_D3DCUBEMAP_FACES) {}

// The same steps as Texture::GetSurfaceLevel, with the face checked by SurfaceOf against the face
// count.
SysHResult CubeTexture::GetCubeMapSurface(uint32_t face, uint32_t level, SysD3d9Surface** surface) {
    if (surface)
        *surface = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_CubeGetCubeMapSurface, {face, level});
    if (!r)
        r = SurfaceOf(face, level, surface);
    return Log(SYS_D3D9_CALL_CubeGetCubeMapSurface, this, r,
               {face, level, Arg(static_cast<const SysD3d9Unknown*>(surface ? *surface : nullptr))});
}

SysHResult CubeTexture::LockRect(uint32_t face, uint32_t level, SysD3d9LockedRect* locked, const SysD3d9Rect* rect,
                                 uint32_t flags) {
    return LockLevel(SYS_D3D9_CALL_CubeLockRect, face, level, locked, rect, flags);
}

SysHResult CubeTexture::UnlockRect(uint32_t face, uint32_t level) {
    return UnlockLevel(SYS_D3D9_CALL_CubeUnlockRect, face, level);
}

// A face out of range is refused by AddDirty, and the refused call is logged as well.
SysHResult CubeTexture::AddDirtyRect(uint32_t face, const SysD3d9Rect* rect) {
    const Args args = {face, rect ? rect->left : 0, rect ? rect->top : 0, rect ? rect->right : 0,
                       rect ? rect->bottom : 0};
    return Log(SYS_D3D9_CALL_CubeAddDirtyRect, this, AddDirty(face, rect), args);
}

// ---------------------------------------------------------------------------
// Buffers

BufferCore::BufferCore(Device* device, uint32_t type, uint32_t pool, uint32_t usage, uint32_t format,
                       uint32_t length, uint32_t fvf)
    : Resource(device, type, pool, usage, format), m_bytes(length, 0), m_fvf(fvf) {}

SysHResult BufferCore::Desc(SysD3d9BufferDesc* desc) {
    if (!desc)
        return SYS_D3DERR_INVALIDCALL;
    *desc = {m_format, m_type, m_usage, m_pool, uint32_t(m_bytes.size()), m_fvf};
    return SYS_D3D_OK;
}

// The shared lock of vertex and index buffers. It checks the range, then the flags against the
// buffer's usage, and on success records the locked range for SysD3d9GetResourceInfo.
SysHResult BufferCore::LockBytes(uint32_t call, uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    const Args args = {offset, size, Arg::Hex(flags)};
    SysD3d9Unknown* self = dynamic_cast<SysD3d9Unknown*>(this);
    if (data)
        *data = nullptr;
    SysHResult r = TakeFault(call, args);
    const uint64_t length = m_bytes.size();
    // Offset 0 with size 0 means the whole buffer. The sum is made in 64 bits so it cannot wrap:
    // 0xfffffff0 + 0x20 is 0x100000010 and fails the range check, where 32 bits would give 0x10.
    const uint64_t end = offset == 0 && size == 0 ? length : uint64_t(offset) + size;
    if (!r && (!data || end > length || (size == 0 && offset != 0 && offset > length)))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "lock of %u bytes at %u past buffer #%u of %llu", size, offset,
                          m_id, (unsigned long long)length);
    // For this and the next three checks, the result of Misuse decides whether the lock goes on:
    // if it reports success, the checks continue and the lock can still be given.
    if (!r && (flags & (SYS_D3DLOCK_DISCARD | SYS_D3DLOCK_NOOVERWRITE)) && !(m_usage & SYS_D3DUSAGE_DYNAMIC))
        r = Misuse(SYS_D3D9_MISUSE_LOCK_FLAGS, "discard or no-overwrite lock of static buffer #%u", m_id);
    if (!r && (flags & SYS_D3DLOCK_DISCARD) && (flags & SYS_D3DLOCK_NOOVERWRITE))
        r = Misuse(SYS_D3D9_MISUSE_LOCK_FLAGS, "discard and no-overwrite together on buffer #%u", m_id);
    if (!r && (flags & SYS_D3DLOCK_READONLY) && (m_usage & SYS_D3DUSAGE_WRITEONLY))
        r = Misuse(SYS_D3D9_MISUSE_LOCK_FLAGS, "read-only lock of write-only buffer #%u", m_id);
    if (!r && m_locks)
        r = Misuse(SYS_D3D9_MISUSE_DOUBLE_LOCK, "buffer #%u locked twice", m_id);
    if (!r) {
        // Discard hands over fresh memory: what was there is gone.
        if ((flags & SYS_D3DLOCK_DISCARD) && (m_usage & SYS_D3DUSAGE_DYNAMIC) && m_device->Config().poisonDiscard)
            std::memset(m_bytes.data(), POISON_BYTE, m_bytes.size());
        // A count instead of a flag, because a second lock goes through when Misuse lets it; each
        // lock then needs its own unlock.
        ++m_locks;
        *data = m_bytes.data() + offset;
        // A discard counts as the whole buffer whatever range was asked for. Otherwise size 0 runs
        // to the end: offset 40 in a buffer of 100 bytes records 60.
        const bool whole = (flags & SYS_D3DLOCK_DISCARD) || (offset == 0 && size == 0);
        m_lockOffset = whole ? 0 : offset;
        m_lockSize = whole ? uint32_t(length) : size ? size : uint32_t(length - offset);
    }
    return Log(call, self, r, args);
}

SysHResult BufferCore::UnlockBytes(uint32_t call) {
    SysD3d9Unknown* self = dynamic_cast<SysD3d9Unknown*>(this);
    SysHResult r = TakeFault(call, {});
    if (!r && !m_locks)
        r = MisuseRefused(SYS_D3D9_MISUSE_NOT_LOCKED, "buffer #%u unlocked without a lock", m_id);
    if (!r) {
        // The locked range is left in place, so a renderer can still read it through
        // SysD3d9GetResourceInfo when it gets this notice. With nested locks, each unlock sends
        // one.
        --m_locks;
        if (m_device->Renderer())
            m_device->Renderer()->ResourceChanged(Outer(), 0, 0);
    }
    return Log(call, self, r, {});
}

VertexBuffer::VertexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool)
    : BufferCore(device, SYS_D3DRTYPE_VERTEXBUFFER, pool, usage, 100, length, fvf) {}

SysHResult VertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    return LockBytes(SYS_D3D9_CALL_VertexBufferLock, offset, size, data, flags);
}

SysHResult VertexBuffer::Unlock() { return UnlockBytes(SYS_D3D9_CALL_VertexBufferUnlock); }

// Index buffers carry their format and pass 0 for the vertex format code.
IndexBuffer::IndexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool)
    : BufferCore(device, SYS_D3DRTYPE_INDEXBUFFER, pool, usage, format, length, 0) {}

SysHResult IndexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    return LockBytes(SYS_D3D9_CALL_IndexBufferLock, offset, size, data, flags);
}

SysHResult IndexBuffer::Unlock() { return UnlockBytes(SYS_D3D9_CALL_IndexBufferUnlock); }

// ---------------------------------------------------------------------------
// Declarations and shaders

VertexDecl::VertexDecl(Device* device, std::vector<SysD3d9VertexElement> elements)
    : Resource(device, 0, SYS_D3DPOOL_MANAGED, 0, 0), m_elements(std::move(elements)) {}

// The size is the furthest end of an element in the stream, not the sum of sizes, so gaps count
// and order does not matter. Elements of 12 bytes at 0 and 4 bytes at 12 give 16; a stream without
// elements gives 0.
uint32_t VertexDecl::StreamSize(uint32_t stream) const {
    uint32_t size = 0;
    for (const SysD3d9VertexElement& e : m_elements)
        if (e.Stream == stream)
            size = std::max(size, uint32_t(e.Offset) + SysD3d9DeclTypeSize(e.Type));
    return size;
}

// The tokens are copied, so the caller's array may go afterwards; it must hold at least count
// words.
Shader::Shader(Device* device, const uint32_t* tokens, uint32_t count)
    : Resource(device, 0, SYS_D3DPOOL_MANAGED, 0, 0), m_tokens(tokens, tokens + count) {}

}   // namespace d3d9

// ---------------------------------------------------------------------------
// What renderers read

bool SysD3d9GetImage(SysD3d9Resource* resource, uint32_t face, uint32_t level, SysD3d9Image* image) {
    // A texture hands out the sampled image, so changes to a managed texture show here only after
    // FlushDirty.
    if (auto* texture = dynamic_cast<d3d9::TextureCore*>(resource)) {
        if (face >= texture->m_faces || level >= texture->m_levels)
            return false;
        *image = texture->SampledAt(face, level).View();
        return true;
    }
    // A surface counts as one image, so face and level must be 0 even when it stands for a deeper
    // level of a texture.
    if (auto* surface = dynamic_cast<d3d9::Surface*>(resource))
        return face == 0 && level == 0 && SysD3d9GetSurfaceImage(surface, image);
    return false;
}

// The view is taken from the surface's own memory or from its texture's sampled image, and image
// must not be null.
bool SysD3d9GetSurfaceImage(SysD3d9Surface* surface, SysD3d9Image* image) {
    if (!surface)
        return false;
    *image = d3d9::SurfaceOf(surface)->Memory()->View();
    return true;
}

// The pointer leads into the buffer's own storage, not to a copy. When the object is not a buffer,
// null is returned and size is left untouched.
const uint8_t* SysD3d9GetBufferBytes(SysD3d9Resource* buffer, uint32_t* size) {
    auto* core = d3d9::BufferOf(buffer);
    if (!core)
        return nullptr;
    *size = uint32_t(core->m_bytes.size());
    return core->m_bytes.data();
}

// A null pointer or an object that is not a shader gives null, and count is then not written.
const uint32_t* SysD3d9GetShaderTokens(SysD3d9Unknown* shader, uint32_t* count) {
    auto* s = dynamic_cast<d3d9::Shader*>(shader);
    if (!s)
        return nullptr;
    *count = uint32_t(s->m_tokens.size());
    return s->m_tokens.data();
}

// The elements stay owned by the declaration, so the pointer is good only while that object lives.
const SysD3d9VertexElement* SysD3d9GetDeclElements(SysD3d9VertexDecl* decl, uint32_t* count) {
    auto* d = dynamic_cast<d3d9::VertexDecl*>(static_cast<SysD3d9Unknown*>(decl));
    if (!d)
        return nullptr;
    *count = uint32_t(d->m_elements.size());
    return d->m_elements.data();
}

// Fills in what is common to every resource, then the fields for its kind. Fields that do not
// apply keep the zero from the reset.
bool SysD3d9GetResourceInfo(SysD3d9Resource* resource, SysD3d9ResourceInfo* info) {
    auto* core = d3d9::ResourceOf(resource);
    if (!core)
        return false;
    *info = {};
    info->type = resource->GetType();
    info->format = core->m_format;
    info->usage = core->m_usage;
    info->pool = core->m_pool;
    // One level and one face is the default for surfaces and buffers; a texture overwrites both.
    info->levels = info->faces = 1;
    if (auto* texture = d3d9::TextureOf(resource)) {
        info->width = texture->m_width;
        info->height = texture->m_height;
        info->levels = texture->m_levels;
        info->faces = texture->m_faces;
        info->lod = texture->m_lod;
    } else if (typeid(*resource) == typeid(d3d9::Surface)) {
        auto* surface = static_cast<d3d9::Surface*>(resource);
        // Width() and Height() give the size of the level for a texture's surface; the owner, face
        // and level below then tell which part of which texture it is.
        info->width = surface->Width();
        info->height = surface->Height();
        if (surface->m_texture) {
            info->owner = surface->m_texture->Outer();
            info->face = surface->m_face;
            info->level = surface->m_level;
        }
    } else if (auto* buffer = d3d9::BufferOf(resource)) {
        // A buffer reports its size in bytes as the width and leaves the height at 0. The lock
        // range is that of the latest successful lock.
        info->width = uint32_t(buffer->m_bytes.size());
        info->lockOffset = buffer->m_lockOffset;
        info->lockSize = buffer->m_lockSize;
    }
    return true;
}
