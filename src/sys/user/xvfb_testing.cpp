// Test support: a virtual X server and its screen.
#include "sys/user/xvfb_testing.h"

#include "sys/user/user_backend.h"
#include "sys/user/user_sdl.h"

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Runs a private Xvfb server, points SDL at it through DISPLAY, and lets a test compare what a
// window drew with what the screen shows. The server must report its display number over a pipe
// before the environment is changed and the back end switched; teardown goes the other way round.
// A check composes the client area in memory, grabs the root window through xwd, decodes the dump
// and counts unequal pixels. Input is faked by pushing SDL events, with a display sync after each.
extern char** environ;

namespace {

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

int Shift(uint32_t mask) {
    int shift = 0;
    // The test for zero ends the loop for an empty mask, which gives 0; 0x00FF0000 gives 16.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

uint32_t SysTestScreen::At(int32_t x, int32_t y) const {
    // No stored pixel can equal this value, as their top byte is zero, so a point off the screen
    // compares as different.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0xFFFFFFFF;
    const uint8_t* p = &bgr[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}

// The checks all come before the first write, so a rejected dump leaves *screen as it was.
bool SysTestReadXwd(const uint8_t* data, size_t size, SysTestScreen* screen) {
    constexpr size_t kFields = 25;
    if (size < kFields * 4)
        return false;
    uint32_t f[kFields];
    for (size_t i = 0; i < kFields; ++i)
        f[i] = Big32(data + i * 4);
    const uint32_t headerSize = f[0], version = f[1], format = f[2], width = f[4], height = f[5];
    const uint32_t byteOrder = f[7], bitsPerPixel = f[11], bytesPerLine = f[12], visualClass = f[13];
    const uint32_t red = f[14], green = f[15], blue = f[16], colours = f[19];
    // Version 7, a Z pixmap of true (4) or direct (5) colour.
    if (version != 7 || format != 2 || (visualClass != 4 && visualClass != 5) ||
        (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 || width > 16384 || height > 16384)
        return false;
    // The pixels follow the header and a colour map of 12 bytes an entry. The sums are 64-bit so
    // that huge header values cannot wrap round and pass the size check below.
    const uint64_t offset = uint64_t(headerSize) + uint64_t(colours) * 12;
    const uint32_t bytes = bitsPerPixel / 8;
    if (uint64_t(bytesPerLine) < uint64_t(width) * bytes || offset + uint64_t(bytesPerLine) * height > size)
        return false;
    screen->width = int32_t(width);
    screen->height = int32_t(height);
    screen->bgr.assign(size_t(width) * height * 3, 0);
    const int rs = Shift(red), gs = Shift(green), bs = Shift(blue);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + offset + uint64_t(y) * bytesPerLine;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * bytes;
            // Joins the bytes in the dump's own order: with order 0 and 32 bits, 33 66 CC 00
            // becomes 0x00CC6633, and masks FF0000, FF00 and FF then give red CC, green 66, blue
            // 33.
            uint32_t v = 0;
            for (uint32_t i = 0; i < bytes; ++i)
                v |= uint32_t(p[i]) << (byteOrder == 0 ? 8 * i : 8 * (bytes - 1 - i));
            uint8_t* out = &screen->bgr[(size_t(y) * width + x) * 3];
            out[0] = uint8_t((v & blue) >> bs);
            out[1] = uint8_t((v & green) >> gs);
            out[2] = uint8_t((v & red) >> rs);
        }
    }
    return true;
}

SysTestXvfb::SysTestXvfb(int32_t width, int32_t height) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    const std::string fd = std::to_string(pipeFds[1]);
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd has the server choose a free display and write its number to the pipe. -noreset
    // matters because each xwd run is a client that comes and goes, and a server normally resets
    // when its last client leaves.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-br", "-nolisten",
                          "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Its messages are noise in a test's output; and a server left running by
    // a test that died must not hold the test runner's output pipe open, or
    // the runner waits for it for ever.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this end still open, the read below would not see the pipe end when the server exits
    // early, and the loop would run its full 30 seconds.
    close(pipeFds[1]);
    if (failed) {
        close(pipeFds[0]);
        return;
    }
    // The server writes its display number once it takes connections.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is looked at again; a timeout and an
        // interrupted poll both just retry.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        const ssize_t got = read(pipeFds[0], &c, 1);
        if (got <= 0 || c == '\n')
            break;
        number.push_back(c);
    }
    close(pipeFds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return;
    }
    m_pid = pid;
    m_display = ":" + number;
}

