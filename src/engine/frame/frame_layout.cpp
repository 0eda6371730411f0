// The layout queue and pass, and the frame's child layout nodes.
//
// Placement edits only queue a frame; once per rendered frame the pass
// computes the queued frames' rects, tells them of size and position
// changes and queues the children whose space changed.
#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "engine/frame/frame_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// An intrusive list: the link lives in each frame's rect part, so a frame must leave the list
// before its record goes. FrameLayoutOnDestroying and FrameLayoutDestroy both unlink it.
TList<FrameRectPart> s_queue{&FrameRectPart::m_queueLink};
// Set once a pass stopped at its bound; cleared by a pass that empties the
// queue, so a loop is logged once and not every frame.
bool s_loopLogged = false;

// The four side flags (above, right of, left of, below) put a child outside its sibling's edge,
// while the alignment flags line it up with an edge or the middle. Coordinates grow upward, so
// above means a larger y.
constexpr uint32_t NODE_ABOVE = 0x1;
constexpr uint32_t NODE_RIGHT_OF = 0x2;
constexpr uint32_t NODE_LEFT_OF = 0x4;
constexpr uint32_t NODE_BELOW = 0x8;
constexpr uint32_t NODE_CELL_GROUP = 0x10;
constexpr uint32_t NODE_GAP = 0x20;
constexpr uint32_t NODE_BOTTOM = 0x40;
constexpr uint32_t NODE_CENTRE = 0x80;
constexpr uint32_t NODE_LEFT = 0x100;
constexpr uint32_t NODE_RIGHT = 0x200;
constexpr uint32_t NODE_TOP = 0x400;
// The position comes from a cell of the whole area and not from the sibling's rect. A sibling
// named as well still counts for the size limits and for measuring.
constexpr uint32_t NODE_PARENT = 0x800;
constexpr uint32_t NODE_FILL_WIDTH = 0x10000;
constexpr uint32_t NODE_FILL_HEIGHT = 0x20000;
constexpr uint32_t NODE_MEASURE_NO_HEIGHT = 0x40000;
constexpr uint32_t NODE_MEASURE_NO_WIDTH = 0x80000;
constexpr uint32_t NODE_MATCH = 0x100000;
constexpr uint32_t NODE_NO_LARGER = 0x200000;
constexpr uint32_t NODE_NO_SMALLER = 0x400000;
// With the minimum flag also set, the maximum is read from value2 and the minimum from value1.
// Alone, either one uses value1.
constexpr uint32_t NODE_MAXIMUM = 0x800000;
constexpr uint32_t NODE_MINIMUM = 0x1000000;
constexpr uint32_t NODE_OFFSET = 0x2000000;
constexpr uint32_t NODE_HIDDEN_NO_SPACE = 0x4000000;
constexpr uint32_t NODE_ACROSS_X = NODE_RIGHT_OF | NODE_LEFT_OF;
constexpr uint32_t NODE_ACROSS_Y = NODE_ABOVE | NODE_BELOW;

// No part watches the layout's own state bits: the pass sets and clears
// them directly, and no handler runs for them.
static_assert(!((FRAME_STATE_LAID_OUT | FRAME_STATE_LAYOUT_DIRTY) & FRAME_STATE_OBSERVED));

bool IsTopLevel(const Frame* frame) { return frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY); }

// The pass compares three rects of every frame: kept inline.
[[gnu::always_inline]] inline bool Near(float a, float b) { return std::fabs(a - b) < 0.1f; }
// The comparison is always with the stored rect, and a near match is not stored. Small drifts
// therefore add up and are noticed once an edge has moved by about 0.1 in total.
[[gnu::always_inline]] inline bool SameRect(const FrameRect& a, const FrameRect& b) {
    return Near(a.left, b.left) && Near(a.bottom, b.bottom) && Near(a.right, b.right) && Near(a.top, b.top);
}
[[gnu::always_inline]] inline bool SameSize(const FrameRect& a, const FrameRect& b) {
    return Near(FrameRectWidth(a), FrameRectWidth(b)) && Near(FrameRectHeight(a), FrameRectHeight(b));
}

// Outward to whole pixels.
FrameRect SnapOutward(FrameRect r) {
    // The 0.01 pixel of slack stops rounding noise from costing a whole pixel. At scale 1 a left
    // edge of 2.995 gives 3, not 2, while 2.5 still goes out to 2.
    float s = FrameGetPixelScale();
    return {MathFloor(r.left / s + 0.01f) * s, MathFloor(r.bottom / s + 0.01f) * s, MathCeil(r.right / s - 0.01f) * s,
            MathCeil(r.top / s - 0.01f) * s};
}

