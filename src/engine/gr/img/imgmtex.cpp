/*
 * Reads and writes block-compressed textures as one record per mip level: a size, a flags word, a
 * packed bit stream, then the raw words of blocks the stream did not rebuild. The flags name the
 * passes in the stream; a pass walks the blocks in runs and marks the ones it rebuilds, so later
 * steps skip them. The writer keeps a pass only when it saves bits, and the reader replays the
 * kept ones in the same order. Pass order, walk sets and raw word order must therefore change on
 * both sides together. Probing runs the same passes without level memory, just to count words.
 */
#include "engine/gr/img/imgmtex.h"

#include "core/error/error.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgdxtpal.h"
#include "engine/gr/img/imgfilebytes.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Indexed by format minus GR_FORMAT_DXT1 when writing and turned back the same way when reading,
// so the order must follow the format enumeration.
constexpr char FOURCCS[][5] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "DXTA", "DXTL", "DXTN"};
constexpr uint32_t MIN_FILE_BYTES = 20;
// A record's size counts its own size and flags words, so a valid one is larger than those 8
// bytes. Checking this first keeps the later subtraction of the level header from wrapping.
constexpr uint32_t MIN_LEVEL_BYTES = 9;
constexpr uint32_t FLAG_LIMIT = 32;
// The longest run has a two-bit code of its own; lengths 2 to 17 share the six-bit form.
constexpr uint32_t MAX_RUN = 18;
constexpr uint32_t TERRAIN_SIDE = 256, TERRAIN_BLOCKS = TERRAIN_SIDE / 4;
// The solid colour's block reproduces itself after a step or two; this
// only bounds the search.
constexpr uint32_t MAX_SOLID_STEPS = 16;

bool HasAlphaPart(uint32_t format) { return format != GR_FORMAT_DXT1; }
bool HasColorPart(uint32_t format) { return format != GR_FORMAT_DXTA; }
bool IsTerrainFormat(uint32_t format) { return format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3; }
// In formats with an alpha part the two alpha words come first and the colour part follows at word
// 2. For GR_FORMAT_DXTA the result means nothing, so callers test HasColorPart before they use it.
uint32_t ColorWordIndex(uint32_t format) { return HasAlphaPart(format) ? 2 : 0; }

// One bit per block, and how many are set.
class BlockSet {
public:
    void Reset(uint32_t blocks) {
        m_words.assign((blocks + 31) / 32, 0);
        m_count = 0;
    }
    bool Has(uint32_t i) const { return m_words[i >> 5] >> (i & 31) & 1; }
    // Adding a block twice counts it once; LevelWordsWanted subtracts this count from the level's
    // blocks to find how many are left raw.
    void Add(uint32_t i) {
        m_count += !Has(i);
        m_words[i >> 5] |= 1u << (i & 31);
    }
    uint32_t Count() const { return m_count; }

private:
    std::vector<uint32_t> m_words;
    uint32_t m_count = 0;
};

// One mip level during coding. A block in alphaDone or colorDone has had that part supplied by a
// pass or by the terrain borders, so the part is absent from the raw words.
struct Level {
    uint8_t* blocks;   // the level memory; none when only the record's size is checked
    uint32_t format, blockWords, count;
    Coord2u dims;
    BlockSet alphaDone, colorDone;
    uint32_t* Block(uint32_t i) const { return reinterpret_cast<uint32_t*>(blocks + size_t(i) * blockWords * 4); }
};

bool IsTerrainLevel(const Level& level) {
    return IsTerrainFormat(level.format) && level.dims.x == TERRAIN_SIDE && level.dims.y == TERRAIN_SIDE;
}
// The mask has one bit per block and repeats every 32 blocks, which is every 128 texels.
bool IsBorder(uint32_t v) { return (IMG_MTEX_TERRAIN_BORDER_MASK >> (v & 31)) & 1; }
// Must run before the first pass on both sides. Border blocks then take no place in any run and no
// raw words; if only one side marked them, every later run would land on the wrong blocks.
void MarkBorders(Level* level) {
    for (uint32_t y = 0; y < TERRAIN_BLOCKS; ++y)
        for (uint32_t x = 0; x < TERRAIN_BLOCKS; ++x)
            if (IsBorder(x) || IsBorder(y)) {
                level->alphaDone.Add(y * TERRAIN_BLOCKS + x);
                level->colorDone.Add(y * TERRAIN_BLOCKS + x);
            }
}

