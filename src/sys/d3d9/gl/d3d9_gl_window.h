// The device window a renderer presents into (d3d9_gl_window.cpp). Only
// this library includes it.
#pragma once

#include "sys/d3d9/d3d9.h"

#include <EGL/egl.h>

#include <cstdint>

namespace d3d9gl {

struct Context;

// The window's EGL surface, drawn through the renderer's own context.
struct WindowTarget {
    SysD3d9Window window = nullptr;   // the window it was opened for
    bool tried = false;               // opened for it (with or without success)
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    int32_t swapInterval = -1;        // as last set on the surface

    // Claims the window's display window and makes a surface for it that
    // context can draw into; false when it has none (headless) or it cannot
    // be drawn into (said once on the terminal).
    bool Open(SysD3d9Window target, const Context& context);
    // Leaves the context current without the surface.
    void Close();
};

}  // namespace d3d9gl
