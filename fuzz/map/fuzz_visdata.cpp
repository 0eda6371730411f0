// A VisData chunk through its load and, when it loads, window refills and
// traces at several camera positions over a map of 8 x 8 terrain chunks:
// no read past the data, no fault, no assertion.
#include "engine/map/mapvis.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/testing/mapseeds_testing.h"

#include <cmath>
#include <cstdint>

namespace {

MapRecord* FuzzMap() {
    static MapRecord* map = [] {
        MapRecord* m = new MapRecord;
        const uint32_t n = MAP_FUZZ_VIS_CHUNKS;
        const TrnCoord dims = {n * 32, n * 32};
        m->params.rect = {0, 0, 96.0f * float(dims.x), 96.0f * float(dims.y)};
        m->terrain = TrnCreateRecord(dims, m->params.rect, 0, false);
        for (uint32_t r = 0; r <= dims.y; ++r)
            for (uint32_t c = 0; c <= dims.x; ++c)
                m->terrain->mapMgr.heights.Cell(c, r) =
                    -500.0f * std::sin(float(c) * 0.07f) * std::cos(float(r) * 0.05f) - 200.0f;
        MapVisInit();
        return m;
    }();
    return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MapRecord* map = FuzzMap();
    VisData* visData = VisDataLoad(map->params.rect, uint32_t(size), data);
    if (!visData)
        return 0;
    map->visData = visData;
    MapVisReset();
    MapVisSetMargin(visData->margin);
    const float side = map->params.rect.x1;
    const float cameras[][3] = {{side / 2, side / 2, -800}, {100, side - 100, -3000}, {side - 10, 10, -300}};
    for (const auto& c : cameras) {
        uint32_t rebuilt = 0, water = 0;
        MapVisUpdate(map, c[0], c[1], c[2], 0, &rebuilt, &water);
    }
    map->visData = nullptr;
    VisDataFree(visData);
    return 0;
}
