#include "engine/sound/mp3/mp3tables.h"

#include <atomic>
#include <cmath>
#include <mutex>

Mp3Tables g_mp3;

namespace {

std::atomic<bool> s_mp3Started{false};
std::mutex s_startLock;

}  // namespace

void Mp3BuildTables() {
    if (s_mp3Started.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(s_startLock);
    if (s_mp3Started.load(std::memory_order_relaxed))
        return;
    for (int i = 0; i < 8208; ++i)
        g_mp3.power[i] = static_cast<float>(std::pow(double(i), 4.0 / 3.0));
    for (int k = 0; k < 256; ++k) {
        g_mp3.gainHalf[k] = static_cast<float>(std::pow(2.0, -0.5 * k));
        g_mp3.gainQuarter[k] = static_cast<float>(std::pow(2.0, -2.0 * k));
    }
    s_mp3Started.store(true, std::memory_order_release);
}

void Mp3FreeTables() {
    // Every table lives in static storage: nothing to give back.
}

bool Mp3TablesBuilt() {
    return s_mp3Started.load(std::memory_order_acquire);
}
