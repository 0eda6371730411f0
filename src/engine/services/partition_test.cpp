/*
 * Tests a grid that links items into the chunks their rects overlap. The fixture owns a partition
 * and its items; tests move items by update, circle and remove calls, then read the links back
 * from the chunk side through ItemsIn and from the item side through its own tag list. Hand-worked
 * cases come first, then seeded random moves compared with Covered, which finds overlaps by
 * testing each chunk's bounds in turn. Rows count down from maxY, so row 0 is the top of the
 * world. The rebase test needs no partition.
 */
#include "engine/services/partition.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

struct TestItem {
    int id = 0;
    PartitionItem link;
};

struct Fixture {
    IPartition partition;
    // Sized once in the constructor and not resized afterwards, because tags keep pointers to
    // these elements.
    std::vector<TestItem> items;

    explicit Fixture(size_t count, const PartitionRect& rect = {0, 0, 3072, 2304}, uint32_t tiles = 8) : items(count) {
        PartitionInit(&partition);
        // The partition finds the PartitionItem inside an item by this offset, so it is set before
        // the first item is linked.
        partition.linkOffset = LinkOffset(&TestItem::link);
        PartitionCreate(&partition, rect, tiles);
        for (size_t i = 0; i < count; ++i)
            items[i].id = int(i);
    }
    // Runs before the members are destroyed, so the items are still alive while the partition lets
    // go of them.
    ~Fixture() { PartitionDestroy(&partition); }

    std::set<int> ItemsIn(uint32_t x, uint32_t y) {
        std::set<int> ids;
        // Cells lie row by row: with 4 columns, chunk (1, 2) is cell 9.
        IPartition::Cell& cell = partition.cells[size_t(y) * partition.dimsX + x];
        for (IPartition::Tag* tag = cell.tags.Head(); tag; tag = cell.tags.Next(tag)) {
            EXPECT_EQ(tag->x, x);
            EXPECT_EQ(tag->y, y);
            EXPECT_TRUE(ids.insert(static_cast<TestItem*>(tag->item)->id).second) << "twice in one chunk";
        }
        return ids;
    }
};

// The chunks a world rect overlaps with positive area, brute force.
std::set<std::pair<uint32_t, uint32_t>> Covered(const IPartition& p, const PartitionRect& r) {
    std::set<std::pair<uint32_t, uint32_t>> chunks;
    const double size = 1.0 / double(p.inverseChunkSize);
    for (uint32_t y = 0; y < p.dimsY; ++y)
        for (uint32_t x = 0; x < p.dimsX; ++x) {
            double x0 = p.rect.minX + x * size, x1 = x0 + size;
            double y1 = p.rect.maxY - y * size, y0 = y1 - size;
            // Strict comparison: a rect that only touches a chunk's edge does not cover it, and a
            // rect of zero width or height covers nothing.
            if (std::min<double>(r.maxX, x1) > std::max<double>(r.minX, x0) &&
                std::min<double>(r.maxY, y1) > std::max<double>(r.minY, y0))
                chunks.insert({x, y});
        }
    return chunks;
}

TEST(Partition, CreateMakesChunksOfTheTileSize) {
    Fixture f(0);
    // Eight tiles of 96 units make a chunk of 768, so 3072 x 2304 gives 4 x 3 chunks.
    EXPECT_EQ(f.partition.dimsX, 4u);
    EXPECT_EQ(f.partition.dimsY, 3u);
    const IPartition::Cell& topRight = f.partition.cells[3];
    EXPECT_EQ(topRight.rect.minX, 2304.0f);
    EXPECT_EQ(topRight.rect.maxX, 3072.0f);
    EXPECT_EQ(topRight.rect.maxY, 2304.0f);
    EXPECT_EQ(topRight.rect.minY, 1536.0f);

    // A rect past the right edge yields the all-zero range, and since its ends are exclusive,
    // querying it finds nothing.
    PartitionRange outside = PartitionGetChunkRange(&f.partition, {4000, 0, 5000, 100});
    EXPECT_EQ(outside.minX | outside.minY | outside.maxX | outside.maxY, 0u);
    PartitionQueryRange(&f.partition, outside);
    EXPECT_EQ(f.partition.result.Count(), 0u);

    IPartition odd;
    PartitionInit(&odd);
    EXPECT_ASSERT(PartitionCreate(&odd, {0, 0, 3072, 3072}, 12), "MathIsPow2(chunkTilesXy)");
    EXPECT_ASSERT(PartitionCreate(&odd, {0, 0, 3072, 3072}, 64), "chunkTilesXy < ");
    // Two tiles make chunks of 192, so this width comes to exactly 256 columns, one more than the
    // limit allows.
    EXPECT_ASSERT(PartitionCreate(&odd, {0, 0, 256 * 192.0f, 10}, 2), "m_dims.x < 256");
}