// Mirrors explicit alpha left to right. Each 16-bit half is a row of four 4-bit texels, so a row
// of 0x4321 becomes 0x1234.
uint32_t MirrorNibblesInRows(uint32_t w) {
    uint32_t out = 0;
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t n = 0; n < 4; ++n)
            out |= ((w >> (16 * row + 4 * n)) & 15) << (16 * row + 4 * (3 - n));
    return out;
}
// Mirrors colour indices left to right. Each byte is a row of four 2-bit indices, so 0xE4 (0, 1,
// 2, 3 from the low bits) becomes 0x1B.
uint32_t MirrorIndicesInBytes(uint32_t w) {
    uint32_t out = 0;
    for (uint32_t b = 0; b < 4; ++b)
        for (uint32_t n = 0; n < 4; ++n)
            out |= ((w >> (8 * b + 2 * n)) & 3) << (8 * b + 2 * (3 - n));
    return out;
}
// These two flip rows top to bottom: a word of explicit alpha holds two 16-bit rows, and a word of
// colour indices holds four 8-bit rows.
uint32_t SwapHalves(uint32_t w) { return w << 16 | w >> 16; }
uint32_t ReverseBytes(uint32_t w) { return w << 24 | (w << 8 & 0xFF0000) | (w >> 8 & 0xFF00) | w >> 24; }

// Rebuilds border blocks as mirror images of inner ones. It reads finished blocks, so it must come
// after the raw words are in place.
void FillBorders(const Level& level) {
    for (uint32_t y = 0; y < TERRAIN_BLOCKS; ++y)
        for (uint32_t x = 0; x < TERRAIN_BLOCKS; ++x) {
            const bool column = IsBorder(x), row = IsBorder(y);
            if (!column && !row)
                continue;
            // Flipping the low two bits mirrors within a group of four blocks: column 8 pairs with
            // 11, and 9 with 10. The source may not be a border itself, which also makes the order
            // of this loop irrelevant.
            const uint32_t xs = column ? x ^ 3 : x, ys = row ? y ^ 3 : y;
            ASSERT_MSG(!IsBorder(xs), "!(1 << (xSource & 31) & TERRAIN_BORDERS)");
            ASSERT_MSG(!IsBorder(ys), "!(1 << (ySource & 31) & TERRAIN_BORDERS)");
            uint32_t b[4];
            std::memcpy(b, level.Block(ys * TERRAIN_BLOCKS + xs), 16);
            if (column) {
                b[0] = MirrorNibblesInRows(b[0]);
                b[1] = MirrorNibblesInRows(b[1]);
                b[3] = MirrorIndicesInBytes(b[3]);
            }
            // Rows 0 and 1 are in b[0] and rows 2 and 3 in b[1], so a vertical flip swaps the
            // words as well as their halves. The endpoints in b[2] stay, since mirroring moves
            // texels without changing colours.
            if (row) {
                const uint32_t first = b[0];
                b[0] = SwapHalves(b[1]);
                b[1] = SwapHalves(first);
                b[3] = ReverseBytes(b[3]);
            }
            std::memcpy(level.Block(y * TERRAIN_BLOCKS + x), b, 16);
        }
}

// The colour a texel of index k of a colour part has, alpha included.
uint32_t ColorOfIndex(const uint32_t* colorPart, uint32_t k) {
    // With c0 <= c1, index 3 is the transparent entry, so it gets no opaque alpha. LevelColor uses
    // the zero alpha to leave such blocks out.
    const uint32_t c0 = colorPart[0] & 0xFFFF, c1 = colorPart[0] >> 16;
    uint32_t pal[4];
    IImg::DxtColorPalette(pal, c0, c1);
    return pal[k] | (c0 <= c1 && k == 3 ? 0 : 0xFF000000);
}
// The four constants are the only words whose sixteen 2-bit indices are all equal. On false, k is
// left untouched, so a caller may read it only after true or after setting it first.
bool UniformIndex(uint32_t indices, uint32_t* k) {
    if (indices != 0 && indices != 0x55555555 && indices != 0xAAAAAAAA && indices != 0xFFFFFFFF)
        return false;
    *k = indices & 3;
    return true;
}

void SolidColorPart(uint32_t part[2], uint32_t color, uint32_t format) {
    ImgDxtEncodeSolidBlock(part, color, format == GR_FORMAT_DXT1);
}

// ---------------------------------------------------------------------------
// The bit stream: 32-bit words, each taken from bit 31 down.

class BitReader {
public:
    BitReader(const uint8_t* data, uint32_t words) : m_data(data), m_words(words) {}
    // Bits past the end read as 0 and taking them is noticed only by Overrun. ReadRun can thus
    // look six bits ahead near the end of the stream without failing when its code is shorter.
    uint32_t Peek(uint32_t count) const {
        uint32_t v = 0;
        for (uint32_t i = 0; i < count; ++i)
            v = v << 1 | Bit(m_pos + i);
        return v;
    }
    uint32_t Read(uint32_t count) {
        const uint32_t v = Peek(count);
        m_pos += count;
        return v;
    }
    // Rounds up to whole words, because the raw words start at the next word boundary;
    // BitWriter::Finish pads to match.
    uint32_t WordsUsed() const { return uint32_t((m_pos + 31) / 32); }
    // Whether more bits were taken than the stream holds.
    bool Overrun() const { return m_pos > uint64_t(m_words) * 32; }

private:
    uint32_t Bit(uint64_t pos) const {
        const uint64_t word = pos / 32;
        return word < m_words ? ImgFileRead32(m_data + word * 4) >> (31 - pos % 32) & 1 : 0;
    }
    const uint8_t* m_data;
    uint32_t m_words;
    uint64_t m_pos = 0;
};

