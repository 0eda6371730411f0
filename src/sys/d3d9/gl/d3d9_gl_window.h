// The device window a renderer presents into (d3d9_gl_window.cpp). Only
// this library includes it.
#pragma once

#include "sys/d3d9/d3d9.h"

#include <EGL/egl.h>

#include <cstdint>

namespace d3d9gl {

struct WindowTarget {
    SysD3d9Window window = nullptr;   // the window it was opened for
    bool tried = false;               // opened for it (with or without success)
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    unsigned texture = 0;
    unsigned framebuffer = 0;

    // Claims the window's display window and makes a context for it; false
    // when it has none (headless) or it cannot be drawn into (reported).
    bool Open(SysD3d9Window target);
    void Close();
    // Draws 0xAARRGGBB pixels, top row first, over the whole window and
    // shows them. Leaves the window's context current.
    void Present(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync);
};

}  // namespace d3d9gl
