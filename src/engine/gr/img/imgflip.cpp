/*
 * Mirrors the mip levels of an image in place, across, down or both ways, for plain pixels and for
 * DXT blocks. Flipper objects sit in a hash under a key made of kind and directions, and
 * ImgFlipRegisterAll has to fill it before ImgFlip can find one. ImgFlip takes the levels from
 * large to small: those made of whole blocks in the flipped directions go to the registered
 * flipper, and those within a single block have their texels permuted. If another size turns up,
 * that level and the ones after it go through a 32-bit buffer and are converted back.
 */
#include "engine/gr/img/imgflip.h"

#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t DXT_BLOCK_CX = 4;
constexpr uint32_t DXT_BLOCK_CY = 4;

// The table is built on first use, so registration does not depend on the order in which static
// objects are constructed. It links flippers through their own m_hashLink, so they must outlive
// their use in it.
THash<ImgFlipper, THashKeyVal<uint32_t>>& FlipHash() {
    static THash<ImgFlipper, THashKeyVal<uint32_t>> s_flipHash(&ImgFlipper::m_hashLink);
    return s_flipHash;
}

// Block kinds 0 to 3 and pixel sizes of 8 to 32 bits share one key space without clashing. Kind 32
// flipped across only gives 128 | 1 = 129; any non-zero flag counts as 1.
uint32_t FlipKey(uint32_t kind, uint32_t flipX, uint32_t flipY) {
    return (kind << 2) | (flipY ? 2u : 0u) | (flipX ? 1u : 0u);
}

// One field of a block that holds a value per texel: the value of texel
// i = 4 r + c sits at bit i * bits of the little-endian bytes at offset.
struct TexelField {
    uint32_t offset, bytes, bits;
};

// The kind is the row number in BLOCK_KINDS. Only the first fieldCount fields are read; the end
// points lie outside the fields and are left unchanged by a flip.
struct BlockKind {
    uint32_t blockBytes;
    uint32_t fieldCount;
    TexelField fields[2];
};

// Colour indices: 2 bits each in the index word of the colour half.
// Explicit alpha: 4 bits each over the whole alpha half. Interpolated alpha:
// 3 bits each in the 48 bits after the two end values.
constexpr BlockKind BLOCK_KINDS[4] = {
    {8, 1, {{4, 4, 2}, {}}},
    {16, 2, {{0, 8, 4}, {12, 4, 2}}},
    {16, 2, {{2, 6, 3}, {12, 4, 2}}},
    {8, 1, {{2, 6, 3}, {}}},
};

// Assembling the value byte by byte makes the result independent of the machine's byte order and
// the block's alignment.
uint64_t LoadField(const uint8_t* block, TexelField f) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < f.bytes; ++i)
        v |= uint64_t(block[f.offset + i]) << (8 * i);
    return v;
}

void StoreField(uint8_t* block, TexelField f, uint64_t v) {
    for (uint32_t i = 0; i < f.bytes; ++i)
        block[f.offset + i] = uint8_t(v >> (8 * i));
}

// Texel (r, c) of the w x h corner moves to (flipY ? h-1-r : r,
// flipX ? w-1-c : c); texels outside the corner stay.
void PermuteBlock(uint8_t* block, uint32_t kind, uint32_t w, uint32_t h, bool flipX, bool flipY) {
    const BlockKind& k = BLOCK_KINDS[kind];
    for (uint32_t f = 0; f < k.fieldCount; ++f) {
        const TexelField field = k.fields[f];
        const uint64_t mask = (uint64_t(1) << field.bits) - 1;
        const uint64_t in = LoadField(block, field);
        // Texels are read from in and written to out, so one already moved is not picked up again.
        // Starting from a copy keeps the texels outside the corner. In a full block flipped
        // across, the 2-bit index of texel 0 moves from bit 0 to bit 6.
        uint64_t out = in;
        for (uint32_t r = 0; r < h; ++r) {
            for (uint32_t c = 0; c < w; ++c) {
                const uint32_t from = 4 * r + c;
                const uint32_t to = 4 * (flipY ? h - 1 - r : r) + (flipX ? w - 1 - c : c);
                out &= ~(mask << (to * field.bits));
                out |= ((in >> (from * field.bits)) & mask) << (to * field.bits);
            }
        }
        StoreField(block, field, out);
    }
}

