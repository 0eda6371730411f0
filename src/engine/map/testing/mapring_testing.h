// The selection ring's two texture layers as the viewers and the golden
// pictures lay them on the ground: a plain ring and one of twelve dashes,
// ARGB rows of a square picture, clear outside the ring.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t MAP_RING_SIDE = 64;
// Radii of the bands as fractions of the picture's half side.
constexpr float MAP_RING_PLAIN_INNER = 0.62f, MAP_RING_PLAIN_OUTER = 0.72f;
constexpr float MAP_RING_DASHED_INNER = 0.78f, MAP_RING_DASHED_OUTER = 0.92f;
constexpr uint32_t MAP_RING_PLAIN_COLOR = 0xE040FF60u, MAP_RING_DASHED_COLOR = 0xFFFFE040u;

std::vector<uint32_t> MapWriteRingPixels(bool dashed);
