// The layout of the composite character texture: its pages, their formats,
// which rectangles each component paints per profession and sex, and which
// component each item type dresses.
#pragma once

#include "engine/gr/gr.h"
#include "game/const/table.h"

#include <cstdint>

// The model engine's blit texture slots (MODEL_NUM_TEX_BLITIDS).
constexpr uint32_t CONST_COMPOSITE_PAGES = 6;   // texture pages
constexpr uint32_t COMPOSITE_COMPONENTS = 8;
constexpr uint32_t CONST_COMPOSITE_ITEM_TYPES = 20;

// In page pixels.
struct ConstBlitRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The rectangles a component paints on a page for a profession and sex, in
// order, and their number in *count (0: it paints nothing there); null with
// a count of 0 for arguments out of range.
const ConstBlitRect* ConstCompositeGetBlits(uint32_t profession, uint32_t sex, uint32_t page, uint32_t component,
                                            uint32_t* count);
// The component an item type dresses; COMPOSITE_COMPONENTS for none and out
// of range.
uint32_t ConstCompositeGetComponent(uint32_t type);
// A page's size in pixels ({0, 0} for the pages without one and out of
// range) and texture format (GR_FORMATS for none and out of range).
GrDims ConstCompositeGetDims(uint32_t page);
uint32_t ConstCompositeGetFormat(uint32_t page);
