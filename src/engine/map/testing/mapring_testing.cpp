/*
 * Draws a ring layer by testing each pixel centre against a band of radii and, for the dashed one,
 * its angle.
 */
#include "engine/map/testing/mapring_testing.h"

#include <cmath>

std::vector<uint32_t> MapWriteRingPixels(bool dashed) {
    constexpr uint32_t SIDE = MAP_RING_SIDE;
    std::vector<uint32_t> bits(SIDE * SIDE, 0);
    for (uint32_t row = 0; row < SIDE; ++row) {
        for (uint32_t col = 0; col < SIDE; ++col) {
            const float dx = (float(col) + 0.5f) / SIDE * 2 - 1, dy = (float(row) + 0.5f) / SIDE * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            const bool onRing = dashed ? (r > MAP_RING_DASHED_INNER && r < MAP_RING_DASHED_OUTER)
                                       : (r > MAP_RING_PLAIN_INNER && r < MAP_RING_PLAIN_OUTER);
            // Runs from -6 to 6; subtracting the floor keeps the fraction positive, so -0.25
            // becomes 0.75 and falls in a gap.
            const float turn = std::atan2(dy, dx) / 6.2831853f * 12;
            if (onRing && (!dashed || turn - std::floor(turn) < 0.5f))
                bits[row * SIDE + col] = dashed ? MAP_RING_DASHED_COLOR : MAP_RING_PLAIN_COLOR;
        }
    }
    return bits;
}
