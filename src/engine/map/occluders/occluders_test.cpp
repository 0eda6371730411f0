/*
 * Checks the loading, the tree and the range search of the occluders on payloads built by
 * OccludersWritePayload. Load wraps the result in an owning pointer that is null when a payload is
 * refused, and Collected turns a search into the x of each hit's first vertex. The search is
 * compared with a plain scan, the tree with a layout worked out by hand, and the loader with
 * shortened and altered payloads.
 */
#include "engine/map/occluders/occluders.h"
#include "engine/map/occluders/occwrite_testing.h"

#include "base/rtl/log/log_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

// unique_ptr does not call its deleter on null, so a refused load never reaches the assertion in
// OccludersDestroy.
struct OccludersDeleter {
    void operator()(Occluders* o) const { OccludersDestroy(o); }
};
using OccludersPtr = std::unique_ptr<Occluders, OccludersDeleter>;

OccludersPtr Load(const std::vector<uint8_t>& bytes) {
    return OccludersPtr(OccludersLoad(uint32_t(bytes.size()), bytes.data(), nullptr));
}

// c is the middle of the upper edge, not the centroid: that lies half below it, at c.z - half. The
// first vertex is at c.x - half.
OccludersWriteEntry Quad(uint32_t id, CVector3 c, float half) {
    return {id, {{c.x - half, c.y, c.z}, {c.x + half, c.y, c.z}, {c.x + half, c.y, c.z - 2 * half},
                 {c.x - half, c.y, c.z - 2 * half}}};
}

// The ids the collect found, by the first vertex of each (ids are x).
std::vector<uint32_t> Collected(Occluders* o, const CVector3& point, uint32_t* count) {
    TArray<CVector3> vertices;
    TArray<uint32_t> counts;
    OccludersCollect(o, point, &vertices, count, &counts);
    std::vector<uint32_t> found;
    // Runs through the shared vertex array by each occluder's count, so it stands on the first
    // vertex of each in turn and ends at the total.
    uint32_t at = 0;
    for (uint32_t c : counts) {
        found.push_back(uint32_t(std::lround(vertices[at].x)));
        at += c;
    }
    EXPECT_EQ(at, vertices.Count());
    EXPECT_EQ(counts.Count(), *count);
    return found;
}

// The collect against a linear scan over every occluder's centroid, on
// scattered and on collinear occluders.
TEST(Occluders, CollectMatchesALinearScan) {
    struct Case {
        const char* name;
        uint32_t count;
        bool collinear;
    };
    // Collinear occluders come in rising x, so each new one is nearer to slot 1 and the tree
    // becomes a chain of 1500 nodes with two occluders each.
    const Case cases[] = {{"scattered", 2000, false}, {"collinear", 3000, true}};
    for (const Case& c : cases) {
        // The same seed for each case, so a failing point comes up again on the next run.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> coord(-150000, 150000);
        std::vector<OccludersWriteEntry> entries;
        for (uint32_t i = 0; i < c.count; ++i) {
            // One vertex per occluder: its centroid is that vertex, and x
            // names it.
            const float y = c.collinear ? 0 : coord(rng), z = c.collinear ? 0 : coord(rng) * 0.01f;
            // Whole numbers, so that lround gives back the same name on both sides. A negative x
            // wraps in the cast, but alike in found and expected.
            const float x = c.collinear ? float(i) * 60 : float(std::lround(coord(rng)));
            entries.push_back({i, {{x, y, z}}});
        }
        OccludersPtr o = Load(OccludersWritePayload(entries));
        ASSERT_TRUE(o) << c.name;
        for (uint32_t q = 0; q < 100; ++q) {
            // The collinear points run to 297000 while the occluders end at 179940, so the last
            // queries must find nothing.
            const CVector3 p = c.collinear ? CVector3{float(q) * 3000, 0, 0}
                                           : CVector3{coord(rng) * 0.5f, coord(rng) * 0.5f, coord(rng) * 0.01f};
            uint32_t count = 0;
            std::vector<uint32_t> found = Collected(o.get(), p, &count);
            std::vector<uint32_t> expected;
            for (const OccludersWriteEntry& e : entries) {
                const CVector3& v = e.vertices[0];
                const float dx = v.x - p.x, dy = v.y - p.y, dz = v.z - p.z;
                // Inclusive like the collect. A single vertex is its own centroid exactly, so both
                // sides compare the same numbers even at the edge.
                if (dx * dx + dy * dy + dz * dz <= OCCLUDERS_RANGE * OCCLUDERS_RANGE)
                    expected.push_back(uint32_t(std::lround(v.x)));
            }
            // The collect answers in tree order and the scan in entry order; only the sets are
            // compared.
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected) << c.name << " point " << q;
        }
    }
}

