// The decisions of the UI's start-up that depend on the machine alone: which
// display mode to start in, and whether the video adapter needs a warning.
// The start-up (uistart.cpp) asks the device and the preferences and calls
// these.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>

// The adapter's display modes: (width, height, colour bits) -> refresh rates.
class UiDisplayModeSet {
public:
    void Add(uint32_t width, uint32_t height, uint32_t bits, uint32_t refresh);
    // Null when the adapter offers no such mode.
    const std::set<uint32_t>* Find(uint32_t width, uint32_t height, uint32_t bits) const;

private:
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::set<uint32_t>> m_modes;
};

struct UiStartMode {
    uint32_t width;
    uint32_t height;
    uint32_t refresh;   // 0: the driver's default
};
// The full-screen mode to start in from the stored size and refresh rate.
UiStartMode UiChooseStartMode(const UiDisplayModeSet& modes, uint32_t storedWidth, uint32_t storedHeight,
                              uint32_t storedRefresh, uint32_t useDefaultMode);

// The fall-backs tried in turn once the chosen mode did not validate.
struct UiFallbackMode {
    uint32_t width;
    uint32_t height;
    uint32_t bits;
};
constexpr UiFallbackMode UI_FALLBACK_MODES[] = {
    {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16},
};

// Whether the adapter warrants the "unsupported video card" question.
// *lastDevice is the preference "LastDevice": a device seen before is not
// checked again (and a new one is stored), except the devices that warn on
// every start.
bool UiAdapterNeedsWarning(uint32_t vendor, uint32_t device, uint32_t* lastDevice);