// The pass snaps a parent's clip once for each of its children, one after
// the other: the last answer is kept for the same clip and scale.
struct SnapMemo {
    bool valid = false;
    float scale = 0;
    FrameRect clip{}, snapped{};
};
SnapMemo s_snapMemo;

FrameRect SnapOutwardOfClip(const FrameRect& clip) {
    SnapMemo& m = s_snapMemo;
    const float scale = FrameGetPixelScale();
    // Compared bit for bit: the same bits give the same answer.
    if (!m.valid || std::memcmp(&clip, &m.clip, sizeof clip) != 0 || std::memcmp(&scale, &m.scale, sizeof scale) != 0)
        m = {true, scale, clip, SnapOutward(clip)};
    return m.snapped;
}

FrameRect Screen() {
    FrameRect r{};
    FrameRectScreen(&r.right, &r.top);
    return r;
}

// Queueing only links the children and runs no handler, so the child list cannot change during
// this walk.
void QueueChildren(Frame* frame) {
    for (FrameRelation* child = frame->relation.m_childList.Head(); child; child = frame->relation.m_childList.Next(child))
        if (child->m_frame)
            FrameLayoutQueue(child->m_frame);
}

// Stores the new outer rect and derives the client and clip rects; tells
// the frame of size and position changes. False when the frame is gone.
bool ApplyRect(Frame* frame, FrameRect r) {
    ASSERT_MSG(r.left <= r.right && r.bottom <= r.top, "MathRectIsValid(rect)");
    FrameId id = frame->msg.m_id;
    Frame* parent = FrameGetParentRecord(frame);
    // Only popups and frames placed in the screen itself read it.
    const bool inScreen = !parent || IsTopLevel(frame);
    FrameRect screen = (frame->styles & FRAME_STYLE_POPUP) || inScreen ? Screen() : FrameRect{};
    if (frame->styles & FRAME_STYLE_POPUP) {
        // A popup is first shifted back onto the screen, then cut to it. On a screen 800 wide,
        // 750..850 moves by -50 to 700..800. One that spans -10..850 moves by 10 and is cut to
        // 0..800.
        float dx = r.left < 0 ? -r.left : r.right > screen.right ? screen.right - r.right : 0;
        float dy = r.bottom < 0 ? -r.bottom : r.top > screen.top ? screen.top - r.top : 0;
        r = {std::max(r.left + dx, 0.0f), std::max(r.bottom + dy, 0.0f), std::min(r.right + dx, screen.right),
             std::min(r.top + dy, screen.top)};
    }
    FrameRectPart& part = frame->rect;
    // Both answers must be taken before part.outer is overwritten; the invalidation and the moved
    // message further down rely on them.
    bool outerChanged = !SameRect(r, part.outer);
    bool outerSizeChanged = outerChanged && !SameSize(r, part.outer);
    if (outerChanged) {
        part.outer = r;
        FrameHitIndexInvalidate();
    }

    FrameRect bounds = inScreen ? screen : SnapOutwardOfClip(parent->rect.clip);
    // An empty overlap counts as clipped, and because of >= so does a frame of zero width or
    // height. The parent's clip is snapped outward first, so a frame that shows in just part of a
    // pixel stays unclipped.
    bool clipped = std::max(r.left, bounds.left) >= std::min(r.right, bounds.right) ||
                   std::max(r.bottom, bounds.bottom) >= std::min(r.top, bounds.top);
    if (clipped != bool(frame->state & FRAME_STATE_CLIPPED)) {
        // Hiding takes the focus away, and the focus handler may end the frame.
        FrameStateChange(frame, 0, 0, FRAME_STATE_CLIPPED);
        if (FrameIdLookup(id) != frame)
            return false;
    }

    // The margins start at zero, so a frame that fills in nothing keeps a client rect equal to its
    // outer rect.
    FrameRect m{};
    FrameSendInternal(frame, FRAME_MSG_GET_MARGINS, nullptr, &m);
    if (FrameIdLookup(id) != frame)
        return false;
    FrameRect client{r.left + m.left, r.bottom + m.bottom, r.right - m.right, r.top - m.top};
    // Margins wider than the frame would turn the client rect inside out. For a frame 0..10 with
    // margins 8 and 6, left 8 and right 4 collapse to an empty width at 4.
    client.left = std::min(client.left, client.right);
    client.bottom = std::min(client.bottom, client.top);
    bool clientChanged = !SameRect(client, part.client);
    bool clientSizeChanged = false;
    if (clientChanged) {
        clientSizeChanged = !SameSize(client, part.client);
        part.client = client;
    }

    FrameRect clip;
    if (!parent) {
        // An ordinary child takes over its parent's clip unchanged, and a top-level one starts
        // again from the screen. Only view frames and those with the child offset state narrow the
        // clip to their own client rect.
        clip = screen;
    } else if (!(frame->styles & FRAME_STYLE_VIEW) && !(frame->state & FRAME_STATE_CHILD_OFFSET)) {
        clip = IsTopLevel(frame) ? screen : parent->rect.clip;
    } else {
        const FrameRect& p = parent->rect.clip;
        clip = {std::max(client.left, p.left), std::max(client.bottom, p.bottom), std::min(client.right, p.right),
                std::min(client.top, p.top)};
    }
    // Two rects that do not meet give a negative extent; this turns it into an empty clip that
    // children can intersect with again.
    clip.left = std::min(clip.left, clip.right);
    clip.bottom = std::min(clip.bottom, clip.top);
    bool clipChanged = !SameRect(clip, part.clip);
    if (clipChanged) {
        part.clip = clip;
        FrameHitIndexInvalidate();
    }

    FrameContentInvalidateElement(frame, outerSizeChanged ? 0 : 1, 0);
    // Elements 0 and 2 invalidate the same layers: after 0, 2 would change nothing.
    if (clientSizeChanged) {
        if (!outerSizeChanged)
            FrameContentInvalidateElement(frame, 2, 0);
    } else if (clientChanged || clipChanged) {
        FrameContentInvalidateElement(frame, 3, 0);
    }
    // The children's rects and clips derive from these two, so they are queued here, before the
    // size handler below gets a chance to end the frame.
    if (clientChanged || clipChanged)
        QueueChildren(frame);
    // The dirty bit forces a size message even when the client size is unchanged, which is how
    // FrameInvalidateLayout reaches the frame. It is cleared before the send so that a handler can
    // set it again for another round.
    if (clientSizeChanged || (frame->state & FRAME_STATE_LAYOUT_DIRTY)) {
        frame->state &= ~FRAME_STATE_LAYOUT_DIRTY;
        // The last member is the outer rect seen from the client's lower left corner. With an
        // outer left of 10 and a client left of 12 it starts at -2.
        FrameMsgSize size{FrameRectWidth(client), FrameRectHeight(client),
                          {r.left - client.left, r.bottom - client.bottom, r.right - client.left, r.top - client.bottom}};
        FrameSendInternal(frame, FRAME_MSG_SIZE, &size, nullptr);
        if (FrameIdLookup(id) != frame)
            return false;
    }
    // The size handler has run since the parent was first read, so it is looked up again.
    parent = FrameGetParentRecord(frame);
    // A frame not yet marked laid out gets the message even if its rect equals the stored one. The
    // caller sets that mark only after this function and the frame's nodes are done.
    if (parent && (outerChanged || !(frame->state & FRAME_STATE_LAID_OUT))) {
        const FrameRect& pc = parent->rect.client;
        FrameMsgMoved moved{part.outer.left - pc.left,      part.outer.bottom - pc.bottom,
                            FrameRectWidth(part.outer),     FrameRectHeight(part.outer),
                            FrameRectWidth(pc),             FrameRectHeight(pc)};
        FrameSendInternal(frame, FRAME_MSG_MOVED, &moved, nullptr);
        if (FrameIdLookup(id) != frame)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Child layout nodes

// The height of text style 0 keeps attached children apart where a node asks
// for a gap.
float TextGap() { return FrameTextStyleHeight(0); }

// Cells: 0 bottom centre, 1 bottom left, 2 bottom right, 3 centre, 4 middle
// left, 5 middle right, 6 top centre, 7 top left, 8 top right.
uint32_t CellOf(uint32_t flags) {
    // Bottom wins over top and left over right, and an axis without a flag falls in the middle.
    // Top with right gives 2 * 3 + 2 = 8; no flags at all give 3, the centre.
    uint32_t row = flags & NODE_BOTTOM ? 0 : flags & NODE_TOP ? 2 : 1;
    uint32_t column = flags & NODE_LEFT ? 1 : flags & NODE_RIGHT ? 2 : 0;
    return row * 3 + column;
}
bool IsCentreColumn(uint32_t cell) { return cell % 3 == 0; }
bool IsMiddleRow(uint32_t cell) { return cell / 3 == 1; }

// Working state of one run over a frame's nodes, for placing or for measuring. The five arrays run
// in parallel: entry i of each describes the same placed node, so they must grow together. The
// cells collect the area taken up by the nodes assigned to them.
struct LayoutState {
    float aw = 0, ah = 0;
    FrameRect cells[9];
    bool used[9] = {};
    TArray<uint32_t> cellFlags{64};
    TArray<uint32_t> codes{64};
    TArray<FrameRect> rects{16};
    TArray<int32_t> siblings{64};   // for measuring: each node's sibling, -1 none
    TArray<uint32_t> nodes{64};     // for measuring: each placed entry's node index
    uint32_t current = 0;

    LayoutState(float width, float height) : aw(width), ah(height) {
        // Each cell starts as an empty rect at its own anchor, so growing it with min and max
        // always keeps the anchor inside. In an area 200 wide the right cells start at x = 200 and
        // the centre ones at 100.
        for (uint32_t cell = 0; cell < 9; ++cell) {
            float x = cell % 3 == 0 ? width / 2 : cell % 3 == 1 ? 0 : width;
            float y = cell / 3 == 0 ? 0 : cell / 3 == 1 ? height / 2 : height;
            cells[cell] = {x, y, x, y};
        }
    }
    float CellWidth(uint32_t cell) const {
        const FrameRect& r = cells[cell];
        if (!IsCentreColumn(cell))
            return r.right - r.left;
        // Centred content needs the same room on both sides, so the longer reach counts twice. In
        // an area 200 wide, content at 90..130 reaches 30 to the right and 10 to the left, which
        // gives 60.
        return 2 * std::max(r.right - aw / 2, aw / 2 - r.left);
    }
    float CellHeight(uint32_t cell) const {
        const FrameRect& r = cells[cell];
        if (!IsMiddleRow(cell))
            return r.top - r.bottom;
        return 2 * std::max(r.top - ah / 2, ah / 2 - r.bottom);
    }
};

// Works out one child's size, then its position, and records both for later nodes to attach to.
// With place false no child is moved or resized. A missing child is still recorded, with zero
// size, so that nodes naming it keep an anchor.
void PlaceNode(Frame* frame, const FrameLayoutNode& node, LayoutState* s, bool place) {
    const uint32_t f = node.flags;
    FrameId childId = FrameGetChild(frame->msg.m_id, int32_t(node.childCode));
    Frame* child = childId ? FrameIdLookup(childId) : nullptr;
    // Top-level children do not add to the size their parent asks for. They leave no entry, so
    // entry numbers and node numbers can differ when measuring.
    if (!place && child && IsTopLevel(child))
        return;
    FramePoint o = f & NODE_OFFSET ? FramePoint{node.value1[0], node.value1[1]} : FramePoint{0, 0};
    float g = f & NODE_GAP ? TextGap() : 0;

    int32_t sibling = -1;
    // Searched from the newest entry back: a key of all ones takes the node placed just before,
    // and among equal codes the latest wins. A node can only attach to one that comes earlier in
    // the list.
    for (int32_t i = int32_t(s->codes.Count()) - 1; i >= 0; --i)
        if (node.siblingKey == 0xFFFFFFFFu || s->codes[uint32_t(i)] == node.siblingKey) {
            sibling = i;
            break;
        }
    FrameRect b{};
    if (sibling >= 0) {
        b = s->rects[uint32_t(sibling)];
        // Moves the edge that matters out to that of the sibling's whole cell. If the sibling ends
        // at 50 but its cell reaches 80, a node to the right starts from 80 and clears the group.
        if (f & NODE_CELL_GROUP) {
            const FrameRect& group = s->cells[CellOf(s->cellFlags[uint32_t(sibling)])];
            if (f & NODE_RIGHT_OF)
                b.right = group.right;
            else if (f & NODE_LEFT_OF)
                b.left = group.left;
            else if (f & NODE_ABOVE)
                b.top = group.top;
            else if (f & NODE_BELOW)
                b.bottom = group.bottom;
        }
    }
    float bw = FrameRectWidth(b), bh = FrameRectHeight(b);
    float w = 0, h = 0;
    // A child that is absent, or hidden with the no-space flag, skips all sizing and keeps zero
    // width and height.
    if (child && (FrameIsVisible(childId) || !(f & NODE_HIDDEN_NO_SPACE))) {
        // value1 is a fixed size only when no other flag claims it. A zero in it leaves that axis
        // to be measured.
        if (!(f & (NODE_MAXIMUM | NODE_MINIMUM | NODE_OFFSET))) {
            w = node.value1[0];
            h = node.value1[1];
        }
        float aw, ah;
        if (IsTopLevel(child)) {
            aw = ah = 1;
        } else if (f & NODE_PARENT) {
            aw = s->aw;
            ah = s->ah;
        } else {
            float cx = (b.left + b.right) / 2, cy = (b.bottom + b.top) / 2;
            // The room left in the chosen direction. In an area 200 wide, right of a sibling
            // ending at 80 with a gap of 5, 115 remain. Centred on x = 60 the child may take 2 *
            // min(60, 140) = 120 before it meets an edge.
            aw = f & NODE_RIGHT_OF ? s->aw - b.right - o.x - g
               : f & NODE_LEFT_OF  ? o.x + b.left - g
               : f & NODE_LEFT     ? s->aw - b.left - o.x
               : f & NODE_CENTRE   ? 2 * std::min(o.x + cx, s->aw - cx - o.x)
               : f & NODE_RIGHT    ? o.x + b.right
                                   : s->aw;
            ah = f & NODE_ABOVE  ? s->ah - b.top - o.y - g
               : f & NODE_BELOW  ? o.y + b.bottom - g
               : f & NODE_BOTTOM ? s->ah - b.bottom - o.y
               : f & NODE_CENTRE ? 2 * std::min(o.y + cy, s->ah - cy - o.y)
               : f & NODE_TOP    ? o.y + b.top
                                 : s->ah;
        }
        aw = std::min(aw, s->aw);
        ah = std::min(ah, s->ah);
        // Filling applies only when placing. While measuring, the child reports its own size,
        // otherwise the parent would always ask for everything it was offered.
        if (place && (f & NODE_FILL_WIDTH))
            w = aw;
        if (place && (f & NODE_FILL_HEIGHT))
            h = ah;
        if (f & NODE_MAXIMUM) {
            const float* most = f & NODE_MINIMUM ? node.value2 : node.value1;
            // Zero means no limit on that axis.
            if (most[0] != 0)
                aw = std::min(aw, most[0]);
            if (most[1] != 0)
                ah = std::min(ah, most[1]);
        }
        // For a child beside its sibling the limit is on height, for one above or below it on
        // width. The same split holds for the no-smaller and match flags.
        if (f & NODE_NO_LARGER) {
            if (f & NODE_ACROSS_X)
                ah = std::min(ah, bh);
            else if (f & NODE_ACROSS_Y)
                aw = std::min(aw, bw);
        }
        // Applied after the maximum, so the minimum wins if they conflict: a maximum of 50 and a
        // minimum of 80 offer 80.
        if (f & NODE_MINIMUM) {
            aw = std::max(aw, node.value1[0]);
            ah = std::max(ah, node.value1[1]);
        }
        if (f & NODE_NO_SMALLER) {
            if (f & NODE_ACROSS_X)
                ah = std::max(ah, bh);
            else if (f & NODE_ACROSS_Y)
                aw = std::max(aw, bw);
        }
        if (f & NODE_MATCH) {
            if (f & NODE_ACROSS_X)
                h = bh;
            else if (f & NODE_ACROSS_Y)
                w = bw;
        }
        // Only an axis still at zero is measured, and the known one is passed as its limit. With a
        // width of 120 and no height, the child is measured within 120 by ah and only the height
        // is taken.
        if (w == 0 || h == 0) {
            FrameSize measured{};
            FrameMeasure(&measured, childId, {w != 0 ? w : aw, h != 0 ? h : ah});
            if (w == 0)
                w = measured.width;
            if (h == 0)
                h = measured.height;
            // Measuring can run code that ends the child, so the pointer is fetched again. If it
            // is null, the entry is still recorded but nothing is placed.
            child = FrameIdLookup(childId);
            // Its later size changes lay out this frame again.
            if (child)
                child->styles |= FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_SIZE_TO_PARENT;
        }
        // The limits above shaped only the space offered; the child may have answered with less,
        // so the lower bounds are applied to the size itself.
        if (f & NODE_MINIMUM) {
            w = std::max(w, node.value1[0]);
            h = std::max(h, node.value1[1]);
        }
        if (f & NODE_NO_SMALLER) {
            if (f & NODE_ACROSS_X)
                h = std::max(h, bh);
            else if (f & NODE_ACROSS_Y)
                w = std::max(w, bw);
        }
        // Leaves the child out of the parent's wanted size on this axis, though it still gets its
        // real size when placed.
        if (!place && (f & NODE_MEASURE_NO_WIDTH))
            w = 0;
        if (!place && (f & NODE_MEASURE_NO_HEIGHT))
            h = 0;
        // The room can come out negative, for instance when the sibling ends past the area, and a
        // filled size would take that over.
        w = std::max(w, 0.0f);
        h = std::max(h, 0.0f);
    }

    // A node without the parent flag joins its sibling's cell, so a whole chain hung off one
    // top-left node grows the top-left cell. With neither, zero selects the centre cell.
    uint32_t k = f & NODE_PARENT ? f : sibling >= 0 ? s->cellFlags[uint32_t(sibling)] : 0;
    float x, y;
    auto byCellX = [&] { return k & NODE_LEFT ? 0 : k & NODE_RIGHT ? s->aw - w : (s->aw - w) / 2; };
    auto byCellY = [&] { return k & NODE_BOTTOM ? 0 : k & NODE_TOP ? s->ah - h : (s->ah - h) / 2; };
    if (f & NODE_PARENT) {
        x = byCellX();
        y = byCellY();
    } else {
        // The order decides between flags: a side beats an alignment, and left beats centre. An
        // axis with no flag of its own falls back to the cell, so a node that is only right of its
        // sibling gets its y from the cell's row.
        x = f & NODE_RIGHT_OF ? g + b.right
          : f & NODE_LEFT_OF  ? b.left - w - g
          : f & NODE_LEFT     ? b.left
          : f & NODE_CENTRE   ? (b.left + b.right) / 2 - w / 2
          : f & NODE_RIGHT    ? b.right - w
                              : byCellX();
        y = f & NODE_ABOVE  ? g + b.top
          : f & NODE_BELOW  ? b.bottom - h - g
          : f & NODE_BOTTOM ? b.bottom
          : f & NODE_CENTRE ? (b.bottom + b.top) / 2 - h / 2
          : f & NODE_TOP    ? b.top - h
                            : byCellY();
    }
    x += o.x;
    y += o.y;
    // Keeps the child inside the area, except for popups, which ApplyRect fits to the screen. The
    // bound at 0 comes last, so a child 120 wide in an area of 100 starts at 0 and runs over the
    // far edge.
    if (!child || !(child->styles & FRAME_STYLE_POPUP)) {
        x = std::max(std::min(x, s->aw - w), 0.0f);
        y = std::max(std::min(y, s->ah - h), 0.0f);
    }
    uint32_t cell = CellOf(k);
    FrameRect& grown = s->cells[cell];
    grown = {std::min(grown.left, x), std::min(grown.bottom, y), std::max(grown.right, x + w),
             std::max(grown.top, y + h)};
    s->used[cell] = true;
    s->codes.Add(node.childCode);
    s->cellFlags.Add(k);
    s->rects.Add({x, y, x + w, y + h});
    s->siblings.Add(sibling);
    s->nodes.Add(s->current);
    if (place && child) {
        FrameSetPos(childId, {x, y});
        FrameSetSize(childId, {w, h});
    }
}

// Runs every node; false when the frame vanished meanwhile.
bool RunNodes(Frame* frame, LayoutState* s, bool place) {
    FrameId id = frame->msg.m_id;
    for (uint32_t i = 0; i < frame->layout.m_nodes.Count(); ++i) {
        // Taken by copy, and the count is read afresh each turn, because placing a node can run
        // handlers that change the node array or end the frame.
        FrameLayoutNode node = frame->layout.m_nodes[i];
        s->current = i;
        PlaceNode(frame, node, s, place);
        if (FrameIdLookup(id) != frame)
            return false;
    }
    return true;
}

// One line of three cells (low side, centre, high side) across an axis.
float LineExtent(const LayoutState& s, const uint32_t cells[3], bool horizontal, float gap) {
    auto extent = [&](uint32_t cell) { return horizontal ? s.CellWidth(cell) : s.CellHeight(cell); };
    uint32_t n = uint32_t(s.used[cells[0]]) + uint32_t(s.used[cells[2]]);
    float line;
    // An empty line returns before the gaps are counted; n - 1 is unsigned and would wrap at zero.
    if (!s.used[cells[1]]) {
        if (!n)
            return 0;
        line = (s.used[cells[0]] ? extent(cells[0]) : 0) + (s.used[cells[2]] ? extent(cells[2]) : 0);
    } else {
        float side = std::max(s.used[cells[0]] ? extent(cells[0]) : 0, s.used[cells[2]] ? extent(cells[2]) : 0);
        line = extent(cells[1]) + 2 * side;
        ++n;
    }
    return line + float(n - 1) * gap;
}

// Nodes placed against a sibling from the parent's edge need room for both.
float BesideExtent(float own, float sibling, bool ownCentred, bool siblingCentred, float gap) {
    if (ownCentred)
        return 2 * (sibling + gap) + own;
    if (siblingCentred)
        return 2 * (own + gap) + sibling;
    return gap + sibling + own;
}

}  // namespace

void FrameLayoutInit(Frame*) {}

void FrameLayoutDestroy(Frame* frame) {
    frame->rect.m_queueLink.Unlink();
    TArray<FrameLayoutNode>& nodes = frame->layout.m_nodes;
    while (nodes.Count())
        nodes.SetCount(nodes.Count() - 1);   // last first
    nodes.Free();
}

void FrameLayoutQueue(Frame* frame) { s_queue.Link(&frame->rect, LIST_LINK_BEFORE); }

void FrameLayoutOnCreated(Frame* frame) {
    Frame* parent = FrameGetParentRecord(frame);
    if (!parent)
        return;
    // The id is kept because the size invalidation can run handlers that end the parent; the
    // pointer is used again only if the id still leads to it.
    FrameId parentId = parent->msg.m_id;
    if (frame->styles & FRAME_STYLE_SIZE_TO_PARENT)
        FrameInvalidateSize(parentId);
    if ((frame->styles & FRAME_STYLE_RELAYOUT_PARENT) && FrameIdLookup(parentId) == parent)
        FrameInvalidateLayout(parentId);
}

void FrameLayoutOnDestroying(Frame* frame) {
    Frame* parent = FrameGetParentRecord(frame);
    // A parent that is itself being destroyed needs no new layout.
    if (parent && !(parent->state & FRAME_STATE_DESTROYING)) {
        FrameId parentId = parent->msg.m_id;
        if (frame->styles & FRAME_STYLE_SIZE_TO_PARENT)
            FrameInvalidateSize(parentId);
        if ((frame->styles & FRAME_STYLE_RELAYOUT_PARENT) && FrameIdLookup(parentId) == parent)
            FrameInvalidateLayout(parentId);
    }
    // Comes last, since the invalidations above can run handlers that queue this frame again.
    frame->rect.m_queueLink.Unlink();
}

void FrameInvalidateLayout(FrameId frameId) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    // The dirty bit makes the pass send a size message even if the rect comes out the same.
    FrameStateChange(frame, FRAME_STATE_LAYOUT_DIRTY, 0, 0);
    FrameLayoutQueue(frame);
}

