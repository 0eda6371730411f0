// The back end "gl": its registration, one renderer per device with its
// context, clears and Present.
#include "sys/d3d9/gl/d3d9_gl_renderer.h"
#include "sys/user/user_backend.h"

#include <algorithm>
#include <cstdio>

namespace d3d9gl {

namespace {

// Runs the life of a device's OpenGL renderer and gets finished frames out of it. Create opens a
// renderer and enters it in this map, its destructor takes it out again, and SysD3d9GlFrame finds
// it here by device. Present draws to the device's window when it can; otherwise it reads the back
// buffer into memory, applies the gamma ramp and keeps the result for SysD3d9GlFrame. Since each
// renderer has its own context, the entry points make that context current before they touch
// OpenGL.
std::unordered_map<SysD3d9Device*, Renderer*>& Renderers() {
    static std::unordered_map<SysD3d9Device*, Renderer*> s_renderers;
    return s_renderers;
}

// A renderer enters the map only once Open has succeeded. After a failure the destructor cleans up
// whatever Open had made, and the caller gets null.
CSysD3d9Renderer* Create(SysD3d9Device* device) {
    auto* renderer = new Renderer(device);
    std::string why;
    if (!renderer->Open(&why)) {
        std::fprintf(stderr, "sys/d3d9/gl: %s\n", why.c_str());
        delete renderer;
        return nullptr;
    }
    Renderers()[device] = renderer;
    return renderer;
}

SysD3d9Backend s_backend = {"gl", false, false, Create};

// One pixel of a render-target format as 0xAARRGGBB.
uint32_t Pixel(uint32_t format, const uint8_t* p) {
    switch (format) {
    case SYS_D3DFMT_A8R8G8B8:
        // The bytes lie in memory as B, G, R, A, so putting them together lowest first gives
        // 0xAARRGGBB.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    case SYS_D3DFMT_X8R8G8B8:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
    case SYS_D3DFMT_R5G6B5: {
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        // Scales each field to the full 0 to 255, rounding down: 0x8410 holds 16, 32 and 16, which
        // become 131, 129 and 131.
        const uint32_t r = (v >> 11) * 255 / 31, g = ((v >> 5) & 63) * 255 / 63, b = (v & 31) * 255 / 31;
        return 0xFF000000u | r << 16 | g << 8 | b;
    }
    case SYS_D3DFMT_X1R5G5B5:
    case SYS_D3DFMT_A1R5G5B5: {
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        const uint32_t r = ((v >> 10) & 31) * 255 / 31, g = ((v >> 5) & 31) * 255 / 31, b = (v & 31) * 255 / 31;
        // One bit of alpha is either fully opaque or fully clear; the X format ignores the bit and
        // is opaque.
        const uint32_t a = format == SYS_D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
        return a << 24 | r << 16 | g << 8 | b;
    }
    default:
        // A format not listed reads as opaque black, without touching the pixel's memory.
        return 0xFF000000u;
    }
}

// One row through the gamma ramp; the format is a constant here, so that
// the loop does not decide it again for every pixel.
template <uint32_t FORMAT>
void RampRow(const uint8_t* in, uint32_t width, uint32_t bytes, const SysD3d9GammaRamp& g, uint32_t* out) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = Pixel(FORMAT, in + size_t(x) * bytes);
        // Ramp entries are 16 bits wide and their high byte is the 8-bit result, so an entry of
        // 0x8080 gives 0x80. Alpha bypasses the ramp.
        const uint32_t r = g.red[(p >> 16) & 255] >> 8, gr = g.green[(p >> 8) & 255] >> 8, b = g.blue[p & 255] >> 8;
        out[x] = (p & 0xFF000000u) | r << 16 | gr << 8 | b;
    }
}

void RampRow(uint32_t format, const uint8_t* in, uint32_t width, uint32_t bytes, const SysD3d9GammaRamp& g,
             uint32_t* out) {
    // Picks the instantiation once per row. Format 0 stands for all the others and ends in Pixel's
    // default case.
    switch (format) {
    case SYS_D3DFMT_A8R8G8B8: return RampRow<SYS_D3DFMT_A8R8G8B8>(in, width, bytes, g, out);
    case SYS_D3DFMT_X8R8G8B8: return RampRow<SYS_D3DFMT_X8R8G8B8>(in, width, bytes, g, out);
    case SYS_D3DFMT_R5G6B5: return RampRow<SYS_D3DFMT_R5G6B5>(in, width, bytes, g, out);
    case SYS_D3DFMT_X1R5G5B5: return RampRow<SYS_D3DFMT_X1R5G5B5>(in, width, bytes, g, out);
    case SYS_D3DFMT_A1R5G5B5: return RampRow<SYS_D3DFMT_A1R5G5B5>(in, width, bytes, g, out);
    default: return RampRow<0>(in, width, bytes, g, out);
    }
}

}   // namespace