// Every unit (pixel or block) of a grid of units x rows goes to its mirror
// position: pairs swap, mirroring both, and a unit that is its own mirror
// is mirrored in place. Rows are pitch bytes apart.
template <typename Unit>
void MirrorGrid(uint8_t* bits, uint32_t units, uint32_t rows, uint32_t pitch, uint32_t unitBytes, bool flipX,
                bool flipY, const Unit& mirror) {
    // The scratch space holds the largest unit, a 16-byte block.
    uint8_t scratch[16];
    for (uint32_t y = 0; y < rows; ++y) {
        // Each pair is visited once. With three rows flipped down, row 0 swaps with row 2, row 1
        // is its own mirror, and the walk stops at row 2; a row that maps to itself stops at its
        // middle in the same way.
        const uint32_t ty = flipY ? rows - 1 - y : y;
        if (ty < y)
            break;
        for (uint32_t x = 0; x < units; ++x) {
            const uint32_t tx = flipX ? units - 1 - x : x;
            if (ty == y && tx < x)
                break;
            uint8_t* a = bits + size_t(y) * pitch + size_t(x) * unitBytes;
            uint8_t* b = bits + size_t(ty) * pitch + size_t(tx) * unitBytes;
            // A unit that maps to itself must be mirrored only once, and memcpy must not be given
            // overlapping ranges.
            if (a != b) {
                std::memcpy(scratch, a, unitBytes);
                std::memcpy(a, b, unitBytes);
                std::memcpy(b, scratch, unitBytes);
                mirror(b);
            }
            mirror(a);
        }
    }
}

// A pixel has no inner order to reverse, so moving whole pixels is enough. Flipping across
// reverses rows, flipping down swaps rows, and only doing both needs MirrorGrid.
class PixelFlipper final : public ImgFlipper {
public:
    PixelFlipper(uint32_t bitsPerPixel, uint32_t flipX, uint32_t flipY)
        : ImgFlipper(bitsPerPixel, flipX, flipY), m_bytes(bitsPerPixel / 8), m_flipX(flipX), m_flipY(flipY) {}

    void Flip(void* bits, Coord2u dims, uint32_t pitch) const override {
        auto* p = static_cast<uint8_t*>(bits);
        if (m_flipX && !m_flipY) {
            // A row at a time: the common case, kept free of the general walk.
            for (uint32_t y = 0; y < dims.y; ++y)
                ReverseRow(p + size_t(y) * pitch, dims.x);
            return;
        }
        if (!m_flipX) {
            // Halving the height leaves the middle row of an odd height where it is. Only the
            // pixel bytes are swapped, not any padding up to pitch.
            for (uint32_t y = 0; y < dims.y / 2; ++y)
                SwapBytes(p + size_t(y) * pitch, p + size_t(dims.y - 1 - y) * pitch, size_t(dims.x) * m_bytes);
            return;
        }
        MirrorGrid(p, dims.x, dims.y, pitch, m_bytes, true, true, [](uint8_t*) {});
    }

private:
    void ReverseRow(uint8_t* row, uint32_t width) const {
        uint8_t scratch[4];
        // The width must be at least 1, because width - 1 is unsigned; Halve keeps the levels of
        // ImgFlip at 1 or more.
        for (uint32_t i = 0, j = width - 1; i < j; ++i, --j) {
            uint8_t* a = row + size_t(i) * m_bytes;
            uint8_t* b = row + size_t(j) * m_bytes;
            std::memcpy(scratch, a, m_bytes);
            std::memcpy(a, b, m_bytes);
            std::memcpy(b, scratch, m_bytes);
        }
    }
    static void SwapBytes(uint8_t* a, uint8_t* b, size_t n) {
        // A row goes through the fixed buffer in pieces: 600 bytes take 256, 256 and 88. The two
        // ranges must not overlap.
        uint8_t scratch[256];
        while (n) {
            const size_t chunk = n < sizeof scratch ? n : sizeof scratch;
            std::memcpy(scratch, a, chunk);
            std::memcpy(a, b, chunk);
            std::memcpy(b, scratch, chunk);
            a += chunk;
            b += chunk;
            n -= chunk;
        }
    }