// Climbs first: as long as frames carry the size-to-parent style, their ancestors are handled
// before the frame itself is notified. Each step may run handlers, so both frames are checked by
// id before they are touched again.
void FrameInvalidateSize(FrameId frameId) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    if (Frame* parent = FrameGetParentRecord(frame)) {
        FrameId parentId = parent->msg.m_id;
        if (frame->styles & FRAME_STYLE_SIZE_TO_PARENT)
            FrameInvalidateSize(parentId);
        if ((frame->styles & FRAME_STYLE_RELAYOUT_PARENT) && FrameIdLookup(parentId) == parent) {
            FrameStateChange(parent, FRAME_STATE_LAYOUT_DIRTY, 0, 0);
            FrameLayoutQueue(parent);
        }
        if (FrameIdLookup(frameId) != frame)
            return;
        FrameNotifyInternal(frame, FRAME_NOTIFY_SIZE, 0, nullptr);
        if (FrameIdLookup(frameId) != frame)
            return;
    }
    // Only a placement with a zero width or height puts the frame itself in the queue here; one
    // with both sizes given stays as it is.
    FrameRect placed = FrameRectPlacement(frame);
    if (FrameRectWidth(placed) == 0 || FrameRectHeight(placed) == 0)
        FrameLayoutQueue(frame);
}

