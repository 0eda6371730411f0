// The display through SDL2: the back end "sdl" (see user_sdl.h).
//
// The window system's records stay the truth. The display thread mirrors
// them: when the program changes a top-level window, the mirror reads the
// window's state and brings the SDL window in line; when the user acts on
// an SDL window (moves, sizes, minimises, closes it, types, clicks), the
// display thread hands it to the window system as the user's input, and the
// change comes back to the mirror like any other. What the mirror last gave
// SDL is remembered, so that SDL's echo of it is no news.
#include "sys/user/user_sdl.h"

#include "sys/text/utf.h"
#include "sys/kernel/process.h"
#include "sys/user/dialog.h"
#include "sys/user/user_internal.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ISysUser {

namespace {

struct Mirror {
    SDL_Window* sdl = nullptr;
    uint32_t id = 0;
    bool claimed = false;      // drawn by someone else (OpenGL): no surface copies
    bool visible = false;
    bool minimized = false;
    bool bordered = true;
    bool resizable = false;
    bool topmost = false;
    bool foreground = false;
    bool gone = false;         // its X window was destroyed by another client
    SysPoint position{};       // of the client area on the screen, as SDL has it
    int32_t width = 0, height = 0;
    std::string title;
};

// What the program's threads hand the display thread.
struct Work {
    std::unordered_map<SysHwnd, uint32_t> changed;   // top-level window -> SYS_USER_CHANGE_* bits
    std::unordered_set<SysHwnd> painted;             // top-level windows with news on their surfaces
    bool cursor = false;
    std::vector<std::function<void()>> calls;
};

struct Display {
    std::mutex lock;
    std::condition_variable cv;
    std::thread thread;
    bool stopping = false;
    bool started = false;
    bool failed = false;
    bool running = false;   // runs the calls handed to it
    uint32_t wakeType = 0;
    Work work;
    // The display thread's own.
    std::unordered_map<SysHwnd, Mirror> mirrors;
    std::unordered_map<uint32_t, SysHwnd> byId;
    SysPoint pointer{-1, -1};          // where the user's pointer is, as the last event said
    SysHcursor shape = 0;
    SDL_Cursor* cursor = nullptr;
    bool cursorShown = true;
    bool focusLost = false;
    std::vector<uint8_t> picture;
    // The screen's modes, as SDL last reported them.
    std::vector<SysUserDisplayMode> modes;
    SysUserDisplayMode desktop{};
    SDL_Rect modesFor{-1, -1, -1, -1};   // the screen's bounds they were read for
};

// The display while the back end is current. Its threads hold a reference
// while they wait for it, so that stopping never frees it under them.
std::shared_ptr<Display> s_display;
std::mutex s_displayLock;
// What SDL said when the display last failed to open.
std::mutex s_failureLock;
std::string s_failure = "the display was not tried";

std::shared_ptr<Display> CurrentDisplay() {
    std::lock_guard<std::mutex> hold(s_displayLock);
    return s_display;
}

// Under d->lock, so that the display thread, which quits SDL once it has
// seen the stop under that lock, never does so while an event goes in.
void Wake(Display* d) {
    if (!d->wakeType || !d->running)
        return;
    SDL_Event e{};
    e.type = d->wakeType;
    SDL_PushEvent(&e);
}

// Hands work to the display thread; wait: until it has run.
void Call(const std::function<void()>& fn) {
    std::shared_ptr<Display> d = CurrentDisplay();
    if (!d)
        return;
    if (std::this_thread::get_id() == d->thread.get_id()) {
        fn();
        return;
    }
    bool done = false;
    {
        std::lock_guard<std::mutex> work(d->lock);
        if (!d->running)
            return;
        Display* display = d.get();
        d->work.calls.push_back([&done, &fn, display] {
            fn();
            std::lock_guard<std::mutex> finished(display->lock);
            done = true;
            display->cv.notify_all();
        });
        Wake(display);
    }
    std::unique_lock<std::mutex> work(d->lock);
    d->cv.wait(work, [&] { return done || !d->running; });
}

std::string TitleOf(SysHwnd window) {
    char16_t text[512];
    const int units = SysGetWindowText(window, text, int(std::size(text)));
    return SysUtf16ToUtf8Lossy(text, size_t(std::max(units, 0)));
}

SysHwnd TopLevelOf(SysHwnd window) {
    for (int depth = 0; window && depth < 64; ++depth) {
        if (!(uint32_t(SysGetWindowLongPtr(window, SYS_GWL_STYLE)) & SYS_WS_CHILD))
            return window;
        window = SysGetParent(window);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Mirroring windows

void DropMirror(Display* d, SysHwnd window) {
    auto it = d->mirrors.find(window);
    if (it == d->mirrors.end())
        return;
    if (it->second.sdl)
        SDL_DestroyWindow(it->second.sdl);
    std::lock_guard<std::mutex> hold(d->lock);
    d->byId.erase(it->second.id);
    d->mirrors.erase(it);
}

uint32_t WindowFlags(const Mirror& m) {
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (m.claimed)
        flags |= SDL_WINDOW_OPENGL;
    if (!m.bordered)
        flags |= SDL_WINDOW_BORDERLESS;
    if (m.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (m.topmost)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    return flags;
}

bool MakeSdlWindow(Display* d, SysHwnd window, Mirror& m) {
    m.sdl = SDL_CreateWindow(m.title.c_str(), m.position.x, m.position.y, std::max(m.width, 1),
                             std::max(m.height, 1), WindowFlags(m));
    if (!m.sdl)
        return false;
    std::lock_guard<std::mutex> hold(d->lock);
    m.id = SDL_GetWindowID(m.sdl);
    d->byId[m.id] = window;
    m.visible = false;
    m.minimized = false;
    return true;
}

void Present(Display* d, SysHwnd window);

// Brings the SDL window of a top-level window in line with it; true when
// that showed the window's picture again.
bool SyncWindow(Display* d, SysHwnd window) {
    if (!SysIsWindow(window)) {
        DropMirror(d, window);
        return false;
    }
    const uint32_t style = uint32_t(SysGetWindowLongPtr(window, SYS_GWL_STYLE));
    const uint32_t exStyle = uint32_t(SysGetWindowLongPtr(window, SYS_GWL_EXSTYLE));
    if (style & SYS_WS_CHILD) {
        DropMirror(d, window);
        return false;
    }
    SysRect client{};
    SysGetClientRect(window, &client);
    SysPoint origin{0, 0};
    SysClientToScreen(window, &origin);
    const bool visible = (style & SYS_WS_VISIBLE) != 0;
    const bool minimized = (style & SYS_WS_MINIMIZE) != 0;
    const bool bordered = (style & SYS_WS_CAPTION) == SYS_WS_CAPTION;
    const bool resizable = (style & SYS_WS_THICKFRAME) != 0;
    const bool topmost = (exStyle & SYS_WS_EX_TOPMOST) != 0;

    auto found = d->mirrors.find(window);
    if (found == d->mirrors.end()) {
        if (!visible)
            return false;   // made when first shown: hidden windows cost the display nothing
        std::lock_guard<std::mutex> hold(d->lock);
        found = d->mirrors.emplace(window, Mirror{}).first;
    }
    Mirror& m = found->second;
    if (!m.sdl) {
        m.title = TitleOf(window);
        m.bordered = bordered;
        m.resizable = resizable;
        m.topmost = topmost;
        m.position = origin;
        m.width = client.right;
        m.height = client.bottom;
        if (!MakeSdlWindow(d, window, m)) {
            std::lock_guard<std::mutex> hold(d->lock);
            d->mirrors.erase(found);
            return false;
        }
    }
    const std::string title = TitleOf(window);
    if (title != m.title) {
        m.title = title;
        SDL_SetWindowTitle(m.sdl, title.c_str());
    }
    if (bordered != m.bordered) {
        m.bordered = bordered;
        SDL_SetWindowBordered(m.sdl, bordered ? SDL_TRUE : SDL_FALSE);
    }
    if (resizable != m.resizable) {
        m.resizable = resizable;
        SDL_SetWindowResizable(m.sdl, resizable ? SDL_TRUE : SDL_FALSE);
    }
    if (topmost != m.topmost) {
        m.topmost = topmost;
        SDL_SetWindowAlwaysOnTop(m.sdl, topmost ? SDL_TRUE : SDL_FALSE);
    }
    // A minimised window keeps its place but has no client area: the SDL
    // window keeps the size it had.
    bool repaint = false;
    if (!minimized) {
        if (origin.x != m.position.x || origin.y != m.position.y) {
            m.position = origin;
            SDL_SetWindowPosition(m.sdl, origin.x, origin.y);
        }
        if (client.right != m.width || client.bottom != m.height) {
            m.width = client.right;
            m.height = client.bottom;
            SDL_SetWindowSize(m.sdl, std::max(m.width, 1), std::max(m.height, 1));
            repaint = true;
        }
    }
    if (visible && !m.visible) {
        SDL_ShowWindow(m.sdl);
        // Placed again once shown: a window manager may have put it elsewhere.
        SDL_SetWindowPosition(m.sdl, m.position.x, m.position.y);
        repaint = true;
    } else if (!visible && m.visible) {
        SDL_HideWindow(m.sdl);
    }
    m.visible = visible;
    if (visible && minimized != m.minimized) {
        if (minimized)
            SDL_MinimizeWindow(m.sdl);
        else
            SDL_RestoreWindow(m.sdl);
        m.minimized = minimized;
        repaint = repaint || !minimized;
    }
    const bool foreground = SysGetForegroundWindow() == window;
    if (foreground && !m.foreground && visible && !minimized)
        SDL_RaiseWindow(m.sdl);
    m.foreground = foreground;
    if (repaint)
        Present(d, window);
    return repaint;
}

// Copies what the window's client area shows to its SDL window.
void Present(Display* d, SysHwnd window) {
    auto found = d->mirrors.find(window);
    if (found == d->mirrors.end())
        return;
    Mirror& m = found->second;
    if (!m.sdl || m.claimed || !m.visible || m.minimized)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(m.sdl);
    if (!surface)
        return;
    const int32_t width = std::min(surface->w, m.width);
    const int32_t height = std::min(surface->h, m.height);
    if (width <= 0 || height <= 0)
        return;
    const int32_t stride = SysDibStride(width);
    d->picture.assign(size_t(stride) * size_t(height), 0xF0);
    if (!SysUserComposeClient(window, d->picture.data(), width, height, stride))
        return;   // being drawn: the end of that paint brings it again
    if (SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_BGR24, d->picture.data(), stride, surface->format->format,
                          surface->pixels, surface->pitch) == 0)
        SDL_UpdateWindowSurface(m.sdl);
}

// ---------------------------------------------------------------------------
// The cursor

void SyncCursor(Display* d) {
    SysUserCursorState state{};
    SysUserGetCursorState(&state);
    if (state.shown != d->cursorShown) {
        d->cursorShown = state.shown;
        SDL_ShowCursor(state.shown ? SDL_ENABLE : SDL_DISABLE);
    }
    if (state.shape != d->shape) {
        d->shape = state.shape;
        SDL_Cursor* made = nullptr;
        SysUserCursorImage image{};
        if (SysUserGetCursorImage(state.shape, &image)) {
            SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<uint32_t*>(image.pixels), image.width, image.height, 32, image.width * 4,
                SDL_PIXELFORMAT_ARGB8888);
            if (pixels) {
                made = SDL_CreateColorCursor(pixels, std::clamp(image.hotX, 0, image.width - 1),
                                             std::clamp(image.hotY, 0, image.height - 1));
                SDL_FreeSurface(pixels);
            }
        }
        if (made) {
            SDL_SetCursor(made);
        } else {
            // No shape: nothing shows over the windows, as the program asked.
            SDL_ShowCursor(SDL_DISABLE);
        }
        if (d->cursor)
            SDL_FreeCursor(d->cursor);
        d->cursor = made;
        if (made && d->cursorShown)
            SDL_ShowCursor(SDL_ENABLE);
    }
    // The program moved the cursor: the pointer follows.
    if ((state.position.x != d->pointer.x || state.position.y != d->pointer.y) && d->pointer.x >= 0) {
        d->pointer = state.position;
        SDL_WarpMouseGlobal(state.position.x, state.position.y);
    }
    // A clip keeps the pointer inside the foreground window's part of it.
    for (auto& [window, m] : d->mirrors) {
        if (!m.sdl)
            continue;
        SDL_Rect rect{state.clip.left - m.position.x, state.clip.top - m.position.y,
                      state.clip.right - state.clip.left, state.clip.bottom - state.clip.top};
        const bool clip = state.clipped && m.foreground;
        SDL_SetWindowMouseRect(m.sdl, clip ? &rect : nullptr);
    }
}

// ---------------------------------------------------------------------------
// Events

SysHwnd WindowOfEvent(Display* d, uint32_t windowId) {
    auto it = d->byId.find(windowId);
    return it == d->byId.end() ? nullptr : it->second;
}

Mirror* MirrorOf(Display* d, SysHwnd window) {
    auto it = d->mirrors.find(window);
    return it == d->mirrors.end() ? nullptr : &it->second;
}

// The screen point of a point in an SDL window's client area.
bool ToScreen(Display* d, uint32_t windowId, int32_t x, int32_t y, SysPoint* point) {
    SysHwnd window = WindowOfEvent(d, windowId);
    if (!window)
        return false;
    SysPoint origin{0, 0};
    if (!SysClientToScreen(window, &origin))
        return false;
    *point = {origin.x + x, origin.y + y};
    return true;
}

void MovePointer(Display* d, uint32_t windowId, int32_t x, int32_t y) {
    SysPoint at;
    if (!ToScreen(d, windowId, x, y, &at))
        return;
    d->pointer = at;
    SysUserOsMouseMove(at.x, at.y);
}

// The keyboard's lights as SDL saw them with the key event. The toggle keys
// pressed in the program's windows flip them in order with the rest of the
// input; a light that differs was changed elsewhere, and is set at once.
void SyncToggles(uint16_t mod) {
    const struct {
        uint32_t vk;
        uint16_t mod;
    } kToggles[] = {{SYS_VK_CAPITAL, KMOD_CAPS}, {SYS_VK_NUMLOCK, KMOD_NUM}, {SYS_VK_SCROLL, KMOD_SCROLL}};
    for (const auto& toggle : kToggles) {
        const bool on = (mod & toggle.mod) != 0;
        if (AsyncToggled(toggle.vk) != on)
            SysUserOsSetKeyToggle(toggle.vk, on);
    }
}

void OnKey(const SDL_KeyboardEvent& key) {
    bool keypad = false;
    const uint32_t vk = SdlScancodeToVk(key.keysym.scancode, (key.keysym.mod & KMOD_NUM) != 0, &keypad);
    if (!vk)
        return;
    // A toggle key flips its light as it goes down (and SDL's event shows
    // the light after it); other keys meet the lights as they are.
    const bool toggle = vk == SYS_VK_CAPITAL || vk == SYS_VK_NUMLOCK || vk == SYS_VK_SCROLL;
    if (!toggle)
        SyncToggles(key.keysym.mod);
    SysUserOsKey(vk, key.state == SDL_PRESSED, keypad ? SYS_USER_KEY_KEYPAD : 0);
    if (toggle)
        SyncToggles(key.keysym.mod);
}

// Text from SDL that the key translation does not make: characters of
// another layout or an input method's result. Plain ASCII is what the US
// layout gives for the keys already handed on.
void OnText(const char* text) {
    std::u16string units = SysUtf8ToUtf16Lossy(text, std::strlen(text));
    std::u16string other;
    for (char16_t unit : units)
        if (unit >= 0x80)
            other.push_back(unit);
    if (!other.empty())
        SysUserOsText(other.data(), uint32_t(other.size()));
}

void OnWindowEvent(Display* d, const SDL_WindowEvent& event) {
    SysHwnd window = WindowOfEvent(d, event.windowID);
    Mirror* m = MirrorOf(d, window);
    if (!window || !m)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        SysUserOsCloseWindow(window);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!SysIsIconic(window))
            SysUserOsSysCommand(window, SYS_SC_MINIMIZE);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        SysUserOsSysCommand(window, SYS_SC_MAXIMIZE);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (SysIsIconic(window))
            SysUserOsSysCommand(window, SYS_SC_RESTORE);
        break;
    case SDL_WINDOWEVENT_MOVED:
        if (m->minimized || (event.data1 == m->position.x && event.data2 == m->position.y))
            break;
        m->position = {event.data1, event.data2};
        SysUserOsPlaceWindow(window, m->position.x, m->position.y, m->width, m->height);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        if (m->minimized || (event.data1 == m->width && event.data2 == m->height))
            break;
        m->width = event.data1;
        m->height = event.data2;
        SysUserOsPlaceWindow(window, m->position.x, m->position.y, m->width, m->height);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        Present(d, window);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        d->focusLost = false;
        SysUserOsActivateApp(true);
        if (SysGetForegroundWindow() != window) {
            m->foreground = true;   // SDL has it up already
            SysSetForegroundWindow(window);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Another of the program's windows may take it in the same breath.
        d->focusLost = true;
        break;
    case SDL_WINDOWEVENT_LEAVE: {
        int x = 0, y = 0;
        if (SDL_GetGlobalMouseState(&x, &y) == 0) {
            d->pointer = {x, y};
            SysUserOsMouseMove(x, y);
        }
        break;
    }
    default:
        break;
    }
}

// The X window behind an SDL window; 0 on another video driver.
unsigned long X11WindowOf(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

// Another client destroyed a window of ours (with no window manager, a
// tool's "close" does that; a session ending may too): for the program
// that is the user closing it, so the window system hears a close and the
// program ends through its own exit path. SDL keeps its record of the
// window, whose calls now fail harmlessly (see OnXError).
void OnWindowDestroyedOutside(Display* d, unsigned long x11) {
    for (auto& [window, m] : d->mirrors) {
        if (m.gone || !m.sdl || X11WindowOf(m.sdl) != x11)
            continue;
        m.gone = true;
        std::fprintf(stderr, "sys/user: the window \"%s\" was destroyed by another client: closing it\n",
                     m.title.c_str());
        SysUserOsCloseWindow(window);
        return;
    }
}

void OnSysWmEvent(Display* d, const SDL_SysWMmsg* msg) {
    if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == DestroyNotify)
        OnWindowDestroyedOutside(d, msg->msg.x11.event.xdestroywindow.window);
}

// Xlib's default error handler ends the process at the first protocol error,
// from whichever thread made the call: a window another client destroyed
// (every later call on it fails with BadWindow or BadDrawable) would end
// the game from the display thread in the middle of its frame, with no
// clean-up. The errors are reported, a few of each kind, and the calls
// that failed are simply without effect.
std::atomic<uint32_t> s_xErrorsReported[256];

int OnXError(::Display* x, XErrorEvent* error) {
    if (s_xErrorsReported[error->error_code].fetch_add(1) < 3) {
        char text[128] = {};
        XGetErrorText(x, error->error_code, text, int(sizeof(text)) - 1);
        std::fprintf(stderr, "sys/user: X error %s (request %u.%u, resource %#lx): ignored\n", text,
                     unsigned(error->request_code), unsigned(error->minor_code), error->resourceid);
    }
    return 0;
}

void OnEvent(Display* d, const SDL_Event& e) {
    switch (e.type) {
    case SDL_SYSWMEVENT:
        OnSysWmEvent(d, e.syswm.msg);
        break;
    case SDL_WINDOWEVENT:
        OnWindowEvent(d, e.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        OnKey(e.key);
        break;
    case SDL_TEXTINPUT:
        OnText(e.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID)
            MovePointer(d, e.motion.windowID, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        static const uint32_t kButtons[] = {0, SYS_USER_BUTTON_LEFT, SYS_USER_BUTTON_MIDDLE, SYS_USER_BUTTON_RIGHT,
                                            SYS_USER_BUTTON_X1, SYS_USER_BUTTON_X2};
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button == 0 || e.button.button >= std::size(kButtons))
            break;
        MovePointer(d, e.button.windowID, e.button.x, e.button.y);
        SysUserOsMouseButton(kButtons[e.button.button], e.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_MOUSEWHEEL: {
        const int32_t steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (steps)
            SysUserOsMouseWheel(steps * SYS_WHEEL_DELTA);
        break;
    }
    default:
        break;
    }
}

// The first screen's modes and the desktop's, for full-screen devices.
void ReadModes(Display* d, const SDL_Rect& bounds) {
    std::vector<SysUserDisplayMode> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
            continue;
        const SysUserDisplayMode m{mode.w, mode.h, std::max(mode.refresh_rate, 0)};
        if (std::none_of(modes.begin(), modes.end(), [&m](const SysUserDisplayMode& k) {
                return k.width == m.width && k.height == m.height && k.refresh == m.refresh;
            }))
            modes.push_back(m);
    }
    SDL_DisplayMode current{};
    SysUserDisplayMode desktop{bounds.w, bounds.h, 0};
    if (SDL_GetDesktopDisplayMode(0, &current) == 0 && current.w > 0 && current.h > 0)
        desktop = {current.w, current.h, std::max(current.refresh_rate, 0)};
    if (modes.empty())
        modes.push_back(desktop);
    std::lock_guard<std::mutex> hold(d->lock);
    d->modes = std::move(modes);
    d->desktop = desktop;
}

void CheckScreen(Display* d) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0)
        return;
    // Read again whenever the screen's size changes (display thread only).
    if (bounds.w != d->modesFor.w || bounds.h != d->modesFor.h) {
        d->modesFor = bounds;
        ReadModes(d, bounds);
    }
    // Against the window system's idea of it, which a test may have reset.
    if (bounds.w == SysGetSystemMetrics(SYS_SM_CXSCREEN) && bounds.h == SysGetSystemMetrics(SYS_SM_CYSCREEN))
        return;
    SysUserOsSetScreenSize(bounds.w, bounds.h);
}

