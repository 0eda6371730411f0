/*
 * Answers two start-up questions from plain inputs, without asking the device or the preferences
 * itself. The mode set gathers what the adapter offers, and the start-mode choice looks the stored
 * size up in it. The adapter check walks two tables of device ranges and uses the caller's
 * last-device word to avoid repeating a warning.
 */
#include "ui/shell/uidisplay.h"

#include <cstddef>

namespace {

// The stored size is looked up at this depth alone, so a size listed only at 32 bits counts as not
// offered.
constexpr uint32_t START_BITS = 24;
constexpr uint32_t DEFAULT_WIDTH = 800;
constexpr uint32_t DEFAULT_HEIGHT = 600;

constexpr uint32_t VENDOR_A = 0x1002;
constexpr uint32_t VENDOR_N = 0x10DE;
constexpr uint32_t VENDOR_I = 0x8086;
constexpr uint32_t VENDOR_S = 0x5333;

struct DeviceRange {
    uint32_t vendor;
    uint32_t first;
    uint32_t last;
};

// Cards whose drivers are known to fail the game on every start.
constexpr DeviceRange s_alwaysWarn[] = {
    {VENDOR_N, 0x20, 0x20}, {VENDOR_N, 0x28, 0x2D}, {VENDOR_N, 0x2E, 0x2F}, {VENDOR_N, 0xA0, 0xA0},
    {VENDOR_S, 0x8A26, 0x8A26}, {VENDOR_S, 0x8D04, 0x8D04},
};

// Cards of the known vendors that lack what the game draws with.
constexpr DeviceRange s_unsupported[] = {
    {VENDOR_A, 0x4337, 0x4337}, {VENDOR_A, 0x4C59, 0x4C5A}, {VENDOR_A, 0x4C57, 0x4C57},
    {VENDOR_A, 0x5159, 0x515A}, {VENDOR_A, 0x5144, 0x5144}, {VENDOR_A, 0x5157, 0x5157},
    {VENDOR_I, 0x7800, 0x7800}, {VENDOR_I, 0x7120, 0x712A}, {VENDOR_I, 0x1132, 0x1132},
    {VENDOR_I, 0x2562, 0x2562}, {VENDOR_I, 0x3582, 0x3582}, {VENDOR_I, 0x2572, 0x2572},
    {VENDOR_N, 0x100, 0x10F},   {VENDOR_N, 0x110, 0x11F},   {VENDOR_N, 0x150, 0x15F},
};

// Both ends of a range belong to it, so a single card is written with first equal to last.
template <size_t N>
bool InList(const DeviceRange (&list)[N], uint32_t vendor, uint32_t device) {
    for (const DeviceRange& range : list)
        if (range.vendor == vendor && device >= range.first && device <= range.last)
            return true;
    return false;
}

}  // namespace

void UiDisplayModeSet::Add(uint32_t width, uint32_t height, uint32_t bits, uint32_t refresh) {
    m_modes[{width, height, bits}].insert(refresh);
}

const std::set<uint32_t>* UiDisplayModeSet::Find(uint32_t width, uint32_t height, uint32_t bits) const {
    auto found = m_modes.find({width, height, bits});
    return found == m_modes.end() ? nullptr : &found->second;
}

UiStartMode UiChooseStartMode(const UiDisplayModeSet& modes, uint32_t storedWidth, uint32_t storedHeight,
                              uint32_t storedRefresh, uint32_t useDefaultMode) {
    const std::set<uint32_t>* rates = modes.Find(storedWidth, storedHeight, START_BITS);
    if (useDefaultMode || !rates)
        return {DEFAULT_WIDTH, DEFAULT_HEIGHT, 0};
    // A rate the size lacks becomes 0 while the size is kept: with 60 and 75 offered, a stored 85
    // starts at refresh 0.
    return {storedWidth, storedHeight, rates->count(storedRefresh) ? storedRefresh : 0};
}

bool UiAdapterNeedsWarning(uint32_t vendor, uint32_t device, uint32_t* lastDevice) {
    // Tested before the last-device check and without writing *lastDevice, so these cards warn
    // again on the next start.
    if (InList(s_alwaysWarn, vendor, device))
        return true;
    if (device == *lastDevice)
        return false;
    *lastDevice = device;
    if (vendor != VENDOR_A && vendor != VENDOR_N && vendor != VENDOR_I)
        return true;
    return InList(s_unsupported, vendor, device);
}
