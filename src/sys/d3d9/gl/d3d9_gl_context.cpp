// OpenGL contexts, one OpenGL 3.3 core context per device, drawing into
// framebuffer objects. Headless: EGL without a window (Mesa's surfaceless
// platform, else the default display). On a display: the X display, in a
// configuration the device's window shares, so that presenting draws the
// back buffer into the window on the GPU.
#include "sys/d3d9/gl/d3d9_gl_internal.h"

#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace d3d9gl {

namespace {

// llvmpipe's threads belong to the EGL display rather than to a context:
// they run until the display is terminated, however many contexts were
// closed. Left running at exit, they were still there when the leak check
// stopped every thread to scan them, and its tracer died now and then. So
// the displays are terminated at exit once no context is open
// (EndDisplays), before the leak check (which was installed first, and so
// runs last).
void EndAtExit() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { std::atexit(EndDisplays); });
}

// The shared objects loaded now.
std::set<std::string> LoadedObjects() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// Initialises an EGL display, and keeps loaded what that loaded (the
// driver and its compiler) after the display ends: their globals hold
// memory they allocated while drawing, which would be left unreachable, and
// reported as leaked, if they were unloaded.
EGLBoolean InitializeKeepingDriver(EGLDisplay display) {
    const std::set<std::string> before = LoadedObjects();
    EGLint major = 0, minor = 0;
    const EGLBoolean done = eglInitialize(display, &major, &minor);
    for (const std::string& name : LoadedObjects())
        if (!before.count(name))
            if (void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
                dlclose(handle);
    return done;
}

// The display without a window; made again after EndDisplays. A display
// that could not be made is not tried again.
std::mutex s_headlessLock;
EGLDisplay s_headless = EGL_NO_DISPLAY;
bool s_headlessFailed = false;
uint32_t s_headlessUsers = 0;

EGLDisplay AcquireHeadless(std::string* why) {
    std::lock_guard<std::mutex> hold(s_headlessLock);
    if (s_headless == EGL_NO_DISPLAY && !s_headlessFailed) {
        EGLDisplay display = EGL_NO_DISPLAY;
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") && getPlatformDisplay)
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
            display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display != EGL_NO_DISPLAY && InitializeKeepingDriver(display)) {
            s_headless = display;
            EndAtExit();
        } else {
            s_headlessFailed = true;
        }
    }
    if (s_headless == EGL_NO_DISPLAY) {
        *why = "no EGL display without a window";
        return EGL_NO_DISPLAY;
    }
    ++s_headlessUsers;
    return s_headless;
}

void ReleaseHeadless() {
    std::lock_guard<std::mutex> hold(s_headlessLock);
    if (s_headlessUsers)
        --s_headlessUsers;
}

// The X display's EGL display, on a connection of our own to $DISPLAY
// (never SDL's, which belongs to the display thread). It is kept while it
// is used, and for the next device while its server still answers; one
// whose server went (or another $DISPLAY) is left behind, not torn down:
// EGL does not promise to come back from that.
struct X11Display {
    xcb_connection_t* connection = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string name;
};
std::mutex s_x11Lock;
X11Display s_x11;
uint32_t s_x11Users = 0;
std::vector<X11Display>* s_x11Retired = new std::vector<X11Display>;

bool Answers(xcb_connection_t* connection) {
    if (xcb_connection_has_error(connection))
        return false;
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    std::free(reply);
    return reply != nullptr;
}

EGLDisplay AcquireX11(std::string* why) {
    std::lock_guard<std::mutex> hold(s_x11Lock);
    const char* named = std::getenv("DISPLAY");
    const std::string name = named ? named : "";
    if (name.empty()) {
        *why = "DISPLAY names no X display";
        return EGL_NO_DISPLAY;
    }
    if (s_x11.display != EGL_NO_DISPLAY && !s_x11Users && (s_x11.name != name || !Answers(s_x11.connection))) {
        s_x11Retired->push_back(s_x11);
        s_x11 = {};
    }
    if (s_x11.display == EGL_NO_DISPLAY) {
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!clientExtensions || !std::strstr(clientExtensions, "EGL_EXT_platform_xcb") || !getPlatformDisplay) {
            *why = "EGL has no XCB platform";
            return EGL_NO_DISPLAY;
        }
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            *why = "the X display " + name + " cannot be reached";
            return EGL_NO_DISPLAY;
        }
        const EGLint attributes[] = {EGL_PLATFORM_XCB_SCREEN_EXT, screen, EGL_NONE};
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_XCB_EXT, connection, attributes);
        if (display == EGL_NO_DISPLAY || !InitializeKeepingDriver(display)) {
            s_x11Retired->push_back({connection, EGL_NO_DISPLAY, name});
            *why = "EGL cannot open the X display " + name;
            return EGL_NO_DISPLAY;
        }
        s_x11 = {connection, display, name};
        EndAtExit();
    }
    ++s_x11Users;
    return s_x11.display;
}

