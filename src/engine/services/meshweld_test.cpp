#include "engine/services/meshweld.h"

#include "engine/services/mesh_test_util.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

// The welding as the diagonal hash does it, key by key, one record at a
// time, which the grid of cubes must reproduce exactly.
std::vector<uint32_t> ReferenceWeld(const std::vector<TestVertex>& vertices, float tolerance) {
    std::map<int32_t, std::vector<uint32_t>> cells;
    std::vector<TestVertex> records;
    std::vector<uint32_t> weldOf;
    for (const TestVertex& p : vertices) {
        int32_t cell = int32_t((p.x + p.y + p.z) / (10 * tolerance));
        uint32_t found = UINT32_MAX;
        for (int32_t key = cell - 1; key <= cell + 1 && found == UINT32_MAX; ++key)
            for (uint32_t r : cells[key]) {
                float dx = records[r].x - p.x, dy = records[r].y - p.y, dz = records[r].z - p.z;
                if (dx * dx + dy * dy + dz * dz <= tolerance * tolerance) {
                    found = r;
                    break;
                }
            }
        if (found == UINT32_MAX) {
            found = uint32_t(records.size());
            records.push_back(p);
            cells[cell].push_back(found);
        }
        weldOf.push_back(found);
    }
    return weldOf;
}

TEST(MeshWeld, MatchesTheDiagonalSearch) {
    std::mt19937 rng(11);
    for (float spread : {0.15f, 0.5f, 3.0f}) {
        // Points clustered so that many lie within a tolerance of two
        // records, and many on cell boundaries.
        std::uniform_real_distribution<float> coord(-spread, spread);
        std::uniform_real_distribution<float> jitter(-0.06f, 0.06f);
        std::vector<TestVertex> vertices;
        std::vector<TestVertex> centres(40);
        for (TestVertex& c : centres)
            c = {coord(rng), coord(rng), coord(rng), 0, 0};
        for (int i = 0; i < 3000; ++i) {
            const TestVertex& c = centres[rng() % centres.size()];
            vertices.push_back({c.x + jitter(rng), c.y + jitter(rng), c.z + jitter(rng), 0, 0});
        }
        std::vector<uint32_t> weldOf(vertices.size());
        uint32_t records =
            MeshWeldPositions(sizeof(TestVertex), uint32_t(vertices.size()), vertices.data(), 0.1f, weldOf.data());
        std::vector<uint32_t> expected = ReferenceWeld(vertices, 0.1f);
        EXPECT_EQ(weldOf, expected) << spread;
        EXPECT_EQ(records, *std::max_element(expected.begin(), expected.end()) + 1);
    }
}

}  // namespace
