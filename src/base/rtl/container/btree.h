// An ordered container of fixed-size records, with equal records allowed.
//
// The tree copies each inserted record into a node of its own pool and orders
// the copies with the comparison given at Init. Nodes hold up to 16 keys
// (every node but the root at least 8), so lookups touch few nodes. Lookups
// may use another comparison that orders the records the same way, for
// instance one that looks at part of the record only. No lock: the owner
// locks.
//
// A comparison returns negative, 0 or positive for a below, equal to or above
// b; a is the record or key looked for, b a record in the tree.
#pragma once

#include "base/rtl/mem/pool.h"

#include <cstdint>

using BTreeCompare = int (*)(const void* a, const void* b, void* user);

constexpr uint32_t BTREE_MAX_KEYS = 16;
constexpr uint32_t BTREE_MIN_KEYS = 8;    // in every node but the root
constexpr uint32_t BTREE_MAX_DEPTH = 16;  // 9^15 records: beyond any memory

// Keys are numbered from 1 so that key i sits between child i-1 and child i:
// every key of child i-1 <= key i <= every key of child i. A leaf's children
// are all null.
struct CBTreeNode {
    uint32_t count;
    CBTreeNode* child[BTREE_MAX_KEYS + 1];
    void* key[BTREE_MAX_KEYS + 1];   // key[0] unused; each points to a record copy
};

class CBTree {
public:
    CBTree() = default;
    ~CBTree() { Clear(); }
    CBTree(const CBTree&) = delete;
    CBTree& operator=(const CBTree&) = delete;

    // An empty tree of records of recordBytes ordered by compare.
    void Init(BTreeCompare compare, uint32_t recordBytes);

    // Copies the record in; it goes behind the records equal to it.
    void Insert(const void* record);
    // Removes one record that compares equal; false when there is none.
    bool Remove(const void* record);
    // The record copy equal to key under compare (which must order the
    // records as the tree's own comparison does): the first match on the
    // path down from the root. Null when there is none.
    void* Find(const void* key, BTreeCompare compare, void* user) const;
    // Frees every node and the pool.
    void Clear();

    // The nodes, read-only, for consistency checks.
    const CBTreeNode* Root() const { return m_root; }

private:
    friend class CBTreeIter;

    struct Split {
        void* key;          // promoted to the parent
        CBTreeNode* right;  // the new node right of it
    };

    bool InsertInto(CBTreeNode* node, void* item, Split* split);
    void* RemoveFrom(CBTreeNode* node, const void* item);
    void Refill(CBTreeNode* node, uint32_t position);
    void FreeNodes(CBTreeNode* node);

    CBTreeNode* m_root = nullptr;
    BTreeCompare m_compare = nullptr;
    TPool m_pool;
    uint32_t m_recordBytes = 0;
    uint32_t m_iterators = 0;   // attached iterators; the tree may not change meanwhile
};

// Walks a tree from its greatest record down. While attached the tree must
// not change.
class CBTreeIter {
public:
    CBTreeIter() { Init(); }
    ~CBTreeIter() { End(); }
    CBTreeIter(const CBTreeIter&) = delete;
    CBTreeIter& operator=(const CBTreeIter&) = delete;

    // Empty and detached.
    void Init();
    // Attaches to tree (after detaching from any other) and returns its
    // greatest record; null for an empty tree, which leaves it detached.
    void* Last(CBTree* tree);
    // The next smaller record, or null past the smallest.
    void* Prev();
    // Detaches.
    void End();

private:
    struct Position {
        CBTreeNode* node;
        uint32_t key;   // the current key; 0 once the node is used up
    };

    void DescendLast(CBTreeNode* node);

    bool m_forward;
    CBTree* m_tree;
    Position m_stack[BTREE_MAX_DEPTH];
    uint32_t m_top;   // entries on the stack
};
