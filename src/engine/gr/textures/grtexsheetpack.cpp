// The texture sheets' rectangle packer: a binary tree over the sheet that
// splits free space in two, its nodes from a pool.
#include "engine/gr/textures/grtexsheet.h"

#include "core/error/error.h"

#include <algorithm>

namespace {

void CheckGuard(const CIGrRectPacker::Node* node) {
    ASSERT_MSG(node->guardValue == CIGrRectPacker::Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
}

uint32_t Width(const CIGrRectPacker::Node* node) { return node->x1 - node->x0; }
uint32_t Height(const CIGrRectPacker::Node* node) { return node->y1 - node->y0; }

uint32_t Side(const CIGrRectPacker::Node* parent, const CIGrRectPacker::Node* child) {
    return parent->child[0] == child ? 0 : 1;
}

// A child's free sizes as its parent keeps them.
void SetChildSizes(CIGrRectPacker::Node* parent, uint32_t i, uint32_t w, uint32_t h, uint32_t area) {
    parent->childW[i] = w;
    parent->childH[i] = h;
    parent->childArea[i] = area;
}

// The first node of the run through node: up while the parent has nothing
// free on its other side.
CIGrRectPacker::Node* FirstOfRun(CIGrRectPacker::Node* node) {
    for (CIGrRectPacker::Node* parent = node->parent; parent && !parent->childArea[1 - Side(parent, node)];
         parent = node->parent)
        node = parent;
    return node;
}

// Sheets up to this wide keep the index of free leaves (memory in
// proportion to the width).
constexpr uint32_t MAX_INDEXED_WIDTH = 16384;

// A free leaf over (x0, y0)-(x1, y1).
CIGrRectPacker::Node Leaf(CIGrRectPacker::Node* parent, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    CIGrRectPacker::Node node = {};
    node.guardValue = CIGrRectPacker::Node::GUARD_VALUE;
    node.parent = parent;
    node.x0 = x0;
    node.y0 = y0;
    node.x1 = x1;
    node.y1 = y1;
    node.freeW = x1 - x0;
    node.freeH = y1 - y0;
    node.freeArea = node.freeW * node.freeH;
    return node;
}

}  // namespace

CIGrRectPacker::CIGrRectPacker(Coord2u dims)
    : m_totalTexels(dims.x * dims.y), m_freeTexels(dims.x * dims.y),
      m_root(Leaf(nullptr, 0, 0, dims.x, dims.y)) {
    m_root.skip = m_root.top = &m_root;
    m_stack.reserve(64);
    if (dims.x <= MAX_INDEXED_WIDTH) {
        m_indexWidths = 1;
        while (m_indexWidths <= dims.x)
            m_indexWidths *= 2;
        m_tallest.assign(2 * size_t(m_indexWidths), 0);
        m_heights.resize(size_t(dims.x) + 1);
    }
    IndexLeaf(&m_root, true);
}

void CIGrRectPacker::IndexLeaf(const Node* leaf, bool add) {
    if (!m_indexWidths)
        return;
    const uint32_t w = Width(leaf), h = Height(leaf);
    std::vector<uint32_t>& heights = m_heights[w];
    size_t i = m_indexWidths + w;
    uint32_t tallest = m_tallest[i];
    if (add) {
        heights.push_back(h);
        tallest = std::max(tallest, h);
    } else {
        auto it = std::find(heights.begin(), heights.end(), h);
        ASSERT_MSG(it != heights.end(), "a free leaf is indexed");
        *it = heights.back();
        heights.pop_back();
        if (h == tallest) {
            tallest = 0;
            for (uint32_t v : heights)
                tallest = std::max(tallest, v);
        }
    }
    if (m_tallest[i] == tallest)
        return;
    m_tallest[i] = tallest;
    for (i /= 2; i; i /= 2) {
        const uint32_t range = std::max(m_tallest[2 * i], m_tallest[2 * i + 1]);
        if (m_tallest[i] == range)
            break;   // nor does any range above change
        m_tallest[i] = range;
    }
}

bool CIGrRectPacker::AnyLeafFits(uint32_t w, uint32_t h) const {
    if (!m_indexWidths)
        return true;
    if (w >= m_indexWidths)
        return false;
    // The tallest over widths [w, m_indexWidths): the ranges that make it
    // up, walking from the leaf of w upward.
    size_t i = m_indexWidths + w;
    if (m_tallest[i] >= h)
        return true;
    for (; i > 1; i /= 2)
        if (!(i & 1) && m_tallest[i + 1] >= h)
            return true;
    return false;
}

CIGrRectPacker::~CIGrRectPacker() {
    CheckGuard(&m_root);
    if (m_root.child[0]) {
        FreeTree(m_root.child[0]);
        FreeTree(m_root.child[1]);
    }
    m_pool.Destroy();
}

void CIGrRectPacker::FreeTree(Node* node) {
    // Depth-first without recursion: a deep tree must not use up the stack.
    std::vector<Node*>& stack = m_stack;
    stack.assign(1, node);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        CheckGuard(n);
        if (n->child[0]) {
            stack.push_back(n->child[0]);
            stack.push_back(n->child[1]);
        }
        n->guardValue = 0;
        m_pool.Free(n);
    }
}