class BitWriter {
public:
    explicit BitWriter(std::vector<uint32_t>* words) : m_words(words) {}
    // The most significant of the count bits goes first, and a count of 0 writes nothing, as for
    // the header of PASS_TRANSPARENT.
    void Write(uint32_t value, uint32_t count) {
        for (uint32_t i = count; i-- > 0;) {
            m_word = m_word << 1 | (value >> i & 1);
            if (++m_used == 32) {
                m_words->push_back(m_word);
                m_word = 0;
                m_used = 0;
            }
        }
    }
    // Moves the leftover bits to the top of their word, where the reader starts, and fills the
    // rest with zeros. A stream that ends on a word boundary gains no extra word.
    void Finish() {
        if (m_used)
            m_words->push_back(m_word << (32 - m_used));
        m_word = 0;
        m_used = 0;
    }

private:
    std::vector<uint32_t>* m_words;
    uint32_t m_word = 0, m_used = 0;
};

// The codes are 1 for a length of 1, 01 for 18, and 00 plus four bits n for 17 - n. A length of 5
// is thus 001100, and n = 15 gives the shortest of these, 2.
uint32_t ReadRun(BitReader* in) {
    const uint32_t look = in->Peek(6);
    if (look & 0x20) {
        in->Read(1);
        return 1;
    }
    if (look & 0x10) {
        in->Read(2);
        return MAX_RUN;
    }
    in->Read(6);
    return 17 - (look & 15);
}
void WriteRun(BitWriter* out, uint32_t length) {
    if (length == 1)
        out->Write(1, 1);
    else if (length == MAX_RUN)
        out->Write(1, 2);
    else
        out->Write(17 - length, 6);
}
// Must agree with the code lengths in WriteRun, as ValueBits must with WriteValue, or ConsiderPass
// weighs the wrong cost.
uint32_t RunBits(uint32_t length) { return length == 1 ? 1 : length == MAX_RUN ? 2 : 6; }

// One bit for two-valued passes. Three-valued ones use 0 for 0, 10 for 1 and 11 for 2.
uint32_t ReadValue(BitReader* in, bool threeValued) {
    if (!in->Read(1))
        return 0;
    return threeValued ? 1 + in->Read(1) : 1;
}
void WriteValue(BitWriter* out, uint32_t value, bool threeValued) {
    if (!threeValued)
        out->Write(value, 1);
    else if (!value)
        out->Write(0, 1);
    else
        out->Write(value == 1 ? 2 : 3, 2);
}
uint32_t ValueBits(uint32_t value, bool threeValued) { return threeValued && value ? 2 : 1; }

// ---------------------------------------------------------------------------
// The passes.

struct Pass {
    // What sets one pass apart from another. In the alpha passes value 1 means alpha 0 and value 2
    // means the alpha in the header; the solid pass has a 24-bit colour as its header. Value 0
    // leaves the block for later passes or the raw words.
    uint32_t flag;
    uint32_t headerBits;
    bool threeValued;
    bool walkAlpha;   // the walk passes over alpha-done blocks, else colour-done ones
};
constexpr Pass PASS_TRANSPARENT{IMG_MTEX_PASS_TRANSPARENT, 0, false, false};
constexpr Pass PASS_EXPLICIT{IMG_MTEX_PASS_EXPLICIT_ALPHA, 4, true, true};
constexpr Pass PASS_INTERPOLATED{IMG_MTEX_PASS_INTERPOLATED_ALPHA, 8, true, true};
constexpr Pass PASS_SOLID{IMG_MTEX_PASS_SOLID_COLOR, 24, false, false};

bool InWalkSet(const Level& level, const Pass& pass, uint32_t i) {
    return pass.walkAlpha ? level.alphaDone.Has(i) : level.colorDone.Has(i);
}

