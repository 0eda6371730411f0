// Recording tables for the facade's tests: the sound system and the model
// engine's counters as the map calls them, one line per call in one log,
// so that a test can check what was called and in which order.
#pragma once

#include "base/rtl/math/math.h"

#include <string>
#include <vector>

struct MapCallLine {
    std::string call;
    CVector3 a{}, b{};   // vector arguments (listener position and direction)
    uint32_t value = 0;  // a number argument
};

// Installs recording sound and model tables while it exists; the absent
// sound system and the model engine again when it goes.
class MapCallRecorder {
public:
    MapCallRecorder();
    ~MapCallRecorder();
    MapCallRecorder(const MapCallRecorder&) = delete;
    MapCallRecorder& operator=(const MapCallRecorder&) = delete;

    const std::vector<MapCallLine>& Lines() const;
    // The calls' names, in order.
    std::vector<std::string> Calls() const;
    void Clear();
};
