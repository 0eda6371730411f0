// The reference decoder: one bit at a time, a code looked up at each length
// until one matches. Slow on purpose; obviously right is the point.
#include "base/compress/compress_reference.h"

#include "base/compress/cmp_internal.h"
#include "core/endian/endian.h"

#include <map>

namespace {

// Past the last whole word a read yields zero bits and sets a flag that stays set, so callers may
// read several fields and check Overrun() once before they rely on them.
class Bits {
public:
    // Rounding down to whole words leaves 1 to 3 trailing bytes unread.
    Bits(const uint8_t* data, size_t bytes) : m_data(data), m_words(bytes / 4) {}

    // Bit k of the stream is bit 31 - k % 32 of little-endian word k / 32.
    unsigned Bit() {
        uint64_t word = m_pos / 32;
        unsigned shift = 31 - static_cast<unsigned>(m_pos % 32);
        ++m_pos;
        if (word >= m_words) {
            m_overrun = true;
            return 0;
        }
        const uint8_t* p = m_data + 4 * word;
        uint32_t value = EndianLoad32(p);
        return (value >> shift) & 1;
    }

    // The first bit read ends up highest; n = 0 consumes nothing and gives 0, which codes without
    // extra bits rely on.
    uint32_t Read(unsigned n) {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v = (v << 1) | Bit();
        return v;
    }

    bool Overrun() const { return m_overrun; }

private:
    const uint8_t* m_data;
    uint64_t m_words;
    uint64_t m_pos = 0;
    bool m_overrun = false;
};

struct Table {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
    std::map<uint32_t, int> byCode[32];   // per length: code -> symbol
    // When this is -1 and codes is empty, the table has no symbols and Decode fails on it.
    int zeroBitSymbol = -1;               // the symbol of a table whose lengths are all 0
};

bool MakeTable(Table* t, std::vector<uint8_t> lengths) {
    t->lengths = std::move(lengths);
    bool any = false;
    for (uint8_t len : t->lengths)
        any |= len != 0;
    if (!any) {
        // With no nonzero length, the last symbol is the only one and costs no bits: a count of 6
        // with six zero lengths always decodes to 5.
        t->zeroBitSymbol = t->lengths.empty() ? -1 : static_cast<int>(t->lengths.size() - 1);
        return true;
    }
    if (!CmpReferenceCodes(t->lengths, &t->codes))
        return false;
    for (size_t s = 0; s < t->lengths.size(); ++s)
        if (t->lengths[s])
            t->byCode[t->lengths[s]][t->codes[s]] = static_cast<int>(s);
    return true;
}

// -1: no code matches.
int Decode(Bits* bits, const Table& t) {
    if (t.zeroBitSymbol >= 0)
        return t.zeroBitSymbol;
    if (t.codes.empty())
        return -1;
    uint32_t value = 0;
    for (unsigned len = 1; len <= 31; ++len) {
        value = (value << 1) | bits->Bit();
        // Checked before the lookup, so that the zeros supplied past the end cannot complete a
        // code.
        if (bits->Overrun())
            return -1;
        auto it = t.byCode[len].find(value);
        if (it != t.byCode[len].end())
            return it->second;
    }
    return -1;
}

// Built once, from the lengths alone; the codes come from CmpReferenceCodes rather than from
// s_codeLenCodeValue.
const Table& CodeLengthCode() {
    static const Table s_table = [] {
        Table t;
        MakeTable(&t, std::vector<uint8_t>(s_codeLenCodeBits.begin(), s_codeLenCodeBits.end()));
        return t;
    }();
    return s_table;
}

// Lengths arrive from the highest symbol down to 0, after a 16-bit count.
bool ReadTable(Bits* bits, Table* t, unsigned alphabet) {
    unsigned count = bits->Read(16);
    if (count > alphabet)
        return false;
    std::vector<uint8_t> lengths(count, 0);
    int s = static_cast<int>(count) - 1;
    while (s >= 0) {
        int sym = Decode(bits, CodeLengthCode());
        if (sym < 0)
            return false;
        // The low 5 bits are the length and the rest is the run less one: 160 is 5 << 5, six zero
        // lengths.
        int run = (sym >> 5) + 1;
        for (int i = 0; i < run; ++i) {
            if (s < 0)
                return false;
            lengths[s--] = static_cast<uint8_t>(sym & 31);
        }
    }
    // A count read past the end comes back as 0 and skips the loop, so Decode never gets to report
    // it.
    if (bits->Overrun())
        return false;
    return MakeTable(t, std::move(lengths));
}

// From k = 4 on, each pair of codes shares a number of extra bits: 4 covers 4 to 5, 5 covers 6 to
// 7, 6 covers 8 to 11.
uint32_t MagnitudeBase(unsigned k) { return k < 4 ? k : (2u + k % 2) << (k / 2 - 1); }
unsigned MagnitudeExtra(unsigned k) { return k < 4 ? 0 : k / 2 - 1; }

// Added to the stream's minimum length. Code 27 reaches 224 + 31 = 255, the value code 28 gives
// without extra bits.
const unsigned kLengthBase[29] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20, 24,
                                  28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255};
const unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

}  // namespace

bool CmpReferenceCodes(const std::vector<uint8_t>& lengths, std::vector<uint32_t>* codes) {
    codes->assign(lengths.size(), 0);
    int64_t value = 0;
    for (unsigned len = 1; len <= 31; ++len) {
        // Lengths {2, 1, 2} give codes {1, 1, 0}: length 1 starts at 1 and leaves 0, length 2
        // starts at 1 and leaves -1. From -1 the value stays -1, so any longer code is refused,
        // while an incomplete set passes.
        value = 2 * value + 1;
        for (size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != len)
                continue;
            if (value < 0)
                return false;
            (*codes)[s] = static_cast<uint32_t>(value--);
        }
    }
    return true;
}

// On failure, output may still hold the bytes decoded so far.
bool CmpReferenceDecompress(std::vector<uint8_t>* output, size_t outputBytes, const uint8_t* compressed,
                            size_t compressedBytes, const uint8_t* oldSource, size_t oldSourceBytes) {
    std::vector<uint8_t>& out = *output;
    out.clear();
    // Equal sizes mean stored data, so no header is read.
    if (compressedBytes == outputBytes) {
        out.assign(compressed, compressed + compressedBytes);
        return true;
    }
    Bits bits(compressed, compressedBytes);
    unsigned method = bits.Read(4);
    if (method > 1)
        return false;
    const bool delta = method == 1;
    const unsigned windowMin = bits.Read(4) + 1;
    const unsigned deltaMin = delta ? bits.Read(4) + 1 : 0;
    int64_t cursor = 0;
    int64_t previous = 0;

    while (out.size() < outputBytes) {
        Table litLen, dist, offsets;
        // 256 literals and 29 window lengths make 285; delta adds 29 more lengths for copies from
        // the old source.
        if (!ReadTable(&bits, &litLen, delta ? 314 : 285) || !ReadTable(&bits, &dist, 32))
            return false;
        if (delta && !ReadTable(&bits, &offsets, 124))
            return false;
        // A block holds 4096 to 65536 symbols, but ends early once the output is full.
        uint32_t symbols = (bits.Read(4) + 1) * 4096;
        for (uint32_t i = 0; i < symbols && out.size() < outputBytes; ++i) {
            int sym = Decode(&bits, litLen);
            if (sym < 0)
                return false;
            if (sym < 256) {
                out.push_back(static_cast<uint8_t>(sym));
                ++cursor;
            } else if (sym < 285) {
                unsigned code = sym - 256;
                size_t length = windowMin + kLengthBase[code] + bits.Read(kLengthExtra[code]);
                int dcode = Decode(&bits, dist);
                if (dcode < 0)
                    return false;
                size_t d = MagnitudeBase(dcode) + bits.Read(MagnitudeExtra(dcode));
                // d = 0 is the byte just written, so d must stay below the current size.
                if (length > outputBytes - out.size() || d >= out.size())
                    return false;
                // Bytewise, because the copy may overlap what it writes: d = 0 repeats the last
                // byte.
                for (size_t j = 0; j < length; ++j)
                    out.push_back(out[out.size() - d - 1]);
                cursor += static_cast<int64_t>(length);
            } else {
                unsigned code = sym - 285;
                int64_t length = deltaMin + kLengthBase[code] + bits.Read(kLengthExtra[code]);
                int c = Decode(&bits, offsets);
                if (c < 0)
                    return false;
                // The low bit is the sign, the rest the magnitude code: 2 is +1 and 3 is -1,
                // relative to the cursor.
                unsigned k = c / 2;
                int64_t magnitude = MagnitudeBase(k) + bits.Read(MagnitudeExtra(k));
                int64_t g = cursor + ((c & 1) ? -magnitude : magnitude);
                if (g < 0 || g + length > static_cast<int64_t>(oldSourceBytes) ||
                    length > static_cast<int64_t>(outputBytes - out.size()))
                    return false;
                for (int64_t j = 0; j < length; ++j)
                    out.push_back(oldSource[g + j]);
                // A copy starting further than this from the previous one leaves the cursor on its
                // old course. With deltaMin 4 the limit is 259: after previous = 1000 and cursor =
                // 1020, ten bytes from 1300 move the cursor to 1030, but from 1100 to 1110.
                int64_t limit = deltaMin + 255;
                if (g - previous > limit || previous - g > limit)
                    cursor += length;
                else
                    cursor = g + length;
                // Updated after far jumps too, so a second copy near the new place does pull the
                // cursor there.
                previous = g;
            }
            if (bits.Overrun())
                return false;
        }
        if (bits.Overrun())
            return false;
    }
    // Matters when outputBytes is 0: the loop never runs and only the header reads can have
    // overrun.
    return !bits.Overrun();
}
