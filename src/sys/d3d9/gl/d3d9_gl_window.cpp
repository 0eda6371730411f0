// Presenting into the device's window: when the window is on a display
// (sys/user's "sdl" back end), a presented frame goes from the back buffer
// to the window on the GPU. The renderer's context, made on the X display
// in a configuration windows share (d3d9_gl_context.cpp), is made current
// with the window's surface; a small program draws the back buffer over the
// window, stretched to its size, through the gamma ramp as a lookup
// texture, and the surface is swapped. Nothing is read back to memory.
#include "sys/d3d9/gl/d3d9_gl_renderer.h"
#include "sys/user/user_backend.h"

#include <EGL/eglext.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdio>

namespace d3d9gl {

namespace {

// The X11 window behind the SDL window; 0 on another video driver.
unsigned long X11WindowOf(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

void Report(const std::string& what) {
    std::fprintf(stderr, "sys/d3d9/gl: the window cannot be presented to: %s\n", what.c_str());
}

// The texture units the presentation uses: above the device's samplers and
// below the one uploads use, so that neither's bindings move.
constexpr GLuint FRAME_UNIT = 13;
constexpr GLuint GAMMA_UNIT = 14;

// One triangle over the whole window; the back buffer's first row is its
// top, the window's origin its bottom.
const char* const s_presentVertex = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    uv = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// Each channel through its ramp: 256 entries in a row of the gamma texture.
const char* const s_presentPixel = R"(#version 330 core
in vec2 uv;
uniform sampler2D frame;
uniform sampler2D gamma;
out vec4 color;
void main() {
    ivec3 index = ivec3(clamp(texture(frame, uv).rgb, 0.0, 1.0) * 255.0 + 0.5);
    color = vec4(texelFetch(gamma, ivec2(index.r, 0), 0).r, texelFetch(gamma, ivec2(index.g, 0), 0).g,
                 texelFetch(gamma, ivec2(index.b, 0), 0).b, 1.0);
}
)";

}  // namespace

void WindowTarget::Close() {
    if (surface != EGL_NO_SURFACE) {
        if (eglGetCurrentSurface(EGL_DRAW) == surface)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
        eglDestroySurface(display, surface);
    }
    *this = WindowTarget{};
}

bool WindowTarget::Open(SysD3d9Window target, const Context& owner) {
    Close();
    window = target;
    tried = true;
    auto* sdl = static_cast<SDL_Window*>(SysUserClaimNativeWindow(target));
    if (!sdl)
        return false;   // headless: the frame stays in the back buffer only
    if (!owner.onDisplay) {
        Report("the device's OpenGL context is not on the X display");
        return false;
    }
    // The context's display is on an XCB connection, whose windows are
    // 32-bit ids.
    uint32_t x11 = uint32_t(X11WindowOf(sdl));
    if (!x11) {
        Report("not an X11 window");
        return false;
    }
    auto createSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
        eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    EGLSurface s = createSurface ? createSurface(owner.display, owner.config, &x11, nullptr) : EGL_NO_SURFACE;
    if (s == EGL_NO_SURFACE) {
        Report("EGL made no surface for the window");
        return false;
    }
    display = owner.display;
    surface = s;
    context = owner.context;
    return true;
}

bool Renderer::PresentToWindow(const SysD3d9State& state, SysD3d9Surface* backBuffer) {
    uint32_t face = 0, level = 0;
    SysD3d9Resource* key = nullptr;
    Texture* frame = ImageOf(backBuffer, &face, &level, &key);
    if (!frame || frame->target != GL_TEXTURE_2D)
        return false;
    if (eglGetCurrentSurface(EGL_DRAW) != m_window.surface &&
        !eglMakeCurrent(m_window.display, m_window.surface, m_window.surface, m_context.context)) {
        Report("the window's surface cannot be drawn");
        m_window.Close();
        return false;
    }
    if (!m_presentProgram) {
        std::string why;
        const GLuint vs = CompileShader(GL_VERTEX_SHADER, s_presentVertex, &why);
        const GLuint fs = vs ? CompileShader(GL_FRAGMENT_SHADER, s_presentPixel, &why) : 0;
        GLuint program = 0;
        if (fs) {
            program = glCreateProgram();
            glAttachShader(program, vs);
            glAttachShader(program, fs);
            glLinkProgram(program);
            GLint linked = 0;
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            if (!linked) {
                char log[512] = "";
                glGetProgramInfoLog(program, sizeof(log), nullptr, log);
                why = log;
                glDeleteProgram(program);
                program = 0;
            }
        }
        glDeleteShader(vs);
        glDeleteShader(fs);
        if (!program) {
            Report("its program: " + why);
            m_window.Close();
            return false;
        }
        m_presentProgram = program;
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "frame"), GLint(FRAME_UNIT));
        glUniform1i(glGetUniformLocation(program, "gamma"), GLint(GAMMA_UNIT));
        glGenVertexArrays(1, &m_presentVao);
        glGenSamplers(1, &m_presentSampler);
        glSamplerParameteri(m_presentSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(m_presentSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(m_presentSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(m_presentSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindSampler(FRAME_UNIT, m_presentSampler);
        glGenTextures(1, &m_gammaTexture);
        glActiveTexture(GL_TEXTURE0 + GAMMA_UNIT);
        glBindTexture(GL_TEXTURE_2D, m_gammaTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_program = m_presentProgram;
    }
    // The ramp goes up only when it changed; one that changes nothing at
    // eight bits a channel is a plain copy (the usual case, and far cheaper
    // for a software rasteriser than a pass of the shader).
    const SysD3d9GammaRamp& g = state.gamma;
    if (!m_gammaKnown || std::memcmp(&m_gammaShown, &g, sizeof(g)) != 0) {
        m_gammaIdentity = true;
        for (int i = 0; i < 256 && m_gammaIdentity; ++i)
            m_gammaIdentity = g.red[i] >> 8 == i && g.green[i] >> 8 == i && g.blue[i] >> 8 == i;
    }
    glActiveTexture(GL_TEXTURE0 + GAMMA_UNIT);
    glBindTexture(GL_TEXTURE_2D, m_gammaTexture);
    if (!m_gammaKnown || std::memcmp(&m_gammaShown, &g, sizeof(g)) != 0) {
        uint16_t rgb[256 * 3];
        for (int i = 0; i < 256; ++i) {
            rgb[i * 3] = g.red[i];
            rgb[i * 3 + 1] = g.green[i];
            rgb[i * 3 + 2] = g.blue[i];
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, rgb);
        m_gammaShown = g;
        m_gammaKnown = true;
    }
    glActiveTexture(GL_TEXTURE0 + FRAME_UNIT);
    glBindTexture(GL_TEXTURE_2D, frame->name);
    glActiveTexture(GL_TEXTURE0);

    const int32_t interval = m_vsync ? 1 : 0;
    if (m_window.swapInterval != interval) {
        eglSwapInterval(m_window.display, interval);
        m_window.swapInterval = interval;
    }
    EGLint width = 0, height = 0;
    eglQuerySurface(m_window.display, m_window.surface, EGL_WIDTH, &width);
    eglQuerySurface(m_window.display, m_window.surface, EGL_HEIGHT, &height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    m_drawFramebufferBound = 0;
    if (m_gammaIdentity && m_gammaKnown) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        Attach(GL_READ_FRAMEBUFFER, *frame, face, level);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const GLint w = GLint(std::max(1u, frame->width >> level)), h = GLint(std::max(1u, frame->height >> level));
        // The back buffer's first row is its top; the window's origin is
        // its bottom.
        glBlitFramebuffer(0, 0, w, h, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                          w == width && h == height ? GL_NEAREST : GL_LINEAR);
        Attach(GL_READ_FRAMEBUFFER, Texture{}, 0, 0);
        ForgetRaster();
        eglSwapBuffers(m_window.display, m_window.surface);
        return true;
    }
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUseProgram(m_presentProgram);
    m_program = m_presentProgram;
    glBindVertexArray(m_presentVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(m_vao);
    ForgetRaster();
    eglSwapBuffers(m_window.display, m_window.surface);
    return true;
}

}  // namespace d3d9gl
