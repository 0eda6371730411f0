// Margin placement: children placed one after another in a shrinking
// rectangle, or only measured with the same rules so that a class can first
// learn how much room its children need.
#include "core/error/error.h"
#include "engine/frame/frame_record.h"

#include <algorithm>

namespace {

// The rect worked out for one child, in the same coordinates as the margins. x and y are its left
// and bottom edges.
struct Placed {
    float x, y, width, height;
};

// Picks the size on one axis, with the first match winning: fill, then exact, then at most, then
// at least, then measured. With 30 measured, at most 50 gives 30 and at least 50 gives 50.
float SizeOnAxis(bool fill, float filled, uint32_t mask, uint32_t exact, uint32_t most, uint32_t least, float given,
                 float measured) {
    if (fill)
        return filled;
    if (mask & exact)
        return given;
    if (mask & most)
        return std::min(given, measured);
    if (mask & least)
        return std::max(given, measured);
    return measured;
}

// Works out the child's rect and leaves the margins as they are, so both public functions share it
// and consume the room afterwards. The margins may be empty but not inverted, which Inset and
// Consume keep true for the next child.
Placed Compute(FrameId frameId, uint32_t flags, FrameRect* margins, const FrameMarginsParams& params) {
    ASSERT(frameId);
    ASSERT(margins);
    ASSERT_MSG(margins->left <= margins->right && margins->bottom <= margins->top, "MathRectIsValid(*margins)");
    ASSERT_MSG(params.inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST,
               "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    const uint32_t mask = params.inputMask;
    const float spanX = margins->right - margins->left;
    const float spanY = margins->top - margins->bottom;
    // Only an exact size replaces the room offered to the measurement. An upper or lower bound is
    // applied to the result later, in SizeOnAxis.
    FrameSize available{mask & FrameMarginsParams::INPUT_WIDTH ? params.width : spanX,
                        mask & FrameMarginsParams::INPUT_HEIGHT ? params.height : spanY};
    bool fixedW = (flags & FRAME_MARGINS_FILL_WIDTH) || (mask & FrameMarginsParams::INPUT_WIDTH);
    bool fixedH = (flags & FRAME_MARGINS_FILL_HEIGHT) || (mask & FrameMarginsParams::INPUT_HEIGHT);
    FrameSize measured{};
    // When both sizes are already known, the frame is not measured and the zeros are never used.
    // One open axis is enough to measure, with the known size passed as the room on the other.
    if (!fixedW || !fixedH)
        FrameMeasure(&measured, frameId, available);
    Placed p;
    p.width = SizeOnAxis(flags & FRAME_MARGINS_FILL_WIDTH, spanX, mask, FrameMarginsParams::INPUT_WIDTH,
                         FrameMarginsParams::INPUT_WIDTH_MAX, FrameMarginsParams::INPUT_WIDTH_MIN, params.width,
                         measured.width);
    p.height = SizeOnAxis(flags & FRAME_MARGINS_FILL_HEIGHT, spanY, mask, FrameMarginsParams::INPUT_HEIGHT,
                          FrameMarginsParams::INPUT_HEIGHT_MAX, FrameMarginsParams::INPUT_HEIGHT_MIN, params.height,
                          measured.height);
    // The size has to be known first, because the right and centre cases subtract it. An edge flag
    // wins over the centre flag, which serves both axes: left with centre means at the left and
    // centred vertically.
    if (flags & (FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_LEFT))
        p.x = margins->left;
    else if (flags & FRAME_MARGINS_RIGHT)
        p.x = margins->right - p.width;
    else if (flags & FRAME_MARGINS_CENTER)
        p.x = margins->left + (spanX - p.width) * 0.5f;
    else
        ASSERT_MSG(false, "No horizontal placement flags were specified.");
    if (flags & (FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_BOTTOM))
        p.y = margins->bottom;
    else if (flags & FRAME_MARGINS_TOP)
        p.y = margins->top - p.height;
    else if (flags & FRAME_MARGINS_CENTER)
        p.y = margins->bottom + (spanY - p.height) * 0.5f;
    else
        ASSERT_MSG(false, "No vertical placement flags were specified.");
    return p;
}

// Each edge stops at the opposite one, so the rectangle can become empty but not inverted. The
// edges move in turn, so the later one is held by where the earlier one has gone.
void Inset(float amount, uint32_t edges, FrameRect* margins) {
    if (edges & FRAME_MARGINS_BOTTOM)
        margins->bottom = std::min(margins->bottom + amount, margins->top);
    if (edges & FRAME_MARGINS_LEFT)
        margins->left = std::min(margins->left + amount, margins->right);
    if (edges & FRAME_MARGINS_RIGHT)
        margins->right = std::max(margins->right - amount, margins->left);
    if (edges & FRAME_MARGINS_TOP)
        margins->top = std::max(margins->top - amount, margins->bottom);
}

// Takes the child's room out of the rectangle on the consumed axes. A filled axis has nothing left
// and shrinks to its middle, so 0 to 100 becomes 50 to 50. A child that is just centred has no
// edge to take from, and the rectangle stays as it was.
void Consume(uint32_t flags, const Placed& p, FrameRect* margins) {
    if (flags & FRAME_MARGINS_CONSUME_X) {
        if (flags & FRAME_MARGINS_FILL_WIDTH)
            margins->left = margins->right = (margins->left + margins->right) * 0.5f;
        else
            Inset(p.width, flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT), margins);
    }
    if (flags & FRAME_MARGINS_CONSUME_Y) {
        if (flags & FRAME_MARGINS_FILL_HEIGHT)
            margins->bottom = margins->top = (margins->bottom + margins->top) * 0.5f;
        else
            Inset(p.height, flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP), margins);
    }
}