// Rebuilds a block that a pass flagged with a nonzero value and marks it.
void Apply(Level* level, const Pass& pass, uint32_t header, const uint32_t solid[2], uint32_t i, uint32_t value) {
    // Without level memory only the marks are kept. They must be the same marks the switch below
    // makes, or the word count found while probing would differ from what decoding takes.
    if (!level->blocks) {
        if (pass.flag == IMG_MTEX_PASS_TRANSPARENT || pass.walkAlpha)
            level->alphaDone.Add(i);
        if (!pass.walkAlpha)
            level->colorDone.Add(i);
        return;
    }
    uint32_t* b = level->Block(i);
    switch (pass.flag) {
    case IMG_MTEX_PASS_TRANSPARENT: {
        uint32_t* color = b + ColorWordIndex(level->format);
        // Stores c0 = 0xFFFE below c1 = 0xFFFF with every index 3, which makes all sixteen texels
        // transparent.
        color[0] = 0xFFFFFFFE;
        color[1] = 0xFFFFFFFF;
        level->alphaDone.Add(i);
        level->colorDone.Add(i);
        return;
    }
    case IMG_MTEX_PASS_EXPLICIT_ALPHA:
        // The multiplication copies the 4-bit alpha into all eight nibbles of a word: 0xA gives
        // 0xAAAAAAAA.
        b[0] = b[1] = value == 1 ? 0 : header * 0x11111111u;
        level->alphaDone.Add(i);
        return;
    case IMG_MTEX_PASS_INTERPOLATED_ALPHA:
        if (value == 1)
            b[0] = b[1] = 0;
        else
            ImgDxtEncodeSolidAlpha(b, header);
        level->alphaDone.Add(i);
        return;
    default: {
        uint32_t* color = b + ColorWordIndex(level->format);
        color[0] = solid[0];
        color[1] = solid[1];
        level->colorDone.Add(i);
        return;
    }
    }
}

void DecodePass(Level* level, const Pass& pass, BitReader* in) {
    const uint32_t header = in->Read(pass.headerBits);
    uint32_t solid[2] = {};
    if (pass.flag == IMG_MTEX_PASS_SOLID_COLOR)
        SolidColorPart(solid, header, level->format);
    uint32_t i = 0;
    // Every run takes at least one block, and a run longer than the blocks
    // that remain is cut, so the pass ends after at most one run per block.
    for (;;) {
        // Skips done blocks before asking for a run. The writer emits nothing once no block is
        // left, so reading another run here would eat bits of the next pass.
        while (i < level->count && InWalkSet(*level, pass, i))
            ++i;
        if (i >= level->count)
            return;
        uint32_t run = ReadRun(in);
        const uint32_t value = ReadValue(in, pass.threeValued);
        if (in->Overrun())
            return;   // a record cut short, refused by its reader
        // Only blocks outside the walk set use up the run. Blocks marked by Apply in this loop lie
        // behind i, so they do not disturb the count.
        for (; run && i < level->count; ++i) {
            if (InWalkSet(*level, pass, i))
                continue;
            if (value)
                Apply(level, pass, header, solid, i, value);
            --run;
        }
    }
}

// The raw words, in the order the reader takes them.
template <typename Word>
void VisitRawWords(const Level& level, Word word) {
    // Both alpha words are stored block by block, but the colour parts are split: first the
    // endpoint words of all open blocks, then their index words. Reader and writer share this
    // function, so the order cannot drift apart.
    if (HasAlphaPart(level.format))
        for (uint32_t i = 0; i < level.count; ++i)
            if (!level.alphaDone.Has(i)) {
                word(&level.Block(i)[0]);
                word(&level.Block(i)[1]);
            }
    if (HasColorPart(level.format)) {
        const uint32_t c = ColorWordIndex(level.format);
        for (uint32_t i = 0; i < level.count; ++i)
            if (!level.colorDone.Has(i))
                word(&level.Block(i)[c]);
        for (uint32_t i = 0; i < level.count; ++i)
            if (!level.colorDone.Has(i))
                word(&level.Block(i)[c + 1]);
    }
}

