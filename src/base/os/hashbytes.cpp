#include "base/os/hashbytes.h"

#include <array>

namespace {

// The system's table: its first four words are fixed, the rest come from a
// fixed-seed generator, so the table is the same in every build.
constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    table[0] = 0x2EB3C21D;
    table[1] = 0xA6F1D482;
    table[2] = 0xBE24628F;
    table[3] = 0x35699E30;
    uint64_t state = 0x5A76E2C1D3B49F07ull;
    for (unsigned i = 4; i < 256; ++i) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        table[i] = static_cast<uint32_t>(z >> 32);
    }
    return table;
}

constexpr std::array<uint32_t, 256> s_table = MakeTable();

}  // namespace

uint32_t HashBytesContinue(uint32_t hash, const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        hash += s_table[hash >> 24] ^ s_table[bytes[i]] ^ (hash >> 6);
    return hash;
}

uint32_t HashBytes(const void* data, size_t count) { return HashBytesContinue(HASH_BYTES_SEED, data, count); }