// Runs what the program's threads handed over.
void RunWork(Display* d) {
    Work work;
    {
        std::lock_guard<std::mutex> hold(d->lock);
        std::swap(work, d->work);
    }
    // A window that changed and was painted in the same turn still shows
    // its new picture: a change that needs no repaint (a title, a place,
    // the foreground) used to swallow the paint, and the screen kept the
    // old picture, or none, until the next expose.
    std::unordered_set<SysHwnd> presented;
    for (const auto& [window, changes] : work.changed)
        if (SyncWindow(d, window))
            presented.insert(window);
    for (SysHwnd window : work.painted)
        if (!presented.count(window))
            Present(d, window);
    if (work.cursor)
        SyncCursor(d);
    for (auto& call : work.calls)
        call();
}

void DrainEvents(Display* d) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        OnEvent(d, e);
    if (d->focusLost) {
        d->focusLost = false;
        if (!SDL_GetKeyboardFocus())
            SysUserOsActivateApp(false);
    }
}

void DisplayMain(Display* d) {
    // The program keeps its own signal handlers (a terminal's close request
    // ends it cleanly), and window surfaces are plain copies to the X
    // server: OpenGL stays free for the graphics back end.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A display the user sees, never a console's frame buffer or an
    // offscreen stand-in (SDL_VIDEODRIVER in the environment still wins).
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // The window system learns the screen's size before the start returns:
    // a window made at once (a dialog centred on the screen) would else be
    // placed on the default screen instead of this one.
    if (ok) {
        CheckScreen(d);
        // SDL's own handler passes errors on to Xlib's, which exits.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && SDL_strcmp(driver, "x11") == 0)
            XSetErrorHandler(OnXError);
        // The X events themselves, for a window destroyed by another
        // client, which SDL does not report.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    {
        std::lock_guard<std::mutex> hold(d->lock);
        d->started = ok;
        d->running = ok;
        d->failed = !ok;
        if (ok)
            d->wakeType = SDL_RegisterEvents(1);
        d->cv.notify_all();
    }
    if (!ok) {
        const char* error = SDL_GetError();
        {
            std::lock_guard<std::mutex> hold(s_failureLock);
            s_failure = error && *error ? error : "SDL gave no reason";
        }
        if (SDL_WasInit(0) == 0)
            SDL_Quit();
        return;
    }
    SDL_StartTextInput();
    for (;;) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 250))
            OnEvent(d, e);
        DrainEvents(d);
        CheckScreen(d);
        RunWork(d);
        std::lock_guard<std::mutex> hold(d->lock);
        if (d->stopping && d->work.calls.empty()) {
            d->running = false;
            d->cv.notify_all();
            break;
        }
    }
    for (auto& [window, m] : d->mirrors)
        if (m.sdl)
            SDL_DestroyWindow(m.sdl);
    {
        std::lock_guard<std::mutex> hold(d->lock);
        d->mirrors.clear();
        d->byId.clear();
    }
    if (d->cursor)
        SDL_FreeCursor(d->cursor);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last user of SDL in the process lets it free what it keeps.
    if (SDL_WasInit(0) == 0)
        SDL_Quit();
}

