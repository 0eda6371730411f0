// Footprints and the map trail. A character walking over the terrain
// leaves small textured quads laid exactly onto the terrain's triangles,
// kept per map cell in dynamic geometry, the oldest dropped when a cell is
// full, and drawn only around the camera. The same walk leaves breadcrumbs
// at least 1152 units apart in a grid over the map that the map windows
// read. Game thread only.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>
#include <vector>

constexpr float FOOTPRINT_CELL = 3072.0f;
constexpr uint32_t FOOTPRINT_CELLS_MAX = 256;
constexpr uint32_t FOOTPRINT_CELL_VERTICES = 512;
constexpr float FOOTPRINT_MIN_STEP = 3.0f;
constexpr float FOOTPRINT_HALF_LENGTH = 7.0f;
constexpr float FOOTPRINT_HALF_WIDTH = 3.5f;
constexpr float TERRAIN_TILE = 96.0f;
constexpr float MAP_TRAIL_CELL = 1152.0f;
// The footprint texture's archive file.
constexpr uint32_t FOOTPRINT_TEXTURE_FILE = 87548;

// A footprint vertex: position and texture place.
struct FpVertex {
    float x, y, z, u, v;
};

// A polygon of indices into a shared vertex list: eight inline, more on
// the heap.
class FpPoly {
public:
    void Add(uint32_t index) {
        if (m_count < INLINE)
            m_inline[m_count] = index;
        else
            m_heap.push_back(index);
        ++m_count;
    }
    uint32_t Count() const { return m_count; }
    uint32_t operator[](uint32_t i) const { return i < INLINE ? m_inline[i] : m_heap[i - INLINE]; }
    void Clear() {
        m_count = 0;
        m_heap.clear();
    }

private:
    static constexpr uint32_t INLINE = 8;
    uint32_t m_count = 0;
    uint32_t m_inline[INLINE]{};
    std::vector<uint32_t> m_heap;
};

// A vertical cutting plane n . p = d (n horizontal).
struct FpPlane {
    float nx, ny, d;
};

// Splits poly by the plane into its front and back sides (crossing
// points are added to verts, their u and v interpolated); false, with the
// sides untouched, when every vertex lies on one side or on the plane.
bool PolySplit(const FpPoly& poly, const FpPlane& plane, std::vector<FpVertex>* verts, FpPoly* front, FpPoly* back);
// Cuts the quad (four vertices) along the terrain's triangles (96-unit
// squares split along one diagonal); the pieces index verts.
void FootprintCutQuad(const FpVertex quad[4], std::vector<FpVertex>* verts, std::vector<FpPoly>* pieces);

struct MapPoint {
    float x, y;
    uint32_t plane;
};

void AvFootprintInit();
void AvFootprintShutdown();
// Leaves one footprint of a foot (0..3) at pos facing dir, scaled by size.
void AvFootprintAdd(const MapPoint* point, const float pos[3], const float dir[2], float size, int foot);
// The cells around the camera into the list (each with a reference of its
// own).
void AvFootprintsDraw(TArray<HGrModel>* list);

// The footprint cells, for tests: their count, and one cell's footprints,
// vertices, triangles.
struct FootprintCellInfo {
    int32_t cx, cy;
    uint32_t footprints;
    uint32_t vertices;      // the ring's capacity in use
    uint32_t liveVertices;  // the footprints' vertices
    uint32_t indices;
    float zMin, zMax;
};
uint32_t AvFootprintCellCount();
bool AvFootprintCellAt(float x, float y, FootprintCellInfo* out);
// The footprint's triangles of the cell under (x, y), 3 vertices each.
std::vector<FpVertex> AvFootprintCellTriangles(float x, float y);

// ---- the map trail

void AvMapTrailMark(const float pos[2]);
// The trail's words (0 empty; 0x8000 + (y offset << 6) + x offset for a
// breadcrumb) and its columns and rows.
const uint16_t* AvGetMapImage(uint32_t* columns, uint32_t* rows);
