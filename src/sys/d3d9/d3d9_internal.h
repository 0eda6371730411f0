// The runtime core's objects. Only this library includes it.
#pragma once

#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/d3d9_call.h"
#include "sys/d3d9/d3d9_config.h"
#include "sys/d3d9/d3d9_record.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace d3d9 {

uint32_t NextObjectId();

class Device;

// Everything the log names by id.
class Identified {
public:
    Identified() : m_id(NextObjectId()) {}
    virtual ~Identified() = default;
    uint32_t m_id;
};

// One argument of a logged call.
struct Arg {
    uint64_t value;
    SysD3d9ArgKind kind;
    Arg(uint32_t v) : value(v), kind(SYS_D3D9_ARG_UINT) {}
    Arg(int32_t v) : value(uint64_t(int64_t(v))), kind(SYS_D3D9_ARG_INT) {}
    Arg(bool v) : value(v), kind(SYS_D3D9_ARG_UINT) {}
    Arg(float v);
    Arg(const SysD3d9Unknown* object);
    static Arg Hex(uint64_t v) {
        Arg a(uint32_t(0));
        a.value = v;
        a.kind = SYS_D3D9_ARG_HEX;
        return a;
    }
};
using Args = std::initializer_list<Arg>;

extern const SysD3d9Backend g_nullBackend;
extern const SysD3d9Backend g_recordBackend;

// The fault script's answer for a call: 0 to go ahead.
SysHResult TakeFault(uint32_t call, Args args);
// Logs the call when the back end records; returns result.
SysHResult Log(uint32_t call, const SysD3d9Unknown* object, SysHResult result, Args args,
               const uint32_t* data = nullptr, size_t words = 0);
// Reports misuse; returns INVALIDCALL when strict (the call then fails),
// else OK (the call goes on as a retail runtime would).
SysHResult Misuse(uint32_t kind, const char* format, ...);
// Misuse that fails the call in every mode.
SysHResult MisuseRefused(uint32_t kind, const char* format, ...);

// ---------------------------------------------------------------------------
// Memory of a level: rows with padding after each, the padding filled with a
// pattern that an unlock checks.

struct Image {
    uint32_t format = 0;
    uint32_t width = 0, height = 0;
    uint32_t rowBytes = 0, rows = 0, pitch = 0;
    std::vector<uint8_t> bits;

    void Make(uint32_t format, uint32_t width, uint32_t height, uint32_t padding);
    bool PaddingIntact() const;
    void RestorePadding();
    SysD3d9Image View();
    // The byte rectangle of a texel rectangle (whole blocks).
    void RowSpan(const SysD3d9Rect& rect, uint32_t* firstRow, uint32_t* rowCount, uint32_t* offset,
                 uint32_t* bytes) const;
    void CopyRect(const Image& from, const SysD3d9Rect& rect);
};

constexpr uint8_t PADDING_BYTE = 0xA5;
constexpr uint8_t POISON_BYTE = 0xCD;

// Whether rect lies inside width x height and is not empty; block formats
// need block-aligned edges (or the level's edge).
bool RectValid(const SysD3d9Rect& rect, uint32_t width, uint32_t height, uint32_t format);
SysD3d9Rect WholeRect(uint32_t width, uint32_t height);
// A level-0 rectangle on level `level`, grown to whole texels.
SysD3d9Rect ScaleRect(const SysD3d9Rect& rect, uint32_t level, uint32_t width, uint32_t height);

// Packs a D3DCOLOR into one texel of a colour format (false: not a format
// clears and copies know).
bool EncodeColor(uint32_t format, uint32_t argb, uint8_t* texel);
bool DecodeColor(uint32_t format, const uint8_t* texel, uint32_t* argb);

// ---------------------------------------------------------------------------
// Resources

// Reference counts: refs are the program's, bindings the device's own
// (bound state, the implicit swap chain). An object dies when both are 0.
class Resource : public Identified {
public:
    Resource(Device* device, uint32_t type, uint32_t pool, uint32_t usage, uint32_t format);
    virtual ~Resource();
    uint32_t Ref();
    uint32_t Unref();
    uint32_t LoggedRef(const SysD3d9Unknown* self);
    uint32_t LoggedUnref(const SysD3d9Unknown* self);
    void Bind();
    void Unbind();
    // GetDevice of every resource: the device, with a reference.
    SysHResult DeviceOf(SysD3d9Device** device);
    virtual SysD3d9Resource* Outer() = 0;
    virtual const char* Kind() const = 0;
    uint64_t Bytes() const { return m_videoBytes; }

    Device* m_device;
    uint32_t m_type, m_pool, m_usage, m_format;
    uint32_t m_refs = 1;
    uint32_t m_bindings = 0;
    uint64_t m_videoBytes = 0;   // default-pool bytes counted against video memory
    bool m_implicit = false;
    Resource* m_prev = nullptr;
    Resource* m_next = nullptr;
};

class TextureCore;