void ReleaseX11() {
    std::lock_guard<std::mutex> hold(s_x11Lock);
    if (s_x11Users)
        --s_x11Users;
}

// A context on the X display whose configuration windows share, current
// without a surface; false (nothing kept) when the display cannot have one.
bool OpenOnDisplay(Context* context, std::string* why) {
    EGLDisplay display = AcquireX11(why);
    if (display == EGL_NO_DISPLAY)
        return false;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,     8,             EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    EGLContext made = EGL_NO_CONTEXT;
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context"))
        *why = "EGL cannot draw without a surface on the X display";
    else if (!eglBindAPI(EGL_OPENGL_API))
        *why = "EGL offers no desktop OpenGL on the X display";
    else if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        *why = "EGL has no configuration for windows";
    else if (const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                          EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                          EGL_NONE};
             (made = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes)) == EGL_NO_CONTEXT)
        *why = "EGL made no OpenGL 3.3 core context on the X display";
    else if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, made)) {
        eglDestroyContext(display, made);
        *why = "the OpenGL context on the X display needs a surface";
    } else {
        context->display = display;
        context->context = made;
        context->onDisplay = true;
        context->config = config;
        return true;
    }
    ReleaseX11();
    return false;
}

// A context on the display without a window, current without a surface.
bool OpenHeadless(EGLDisplay display, Context* context, std::string* why) {
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *why = "EGL offers no desktop OpenGL";
        return false;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    EGLConfig config = nullptr;
    if (!extensions || !std::strstr(extensions, "EGL_KHR_no_config_context")) {
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
            *why = "EGL has no OpenGL configuration";
            return false;
        }
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext made = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (made == EGL_NO_CONTEXT) {
        *why = "EGL made no OpenGL 3.3 core context";
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, made)) {
        eglDestroyContext(display, made);
        *why = "the OpenGL context needs a surface";
        return false;
    }
    context->display = display;
    context->context = made;
    return true;
}

}   // namespace

bool OpenContext(Context* context, std::string* why, bool onDisplay, std::string* displayWhy) {
    *context = {};
    if (onDisplay) {
        std::string reason;
        if (OpenOnDisplay(context, &reason))
            return true;
        if (displayWhy)
            *displayWhy = reason;
    }
    EGLDisplay display = AcquireHeadless(why);
    if (display == EGL_NO_DISPLAY)
        return false;
    if (!OpenHeadless(display, context, why)) {
        ReleaseHeadless();
        return false;
    }
    return true;
}

void CloseContext(Context* context) {
    if (context->context == EGL_NO_CONTEXT)
        return;
    if (eglGetCurrentContext() == context->context)
        eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(context->display, context->context);
    if (context->onDisplay)
        ReleaseX11();
    else
        ReleaseHeadless();
    *context = {};
}

void EndDisplays() {
    {
        std::lock_guard<std::mutex> hold(s_headlessLock);
        if (s_headless != EGL_NO_DISPLAY && !s_headlessUsers) {
            eglTerminate(s_headless);
            s_headless = EGL_NO_DISPLAY;
        }
    }
    {
        // A display whose server went is left as it is (see X11Display).
        std::lock_guard<std::mutex> hold(s_x11Lock);
        if (s_x11.display != EGL_NO_DISPLAY && !s_x11Users && Answers(s_x11.connection)) {
            eglTerminate(s_x11.display);
            xcb_disconnect(s_x11.connection);
            s_x11 = {};
        }
    }
    // What EGL keeps for this thread (its last error, the bound API).
    if (!eglGetCurrentContext())
        eglReleaseThread();
}

void MakeCurrent(const Context& context) {
    if (eglGetCurrentContext() != context.context)
        eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context.context);
}

}   // namespace d3d9gl