Renderer::~Renderer() {
    // Done before the early return, so that the map cannot keep a pointer to a renderer that is
    // gone.
    Renderers().erase(m_device);
    if (m_context.context == EGL_NO_CONTEXT)
        return;
    // Object names mean something only in their own context, and another device's may be current.
    MakeCurrent(m_context);
    m_window.Close();
    // The program stands for the whole group: the other presenting objects are deleted only when
    // it exists.
    if (m_presentProgram) {
        glDeleteProgram(m_presentProgram);
        glDeleteVertexArrays(1, &m_presentVao);
        glDeleteSamplers(1, &m_presentSampler);
        glDeleteTextures(1, &m_gammaTexture);
    }
    for (auto& t : m_textures)
        glDeleteTextures(1, &t.second.name);
    for (auto& d : m_depths)
        glDeleteRenderbuffers(1, &d.second.renderbuffer);
    for (auto& b : m_buffers)
        glDeleteBuffers(1, &b.second.name);
    for (auto& f : m_framebuffers)
        glDeleteFramebuffers(1, &f.second);
    for (auto& p : m_programs)
        if (p.second.name)
            glDeleteProgram(p.second.name);
    for (auto& s : m_vertexObjects)
        glDeleteShader(s.second);
    for (auto& s : m_pixelObjects)
        glDeleteShader(s.second);
    for (auto& s : m_translated)
        if (s.second.shader)
            glDeleteShader(s.second.shader);
    // May be 0 when Open stopped at compiling it; OpenGL ignores deleting shader 0.
    glDeleteShader(m_vertexTail);
    for (GLuint tail : m_pixelTails)
        if (tail)
            glDeleteShader(tail);
    glDeleteSamplers(SYS_D3D9_SAMPLERS, m_samplers);
    glDeleteFramebuffers(1, &m_readFramebuffer);
    glDeleteBuffers(1, &m_userVertices);
    glDeleteVertexArrays(1, &m_vao);
    // Comes last, because the deletions above need the context.
    CloseContext(&m_context);
}

bool Renderer::Open(std::string* why) {
    // On a display the context is made where windows can share it, so that
    // presenting never goes through memory.
    const bool onDisplay = SysUserGetDisplayModes(nullptr, nullptr);
    std::string displayWhy;
    if (!OpenContext(&m_context, why, onDisplay, &displayWhy))
        return false;
    // Not a failure: the renderer still works, and Present falls back to keeping frames in memory.
    if (onDisplay && !m_context.onDisplay)
        std::fprintf(stderr, "sys/d3d9/gl: the window cannot be presented to: %s\n", displayWhy.c_str());
    glGenVertexArrays(1, &m_vao);
    // Core OpenGL refuses attribute pointers and draws while no vertex array object is bound.
    glBindVertexArray(m_vao);
    glGenBuffers(1, &m_userVertices);
    glGenFramebuffers(1, &m_readFramebuffer);
    glGenSamplers(SYS_D3D9_SAMPLERS, m_samplers);
    // A sampler object bound to a unit overrides the sampling parameters of the texture there, so
    // sampler state can differ by unit even for the same texture.
    for (GLuint i = 0; i < SYS_D3D9_SAMPLERS; ++i)
        glBindSampler(i, m_samplers[i]);
    m_vertexTail = CompileShader(GL_VERTEX_SHADER, g_vertexTail, why);
    // The full finishing function compiles up front, so that a driver that
    // cannot take it fails here and not on some draw.
    if (!m_vertexTail || !PixelTail(TAIL_ALPHA_TEST | TAIL_FOG))
        return false;
    // Core OpenGL lists extensions one by one through glGetStringi. The limit is queried only when
    // one of the two names turns up, as the query is an error without them.
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name && (!std::strcmp(name, "GL_EXT_texture_filter_anisotropic") ||
                     !std::strcmp(name, "GL_ARB_texture_filter_anisotropic")))
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &m_anisotropyMax);
    }
    return true;
}

SysHResult Renderer::Reset(const SysD3d9PresentParameters& params) {
    MakeCurrent(m_context);
    // SysD3d9GlFrame reports nothing from here until a Present keeps a new frame.
    m_hasFrame = false;
    // Only noted here; the next Present compares it with the open window and opens the new one.
    m_deviceWindow = params.hDeviceWindow;
    // Every interval but IMMEDIATE counts as waiting for the display, the default one included.
    m_vsync = params.PresentationInterval != SYS_D3DPRESENT_INTERVAL_IMMEDIATE;
    return SYS_D3D_OK;
}

