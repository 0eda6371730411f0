/*
 * Checks which rectangles are accepted as map bounds, and that the accessors work on whatever map
 * was last made current.
 */
#include "engine/map/record/maprecord.h"

#include "testing/zv_test.h"

#include <limits>

namespace {

TEST(MapRecord, UsableRectangles) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        CRect rect;
        bool usable;
    };
    // Both limits are far below 2^24, so a float holds limit + 1 exactly and these cases fall just
    // on either side of the bound.
    const Case cases[] = {
        {{-3072, -3072, 3072, 3072}, true},
        {{0, 0, MAP_RECT_MAX_EXTENT, 1}, true},
        {{0, 0, MAP_RECT_MAX_EXTENT + 1, 1}, false},
        {{MAP_RECT_MAX_COORD - 96, 0, MAP_RECT_MAX_COORD, 96}, true},
        {{MAP_RECT_MAX_COORD - 96, 0, MAP_RECT_MAX_COORD + 1, 96}, false},
        {{-MAP_RECT_MAX_COORD - 1, 0, 0, 96}, false},
        {{0, 0, 0, 96}, false},          // no width
        {{0, 96, 96, 0}, false},         // inverted
        {{0, 0, inf, 96}, false},
        {{-inf, 0, 96, 96}, false},
        {{0, nan, 96, 96}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapRectIsUsable(c.rect), c.usable) << c.rect.x0 << " " << c.rect.y0 << " " << c.rect.x1 << " " << c.rect.y1;
}

TEST(MapRecord, CurrentMapAccessors) {
    // Relies on the thread starting with no current map.
    EXPECT_EQ(MapGetCurrent(), nullptr);
    MapRecord map;
    map.params.rect = {-1, -2, 3, 4};
    MapSetCurrent(&map);
    CRect rect;
    EXPECT_EQ(MapGetRect(&rect), &rect);
    EXPECT_EQ(rect.y0, -2.0f);
    MapSetId(77);
    EXPECT_EQ(MapGetId(), 77u);
    // The map is a local, so the slot must be cleared before it goes out of scope; the empty slot
    // then also triggers the assert.
    MapSetCurrent(nullptr);
    EXPECT_ASSERT(MapGetId(), "map");
}

}  // namespace