class Surface final : public SysD3d9Surface, public Resource {
public:
    // A surface of its own.
    Surface(Device* device, uint32_t pool, uint32_t usage, uint32_t format, uint32_t width, uint32_t height,
            uint32_t multiSample, uint32_t quality, bool lockable);
    // A view of a texture's level; keeps the texture alive.
    Surface(TextureCore* texture, uint32_t face, uint32_t level);
    ~Surface() override;

    uint32_t AddRef() override { return LoggedRef(this); }
    uint32_t Release() override { return LoggedUnref(this); }
    SysHResult GetDevice(SysD3d9Device** device) override { return DeviceOf(device); }
    uint32_t GetType() override { return SYS_D3DRTYPE_SURFACE; }
    SysHResult GetDesc(SysD3d9SurfaceDesc* desc) override;
    SysHResult LockRect(SysD3d9LockedRect* locked, const SysD3d9Rect* rect, uint32_t flags) override;
    SysHResult UnlockRect() override;
    SysD3d9Resource* Outer() override { return this; }
    const char* Kind() const override { return "surface"; }

    Image* Memory();
    uint32_t Width();
    uint32_t Height();
    bool IsRenderTarget();
    void Changed();   // its device-side image was written

    TextureCore* m_texture = nullptr;
    uint32_t m_face = 0, m_level = 0;
    Image m_image;
    uint32_t m_multiSample = 0, m_quality = 0;
    bool m_lockable = false;
    bool m_locked = false;
};

class TextureCore : public Resource {
public:
    TextureCore(Device* device, uint32_t type, uint32_t pool, uint32_t usage, uint32_t format, uint32_t width,
                uint32_t height, uint32_t levels, uint32_t faces);
    SysD3d9BaseTexture* Base();

    SysHResult DescOf(uint32_t level, SysD3d9SurfaceDesc* desc);
    SysHResult LockLevel(uint32_t call, uint32_t face, uint32_t level, SysD3d9LockedRect* locked,
                         const SysD3d9Rect* rect, uint32_t flags);
    SysHResult UnlockLevel(uint32_t call, uint32_t face, uint32_t level);
    SysHResult AddDirty(uint32_t face, const SysD3d9Rect* rect);
    SysHResult SurfaceOf(uint32_t face, uint32_t level, SysD3d9Surface** surface);
    uint32_t SetLod(uint32_t lod);
    // GetLevelCount, SetLOD and GetLevelDesc of both kinds, logged.
    uint32_t LoggedLevelCount();
    uint32_t LoggedSetLod(uint32_t lod);
    SysHResult LoggedLevelDesc(uint32_t level, SysD3d9SurfaceDesc* desc);
    // Copies the dirty regions into the sampled copy (managed textures).
    void FlushDirty();
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    Image& At(uint32_t face, uint32_t level) { return m_images[face * m_levels + level]; }
    Image& SampledAt(uint32_t face, uint32_t level);

    uint32_t m_width, m_height, m_levels, m_faces;
    uint32_t m_lod = 0;
    std::vector<Image> m_images;    // what locks see
    std::vector<Image> m_sampled;   // managed: what the device samples
    std::vector<bool> m_locked;
    // Dirty level-0 rectangles per face; whole[face] when all is dirty.
    std::vector<SysD3d9Rect> m_dirty[SYS_D3DCUBEMAP_FACES];
    bool m_wholeDirty[SYS_D3DCUBEMAP_FACES] = {};
};

class Texture final : public SysD3d9Texture, public TextureCore {
public:
    Texture(Device* device, uint32_t pool, uint32_t usage, uint32_t format, uint32_t width, uint32_t height,
            uint32_t levels);
    uint32_t AddRef() override { return LoggedRef(this); }
    uint32_t Release() override { return LoggedUnref(this); }
    SysHResult GetDevice(SysD3d9Device** device) override { return DeviceOf(device); }
    uint32_t GetType() override { return SYS_D3DRTYPE_TEXTURE; }
    uint32_t GetLevelCount() override { return LoggedLevelCount(); }
    uint32_t SetLOD(uint32_t lod) override { return LoggedSetLod(lod); }
    uint32_t GetLOD() override { return m_lod; }
    SysHResult GetLevelDesc(uint32_t level, SysD3d9SurfaceDesc* desc) override {
        return LoggedLevelDesc(level, desc);
    }
    SysHResult GetSurfaceLevel(uint32_t level, SysD3d9Surface** surface) override;
    SysHResult LockRect(uint32_t level, SysD3d9LockedRect* locked, const SysD3d9Rect* rect, uint32_t flags) override;
    SysHResult UnlockRect(uint32_t level) override;
    SysHResult AddDirtyRect(const SysD3d9Rect* rect) override;
    SysD3d9Resource* Outer() override { return this; }
    const char* Kind() const override { return "texture"; }
};