// ---------------------------------------------------------------------------
// The slot table

bool Start() {
    std::lock_guard<std::mutex> hold(s_displayLock);
    if (s_display)
        return true;
    auto d = std::make_shared<Display>();
    d->thread = std::thread(DisplayMain, d.get());
    {
        std::unique_lock<std::mutex> wait(d->lock);
        d->cv.wait(wait, [&d] { return d->started || d->failed; });
    }
    if (d->failed) {
        d->thread.join();
        return false;
    }
    s_display = d;
    // The windows there already come on screen.
    {
        std::lock_guard<std::mutex> work(d->lock);
        SysEnumWindows(
            [](SysHwnd window, intptr_t argument) {
                uint32_t pid = 0;
                SysGetWindowThreadProcessId(window, &pid);
                if (pid == SysGetCurrentProcessId())
                    reinterpret_cast<Display*>(argument)->work.changed[window] |= SYS_USER_CHANGE_CREATED;
                return true;
            },
            reinterpret_cast<intptr_t>(d.get()));
        d->work.cursor = true;
        Wake(d.get());
    }
    return true;
}

void Stop() {
    std::shared_ptr<Display> d;
    {
        std::lock_guard<std::mutex> hold(s_displayLock);
        std::swap(d, s_display);
    }
    if (!d)
        return;
    {
        std::lock_guard<std::mutex> hold(d->lock);
        d->stopping = true;
        Wake(d.get());
    }
    d->thread.join();
}

