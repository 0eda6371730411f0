// The device: loss and Reset, scenes, state, resource creation, copies and
// draws, with the checks of a debug runtime.
#include "sys/d3d9/d3d9_device.h"

#include "core/error/error.h"
#include "sys/d3d9/d3d9_shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d9 {

namespace {

// Counts the levels down to 1x1 by shifting both sizes together until no bit is left. For 640x480
// the combined bits are 992, which takes ten shifts to vanish, so the chain has 10 levels.
uint32_t FullChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    while ((width | height) >> levels)
        ++levels;
    return levels;
}

// Bytes of one level without row padding. Block formats count 4x4 blocks, rounded up: bits per
// pixel times 16 pixels over 8 bits is the factor 2. At 4 bits per pixel a 5x5 level takes 2x2
// blocks of 8 bytes, 32 in all.
uint64_t LevelBytes(uint32_t format, uint32_t width, uint32_t height) {
    if (SysD3d9FormatIsBlock(format))
        return uint64_t((width + 3) / 4) * ((height + 3) / 4) * SysD3d9FormatBits(format) * 2;
    return (uint64_t(width) * height * SysD3d9FormatBits(format) + 7) / 8;
}

// Turns any interface pointer into the common base, so the argument lists below record it as an
// object; null goes through as well.
const SysD3d9Unknown* U(const SysD3d9Unknown* object) { return object; }

}   // namespace

// Takes a reference on the Object, because Config() and the back end are read from it for as long
// as the device exists. The caps are copied from the adapter once, here.
Device::Device(Object* object, uint32_t adapter, uint32_t behaviorFlags)
    : m_object(object), m_adapter(adapter), m_behavior(behaviorFlags), m_caps(object->m_config.adapters[adapter].caps) {
    ++m_object->m_refs;
}

Device::~Device() {
    // The renderer was made with a pointer to this device, so it goes while the device and its
    // Object are still whole.
    m_renderer.reset();
    // The device may hold the last reference, when the program let go of the Object first.
    if (!--m_object->m_refs)
        delete m_object;
}

// Second step of construction, kept apart because it can fail. The swap chain must exist before
// ResetState, which binds its surfaces and sizes the viewport from m_params.
SysHResult Device::Start(const SysD3d9PresentParameters& params) {
    SysHResult r = MakeSwapChain(params);
    if (r)
        return r;
    ResetState();
    const SysD3d9Backend* backend = m_object->m_backend;
    // A back end without createRenderer leaves m_renderer null. Clear and StretchRect then work on
    // the surfaces' own memory, and draws are only checked and logged.
    if (backend->createRenderer) {
        m_renderer.reset(backend->createRenderer(this));
        if (!m_renderer)
            return SYS_D3DERR_NOTAVAILABLE;
        // Passes m_params and not the caller's parameters, since MakeSwapChain has filled in the
        // sizes and format left open.
        r = m_renderer->Reset(m_params);
    }
    return r;
}

uint32_t Device::AddRef() {
    Log(SYS_D3D9_CALL_AddRef, this, SYS_D3D_OK, {});
    return ++m_refs;
}

// The last release tears down the bindings and the swap chain, but the device itself stays while
// any resource is linked to it. In that case ChildGone deletes it later.
uint32_t Device::Release() {
    ASSERT_MSG(m_refs, "graphics device released more often than referenced");
    Log(SYS_D3D9_CALL_Release, this, SYS_D3D_OK, {});
    const uint32_t left = --m_refs;
    if (left)
        return left;
    // What the program still holds leaks: a debug runtime lists it here.
    uint32_t leaked = 0;
    char names[160] = "";
    // Only resources the program still references count as leaked; those held by a binding alone
    // have m_refs 0. The list runs from the newest object to the oldest, and the first four are
    // named.
    for (Resource* r = m_resources; r; r = r->m_next)
        if (r->m_refs) {
            if (leaked < 4) {
                char one[48];
                std::snprintf(one, sizeof(one), "%s%s #%u", leaked ? ", " : "", r->Kind(), r->m_id);
                // The bound is the space left, less one for the terminator, so a long list is cut
                // and not written past the buffer.
                std::strncat(names, one, sizeof(names) - std::strlen(names) - 1);
            }
            ++leaked;
        }
    // The result is dropped on purpose here: the release goes through even when the leak is
    // reported.
    if (leaked)
        Misuse(SYS_D3D9_MISUSE_LEAK, "device #%u released with %u objects alive: %s%s", m_id, leaked, names,
               leaked > 4 ? ", ..." : "");
    m_released = true;
    // Unbinding can end the last children, and ChildGone would then delete the device in the
    // middle of this method. The flag holds that back until the check of m_children below.
    m_tearingDown = true;
    ReleaseBindings();
    // Gives up the hold MakeSwapChain took with Bind.
    if (m_backBuffer)
        m_backBuffer->Unbind();
    if (m_autoDepth)
        m_autoDepth->Unbind();
    m_backBuffer = m_autoDepth = nullptr;
    m_renderer.reset();
    m_tearingDown = false;
    // With children left the device must outlive this call, because each of them still calls
    // Unlink and ChildGone on it.
    if (!m_children)
        delete this;
    return 0;
}

// Puts the resource at the head of the list that Release and Reset walk. The count kept here
// decides how long a released device lives.
void Device::Link(Resource* resource) {
    resource->m_next = m_resources;
    if (m_resources)
        m_resources->m_prev = resource;
    m_resources = resource;
    ++m_children;
}

// Takes the resource out of the list and gives back its video memory. m_children is left alone: it
// drops in ChildGone, so the device stays valid between the two calls.
void Device::Unlink(Resource* resource) {
    if (resource->m_prev)
        resource->m_prev->m_next = resource->m_next;
    else
        m_resources = resource->m_next;
    if (resource->m_next)
        resource->m_next->m_prev = resource->m_prev;
    // The min keeps the unsigned total from wrapping round below zero.
    m_videoUsed -= std::min(m_videoUsed, resource->Bytes());
}

// May delete the device, so a caller must not touch it afterwards.
void Device::ChildGone() {
    ASSERT(m_children);
    if (!--m_children && m_released && !m_tearingDown)
        delete this;
}

// Either the whole amount is taken or, on false, nothing. With a limit of 0 each charge succeeds,
// but the total is still kept, so the later subtractions stay matched.
bool Device::ChargeVideoMemory(uint64_t bytes) {
    const uint64_t limit = Config().adapters[m_adapter].videoMemory;
    if (limit && m_videoUsed + bytes > limit)
        return false;
    m_videoUsed += bytes;
    return true;
}

// Starts a loss. With lostTests 0 the waiting phase is left out, and the device can be reset at
// once.
void Device::Lose() {
    const uint32_t tests = Config().lostTests;
    m_loss = tests ? Loss::LOST : Loss::NOT_RESET;
    m_lostTests = tests;
}

// Swaps what a state slot holds and moves the device's hold along with it. Setting the same object
// again returns early, so repeated calls do not pile up holds.
template <typename T>
void Device::Replace(T*& slot, T* object) {
    if (slot == object)
        return;
    T* old = slot;
    // The slot is changed and the new object held before the old one is let go, so nothing that
    // Unbind sets off finds the old pointer in the state.
    slot = object;
    if (object)
        ResourceOf(object)->Bind();
    if (old)
        ResourceOf(old)->Unbind();
}

// Empties each slot that holds an object. The casts give the null a type, since Replace deduces
// its object type from both arguments. Offsets and strides go as well; the other state values are
// left to ResetState.
void Device::ReleaseBindings() {
    for (SysD3d9BaseTexture*& t : m_state.textures)
        Replace(t, static_cast<SysD3d9BaseTexture*>(nullptr));
    for (SysD3d9Stream& s : m_state.streams) {
        Replace(s.buffer, static_cast<SysD3d9VertexBuffer*>(nullptr));
        s.offset = s.stride = 0;
    }
    Replace(m_state.indices, static_cast<SysD3d9IndexBuffer*>(nullptr));
    Replace(m_state.decl, static_cast<SysD3d9VertexDecl*>(nullptr));
    Replace(m_state.vertexShader, static_cast<SysD3d9VertexShader*>(nullptr));
    Replace(m_state.pixelShader, static_cast<SysD3d9PixelShader*>(nullptr));
    Replace(m_state.renderTarget, static_cast<SysD3d9Surface*>(nullptr));
    Replace(m_state.depthStencil, static_cast<SysD3d9Surface*>(nullptr));
}

