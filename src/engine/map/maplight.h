// The map's static point lights (chunk kind 15): created as omni lights of
// the graphics front end when the map loads, closed when it is destroyed.
//
// Payload: u32 signature, u8 version 2, u16 count, then count records of
// 24 bytes {i32 x, y, z, u32 near, far, u8 red, green, blue, intensity
// code}; the intensity is 0.234375 x code - 30.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/math/math.h"
#include "engine/gr/gr.h"

#include <cstdint>

constexpr uint32_t MAP_LIGHT_SIGNATURE = 0x4554494C;
constexpr uint8_t MAP_LIGHT_VERSION = 2;
constexpr uint32_t MAP_LIGHT_RECORD_BYTES = 24;

struct MapLightRecord {
    CVector3 position;
    uint8_t color[3];   // red, green, blue
    float intensity;
    float nearRange, farRange;
};

struct MapLight {
    TArray<MapLightRecord> records{64};
    TArray<HGrLight> lights{64};   // index for index
};

MapLight* LightCreate();
// Adds the payload's lights; false, adding none, when it is not a whole
// Light payload.
bool LightLoad(MapLight* light, uint32_t dataBytes, const void* data);
// Closes every light; null does nothing.
void LightDestroy(MapLight* light);
// The intensity of a code byte.
float LightIntensity(uint8_t code);