template <typename Fill>
void Queue(Fill fill) {
    std::shared_ptr<Display> d = CurrentDisplay();
    if (!d)
        return;
    std::lock_guard<std::mutex> work(d->lock);
    fill(d->work);
    Wake(d.get());
}

void WindowChanged(SysHwnd window, uint32_t changes) {
    Queue([&](Work& work) { work.changed[window] |= changes; });
}

void WindowPainted(SysHwnd window) {
    SysHwnd top = TopLevelOf(window);
    if (top)
        Queue([&](Work& work) { work.painted.insert(top); });
}

void CursorChanged() {
    Queue([](Work& work) { work.cursor = true; });
}

int MessageBox(SysHwnd, const char16_t* text, const char16_t* caption, uint32_t type) {
    static const int kSets[6][3] = {
        {SYS_IDOK, 0, 0},
        {SYS_IDOK, SYS_IDCANCEL, 0},
        {SYS_IDABORT, SYS_IDRETRY, SYS_IDIGNORE},
        {SYS_IDYES, SYS_IDNO, SYS_IDCANCEL},
        {SYS_IDYES, SYS_IDNO, 0},
        {SYS_IDRETRY, SYS_IDCANCEL, 0},
    };
    static const char* const kNames[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    const uint32_t set = (type & 0xF) < 6 ? type & 0xF : 0;
    const int defaultButton = SysMessageBoxDefaultButton(type);
    const bool hasCancel = std::count(std::begin(kSets[set]), std::end(kSets[set]), SYS_IDCANCEL) != 0;
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    for (int id : kSets[set]) {
        if (!id)
            continue;
        uint32_t flags = 0;
        if (id == defaultButton)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (id == SYS_IDCANCEL || (!hasCancel && set == 0))
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[count++] = {flags, id, kNames[id]};
    }
    const uint32_t icon = type & 0xF0;
    const std::string title = SysUtf16ToUtf8Lossy(caption, std::char_traits<char16_t>::length(caption));
    const std::string message = SysUtf16ToUtf8Lossy(text, std::char_traits<char16_t>::length(text));
    SDL_MessageBoxData data{};
    data.flags = icon == SYS_MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                 : icon == SYS_MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int chosen = 0;
    if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen <= 0)
        return 0;   // none shown or closed without a choice: the default button answers
    return chosen;
}