CIGrRectPacker::Node* CIGrRectPacker::NewNode(Node* parent, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    auto* node = static_cast<Node*>(m_pool.Alloc(sizeof(Node), "CIGrRectangleSheet::Node"));
    *node = Leaf(parent, x0, y0, x1, y1);
    node->skip = node->top = node;
    return node;
}

void CIGrRectPacker::Refresh(Node* last) {
    for (bool first = true; last; first = false) {
        uint32_t w, h, a;
        if (last->child[0]) {
            w = std::max(last->childW[0], last->childW[1]);
            h = std::max(last->childH[0], last->childH[1]);
            a = std::max(last->childArea[0], last->childArea[1]);
        } else {
            w = last->used ? 0 : Width(last);
            h = last->used ? 0 : Height(last);
            a = w * h;
        }
        Node* top = last->top;
        if (!first && w == top->freeW && h == top->freeH && a == top->freeArea)
            return;   // nothing above changes either
        top->freeW = w;
        top->freeH = h;
        top->freeArea = a;
        Node* parent = top->parent;
        if (!parent)
            return;
        SetChildSizes(parent, Side(parent, top), w, h, a);
        last = parent;   // free space on both sides: the last node of its run
    }
}

void CIGrRectPacker::Claim(Node* leaf) {
    leaf->used = 1;
    // The run that ends at the leaf has nothing free left.
    Node* top = leaf->top;
    for (Node* node = leaf; node != top; node = node->parent) {
        SetChildSizes(node->parent, Side(node->parent, node), 0, 0, 0);
    }
    top->freeW = top->freeH = top->freeArea = 0;
    Node* parent = top->parent;
    if (!parent)
        return;   // the whole sheet is taken
    const uint32_t i = Side(parent, top);
    SetChildSizes(parent, i, 0, 0, 0);
    // The parent had free space on both sides and now on the other one
    // only: its run goes on through the other child's.
    ASSERT_MSG(parent->childArea[1 - i], "the sibling of a run has free space");
    Node* first = parent->top;
    Node* last = parent->child[1 - i]->skip;
    first->skip = last;
    last->top = first;
    Refresh(last);
}

void CIGrRectPacker::Revive(Node* leaf) {
    // Up through the nodes that had nothing free on either side: each now
    // passes down towards the leaf.
    Node* node = leaf;
    for (Node* parent = node->parent; parent; parent = node->parent) {
        const uint32_t i = Side(parent, node);
        if (parent->childArea[1 - i])
            break;
        SetChildSizes(parent, i, Width(leaf), Height(leaf), Width(leaf) * Height(leaf));
        node = parent;
    }
    node->skip = leaf;
    leaf->top = node;
    Node* parent = node->parent;
    if (!parent)
        return;
    // The parent had free space on its other side only, so its run went on
    // down there; now it ends at the parent, and the rest is a run of its
    // own that starts at the other child.
    const uint32_t i = Side(parent, node);
    Node* other = parent->child[1 - i];
    Node* first = FirstOfRun(parent);
    Node* last = first->skip;
    first->skip = parent;
    parent->top = first;
    other->skip = last;
    last->top = other;
    other->freeW = first->freeW;
    other->freeH = first->freeH;
    other->freeArea = first->freeArea;
    SetChildSizes(parent, 1 - i, first->freeW, first->freeH, first->freeArea);
}

