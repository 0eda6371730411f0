/*
 * Answers which rectangles of a composite texture page a component paints, and gives each page's
 * size and format and each item type's component. The layouts are written as plain lists of
 * component and rectangle, which are regrouped at compile time into rectangles plus offsets. Small
 * tables of views then pick a list by page, profession and sex, and a lookup is two offset reads.
 * All data is constant, so results stay valid for the whole run and no call order is needed.
 */
#include "game/const/composite.h"

#include "game/const/character.h"
#include "game/const/tablecheck.h"

#include <iterator>

namespace {

constexpr GrDims s_dims[] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
// The array has no written length, so this assert is what ties its rows to the page count; the
// same holds for the formats and the item types below.
static_assert(std::size(s_dims) == CONST_COMPOSITE_PAGES);
constexpr uint32_t s_format[] = {15, 19, 19, GR_FORMATS, GR_FORMATS, GR_FORMATS};
static_assert(std::size(s_format) == CONST_COMPOSITE_PAGES);

// One past the last component number, so it can't clash with a real one. Item types 0 to 2 map to
// it, while type 4, for example, maps to component 6.
constexpr uint32_t NONE = COMPOSITE_COMPONENTS;
constexpr uint32_t s_components[] = {NONE, NONE, NONE, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
static_assert(std::size(s_components) == CONST_COMPOSITE_ITEM_TYPES);

// A blit list as written: the rectangles with their components, component
// by component.
struct Blit {
    uint32_t component;
    ConstBlitRect rect;
};

// The same list as it is read: the rectangles in order, and offsets so that
// component c paints rects[offsets[c]] to rects[offsets[c + 1] - 1].
template <size_t N>
struct BlitList {
    ConstBlitRect rects[N];
    // One more entry than there are components, so that the last component also has an end offset
    // and needs no special case.
    uint32_t offsets[COMPOSITE_COMPONENTS + 1];
};

// Gathers the rectangles with one pass over the input per component, which keeps the written order
// within a component. For s_page0Common the offsets come out as 0, 1, 2, 3, 5, 6, 7, 8, 8:
// component 3 owns rects[3] and rects[4], and component 7 owns none. An entry whose component is
// not below COMPOSITE_COMPONENTS would be dropped without an error.
template <size_t N>
constexpr BlitList<N> MakeBlits(const Blit (&blits)[N]) {
    BlitList<N> list = {};
    uint32_t next = 0;
    for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
        // Set even when no entry matches, so an absent component gets equal start and end offsets
        // and thus a count of 0.
        list.offsets[c] = next;
        for (const Blit& blit : blits)
            if (blit.component == c)
                list.rects[next++] = blit.rect;
    }
    list.offsets[COMPOSITE_COMPONENTS] = next;
    return list;
}

// A view of any BlitList, whatever its length.
struct BlitView {
    // Both pointers are borrowed from a BlitList, which has to outlive the view.
    const ConstBlitRect* rects;
    const uint32_t* offsets;
};

// Drops the length N from the type, so that lists of different lengths can sit in one table. Pass
// only lists with static storage: a view of a temporary would dangle.
template <size_t N>
constexpr BlitView View(const BlitList<N>& list) {
    return {list.rects, list.offsets};
}

// Page 0.
constexpr Blit s_page0Common[] = {
    {0, {0, 0, 256, 128}},     {1, {0, 0, 256, 128}},   {2, {0, 0, 256, 128}},     {3, {256, 128, 512, 256}},
    {3, {384, 0, 512, 128}},   {4, {256, 0, 384, 128}}, {5, {128, 128, 256, 256}}, {6, {0, 128, 128, 256}},
};
// Components 4 and 6 have no entry here: component 3 takes the whole right half of the page, and
// component 5 the whole lower left quarter. Components 0 to 2 share one rectangle, as in the other
// page 0 lists.
constexpr Blit s_page0Prof5And6[] = {
    {0, {0, 0, 256, 128}}, {1, {0, 0, 256, 128}}, {2, {0, 0, 256, 128}},
    {3, {256, 0, 512, 256}}, {5, {0, 128, 256, 256}},
};
// Like the common list, except that component 5 also covers the area of component 6, which is left
// out.
constexpr Blit s_page0Prof7[] = {
    {0, {0, 0, 256, 128}},   {1, {0, 0, 256, 128}},   {2, {0, 0, 256, 128}}, {3, {256, 128, 512, 256}},
    {3, {384, 0, 512, 128}}, {4, {256, 0, 384, 128}}, {5, {0, 128, 256, 256}},
};

// Page 1.
constexpr Blit s_page1CommonSex0[] = {
    {0, {384, 448, 512, 512}}, {1, {256, 448, 384, 512}}, {2, {256, 256, 512, 384}}, {2, {256, 384, 512, 448}},
    {3, {0, 0, 256, 256}},     {3, {256, 0, 512, 128}},   {4, {256, 128, 512, 256}}, {5, {0, 256, 256, 384}},
    {6, {0, 384, 256, 512}},
};
// Component 0 is absent, and its rectangle {384, 448, 512, 512} goes to component 2 as a third
// one. Each page 1 list tiles the 512 by 512 page without gap or overlap, so moving one edge means
// moving the neighbour's too.
constexpr Blit s_page1CommonSex1[] = {
    {1, {256, 448, 384, 512}}, {2, {256, 256, 512, 384}}, {2, {256, 384, 512, 448}}, {2, {384, 448, 512, 512}},
    {3, {0, 0, 256, 256}},     {3, {256, 0, 512, 128}},   {4, {256, 128, 512, 256}}, {5, {0, 256, 256, 384}},
    {6, {0, 384, 256, 512}},
};
// Component 5 fills the whole lower left quarter here, so component 6 moves to {256, 0, 384, 128}
// and the second rectangle of component 3 shrinks to make room.
constexpr Blit s_page1Prof3Sex0[] = {
    {0, {384, 448, 512, 512}}, {1, {256, 448, 384, 512}}, {2, {256, 256, 512, 384}}, {2, {256, 384, 512, 448}},
    {3, {0, 0, 256, 256}},     {3, {384, 0, 512, 128}},   {4, {256, 128, 512, 256}}, {5, {0, 256, 256, 512}},
    {6, {256, 0, 384, 128}},
};
constexpr Blit s_page1Prof3Sex1[] = {
    {1, {256, 448, 384, 512}}, {2, {256, 256, 512, 384}}, {2, {256, 384, 512, 448}}, {2, {384, 448, 512, 512}},
    {3, {0, 0, 256, 256}},     {3, {384, 0, 512, 128}},   {4, {256, 128, 512, 256}}, {5, {0, 256, 256, 512}},
    {6, {256, 0, 384, 128}},
};
constexpr Blit s_page1Prof5Sex0[] = {
    {0, {384, 448, 512, 512}}, {1, {256, 384, 384, 512}}, {2, {256, 256, 512, 384}}, {2, {384, 384, 512, 448}},
    {3, {0, 0, 256, 256}},     {3, {256, 0, 384, 128}},   {3, {256, 128, 512, 256}}, {4, {384, 0, 512, 128}},
    {5, {0, 256, 256, 384}},   {6, {0, 384, 256, 512}},
};
// The second rectangle of component 2 reaches down to 512 instead of 448, which takes in the area
// that component 0 has for sex 0.
constexpr Blit s_page1Prof5Sex1[] = {
    {1, {256, 384, 384, 512}}, {2, {256, 256, 512, 384}}, {2, {384, 384, 512, 512}}, {3, {0, 0, 256, 256}},
    {3, {256, 0, 384, 128}},   {3, {256, 128, 512, 256}}, {4, {384, 0, 512, 128}},   {5, {0, 256, 256, 384}},
    {6, {0, 384, 256, 512}},
};
constexpr Blit s_page1Prof7Sex0[] = {
    {0, {384, 448, 512, 512}}, {1, {256, 384, 384, 512}}, {2, {256, 256, 512, 384}}, {2, {384, 384, 512, 448}},
    {3, {0, 0, 256, 256}},     {3, {256, 0, 384, 128}},   {4, {0, 256, 256, 384}},   {5, {384, 0, 512, 128}},
    {5, {256, 128, 512, 256}}, {6, {0, 384, 256, 512}},
};
constexpr Blit s_page1Prof7Sex1[] = {
    {1, {256, 384, 384, 512}}, {2, {256, 256, 512, 384}}, {2, {384, 384, 512, 512}}, {3, {0, 0, 256, 256}},
    {3, {256, 0, 384, 128}},   {4, {0, 256, 256, 384}},   {5, {384, 0, 512, 128}},   {5, {256, 128, 512, 256}},
    {6, {0, 384, 256, 512}},
};
constexpr Blit s_page1Prof8Sex0[] = {
    {0, {384, 448, 512, 512}}, {1, {256, 448, 384, 512}}, {2, {256, 256, 512, 384}}, {2, {256, 384, 512, 448}},
    {3, {0, 0, 256, 256}},     {4, {256, 0, 512, 128}},   {5, {0, 256, 256, 512}},   {6, {256, 128, 512, 256}},
};
constexpr Blit s_page1Prof8Sex1[] = {
    {1, {256, 448, 384, 512}}, {2, {256, 256, 512, 384}}, {2, {256, 384, 512, 448}}, {2, {384, 448, 512, 512}},
    {3, {0, 0, 256, 256}},     {4, {256, 0, 512, 128}},   {5, {0, 256, 256, 512}},   {6, {256, 128, 512, 256}},
};
// Component 1 has no entry; the strip it holds in the common lists is the third rectangle of
// component 2.
constexpr Blit s_page1Prof10Sex0[] = {
    {0, {384, 448, 512, 512}}, {2, {256, 256, 512, 384}}, {2, {256, 384, 512, 448}}, {2, {256, 448, 384, 512}},
    {3, {0, 0, 256, 128}},     {3, {256, 0, 384, 128}},   {4, {256, 128, 512, 256}}, {5, {0, 128, 256, 256}},
    {5, {0, 256, 256, 512}},   {6, {384, 0, 512, 128}},
};
// Components 0 and 1 are both absent, and one rectangle of component 2 covers the whole lower
// right quarter.
constexpr Blit s_page1Prof10Sex1[] = {
    {2, {256, 256, 512, 512}}, {3, {0, 0, 256, 128}},   {3, {256, 0, 384, 128}}, {4, {256, 128, 512, 256}},
    {5, {0, 128, 256, 256}},   {5, {0, 256, 256, 512}}, {6, {384, 0, 512, 128}},
};

// Page 2 is covered whole by component 7; pages 3 to 5 have no size.
constexpr Blit s_page2[] = {{7, {0, 0, int32_t(s_dims[2].x), int32_t(s_dims[2].y)}}};
// An array needs at least one element, so component 7 gets a rectangle of no area. Its count on
// pages 3 to 5 is therefore 1, not 0.
constexpr Blit s_pageEmpty[] = {{7, {0, 0, 0, 0}}};

// The regrouped lists are named constants because the views below keep pointers into them.
constexpr auto s_blitsPage0Common = MakeBlits(s_page0Common);
constexpr auto s_blitsPage0Prof5And6 = MakeBlits(s_page0Prof5And6);
constexpr auto s_blitsPage0Prof7 = MakeBlits(s_page0Prof7);
constexpr auto s_blitsPage1CommonSex0 = MakeBlits(s_page1CommonSex0);
constexpr auto s_blitsPage1CommonSex1 = MakeBlits(s_page1CommonSex1);
constexpr auto s_blitsPage1Prof3Sex0 = MakeBlits(s_page1Prof3Sex0);
constexpr auto s_blitsPage1Prof3Sex1 = MakeBlits(s_page1Prof3Sex1);
constexpr auto s_blitsPage1Prof5Sex0 = MakeBlits(s_page1Prof5Sex0);
constexpr auto s_blitsPage1Prof5Sex1 = MakeBlits(s_page1Prof5Sex1);
constexpr auto s_blitsPage1Prof7Sex0 = MakeBlits(s_page1Prof7Sex0);
constexpr auto s_blitsPage1Prof7Sex1 = MakeBlits(s_page1Prof7Sex1);
constexpr auto s_blitsPage1Prof8Sex0 = MakeBlits(s_page1Prof8Sex0);
constexpr auto s_blitsPage1Prof8Sex1 = MakeBlits(s_page1Prof8Sex1);
constexpr auto s_blitsPage1Prof10Sex0 = MakeBlits(s_page1Prof10Sex0);
constexpr auto s_blitsPage1Prof10Sex1 = MakeBlits(s_page1Prof10Sex1);
constexpr auto s_blitsPage2 = MakeBlits(s_page2);
constexpr auto s_blitsPageEmpty = MakeBlits(s_pageEmpty);

// Pages 0 and 1 by profession (0 to 10) and sex.
const BlitView s_page0ByProfession[CHAR_PROFESSIONS] = {
    View(s_blitsPage0Common), View(s_blitsPage0Common),     View(s_blitsPage0Common), View(s_blitsPage0Common),
    View(s_blitsPage0Common), View(s_blitsPage0Prof5And6),  View(s_blitsPage0Prof5And6), View(s_blitsPage0Prof7),
    View(s_blitsPage0Common), View(s_blitsPage0Common),     View(s_blitsPage0Common),
};
// Row 4 holds the Sex1 list for both sexes, so for profession 4 component 0 paints nothing on this
// page, and component 2 gets three rectangles even for sex 0.
const BlitView s_page1ByProfession[CHAR_PROFESSIONS][CHAR_APPEARANCE_SEXES] = {
    {View(s_blitsPage1CommonSex0), View(s_blitsPage1CommonSex1)},
    {View(s_blitsPage1CommonSex0), View(s_blitsPage1CommonSex1)},
    {View(s_blitsPage1CommonSex0), View(s_blitsPage1CommonSex1)},
    {View(s_blitsPage1Prof3Sex0), View(s_blitsPage1Prof3Sex1)},
    {View(s_blitsPage1CommonSex1), View(s_blitsPage1CommonSex1)},
    {View(s_blitsPage1Prof5Sex0), View(s_blitsPage1Prof5Sex1)},
    {View(s_blitsPage1CommonSex0), View(s_blitsPage1CommonSex1)},
    {View(s_blitsPage1Prof7Sex0), View(s_blitsPage1Prof7Sex1)},
    {View(s_blitsPage1Prof8Sex0), View(s_blitsPage1Prof8Sex1)},
    {View(s_blitsPage1CommonSex0), View(s_blitsPage1CommonSex1)},
    {View(s_blitsPage1Prof10Sex0), View(s_blitsPage1Prof10Sex1)},
};

}  // namespace