// Writes the results and leaves the input fields alone, so the same params can serve for the next
// child.
void WriteOut(const Placed& p, FrameMarginsParams* params) {
    if (!params)
        return;
    params->outX = p.x;
    params->outY = p.y;
    params->outWidth = p.width;
    params->outHeight = p.height;
}

}  // namespace

void FramePlaceMargins(FrameId frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params) {
    ASSERT(margins);
    Placed p = Compute(frameId, flags, margins, params ? *params : FrameMarginsParams{});
    // Measuring runs the frame's own message handler, so the frame may be gone by now. Its room is
    // still consumed and reported.
    if (FrameIsValid(frameId))
        FrameSetRect(frameId, {p.x, p.y}, {p.width, p.height});
    Consume(flags, p, margins);
    WriteOut(p, params);
}

void FramePlaceMarginsOccupied(FrameId frameId, uint32_t flags, FrameRect* margins, FrameSize* occupied,
                               FrameMarginsParams* params) {
    ASSERT(margins);
    ASSERT_MSG(occupied, "occupiedDims");
    Placed p = Compute(frameId, flags, margins, params ? *params : FrameMarginsParams{});
    Consume(flags, p, margins);
    WriteOut(p, params);
    // A consumed axis adds the child's full size, even if the rectangle had less left to give. The
    // other axis keeps the largest size so far. The totals build on what the caller passes in, so
    // they have to start from a set value.
    occupied->width = flags & FRAME_MARGINS_CONSUME_X ? occupied->width + p.width : std::max(occupied->width, p.width);
    occupied->height =
        flags & FRAME_MARGINS_CONSUME_Y ? occupied->height + p.height : std::max(occupied->height, p.height);
}

void FrameMarginsInset(float amount, uint32_t marginsFlags, FrameRect* margins) {
    ASSERT(margins);
    ASSERT_MSG(marginsFlags & FRAME_MARGINS_EDGE_FLAGS, "marginsFlags & EDGE_FLAGS");
    Inset(amount, marginsFlags, margins);
}

void FrameMarginsInsetOccupied(float amount, uint32_t marginsFlags, FrameRect* margins, FrameSize* occupied) {
    ASSERT(margins);
    ASSERT_MSG(occupied, "occupiedDims");
    // The spans are read before the inset, and the difference afterwards is what the rectangle
    // lost. That can be less than the amount asked for when an edge was stopped.
    float width = margins->right - margins->left;
    float height = margins->top - margins->bottom;
    FrameMarginsInset(amount, marginsFlags, margins);
    occupied->width += width - (margins->right - margins->left);
    occupied->height += height - (margins->top - margins->bottom);
}