// Settles the presentation parameters, then makes the back buffer and, if asked, the depth
// surface. The callers must have let go of an earlier swap chain, because the pointers are
// overwritten.
SysHResult Device::MakeSwapChain(const SysD3d9PresentParameters& params) {
    const SysD3d9AdapterConfig& adapter = Config().adapters[m_adapter];
    SysD3d9PresentParameters p = params;
    // Zero sizes and an unknown format mean the desktop's, but only in a window; full-screen
    // values are taken as given.
    if (p.Windowed) {
        if (!p.BackBufferWidth)
            p.BackBufferWidth = adapter.displayMode.Width;
        if (!p.BackBufferHeight)
            p.BackBufferHeight = adapter.displayMode.Height;
        if (p.BackBufferFormat == SYS_D3DFMT_UNKNOWN)
            p.BackBufferFormat = adapter.displayMode.Format;
    }
    if (!p.BackBufferCount)
        p.BackBufferCount = 1;
    // At 1024x768 with 32 bits a pixel each buffer takes 3145728 bytes; two back buffers and a
    // depth surface of the same depth need 9437184.
    const uint64_t colourBytes = LevelBytes(p.BackBufferFormat, p.BackBufferWidth, p.BackBufferHeight);
    const uint64_t depthBytes =
        p.EnableAutoDepthStencil ? LevelBytes(p.AutoDepthStencilFormat, p.BackBufferWidth, p.BackBufferHeight) : 0;
    // The whole sum is tried in one go, before anything is made, so a failure leaves neither
    // surface nor charge behind.
    if (!ChargeVideoMemory(colourBytes * p.BackBufferCount + depthBytes))
        return SYS_D3DERR_OUTOFVIDEOMEMORY;
    m_videoUsed -= colourBytes * p.BackBufferCount + depthBytes;   // charged to the surfaces below
    m_params = p;
    // One surface stands for every back buffer, however many were asked for.
    m_backBuffer = new Surface(this, SYS_D3DPOOL_DEFAULT, SYS_D3DUSAGE_RENDERTARGET, p.BackBufferFormat,
                               p.BackBufferWidth, p.BackBufferHeight, p.MultiSampleType, p.MultiSampleQuality,
                               (p.Flags & SYS_D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    m_backBuffer->m_implicit = true;
    // The program holds no reference yet; the hold is the device's, through Bind. So an untouched
    // back buffer is neither a leak in Release nor an obstacle in Reset.
    m_backBuffer->m_refs = 0;
    m_backBuffer->Bind();
    // Carries the bytes of all back buffers, so that the one surface gives back the full amount
    // when it goes.
    m_backBuffer->m_videoBytes = colourBytes * p.BackBufferCount;
    m_videoUsed += m_backBuffer->m_videoBytes;
    if (p.EnableAutoDepthStencil) {
        m_autoDepth = new Surface(this, SYS_D3DPOOL_DEFAULT, SYS_D3DUSAGE_DEPTHSTENCIL, p.AutoDepthStencilFormat,
                                  p.BackBufferWidth, p.BackBufferHeight, p.MultiSampleType, p.MultiSampleQuality,
                                  false);
        m_autoDepth->m_implicit = true;
        m_autoDepth->m_refs = 0;
        m_autoDepth->Bind();
        m_autoDepth->m_videoBytes = depthBytes;
        m_videoUsed += depthBytes;
    }
    return SYS_D3D_OK;
}

// Puts the state back to its defaults after a new swap chain. m_params, m_backBuffer and
// m_autoDepth must already be the new ones, because the depth default, the viewport and the bound
// surfaces come from them.
void Device::ResetState() {
    ReleaseBindings();
    DefaultRenderStates(m_state.renderStates, m_autoDepth != nullptr);
    DefaultSamplerStates(m_state.samplerStates);
    DefaultStageStates(m_state.stageStates);
    // Four floats a register, so 256 registers make 1024 floats. At least one register is kept,
    // and the pointer in the state is fetched after assign, which may have moved the storage.
    m_vsConstants.assign(size_t(std::max(m_caps.MaxVertexShaderConst, 1u)) * 4, 0.0f);
    m_state.vsConstants = m_vsConstants.data();
    std::memset(m_state.psConstants, 0, sizeof(m_state.psConstants));
    m_state.fvf = 0;
    m_state.viewport = {0, 0, m_params.BackBufferWidth, m_params.BackBufferHeight, 0.0f, 1.0f};
    std::memset(m_state.clipPlanes, 0, sizeof(m_state.clipPlanes));
    std::memset(&m_state.material, 0, sizeof(m_state.material));
    // The straight ramp: times 257 spreads 0 to 255 over the full 16 bits, so 128 becomes 32896
    // and 255 becomes 65535.
    for (uint32_t i = 0; i < 256; ++i)
        m_state.gamma.red[i] = m_state.gamma.green[i] = m_state.gamma.blue[i] = uint16_t(i * 257);
    Replace(m_state.renderTarget, static_cast<SysD3d9Surface*>(m_backBuffer));
    Replace(m_state.depthStencil, static_cast<SysD3d9Surface*>(m_autoDepth));
    m_inScene = false;
}

// ---------------------------------------------------------------------------
// Loss, reset, presentation

SysHResult Device::TestCooperativeLevel() {
    // A scripted DEVICELOST starts the loss without using up one of the lostTests answers, since
    // the countdown below runs only when no fault was taken.
    SysHResult r = TakeFault(SYS_D3D9_CALL_TestCooperativeLevel, {});
    if (r == SYS_D3DERR_DEVICELOST && m_loss == Loss::NONE)
        Lose();
    if (!r) {
        if (m_loss == Loss::LOST) {
            r = SYS_D3DERR_DEVICELOST;
            // With lostTests 1 this call still answers DEVICELOST and moves the state on, and the
            // next one answers DEVICENOTRESET. That answer repeats until a Reset succeeds.
            if (m_lostTests && !--m_lostTests)
                m_loss = Loss::NOT_RESET;
        } else if (m_loss == Loss::NOT_RESET) {
            r = SYS_D3DERR_DEVICENOTRESET;
        }
    }
    return Log(SYS_D3D9_CALL_TestCooperativeLevel, this, r, {});
}

SysHResult Device::Reset(SysD3d9PresentParameters* params) {
    // Works from a copy, so that a null pointer can still be matched by the fault script and
    // logged, as zeros, before it is refused.
    const SysD3d9PresentParameters p = params ? *params : SysD3d9PresentParameters{};
    const Args args = {p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat,
                       p.EnableAutoDepthStencil ? p.AutoDepthStencilFormat : 0u, p.MultiSampleType, p.Windowed};
    SysHResult r = TakeFault(SYS_D3D9_CALL_Reset, args);
    // A scripted loss starts the countdown again. Another scripted failure leaves a working device
    // in need of a Reset that succeeds, while a device already lost keeps its phase.
    if (r == SYS_D3DERR_DEVICELOST)
        Lose();
    else if (r && m_loss == Loss::NONE)
        m_loss = Loss::NOT_RESET;
    if (!r && !params)
        r = SYS_D3DERR_INVALIDCALL;
    // Refused until TestCooperativeLevel has counted the loss down, so a program must poll it
    // before it resets.
    if (!r && m_loss == Loss::LOST)
        r = SYS_D3DERR_DEVICELOST;
    if (!r) {
        // The device's own bindings do not block the Reset, because m_refs counts only the
        // program's references. Resources of other pools are passed over. The walk stops at the
        // first offender, and the device then needs another Reset.
        for (Resource* res = m_resources; res && !r; res = res->m_next)
            if (res->m_pool == SYS_D3DPOOL_DEFAULT && res->m_refs && res->Outer())
                r = MisuseRefused(SYS_D3D9_MISUSE_RESET_ALIVE, "Reset while %s #%u of the default pool is alive",
                                  res->Kind(), res->m_id);
        if (r)
            m_loss = Loss::NOT_RESET;
    }
    if (!r) {
        // Checked while the old swap chain is still there: a refusal leaves its surfaces and
        // bindings as they were, although the device counts as not reset.
        r = m_object->CheckPresent(m_adapter, p);
        if (r)
            m_loss = Loss::NOT_RESET;
    }
    if (!r) {
        // From here the old state is gone. The bindings and the old surfaces are let go before
        // MakeSwapChain charges for the new ones, so the two swap chains need not fit side by
        // side.
        ReleaseBindings();
        if (m_backBuffer)
            m_backBuffer->Unbind();
        if (m_autoDepth)
            m_autoDepth->Unbind();
        m_backBuffer = m_autoDepth = nullptr;
        // If this fails there is no back buffer, which is why GetBackBuffer tests the pointer and
        // ResetState is left out.
        r = MakeSwapChain(p);
        if (!r) {
            ResetState();
            if (m_renderer)
                r = m_renderer->Reset(m_params);
        }
        m_loss = r ? Loss::NOT_RESET : Loss::NONE;
        // Hands back the sizes, format and buffer count actually used, in place of the zeros the
        // program may have passed.
        if (!r)
            *params = m_params;
    }
    return Log(SYS_D3D9_CALL_Reset, this, r, args);
}

SysHResult Device::SetDialogBoxMode(bool enable) {
    const SysHResult r = TakeFault(SYS_D3D9_CALL_SetDialogBoxMode, {enable});
    return Log(SYS_D3D9_CALL_SetDialogBoxMode, this, r, {enable});
}

// In a window this is the desktop's mode; in full screen it is the back buffer's size and format,
// with a refresh rate of 60 when none was given. Only swap chain 0 exists.
SysHResult Device::GetDisplayMode(uint32_t swapChain, SysD3d9DisplayMode* mode) {
    SysHResult r = TakeFault(SYS_D3D9_CALL_GetDisplayMode, {swapChain});
    if (!r && (!mode || swapChain))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r) {
        if (m_params.Windowed)
            *mode = Config().adapters[m_adapter].displayMode;
        else
            *mode = {m_params.BackBufferWidth, m_params.BackBufferHeight,
                     m_params.FullScreen_RefreshRateInHz ? m_params.FullScreen_RefreshRateInHz : 60,
                     m_params.BackBufferFormat};
    }
    return Log(SYS_D3D9_CALL_GetDisplayMode, this, r, {swapChain});
}

// Returns the copy taken when the device was made.
SysHResult Device::GetDeviceCaps(SysD3d9Caps* caps) {
    SysHResult r = caps ? SYS_D3D_OK : SYS_D3DERR_INVALIDCALL;
    if (!r)
        *caps = m_caps;
    return Log(SYS_D3D9_CALL_GetDeviceCaps, this, r, {});
}

// Sets the flag that CheckRange demands for a draw and that Present objects to. Nesting is refused
// whatever the strictness, and the open scene stays open.
SysHResult Device::BeginScene() {
    SysHResult r = TakeFault(SYS_D3D9_CALL_BeginScene, {});
    if (!r && m_inScene)
        r = MisuseRefused(SYS_D3D9_MISUSE_SCENE_NESTED, "BeginScene inside a scene");
    if (!r)
        m_inScene = true;
    return Log(SYS_D3D9_CALL_BeginScene, this, r, {});
}

SysHResult Device::EndScene() {
    SysHResult r = TakeFault(SYS_D3D9_CALL_EndScene, {});
    if (!r && !m_inScene)
        r = MisuseRefused(SYS_D3D9_MISUSE_NO_SCENE, "EndScene without BeginScene");
    if (!r)
        m_inScene = false;
    return Log(SYS_D3D9_CALL_EndScene, this, r, {});
}

// The depth surface may be larger than the render target but not smaller in either direction:
// 1024x768 over a 1280x720 target is reported. With either one unset there is nothing to compare.
// Without strict this returns OK and the draw goes on.
SysHResult Device::CheckDepthSize() {
    Surface* target = m_state.renderTarget ? SurfaceOf(m_state.renderTarget) : nullptr;
    Surface* depth = m_state.depthStencil ? SurfaceOf(m_state.depthStencil) : nullptr;
    if (target && depth && (depth->Width() < target->Width() || depth->Height() < target->Height()))
        return Misuse(SYS_D3D9_MISUSE_DEPTH_SMALL, "depth surface #%u (%ux%u) smaller than render target #%u (%ux%u)",
                      depth->m_id, depth->Width(), depth->Height(), target->m_id, target->Width(), target->Height());
    return SYS_D3D_OK;
}

// Fills rectangles of a surface's memory when there is no renderer. For depth, value is the
// finished word in the surface's layout; for colour it is converted to the format first. Block
// formats, and colours that cannot be encoded, are left untouched.
void Device::ClearImage(Image& image, uint32_t count, const SysD3d9ClearRect* rects, uint32_t value, bool depth,
                        uint32_t depthMask) {
    uint8_t texel[4] = {};
    const uint32_t bytes = SysD3d9FormatBits(image.format) / 8;
    if (!bytes || SysD3d9FormatIsBlock(image.format))
        return;
    if (depth) {
        // Lowest byte first, the same order in which the mask is taken apart below.
        for (uint32_t i = 0; i < bytes; ++i)
            texel[i] = uint8_t(value >> (8 * i));
    } else if (!EncodeColor(image.format, value, texel)) {
        return;
    }
    const SysD3d9Viewport& vp = m_state.viewport;
    // Cuts each rectangle to the viewport and to the image, so edges outside either are allowed.
    // Where the left edge ends up at or past the right, the loops do nothing.
    auto fill = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        x1 = std::max({x1, int32_t(vp.X), 0});
        y1 = std::max({y1, int32_t(vp.Y), 0});
        x2 = std::min({x2, int32_t(vp.X + vp.Width), int32_t(image.width)});
        y2 = std::min({y2, int32_t(vp.Y + vp.Height), int32_t(image.height)});
        for (int32_t y = y1; y < y2; ++y)
            for (int32_t x = x1; x < x2; ++x) {
                uint8_t* at = image.bits.data() + size_t(y) * image.pitch + size_t(x) * bytes;
                // Replaces only the bits in the mask. A stencil-only clear has mask 0xFF, so byte
                // 0 changes and the three depth bytes keep their values.
                for (uint32_t i = 0; i < bytes; ++i)
                    at[i] = uint8_t((at[i] & ~(depthMask >> (8 * i))) | (texel[i] & (depthMask >> (8 * i))));
            }
    };
    // No rectangles means the whole image, which fill still cuts to the viewport.
    if (!count)
        fill(0, 0, int32_t(image.width), int32_t(image.height));
    for (uint32_t i = 0; i < count; ++i)
        fill(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
}

SysHResult Device::Clear(uint32_t count, const SysD3d9ClearRect* rects, uint32_t flags, uint32_t color, float z,
                         uint32_t stencil) {
    const Args args = {count, Arg::Hex(flags), Arg::Hex(color), z, stencil};
    SysHResult r = TakeFault(SYS_D3D9_CALL_Clear, args);
    Surface* depth = m_state.depthStencil ? SurfaceOf(m_state.depthStencil) : nullptr;
    // At least one of the low three flag bits must be set and no other. A count without rectangles
    // is refused here, before the pointer is read.
    if (!r && ((count && !rects) || !(flags & 7) || (flags & ~7u)))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "Clear of %u rectangles with flags 0x%x", count, flags);
    if (!r && (flags & (SYS_D3DCLEAR_ZBUFFER | SYS_D3DCLEAR_STENCIL)) && !depth)
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "Clear of depth or stencil without a depth surface");
    if (!r && (flags & SYS_D3DCLEAR_STENCIL) && depth && depth->m_format != SYS_D3DFMT_D24S8)
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "Clear of stencil on a depth surface without stencil");
    // A NaN passes both comparisons, so it needs its own test; it would otherwise reach lround.
    if (!r && (z < 0.0f || z > 1.0f || std::isnan(z)))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "Clear to depth %g", double(z));
    // On a lost device the arguments are still checked, then the call succeeds without clearing
    // anything.
    if (!r && m_loss == Loss::NONE) {
        // A depth surface that is too small is reported, but the result of the clear does not
        // depend on it.
        CheckDepthSize();
        if (m_renderer) {
            m_renderer->Clear(m_state, count, rects, flags, color, z, stencil);
        } else {
            if ((flags & SYS_D3DCLEAR_TARGET) && m_state.renderTarget) {
                Surface* target = SurfaceOf(m_state.renderTarget);
                ClearImage(*target->Memory(), count, rects, color, false, 0xFFFFFFFF);
            }
            if (depth && (flags & (SYS_D3DCLEAR_ZBUFFER | SYS_D3DCLEAR_STENCIL))) {
                uint32_t word = 0, mask = 0;
                // 16-bit depth has no stencil, and a stencil clear of it was refused above. Depth
                // 0.5 becomes 32768.
                if (depth->m_format == SYS_D3DFMT_D16) {
                    word = uint32_t(std::lround(double(z) * 65535.0));
                    mask = flags & SYS_D3DCLEAR_ZBUFFER ? 0xFFFF : 0;
                } else {
                    // Depth goes in the upper 24 bits and stencil in the low byte. Depth 0.5 with
                    // stencil 1 gives 0x80000001, and the mask picks which of the two parts is
                    // written.
                    word = uint32_t(std::lround(double(z) * 16777215.0)) << 8 | (stencil & 0xFF);
                    mask = (flags & SYS_D3DCLEAR_ZBUFFER ? 0xFFFFFF00u : 0) | (flags & SYS_D3DCLEAR_STENCIL ? 0xFF : 0);
                }
                ClearImage(*depth->Memory(), count, rects, word, true, mask);
            }
        }
    }
    return Log(SYS_D3D9_CALL_Clear, this, r, args);
}

