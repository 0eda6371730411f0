/*
 * Picks one of three arts from the selected and hovered flags and draws it as tiled content around
 * a rectangle grown by 2 on each side.
 */
#include "ui/controls/uiarthighlight.h"

#include "ui/controls/uiclassart.h"

namespace {

constexpr float HIGHLIGHT_OUTSET = 2;
constexpr float HIGHLIGHT_CORNER = 16;
constexpr GrDims HIGHLIGHT_ART_DIMS{64, 64};
constexpr uint32_t HIGHLIGHT_TEX_OP = 7;

}  // namespace

void UiArtDrawHighlight(FrameId frameId, const FrameRect& rect, uint32_t layer, bool selected, bool hovered,
                        HGrModel* out) {
    // Cleared first, so each early return leaves the caller a null model.
    if (out)
        *out = nullptr;
    if (!selected && !hovered)
        return;
    const uint32_t art = selected && hovered ? UI_ART_HIGHLIGHT_BOTH
                         : selected          ? UI_ART_HIGHLIGHT_SELECTED
                                             : UI_ART_HIGHLIGHT_HOVER;
    const FrameRect around{rect.left - HIGHLIGHT_OUTSET, rect.bottom - HIGHLIGHT_OUTSET, rect.right + HIGHLIGHT_OUTSET,
                           rect.top + HIGHLIGHT_OUTSET};
    // The test applies to the grown rectangle: an empty one still gets a 4 x 4 highlight, while a
    // width of -4 or less, or a NaN, draws nothing.
    if (!(around.right > around.left) || !(around.top > around.bottom))
        return;
    const FrameRect corners{HIGHLIGHT_CORNER, HIGHLIGHT_CORNER, HIGHLIGHT_CORNER, HIGHLIGHT_CORNER};
    FrameSetContentArtTiled(frameId, &around, &corners, UiArtName(art), HIGHLIGHT_ART_DIMS, HIGHLIGHT_TEX_OP, 0, layer,
                            out);
}
