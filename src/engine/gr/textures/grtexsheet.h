// Texture sheets: one large texture whose rectangles go to many small users
// (glyph pages, impostor images), each as an ordinary texture that shares
// the sheet's pixels and DDI id. Rectangles are placed by a packer that
// splits free space in two; a rectangle goes back to its sheet when the last
// reference to its texture object goes.
#pragma once

#include "base/rtl/container/list.h"
#include "base/rtl/mem/pool.h"
#include "engine/gr/textures/grtexture.h"

#include <cstdint>
#include <vector>

// The packer: a binary tree over the sheet whose leaves are free or handed
// out; its nodes come from a pool.
class CIGrRectPacker {
public:
    struct Node {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;
        uint32_t guardValue;
        // The height of child[0].
        uint32_t cutHeight;
        Node* parent;
        Node* child[2];
        // Of each child: the widest and the tallest free leaf below and the
        // largest free leaf area (or the free leaf's own). A subtree where no
        // leaf could fit is passed over unsearched, which places every
        // rectangle where the full search would. Kept here, beside the
        // child pointers, so that a step of the search reads one node.
        // Whether a child has anything free (its area is not 0) holds for
        // every node; the sizes hold where the search reads them: in a
        // node with free space on both sides (below).
        uint32_t childW[2], childH[2], childArea[2];
        // A node with free space on one side only can just pass the search
        // on to that side: a path of such nodes, down to the first node with
        // free space on both sides or a leaf, is a run, which the search and
        // the updates cross in one step. Of a run's first node: its last
        // node; of its last node: its first (a node alone is both).
        Node* skip;
        Node* top;
        uint32_t used;
        uint32_t x0, y0, x1, y1;   // x1, y1 exclusive
        // Of a run's first node: the run's free sizes, which are its last
        // node's.
        uint32_t freeW, freeH, freeArea;
    };

    explicit CIGrRectPacker(Coord2u dims);
    ~CIGrRectPacker();
    CIGrRectPacker(const CIGrRectPacker&) = delete;
    CIGrRectPacker& operator=(const CIGrRectPacker&) = delete;

    // A leaf of exactly w x h, claimed when claim is set; null when nothing
    // fits. Free texels are not counted here.
    Node* Find(uint32_t w, uint32_t h, bool claim);
    // Gives a leaf back (counting its texels when it was used) and merges
    // free siblings upward.
    void FreeNode(Node* node);
    // Alloc: Find with the free-texel check and count.
    Node* Alloc(uint32_t w, uint32_t h);
    bool CanAlloc(uint32_t w, uint32_t h);

    uint32_t FreeTexels() const { return m_freeTexels; }
    uint32_t TotalTexels() const { return m_totalTexels; }
    const Node* Root() const { return &m_root; }

private:
    Node* NewNode(Node* parent, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    // Recomputes the free sizes from the last node of a run upward, run by
    // run, as far as they change.
    static void Refresh(Node* last);
    // A free leaf is taken, or a taken one given back: the runs around it
    // change.
    static void Claim(Node* leaf);
    static void Revive(Node* leaf);
    void FreeTree(Node* node);
    // The free leaves by width, and over the widths a tree of the tallest
    // free leaf: whether any free leaf is at least w x h is then known
    // without a search, so that a request that fits nowhere (the common
    // case once a sheet fills) fails at once; the depth-first search of the
    // split tree still places every other one, where it always did.
    void IndexLeaf(const Node* leaf, bool add);
    bool AnyLeafFits(uint32_t w, uint32_t h) const;

    uint32_t m_totalTexels;
    uint32_t m_freeTexels;
    Node m_root;
    TPool m_pool;
    std::vector<Node*> m_stack;
    uint32_t m_indexWidths = 0;                     // leaves of the width tree; 0: no index (very wide sheet)
    std::vector<uint32_t> m_tallest;                // the width tree: tallest free leaf of each width range
    std::vector<std::vector<uint32_t>> m_heights;   // heights of the free leaves of each width
};

class CIGrRectangleSheet;

// One handed-out rectangle.
struct CIGrSheetRecord {
    TLink m_link;
    CIGrRectPacker::Node* m_node = nullptr;
    CIGrRectangleSheet* m_sheet = nullptr;   // cleared when the sheet goes first
};

class CIGrRectangleSheet final : public CRefObject {
public:
    CIGrRectangleSheet(Coord2u dims, uint32_t format, uint32_t flags);
    ~CIGrRectangleSheet() override;

    TList<CIGrSheetRecord> m_records;
    uint32_t m_flags;
    uint32_t m_format;
    CIGrRectPacker m_packer;
    std::vector<CIGrSheetRecord*> m_freeRecords;
    CIGrTexture* m_texture = nullptr;
};

CIGrRectangleSheet* IGrTextureSheetCreate(Coord2u dims, uint32_t format, uint32_t flags);
void IGrTextureSheetDestroy(CIGrRectangleSheet* sheet);
// A texture object (one reference for the caller) over a rectangle of
// dataDims, into which levels levels of bits (bitsDims, format) are copied;
// null when nothing fits. rect gets x0, y0, x1, y1.
CIGrTexture* IGrTextureSheetAllocBits(CIGrRectangleSheet* sheet, Coord2u dataDims, void* const* bits,
                                      uint32_t format, Coord2u bitsDims, uint32_t levels, uint32_t* rect);
// The same without pixels.
CIGrTexture* IGrTextureSheetAllocRect(CIGrRectangleSheet* sheet, Coord2u dims, uint32_t* rect);
void IGrTextureSheetFreeRect(CIGrSheetRecord* record);
CIGrRectangleSheet* IGrTextureSheetFromHandle(HGrTextureSheet sheet);