// The hit index is invalidated once for the whole tree.

static void InvalidateTree(Frame* frame) {
    // With the mark cleared and the rects zeroed, the next pass sees any non-empty rect as
    // changed, so it tells the frame again and queues its children.
    frame->state &= ~FRAME_STATE_LAID_OUT;
    frame->rect.client = {};
    frame->rect.clip = {};
    frame->rect.outer = {};
    FrameLayoutQueue(frame);
    for (FrameRelation* child = frame->relation.m_childList.Head(); child; child = frame->relation.m_childList.Next(child))
        if (child->m_frame)
            InvalidateTree(child->m_frame);
}

void FrameInvalidateAllRects() {
    if (Frame* root = FrameGetRoot()) {
        FrameHitIndexInvalidate();
        InvalidateTree(root);
    }
}

void FrameUpdateLayout() {
    // A frame is laid out a few times in a pass when its children's sizes
    // feed back into it; far more work than that is a loop of frames that
    // queue each other, which must not hold the game thread.
    const uint32_t bound = 16 * FrameGetLiveCount() + 256;
    uint32_t work = 0;
    while (FrameRectPart* part = s_queue.Head()) {
        if (work++ == bound) {
            if (!s_loopLogged)
                LogMsg(LOG_SEVERITY_WARNING, "Frame: Cyclical layout detected (queued:%u)", uint32_t(work));
            s_loopLogged = true;
            return;   // the rest waits for the next frame
        }
        // Unlinked before any work on it, so that the frame can be queued again while its own
        // handlers run.
        s_queue.UnlinkHead();
        Frame* frame = part->frame;
        Frame* parent = FrameGetParentRecord(frame);
        if (parent && !(parent->state & FRAME_STATE_LAID_OUT))
            continue;   // the parent's own layout queues it again
        FrameId id = frame->msg.m_id;
        FrameRect r;
        // The calculation can fail or end the frame. Either way the entry is dropped, and the
        // frame is not marked as laid out by this turn.
        if (!FrameCalcRect(frame, &r) || FrameIdLookup(id) != frame)
            continue;
        if (!ApplyRect(frame, r))
            continue;
        // The nodes run after ApplyRect because they share out the new client size. Setting the
        // children's position and size queues them for later in this same pass.
        if (frame->layout.m_nodes.Count()) {
            LayoutState state(FrameRectWidth(frame->rect.client), FrameRectHeight(frame->rect.client));
            if (!RunNodes(frame, &state, true))
                continue;
        }
        frame->state |= FRAME_STATE_LAID_OUT;
    }
    s_loopLogged = false;
}

