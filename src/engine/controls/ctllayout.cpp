// Row and column layout: measure and arrange over the preorder node list.
#include "engine/controls/ctllayout.h"

#include "base/rtl/mem/pool.h"
#include "core/error/error.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Ui {

namespace {

using SizeNode = CLayout::SizeNode;

// Lays out child frames in nested rows and columns, kept as one flat list of nodes in preorder
// where a null entry closes each row or column. The Begin, Add and End calls build the list;
// Measure then works sizes out from the leaves up, and Arrange cuts the space for each node out of
// a shrinking rect. Both walks recurse with a shared index, so a call has to leave it just past
// its own subtree. SetFrame must come before Arrange, and before measuring a layout that contains
// frames, since children are looked up through m_frameId.
constexpr float UNBOUNDED = 100000.0f;
// Passed down as the mask, these let a child use up space only along its container: downwards or
// upwards in a column, sideways in a row.
constexpr uint32_t COLUMN_MASK = CLayout::CONSUME_V;
constexpr uint32_t ROW_MASK = CLayout::CONSUME_H;

// Every layout's nodes come from one pool; the layouts live on the UI thread.
TPool s_nodePool;

SizeNode* NewNode() {
    return new (s_nodePool.Alloc(sizeof(SizeNode), "Ui::CLayout::SizeNode")) SizeNode;
}

// The nodes are built in pool memory, so the destructor is run by hand and the memory goes back to
// the pool; a plain delete would not fit.
void FreeNode(SizeNode* node) {
    node->~SizeNode();
    s_nodePool.Free(node);
}

// Turns two placements into flags. Start and fill with consume give LEFT, FILL_V, CONSUME_H and
// CONSUME_V; the walks later keep just the consume bit of the container's direction.
uint32_t PlacementFlags(uint32_t hPlace, uint32_t vPlace, bool consume) {
    // Placements 0 to 3: start, centre, end, fill.
    static constexpr uint32_t H_FLAGS[] = {CLayout::LEFT, CLayout::CENTER, CLayout::RIGHT, CLayout::FILL_H};
    static constexpr uint32_t V_FLAGS[] = {CLayout::TOP, CLayout::CENTER, CLayout::BOTTOM, CLayout::FILL_V};
    ASSERT_MSG(hPlace < 4, "No valid case for switch variable 'hPlace'");
    ASSERT_MSG(vPlace < 4, "No valid case for switch variable 'vPlace'");
    uint32_t flags = H_FLAGS[hPlace] | V_FLAGS[vPlace];
    // A centred node takes no space from one side, so it gets no consume bit on that axis.
    if (consume && hPlace != 1)
        flags |= CLayout::CONSUME_H;
    if (consume && vPlace != 1)
        flags |= CLayout::CONSUME_V;
    return flags;
}

// Requires a placement on both axes, and refuses opposite edges together or a fill together with
// an edge.
void ValidateFlags(uint32_t marginFlags) {
#define LAYOUT_CHECK(cond) ASSERT_MSG(cond, #cond)
    LAYOUT_CHECK(marginFlags & CLayout::HORIZONTAL_MASK);
    LAYOUT_CHECK(marginFlags & CLayout::VERTICAL_MASK);
    ASSERT_MSG(!((marginFlags & CLayout::LEFT) && (marginFlags & CLayout::RIGHT)),
               "!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))");
    ASSERT_MSG(!((marginFlags & CLayout::BOTTOM) && (marginFlags & CLayout::TOP)),
               "!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP)))");
    ASSERT_MSG(!((marginFlags & CLayout::FILL_H) && (marginFlags & (CLayout::LEFT | CLayout::RIGHT))),
               "!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT)))");
    ASSERT_MSG(!((marginFlags & CLayout::FILL_V) && (marginFlags & (CLayout::BOTTOM | CLayout::TOP))),
               "!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP)))");
#undef LAYOUT_CHECK
}

// CENTER is a single bit shared by both axes, and an edge or fill flag overrides it on its own
// axis. LEFT with CENTER is therefore at the left and centred only vertically.
bool CentredH(uint32_t flags) {
    return (flags & CLayout::CENTER) && !(flags & (CLayout::LEFT | CLayout::RIGHT | CLayout::FILL_H));
}
bool CentredV(uint32_t flags) {
    return (flags & CLayout::CENTER) && !(flags & (CLayout::BOTTOM | CLayout::TOP | CLayout::FILL_V));
}

// An empty rect counts as valid; y points up, so bottom is the lower number.
bool RectIsValid(const FrameRect& rect) { return rect.left <= rect.right && rect.bottom <= rect.top; }

// Moves edges inward, never past the opposite one.
void TakeLeft(FrameRect* rect, float amount) { rect->left = std::min(rect->left + amount, rect->right); }
void TakeRight(FrameRect* rect, float amount) { rect->right = std::max(rect->right - amount, rect->left); }
void TakeBottom(FrameRect* rect, float amount) { rect->bottom = std::min(rect->bottom + amount, rect->top); }
void TakeTop(FrameRect* rect, float amount) { rect->top = std::max(rect->top - amount, rect->bottom); }

}  // namespace