// Checks, reports and then hands the back buffer to the renderer. The rectangles, the window and
// the dirty region do not reach it; only whether the first, second and last were given is logged.
SysHResult Device::Present(const SysD3d9Rect* source, const SysD3d9Rect* dest, SysD3d9Window window,
                           const void* dirtyRegion) {
    (void)window;
    const Args args = {source != nullptr, dest != nullptr, dirtyRegion != nullptr};
    SysHResult r = TakeFault(SYS_D3D9_CALL_Present, args);
    if (r == SYS_D3DERR_DEVICELOST && m_loss == Loss::NONE)
        Lose();
    // Comes before the test for loss, so in strict mode a Present inside a scene answers
    // INVALIDCALL even on a lost device.
    if (!r && m_inScene)
        r = Misuse(SYS_D3D9_MISUSE_PRESENT_IN_SCENE, "Present inside a scene");
    if (!r && m_loss != Loss::NONE)
        r = SYS_D3DERR_DEVICELOST;
    if (!r && m_renderer)
        m_renderer->Present(m_state, m_backBuffer);
    return Log(SYS_D3D9_CALL_Present, this, r, args);
}

// Gives no result, so a null ramp or another swap chain is ignored without a report. The ramp's
// words still go to the log when there is one.
void Device::SetGammaRamp(uint32_t swapChain, uint32_t flags, const SysD3d9GammaRamp* ramp) {
    if (ramp && !swapChain)
        m_state.gamma = *ramp;
    Log(SYS_D3D9_CALL_SetGammaRamp, this, SYS_D3D_OK, {swapChain, flags},
        ramp ? reinterpret_cast<const uint32_t*>(ramp) : nullptr, ramp ? sizeof(*ramp) / 4 : 0);
}

void Device::GetGammaRamp(uint32_t swapChain, SysD3d9GammaRamp* ramp) {
    if (ramp)
        *ramp = m_state.gamma;
    Log(SYS_D3D9_CALL_GetGammaRamp, this, SYS_D3D_OK, {swapChain});
}

SysHResult Device::EvictManagedResources() {
    const SysHResult r = TakeFault(SYS_D3D9_CALL_EvictManagedResources, {});
    return Log(SYS_D3D9_CALL_EvictManagedResources, this, r, {});
}

// What is left under the configured limit, or 2 GB when there is none. The min keeps the
// subtraction from wrapping.
uint32_t Device::GetAvailableTextureMem() {
    const uint64_t limit = Config().adapters[m_adapter].videoMemory;
    const uint64_t left = limit ? limit - std::min(limit, m_videoUsed) : uint64_t(1) << 31;
    Log(SYS_D3D9_CALL_GetAvailableTextureMem, this, SYS_D3D_OK, {});
    // Rounded down to whole megabytes, so a single byte used of 256 MB leaves 255 MB. The cap
    // first brings the value into 32 bits.
    return uint32_t(std::min<uint64_t>(left, 0xFFF00000u) & ~uint64_t(0xFFFFF));
}

// ---------------------------------------------------------------------------
// Surfaces and textures

SysHResult Device::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, SysD3d9Surface** surface) {
    // Cleared first, so a failed call hands back null, and the log line below can read the pointer
    // on either path.
    if (surface)
        *surface = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_GetBackBuffer, {swapChain, index, type});
    if (!r && (!surface || swapChain || index >= m_params.BackBufferCount || !m_backBuffer))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r) {
        // The reference is the program's: until it is released, the back buffer counts as alive in
        // Reset. Each valid index gives the same surface.
        m_backBuffer->Ref();
        *surface = m_backBuffer;
    }
    return Log(SYS_D3D9_CALL_GetBackBuffer, this, r, {swapChain, index, type, U(surface ? *surface : nullptr)});
}

SysHResult Device::GetDepthStencilSurface(SysD3d9Surface** surface) {
    if (surface)
        *surface = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_GetDepthStencilSurface, {});
    // No depth surface bound is an ordinary failure here, returned without a misuse report.
    if (!r && (!surface || !m_state.depthStencil))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r) {
        SurfaceOf(m_state.depthStencil)->Ref();
        *surface = m_state.depthStencil;
    }
    return Log(SYS_D3D9_CALL_GetDepthStencilSurface, this, r, {U(surface ? *surface : nullptr)});
}

SysHResult Device::GetRenderTarget(uint32_t index, SysD3d9Surface** surface) {
    if (surface)
        *surface = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_GetRenderTarget, {index});
    // There is a single render target, so any index but 0 fails.
    if (!r && (!surface || index || !m_state.renderTarget))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r) {
        SurfaceOf(m_state.renderTarget)->Ref();
        *surface = m_state.renderTarget;
    }
    return Log(SYS_D3D9_CALL_GetRenderTarget, this, r, {index, U(surface ? *surface : nullptr)});
}

