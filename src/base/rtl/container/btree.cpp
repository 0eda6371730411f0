#include "base/rtl/container/btree.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include <cstring>
#include <utility>

namespace {

// The largest i with key i <= item, 0 when item is below key 1; found tells
// whether key i equals item. A binary search gives the same position as a
// scan from the last key down, with fewer calls of the comparison.
uint32_t NodePosition(const CBTreeNode* node, const void* item, BTreeCompare compare, void* user,
                      bool* found) {
    uint32_t lo = 1;
    uint32_t hi = node->count + 1;
    int lastNotAbove = -1;   // comparison with key lo - 1, once lo has moved
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        int c = compare(item, node->key[mid], user);
        if (c < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
            lastNotAbove = c;
        }
    }
    *found = lastNotAbove == 0;
    return lo - 1;
}

CBTreeNode* NewNode() {
    return static_cast<CBTreeNode*>(MemAlloc(sizeof(CBTreeNode), MEM_FLAG_ZERO, __FILE__, __LINE__));
}

// Puts key at slot (1..count+1) with right as its right child; the keys and
// children from slot on move up one place.
void InsertKey(CBTreeNode* node, uint32_t slot, void* key, CBTreeNode* right) {
    for (uint32_t i = node->count; i >= slot; --i) {
        node->key[i + 1] = node->key[i];
        node->child[i + 1] = node->child[i];
    }
    node->key[slot] = key;
    node->child[slot] = right;
    ++node->count;
}

// Takes out key slot and its right child; the keys and children behind move
// down one place.
void RemoveKey(CBTreeNode* node, uint32_t slot) {
    for (uint32_t i = slot; i < node->count; ++i) {
        node->key[i] = node->key[i + 1];
        node->child[i] = node->child[i + 1];
    }
    --node->count;
}

// The separator key k of node lies between left = child k-1 and right =
// child k.

// The left child takes the separator and the right child's child 0; the
// right child's first key becomes the separator.
void BorrowFromRight(CBTreeNode* node, uint32_t k) {
    CBTreeNode* left = node->child[k - 1];
    CBTreeNode* right = node->child[k];
    ++left->count;
    left->key[left->count] = node->key[k];
    left->child[left->count] = right->child[0];
    node->key[k] = right->key[1];
    right->child[0] = right->child[1];
    RemoveKey(right, 1);
}

// Mirror image: the right child takes the separator and the left child's
// last child; the left child's last key becomes the separator.
void BorrowFromLeft(CBTreeNode* node, uint32_t k) {
    CBTreeNode* left = node->child[k - 1];
    CBTreeNode* right = node->child[k];
    CBTreeNode* first = right->child[0];
    right->child[0] = left->child[left->count];
    InsertKey(right, 1, node->key[k], first);
    node->key[k] = left->key[left->count];
    --left->count;
}

// The left child takes the separator and everything of the right child,
// which leaves the parent and is freed.
void Merge(CBTreeNode* node, uint32_t k) {
    CBTreeNode* left = node->child[k - 1];
    CBTreeNode* right = node->child[k];
    uint32_t n = left->count + 1;
    left->key[n] = node->key[k];
    left->child[n] = right->child[0];
    for (uint32_t i = 1; i <= right->count; ++i) {
        left->key[n + i] = right->key[i];
        left->child[n + i] = right->child[i];
    }
    left->count = n + right->count;
    RemoveKey(node, k);
    MemFree(right);
}

}  // namespace

void CBTree::Init(BTreeCompare compare, uint32_t recordBytes) {
    Clear();
    ASSERT(compare);
    ASSERT(recordBytes);
    m_compare = compare;
    m_recordBytes = recordBytes;
}

void CBTree::Insert(const void* record) {
    ASSERT(!m_iterators);
    // A pool node must hold the pool's free-list pointer.
    uint32_t nodeBytes = m_recordBytes < sizeof(void*) ? uint32_t(sizeof(void*)) : m_recordBytes;
    void* copy = m_pool.Alloc(nodeBytes, "BTreeSpare");
    std::memcpy(copy, record, m_recordBytes);

    Split split;
    if (!InsertInto(m_root, copy, &split))
        return;
    // Promoted past the root: a new root with that one key.
    CBTreeNode* root = NewNode();
    root->count = 1;
    root->key[1] = split.key;
    root->child[0] = m_root;
    root->child[1] = split.right;
    m_root = root;
}

