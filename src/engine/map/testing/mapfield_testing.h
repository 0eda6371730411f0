// An open field made current as the map of the calling thread, for the
// tests of the map's users: flat ground over a square centred on the
// origin, walkable everywhere but inside its circle obstacles, written as
// a Bloated map by the map writer and loaded by the real loader. Paths
// across it are straight lines and path distances Euclidean; the obstacle
// query meets the circles exactly.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"

#include <cstdint>
#include <vector>

struct MapTestFieldDesc {
    uint32_t chunks = 2;               // terrain chunks (3072 units) on each side
    float cell = 512;                  // the walkable grid's cell size
    std::vector<CCircle> obstacles;
};

// Loads the field and makes it current; the previous current map comes
// back (and the field is destroyed) when it goes.
class CMapTestField {
public:
    explicit CMapTestField(const MapTestFieldDesc& desc);
    ~CMapTestField();
    CMapTestField(const CMapTestField&) = delete;
    CMapTestField& operator=(const CMapTestField&) = delete;

    bool Loaded() const { return m_map != nullptr; }
    const CRect& Rect() const { return m_rect; }

private:
    struct MapRecord* m_map = nullptr;
    struct MapRecord* m_previous = nullptr;
    CRect m_rect{};
};