namespace {

// The checks CreateTexture and CreateCubeTexture share; OK or the refusal.
SysHResult CheckTexture(Device* device, uint32_t width, uint32_t height, uint32_t* levels, uint32_t usage,
                        uint32_t format, uint32_t pool) {
    const Object* object = device->m_object;
    const SysD3d9AdapterConfig& a = object->m_config.adapters[device->m_adapter];
    const SysD3d9Caps& caps = device->Caps();
    if (!width || !height || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
        return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "texture of %ux%u", width, height);
    const uint32_t full = FullChain(width, height);
    // A 640x480 texture may have up to 10 levels; more are refused.
    if (*levels > full)
        return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "%u levels for a %ux%u texture", *levels, width, height);
    // Zero asks for the full chain. The number is written back, and PrepareTexture and the
    // constructors rely on it not being zero.
    if (!*levels)
        *levels = full;
    if (pool > SYS_D3DPOOL_SCRATCH)
        return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "pool %u", pool);
    if ((usage & SYS_D3DUSAGE_RENDERTARGET) && pool != SYS_D3DPOOL_DEFAULT)
        return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "render-target texture outside the default pool");
    if ((usage & SYS_D3DUSAGE_DYNAMIC) && pool == SYS_D3DPOOL_MANAGED)
        return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "dynamic texture in the managed pool");
    if (usage & ~(SYS_D3DUSAGE_RENDERTARGET | SYS_D3DUSAGE_DYNAMIC))
        return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "texture usage 0x%x", usage);
    // The usage decides which list counts: a format good for textures is not thereby a render
    // target. A format the adapter lacks is an ordinary answer, so it fails without a misuse
    // report.
    const bool ok = usage & SYS_D3DUSAGE_RENDERTARGET
                        ? object->Accepts(a.renderTargetFormats, a.renderTargetFormatCount, format)
                        : object->Accepts(a.textureFormats, a.textureFormatCount, format);
    if (!ok || !SysD3d9FormatBits(format))
        return SYS_D3DERR_INVALIDCALL;
    // A power of two has one bit set, so taking away one leaves no bit in common; 640 and 639
    // share the bit 512.
    const bool pow2 = !(width & (width - 1)) && !(height & (height - 1));
    // With only the power-of-two cap set, odd sizes are refused. With the conditional cap beside
    // it they may have one level and no more. Without the power-of-two cap, as in the default
    // profile, this test refuses nothing.
    if (!pow2 && (caps.TextureCaps & SYS_D3DPTEXTURECAPS_POW2) &&
        (!(caps.TextureCaps & SYS_D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || *levels > 1))
        return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "non-power-of-two texture %ux%u", width, height);
    return SYS_D3D_OK;
}

// What a texture of either shape checks and charges before it is made: its
// levels settled, and the bytes of every level over its faces counted and,
// in the default pool, taken from video memory.
SysHResult PrepareTexture(Device* device, uint32_t width, uint32_t height, uint32_t faces, uint32_t* levels,
                          uint32_t usage, uint32_t format, uint32_t pool, uint64_t* bytes) {
    *bytes = 0;
    // Must come before the loop, because it turns a level count of 0 into the real one.
    if (const SysHResult r = CheckTexture(device, width, height, levels, usage, format, pool))
        return r;
    // Each level halves both sizes but not below 1. A 256x64 texture with 32 bits a pixel has 9
    // levels, from 65536 bytes down to 4, and takes 87388 bytes a face.
    for (uint32_t l = 0; l < *levels; ++l)
        *bytes += faces * LevelBytes(format, std::max(1u, width >> l), std::max(1u, height >> l));
    // The last step, so a refused texture has charged nothing. The caller must pass the bytes on
    // to the new resource, which gives them back at its end.
    if (pool == SYS_D3DPOOL_DEFAULT && !device->ChargeVideoMemory(*bytes))
        return SYS_D3DERR_OUTOFVIDEOMEMORY;
    return SYS_D3D_OK;
}

}   // namespace

SysHResult Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                 uint32_t pool, SysD3d9Texture** texture, void* sharedHandle) {
    // Taken before the levels are settled: the fault script sees the count as asked for, 0
    // included, while the log line at the end shows the settled one.
    const Args args = {width, height, levels, Arg::Hex(usage), format, pool};
    if (texture)
        *texture = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_CreateTexture, args);
    // Shared resources are not offered, so any handle is refused.
    if (!r && (!texture || sharedHandle))
        r = SYS_D3DERR_INVALIDCALL;
    uint64_t bytes = 0;
    if (!r)
        r = PrepareTexture(this, width, height, 1, &levels, usage, format, pool, &bytes);
    if (!r) {
        Texture* made = new Texture(this, pool, usage, format, width, height, levels);
        // Other pools were not charged, so they must not carry bytes that would later be given
        // back.
        if (pool == SYS_D3DPOOL_DEFAULT)
            made->m_videoBytes = bytes;
        *texture = made;
    }
    return Log(SYS_D3D9_CALL_CreateTexture, this, r,
               {width, height, levels, Arg::Hex(usage), format, pool, U(texture ? *texture : nullptr)});
}

SysHResult Device::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                     SysD3d9CubeTexture** texture, void* sharedHandle) {
    const Args args = {edge, levels, Arg::Hex(usage), format, pool};
    if (texture)
        *texture = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_CreateCubeTexture, args);
    if (!r && (!texture || sharedHandle))
        r = SYS_D3DERR_INVALIDCALL;
    uint64_t bytes = 0;
    // A cube is six square faces; all six are counted and charged together.
    if (!r)
        r = PrepareTexture(this, edge, edge, 6, &levels, usage, format, pool, &bytes);
    if (!r) {
        CubeTexture* made = new CubeTexture(this, pool, usage, format, edge, levels);
        if (pool == SYS_D3DPOOL_DEFAULT)
            made->m_videoBytes = bytes;
        *texture = made;
    }
    return Log(SYS_D3D9_CALL_CreateCubeTexture, this, r,
               {edge, levels, Arg::Hex(usage), format, pool, U(texture ? *texture : nullptr)});
}

SysHResult Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                               SysD3d9Surface** surface, void* sharedHandle) {
    const Args args = {width, height, format, pool};
    if (surface)
        *surface = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_CreateOffscreenPlainSurface, args);
    const SysD3d9AdapterConfig& a = Config().adapters[m_adapter];
    // A plain surface cannot be managed, be a depth format or have a format of unknown size. Both
    // pointers and sizes are settled here too, ahead of the constructor.
    if (!r && (!surface || sharedHandle || !width || !height || pool == SYS_D3DPOOL_MANAGED ||
               pool > SYS_D3DPOOL_SCRATCH || SysD3d9FormatIsDepth(format) || !SysD3d9FormatBits(format)))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "offscreen surface %ux%u format %u pool %u", width, height,
                          format, pool);
    // A format from either list will do, since such a surface can take part in copies with
    // textures and render targets alike.
    if (!r && !m_object->Accepts(a.textureFormats, a.textureFormatCount, format) &&
        !m_object->Accepts(a.renderTargetFormats, a.renderTargetFormatCount, format))
        r = SYS_D3DERR_INVALIDCALL;
    const uint64_t bytes = LevelBytes(format, width, height);
    if (!r && pool == SYS_D3DPOOL_DEFAULT && !ChargeVideoMemory(bytes))
        r = SYS_D3DERR_OUTOFVIDEOMEMORY;
    if (!r) {
        // Made with no usage and no multisampling, and lockable in each pool allowed here.
        Surface* made = new Surface(this, pool, 0, format, width, height, 0, 0, true);
        if (pool == SYS_D3DPOOL_DEFAULT)
            made->m_videoBytes = bytes;
        *surface = made;
    }
    return Log(SYS_D3D9_CALL_CreateOffscreenPlainSurface, this, r,
               {width, height, format, pool, U(surface ? *surface : nullptr)});
}

// The common path of CreateRenderTarget and CreateDepthStencilSurface. The usage selects the
// format list and the wording of the report, and call is the number under which faults and the log
// know it.
SysHResult Device::CreateTargetSurface(uint32_t call, uint32_t usage, uint32_t width, uint32_t height,
                                       uint32_t format, uint32_t multiSample, uint32_t quality, bool flag,
                                       SysD3d9Surface** surface, void* sharedHandle) {
    const Args args = {width, height, format, multiSample, quality, flag};
    if (surface)
        *surface = nullptr;
    SysHResult r = TakeFault(call, args);
    const SysD3d9AdapterConfig& a = Config().adapters[m_adapter];
    const bool depth = usage == SYS_D3DUSAGE_DEPTHSTENCIL;
    if (!r && (!surface || sharedHandle || !width || !height || multiSample > SYS_D3DMULTISAMPLE_MAX))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "%s %ux%u", depth ? "depth surface" : "render target", width,
                          height);
    const bool accepted = depth ? m_object->Accepts(a.depthFormats, a.depthFormatCount, format)
                                : m_object->Accepts(a.renderTargetFormats, a.renderTargetFormatCount, format);
    // With bits 2 and 4 set in the mask, type 4 shifts down to 1 and passes, while type 3 shifts
    // down to 0 and fails. Type 0, no multisampling, needs no bit.
    if (!r && (!accepted || (multiSample && !(a.multiSampleTypes >> multiSample & 1))))
        r = SYS_D3DERR_INVALIDCALL;
    // The charge depends on size and format alone, whatever the multisample type.
    const uint64_t bytes = LevelBytes(format, width, height);
    if (!r && !ChargeVideoMemory(bytes))
        r = SYS_D3DERR_OUTOFVIDEOMEMORY;
    if (!r) {
        // flag: lockable for render targets; depth surfaces are never lockable.
        Surface* made = new Surface(this, SYS_D3DPOOL_DEFAULT, usage, format, width, height, multiSample, quality,
                                    !depth && flag);
        made->m_videoBytes = bytes;
        *surface = made;
    }
    return Log(call, this, r, {width, height, format, multiSample, quality, flag, U(surface ? *surface : nullptr)});
}

SysHResult Device::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                      uint32_t quality, bool lockable, SysD3d9Surface** surface, void* sharedHandle) {
    return CreateTargetSurface(SYS_D3D9_CALL_CreateRenderTarget, SYS_D3DUSAGE_RENDERTARGET, width, height, format,
                               multiSample, quality, lockable, surface, sharedHandle);
}

SysHResult Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                             uint32_t quality, bool discard, SysD3d9Surface** surface,
                                             void* sharedHandle) {
    return CreateTargetSurface(SYS_D3D9_CALL_CreateDepthStencilSurface, SYS_D3DUSAGE_DEPTHSTENCIL, width, height,
                               format, multiSample, quality, discard, surface, sharedHandle);
}

