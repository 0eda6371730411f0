#include "engine/gr/textures/grtexture_fixture.h"

#include "engine/gr/textures/grtexsheet.h"
#include "testing/zv_test.h"

#include <random>

namespace {

using GrTexSheet = GrTextureTest;

GrRect Alloc(HGrTextureSheet sheet, uint32_t w, uint32_t h, HGrTexture* texture) {
    GrDims dims{w, h};
    GrRect rect{-1, -1, -1, -1};
    *texture = GrTextureSheetAlloc(sheet, &dims, &rect);
    return rect;
}

bool Same(const GrRect& a, const GrRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(GrTexSheet, RectanglesArePlacedAndGivenBack) {
    GrDims dims{256, 256};
    HGrTextureSheet sheet = Keep(GrTextureSheetCreate(&dims));
    CIGrRectPacker& packer = IGrTextureSheetFromHandle(sheet)->m_packer;
    HGrTexture a, b, c;
    EXPECT_TRUE(Same(Alloc(sheet, 64, 64, &a), {0, 0, 64, 64}));
    EXPECT_TRUE(Same(Alloc(sheet, 64, 64, &b), {64, 0, 128, 64}));
    Alloc(sheet, 300, 10, &c);
    EXPECT_FALSE(c);
    // Rectangles share the sheet's texture data and id.
    EXPECT_EQ(Data(a), Data(b));
    EXPECT_EQ(packer.FreeTexels(), 256u * 256 - 2 * 64 * 64);
    HandleClose(a);
    HandleClose(b);
    EXPECT_EQ(packer.FreeTexels(), 256u * 256);
    EXPECT_FALSE(packer.Root()->child[0]);   // merged back to the root

    HGrTexture whole;
    EXPECT_TRUE(Same(Alloc(sheet, 256, 256, &whole), {0, 0, 256, 256}));
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    GrDims one{1, 1};
    EXPECT_FALSE(GrTextureSheetCanAlloc(sheet, &one));
    HandleClose(whole);
    EXPECT_FALSE(GrTextureSheetIsFull(sheet));
}

TEST_F(GrTexSheet, CanAllocTakesLargeRequestsOnTrustAndUndoesItsSearch) {
    GrDims dims{64, 64};
    HGrTextureSheet sheet = Keep(GrTextureSheetCreate(&dims));
    CIGrRectPacker& packer = IGrTextureSheetFromHandle(sheet)->m_packer;
    HGrTexture strip;
    Alloc(sheet, 64, 40, &strip);   // 24 rows left: a 32 x 32 cannot fit
    GrDims quarter{32, 32};
    EXPECT_TRUE(GrTextureSheetCanAlloc(sheet, &quarter));   // a quarter of the sheet: no search
    HGrTexture none;
    Alloc(sheet, 32, 32, &none);
    EXPECT_FALSE(none);
    GrDims small{8, 8};
    EXPECT_TRUE(GrTextureSheetCanAlloc(sheet, &small));
    EXPECT_EQ(packer.FreeTexels(), 64u * 24);
    HandleClose(strip);
    EXPECT_FALSE(packer.Root()->child[0]);
}

// Many rectangles of random sizes: none overlaps another, none leaves the
// sheet, and the free count always matches.
TEST_F(GrTexSheet, RandomRectanglesNeverOverlap) {
    CIGrRectPacker packer({512, 512});
    std::mt19937 rng(7);
    std::vector<CIGrRectPacker::Node*> live;
    std::vector<uint8_t> cover(512 * 512);
    uint32_t used = 0;
    for (int step = 0; step < 4000; ++step) {
        if (!live.empty() && rng() % 3 == 0) {
            size_t i = rng() % live.size();
            CIGrRectPacker::Node* node = live[i];
            for (uint32_t y = node->y0; y < node->y1; ++y)
                for (uint32_t x = node->x0; x < node->x1; ++x)
                    cover[y * 512 + x] = 0;
            used -= (node->x1 - node->x0) * (node->y1 - node->y0);
            packer.FreeNode(node);
            live.erase(live.begin() + i);
            continue;
        }
        const uint32_t w = 1 + rng() % 40, h = 1 + rng() % 40;
        CIGrRectPacker::Node* node = packer.Alloc(w, h);
        if (!node)
            continue;
        ASSERT_EQ(node->x1 - node->x0, w);
        ASSERT_EQ(node->y1 - node->y0, h);
        ASSERT_LE(node->x1, 512u);
        ASSERT_LE(node->y1, 512u);
        for (uint32_t y = node->y0; y < node->y1; ++y)
            for (uint32_t x = node->x0; x < node->x1; ++x)
                ASSERT_EQ(cover[y * 512 + x]++, 0) << "overlap at " << x << "," << y;
        used += w * h;
        live.push_back(node);
        ASSERT_EQ(packer.FreeTexels(), 512u * 512 - used);
    }
    for (CIGrRectPacker::Node* node : live)
        packer.FreeNode(node);
    EXPECT_EQ(packer.FreeTexels(), 512u * 512);
    EXPECT_FALSE(packer.Root()->child[0]);
}

// Whether the tree has a free leaf of at least w x h, found by walking all
// of it.
bool AnyFreeLeaf(const CIGrRectPacker::Node* node, uint32_t w, uint32_t h) {
    if (node->child[0])
        return AnyFreeLeaf(node->child[0], w, h) || AnyFreeLeaf(node->child[1], w, h);
    return !node->used && node->x1 - node->x0 >= w && node->y1 - node->y0 >= h;
}

// A request that fits nowhere is refused without a search; the shortcut must
// agree with the tree through splits, claims, releases and merges, on a
// sheet narrow enough for every width to matter and one as wide as it gets
// before the shortcut is left out.
TEST_F(GrTexSheet, ARequestFailsExactlyWhenNoFreeLeafIsLargeEnough) {
    for (const Coord2u dims : {Coord2u{96, 80}, Coord2u{20000, 16}}) {
        CIGrRectPacker packer(dims);
        std::mt19937 rng(dims.x);
        std::vector<CIGrRectPacker::Node*> live;
        for (int step = 0; step < 3000; ++step) {
            if (!live.empty() && rng() % 3 == 0) {
                const size_t i = rng() % live.size();
                packer.FreeNode(live[i]);
                live[i] = live.back();
                live.pop_back();
                continue;
            }
            const uint32_t w = 1 + rng() % (step % 5 ? 30 : dims.x), h = 1 + rng() % (step % 7 ? 12 : dims.y);
            const bool fits = AnyFreeLeaf(packer.Root(), w, h);
            if (uint64_t(w) * h < packer.TotalTexels() / 4) {
                ASSERT_EQ(packer.CanAlloc(w, h), fits) << w << "x" << h << " at step " << step;
            }
            CIGrRectPacker::Node* node = packer.Alloc(w, h);
            ASSERT_EQ(node != nullptr, fits) << w << "x" << h << " at step " << step;
            if (node)
                live.push_back(node);
        }
        for (CIGrRectPacker::Node* node : live)
            packer.FreeNode(node);
        EXPECT_EQ(packer.FreeTexels(), packer.TotalTexels());
        EXPECT_FALSE(packer.Root()->child[0]);
    }
}

// The leaf the plain depth-first search takes for w x h: a node's child[0]
// first when h is its height, else child[1] first; the first free leaf
// large enough. A split goes on in child[0], which keeps the leaf's corner.
const CIGrRectPacker::Node* FirstFit(const CIGrRectPacker::Node* root, uint32_t w, uint32_t h) {
    std::vector<const CIGrRectPacker::Node*> stack{root};
    while (!stack.empty()) {
        const CIGrRectPacker::Node* node = stack.back();
        stack.pop_back();
        if (node->child[0]) {
            const uint32_t first = h == node->child[0]->y1 - node->child[0]->y0 ? 0 : 1;
            stack.push_back(node->child[1 - first]);
            stack.push_back(node->child[first]);
        } else if (!node->used && node->x1 - node->x0 >= w && node->y1 - node->y0 >= h) {
            return node;
        }
    }
    return nullptr;
}

// Whatever the packer keeps to search faster, each rectangle lands at the
// corner of the leaf the plain search would take, through claims, releases,
// merges and the searches CanAlloc undoes.
TEST_F(GrTexSheet, EveryRectangleLandsWhereThePlainSearchPutsIt) {
    for (const Coord2u dims : {Coord2u{256, 256}, Coord2u{1024, 1024}, Coord2u{300, 90}}) {
        CIGrRectPacker packer(dims);
        std::mt19937 rng(dims.x + dims.y);
        std::vector<CIGrRectPacker::Node*> live;
        for (int step = 0; step < 6000; ++step) {
            const uint32_t op = rng() % 10;
            if (!live.empty() && op < (step % 2000 < 1500 ? 2u : 6u)) {
                const size_t i = rng() % live.size();
                packer.FreeNode(live[i]);
                live[i] = live.back();
                live.pop_back();
                continue;
            }
            const uint32_t side = step % 3 ? 24 : 64;
            uint32_t w = 1 + rng() % side, h = 1 + rng() % side;
            if (rng() % 13 == 0)
                w = 1 + rng() % dims.x;
            const CIGrRectPacker::Node* expected = FirstFit(packer.Root(), w, h);
            if (op == 9 && uint64_t(w) * h < packer.TotalTexels() / 4) {
                ASSERT_EQ(packer.CanAlloc(w, h), expected != nullptr) << w << "x" << h << " at step " << step;
                continue;
            }
            const uint32_t x = expected ? expected->x0 : 0, y = expected ? expected->y0 : 0;
            CIGrRectPacker::Node* node = packer.Alloc(w, h);
            ASSERT_EQ(node != nullptr, expected != nullptr) << w << "x" << h << " at step " << step;
            if (!node)
                continue;
            ASSERT_EQ(node->x0, x) << w << "x" << h << " at step " << step;
            ASSERT_EQ(node->y0, y) << w << "x" << h << " at step " << step;
            live.push_back(node);
        }
        for (CIGrRectPacker::Node* node : live)
            packer.FreeNode(node);
        EXPECT_EQ(packer.FreeTexels(), packer.TotalTexels());
        EXPECT_FALSE(packer.Root()->child[0]);
    }
}

TEST_F(GrTexSheet, ACorruptNodeIsCaughtByItsGuard) {
    CIGrRectPacker packer({64, 64});
    CIGrRectPacker::Node* node = packer.Alloc(16, 16);
    ASSERT_TRUE(node);
    node->guardValue = 0;
    EXPECT_ASSERT(packer.FreeNode(node), "node->guardValue == Node::GUARD_VALUE");
    node->guardValue = CIGrRectPacker::Node::GUARD_VALUE;
    CIGrRectPacker::Node* parent = node->parent;
    EXPECT_ASSERT(packer.FreeNode(parent), "!node->child[0] && !node->child[1]");
}

// The sheet goes first: its rectangles' textures stay valid, and give
// their records back later without touching it.
TEST_F(GrTexSheet, RectanglesOutliveTheirSheet) {
    GrDims dims{128, 128};
    HGrTextureSheet sheet = GrTextureSheetCreate(&dims);
    HGrTexture rect;
    Alloc(sheet, 32, 32, &rect);
    HGrTexture page = GrTextureSheetGetTexture(sheet);
    EXPECT_EQ(Data(page), Data(rect));
    HandleClose(sheet);
    EXPECT_EQ(Data(rect)->m_dims.x, 128u);
    HandleClose(rect);
    HandleClose(page);
}

TEST_F(GrTexSheet, BitsAreCopiedIntoTheirRectangle) {
    CIGrRectangleSheet* sheet = IGrTextureSheetCreate({64, 64}, GR_FORMAT_ARGB8888, GR_TEXTURE_NO_MIPS);
    std::vector<uint32_t> pixels(16 * 16, 0xFFABCDEF);
    void* levels[1] = {pixels.data()};
    uint32_t rect[4];
    CIGrTexture* first = IGrTextureSheetAllocBits(sheet, {8, 8}, levels, GR_FORMAT_ARGB8888, {16, 16}, 1, rect);
    ASSERT_TRUE(first);
    CIGrTexture* second = IGrTextureSheetAllocBits(sheet, {8, 8}, levels, GR_FORMAT_ARGB8888, {16, 16}, 1, rect);
    ASSERT_TRUE(second);
    CIGrTexture2dData* data = IGrTexture2dGetData(second);
    EXPECT_EQ(static_cast<uint32_t*>(data->m_bits[0])[rect[1] * 64 + rect[0]], 0xFFABCDEFu);
    EXPECT_EQ(static_cast<uint32_t*>(data->m_bits[0])[63 * 64 + 63], 0u);
    // The first rectangle made the pixels; the second is a region.
    EXPECT_TRUE(data->m_dirtyLink.IsLinked() || data->m_invalidated);
    first->Release();
    second->Release();
    IGrTextureSheetDestroy(sheet);
}

}  // namespace
