// Shores: animated strips of breaking water along the edges of water
// bodies. A map's Shore chunk stores chains (open or closed polylines in
// the map plane, each with its texture, height, opacity and wave
// frequency). The layer keeps a window of 11 x 11 map cells of 3072 units
// round the camera; each cell of it holds two models of the strips of the
// chains passing through it, whose texture offset and opacity roll in and
// out as waves, the second half a wave behind the first.
//
// The chunk is downloaded content: a malformed one is refused whole.
// Everything runs on the game context's thread.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t SHORE_CHUNK_MAGIC = 0x53484F52;
constexpr uint32_t SHORE_CHUNK_VERSION = 3;
constexpr float SHORE_CELL_SIZE = 3072.0f;
constexpr uint32_t SHORE_WINDOW = 11;
constexpr uint32_t SHORE_FLAG_LOOP = 0x1;
// A geometry set's vertices, within 16-bit indices.
constexpr uint32_t SHORE_MAX_VERTICES = 65535;

struct ShoreChain {
    float frequency = 0;                 // waves per second; 0 stands still
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // bounding rectangle of the points
    float height = 0;
    uint32_t loop = 0;
    float opacity = 1;
    uint32_t texDims[2] = {0, 0};        // asked once
    std::u16string m_texture;
    std::vector<CVector2> points;
    uint32_t GetPointCount() const { return uint32_t(points.size()); }
};

struct ShoreCell {
    std::vector<float> periods;   // one per submodel: 1 / frequency, or 0
    HGrModel modelA = nullptr, modelB = nullptr;
};

struct ShoreWindowRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // in cells, ends excluded
};

struct ShoreMap {
    CVector3 camera{};
    ShoreCell m_grid[SHORE_WINDOW * SHORE_WINDOW];
    int32_t originX = 0, originY = 0;
    ShoreWindowRect active;
    int32_t columns = 0, rows = 0;
    float waveClock = 0;
    uint8_t colour[3] = {255, 255, 255};   // blue, green, red
    CRect rect{};
    uint32_t materialFlags = 1;   // bit 0: try the pass material; bit 1: it is in use
    TArray<HGrModel> drawList{64};
};

struct ShoreLayer {
    std::vector<ShoreChain> chains;
    ShoreMap map;
};

ShoreLayer* ShoreCreate(const CRect& mapRect);
// names: the chunk's dependency list (zero-terminated wide names ending in
// an empty one), or null. Null for a malformed chunk.
ShoreLayer* ShoreLoad(const CRect& mapRect, uint32_t bytes, const uint8_t* data, const char16_t* names);
void ShoreDestroy(ShoreLayer* shore);
// The camera moves the window; the waves roll on by elapsed seconds; the
// strips stand at the water level (up is -z).
void ShoreUpdate(ShoreLayer* shore, float elapsed, float waterLevel, const CVector3& camera);
// The strips' colour from the light: direction (its z), directional and
// ambient colours (blue, green, red) with their intensities.
void ShoreSetLight(ShoreLayer* shore, const CVector3& direction, const uint8_t directional[3], float directionalIntensity,
                   const uint8_t ambient[3], float ambientIntensity);
// Appends the models of the visible cells. visible(gx, gy) tells whether
// map cell (gx, gy) can be seen; null: every cell.
using ShoreVisibleFn = bool (*)(void* context, int32_t gx, int32_t gy);
void ShoreGetModels(ShoreLayer* shore, TArray<HGrModel>* models, ShoreVisibleFn visible = nullptr,
                    void* context = nullptr);

// A chain's wave period: 1 / frequency, or 0 (standing still) for
// frequency 0 and for one whose period is beyond a float.
float ShorePeriod(float frequency);
// The phase of a wave of period T at the clock: model A's and model B's.
float ShorePhase(float clock, float period, bool second);
// The texture offset and alpha of a phase.
void ShorePhaseLook(float phase, float* position, float* alpha);
// The strip vertices of a chain in one cell (x, y, z, colour, u, v), split
// into geometry sets of at most SHORE_MAX_VERTICES.
struct ShoreVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct ShoreStrip {
    std::vector<ShoreVertex> vertices;
    std::vector<uint16_t> indices;
};
std::vector<ShoreStrip> ShoreBuildStrips(const ShoreChain& chain, float cx0, float cy0, float cx1, float cy1,
                                         uint32_t maxVertices = SHORE_MAX_VERTICES);
