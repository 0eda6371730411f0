// Headless OpenGL contexts: EGL without a window (Mesa's surfaceless
// platform, else the default display), one OpenGL 3.3 core context per
// device, drawing into framebuffer objects only.
#include "sys/d3d9/gl/d3d9_gl_internal.h"

#include <EGL/eglext.h>

namespace d3d9gl {

namespace {

EGLDisplay OpenDisplay(std::string* why) {
    static EGLDisplay s_display = [] {
        EGLDisplay display = EGL_NO_DISPLAY;
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") && getPlatformDisplay)
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
            display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (display != EGL_NO_DISPLAY && !eglInitialize(display, &major, &minor))
            display = EGL_NO_DISPLAY;
        return display;
    }();
    if (s_display == EGL_NO_DISPLAY && why)
        *why = "no EGL display without a window";
    return s_display;
}

}   // namespace

bool OpenContext(Context* context, std::string* why) {
    *context = {};
    EGLDisplay display = OpenDisplay(why);
    if (display == EGL_NO_DISPLAY)
        return false;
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

void CloseContext(Context* context) {
    if (context->context == EGL_NO_CONTEXT)
        return;
    if (eglGetCurrentContext() == context->context)
        eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(context->display, context->context);
    *context = {};
}

void MakeCurrent(const Context& context) {
    if (eglGetCurrentContext() != context.context)
        eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context.context);
}

}   // namespace d3d9gl
