// For tests that need a display: a virtual X server of their own, and its
// screen as pixels. Linked as sys_user_testing; never in the product.
#pragma once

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

// Reads an X window dump (xwd's format) of 24 or 32 bits per pixel with
// true colour; false for anything else.
bool SysTestReadXwd(const uint8_t* data, size_t size, SysTestScreen* screen);