void InitLevel(Level* level, uint8_t* blocks, uint32_t format, Coord2u dims) {
    level->blocks = blocks;
    level->format = format;
    level->blockWords = ImgFmtGetBlockBytes(format) / 4;
    level->dims = dims;
    // Partial blocks count as whole: a 6 x 6 level has 2 x 2 blocks.
    level->count = ((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    // Clearing both sets matters when a Level is used again, as ImgMtexRead does for each record.
    level->alphaDone.Reset(level->count);
    level->colorDone.Reset(level->count);
}

// Runs a level's passes over its record's stream; the words the stream took,
// or more than the record holds when it ran out.
uint64_t DecodePasses(Level* level, uint32_t flags, const uint8_t* data, uint32_t words) {
    const uint32_t f = level->format;
    uint64_t rawStart = 0;
    if (flags) {
        // The order of these passes is part of the format and matches the one in Write. A flag
        // that does not suit the level's format takes no bits from the stream.
        BitReader in(data, words);
        if ((flags & IMG_MTEX_TERRAIN_BORDERS) && IsTerrainLevel(*level))
            MarkBorders(level);
        if ((flags & IMG_MTEX_PASS_TRANSPARENT) && f == GR_FORMAT_DXT1)
            DecodePass(level, PASS_TRANSPARENT, &in);
        if ((flags & IMG_MTEX_PASS_EXPLICIT_ALPHA) && IsTerrainFormat(f))
            DecodePass(level, PASS_EXPLICIT, &in);
        if ((flags & IMG_MTEX_PASS_INTERPOLATED_ALPHA) &&
            (f == GR_FORMAT_DXT4 || f == GR_FORMAT_DXT5 || f == GR_FORMAT_DXTA || f == GR_FORMAT_DXTL))
            DecodePass(level, PASS_INTERPOLATED, &in);
        if ((flags & IMG_MTEX_PASS_SOLID_COLOR) && HasColorPart(f))
            DecodePass(level, PASS_SOLID, &in);
        // Returning one more than the words available makes the callers' size comparisons fail
        // after an overrun.
        rawStart = in.Overrun() ? uint64_t(words) + 1 : in.WordsUsed();
    }
    return rawStart;
}

// The words a level's record must hold: its passes' stream and the raw
// words of the blocks they leave. Only which blocks are done is kept, so a
// record is checked before its level's memory is allocated (a record of a
// few bytes may declare a level of hundreds of megabytes).
uint64_t LevelWordsWanted(uint32_t format, Coord2u dims, uint32_t flags, const uint8_t* data, uint32_t words) {
    Level level;
    InitLevel(&level, nullptr, format, dims);
    uint64_t wanted = DecodePasses(&level, flags, data, words);
    // Each part still open costs two raw words, the same ones VisitRawWords would visit.
    if (HasAlphaPart(format))
        wanted += 2 * uint64_t(level.count - level.alphaDone.Count());
    if (HasColorPart(format))
        wanted += 2 * uint64_t(level.count - level.colorDone.Count());
    return wanted;
}

// False for a record that holds fewer words than its level takes.
bool DecodeLevel(Level* level, uint32_t flags, const uint8_t* data, uint32_t dataBytes) {
    const uint32_t words = dataBytes / 4;
    const bool terrain = (flags & IMG_MTEX_TERRAIN_BORDERS) && IsTerrainLevel(*level);
    const uint64_t rawStart = DecodePasses(level, flags, data, words);
    uint64_t next = rawStart;
    // Missing words become 0 and are still counted, so nothing is read past the record and the
    // comparison at the end sees the shortage.
    VisitRawWords(*level, [&](uint32_t* w) {
        *w = next < words ? ImgFileRead32(data + size_t(next) * 4) : 0;
        ++next;
    });
    if (terrain)
        FillBorders(*level);
    return next <= words;
}

// ---------------------------------------------------------------------------
// Choosing the passes.

// A pass's value for each block of its walk (blocks in the walk set get
// none), with its header field.
struct PassPlan {
    std::vector<uint8_t> values;   // per block; 0xFF for blocks outside the walk
    uint32_t header = 0;
    uint32_t solid[2] = {};
};

// Finds the most frequent nonzero alpha; zero is left out because value 1 already stands for it. A
// tie goes to the alpha that reaches the count first: 5, 7, 7, 5 gives 7. Every entry must be
// below range, as it indexes the counts.
uint32_t LevelAlpha(const std::vector<uint32_t>& qualifying, uint32_t range) {
    std::vector<uint32_t> counts(range, 0);
    uint32_t best = 0, alpha = 0;
    for (uint32_t v : qualifying) {
        if (!v)
            continue;
        if (++counts[v] > best) {
            best = counts[v];
            alpha = v;
        }
    }
    return alpha;
}

// Finds the opaque colour shown by the most single-coloured blocks, by sorting and taking the
// longest run of equal entries. On a tie the numerically smallest wins, so the result does not
// depend on block order.
uint32_t LevelColor(const Level& level) {
    std::vector<uint32_t> colors;
    const uint32_t c = ColorWordIndex(level.format);
    for (uint32_t i = 0; i < level.count; ++i) {
        if (level.colorDone.Has(i))
            continue;
        const uint32_t* part = level.Block(i) + c;
        uint32_t k;
        if (!UniformIndex(part[1], &k))
            continue;
        const uint32_t color = ColorOfIndex(part, k);
        if (color >> 24)
            colors.push_back(color);
    }
    if (colors.empty())
        return 0;
    std::sort(colors.begin(), colors.end());
    uint32_t best = colors[0], bestRun = 0;
    for (size_t i = 0; i < colors.size();) {
        size_t j = i;
        while (j < colors.size() && colors[j] == colors[i])
            ++j;
        if (j - i > bestRun) {
            bestRun = uint32_t(j - i);
            best = colors[i];
        }
        i = j;
    }
    return best;
}

// Chooses a value for each block still open in this pass without changing the level; ConsiderPass
// decides whether the plan is used.
void PlanPass(const Level& level, const Pass& pass, PassPlan* plan) {
    plan->values.assign(level.count, 0xFF);
    const uint32_t f = level.format;
    const uint32_t c = ColorWordIndex(f);
    switch (pass.flag) {
    case IMG_MTEX_PASS_TRANSPARENT:
        for (uint32_t i = 0; i < level.count; ++i)
            if (!InWalkSet(level, pass, i)) {
                const uint32_t* part = level.Block(i) + c;
                // Such a block is transparent whatever its endpoints are, so the fixed block from
                // Apply can replace it.
                plan->values[i] = (part[0] & 0xFFFF) <= (part[0] >> 16) && part[1] == 0xFFFFFFFF ? 1 : 0;
            }
        return;
    case IMG_MTEX_PASS_EXPLICIT_ALPHA:
    case IMG_MTEX_PASS_INTERPOLATED_ALPHA: {
        const bool explicitAlpha = pass.flag == IMG_MTEX_PASS_EXPLICIT_ALPHA;
        std::vector<uint32_t> alphas(level.count, 0xFFFFFFFF);   // the block's single alpha, if any
        std::vector<uint32_t> qualifying;
        for (uint32_t i = 0; i < level.count; ++i) {
            if (InWalkSet(level, pass, i))
                continue;
            const uint32_t* b = level.Block(i);
            if (explicitAlpha) {
                const uint32_t v = b[0] & 15;
                if (b[0] == v * 0x11111111u && b[1] == v * 0x11111111u)
                    alphas[i] = v;
            } else {
                // Drops the two endpoint bytes and leaves sixteen 3-bit indices. The constant has
                // the low bit of each index set, so multiplying by k gives the pattern in which
                // all sixteen equal k.
                const uint64_t indices = (uint64_t(b[1]) << 32 | b[0]) >> 16;
                const uint32_t k = uint32_t(indices & 7);
                if (indices == k * 0x249249249249ull) {
                    uint32_t pal[8];
                    IImg::DxtAlphaPalette(pal, b[0] & 0xFF, (b[0] >> 8) & 0xFF);
                    // Compares the resulting alpha, not the encoding, so blocks with different
                    // endpoints that show the same alpha share one header value.
                    alphas[i] = pal[k];
                }
            }
            if (alphas[i] != 0xFFFFFFFF)
                qualifying.push_back(alphas[i]);
        }
        plan->header = LevelAlpha(qualifying, explicitAlpha ? 16 : 256);
        for (uint32_t i = 0; i < level.count; ++i) {
            if (InWalkSet(level, pass, i))
                continue;
            const uint32_t v = alphas[i];
            plan->values[i] = v == 0 ? 1 : (v != 0xFFFFFFFF && plan->header && v == plan->header) ? 2 : 0;
        }
        return;
    }
    default: {
        const uint32_t levelColor = LevelColor(level);
        // The colour written is one whose solid block gives it back.
        uint32_t written = levelColor;
        // Encodes the colour, looks at what the block shows, and tries again with that until the
        // two agree. Rounding to the endpoint precision may shift the colour on the first step.
        for (uint32_t step = 0; step < MAX_SOLID_STEPS; ++step) {
            SolidColorPart(plan->solid, written, f);
            // Preset because UniformIndex leaves k alone when the indices differ; entry 0 is then
            // evaluated.
            uint32_t k = 0;
            UniformIndex(plan->solid[1], &k);
            const uint32_t evaluated = ColorOfIndex(plan->solid, k);
            if (evaluated == written)
                break;
            written = evaluated;
        }
        plan->header = written & 0xFFFFFF;
        // Encoded again from the 24 header bits, since those are all DecodePass has; the writer
        // then marks and rebuilds with the same block the reader will make.
        SolidColorPart(plan->solid, plan->header, f);
        for (uint32_t i = 0; i < level.count; ++i) {
            if (InWalkSet(level, pass, i))
                continue;
            const uint32_t* part = level.Block(i) + c;
            uint32_t k;
            plan->values[i] = UniformIndex(part[1], &k) && ColorOfIndex(part, k) == levelColor ? 1 : 0;
        }
        return;
    }
    }
}

// Walks the runs of a plan: each run's length and value, in order.
template <typename RunFn>
void ForEachRun(const PassPlan& plan, RunFn fn) {
    uint32_t length = 0, value = 0;
    for (uint8_t v : plan.values) {
        if (v == 0xFF)
            continue;
        // A run ends at a change of value or at 18 blocks. Twenty equal blocks become runs of 18
        // and 2, which cost (2 + 1) + (6 + 1) = 10 bits with one-bit values. Blocks set to 0xFF do
        // not break a run, just as DecodePass steps over them.
        if (length && (v != value || length == MAX_RUN)) {
            fn(length, value);
            length = 0;
        }
        value = v;
        ++length;
    }
    if (length)
        fn(length, value);
}

void ConsiderPass(Level* level, const Pass& pass, BitWriter* out, uint32_t* flags) {
    PassPlan plan;
    PlanPass(*level, pass, &plan);
    uint64_t cost = pass.headerBits, saved = 0;
    ForEachRun(plan, [&](uint32_t length, uint32_t value) {
        cost += RunBits(length) + ValueBits(value, pass.threeValued);
        if (value)
            saved += 64 * uint64_t(length);
    });
    // A flagged block saves its 64-bit part, while runs of value 0 cost bits and save none. One
    // flagged block in a one-block level costs 24 + 1 + 1 = 26 bits in the solid pass, so it is
    // kept. A rejected pass writes nothing and leaves its flag clear.
    if (cost >= saved)
        return;
    *flags |= pass.flag;
    out->Write(plan.header, pass.headerBits);
    ForEachRun(plan, [&](uint32_t length, uint32_t value) {
        WriteRun(out, length);
        WriteValue(out, value, pass.threeValued);
    });
    // Marks the rebuilt blocks so that later passes and the raw words leave them out. This waits
    // until the runs are written, after which the marks match the reader's at the same point.
    for (uint32_t i = 0; i < level->count; ++i)
        if (plan.values[i] != 0xFF && plan.values[i])
            Apply(level, pass, plan.header, plan.solid, i, plan.values[i]);
}

uint32_t Write(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, TArray<uint8_t>* out,
               bool terrain) {
    if (format >= GR_FORMATS || !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED) || dims.x > 0xFFFF ||
        dims.y > 0xFFFF || !dims.x || !dims.y || !levels)
        return 0;
    uint64_t largest = IMG_MTEX_HEADER_BYTES;
    for (uint32_t i = 0; i < levels; ++i)
        largest += IMG_MTEX_LEVEL_HEADER_BYTES + ImgCalcFormatLevelSize(format, dims, i);
    // The file size must fit 32 bits even if no pass saves anything. As with the checks above,
    // failing here returns 0 before out is touched.
    if (largest > 0xFFFFFFFFu)
        return 0;
    // Room for the largest possible file is taken at once, so o stays valid while records are
    // written; the count is cut to the real size at the end.
    out->SetCountAlloc(uint32_t(largest), uint32_t(largest));
    uint8_t* o = out->Ptr();
    std::memcpy(o, terrain ? "MTTX" : "MTEX", 4);
    std::memcpy(o + 4, FOURCCS[format - GR_FORMAT_DXT1], 4);
    ImgFileWrite16(o + 8, dims.x);
    ImgFileWrite16(o + 10, dims.y);
    size_t pos = IMG_MTEX_HEADER_BYTES;

    std::vector<uint8_t> copy;
    std::vector<uint32_t> stream;
    for (uint32_t i = 0; i < levels; ++i) {
        const Coord2u levelDims = ImgLevelDims(dims, i);
        const uint32_t levelBytes = ImgCalcFormatLevelSize(format, dims, i);
        // The passes mark and rebuild blocks; they work on a copy so that
        // the caller's image stays as it was.
        copy.assign(static_cast<const uint8_t*>(bits[i]), static_cast<const uint8_t*>(bits[i]) + levelBytes);
        Level level;
        InitLevel(&level, copy.data(), format, levelDims);
        stream.clear();
        BitWriter writer(&stream);
        uint32_t flags = 0;
        // Only the top level of a 256 x 256 DXT2 or DXT3 image drops its borders. What those
        // blocks hold is not stored: the reader fills them by mirroring.
        if (terrain && i == 0 && IsTerrainLevel(level)) {
            flags |= IMG_MTEX_TERRAIN_BORDERS;
            MarkBorders(&level);
        }
        if (format == GR_FORMAT_DXT1)
            ConsiderPass(&level, PASS_TRANSPARENT, &writer, &flags);
        if (IsTerrainFormat(format))
            ConsiderPass(&level, PASS_EXPLICIT, &writer, &flags);
        if (format == GR_FORMAT_DXT4 || format == GR_FORMAT_DXT5 || format == GR_FORMAT_DXTA ||
            format == GR_FORMAT_DXTL)
            ConsiderPass(&level, PASS_INTERPOLATED, &writer, &flags);
        if (HasColorPart(format))
            ConsiderPass(&level, PASS_SOLID, &writer, &flags);
        writer.Finish();
        const size_t start = pos;
        pos += IMG_MTEX_LEVEL_HEADER_BYTES;
        for (uint32_t w : stream) {
            ImgFileWrite32(o + pos, w);
            pos += 4;
        }
        VisitRawWords(level, [&](uint32_t* w) {
            ImgFileWrite32(o + pos, *w);
            pos += 4;
        });
        const uint32_t recordBytes = uint32_t(pos - start);
        // Holds because each kept pass costs fewer bits than it saves, and savings come in
        // multiples of 64, so padding the stream to a whole word cannot exceed them.
        ASSERT(recordBytes <= IMG_MTEX_LEVEL_HEADER_BYTES + levelBytes);
        // Size and flags are known only now, so they go into the space skipped at start. The size
        // includes this header, which lets a reader step from record to record.
        ImgFileWrite32(o + start, recordBytes);
        ImgFileWrite32(o + start + 4, flags);
    }
    out->SetCount(uint32_t(pos));
    return 1;
}

// The magic and fourCC of a file, or GR_FORMAT_NONE.
uint32_t HeaderFormat(const uint8_t* p, uint32_t bytes) {
    // The length test comes first so that the comparisons stay within the data. Both magics are
    // accepted alike; the borders depend on the record's flags, not on the magic.
    if (bytes < MIN_FILE_BYTES || (std::memcmp(p, "MTEX", 4) && std::memcmp(p, "MTTX", 4)))
        return GR_FORMAT_NONE;
    for (uint32_t i = 0; i < 8; ++i)
        if (!std::memcmp(p + 4, FOURCCS[i], 4))
            return GR_FORMAT_DXT1 + i;
    return GR_FORMAT_NONE;
}

}  // namespace