// A node has one kind of dims at a time, so a later call replaces the earlier one, bit and values.
// A 0 leaves that axis free: for a maximum it becomes a huge number here, for minimum and fixed
// dims the walks test for it.
void CLayout::SizeNode::SetDims(FramePoint dims, uint32_t dimsType) {
    uint32_t bit = 0;
    switch (dimsType) {
    case DIMS_MAX:
        bit = FLAG_MAX_DIMS;
        if (dims.x == 0)
            dims.x = UNBOUNDED;
        if (dims.y == 0)
            dims.y = UNBOUNDED;
        break;
    case DIMS_MIN:
        bit = FLAG_MIN_DIMS;
        break;
    case DIMS_FIXED:
        bit = FLAG_FIXED_DIMS;
        break;
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'dimsType'");
        return;
    }
    m_dims = dims;
    m_flags = (m_flags & ~FLAG_DIMS_MASK) | bit;
}

void CLayout::SizeNode::SetMargins(const FrameRect& margins) { m_margins = margins; }

void CLayout::SizeNode::SetKeepSpaceWhenHidden(bool keep) {
    m_flags = keep ? m_flags | FLAG_KEEP_SPACE : m_flags & ~FLAG_KEEP_SPACE;
}

CLayout::CLayout() = default;

CLayout::~CLayout() {
    Clear();
    m_nodes.Free();
}

void CLayout::SetFrame(FrameId frameId) { m_frameId = frameId; }

CLayout::SizeNode* CLayout::Append(uint32_t nodeType, uint32_t marginFlags) {
    SizeNode* node = NewNode();
    node->m_nodeType = nodeType;
    node->m_marginFlags = marginFlags;
    // Infinite dims with the maximum flag set by the callers mean no limit: the min() against them
    // changes nothing.
    node->m_dims = {INFINITY, INFINITY};
    m_nodes.Add(node);
    return node;
}

CLayout::SizeNode* CLayout::BeginColumn(uint32_t hPlace, uint32_t vPlace, bool consume) {
    uint32_t flags = PlacementFlags(hPlace, vPlace, consume);
    if (m_nodes.Count() || flags)
        ValidateFlags(flags);
    SizeNode* node = Append(CODE_COLUMN, flags);
    node->m_flags = SizeNode::FLAG_MAX_DIMS;
    return node;
}

CLayout::SizeNode* CLayout::BeginRow(uint32_t hPlace, uint32_t vPlace, bool consume) {
    // A row differs from a column just in its type, so the flags are built and checked in one
    // place.
    SizeNode* node = BeginColumn(hPlace, vPlace, consume);
    node->m_nodeType = CODE_ROW;
    return node;
}

CLayout::SizeNode* CLayout::AddFrame(int32_t childCode, uint32_t hPlace, uint32_t vPlace, bool consume) {
    ASSERT_MSG(m_nodes.Count() != 0, "m_nodes.Count() != 0");
    uint32_t flags = PlacementFlags(hPlace, vPlace, consume);
    ValidateFlags(flags);
    SizeNode* node = Append(CODE_FRAME, flags);
    node->m_childCode = childCode;
    node->m_flags = SizeNode::FLAG_MAX_DIMS;
    return node;
}