class CubeTexture final : public SysD3d9CubeTexture, public TextureCore {
public:
    CubeTexture(Device* device, uint32_t pool, uint32_t usage, uint32_t format, uint32_t edge, uint32_t levels);
    uint32_t AddRef() override { return LoggedRef(this); }
    uint32_t Release() override { return LoggedUnref(this); }
    SysHResult GetDevice(SysD3d9Device** device) override { return DeviceOf(device); }
    uint32_t GetType() override { return SYS_D3DRTYPE_CUBETEXTURE; }
    uint32_t GetLevelCount() override { return LoggedLevelCount(); }
    uint32_t SetLOD(uint32_t lod) override { return LoggedSetLod(lod); }
    uint32_t GetLOD() override { return m_lod; }
    SysHResult GetLevelDesc(uint32_t level, SysD3d9SurfaceDesc* desc) override {
        return LoggedLevelDesc(level, desc);
    }
    SysHResult GetCubeMapSurface(uint32_t face, uint32_t level, SysD3d9Surface** surface) override;
    SysHResult LockRect(uint32_t face, uint32_t level, SysD3d9LockedRect* locked, const SysD3d9Rect* rect,
                        uint32_t flags) override;
    SysHResult UnlockRect(uint32_t face, uint32_t level) override;
    SysHResult AddDirtyRect(uint32_t face, const SysD3d9Rect* rect) override;
    SysD3d9Resource* Outer() override { return this; }
    const char* Kind() const override { return "cube texture"; }
};

class BufferCore : public Resource {
public:
    BufferCore(Device* device, uint32_t type, uint32_t pool, uint32_t usage, uint32_t format, uint32_t length,
               uint32_t fvf);
    SysHResult LockBytes(uint32_t call, uint32_t offset, uint32_t size, void** data, uint32_t flags);
    SysHResult UnlockBytes(uint32_t call);
    SysHResult Desc(SysD3d9BufferDesc* desc);

    std::vector<uint8_t> m_bytes;
    uint32_t m_fvf;
    uint32_t m_locks = 0;
    uint32_t m_lockOffset = 0, m_lockSize = 0;   // the bytes the last lock handed out
};

class VertexBuffer final : public SysD3d9VertexBuffer, public BufferCore {
public:
    VertexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool);
    uint32_t AddRef() override { return LoggedRef(this); }
    uint32_t Release() override { return LoggedUnref(this); }
    SysHResult GetDevice(SysD3d9Device** device) override { return DeviceOf(device); }
    uint32_t GetType() override { return SYS_D3DRTYPE_VERTEXBUFFER; }
    SysHResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    SysHResult Unlock() override;
    SysHResult GetDesc(SysD3d9BufferDesc* desc) override { return Desc(desc); }
    SysD3d9Resource* Outer() override { return this; }
    const char* Kind() const override { return "vertex buffer"; }
};

class IndexBuffer final : public SysD3d9IndexBuffer, public BufferCore {
public:
    IndexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool);
    uint32_t AddRef() override { return LoggedRef(this); }
    uint32_t Release() override { return LoggedUnref(this); }
    SysHResult GetDevice(SysD3d9Device** device) override { return DeviceOf(device); }
    uint32_t GetType() override { return SYS_D3DRTYPE_INDEXBUFFER; }
    SysHResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    SysHResult Unlock() override;
    SysHResult GetDesc(SysD3d9BufferDesc* desc) override { return Desc(desc); }
    SysD3d9Resource* Outer() override { return this; }
    const char* Kind() const override { return "index buffer"; }
};

// Declarations and shaders: device objects outside the pools.
class VertexDecl final : public SysD3d9VertexDecl, public Resource {
public:
    VertexDecl(Device* device, std::vector<SysD3d9VertexElement> elements);
    uint32_t AddRef() override { return LoggedRef(this); }
    uint32_t Release() override { return LoggedUnref(this); }
    SysD3d9Resource* Outer() override { return nullptr; }
    const char* Kind() const override { return "vertex declaration"; }
    // Bytes a vertex of that stream needs (0: the stream is not used).
    uint32_t StreamSize(uint32_t stream) const;

    std::vector<SysD3d9VertexElement> m_elements;
};

class Shader : public Resource {
public:
    Shader(Device* device, const uint32_t* tokens, uint32_t count);
    SysD3d9Resource* Outer() override { return nullptr; }
    std::vector<uint32_t> m_tokens;
};
class VertexShader final : public SysD3d9VertexShader, public Shader {
public:
    using Shader::Shader;
    uint32_t AddRef() override { return LoggedRef(this); }
    uint32_t Release() override { return LoggedUnref(this); }
    const char* Kind() const override { return "vertex shader"; }
};
class PixelShader final : public SysD3d9PixelShader, public Shader {
public:
    using Shader::Shader;
    uint32_t AddRef() override { return LoggedRef(this); }
    uint32_t Release() override { return LoggedUnref(this); }
    const char* Kind() const override { return "pixel shader"; }
};

// The SysD3d9 object (the library's one object per create).
class Object;

}   // namespace d3d9