// Checks every record it counts and sets the outputs only on success. A file may stop before the
// full mip chain; the level count is then the number of records found.
bool ImgMtexProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    if (!data)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    const uint32_t fileFormat = HeaderFormat(p, bytes);
    if (fileFormat == GR_FORMAT_NONE)
        return false;
    const uint32_t width = ImgFileRead16(p + 8), height = ImgFileRead16(p + 10);
    // A file of no texels holds no levels the rest of the library could use.
    if (!width || !height)
        return false;
    uint64_t offset = IMG_MTEX_HEADER_BYTES;
    uint32_t count = 0;
    // Ends at the file's end or once both sides have shifted to zero: a 256 x 64 image has at most
    // 9 levels. Bytes after the last possible level are ignored.
    while (offset < bytes && ((width >> count) || (height >> count))) {
        if (offset + IMG_MTEX_LEVEL_HEADER_BYTES > bytes)
            return false;
        const uint32_t levelBytes = ImgFileRead32(p + offset), flags = ImgFileRead32(p + offset + 4);
        if (levelBytes < MIN_LEVEL_BYTES || offset + levelBytes > bytes || flags >= FLAG_LIMIT)
            return false;
        const uint32_t words = (levelBytes - IMG_MTEX_LEVEL_HEADER_BYTES) / 4;
        // Refuses a record too short for its level before a caller allocates anything from the
        // dimensions.
        if (LevelWordsWanted(fileFormat, ImgLevelDims({width, height}, count), flags,
                             p + offset + IMG_MTEX_LEVEL_HEADER_BYTES, words) > words)
            return false;
        ++count;
        offset += levelBytes;
    }
    if (!count)
        return false;
    *format = fileFormat;
    *dims = {width, height};
    *levels = count;
    return true;
}

