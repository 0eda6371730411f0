// Vertex assemblers: position, a second vector and k texture coordinate
// sets interleaved from separate arrays, keyed by (k, variant) in one table
// whose hash alone does not tell them apart (k << variant: 2 is both two
// sets in variant 0 and one set in variant 1).
#include "engine/gr/models/grfvf.h"

#include "base/rtl/container/hash.h"
#include "core/error/error.h"

#include <cstring>
#include <mutex>

namespace {

// Interleaves separate position, vector and texture coordinate arrays into one vertex stream, with
// one template instance per set count and variant. Registration links a record for each instance
// into a hash table, and lookup returns the instance's function pointer, or null when the key has
// no record. Until GrFvfRegisterAssemblers has run the table is empty, so every lookup gives null.
template <uint32_t K, uint32_t VARIANT>
void Assemble(void* dest, uint32_t count, const float* positions, const float* vectors,
              const float* const* texCoords) {
    float* d = static_cast<float*>(dest);
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(d, positions + 3 * size_t(i), 12);
        for (uint32_t c = 0; c < 3; ++c)
            d[3 + c] = VARIANT ? -vectors[3 * size_t(i) + c] : vectors[3 * size_t(i) + c];
        // With the loop below, d advances 6 + 2 K floats per vertex; two sets make 40 bytes.
        d += 6;
        for (uint32_t set = 0; set < K; ++set, d += 2)
            std::memcpy(d, texCoords[set] + 2 * size_t(i), 8);
    }
}

struct CAssemblerKey {
    uint32_t setCount, variant;
    uint32_t GetHash() const { return setCount << (variant ? 1 : 0); }
    // Equality has to compare both fields, because (2, 0) and (1, 1) share hash 2.
    bool operator==(const CAssemblerKey& other) const {
        return setCount == other.setCount && variant == other.variant;
    }
};

struct CAssembler : CAssemblerKey {
    GrFvfAssembleProc assemble = nullptr;
    CHashLink m_hashLink;
};

struct AssemblerRegistry {
    // The table links records through their own m_hashLink, so they live beside it in the same
    // static object and must not move once added.
    THash<CAssembler, CAssemblerKey> table{&CAssembler::m_hashLink};
    CAssembler records[GR_FVF_ASSEMBLERS];
    std::once_flag once;
};

AssemblerRegistry& Registry() {
    static AssemblerRegistry s_registry;
    return s_registry;
}

// The order must match the i % 4 and i / 4 split in registration: entry 5 is two sets, variant 1.
const GrFvfAssembleProc PROCS[GR_FVF_ASSEMBLERS] = {Assemble<1, 0>, Assemble<2, 0>, Assemble<3, 0>, Assemble<4, 0>,
                                                    Assemble<1, 1>, Assemble<2, 1>, Assemble<3, 1>, Assemble<4, 1>};

}  // namespace

void GrFvfRegisterAssemblers() {
    AssemblerRegistry& registry = Registry();
    std::call_once(registry.once, [&registry] {
        for (uint32_t i = 0; i < GR_FVF_ASSEMBLERS; ++i) {
            CAssembler& record = registry.records[i];
            record.setCount = i % 4 + 1;
            record.variant = i / 4;
            record.assemble = PROCS[i];
            // The key fields must be set before this, as the hash is computed from them.
            registry.table.Add(&record, record.GetHash());
        }
    });
}

GrFvfAssembleProc GrFvfFindAssembler(uint32_t setCount, uint32_t variant) {
    const CAssembler* record = Registry().table.Find(CAssemblerKey{setCount, variant});
    return record ? record->assemble : nullptr;
}