// Returns true when node split (or is the null child below a leaf): split
// then holds the key to insert into the parent with its new right node.
bool CBTree::InsertInto(CBTreeNode* node, void* item, Split* split) {
    if (!node) {
        split->key = item;
        split->right = nullptr;
        return true;
    }
    bool found;
    uint32_t position = NodePosition(node, item, m_compare, nullptr, &found);
    if (!InsertInto(node->child[position], item, split))
        return false;
    if (node->count < BTREE_MAX_KEYS) {
        InsertKey(node, position + 1, split->key, split->right);
        return false;
    }

    // Full: the new node takes the keys after mid with their right children,
    // the promoted key goes to its side, and the old node's last key moves
    // up. Both halves end with 8 keys.
    uint32_t mid = position > 8 ? 9 : 8;
    CBTreeNode* right = NewNode();
    right->count = BTREE_MAX_KEYS - mid;
    for (uint32_t i = mid + 1; i <= BTREE_MAX_KEYS; ++i) {
        right->key[i - mid] = node->key[i];
        right->child[i - mid] = node->child[i];
    }
    node->count = mid;
    if (position <= 8)
        InsertKey(node, position + 1, split->key, split->right);
    else
        InsertKey(right, position - mid + 1, split->key, split->right);
    right->child[0] = node->child[node->count];
    split->key = node->key[node->count];
    split->right = right;
    --node->count;
    return true;
}

bool CBTree::Remove(const void* record) {
    ASSERT(!m_iterators);
    if (!m_root)
        return false;
    void* copy = RemoveFrom(m_root, record);
    if (!m_root->count) {
        CBTreeNode* old = m_root;
        m_root = old->child[0];
        MemFree(old);
    }
    if (!copy)
        return false;
    m_pool.Free(copy);
    return true;
}

// Returns the removed record copy, or null when no key equals item.
void* CBTree::RemoveFrom(CBTreeNode* node, const void* item) {
    bool found;
    uint32_t position = NodePosition(node, item, m_compare, nullptr, &found);
    CBTreeNode* child = node->child[position];
    void* removed;
    if (found && !child) {
        removed = node->key[position];
        RemoveKey(node, position);
        return removed;
    }
    if (!child)
        return nullptr;
    if (found) {
        // Swap with the in-order successor, which sits in a leaf, and remove
        // it from there.
        CBTreeNode* leaf = child;
        while (leaf->child[0])
            leaf = leaf->child[0];
        std::swap(node->key[position], leaf->key[1]);
    }
    removed = RemoveFrom(child, item);
    if (child->count < BTREE_MIN_KEYS)
        Refill(node, position);
    return removed;
}

// Brings child `position` of node back to 8 keys.
void CBTree::Refill(CBTreeNode* node, uint32_t position) {
    if (position == 0) {
        if (node->child[1]->count > BTREE_MIN_KEYS)
            BorrowFromRight(node, 1);
        else
            Merge(node, 1);
    } else if (position == node->count) {
        if (node->child[position - 1]->count > BTREE_MIN_KEYS)
            BorrowFromLeft(node, position);
        else
            Merge(node, position);
    } else if (node->child[position - 1]->count > BTREE_MIN_KEYS) {
        BorrowFromLeft(node, position);
    } else if (node->child[position + 1]->count > BTREE_MIN_KEYS) {
        BorrowFromRight(node, position + 1);
    } else {
        Merge(node, position);
    }
}

void* CBTree::Find(const void* key, BTreeCompare compare, void* user) const {
    for (const CBTreeNode* node = m_root; node;) {
        bool found;
        uint32_t position = NodePosition(node, key, compare, user, &found);
        if (found)
            return node->key[position];
        node = node->child[position];
    }
    return nullptr;
}

void CBTree::FreeNodes(CBTreeNode* node) {
    if (!node)
        return;
    for (uint32_t i = 0; i <= node->count; ++i)
        FreeNodes(node->child[i]);
    MemFree(node);
}

void CBTree::Clear() {
    ASSERT(!m_iterators);
    FreeNodes(m_root);
    m_root = nullptr;
    m_pool.Destroy();   // takes every record copy with it
}

void CBTreeIter::Init() {
    m_forward = true;
    m_tree = nullptr;
    m_top = 0;
}

void CBTreeIter::End() {
    if (m_tree)
        --m_tree->m_iterators;
    Init();
}

// Pushes node and its last children down to a leaf; each stands at its last
// key, the leaf's being the current record.
void CBTreeIter::DescendLast(CBTreeNode* node) {
    for (; node; node = node->child[node->count]) {
        ASSERT(m_top < BTREE_MAX_DEPTH);
        m_stack[m_top++] = {node, node->count};
    }
}

void* CBTreeIter::Last(CBTree* tree) {
    End();
    if (!tree->m_root)
        return nullptr;
    m_tree = tree;
    ++tree->m_iterators;
    m_forward = false;
    DescendLast(tree->m_root);
    const Position& top = m_stack[m_top - 1];
    return top.node->key[top.key];
}

void* CBTreeIter::Prev() {
    ASSERT(!m_forward);
    if (!m_top)
        return nullptr;
    // Below the current key: the greatest record of the child left of it,
    // else the previous key, in this node or the first ancestor that has one.
    Position& top = m_stack[m_top - 1];
    CBTreeNode* left = top.node->child[top.key - 1];
    --top.key;
    if (left) {
        DescendLast(left);
    } else {
        while (!m_stack[m_top - 1].key) {
            if (!--m_top)
                return nullptr;
        }
    }
    const Position& current = m_stack[m_top - 1];
    return current.node->key[current.key];
}