// The caller passes the format, dimensions and level count it expects, and bits[i] must have room
// for the whole of level i. data must not be null. On false, earlier levels are already filled and
// the failing one may be partly written.
bool ImgMtexRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                 void* const* bits, uint32_t* palette) {
    ASSERT_MSG(!palette, "!palette");
    const auto* p = static_cast<const uint8_t*>(data);
    if (HeaderFormat(p, bytes) != format || ImgFileRead16(p + 8) != dims.x || ImgFileRead16(p + 10) != dims.y)
        return false;
    uint64_t offset = IMG_MTEX_HEADER_BYTES;
    Level level;
    for (uint32_t i = 0; i < levels; ++i) {
        if (offset + IMG_MTEX_LEVEL_HEADER_BYTES > bytes)
            return false;
        const uint32_t levelBytes = ImgFileRead32(p + offset), flags = ImgFileRead32(p + offset + 4);
        if (levelBytes < MIN_LEVEL_BYTES || offset + levelBytes > bytes || flags >= FLAG_LIMIT)
            return false;
        InitLevel(&level, static_cast<uint8_t*>(bits[i]), format, ImgLevelDims(dims, i));
        if (!DecodeLevel(&level, flags, p + offset + IMG_MTEX_LEVEL_HEADER_BYTES,
                         levelBytes - IMG_MTEX_LEVEL_HEADER_BYTES))
            return false;
        offset += levelBytes;
    }
    return true;
}

uint32_t ImgMtexWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                      TArray<uint8_t>* out) {
    (void)palette;
    return Write(bits, format, dims, levels, out, false);
}

// Differs from ImgMtexWrite in the magic and, for a top level that qualifies as terrain, in
// leaving out the border blocks.
uint32_t ImgMttxWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                      TArray<uint8_t>* out) {
    (void)palette;
    return Write(bits, format, dims, levels, out, true);
}