CIGrRectPacker::Node* CIGrRectPacker::Find(uint32_t w, uint32_t h, bool claim) {
    // The children still to try, innermost last: a depth-first search
    // without recursion, whose stack the packer keeps between calls.
    m_stack.clear();
    auto push = [&](Node* node) { m_stack.push_back(node); };
    auto pop = [&]() -> Node* {
        if (m_stack.empty())
            return nullptr;
        Node* node = m_stack.back();
        m_stack.pop_back();
        return node->skip;
    };
    const uint32_t area = w * h;
    // Whether a free leaf of at least w x h may be below a child.
    auto fits = [w, h, area](const Node* node, uint32_t i) {
        return node->childW[i] >= w && node->childH[i] >= h && node->childArea[i] >= area;
    };
    Node* node = m_root.freeW >= w && m_root.freeH >= h && m_root.freeArea >= area && AnyLeafFits(w, h) ? m_root.skip
                                                                                                       : nullptr;
    // The leaves a split makes enter the index when the search leaves them
    // free; the first, where it goes on, is mostly taken at once.
    bool indexed = true;
    while (node) {
        CheckGuard(node);
        if (node->child[0]) {
            ASSERT_MSG(node->child[1], "node->child[1]");
            const uint32_t first = h == node->cutHeight ? 0 : 1;
            if (fits(node, 1 - first))
                push(node->child[1 - first]);
            node = fits(node, first) ? node->child[first]->skip : pop();
            continue;
        }
        if (node->used || Width(node) < w || Height(node) < h) {
            node = pop();
            continue;
        }
        if (Width(node) == w && Height(node) == h) {
            if (claim) {
                if (indexed)
                    IndexLeaf(node, false);
                Claim(node);
            } else if (!indexed) {
                IndexLeaf(node, true);
            }
            return node;
        }
        const bool vertical =
            h == Height(node) || (node->parent && node->parent->child[0] == node && w != Width(node));
        if (indexed)
            IndexLeaf(node, false);
        if (vertical) {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x0 + w, node->y1);
            node->child[1] = NewNode(node, node->x0 + w, node->y0, node->x1, node->y1);
        } else {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x1, node->y0 + h);
            node->child[1] = NewNode(node, node->x0, node->y0 + h, node->x1, node->y1);
        }
        node->cutHeight = Height(node->child[0]);
        for (uint32_t i = 0; i < 2; ++i)
            SetChildSizes(node, i, Width(node->child[i]), Height(node->child[i]),
                          Width(node->child[i]) * Height(node->child[i]));
        IndexLeaf(node->child[1], true);
        Refresh(node);
        node = node->child[0];
        indexed = false;
    }
    return nullptr;
}

void CIGrRectPacker::FreeNode(Node* node) {
    for (;;) {
        CheckGuard(node);
        ASSERT_MSG(!node->child[0] && !node->child[1], "!node->child[0] && !node->child[1]");
        if (node->used) {
            m_freeTexels += Width(node) * Height(node);
            ASSERT_MSG(m_freeTexels <= m_totalTexels, "m_freeTexels <= rootWidth * rootHeight");
            IndexLeaf(node, true);
            node->used = 0;
            Revive(node);
        }
        Node* parent = node->parent;
        if (!parent)
            break;
        Node* sibling = parent->child[parent->child[0] == node ? 1 : 0];
        CheckGuard(sibling);
        if (sibling->child[0] || sibling->used)
            break;
        // Two free leaves: their parent had free space on both sides, so
        // it ends its run and keeps doing so as a leaf.
        IndexLeaf(node, false);
        IndexLeaf(sibling, false);
        node->guardValue = sibling->guardValue = 0;
        m_pool.Free(node);
        m_pool.Free(sibling);
        parent->child[0] = parent->child[1] = nullptr;
        IndexLeaf(parent, true);
        node = parent;
    }
    Refresh(node);
}

CIGrRectPacker::Node* CIGrRectPacker::Alloc(uint32_t w, uint32_t h) {
    if (!w || !h || m_freeTexels < uint64_t(w) * h)
        return nullptr;
    Node* node = Find(w, h, true);
    if (node)
        m_freeTexels -= w * h;
    return node;
}

bool CIGrRectPacker::CanAlloc(uint32_t w, uint32_t h) {
    const uint64_t area = uint64_t(w) * h;
    if (!w || !h || area > m_freeTexels)
        return false;
    if (area >= m_totalTexels / 4)
        return true;
    Node* node = Find(w, h, false);
    if (!node)
        return false;
    FreeNode(node);   // undoes the splits the search made
    return true;
}

