// The standard highlight of the game's lists and menus: a nine-part art 2
// units around a rectangle, one art for hovered, one for selected and one
// for both.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr uint32_t UI_ART_HIGHLIGHT_HOVER = 122679;
constexpr uint32_t UI_ART_HIGHLIGHT_SELECTED = 122681;
constexpr uint32_t UI_ART_HIGHLIGHT_BOTH = 122683;

// Draws into layer of the frame (while it paints that layer); nothing and
// a null model when neither flag is set. out (may be null) gets a model
// handle of the caller's own.
void UiArtDrawHighlight(FrameId frameId, const FrameRect& rect, uint32_t layer, bool selected, bool hovered,
                        HGrModel* out);
