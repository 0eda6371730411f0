// Map flags: up to eight marker effects the compass puts on the ground,
// one per flag number, each standing until it is replaced, cleared or the
// views end. Game thread only.
#pragma once

#include <cstdint>

constexpr uint32_t AV_FLAGS = 8;

// Replaces the flag's marker by one on the ground at the point; while the
// views are hidden the old one only goes. A flag number past the eight is
// logged and refused.
void AvFlagSet(uint32_t flag, float x, float y, uint32_t plane);
void AvFlagClear(uint32_t flag);
// Forgets the markers (the effects' own end closes their models).
void AvFlagShutdown();
// The model file of a flag number's marker.
uint32_t AvFlagModelFile(uint32_t flag);
// The flag's marker standing; null when none.
struct CGhost* AvFlagGhost(uint32_t flag);