    uint32_t m_bytes;
    uint32_t m_flipX, m_flipY;
};

// Blocks change places in the grid and the texels inside each are permuted as well; both steps are
// needed for a true mirror image. Here pitch is the distance between rows of blocks, not of
// texels.
class BlockFlipper final : public ImgFlipper {
public:
    BlockFlipper(uint32_t kind, uint32_t flipX, uint32_t flipY)
        : ImgFlipper(kind, flipX, flipY), m_kind(kind), m_flipX(flipX), m_flipY(flipY) {}

    // Only the flipped direction needs whole blocks: a level of whole
    // blocks across but two texels high mirrors across as well as any.
    void Flip(void* bits, Coord2u dims, uint32_t pitch) const override {
        if (m_flipX)
            ASSERT(!(dims.x % DXT_BLOCK_CX));
        if (m_flipY)
            ASSERT(!(dims.y % DXT_BLOCK_CY));
        const uint32_t blocksX = (dims.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX;
        const uint32_t blocksY = (dims.y + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY;
        const uint32_t kind = m_kind;
        const bool flipX = m_flipX, flipY = m_flipY;
        MirrorGrid(static_cast<uint8_t*>(bits), blocksX, blocksY, pitch, BLOCK_KINDS[kind].blockBytes, flipX, flipY,
                   [kind, flipX, flipY](uint8_t* block) { PermuteBlock(block, kind, 4, 4, flipX, flipY); });
    }

private:
    uint32_t m_kind;
    uint32_t m_flipX, m_flipY;
};

// Uncompressed formats are told apart only by their bits per pixel, and compressed ones by block
// layout, so several formats share one flipper.
uint32_t FlipKind(uint32_t format) {
    if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED))
        return ImgFmtGetBitCount(format);
    switch (format) {
    case GR_FORMAT_DXT1:
        return IMG_FLIP_KIND_DXT1;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3:
        return IMG_FLIP_KIND_DXT23;
    case GR_FORMAT_DXTA:
        return IMG_FLIP_KIND_DXTA;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL:
    case GR_FORMAT_DXTN:
        return IMG_FLIP_KIND_DXT45;
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'format'");
        return IMG_FLIP_KIND_DXT1;
    }
}

Coord2u Halve(Coord2u dims) { return {dims.x > 1 ? dims.x / 2 : 1, dims.y > 1 ? dims.y / 2 : 1}; }

}  // namespace

ImgFlipper::ImgFlipper(uint32_t kind, uint32_t flipX, uint32_t flipY) { m_key = FlipKey(kind, flipX, flipY); }

void ImgFlipRegister(ImgFlipper* flipper) {
    ASSERT(flipper);
    FlipHash().Add(flipper, flipper->m_key);
}

const ImgFlipper* ImgFlipFind(uint32_t kind, uint32_t flipX, uint32_t flipY) {
    const uint32_t key = FlipKey(kind, flipX, flipY);
    const auto& hash = FlipHash();
    // Different keys can share a slot, so the whole key is compared before a node is returned.
    for (ImgFlipper* node = hash.SlotHead(key); node; node = hash.SlotNext(node))
        if (hash.NodeHash(node) == key && node->m_key == key)
            return node;
    return nullptr;
}