void FrameLayoutAdd(FrameId frameId, int32_t childCode, uint32_t flags, int32_t siblingKey) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    // The first node has no earlier entry to attach to, so it is always placed by the parent's
    // cells.
    if (!frame->layout.m_nodes.Count())
        flags |= NODE_PARENT;
    frame->layout.m_nodes.SetChunk(64);
    frame->layout.m_nodes.Add({uint32_t(childCode), flags, uint32_t(siblingKey), {0, 0}, {0, 0}});
    FrameInvalidateSize(frameId);
    // Invalidating the size can run handlers that end the frame, so it is looked up before it is
    // queued.
    if (Frame* alive = FrameIdLookup(frameId))
        FrameLayoutQueue(alive);
}

void FrameLayoutMeasureNodes(Frame* frame, float width, float height, float* outWidth, float* outHeight) {
    *outWidth = 0;
    *outHeight = 0;
    if (!frame->layout.m_nodes.Count())
        return;
    LayoutState s(width, height);
    // A dry run over the nodes. If the frame ends during it, the outputs stay at zero.
    if (!RunNodes(frame, &s, false))
        return;
    const float gap = TextGap();
    // Each line lists its low, centre and high cell, the order LineExtent expects. The wanted
    // width is that of the widest row, the height that of the tallest column.
    static const uint32_t rows[3][3] = {{1, 0, 2}, {4, 3, 5}, {7, 6, 8}};
    static const uint32_t columns[3][3] = {{1, 4, 7}, {0, 3, 6}, {2, 5, 8}};
    float w = 0, h = 0;
    for (const auto& row : rows)
        w = std::max(w, LineExtent(s, row, true, gap));
    for (const auto& column : columns)
        h = std::max(h, LineExtent(s, column, false, gap));
    // A node placed by the parent's cell may sit in another cell than its sibling, and the line
    // extents do not show that the two must fit side by side. This raises the result where such a
    // pair needs more.
    for (uint32_t i = 0; i < s.codes.Count(); ++i) {
        // Nodes of the parent's cells that also name a sibling.
        const FrameLayoutNode* node = &frame->layout.m_nodes[s.nodes[i]];
        if ( !(node->flags & NODE_PARENT) || !(node->flags & (NODE_ACROSS_X | NODE_ACROSS_Y)))
            continue;
        int32_t sibling = s.siblings[i];
        if (sibling < 0)
            continue;
        uint32_t c = CellOf(s.cellFlags[uint32_t(sibling)]);
        uint32_t d = CellOf(s.cellFlags[i]);
        if (node->flags & NODE_ACROSS_X)
            w = std::max(w, BesideExtent(s.CellWidth(d), s.CellWidth(c), IsCentreColumn(d), IsCentreColumn(c), gap));
        if (node->flags & NODE_ACROSS_Y)
            h = std::max(h, BesideExtent(s.CellHeight(d), s.CellHeight(c), IsMiddleRow(d), IsMiddleRow(c), gap));
    }
    *outWidth = w;
    *outHeight = h;
}