TEST(Partition, ItemsFollowTheirRects) {
    Fixture f(1);
    TestItem& item = f.items[0];
    // A circle that grows on both sides in x while its y range shrinks.
    PartitionUpdate(&f.partition, &item, {800, 100, 1500, 2000});
    // From column 1, rows 0 to 2, the item goes to columns 0 to 3 of row 1: 2400 lies past 2304,
    // and both y ends fall between 768 and 1536.
    PartitionUpdate(&f.partition, &item, {700, 900, 2400, 1400});
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(f.ItemsIn(x, y).size(), (x <= 3 && y == 1) ? 1u : 0u) << x << "," << y;
    EXPECT_EQ(item.link.range[0], 0);
    EXPECT_EQ(item.link.range[2], 4);

    // A move inside one chunk keeps the same tags.
    PartitionInsertCircle(&f.partition, &item, 1000, 1000, 50);
    IPartition::Tag* tag = item.link.tags.Head();
    // A marker: unlinking resets the words to -1, so a 7 that survives the next insert shows the
    // item was not relinked.
    item.link.words[0] = 7;
    PartitionInsertCircle(&f.partition, &item, 1100, 1200, 60);
    EXPECT_EQ(item.link.tags.Head(), tag);
    EXPECT_EQ(item.link.tags.Next(tag), nullptr);
    EXPECT_EQ(item.link.words[0], 7);

    // A rect outside unlinks it.
    PartitionUpdate(&f.partition, &item, {-500, -500, -100, -100});
    EXPECT_EQ(item.link.tags.Head(), nullptr);
    EXPECT_EQ(item.link.range[2], 0);
    EXPECT_EQ(item.link.words[0], -1);
    EXPECT_EQ(item.link.words[1], -1);
}

// Random moves of many items, checked after each against the chunks each
// item's rect covers, and random queries against a scan of every chunk.
TEST(Partition, LinksMatchABruteForceScan) {
    Fixture f(40, {-1000.5f, -700.25f, 4375.5f, 3139.75f}, 4);   // 14 x 10 chunks of 384
    ASSERT_EQ(f.partition.dimsX, 14u);
    ASSERT_EQ(f.partition.dimsY, 10u);
    std::vector<PartitionRect> rects(f.items.size(), PartitionRect{0, 0, 0, 0});
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> coord(-1500, 4800), size(0.3f, 1500);
    for (int step = 0; step < 1500; ++step) {
        size_t i = rng() % f.items.size();
        int what = rng() % 10;
        if (what == 0) {
            // The zero rect kept for a removed item has no area, so Covered expects no tags for
            // it.
            PartitionRemove(&f.partition, &f.items[i]);
            rects[i] = {0, 0, 0, 0};
        } else if (what < 5) {
            // A small move, as an agent walks.
            PartitionRect& r = rects[i];
            float dx = float(int(rng() % 201) - 100) + 0.37f, dy = float(int(rng() % 201) - 100) + 0.61f;
            r = {r.minX + dx, r.minY + dy, r.maxX + dx + 0.1f, r.maxY + dy};
            PartitionUpdate(&f.partition, &f.items[i], r);
        } else {
            float x = coord(rng), y = coord(rng);
            rects[i] = {x, y, x + size(rng), y + size(rng)};
            PartitionUpdate(&f.partition, &f.items[i], rects[i]);
        }
        if (step % 25)
            continue;
        std::vector<std::set<int>> expected(14 * 10);
        for (size_t k = 0; k < f.items.size(); ++k) {
            auto covered = Covered(f.partition, rects[k]);
            uint32_t tags = 0;
            for (IPartition::Tag* t = f.items[k].link.tags.Head(); t; t = f.items[k].link.tags.Next(t))
                ++tags;
            // The item's own list must be as long as the set of covered chunks; the chunk side is
            // compared below.
            EXPECT_EQ(tags, covered.size()) << k;
            for (auto [x, y] : covered)
                expected[y * 14 + x].insert(int(k));
        }
        for (uint32_t y = 0; y < 10; ++y)
            for (uint32_t x = 0; x < 14; ++x)
                ASSERT_EQ(f.ItemsIn(x, y), expected[y * 14 + x]) << step << ": " << x << "," << y;

        // Ranges may start past the 14 x 10 grid or have their ends reversed; the scan's loops
        // then clip them or find nothing.
        PartitionRange q = {uint32_t(rng() % 16), uint32_t(rng() % 12), uint32_t(rng() % 16), uint32_t(rng() % 12)};
        PartitionQueryRange(&f.partition, q);
        std::vector<IPartition::Cell*> scan;
        for (uint32_t y = q.minY; y < std::min(q.maxY, 10u); ++y)
            for (uint32_t x = q.minX; x < std::min(q.maxX, 14u); ++x)
                if (!expected[y * 14 + x].empty())
                    scan.push_back(&f.partition.cells[y * 14 + x]);
        // Order counts too: the result lists non-empty chunks row by row.
        ASSERT_EQ(std::vector<IPartition::Cell*>(f.partition.result.begin(), f.partition.result.end()), scan);
    }

    // Creating again unlinks everything.
    PartitionCreate(&f.partition, {0, 0, 768, 768}, 2);
    for (TestItem& item : f.items) {
        EXPECT_EQ(item.link.tags.Head(), nullptr);
        EXPECT_EQ(item.link.range[2], 0);
    }
}

TEST(Partition, RebaseMovesATileRectToALevelsOrigin) {
    // Level 2: cells of 4 tiles; origin 10 puts tile 45 (cell 11, offset 1)
    // at cell 13, tile 53.
    int32_t rect[4] = {45, 3, 50, 9};
    const int32_t origin[2] = {10, 20};
    PartitionRebaseRect(rect, origin, 2);
    // Cell 11 becomes 11 - 10 + 12 = 13, and 13 * 4 + 1 = 53; the end keeps the width of 5.
    EXPECT_EQ(rect[0], 53);
    EXPECT_EQ(rect[2], 58);
    // y: 3 -> 3 + (0 - 20 + 12) * 4 = -29, clamped at 0; the end moves 3 up.
    EXPECT_EQ(rect[1], 0);
    // The height of 6 is kept from the clamped start, so the end is 0 + 6.
    EXPECT_EQ(rect[3], 6);
}

}  // namespace