// For a level smaller than a block, only its w x h corner is mirrored, as texels beyond it are
// padding. A side of 1 is its own mirror.
void ImgFlipWithinBlock(void* block, uint32_t kind, Coord2u dims, uint32_t flipX, uint32_t flipY) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    ASSERT(kind < 4 && dims.x <= 4 && dims.y <= 4);
    if ((flipX && dims.x != 1) || (flipY && dims.y != 1))
        PermuteBlock(static_cast<uint8_t*>(block), kind, dims.x, dims.y, flipX, flipY);
}

void ImgFlip(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flipX, uint32_t flipY) {
    if (!flipX && !flipY)
        return;
    Coord2u block;
    ImgFmtGetBlockDims(&block, format);
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    const uint32_t kind = FlipKind(format);
    const ImgFlipper* fullFlip = ImgFlipFind(kind, flipX, flipY);
    ASSERT(fullFlip);
    if (!fullFlip)
        return;

    // A 16 x 16 level with 4 x 4 blocks runs here as 16, 8 and 4, leaving 2 and 1 to the next
    // loop. A 12 x 12 one stops at 6, which is neither whole blocks nor within one, so 6, 3 and 1
    // take the buffer.
    uint32_t level = 0;
    for (; level < levels; ++level, dims = Halve(dims)) {
        if ((flipX && dims.x % block.x) || (flipY && dims.y % block.y))
            break;
        // The levels must be tightly packed: this is the byte size of one row of blocks. Ten
        // texels at 4 bits in 4 x 4 blocks round up to 12 and give 12 * 4 * 4 / 8 = 24.
        const uint32_t pitch = (dims.x + block.x - 1) / block.x * block.x * bitCount * block.y / 8;
        fullFlip->Flip(bits[level], dims, pitch);
    }
    for (; level < levels && dims.x <= block.x && dims.y <= block.y; ++level, dims = Halve(dims))
        ImgFlipWithinBlock(bits[level], kind, dims, flipX, flipY);
    if (level == levels)
        return;

    const ImgFlipper* bufferedFlip = ImgFlipFind(32, flipX, flipY);
    ASSERT(bufferedFlip);
    if (!bufferedFlip)
        return;
    // Later levels are no larger, so a buffer sized for the first one left serves the rest.
    auto* buffer = static_cast<uint32_t*>(MEM_ALLOC(size_t(dims.x) * dims.y * 4));
    void* const bufferLevel[1] = {buffer};
    for (; level < levels; ++level, dims = Halve(dims)) {
        void* const levelBits[1] = {bits[level]};
        ImgBltLevels(bufferLevel, nullptr, GR_FORMAT_ARGB8888, nullptr, levelBits, nullptr, format, nullptr, dims, 1, 0,
                     nullptr);
        bufferedFlip->Flip(buffer, dims, dims.x * 4);
        ImgBltLevels(levelBits, nullptr, format, nullptr, bufferLevel, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0,
                     nullptr);
    }
    MemFree(buffer);
}

// The hash keeps pointers, so the flippers are static. The pair without any flip is left out
// because ImgFlip returns before looking it up.
void ImgFlipRegisterAll() {
    static PixelFlipper s_pixel[4][3] = {
        {{8, 1, 0}, {8, 0, 1}, {8, 1, 1}},
        {{16, 1, 0}, {16, 0, 1}, {16, 1, 1}},
        {{24, 1, 0}, {24, 0, 1}, {24, 1, 1}},
        {{32, 1, 0}, {32, 0, 1}, {32, 1, 1}},
    };
    static BlockFlipper s_block[4][3] = {
        {{0, 1, 0}, {0, 0, 1}, {0, 1, 1}},
        {{1, 1, 0}, {1, 0, 1}, {1, 1, 1}},
        {{2, 1, 0}, {2, 0, 1}, {2, 1, 1}},
        {{3, 1, 0}, {3, 0, 1}, {3, 1, 1}},
    };
    for (auto& row : s_pixel)
        for (PixelFlipper& flipper : row)
            ImgFlipRegister(&flipper);
    for (auto& row : s_block)
        for (BlockFlipper& flipper : row)
            ImgFlipRegister(&flipper);
}
