// Window records and frame placements: the record keeps the anchors in its
// flag bits 1 to 5 and the margins in its own order, beside the visible bit
// and whatever other flag bits a window keeps.
#include "client/pref/pref.h"

#include "core/error/error.h"
#include "engine/frame/frame.h"

namespace {

// Placement anchor bit -> record flag bit, for placement bits 0 to 4.
constexpr uint32_t s_anchorToFlag[5][2] = {
    {FRAME_ANCHOR_FORM, 0x02}, {FRAME_ANCHOR_LEFT, 0x04}, {FRAME_ANCHOR_BOTTOM, 0x20},
    {FRAME_ANCHOR_RIGHT, 0x10}, {FRAME_ANCHOR_TOP, 0x08},
};
constexpr uint32_t ANCHOR_FLAGS = 0x3E;

}  // namespace

void PrefWindowFromPlacement(uint32_t pref, const FramePlacement* placement, PrefWindow* window) {
    ASSERT_MSG(placement, "placement");
    ASSERT_MSG(window, "window");
    PrefGetWindow(pref, window);
    window->flags &= ~ANCHOR_FLAGS;
    for (const auto& pair : s_anchorToFlag)
        if (placement->anchors & pair[0])
            window->flags |= pair[1];
    window->m1 = placement->left;
    window->m4 = placement->bottom;
    window->m3 = placement->right;
    window->m2 = placement->top;
}

void PrefWindowToPlacement(const PrefWindow* window, FramePlacement* placement) {
    ASSERT_MSG(window, "window");
    ASSERT_MSG(placement, "placement");
    *placement = {};
    for (const auto& pair : s_anchorToFlag)
        if (window->flags & pair[1])
            placement->anchors |= pair[0];
    placement->left = window->m1;
    placement->bottom = window->m4;
    placement->right = window->m3;
    placement->top = window->m2;
}