SysHResult Device::StretchRect(SysD3d9Surface* source, const SysD3d9Rect* sourceRect, SysD3d9Surface* dest,
                               const SysD3d9Rect* destRect, uint32_t filter) {
    const Args args = {U(source), sourceRect != nullptr, U(dest), destRect != nullptr, filter};
    SysHResult r = TakeFault(SYS_D3D9_CALL_StretchRect, args);
    if (r == SYS_D3DERR_DEVICELOST && m_loss == Loss::NONE)
        Lose();
    Surface* from = source ? SurfaceOf(source) : nullptr;
    Surface* to = dest ? SurfaceOf(dest) : nullptr;
    // A surface cannot be copied to itself, and both must belong to this device.
    if (!r && (!from || !to || from == to || from->m_device != this || to->m_device != this || filter > 2))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "StretchRect between these surfaces");
    // Both ends must be in the default pool and hold colour, and the destination must be a render
    // target. System-memory copies have their own calls, GetRenderTargetData and UpdateTexture.
    if (!r && (from->m_pool != SYS_D3DPOOL_DEFAULT || to->m_pool != SYS_D3DPOOL_DEFAULT || !to->IsRenderTarget() ||
               SysD3d9FormatIsDepth(from->m_format) || SysD3d9FormatIsDepth(to->m_format)))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "StretchRect from #%u to #%u: pools or usage", from->m_id, to->m_id);
    // After a failure the pointers may be null, so the sizes are read only while r is still OK. A
    // missing rectangle means the whole surface.
    const SysD3d9Rect s = r ? SysD3d9Rect{} : sourceRect ? *sourceRect : WholeRect(from->Width(), from->Height());
    const SysD3d9Rect d = r ? SysD3d9Rect{} : destRect ? *destRect : WholeRect(to->Width(), to->Height());
    if (!r && (!RectValid(s, from->Width(), from->Height(), SYS_D3DFMT_UNKNOWN) ||
               !RectValid(d, to->Width(), to->Height(), SYS_D3DFMT_UNKNOWN)))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "StretchRect rectangle outside its surface");
    // Tries both conversions on a dummy pixel, so an unsupported pair of formats is refused before
    // any pixel is written.
    uint32_t probe;
    uint8_t texel[4] = {};
    if (!r && from->m_format != to->m_format &&
        (!DecodeColor(from->m_format, texel, &probe) || !EncodeColor(to->m_format, 0, texel)))
        r = SYS_D3DERR_INVALIDCALL;
    if (!r && m_loss != Loss::NONE)
        r = SYS_D3DERR_DEVICELOST;
    // A renderer that returns true has done the copy itself. On false the copy is made in the
    // surfaces' memory below.
    if (!r && m_renderer && m_renderer->Copy(source, s, dest, d, filter))
        return Log(SYS_D3D9_CALL_StretchRect, this, r, args);
    if (!r) {
        // The renderer may hold newer pixels than the surface's memory, so they are fetched before
        // the memory is read.
        if (m_renderer)
            m_renderer->ReadBack(from);
        // Point sampling at texel centres; the stand-in does not filter.
        Image& in = *from->Memory();
        Image& out = *to->Memory();
        const uint32_t inBytes = SysD3d9FormatBits(in.format) / 8, outBytes = SysD3d9FormatBits(out.format) / 8;
        const int32_t dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
        for (int32_t y = 0; y < dh; ++y) {
            // Takes the source row under the centre of the destination row. Shrinking 4 rows to 2
            // reads rows 1 and 3; stretching 2 rows to 4 reads 0, 0, 1, 1. The result stays below
            // sh, and the 64-bit product keeps large sizes from overflowing.
            const int32_t sy = s.top + int32_t((int64_t(y) * 2 + 1) * sh / (int64_t(dh) * 2));
            for (int32_t x = 0; x < dw; ++x) {
                const int32_t sx = s.left + int32_t((int64_t(x) * 2 + 1) * sw / (int64_t(dw) * 2));
                const uint8_t* src = in.bits.data() + size_t(sy) * in.pitch + size_t(sx) * inBytes;
                uint8_t* dst = out.bits.data() + size_t(d.top + y) * out.pitch + size_t(d.left + x) * outBytes;
                if (in.format == out.format) {
                    std::memcpy(dst, src, inBytes);
                } else {
                    // Formats that differ meet in 32-bit ARGB; the probe above has shown that both
                    // steps exist.
                    uint32_t argb = 0;
                    DecodeColor(in.format, src, &argb);
                    EncodeColor(out.format, argb, dst);
                }
            }
        }
        // Follows the last write, so that the new pixels are announced as a whole.
        to->Changed();
    }
    return Log(SYS_D3D9_CALL_StretchRect, this, r, args);
}

// Copies a render target to system memory without scaling or conversion: size and format must
// match exactly, and a multisampled source is refused.
SysHResult Device::GetRenderTargetData(SysD3d9Surface* renderTarget, SysD3d9Surface* dest) {
    const Args args = {U(renderTarget), U(dest)};
    SysHResult r = TakeFault(SYS_D3D9_CALL_GetRenderTargetData, args);
    if (r == SYS_D3DERR_DEVICELOST && m_loss == Loss::NONE)
        Lose();
    Surface* from = renderTarget ? SurfaceOf(renderTarget) : nullptr;
    Surface* to = dest ? SurfaceOf(dest) : nullptr;
    if (!r && (!from || !to || !from->IsRenderTarget() || from->m_multiSample || to->m_pool != SYS_D3DPOOL_SYSTEMMEM ||
               from->Width() != to->Width() || from->Height() != to->Height() || from->m_format != to->m_format))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "GetRenderTargetData between these surfaces");
    if (!r && m_loss != Loss::NONE)
        r = SYS_D3DERR_DEVICELOST;
    if (!r) {
        if (m_renderer)
            m_renderer->ReadBack(from);
        Image& in = *from->Memory();
        Image& out = *to->Memory();
        // Row by row, because each image has its own pitch. Only the pixel bytes move, so the
        // padding behind a row in the destination keeps its contents.
        for (uint32_t y = 0; y < in.rows; ++y)
            std::memcpy(out.bits.data() + size_t(y) * out.pitch, in.bits.data() + size_t(y) * in.pitch, in.rowBytes);
    }
    return Log(SYS_D3D9_CALL_GetRenderTargetData, this, r, args);
}

// Copies the changed parts of a system-memory texture to one in the default pool, on every level
// of the destination. What has changed is recorded per face in the source, in coordinates of its
// top level.
SysHResult Device::UpdateTexture(SysD3d9BaseTexture* source, SysD3d9BaseTexture* dest) {
    const Args args = {U(source), U(dest)};
    SysHResult r = TakeFault(SYS_D3D9_CALL_UpdateTexture, args);
    TextureCore* from = source ? TextureOf(source) : nullptr;
    TextureCore* to = dest ? TextureOf(dest) : nullptr;
    if (!r && (!from || !to || from->m_pool != SYS_D3DPOOL_SYSTEMMEM || to->m_pool != SYS_D3DPOOL_DEFAULT ||
               from->m_type != to->m_type || from->m_format != to->m_format))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "UpdateTexture needs a system-memory source and a default-pool "
                                                    "destination of one type and format");
    // The source may have more levels: its level `skip` matches the
    // destination's top level.
    uint32_t skip = 0;
    if (!r) {
        // For a 256 wide source and a 64 wide destination, skip ends at 2. A source narrower than
        // the destination stays at 0 and fails the width test below.
        while (skip < from->m_levels && from->LevelWidth(skip) > to->m_width)
            ++skip;
        // The first test guards the level lookups after it. The source must also have enough
        // levels left below skip to fill the whole destination.
        if (skip >= from->m_levels || from->LevelWidth(skip) != to->m_width ||
            from->LevelHeight(skip) != to->m_height || from->m_levels - skip < to->m_levels)
            r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "UpdateTexture between textures of unlike sizes");
    }
    if (!r) {
        for (uint32_t f = 0; f < from->m_faces; ++f) {
            // A face without changes costs nothing: neither copied nor announced to the renderer.
            if (!from->m_wholeDirty[f] && from->m_dirty[f].empty())
                continue;
            const std::vector<SysD3d9Rect> rects =
                from->m_wholeDirty[f] ? std::vector<SysD3d9Rect>{WholeRect(from->m_width, from->m_height)}
                                      : from->m_dirty[f];
            for (uint32_t l = 0; l < to->m_levels; ++l) {
                for (const SysD3d9Rect& rect : rects) {
                    // A rectangle recorded at the top level is brought to the source level being
                    // copied, whose size equals that of destination level l.
                    const SysD3d9Rect scaled =
                        ScaleRect(rect, l + skip, from->LevelWidth(l + skip), from->LevelHeight(l + skip));
                    // A rectangle can shrink to nothing on a small level, and is then passed over.
                    if (scaled.left < scaled.right && scaled.top < scaled.bottom)
                        to->SampledAt(f, l).CopyRect(from->At(f, l + skip), scaled);
                }
                if (m_renderer)
                    m_renderer->ResourceChanged(to->Outer(), f, l);
            }
            // Cleared only after all levels have been copied. The record belongs to the source, so
            // a second UpdateTexture without new changes copies nothing, even into another
            // destination.
            from->m_wholeDirty[f] = false;
            from->m_dirty[f].clear();
        }
    }
    return Log(SYS_D3D9_CALL_UpdateTexture, this, r, args);
}

SysHResult Device::SetRenderTarget(uint32_t index, SysD3d9Surface* surface) {
    const Args args = {index, U(surface)};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetRenderTarget, args);
    Surface* target = surface ? SurfaceOf(surface) : nullptr;
    // The target cannot be unset: null is refused, and so is any index but 0.
    if (!r && (index || !target || target->m_device != this || !target->IsRenderTarget()))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "SetRenderTarget(%u) of no render target", index);
    if (!r) {
        Replace(m_state.renderTarget, surface);
        // A new target brings back a viewport over its whole area, so a program that wants another
        // must set it after this call.
        m_state.viewport = {0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    }
    return Log(SYS_D3D9_CALL_SetRenderTarget, this, r, args);
}

SysHResult Device::SetDepthStencilSurface(SysD3d9Surface* surface) {
    const Args args = {U(surface)};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetDepthStencilSurface, args);
    Surface* depth = surface ? SurfaceOf(surface) : nullptr;
    // Null is allowed and unbinds the depth surface. Whether the new one is large enough is left
    // to CheckDepthSize, since the render target may still change before the next draw.
    if (!r && depth && (depth->m_device != this || !(depth->m_usage & SYS_D3DUSAGE_DEPTHSTENCIL)))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "SetDepthStencilSurface of no depth surface");
    if (!r)
        Replace(m_state.depthStencil, surface);
    return Log(SYS_D3D9_CALL_SetDepthStencilSurface, this, r, args);
}

SysHResult Device::SetTexture(uint32_t sampler, SysD3d9BaseTexture* texture) {
    const Args args = {sampler, U(texture)};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetTexture, args);
    TextureCore* core = texture ? TextureOf(texture) : nullptr;
    // The sampler number is checked first of all, because it indexes the state array below. A null
    // texture passes and unbinds.
    if (!r && (sampler >= SYS_D3D9_SAMPLERS || (core && core->m_device != this)))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "SetTexture(%u)", sampler);
    if (!r && core && core->m_pool == SYS_D3DPOOL_SYSTEMMEM)
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "system-memory texture #%u bound to sampler %u", core->m_id,
                          sampler);
    // The device holds the texture from here, so the program may release its own reference while
    // it is bound.
    if (!r)
        Replace(m_state.textures[sampler], texture);
    return Log(SYS_D3D9_CALL_SetTexture, this, r, args);
}

