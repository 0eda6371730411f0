// Fixed-size node pools.
//
// Nodes come from blocks of growing size and go back to a free list; they are
// never returned to the heap one by one, only all together by Destroy. The
// node size is given at every call: one pool serves one node size, which
// must hold a pointer (a free node keeps the next free node in its first
// bytes). Nodes are aligned as far as the node size allows. No lock.
#pragma once

#include <cstdint>
#include <cstring>

class TPool {
public:
    TPool() = default;
    ~TPool() { Destroy(); }
    TPool(const TPool&) = delete;
    TPool& operator=(const TPool&) = delete;

    // A node of nodeBytes; a new block is tagged with tag in the heap's
    // out-of-memory report (in place of a source file).
    void* Alloc(uint32_t nodeBytes, const char* tag) {
        if (!m_free)
            AllocBlock(nodeBytes, tag);
        void* node = m_free;
        std::memcpy(&m_free, node, sizeof(m_free));
        return node;
    }

    void Free(void* node) {
        std::memcpy(node, &m_free, sizeof(m_free));
        m_free = node;
    }

    // Frees every block; the next block starts again at the smallest size.
    void Destroy();

private:
    void AllocBlock(uint32_t nodeBytes, const char* tag);

    void* m_free = nullptr;        // each free node's first bytes point to the next
    void* m_blocks = nullptr;      // the newest block; each begins with the previous one's address
    uint32_t m_blockNodes = 0;     // node count of the newest block
};