TEST(Occluders, ThreeOccludersFillTheRootAndTheNearerSlotsChild) {
    // 0 and 1000 fill the root. 700 is 300 from the second and 700 from the first, so it goes
    // below slot 1 and sets that radius to 300.
    OccludersPtr o = Load(OccludersWritePayload({{1, {{0, 0, 0}}}, {2, {{1000, 0, 0}}}, {3, {{700, 0, 0}}}}));
    ASSERT_TRUE(o);
    uint32_t count = 0;
    // A slot's occluder comes before those below it.
    EXPECT_EQ(Collected(o.get(), {0, 0, 0}, &count), (std::vector<uint32_t>{0, 1000, 700}));
    ASSERT_EQ(o->tree.size(), 2u);
    EXPECT_EQ(o->tree[0].slots[1].child, 1);
    EXPECT_FLOAT_EQ(o->tree[0].slots[1].radius, 300.0f);
    EXPECT_EQ(o->tree[0].slots[0].child, -1);
    // The tree holds the index in the array, here 2, not the id, which is 3.
    EXPECT_EQ(o->tree[1].slots[0].occluder, 2);
}

TEST(Occluders, RangeEdgesEmptyListsAndRebuilds) {
    // Seen from (0, 0, -10) the first centroid is exactly 20000 away and still counts; the second
    // is one unit too far.
    OccludersPtr o = Load(OccludersWritePayload({Quad(7, {20000, 0, 0}, 10), Quad(8, {-20001, 0, 0}, 10)}));
    ASSERT_TRUE(o);
    // Centroids: (20000, 0, -10) and (-20001, 0, -10); from (0, 0, -10).
    uint32_t count = 0;
    TArray<CVector3> vertices;
    OccludersCollect(o.get(), {0, 0, -10}, &vertices, &count);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(vertices.Count(), 4u);
    EXPECT_EQ(vertices[0].x, 19990.0f);
    // An added occluder is found after the tree is rebuilt.
    const CVector3 added[3] = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    OccludersAdd(o.get(), 9, added, 3);
    EXPECT_TRUE(o->dirty);
    // The collect appends to vertices but starts count at zero, so only the array has to be
    // emptied between calls.
    vertices.SetCount(0);
    OccludersCollect(o.get(), {0, 0, -10}, &vertices, &count);
    EXPECT_EQ(count, 2u);
    // Four from the quad and three from the added triangle.
    EXPECT_EQ(vertices.Count(), 7u);
    EXPECT_FALSE(o->dirty);

    // A list of no occluders is a valid payload, unlike an occluder of no vertices.
    OccludersPtr empty = Load(OccludersWritePayload({}));
    ASSERT_TRUE(empty);
    vertices.SetCount(0);
    OccludersCollect(empty.get(), {0, 0, 0}, &vertices, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(vertices.Count(), 0u);
    TArray<uint32_t> ids;
    OccludersGetShownIds(o.get(), &ids);
    EXPECT_EQ(ids.Count(), 0u);
    LogCapture capture;
    OccludersPrint();
    EXPECT_TRUE(capture.Saw(u"Occlusion plane rendering is only enabled for Dev. build versions."));
}

TEST(Occluders, PayloadsThatDoNotHoldTogetherAreRefused) {
    const std::vector<uint8_t> good = OccludersWritePayload({Quad(1, {0, 0, 0}, 5), {2, {{1, 2, 3}}}});
    ASSERT_TRUE(Load(good));
    // The closing byte is the last one, so each shorter prefix lacks at least that and must be
    // refused.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(Load(std::vector<uint8_t>(good.begin(), good.begin() + long(n)))) << n;
    // An occluder of no vertices would have a centroid of 0/0.
    EXPECT_FALSE(Load(OccludersWritePayload({Quad(1, {0, 0, 0}, 5), {2, {}}})));
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    };
    // Signature at 0, version at 4, tag at 8, count at 9, the first occluder's vertex count at 11.
    // A count of 3 makes the reader take the closing 255 for a third occluder's vertex count and
    // run out of data; nine vertices need 108 bytes, more than are left.
    const Case cases[] = {{"signature", 1, 0}, {"version", 4, 2}, {"tag", 8, 1}, {"count", 9, 3},
                          {"vertex count", 11, 9}, {"end", good.size() - 1, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(Load(bad)) << c.name;
    }
}

}  // namespace