// Input reaches a waiting dialog through its queue: nothing to do at its turn.
bool DialogIdle(SysHwnd) { return false; }

void ClipboardSet(const char16_t* text, uint32_t units) {
    const std::string utf8 = SysUtf16ToUtf8Lossy(text, units);
    Call([&utf8] { SDL_SetClipboardText(utf8.c_str()); });
}

bool ClipboardGet(std::u16string* text) {
    bool has = false;
    Call(
        [&] {
            if (!SDL_HasClipboardText())
                return;
            char* utf8 = SDL_GetClipboardText();
            if (!utf8)
                return;
            *text = SysUtf8ToUtf16Lossy(utf8, std::strlen(utf8));
            has = true;
            SDL_free(utf8);
        });
    return has;
}

void Sync() {
    std::shared_ptr<Display> d = CurrentDisplay();
    if (!d)
        return;
    Display* display = d.get();
    Call([display] {
        SDL_PumpEvents();
        DrainEvents(display);
        CheckScreen(display);
        RunWork(display);
    });
}

void* ClaimWindow(SysHwnd window) {
    if (!TopLevelOf(window) || TopLevelOf(window) != window)
        return nullptr;
    std::shared_ptr<Display> display = CurrentDisplay();
    if (!display)
        return nullptr;
    Display* d = display.get();
    void* result = nullptr;
    Call([&] {
            SyncWindow(d, window);
            {
                std::lock_guard<std::mutex> hold(d->lock);
                d->mirrors.try_emplace(window);
            }
            Mirror& m = d->mirrors[window];
            if (!m.claimed) {
                // The window is made again for OpenGL.
                m.claimed = true;
                if (m.sdl) {
                    const bool visible = m.visible;
                    SDL_DestroyWindow(m.sdl);
                    {
                        std::lock_guard<std::mutex> hold(d->lock);
                        d->byId.erase(m.id);
                    }
                    m.sdl = nullptr;
                    if (!MakeSdlWindow(d, window, m))
                        return;
                    m.visible = false;
                    if (visible)
                        SyncWindow(d, window);
                } else {
                    m.title = TitleOf(window);
                    if (!MakeSdlWindow(d, window, m))
                        return;
                    SyncWindow(d, window);
                }
            }
            result = m.sdl;
        });
    return result;
}

}  // namespace