CLayout::SizeNode* CLayout::AddSpace(float size, uint32_t hPlace, uint32_t vPlace) {
    ASSERT_MSG(m_nodes.Count() != 0, "m_nodes.Count() != 0");
    uint32_t marginFlags = PlacementFlags(hPlace, vPlace, true);
    ASSERT_MSG(marginFlags, "marginFlags");
    // A space has a single size along its container, so filling has no meaning for it.
    ASSERT_MSG(!(marginFlags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    SizeNode* node = Append(CODE_SPACE, marginFlags);
    node->m_size = size;
    return node;
}

// Closes the innermost open row or column, so each Begin needs one End. A column holding frame a
// and a row with frame b is stored as column, a, row, b, null, null.
void CLayout::End() {
    ASSERT_MSG(m_nodes.Count(), "m_nodes.Count()");
    m_nodes.Add(nullptr);
}

void CLayout::Clear() {
    // The null entries are end markers and own nothing.
    for (SizeNode* node : m_nodes)
        if (node)
            FreeNode(node);
    m_nodes.SetCount(0);
}

// Drops the placement on an axis that is not consumed. A space flagged LEFT and TOP in a column
// keeps just CONSUME_V after the mask, so LEFT goes and its size counts as height.
uint32_t CLayout::FilterMarginFlags(uint32_t marginFlags) const {
    if (!(marginFlags & CONSUME_H))
        marginFlags &= ~HORIZONTAL_MASK;
    if (!(marginFlags & CONSUME_V))
        marginFlags &= ~VERTICAL_MASK;
    return marginFlags;
}

// Rows, columns and spaces are always present. A hidden frame counts only if it keeps its space,
// and a child that does not exist does not count even then.
bool CLayout::IsPresent(const SizeNode* node) const {
    if (node->m_nodeType != CODE_FRAME)
        return true;
    FrameId child = FrameGetChild(m_frameId, node->m_childCode);
    return child && (FrameIsShown(child) || (node->m_flags & SizeNode::FLAG_KEEP_SPACE));
}

// Returns the size of the node with its margins, and moves *index past the node and all below it.
// maxDims is what the container has left; mask names the axis along which it hands out space.
FrameSize CLayout::MeasureNode(uint32_t* index, FrameSize maxDims, uint32_t mask) {
    ASSERT_MSG(*index < m_nodes.Count(), "node == NULL");
    SizeNode* node = m_nodes[(*index)++];
    ASSERT_MSG(node, "node");
    const FrameRect& m = node->m_margins;
    FrameSize avail = maxDims;
    // A maximum includes the margins, as it is applied before they are subtracted: at most 100
    // with margins of 10 and 10 leaves 80 for the content.
    if (node->m_flags & SizeNode::FLAG_MAX_DIMS) {
        avail.width = std::min(avail.width, node->m_dims.x);
        avail.height = std::min(avail.height, node->m_dims.y);
    }
    bool skipQuery = false;
    // One fixed axis limits the query and the other is still measured. With both fixed the answer
    // is known and the child frame is not asked.
    if (node->m_flags & SizeNode::FLAG_FIXED_DIMS) {
        if (node->m_dims.x == 0)
            avail.height = node->m_dims.y;
        else if (node->m_dims.y == 0)
            avail.width = node->m_dims.x;
        else
            skipQuery = true;
    }
    avail.width = std::max(avail.width - (m.left + m.right), 0.0f);
    avail.height = std::max(avail.height - (m.bottom + m.top), 0.0f);

    FrameSize size{0, 0};
    bool sized = true;   // false: a missing or hidden frame
    switch (node->m_nodeType) {
    case CODE_FRAME:
        if (!IsPresent(node))
            sized = false;
        else if (!skipQuery)
            FrameMeasure(&size, FrameGetChild(m_frameId, node->m_childCode), avail);
        break;
    case CODE_SPACE: {
        ASSERT_MSG(!skipQuery, "!skipQuery");
        uint32_t flags = FilterMarginFlags((mask | ~CONSUME_MASK) & node->m_marginFlags);
        // A space has size only along its container; the other axis stays 0.
        if (flags & (LEFT | RIGHT))
            size.width = node->m_size;
        else if (flags & (TOP | BOTTOM))
            size.height = node->m_size;
        break;
    }
    case CODE_ROW:
    case CODE_COLUMN: {
        const bool row = node->m_nodeType == CODE_ROW;
        for (;;) {
            ASSERT_MSG(*index < m_nodes.Count(), "node == NULL");
            SizeNode* child = m_nodes[*index];
            if (!child) {
                ++*index;
                break;
            }
            if (row)
                ASSERT_MSG(child->m_marginFlags & HORIZONTAL_MASK, "node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
            else
                ASSERT_MSG(child->m_marginFlags & VERTICAL_MASK, "node->m_marginFlags.TestBits(VERTICAL_MASK)");
            FrameSize got = MeasureNode(index, avail, row ? ROW_MASK : COLUMN_MASK);
            // Holding the child to what is left keeps avail from going negative, which the asserts
            // below rely on. With 100 available, children wanting 60 and 70 get 60 and 40.
            got.width = std::min(got.width, avail.width);
            got.height = std::min(got.height, avail.height);
            // The children are walked even when the size is fixed, because the index has to get
            // past them.
            if (skipQuery)
                continue;
            const bool consumes = child->m_marginFlags & CONSUME_MASK;
            if (row) {
                // A child that does not consume shares its place with its siblings: it adds
                // nothing along the row and can only raise the height. Columns do the same with
                // the axes swapped.
                if (consumes) {
                    size.width += got.width;
                    avail.width -= got.width;
                    ASSERT_MSG(avail.width >= 0.0f, "localMaxDims.x >= 0.0f");
                }
                size.height = std::max(size.height, got.height);
            } else {
                if (consumes) {
                    size.height += got.height;
                    avail.height -= got.height;
                    ASSERT_MSG(avail.height >= 0.0f, "localMaxDims.y >= 0.0f");
                }
                size.width = std::max(size.width, got.width);
            }
        }
        break;
    }
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'm_nodeType'");
    }

    if (sized) {
        // Fixed dims replace the measured size and minimum dims raise it. The margins come on top
        // of both: a fixed width of 100 with margins of 10 and 10 takes 120.
        if (node->m_flags & SizeNode::FLAG_FIXED_DIMS) {
            if (node->m_dims.x != 0)
                size.width = node->m_dims.x;
            if (node->m_dims.y != 0)
                size.height = node->m_dims.y;
        } else if (node->m_flags & SizeNode::FLAG_MIN_DIMS) {
            if (node->m_dims.x != 0)
                size.width = std::max(size.width, node->m_dims.x);
            if (node->m_dims.y != 0)
                size.height = std::max(size.height, node->m_dims.y);
        }
        size.width += m.left + m.right;
        size.height += m.bottom + m.top;
    }
    // With no room left on an axis the node claims all it was offered. Offered 50 with margins of
    // 30 and 30 it answers 50, not 60.
    if (avail.width == 0)
        size.width = maxDims.width;
    if (avail.height == 0)
        size.height = maxDims.height;
    return size;
}

FrameSize CLayout::Measure(FrameSize maxDims) {
    if (!m_nodes.Count())
        return {0, 0};
    // 0 stands for no limit. It has to be replaced before the walk, where 0 would mean no room.
    if (maxDims.width == 0)
        maxDims.width = UNBOUNDED;
    if (maxDims.height == 0)
        maxDims.height = UNBOUNDED;
    uint32_t index = 0;
    FrameSize size = MeasureNode(&index, maxDims, COLUMN_MASK);
    // The walk must end exactly at the end of the list. A surplus End leaves entries over and
    // trips this check; a lacking one trips the bounds check inside the walk.
    ASSERT_MSG(index == m_nodes.Count(), "index == m_nodes.Count() - 1");
    ASSERT_MSG(m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
    return size;
}

// Places one node and its subtree. On return *rect is the space left for the siblings that follow,
// so the order in which nodes were added decides who takes space first.
void CLayout::ArrangeNode(uint32_t* index, FrameRect* rect, uint32_t mask) {
    ASSERT_MSG(*index < m_nodes.Count(), "node == NULL");
    const uint32_t nodeIndex = *index;
    SizeNode* node = m_nodes[(*index)++];
    ASSERT_MSG(node, "node");
    const FrameRect& m = node->m_margins;
    const uint32_t flags = node->m_marginFlags == CENTER ? CENTER : node->m_marginFlags & (mask | ~CONSUME_MASK);
    FrameSize avail{rect->right - rect->left, rect->top - rect->bottom};
    if (node->m_flags & SizeNode::FLAG_MAX_DIMS) {
        avail.width = std::min(avail.width, node->m_dims.x);
        avail.height = std::min(avail.height, node->m_dims.y);
    }
    const bool present = IsPresent(node);
    // Kept so that margins on an axis the node does not consume can be undone at the end.
    const FrameRect before = *rect;
    if (present) {
        // Takes the margins on the side where the node is anchored, or on both when it is centred
        // or fills. An anchored node's far margin follows after it is placed.
        if ((flags & LEFT) || CentredH(flags) || (flags & FILL_H))
            TakeLeft(rect, m.left);
        if ((flags & RIGHT) || CentredH(flags) || (flags & FILL_H))
            TakeRight(rect, m.right);
        if ((flags & TOP) || CentredV(flags) || (flags & FILL_V))
            TakeTop(rect, m.top);
        if ((flags & BOTTOM) || CentredV(flags) || (flags & FILL_V))
            TakeBottom(rect, m.bottom);
    }

    switch (node->m_nodeType) {
    case CODE_FRAME: {
        if (!present)
            break;
        FrameMarginsParams params;
        const bool fixed = node->m_flags & SizeNode::FLAG_FIXED_DIMS;
        // A fill placement wins over a fixed size on its axis, which is then not passed on.
        if (node->m_dims.x != 0 && !(fixed && (flags & FILL_H))) {
            if (fixed) {
                params.inputMask |= FrameMarginsParams::INPUT_WIDTH;
                params.width = node->m_dims.x;
            } else if (node->m_flags & SizeNode::FLAG_MIN_DIMS) {
                params.inputMask |= FrameMarginsParams::INPUT_WIDTH_MIN;
                params.width = node->m_dims.x;
            } else if (node->m_flags & SizeNode::FLAG_MAX_DIMS) {
                params.inputMask |= FrameMarginsParams::INPUT_WIDTH_MAX;
                // The maximum includes the margins, so they come off here; fixed and minimum sizes
                // are passed as they are, as in MeasureNode.
                params.width = std::max(node->m_dims.x - (m.left + m.right), 0.0f);
            }
        }
        if (node->m_dims.y != 0 && !(fixed && (flags & FILL_V))) {
            if (fixed) {
                params.inputMask |= FrameMarginsParams::INPUT_HEIGHT;
                params.height = node->m_dims.y;
            } else if (node->m_flags & SizeNode::FLAG_MIN_DIMS) {
                params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_MIN;
                params.height = node->m_dims.y;
            } else if (node->m_flags & SizeNode::FLAG_MAX_DIMS) {
                params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_MAX;
                params.height = std::max(node->m_dims.y - (m.bottom + m.top), 0.0f);
            }
        }
        FramePlaceMargins(FrameGetChild(m_frameId, node->m_childCode), flags, rect, &params);
        break;
    }
    case CODE_SPACE:
        FrameMarginsInset(node->m_size, FilterMarginFlags(flags), rect);
        break;
    case CODE_ROW:
    case CODE_COLUMN: {
        const bool row = node->m_nodeType == CODE_ROW;
        // Measuring starts again at this node with an index of its own, since *index must stay on
        // the first child for the loop below. Nested containers are thus measured again at each
        // level.
        uint32_t measureIndex = nodeIndex;
        FrameSize size = MeasureNode(&measureIndex, avail, mask);
        // avail was taken before the margins were cut from *rect, and MeasureNode adds them to its
        // result. They come off here because *rect has already lost those of the anchored side.
        size.width = std::max(size.width - (m.left + m.right), 0.0f);
        size.height = std::max(size.height - (m.bottom + m.top), 0.0f);
        // An axis that fills keeps the whole rect; the others shrink to the measured size.
        FrameRect fixedRect = *rect;
        if (flags & TOP)
            fixedRect.bottom = rect->top - size.height;
        else if (flags & BOTTOM)
            fixedRect.top = rect->bottom + size.height;
        else if (CentredV(flags)) {
            // For a rect from 0 to 100 and a height of 40 this gives 30 to 70.
            fixedRect.bottom = (rect->bottom + rect->top - size.height) * 0.5f;
            fixedRect.top = fixedRect.bottom + size.height;
        }
        if (flags & LEFT)
            fixedRect.right = rect->left + size.width;
        else if (flags & RIGHT)
            fixedRect.left = rect->right - size.width;
        else if (CentredH(flags)) {
            fixedRect.left = (rect->left + rect->right - size.width) * 0.5f;
            fixedRect.right = fixedRect.left + size.width;
        }
        ASSERT_MSG(RectIsValid(fixedRect), "MathRectIsValid(fixedRect)");
        // The children cut their space from this copy; what the container itself takes from *rect
        // is settled below by its size.
        FrameRect inner = fixedRect;
        for (;;) {
            ASSERT_MSG(*index < m_nodes.Count(), "node == NULL");
            SizeNode* child = m_nodes[*index];
            if (!child) {
                ++*index;
                break;
            }
            ASSERT_MSG(!row || (child->m_marginFlags & HORIZONTAL_MASK),
                       "thisNode->m_nodeType != CODE_ROW || IS_TRUE(node->m_marginFlags & HORIZONTAL_MASK)");
            ASSERT_MSG(row || (child->m_marginFlags & VERTICAL_MASK),
                       "thisNode->m_nodeType != CODE_COLUMN || IS_TRUE(node->m_marginFlags & VERTICAL_MASK)");
            ArrangeNode(index, &inner, row ? ROW_MASK : COLUMN_MASK);
        }
        // The mask leaves at most one of the two consume bits. Only an edge placement takes space
        // here, so a filling container leaves *rect as it is for the siblings.
        if (flags & CONSUME_V) {
            if (flags & BOTTOM)
                TakeBottom(rect, size.height);
            else if (flags & TOP)
                TakeTop(rect, size.height);
        } else if (flags & CONSUME_H) {
            if (flags & LEFT)
                TakeLeft(rect, size.width);
            else if (flags & RIGHT)
                TakeRight(rect, size.width);
        }
        break;
    }
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'm_nodeType'");
    }

    if (present) {
        // Takes the margin on the far side. A column of height 20 at the top of a column, with
        // margins of 5 above and 3 below, lowers the top by 5, 20 and 3, which is 28 in all.
        if (flags & CONSUME_H) {
            if (flags & LEFT)
                TakeLeft(rect, m.right);
            else if (flags & RIGHT)
                TakeRight(rect, m.left);
        } else if (m.left != 0 || m.right != 0) {
            // Side margins of a node in a column must not indent the siblings after it, so the old
            // edges come back.
            rect->left = before.left;
            rect->right = before.right;
        }
        if (flags & CONSUME_V) {
            if (flags & TOP)
                TakeTop(rect, m.bottom);
            else if (flags & BOTTOM)
                TakeBottom(rect, m.top);
        } else if (m.bottom != 0 || m.top != 0) {
            rect->bottom = before.bottom;
            rect->top = before.top;
        }
    }
    ASSERT_MSG(RectIsValid(*rect), "MathRectIsValid(localMargins)");
}

void CLayout::Arrange(const FrameRect& rect) {
    ASSERT_MSG(m_frameId, "m_frameId");
    if (!m_nodes.Count())
        return;
    // A copy, as the walk eats into the rect it is given.
    FrameRect remaining = rect;
    uint32_t index = 0;
    // The root is treated as a child of a column, just as in Measure, so both see the same consume
    // bits.
    ArrangeNode(&index, &remaining, COLUMN_MASK);
    ASSERT_MSG(index == m_nodes.Count(), "index == m_nodes.Count() - 1");
    ASSERT_MSG(m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
}

}  // namespace Ui