const ConstBlitRect* ConstCompositeGetBlits(uint32_t profession, uint32_t sex, uint32_t page, uint32_t component,
                                            uint32_t* count) {
    *count = 0;
    // Every argument is checked, even where the page makes no use of it: a bad sex is refused on
    // page 0 too. The component check also keeps the read of offsets[component + 1] within its
    // nine entries.
    if (!CONST_CHECK_INDEX(profession, CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS") ||
        !CONST_CHECK_INDEX(sex, CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES") ||
        !CONST_CHECK_INDEX(page, CONST_COMPOSITE_PAGES, "blitId < CONST_COMPOSITE_PAGES") ||
        !CONST_CHECK_INDEX(component, COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS"))
        return nullptr;
    BlitView view;
    switch (page) {
    case 0: view = s_page0ByProfession[profession]; break;
    case 1: view = s_page1ByProfession[profession][sex]; break;
    case 2: view = View(s_blitsPage2); break;
    // The page check leaves only pages 3 to 5 for this case.
    default: view = View(s_blitsPageEmpty); break;
    }
    *count = view.offsets[component + 1] - view.offsets[component];
    // Not null even when the count is 0, and then it may point past the last rectangle, as for
    // component 7 on page 0. Callers must read no more than the count allows.
    return &view.rects[view.offsets[component]];
}

// The answer for no component is not a valid argument for ConstCompositeGetBlits, which would log
// and refuse it, so callers need to test for it first.
uint32_t ConstCompositeGetComponent(uint32_t type) {
    const uint32_t* component = CONST_TABLE_ROW(s_components, type, "type < arrsize(s_components)");
    return component ? *component : COMPOSITE_COMPONENTS;
}

GrDims ConstCompositeGetDims(uint32_t page) {
    const GrDims* dims = CONST_TABLE_ROW(s_dims, page, "blitId < arrsize(s_dims)");
    return dims ? *dims : GrDims{0, 0};
}

uint32_t ConstCompositeGetFormat(uint32_t page) {
    const uint32_t* format = CONST_TABLE_ROW(s_format, page, "blitId < arrsize(s_format)");
    return format ? *format : GR_FORMATS;
}