bool GetDisplayModes(std::vector<SysUserDisplayMode>* modes, SysUserDisplayMode* desktop) {
    std::shared_ptr<Display> d = CurrentDisplay();
    if (!d)
        return false;
    std::lock_guard<std::mutex> hold(d->lock);
    if (d->modes.empty())
        return false;
    if (modes)
        *modes = d->modes;
    if (desktop)
        *desktop = d->desktop;
    return true;
}

std::string SdlStartFailure() {
    std::lock_guard<std::mutex> hold(s_failureLock);
    return s_failure;
}

const SysUserBackend g_sysUserSdlBackend = {"sdl",   WindowChanged, WindowPainted, CursorChanged,
                                            MessageBox, DialogIdle,  Start,         Stop,
                                            ClipboardSet, ClipboardGet, Sync,       ClaimWindow};

}  // namespace ISysUser


uint32_t SysUserSdlWindowId(SysHwnd window) {
    std::shared_ptr<ISysUser::Display> d = ISysUser::CurrentDisplay();
    if (!d)
        return 0;
    std::lock_guard<std::mutex> work(d->lock);
    auto it = d->mirrors.find(window);
    return it == d->mirrors.end() ? 0 : it->second.id;
}

void SysUserSdlRunOnDisplay(const std::function<void()>& fn) {
    ISysUser::Call(fn);
}

SysHwnd SysUserSdlWindowOf(uint32_t windowId) {
    std::shared_ptr<ISysUser::Display> d = ISysUser::CurrentDisplay();
    if (!d)
        return nullptr;
    std::lock_guard<std::mutex> work(d->lock);
    auto it = d->byId.find(windowId);
    return it == d->byId.end() ? nullptr : it->second;
}
