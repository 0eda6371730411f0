// Maps of cells stored in blocks of 32 x 32, block-row-major, with one extra
// block column and row so that every chunk reads its 33 x 33 samples from
// at most four blocks. The extra blocks use only their first column (east)
// or first row (south, the corner included), so 32 of them share one
// block-sized page. One zero-filled allocation holds everything.
#pragma once

#include "engine/map/terrain/trntypes.h"
#include "core/error/error.h"

#include <cstdint>

constexpr uint32_t BLOCK_GRID_SIDE = 32;
constexpr uint32_t BLOCK_GRID_CELLS = BLOCK_GRID_SIDE * BLOCK_GRID_SIDE;

// The cell offset of every block (blocksPerRow x blockRows, row-major) in
// the storage; returns the number of block-sized units the storage holds.
uint32_t BlockGridPlace(TrnCoord dims, uint32_t* blockOffsets);

template <class T>
class TBlockGrid {
public:
    TBlockGrid() = default;
    ~TBlockGrid() { Destroy(); }
    TBlockGrid(const TBlockGrid&) = delete;
    TBlockGrid& operator=(const TBlockGrid&) = delete;

    // dims must be multiples of 32; every cell starts at 0.
    void Create(TrnCoord dims);
    void Destroy();

    TrnCoord Dims() const { return m_dims; }
    uint32_t BlocksPerRow() const { return m_blocksPerRow; }
    uint32_t BlockRows() const { return m_blockRows; }
    // Block-sized units of the storage.
    uint32_t StorageBlocks() const { return m_storageBlocks; }
    T* Storage() const { return m_storage; }
    T* Block(uint32_t bx, uint32_t by) const {
        ASSERT(bx < m_blocksPerRow && by < m_blockRows);
        return m_blocks[by * m_blocksPerRow + bx];
    }

    // Fills the dims.x / 32 x dims.y / 32 full blocks from block-major cells
    // (1024 per block, row-major inside, blocks row-major), then repeats
    // the edges.
    void LoadBlocks(const T* cells);

    // The extra column repeats the last column of each block row and the
    // extra row the last row above it (the corner then repeats the cell
    // diagonally inside), so that every chunk reads 33 x 33 cells.
    void RepeatEdges();

    // Cells 0..dims.x by 0..dims.y, the extra column and row included.
    T& Cell(uint32_t x, uint32_t y) const {
        ASSERT(x <= m_dims.x && y <= m_dims.y);
        return Block(x / BLOCK_GRID_SIDE, y / BLOCK_GRID_SIDE)[(y % BLOCK_GRID_SIDE) * BLOCK_GRID_SIDE +
                                                              x % BLOCK_GRID_SIDE];
    }

private:
    TrnCoord m_dims = {0, 0};
    uint32_t m_blocksPerRow = 0;
    uint32_t m_blockRows = 0;
    uint32_t m_storageBlocks = 0;
    T** m_blocks = nullptr;
    T* m_storage = nullptr;
};

// Walks a rect of cells (x1, y1 exclusive; up to dims + 1) row by row, x
// ascending, one run at a time: a run goes from the cursor to the end of
// the current block's row or of the rect, whichever comes first, and each
// new row seeks again.
//
//   TBlockGridCursor<float> cursor;
//   cursor.Init(&grid, rect);
//   while (float* cell = cursor.Next()) ...
template <class T>
class TBlockGridCursor {
public:
    void Init(const TBlockGrid<T>* grid, TrnRect rect) {
        ASSERT(rect.x1 <= grid->Dims().x + 1 && rect.y1 <= grid->Dims().y + 1);
        ASSERT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1);
        m_grid = grid;
        m_rect = rect;
        m_cell = m_runEnd = nullptr;
        m_y = rect.y0;
        if (rect.x0 < rect.x1 && rect.y0 < rect.y1)
            CursorSeek(rect.x0, rect.y0);
    }

    // The next cell, or null past the rect's last one.
    T* Next() {
        if (m_cell == m_runEnd && !NextRun())
            return nullptr;
        return m_cell++;
    }

    // Puts the cursor on cell (x, y) of the rect; its run ends at the end of
    // that block's row or at the rect's x1.
    void CursorSeek(uint32_t x, uint32_t y) {
        ASSERT(x >= m_rect.x0 && x < m_rect.x1 && y >= m_rect.y0 && y < m_rect.y1);
        m_x = x;
        m_y = y;
        const uint32_t blockEnd = (x / BLOCK_GRID_SIDE + 1) * BLOCK_GRID_SIDE;
        const uint32_t end = blockEnd < m_rect.x1 ? blockEnd : m_rect.x1;
        m_endX = end;
        m_cell = &m_grid->Cell(x, y);
        m_runEnd = m_cell + (end - x);
    }

    // Cells left in the current run.
    uint32_t RunLeft() const { return uint32_t(m_runEnd - m_cell); }

private:
    bool NextRun() {
        if (!m_runEnd)
            return false;
        uint32_t x = m_endX;
        uint32_t y = m_y;
        if (x >= m_rect.x1) {
            x = m_rect.x0;
            ++y;
        }
        if (y >= m_rect.y1) {
            m_cell = m_runEnd = nullptr;
            return false;
        }
        CursorSeek(x, y);
        return true;
    }

    const TBlockGrid<T>* m_grid = nullptr;
    TrnRect m_rect = {0, 0, 0, 0};
    uint32_t m_x = 0, m_y = 0;   // the current run's first cell
    uint32_t m_endX = 0;         // and the column past its last
    T* m_cell = nullptr;
    T* m_runEnd = nullptr;
};

extern template class TBlockGrid<float>;
extern template class TBlockGrid<uint8_t>;