// ---------------------------------------------------------------------------
// State

SysHResult Device::SetViewport(const SysD3d9Viewport* viewport) {
    // A null pointer is logged as zeros and refused below.
    const SysD3d9Viewport v = viewport ? *viewport : SysD3d9Viewport{};
    const Args args = {v.X, v.Y, v.Width, v.Height, v.MinZ, v.MaxZ};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetViewport, args);
    Surface* target = m_state.renderTarget ? SurfaceOf(m_state.renderTarget) : nullptr;
    // The sums are made in 64 bits, since X 0xFFFFFFFF with Width 2 would wrap to 1 and seem to
    // fit. The depth tests are written as negated ranges so that a NaN fails them too.
    if (!r && (!viewport || !target || !v.Width || !v.Height || uint64_t(v.X) + v.Width > target->Width() ||
               uint64_t(v.Y) + v.Height > target->Height() || !(v.MinZ >= 0.0f && v.MinZ <= 1.0f) ||
               !(v.MaxZ >= 0.0f && v.MaxZ <= 1.0f)))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "viewport (%u, %u, %u, %u) outside the render target", v.X, v.Y,
                          v.Width, v.Height);
    if (!r)
        m_state.viewport = v;
    return Log(SYS_D3D9_CALL_SetViewport, this, r, args);
}

SysHResult Device::GetViewport(SysD3d9Viewport* viewport) {
    SysHResult r = viewport ? SYS_D3D_OK : SYS_D3DERR_INVALIDCALL;
    if (!r)
        *viewport = m_state.viewport;
    return Log(SYS_D3D9_CALL_GetViewport, this, r, {});
}

SysHResult Device::SetClipPlane(uint32_t index, const float* plane) {
    const Args args = {index, plane ? plane[0] : 0.0f, plane ? plane[1] : 0.0f, plane ? plane[2] : 0.0f,
                       plane ? plane[3] : 0.0f};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetClipPlane, args);
    // Two limits apply: what the caps promise and what the state array holds. The caps come from
    // the configuration and could be the larger.
    if (!r && (!plane || index >= m_caps.MaxUserClipPlanes || index >= SYS_D3D9_CLIP_PLANES))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "clip plane %u of %u", index, m_caps.MaxUserClipPlanes);
    if (!r)
        std::memcpy(m_state.clipPlanes[index], plane, sizeof(float) * 4);
    return Log(SYS_D3D9_CALL_SetClipPlane, this, r, args);
}

SysHResult Device::SetRenderState(uint32_t state, uint32_t value) {
    const Args args = {state, value};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetRenderState, args);
    if (!r) {
        // CheckRenderState returns null for a good value, otherwise the reason. A known state with
        // a doubtful value is misuse that goes through without strict. An unknown state is refused
        // either way, because it would index past the array.
        if (const char* why = CheckRenderState(state, value)) {
            r = state < SYS_D3DRS_COUNT ? Misuse(SYS_D3D9_MISUSE_STATE_VALUE, "SetRenderState(%u, %u): %s", state,
                                                 value, why)
                                        : MisuseRefused(SYS_D3D9_MISUSE_STATE_VALUE, "SetRenderState(%u, %u): %s",
                                                        state, value, why);
        }
    }
    if (!r)
        m_state.renderStates[state] = value;
    return Log(SYS_D3D9_CALL_SetRenderState, this, r, args);
}

SysHResult Device::GetRenderState(uint32_t state, uint32_t* value) {
    SysHResult r = value && state < SYS_D3DRS_COUNT ? SYS_D3D_OK : SYS_D3DERR_INVALIDCALL;
    if (!r)
        *value = m_state.renderStates[state];
    return Log(SYS_D3D9_CALL_GetRenderState, this, r, {state});
}

SysHResult Device::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    const Args args = {sampler, type, value};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetSamplerState, args);
    // The indices are checked first and refused outright; type 0 is no sampler state. Only then is
    // the value looked at, and without strict a doubtful one is reported and still stored.
    if (!r && (sampler >= SYS_D3D9_SAMPLERS || !type || type >= SYS_D3DSAMP_COUNT))
        r = MisuseRefused(SYS_D3D9_MISUSE_STATE_VALUE, "SetSamplerState(%u, %u)", sampler, type);
    if (!r)
        if (const char* why = CheckSamplerState(type, value, m_caps.MaxAnisotropy))
            r = Misuse(SYS_D3D9_MISUSE_STATE_VALUE, "SetSamplerState(%u, %u, %u): %s", sampler, type, value, why);
    if (!r)
        m_state.samplerStates[sampler][type] = value;
    return Log(SYS_D3D9_CALL_SetSamplerState, this, r, args);
}

SysHResult Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    const Args args = {stage, type, value};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetTextureStageState, args);
    // The same split as for sampler states: bad indices are refused, doubtful values are left to
    // the strictness.
    if (!r && (stage >= SYS_D3D9_STAGES || !type || type >= SYS_D3DTSS_COUNT))
        r = MisuseRefused(SYS_D3D9_MISUSE_STATE_VALUE, "SetTextureStageState(%u, %u)", stage, type);
    if (!r)
        if (const char* why = CheckStageState(type, value))
            r = Misuse(SYS_D3D9_MISUSE_STATE_VALUE, "SetTextureStageState(%u, %u, %u): %s", stage, type, value, why);
    if (!r)
        m_state.stageStates[stage][type] = value;
    return Log(SYS_D3D9_CALL_SetTextureStageState, this, r, args);
}

SysHResult Device::SetMaterial(const SysD3d9Material* material) {
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetMaterial, {});
    if (!r && !material)
        r = SYS_D3DERR_INVALIDCALL;
    if (!r)
        m_state.material = *material;
    // The structure is logged as raw 32-bit words, also when a fault kept it from being stored.
    return Log(SYS_D3D9_CALL_SetMaterial, this, r, {}, material ? reinterpret_cast<const uint32_t*>(material) : nullptr,
               material ? sizeof(*material) / 4 : 0);
}

// ---------------------------------------------------------------------------
// Geometry and shaders

SysHResult Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                      SysD3d9VertexBuffer** buffer, void* sharedHandle) {
    const Args args = {length, Arg::Hex(usage), Arg::Hex(fvf), pool};
    if (buffer)
        *buffer = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_CreateVertexBuffer, args);
    // A buffer created with a vertex format must hold at least one such vertex. A format of 0
    // promises nothing, so any length above zero will do. Dynamic and managed exclude each other,
    // as they do for textures.
    if (!r && (!buffer || sharedHandle || !length || pool > SYS_D3DPOOL_SCRATCH ||
               (fvf && length < SysD3d9FvfSize(fvf)) ||
               ((usage & SYS_D3DUSAGE_DYNAMIC) && pool == SYS_D3DPOOL_MANAGED) ||
               (usage & ~(SYS_D3DUSAGE_WRITEONLY | SYS_D3DUSAGE_DYNAMIC | SYS_D3DUSAGE_SOFTWAREPROCESSING | 0x20u))))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "vertex buffer of %u bytes, usage 0x%x, pool %u", length, usage,
                          pool);
    // The length is charged as it is, and only in the default pool; the same bytes go into
    // m_videoBytes for the way back.
    if (!r && pool == SYS_D3DPOOL_DEFAULT && !ChargeVideoMemory(length))
        r = SYS_D3DERR_OUTOFVIDEOMEMORY;
    if (!r) {
        VertexBuffer* made = new VertexBuffer(this, length, usage, fvf, pool);
        if (pool == SYS_D3DPOOL_DEFAULT)
            made->m_videoBytes = length;
        *buffer = made;
    }
    return Log(SYS_D3D9_CALL_CreateVertexBuffer, this, r,
               {length, Arg::Hex(usage), Arg::Hex(fvf), pool, U(buffer ? *buffer : nullptr)});
}

SysHResult Device::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                     SysD3d9IndexBuffer** buffer, void* sharedHandle) {
    const Args args = {length, Arg::Hex(usage), format, pool};
    if (buffer)
        *buffer = nullptr;
    SysHResult r = TakeFault(SYS_D3D9_CALL_CreateIndexBuffer, args);
    // The draw checks read each index as 4 bytes or else as 2, so no other format may get in here.
    if (!r && (!buffer || sharedHandle || !length || pool > SYS_D3DPOOL_SCRATCH ||
               (format != SYS_D3DFMT_INDEX16 && format != SYS_D3DFMT_INDEX32) ||
               ((usage & SYS_D3DUSAGE_DYNAMIC) && pool == SYS_D3DPOOL_MANAGED) ||
               (usage & ~(SYS_D3DUSAGE_WRITEONLY | SYS_D3DUSAGE_DYNAMIC | SYS_D3DUSAGE_SOFTWAREPROCESSING | 0x20u))))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "index buffer of %u bytes, usage 0x%x, format %u, pool %u", length,
                          usage, format, pool);
    if (!r && pool == SYS_D3DPOOL_DEFAULT && !ChargeVideoMemory(length))
        r = SYS_D3DERR_OUTOFVIDEOMEMORY;
    if (!r) {
        IndexBuffer* made = new IndexBuffer(this, length, usage, format, pool);
        if (pool == SYS_D3DPOOL_DEFAULT)
            made->m_videoBytes = length;
        *buffer = made;
    }
    return Log(SYS_D3D9_CALL_CreateIndexBuffer, this, r,
               {length, Arg::Hex(usage), format, pool, U(buffer ? *buffer : nullptr)});
}

SysHResult Device::SetStreamSource(uint32_t stream, SysD3d9VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    const Args args = {stream, U(buffer), offset, stride};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetStreamSource, args);
    VertexBuffer* vb = buffer ? static_cast<VertexBuffer*>(buffer) : nullptr;
    // The offset must be a multiple of 4. A null buffer is allowed and empties the stream, though
    // the offset and stride given with it are still stored.
    if (!r && (stream >= SYS_D3D9_STREAMS || stream >= m_caps.MaxStreams || stride > m_caps.MaxStreamStride ||
               (vb && vb->m_device != this) || (offset & 3)))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "SetStreamSource(%u, offset %u, stride %u)", stream, offset,
                          stride);
    if (!r) {
        Replace(m_state.streams[stream].buffer, buffer);
        m_state.streams[stream].offset = offset;
        m_state.streams[stream].stride = stride;
    }
    return Log(SYS_D3D9_CALL_SetStreamSource, this, r, args);
}

