#include "base/rtl/mem/pool.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

namespace {

// A block is this header followed by its nodes.
constexpr size_t POOL_BLOCK_HEADER = 8;
static_assert(sizeof(void*) <= POOL_BLOCK_HEADER);

}  // namespace

void TPool::AllocBlock(uint32_t nodeBytes, const char* tag) {
    ASSERT(nodeBytes >= sizeof(void*));
    // Twice the last block, between about 256 bytes and 32 KB worth of nodes
    // (but at least 512 nodes for large ones).
    uint32_t minNodes = 256 / nodeBytes > 1 ? 256 / nodeBytes : 1;
    uint32_t maxNodes = 32768 / nodeBytes > 512 ? 32768 / nodeBytes : 512;
    uint32_t nodes = m_blockNodes * 2;
    if (nodes < minNodes)
        nodes = minNodes;
    if (nodes > maxNodes)
        nodes = maxNodes;
    m_blockNodes = nodes;

    auto* block = static_cast<uint8_t*>(MemAlloc(POOL_BLOCK_HEADER + size_t(nodes) * nodeBytes, 0, tag, 0));
    std::memcpy(block, &m_blocks, sizeof(m_blocks));
    m_blocks = block;
    // Pushed in address order, so the block's last node is handed out first.
    uint8_t* node = block + POOL_BLOCK_HEADER;
    for (uint32_t i = 0; i < nodes; ++i, node += nodeBytes)
        Free(node);
}

void TPool::Destroy() {
    while (m_blocks) {
        void* previous;
        std::memcpy(&previous, m_blocks, sizeof(previous));
        MemFree(m_blocks);
        m_blocks = previous;
    }
    m_free = nullptr;
    m_blockNodes = 0;
}
