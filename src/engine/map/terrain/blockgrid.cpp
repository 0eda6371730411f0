/*
 * Lays out a block grid in one allocation and fills it. Create asks BlockGridPlace for each
 * block's offset and the total size, then turns the offsets into pointers, through which later
 * cell access goes. LoadBlocks copies the full blocks and ends by repeating the edges.
 */
#include "engine/map/terrain/blockgrid.h"

#include "base/rtl/mem/mem.h"

#include <cstring>

uint32_t BlockGridPlace(TrnCoord dims, uint32_t* blockOffsets) {
    ASSERT(dims.x % BLOCK_GRID_SIDE == 0 && dims.y % BLOCK_GRID_SIDE == 0);
    const uint32_t bx = dims.x / BLOCK_GRID_SIDE, by = dims.y / BLOCK_GRID_SIDE;
    const uint32_t perRow = bx + 1;
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x)
            blockOffsets[y * perRow + x] = (y * bx + x) * BLOCK_GRID_CELLS;
    // The east column: block row i in column i mod 32 of page i / 32.
    const uint32_t columnPages = bx * by;
    // These blocks use only their first column, so starting each one cell further right
    // interleaves up to 32 of them in a page without overlap.
    for (uint32_t i = 0; i < by; ++i)
        blockOffsets[i * perRow + bx] = (columnPages + i / BLOCK_GRID_SIDE) * BLOCK_GRID_CELLS + i % BLOCK_GRID_SIDE;
    // The south row and the corner: block j in row j mod 32 of its page.
    const uint32_t rowPages = columnPages + (by + BLOCK_GRID_SIDE - 1) / BLOCK_GRID_SIDE;
    for (uint32_t j = 0; j <= bx; ++j)
        blockOffsets[by * perRow + j] =
            (rowPages + j / BLOCK_GRID_SIDE) * BLOCK_GRID_CELLS + (j % BLOCK_GRID_SIDE) * BLOCK_GRID_SIDE;
    // The corner makes bx + 1 south blocks, so a bx divisible by 32 needs one page more. For 64 x
    // 64 cells, bx = by = 2: 4 full blocks, 1 column page and 1 row page give 6.
    return rowPages + (bx + BLOCK_GRID_SIDE - 1) / BLOCK_GRID_SIDE + (bx % BLOCK_GRID_SIDE == 0 ? 1 : 0);
}

template <class T>
void TBlockGrid<T>::Create(TrnCoord dims) {
    Destroy();
    m_dims = dims;
    m_blocksPerRow = dims.x / BLOCK_GRID_SIDE + 1;
    m_blockRows = dims.y / BLOCK_GRID_SIDE + 1;
    const uint32_t count = m_blocksPerRow * m_blockRows;
    uint32_t* offsets = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * count));
    m_storageBlocks = BlockGridPlace(dims, offsets);
    m_storage = static_cast<T*>(MEM_ALLOC_ZERO(sizeof(T) * BLOCK_GRID_CELLS * size_t(m_storageBlocks)));
    m_blocks = static_cast<T**>(MEM_ALLOC(sizeof(T*) * count));
    for (uint32_t i = 0; i < count; ++i)
        m_blocks[i] = m_storage + offsets[i];
    MemFree(offsets);
}

template <class T>
void TBlockGrid<T>::Destroy() {
    MemFree(m_blocks);
    MemFree(m_storage);
    m_blocks = nullptr;
    m_storage = nullptr;
    m_dims = {0, 0};
    m_blocksPerRow = m_blockRows = m_storageBlocks = 0;
}

template <class T>
void TBlockGrid<T>::LoadBlocks(const T* cells) {
    for (uint32_t by = 0; by + 1 < m_blockRows; ++by)
        for (uint32_t bx = 0; bx + 1 < m_blocksPerRow; ++bx, cells += BLOCK_GRID_CELLS)
            std::memcpy(Block(bx, by), cells, sizeof(T) * BLOCK_GRID_CELLS);
    RepeatEdges();
}

template <class T>
void TBlockGrid<T>::RepeatEdges() {
    // With a zero dimension there is no inner cell to copy, and the subtraction of 1 below would
    // wrap.
    if (!m_dims.x || !m_dims.y)
        return;
    for (uint32_t y = 0; y < m_dims.y; ++y)
        Cell(m_dims.x, y) = Cell(m_dims.x - 1, y);
    // Runs after the column loop and includes x = dims.x, so the corner copies a cell that loop
    // has just set.
    for (uint32_t x = 0; x <= m_dims.x; ++x)
        Cell(x, m_dims.y) = Cell(x, m_dims.y - 1);
}

template class TBlockGrid<float>;
template class TBlockGrid<uint8_t>;