SysTestXvfb::~SysTestXvfb() {
    // Also keeps the initial -1 away from kill, where it would mean every process the user may
    // signal.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}

bool SysTestXvfb::Grab(SysTestScreen* screen) const {
    if (!Running() || !screen)
        return false;
    const std::string command = "xwd -root -silent -display " + m_display;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        data.insert(data.end(), buffer, buffer + got);
    // A shell that cannot find xwd also ends non-zero, so a missing tool gives false here.
    if (pclose(pipe) != 0)
        return false;
    return SysTestReadXwd(data.data(), data.size(), screen);
}


// m_xvfb is built before this body and destroyed after the destructor's, so the server outlives
// the back end's use of it.
SysTestDisplay::SysTestDisplay(int32_t width, int32_t height) : m_xvfb(width, height) {
    if (!m_xvfb.Running())
        return;
    const char* display = std::getenv("DISPLAY");
    // The old value is copied before setenv, which may invalidate getenv's pointer; m_hadDisplay
    // tells an unset variable from an empty one.
    m_hadDisplay = display != nullptr;
    m_savedDisplay = display ? display : "";
    setenv("DISPLAY", m_xvfb.Display().c_str(), 1);
    m_running = SysUserUseBackend("sdl");
    SysUserDisplaySync();
}

SysTestDisplay::~SysTestDisplay() {
    // Asks the server and not m_running: when the back end failed to start, DISPLAY was changed
    // all the same and must be restored.
    if (!m_xvfb.Running())
        return;
    SysUserEndDisplay();
    if (m_hadDisplay)
        setenv("DISPLAY", m_savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

int64_t SysTestDisplay::Differences(SysHwnd window) const {
    // A window drawn before the server mapped it shows nothing until its
    // expose event brings the picture again, which on a loaded machine can
    // come after the first sync: the screen gets a few seconds to settle.
    int64_t differences = -1;
    // 60 tries with 59 pauses of 50 ms sleep 2.95 seconds at most, besides the grabs' own time. A
    // -1 is retried like any difference.
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        differences = ScreenDifferences(window);
        if (differences == 0)
            break;
    }
    return differences;
}

int64_t SysTestDisplay::ScreenDifferences(SysHwnd window) const {
    SysUserDisplaySync();
    SysRect client{};
    SysPoint origin{0, 0};
    // The client rectangle starts at 0,0, so right and bottom are its width and height.
    if (!SysGetClientRect(window, &client) || !SysClientToScreen(window, &origin) || client.right <= 0 ||
        client.bottom <= 0)
        return -1;
    const int32_t stride = SysDibStride(client.right);
    std::vector<uint8_t> drawn(size_t(stride) * size_t(client.bottom));
    SysTestScreen screen;
    if (!SysUserComposeClient(window, drawn.data(), client.right, client.bottom, stride) || !Grab(&screen))
        return -1;
    int64_t differences = 0;
    for (int32_t y = 0; y < client.bottom; ++y)
        for (int32_t x = 0; x < client.right; ++x) {
            const uint8_t* p = &drawn[size_t(y) * size_t(stride) + size_t(x) * 3];
            // Adds 0 or 1. The drawn bytes lie blue, green, red, hence red from p[2]; any part of
            // the window beyond the screen's edge counts as different.
            differences += screen.At(origin.x + x, origin.y + y) != SysRgb(p[2], p[1], p[0]);
        }
    return differences;
}

namespace {

void Push(SDL_Event& e) {
    SDL_PushEvent(&e);
    SysUserDisplaySync();
}

}  // namespace

void SysTestDisplay::Key(SysHwnd window, int scancode, bool down, uint16_t mod) const {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SysUserSdlWindowId(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_Scancode(scancode);
    e.key.keysym.mod = mod;
    Push(e);
}

void SysTestDisplay::Button(SysHwnd window, int button, bool down, int32_t x, int32_t y) const {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SysUserSdlWindowId(window);
    e.button.button = uint8_t(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    Push(e);
}

void SysTestDisplay::Wheel(SysHwnd window, int32_t steps) const {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SysUserSdlWindowId(window);
    e.wheel.y = steps;
    Push(e);
}

void SysTestDisplay::Text(SysHwnd window, const char* utf8) const {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SysUserSdlWindowId(window);
    // SDL's text field holds 32 bytes, so longer input is cut to 31 and a null.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    Push(e);
}

void SysTestDisplay::WindowEvent(SysHwnd window, int event, int32_t data1, int32_t data2) const {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SysUserSdlWindowId(window);
    e.window.event = uint8_t(event);
    e.window.data1 = data1;
    e.window.data2 = data2;
    Push(e);
}