void Renderer::Clear(const SysD3d9State& state, uint32_t count, const SysD3d9ClearRect* rects, uint32_t flags,
                     uint32_t color, float z, uint32_t stencil) {
    MakeCurrent(m_context);
    uint32_t width = 0, height = 0;
    if (!BindTarget(state, &width, &height))
        return;
    // Looked up with count first, since indexing would add an empty entry. Without a depth buffer
    // the depth and stencil flags drop out, and the clear may end with nothing to do.
    const Depth* depth = m_depths.count(state.depthStencil) ? &m_depths[state.depthStencil] : nullptr;
    GLbitfield bits = 0;
    if (flags & SYS_D3DCLEAR_TARGET)
        bits |= GL_COLOR_BUFFER_BIT;
    if ((flags & SYS_D3DCLEAR_ZBUFFER) && depth)
        bits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & SYS_D3DCLEAR_STENCIL) && depth && depth->stencil)
        bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits)
        return;
    float c[4];
    ColorOf(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(z);
    glClearStencil(GLint(stencil & 0xFF));
    // glClear obeys the write masks but a Direct3D clear does not, so all of them are opened
    // first.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // A clear covers the viewport, and of it the rectangles given.
    const SysD3d9Viewport& v = state.viewport;
    const int32_t vx0 = int32_t(v.X), vy0 = int32_t(v.Y);
    // Added in 64 bits so that a huge viewport cannot wrap round. With X 600, Width 100 and a
    // target 640 wide, the right edge is 640.
    const int32_t vx1 = int32_t(std::min<uint64_t>(uint64_t(v.X) + v.Width, width));
    const int32_t vy1 = int32_t(std::min<uint64_t>(uint64_t(v.Y) + v.Height, height));
    glEnable(GL_SCISSOR_TEST);
    auto clear = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        // Cuts the rectangle to the viewport: 0 to 100 against a viewport from 50 to 640 leaves 50
        // to 100. An empty result must stop here, as glScissor rejects a negative size. The y
        // values go in unflipped, so Direct3D's top row is OpenGL's row 0.
        x0 = std::max(x0, vx0);
        y0 = std::max(y0, vy0);
        x1 = std::min(x1, vx1);
        y1 = std::min(y1, vy1);
        if (x0 >= x1 || y0 >= y1)
            return;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        glClear(bits);
    };
    // No rectangles means the whole viewport, not nothing.
    if (!count)
        clear(vx0, vy0, vx1, vy1);
    for (uint32_t i = 0; i < count; ++i)
        clear(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    glDisable(GL_SCISSOR_TEST);
    // The masks and the scissor test were set directly above, so what was remembered of them no
    // longer holds.
    ForgetRaster();
    // Only a colour clear changes the target's pixels.
    if (bits & GL_COLOR_BUFFER_BIT)
        MarkDrawn();
}

void Renderer::Present(const SysD3d9State& state, SysD3d9Surface* backBuffer) {
    MakeCurrent(m_context);
    // Opens the window at the first Present and again when Reset has brought another handle,
    // rather than on every frame.
    if (m_deviceWindow && (!m_window.tried || m_window.window != m_deviceWindow))
        m_window.Open(m_deviceWindow, m_context);
    if (m_window.surface != EGL_NO_SURFACE && PresentToWindow(state, backBuffer)) {
        // This frame never came to memory, so an older kept one must not be handed out as the
        // latest.
        m_hasFrame = false;
        return;
    }
    // Headless (or a window that cannot be drawn into): the frame is kept
    // in memory, where tests and captures read it.
    ReadBack(backBuffer);
    SysD3d9Image image;
    if (!SysD3d9GetSurfaceImage(backBuffer, &image))
        return;
    const uint32_t bytes = SysD3d9FormatBits(image.format) / 8;
    m_frame.resize(size_t(image.width) * image.height);
    const SysD3d9GammaRamp& g = state.gamma;
    // Source rows are pitch bytes apart and may have padding; the kept frame is packed, with
    // exactly width pixels a row.
    for (uint32_t y = 0; y < image.height; ++y)
        RampRow(image.format, image.bits + size_t(y) * image.pitch, image.width, bytes, g,
                m_frame.data() + size_t(y) * image.width);
    m_frameWidth = image.width;
    m_frameHeight = image.height;
    m_hasFrame = true;
}

}   // namespace d3d9gl

void SysD3d9GlRegister(bool keepLog) {
    // Set before registration. The back end is registered by address, which works because it has
    // static storage.
    d3d9gl::s_backend.record = keepLog;
    SysD3d9RegisterBackend(&d3d9gl::s_backend);
}

bool SysD3d9GlAvailable(const char** why) {
    static std::string s_why;
    // Tries a headless context once and remembers the answer, so later calls cost nothing but also
    // do not notice a change in the environment.
    static const bool s_available = [] {
        d3d9gl::Context context;
        if (!d3d9gl::OpenContext(&context, &s_why))
            return false;
        d3d9gl::CloseContext(&context);
        return true;
    }();
    if (why)
        *why = s_why.c_str();
    return s_available;
}

// Copies the frame out, so the caller's pixels outlast the next Present. On false the outputs are
// left untouched: the device has no renderer here, or its last frame went to a window.
bool SysD3d9GlFrame(SysD3d9Device* device, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
    auto it = d3d9gl::Renderers().find(device);
    if (it == d3d9gl::Renderers().end() || !it->second->m_hasFrame)
        return false;
    *pixels = it->second->m_frame;
    *width = it->second->m_frameWidth;
    *height = it->second->m_frameHeight;
    return true;
}
