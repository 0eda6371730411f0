// Presenting into the device's window: when the window is on a display
// (sys/user's "sdl" back end), each presented frame is also drawn into it.
//
// The renderer's own context has no surface, so the window gets a second,
// small context on an X11 EGL display of its own connection (Xlib
// connections are not shared across threads: SDL's belongs to the display
// thread). The frame, already in memory with the gamma ramp applied, is
// uploaded into a texture and blitted onto the window's back buffer,
// stretched to the window's size, and swapped.
#include "sys/d3d9/gl/d3d9_gl_internal.h"
#include "sys/d3d9/gl/d3d9_gl_window.h"
#include "sys/user/user_backend.h"

#include <EGL/eglext.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdio>

namespace d3d9gl {

namespace {

EGLDisplay X11Display() {
    static EGLDisplay s_display = [] {
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!clientExtensions || !std::strstr(clientExtensions, "EGL_EXT_platform_x11") || !getPlatformDisplay)
            return EGL_NO_DISPLAY;
        // EGL_DEFAULT_DISPLAY: EGL opens its own connection to $DISPLAY.
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_X11_EXT, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display != EGL_NO_DISPLAY && !eglInitialize(display, &major, &minor))
            display = EGL_NO_DISPLAY;
        return display;
    }();
    return s_display;
}

// The X11 window behind the SDL window; 0 on another video driver.
unsigned long X11WindowOf(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

void Report(const char* what) { std::fprintf(stderr, "sys/d3d9/gl: the window cannot be presented to: %s\n", what); }

}  // namespace

void WindowTarget::Close() {
    if (display != EGL_NO_DISPLAY) {
        if (eglGetCurrentContext() == context)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, surface, surface, context);
            glDeleteTextures(1, &texture);
            glDeleteFramebuffers(1, &framebuffer);
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
    }
    *this = WindowTarget{};
}

bool WindowTarget::Open(SysD3d9Window target) {
    Close();
    window = target;
    tried = true;
    auto* sdl = static_cast<SDL_Window*>(SysUserClaimNativeWindow(target));
    if (!sdl)
        return false;   // headless: the frame stays in memory only
    unsigned long x11 = X11WindowOf(sdl);
    if (!x11) {
        Report("not an X11 window");
        return false;
    }
    EGLDisplay d = X11Display();
    if (d == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) {
        Report("no X11 EGL display with desktop OpenGL");
        return false;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,     8,             EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(d, configAttributes, &config, 1, &count) || count < 1) {
        Report("no EGL configuration for a window");
        return false;
    }
    auto createSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
        eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    EGLSurface s = createSurface ? createSurface(d, config, &x11, nullptr) : EGL_NO_SURFACE;
    if (s == EGL_NO_SURFACE) {
        Report("EGL made no surface for the window");
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, contextAttributes);
    if (c == EGL_NO_CONTEXT) {
        eglDestroySurface(d, s);
        Report("EGL made no OpenGL 3.3 context for the window");
        return false;
    }
    display = d;
    surface = s;
    context = c;
    eglMakeCurrent(display, surface, surface, context);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenFramebuffers(1, &framebuffer);
    return true;
}

void WindowTarget::Present(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync) {
    if (context == EGL_NO_CONTEXT || !width || !height)
        return;
    eglMakeCurrent(display, surface, surface, context);
    eglSwapInterval(display, vsync ? 1 : 0);
    EGLint windowWidth = 0, windowHeight = 0;
    eglQuerySurface(display, surface, EGL_WIDTH, &windowWidth);
    eglQuerySurface(display, surface, EGL_HEIGHT, &windowHeight);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // 0xAARRGGBB words are B, G, R, A bytes in memory.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The frame's first row is the top one; the window's origin is at the
    // bottom.
    glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    eglSwapBuffers(display, surface);
}

}  // namespace d3d9gl
