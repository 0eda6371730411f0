// For tests that need a display: a virtual X server of their own, its
// screen as pixels, and the user at it. Linked as sys_user_testing; never
// in the product.
#pragma once

#include "sys/user/user.h"

#include <cstdint>
#include <string>
#include <vector>

// The screen's pixels as 24-bit top-down rows of blue, green, red bytes,
// width * 3 bytes each (the window surfaces' order, without their padding).
struct SysTestScreen {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgr;
    // 0x00BBGGRR, as SysColor.
    uint32_t At(int32_t x, int32_t y) const;
};

// Starts Xvfb on a display number it picks itself, with a black root
// window; the server ends with the object. Running() is false when Xvfb is
// not installed or did not come up.
class SysTestXvfb {
public:
    explicit SysTestXvfb(int32_t width = 1024, int32_t height = 768);
    ~SysTestXvfb();
    SysTestXvfb(const SysTestXvfb&) = delete;
    SysTestXvfb& operator=(const SysTestXvfb&) = delete;

    bool Running() const { return m_pid > 0; }
    // ":N", for DISPLAY.
    const std::string& Display() const { return m_display; }
    // The whole screen, through xwd; false when it cannot be read.
    bool Grab(SysTestScreen* screen) const;

private:
    int m_pid = -1;
    std::string m_display;
};

// A display for a test: a virtual X server of its own, which the window
// system shows its windows on (the back end "sdl") while the object lives;
// headless again afterwards. Running() is false when Xvfb is not installed
// or SDL could not open it (the test then skips).
class SysTestDisplay {
public:
    explicit SysTestDisplay(int32_t width = 1024, int32_t height = 768);
    ~SysTestDisplay();
    SysTestDisplay(const SysTestDisplay&) = delete;
    SysTestDisplay& operator=(const SysTestDisplay&) = delete;

    bool Running() const { return m_running; }
    bool Grab(SysTestScreen* screen) const { return m_xvfb.Grab(screen); }
    // The pixels of window's client area on the screen that differ from
    // what the window and its children drew, once the screen has caught up
    // (within three seconds); -1 when it cannot be told (not painted, being
    // drawn, or the screen unreadable).
    int64_t Differences(SysHwnd window) const;

    // The user at the display, as SDL's events for the top-level window's
    // SDL window (numbers as SDL's: scancodes, modifier bits, buttons
    // 1 left ... 5, window events); x, y in its client area. Each returns
    // once the display has handed the event on to the window system.
    void Key(SysHwnd window, int scancode, bool down, uint16_t mod = 0) const;
    void Button(SysHwnd window, int button, bool down, int32_t x, int32_t y) const;
    void Wheel(SysHwnd window, int32_t steps) const;
    void Text(SysHwnd window, const char* utf8) const;
    void WindowEvent(SysHwnd window, int event, int32_t data1 = 0, int32_t data2 = 0) const;

private:
    int64_t ScreenDifferences(SysHwnd window) const;

    SysTestXvfb m_xvfb;
    bool m_running = false;
    bool m_hadDisplay = false;
    std::string m_savedDisplay;
};

// Reads an X window dump (xwd's format) of 24 or 32 bits per pixel with
// true colour; false for anything else.
bool SysTestReadXwd(const uint8_t* data, size_t size, SysTestScreen* screen);