SysHResult Device::SetIndices(SysD3d9IndexBuffer* buffer) {
    const Args args = {U(buffer)};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetIndices, args);
    // Null is allowed and unbinds the indices; only a buffer from another device is refused.
    if (!r && buffer && static_cast<IndexBuffer*>(buffer)->m_device != this)
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "SetIndices of another device's buffer");
    if (!r)
        Replace(m_state.indices, buffer);
    return Log(SYS_D3D9_CALL_SetIndices, this, r, args);
}

SysHResult Device::SetFVF(uint32_t fvf) {
    const Args args = {Arg::Hex(fvf)};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetFVF, args);
    // A nonzero format must describe a vertex of some size, because CheckStreams measures strides
    // against it. Zero is accepted as no format.
    if (!r && fvf && !SysD3d9FvfSize(fvf))
        r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "SetFVF(0x%x) is no vertex format", fvf);
    if (!r) {
        m_state.fvf = fvf;
        // A vertex format and a declaration do not stand side by side: setting a format drops the
        // declaration, and SetVertexDeclaration clears the format.
        Replace(m_state.decl, static_cast<SysD3d9VertexDecl*>(nullptr));
    }
    return Log(SYS_D3D9_CALL_SetFVF, this, r, args);
}

// Reads elements up to the end marker, checking each one, and builds two things: the list for the
// declaration, without the marker, and the raw words for the log, with it.
SysHResult Device::CreateVertexDeclaration(const SysD3d9VertexElement* elements, SysD3d9VertexDecl** decl) {
    if (decl)
        *decl = nullptr;
    std::vector<SysD3d9VertexElement> list;
    std::vector<uint32_t> words;
    SysHResult r = elements && decl ? SYS_D3D_OK : SYS_D3DERR_INVALIDCALL;
    // A declaration holds at most 64 elements with its end marker.
    for (uint32_t i = 0; !r; ++i) {
        // Stops a stream without a marker before element 64 is read.
        if (i == 64) {
            r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "vertex declaration without its end marker");
            break;
        }
        const SysD3d9VertexElement& e = elements[i];
        // Two words an element, packed from the low end. Stream 0 at offset 12 gives 0x000C0000,
        // and type 2 with method 0, usage 3 and index 0 gives 0x00030002.
        words.push_back(uint32_t(e.Stream) | uint32_t(e.Offset) << 16);
        words.push_back(uint32_t(e.Type) | uint32_t(e.Method) << 8 | uint32_t(e.Usage) << 16 |
                        uint32_t(e.UsageIndex) << 24);
        if (e.Stream == 0xFF)
            break;
        // A bad element sets r, which ends the loop after this round; the words read so far still
        // go to the log.
        if (e.Stream >= m_caps.MaxStreams || e.Type >= SYS_D3DDECLTYPE_UNUSED || e.Usage > 13 || (e.Offset & 3) ||
            e.Method > 6)
            r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "vertex element %u (stream %u, type %u, usage %u)", i,
                              e.Stream, e.Type, e.Usage);
        // Two elements with the same usage and index would leave it open which one a shader input
        // means.
        for (const SysD3d9VertexElement& o : list)
            if (o.Usage == e.Usage && o.UsageIndex == e.UsageIndex)
                r = MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "usage %u index %u twice in a declaration", e.Usage,
                                  e.UsageIndex);
        list.push_back(e);
    }
    // Unlike in the other calls the fault comes after the checks, because its only argument is the
    // number of elements, known once the list has been read.
    if (!r)
        r = TakeFault(SYS_D3D9_CALL_CreateVertexDeclaration, {uint32_t(list.size())});
    if (!r)
        *decl = new VertexDecl(this, std::move(list));
    return Log(SYS_D3D9_CALL_CreateVertexDeclaration, this, r, {U(decl ? *decl : nullptr)}, words.data(),
               words.size());
}

SysHResult Device::SetVertexDeclaration(SysD3d9VertexDecl* decl) {
    const Args args = {U(decl)};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetVertexDeclaration, args);
    if (!r) {
        Replace(m_state.decl, decl);
        // A null declaration does not bring back an earlier format, but leaves the current one
        // standing.
        if (decl)
            m_state.fvf = 0;
    }
    return Log(SYS_D3D9_CALL_SetVertexDeclaration, this, r, args);
}

namespace {

// Shaders come without a length: the stream runs to its end token, and the
// structural walk finds it without reading past it.
constexpr size_t SHADER_TOKEN_LIMIT = 1 << 20;

// Vertex and pixel shaders are checked, faulted and logged alike; only the
// kind the stream must declare and the profile's limits differ.
template <class TShader, class TInterface>
SysHResult CreateShader(Device* device, SysD3d9CallId call, const char* callName, bool pixel,
                        const SysD3d9ShaderLimits& limits, const uint32_t* tokens, TInterface** shader) {
    if (shader)
        *shader = nullptr;
    // Zeroed, because the log line below reads the version and token count even when the shader
    // was not examined.
    SysD3d9ShaderInfo info = {};
    SysHResult r = tokens && shader ? SYS_D3D_OK : SYS_D3DERR_INVALIDCALL;
    if (!r) {
        // Three outcomes matter: a well-formed shader of the wrong kind, an error from
        // SYS_D3D9_SHADER_ABOVE_VERSION up, which is only a limit of the profile and not reported,
        // and a lower error, which means a malformed stream and is reported as misuse.
        const uint32_t error = SysD3d9CheckShader(tokens, SHADER_TOKEN_LIMIT, &limits, &info);
        if (error == SYS_D3D9_SHADER_OK && info.pixel != pixel)
            r = MisuseRefused(SYS_D3D9_MISUSE_SHADER, "%s of a %s shader", callName, pixel ? "vertex" : "pixel");
        else if (error >= SYS_D3D9_SHADER_ABOVE_VERSION)
            r = SYS_D3DERR_INVALIDCALL;   // the profile's refusal: callers lower and retry
        else if (error)
            r = MisuseRefused(SYS_D3D9_MISUSE_SHADER, "%s shader: %s at token %u", pixel ? "pixel" : "vertex",
                              SysD3d9ShaderErrorName(error), info.errorAt);
    }
    // Asked after the check, since the version and instruction count that a fault can match on
    // come out of it.
    if (!r)
        r = TakeFault(call, {info.version, info.instructions});
    if (!r)
        *shader = new TShader(device, tokens, info.tokens);
    // The tokens are logged only for a shader that was made, when info.tokens is the length of a
    // fully checked stream.
    return Log(call, device, r, {Arg::Hex(info.version), info.tokens, U(shader ? *shader : nullptr)},
               r ? nullptr : tokens, r ? 0 : info.tokens);
}

}   // namespace

SysHResult Device::CreateVertexShader(const uint32_t* tokens, SysD3d9VertexShader** shader) {
    // A device made for software vertex processing is judged by other limits than the caps of the
    // hardware.
    const bool software = (m_behavior & SYS_D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    return CreateShader<VertexShader>(this, SYS_D3D9_CALL_CreateVertexShader, "CreateVertexShader", false,
                                      SysD3d9ShaderLimitsOf(m_caps, false, software), tokens, shader);
}

// Common to both kinds of shader. The typed slot already keeps a pixel shader out of the vertex
// slot, and null unbinds.
template <typename T>
SysHResult Device::SetShader(uint32_t call, T*& slot, T* shader) {
    const Args args = {U(shader)};
    SysHResult r = TakeFault(call, args);
    if (!r)
        Replace(slot, shader);
    return Log(call, this, r, args);
}

SysHResult Device::SetVertexShader(SysD3d9VertexShader* shader) {
    return SetShader(SYS_D3D9_CALL_SetVertexShader, m_state.vertexShader, shader);
}

SysHResult Device::CreatePixelShader(const uint32_t* tokens, SysD3d9PixelShader** shader) {
    return CreateShader<PixelShader>(this, SYS_D3D9_CALL_CreatePixelShader, "CreatePixelShader", true,
                                     SysD3d9ShaderLimitsOf(m_caps, true, false), tokens, shader);
}

SysHResult Device::SetPixelShader(SysD3d9PixelShader* shader) {
    return SetShader(SYS_D3D9_CALL_SetPixelShader, m_state.pixelShader, shader);
}

SysHResult Device::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    const Args args = {start, count};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetVertexShaderConstantF, args);
    // The sum is made in 64 bits, so a huge start cannot wrap round and pass. A count of 0 is
    // allowed and writes nothing.
    if (!r && (!data || uint64_t(start) + count > m_caps.MaxVertexShaderConst))
        r = MisuseRefused(SYS_D3D9_MISUSE_CONSTANT_RANGE, "vertex constants %u..%u beyond %u registers", start,
                          start + count, m_caps.MaxVertexShaderConst);
    // Four floats or 16 bytes a register: start 10 with count 2 fills floats 40 to 47.
    if (!r)
        std::memcpy(&m_vsConstants[size_t(start) * 4], data, size_t(count) * 16);
    return Log(SYS_D3D9_CALL_SetVertexShaderConstantF, this, r, args,
               data ? reinterpret_cast<const uint32_t*>(data) : nullptr, data ? size_t(count) * 4 : 0);
}

SysHResult Device::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    const Args args = {start, count};
    SysHResult r = TakeFault(SYS_D3D9_CALL_SetPixelShaderConstantF, args);
    // The low 16 bits hold the version, major above minor, so 2.0 reads as 0x200. Profiles below
    // that get 8 registers, whatever the size of the state array.
    const uint32_t registers = (m_caps.PixelShaderVersion & 0xFFFF) >= 0x200 ? SYS_D3D9_PS_CONSTS : 8;
    if (!r && (!data || uint64_t(start) + count > registers))
        r = MisuseRefused(SYS_D3D9_MISUSE_CONSTANT_RANGE, "pixel constants %u..%u beyond %u registers", start,
                          start + count, registers);
    if (!r)
        std::memcpy(&m_state.psConstants[size_t(start) * 4], data, size_t(count) * 16);
    return Log(SYS_D3D9_CALL_SetPixelShaderConstantF, this, r, args,
               data ? reinterpret_cast<const uint32_t*>(data) : nullptr, data ? size_t(count) * 4 : 0);
}

// ---------------------------------------------------------------------------
// Draws

