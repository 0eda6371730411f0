// Float rectangles {x0, y0, x1, y1}: x0 and y0 the low edges. World
// rectangles of the map and UI rectangles (y upward) both use this form.
#pragma once

struct CRect {
    float x0, y0, x1, y1;
};

// No edge lies beyond its opposite one (a rectangle of zero width or height
// is valid). False when an edge is NaN.
inline bool MathRectIsValid(const CRect& rect) { return rect.x0 <= rect.x1 && rect.y0 <= rect.y1; }

// Covers no area: zero width or height, or inverted. True when an edge is
// NaN.
inline bool MathRectIsEmpty(const CRect& rect) { return !(rect.x0 < rect.x1 && rect.y0 < rect.y1); }
