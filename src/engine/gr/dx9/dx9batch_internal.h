// The executor's records, shared by its files.
#pragma once

#include "engine/gr/dx9/dx9batch.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/gr.h"

#include <cstdint>

// One light of the table commands 29 fill.
struct Dx9Light {
    uint32_t type;          // GR_LIGHT_DIRECTIONAL or GR_LIGHT_OMNI
    float position[3];      // direction or position
    float color[4];
    float ambient[4];
    float attenuation;      // 32 / range; 0 without a range (+infinity)
    float range;            // min(range, 1e19)
};

struct Dx9Haze {
    uint32_t enabled;
    float start, end, scale, offset;   // scale 1 / (end - start), offset end / (end - start)
    float color[4];
    uint32_t heightEnabled;
    float low, halfScale, heightScale, heightOffset;
};

// The cache of what the device holds, reset by every device reset.
struct Dx9DrawCache {
    uint32_t ambient;
    const uint8_t* texturePacket;
    uint32_t colorWrite;
    uint32_t textureFactor;
    uint32_t depthBias;           // the bits of the float
    uint32_t fogEnable;
    uint32_t multisample;
    uint32_t depthFunc;
    uint32_t depthWrite;
    uint32_t depthTest;
    uint32_t viewId;
    float lightColor[4];
    uint32_t directionalCount;
    int32_t directional[DX9_MAX_LIGHTS_PER_KIND];
    uint32_t pointCount;
    int32_t point[DX9_MAX_LIGHTS_PER_KIND];
    uint32_t renderFlags;
    float view[16], projection[16], viewProjection[16];
    float eye[3];
    // The last world matrix and its products with the view's matrices.
    float world[16], worldView[16], worldViewProjection[16];
    uint32_t productsValid;
    uint32_t pass;
    const uint8_t* shaderPacket;
    uint32_t samplerCount;
    uint32_t texCoordCount;
    Dx9BufferBinding bound;
    uint32_t fvf;
    uint32_t registerMap[DX9_NAMED_CONSTANTS];
};

struct Dx9DrawState {
    Dx9DrawCache cache;
    Dx9Light lights[DDI_LIGHT_SLOTS];
    Dx9Haze haze;
};

Dx9DrawState* Dx9DrawStateOf(Dx9Context* context);
