/*
 * Checks the composite layout through its public getters only. Chosen lookups are compared with
 * rectangles written out by hand, then a sweep over all professions, sexes, pages and components
 * holds each rectangle to its page's size. The rest covers arguments out of range, which must be
 * logged and give the empty answer, and the page and item type tables entry by entry.
 */
#include "game/const/composite.h"

#include "game/const/character.h"
#include "game/const/const_test_util.h"
#include "testing/zv_test.h"

#include <tuple>
#include <vector>

namespace {

using Rect = std::tuple<int32_t, int32_t, int32_t, int32_t>;

// Copies a run into tuples, which bring the equality that the comparisons need and ConstBlitRect
// does not declare. An empty run gives an empty vector.
std::vector<Rect> Blits(uint32_t profession, uint32_t sex, uint32_t page, uint32_t component) {
    // Starts at a wrong value, so a getter that failed to write the count would not pass for an
    // empty run.
    uint32_t count = 99;
    const ConstBlitRect* rects = ConstCompositeGetBlits(profession, sex, page, component, &count);
    std::vector<Rect> out;
    for (uint32_t i = 0; i < count; ++i)
        out.emplace_back(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    return out;
}

// The cases favour spots where a profession or sex leaves the common layout, including components
// that paint nothing. Profession 10 with sex 1, for instance, has a single rectangle for component
// 2 and none for component 1.
TEST(Composite, BlitLists) {
    struct Case {
        uint32_t profession, sex, page, component;
        std::vector<Rect> rects;
    } cases[] = {
        {5, 0, 0, 4, {}},   // profession 5 paints nothing for component 4 on page 0
        {1, 1, 1, 2, {{256, 256, 512, 384}, {256, 384, 512, 448}, {384, 448, 512, 512}}},
        {0, 0, 0, 3, {{256, 128, 512, 256}, {384, 0, 512, 128}}},
        {9, 1, 0, 6, {{0, 128, 128, 256}}},
        {6, 0, 0, 3, {{256, 0, 512, 256}}},
        {7, 1, 0, 5, {{0, 128, 256, 256}}},
        {7, 0, 0, 6, {}},
        {4, 0, 1, 0, {}},   // profession 4 takes the second common list for both sexes
        {4, 0, 1, 2, {{256, 256, 512, 384}, {256, 384, 512, 448}, {384, 448, 512, 512}}},
        {3, 0, 1, 5, {{0, 256, 256, 512}}},
        {5, 0, 1, 3, {{0, 0, 256, 256}, {256, 0, 384, 128}, {256, 128, 512, 256}}},
        {7, 1, 1, 5, {{384, 0, 512, 128}, {256, 128, 512, 256}}},
        {8, 0, 1, 3, {{0, 0, 256, 256}}},
        {10, 1, 1, 2, {{256, 256, 512, 512}}},
        {10, 1, 1, 1, {}},
        {10, 0, 1, 6, {{384, 0, 512, 128}}},
        {2, 1, 2, 7, {{0, 0, 256, 128}}},   // page 2 covered whole by component 7
        {2, 1, 2, 3, {}},
        {0, 0, 3, 7, {{0, 0, 0, 0}}},
        {10, 1, 5, 7, {{0, 0, 0, 0}}},
    };
    // Comparing whole vectors checks the number and the order of the rectangles as well as their
    // edges.
    for (const Case& c : cases)
        EXPECT_EQ(Blits(c.profession, c.sex, c.page, c.component), c.rects)
            << c.profession << " " << c.sex << " " << c.page << " " << c.component;
}

TEST(Composite, EveryListStaysOnItsPage) {
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession)
        for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
            for (uint32_t page = 0; page < CONST_COMPOSITE_PAGES; ++page) {
                // Pages 3 to 5 have size {0, 0}, so there only a rectangle whose right and bottom
                // edges are 0 can pass.
                GrDims dims = ConstCompositeGetDims(page);
                for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component)
                    for (const Rect& r : Blits(profession, sex, page, component)) {
                        // Equal edges are allowed because the placeholder rectangle {0, 0, 0, 0}
                        // of the pages without a size has no area.
                        EXPECT_LE(std::get<0>(r), std::get<2>(r));
                        EXPECT_LE(std::get<1>(r), std::get<3>(r));
                        // The cast makes a negative edge a huge number, so it fails here instead
                        // of passing as small.
                        EXPECT_LE(uint32_t(std::get<2>(r)), dims.x) << profession << " " << sex << " " << page;
                        EXPECT_LE(uint32_t(std::get<3>(r)), dims.y) << profession << " " << sex << " " << page;
                    }
            }
}

// Each row has one bad argument and zeros elsewhere. The checks stop at the first failure, so a
// second bad argument in a row would never reach its own log line.
TEST(Composite, BlitArgumentsFromOutside) {
    struct Bad {
        const char* check;
        uint32_t profession, sex, page, component;
    } bad[] = {
        {"profession < CHAR_PROFESSIONS", CHAR_PROFESSIONS, 0, 0, 0},
        {"sex < CHAR_APPEARANCE_SEXES", 0, 2, 0, 0},
        {"blitId < CONST_COMPOSITE_PAGES", 0, 0, CONST_COMPOSITE_PAGES, 0},
        {"component < COMPOSITE_COMPONENTS", 0, 0, 0, COMPOSITE_COMPONENTS},
    };
    for (const Bad& b : bad)
        ExpectLoggedOutOfRange(b.check, [&] {
            // Starts nonzero, to prove that a refused call resets the count.
            uint32_t count = 99;
            EXPECT_EQ(ConstCompositeGetBlits(b.profession, b.sex, b.page, b.component, &count), nullptr);
            EXPECT_EQ(count, 0u);
        });
}

TEST(Composite, PagesAndComponents) {
    struct Page {
        uint32_t x, y, format;
    } pages[] = {{512, 256, 15}, {512, 512, 19}, {256, 128, 19}, {0, 0, GR_FORMATS}, {0, 0, GR_FORMATS}, {0, 0, GR_FORMATS}};
    for (uint32_t page = 0; page < CONST_COMPOSITE_PAGES; ++page) {
        EXPECT_EQ(ConstCompositeGetDims(page).x, pages[page].x) << page;
        EXPECT_EQ(ConstCompositeGetDims(page).y, pages[page].y) << page;
        EXPECT_EQ(ConstCompositeGetFormat(page), pages[page].format) << page;
    }
    // Index 6 is the first past the last page. Sizes and formats are looked up at separate places
    // with separate texts, so both calls can use it and still be logged.
    ExpectLoggedOutOfRange("blitId < arrsize(s_dims)", [] { EXPECT_EQ(ConstCompositeGetDims(6).x, 0u); });
    ExpectLoggedOutOfRange("blitId < arrsize(s_format)", [] { EXPECT_EQ(ConstCompositeGetFormat(6), GR_FORMATS); });

    // The literal 8 is COMPOSITE_COMPONENTS, the answer for an item type without a component. The
    // numbers are written out again, so a change to the table must be repeated here.
    const uint32_t components[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (uint32_t type = 0; type < CONST_COMPOSITE_ITEM_TYPES; ++type)
        EXPECT_EQ(ConstCompositeGetComponent(type), components[type]) << type;
    ExpectLoggedOutOfRange("type < arrsize(s_components)",
                           [] { EXPECT_EQ(ConstCompositeGetComponent(20), COMPOSITE_COMPONENTS); });
}

}  // namespace