SysHResult Device::CheckStreams(uint32_t firstVertex, uint32_t vertexCount, bool user, uint32_t userStride) {
    // Checks that each stream the vertex layout uses has a buffer, a wide enough stride and the
    // vertices to be read. With user set, the vertices come from the program's pointer and only
    // the stride can be checked. A bound declaration is used ahead of the vertex format.
    VertexDecl* decl = m_state.decl ? static_cast<VertexDecl*>(m_state.decl) : nullptr;
    if (!decl && !m_state.fvf)
        return MisuseRefused(SYS_D3D9_MISUSE_NO_VERTEX_FORMAT, "draw without a vertex format or declaration");
    SysHResult r = SYS_D3D_OK;
    for (uint32_t s = 0; s < SYS_D3D9_STREAMS && !r; ++s) {
        // A vertex format lives wholly in stream 0, while a declaration may spread over several.
        // Size 0 means the layout does not read the stream, so an empty one does not matter.
        const uint32_t size = decl ? decl->StreamSize(s) : s == 0 ? SysD3d9FvfSize(m_state.fvf) : 0;
        if (!size)
            continue;
        // User vertices are a single block, so a declaration that needs a second stream cannot be
        // served.
        if (user) {
            if (s)
                return MisuseRefused(SYS_D3D9_MISUSE_NO_VERTEX_FORMAT, "user-pointer draw with a declaration using stream %u", s);
            if (userStride < size)
                return MisuseRefused(SYS_D3D9_MISUSE_STRIDE, "user stride %u below the vertex's %u bytes", userStride, size);
            // A stride larger than the vertex is normal with a declaration, which may name only
            // part of each vertex. With a plain format it is reported, since the two are expected
            // to agree.
            if (userStride != size && !decl)
                r = Misuse(SYS_D3D9_MISUSE_STRIDE, "user stride %u but the vertex format has %u bytes", userStride, size);
            continue;
        }
        const SysD3d9Stream& stream = m_state.streams[s];
        if (!stream.buffer)
            return MisuseRefused(SYS_D3D9_MISUSE_NO_VERTEX_FORMAT, "draw without a buffer on stream %u", s);
        VertexBuffer* vb = static_cast<VertexBuffer*>(stream.buffer);
        // Too short a stride is refused outright because neighbouring vertices would overlap; too
        // long a one below is only misuse.
        if (stream.stride < size)
            return MisuseRefused(SYS_D3D9_MISUSE_STRIDE, "stream %u stride %u below the vertex's %u bytes", s,
                                 stream.stride, size);
        if (!decl && stream.stride != size)
            r = Misuse(SYS_D3D9_MISUSE_STRIDE, "stream %u stride %u but the vertex format has %u bytes", s,
                       stream.stride, size);
        if (vb->m_locks)
            r = Misuse(SYS_D3D9_MISUSE_DRAW_LOCKED, "draw from locked vertex buffer #%u", vb->m_id);
        // The vertices read must lie inside the buffer, or a renderer reads
        // past its memory: refused whatever the strictness.
        const uint64_t end = uint64_t(stream.offset) + uint64_t(firstVertex + uint64_t(vertexCount) - 1) * stream.stride + size;
        // The last vertex needs its own size and not a full stride: vertices 10 to 12 with stride
        // 32 and size 24 end at 12 * 32 + 24 = 408. A count of 0 reads nothing, and its end would
        // have been worked out from vertex -1, so it is tested first.
        if (vertexCount && end > vb->m_bytes.size())
            return MisuseRefused(SYS_D3D9_MISUSE_INDEX_RANGE, "vertices %u..%u past vertex buffer #%u", firstVertex,
                                 uint32_t(firstVertex + vertexCount - 1), vb->m_id);
    }
    return r;
}

// Called once a draw has passed its checks, so a refused draw leaves the pending changes of the
// textures where they are.
void Device::FlushTextures() {
    for (SysD3d9BaseTexture* t : m_state.textures)
        if (t)
            TextureOf(t)->FlushDirty();
}

SysHResult Device::CheckRange(uint32_t call, uint32_t type, uint32_t primitiveCount) {
    (void)call;
    // No vertices means an unknown type or no primitives at all. This runs ahead of CheckStreams,
    // which can then count on a real vertex count.
    if (!SysD3d9PrimitiveVertices(type, primitiveCount) || primitiveCount > m_caps.MaxPrimitiveCount)
        return MisuseRefused(SYS_D3D9_MISUSE_ARGUMENT, "draw of %u primitives of type %u", primitiveCount, type);
    if (!m_inScene)
        return MisuseRefused(SYS_D3D9_MISUSE_DRAW_OUTSIDE_SCENE, "draw outside a scene");
    return SYS_D3D_OK;
}

SysHResult Device::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
    const Args args = {type, startVertex, primitiveCount};
    SysHResult r = TakeFault(SYS_D3D9_CALL_DrawPrimitive, args);
    // On a lost device the draw succeeds without being checked or drawn; the program learns of the
    // loss from Present or TestCooperativeLevel.
    if (!r && m_loss == Loss::NONE) {
        r = CheckRange(SYS_D3D9_CALL_DrawPrimitive, type, primitiveCount);
        // The order matters: arguments and scene first, then the streams, then the depth surface.
        // Only a draw that passes them all reaches the textures and the renderer.
        if (!r)
            r = CheckStreams(startVertex, SysD3d9PrimitiveVertices(type, primitiveCount), false, 0);
        if (!r)
            r = CheckDepthSize();
        if (!r) {
            FlushTextures();
            if (m_renderer) {
                SysD3d9Draw draw = {type, primitiveCount, false, 0, 0, 0, startVertex, nullptr, 0};
                m_renderer->Draw(m_state, draw);
            }
        }
    }
    return Log(SYS_D3D9_CALL_DrawPrimitive, this, r, args);
}

// Checks the draw by reading the indices themselves, so its cost grows with their number even
// without a renderer. The range the program states is compared with them, but the vertex buffers
// are checked against what was found.
SysHResult Device::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minVertex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount) {
    const Args args = {type, baseVertex, minVertex, vertexCount, startIndex, primitiveCount};
    SysHResult r = TakeFault(SYS_D3D9_CALL_DrawIndexedPrimitive, args);
    if (!r && m_loss == Loss::NONE) {
        r = CheckRange(SYS_D3D9_CALL_DrawIndexedPrimitive, type, primitiveCount);
        IndexBuffer* ib = m_state.indices ? static_cast<IndexBuffer*>(m_state.indices) : nullptr;
        if (!r && !ib)
            r = MisuseRefused(SYS_D3D9_MISUSE_NO_VERTEX_FORMAT, "indexed draw without an index buffer");
        // May be 0 after a failed CheckRange; every use below is guarded by r.
        const uint32_t indexCount = SysD3d9PrimitiveVertices(type, primitiveCount);
        const uint32_t indexBytes = ib && ib->m_format == SYS_D3DFMT_INDEX32 ? 4 : 2;
        // A list of 10 triangles from index 6 with 16-bit indices needs (6 + 30) * 2 = 72 bytes.
        // An OK result also means ib is not null, so this line and those below may use it.
        if (!r && (uint64_t(startIndex) + indexCount) * indexBytes > ib->m_bytes.size())
            r = MisuseRefused(SYS_D3D9_MISUSE_INDEX_RANGE, "indices %u..%u past index buffer #%u", startIndex,
                              startIndex + indexCount - 1, ib->m_id);
        if (!r && ib->m_locks)
            r = Misuse(SYS_D3D9_MISUSE_DRAW_LOCKED, "draw from locked index buffer #%u", ib->m_id);
        // Every index must fall in [minVertex, minVertex + vertexCount), and
        // base + index inside the vertex buffers.
        uint32_t lowest = UINT32_MAX, highest = 0;
        for (uint32_t i = 0; !r && i < indexCount; ++i) {
            const uint8_t* at = ib->m_bytes.data() + (size_t(startIndex) + i) * indexBytes;
            // Put together byte by byte, lowest first, so the buffer's memory needs no alignment.
            uint32_t index = at[0] | uint32_t(at[1]) << 8;
            if (indexBytes == 4)
                index |= uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
        // With minVertex 4 and vertexCount 8, indices 4 to 11 are in range. Misuse and not
        // refusal: without strict the draw goes on, and the next checks work from the real
        // indices.
        if (!r && (lowest < minVertex || uint64_t(highest) >= uint64_t(minVertex) + vertexCount))
            r = Misuse(SYS_D3D9_MISUSE_INDEX_RANGE, "indices %u..%u outside the vertex range %u..%u", lowest, highest,
                       minVertex, minVertex + vertexCount - 1);
        // The base may be negative as long as the lowest index makes up for it: base -5 with index
        // 3 would read vertex -2.
        if (!r && (int64_t(baseVertex) + lowest < 0))
            r = MisuseRefused(SYS_D3D9_MISUSE_INDEX_RANGE, "base vertex %d below vertex 0", baseVertex);
        // Uses the indices found: base 100 with indices 4 to 9 asks for 6 vertices from vertex
        // 104. A wrong range from the program therefore cannot hide a read past the buffer.
        if (!r)
            r = CheckStreams(uint32_t(int64_t(baseVertex) + lowest), highest - lowest + 1, false, 0);
        if (!r)
            r = CheckDepthSize();
        if (!r) {
            FlushTextures();
            if (m_renderer) {
                SysD3d9Draw draw = {type, primitiveCount, true, baseVertex, minVertex, vertexCount, startIndex, nullptr, 0};
                m_renderer->Draw(m_state, draw);
            }
        }
    }
    return Log(SYS_D3D9_CALL_DrawIndexedPrimitive, this, r, args);
}

// Draws from the program's own memory. No length comes with the pointer, so only the stride is
// checked, and the renderer gets the pointer for the length of this call.
SysHResult Device::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    const Args args = {type, primitiveCount, stride};
    SysHResult r = TakeFault(SYS_D3D9_CALL_DrawPrimitiveUP, args);
    if (!r && !vertices)
        r = SYS_D3DERR_INVALIDCALL;
    if (!r && m_loss == Loss::NONE) {
        r = CheckRange(SYS_D3D9_CALL_DrawPrimitiveUP, type, primitiveCount);
        // The true switches CheckStreams to the given stride; the buffers bound to the streams are
        // not looked at.
        if (!r)
            r = CheckStreams(0, SysD3d9PrimitiveVertices(type, primitiveCount), true, stride);
        if (!r)
            r = CheckDepthSize();
        if (!r) {
            FlushTextures();
            if (m_renderer) {
                SysD3d9Draw draw = {type, primitiveCount, false, 0, 0, 0, 0, vertices, stride};
                m_renderer->Draw(m_state, draw);
            }
        }
        // The call leaves stream 0 unset, as the platform's does.
        Replace(m_state.streams[0].buffer, static_cast<SysD3d9VertexBuffer*>(nullptr));
        // Done after a draw the checks refused as well. A fault, a null pointer or a lost device
        // skips the whole block, and stream 0 then keeps its buffer.
        m_state.streams[0].offset = m_state.streams[0].stride = 0;
    }
    return Log(SYS_D3D9_CALL_DrawPrimitiveUP, this, r, args);
}

}   // namespace d3d9
