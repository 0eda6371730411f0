// The explored map and the six progress bit sets: the transfer of a new
// map's bits, the server's marks of the character's cell, and the bit sets
// the map's location tags read. The sizes the server announces are
// checked against the map's own (in 64 bits) before anything is made, and
// no band or mark writes past the map's bits.
#include "game/char/charexplored.h"

#include "game/char/charcontext.h"
#include "game/char/charworldmsg.h"
#include "game/char/charworld.h"
#include "game/char/charworldcli.h"

#include <algorithm>
#include <cstring>

using namespace CharWorldUi;

namespace {

// With widths held to multiples of 32, a band of 16 rows is exactly x / 2 words, so no two bands
// share a word.
constexpr uint32_t BAND_ROWS = 16;
// Progress bits are numbered by a 16-bit field.
constexpr uint32_t PROGRESS_BIT_LIMIT = 0x10000;

}  // namespace

bool CharExploredDimsOk(uint32_t x, uint32_t y) {
    // The product is taken in 64 bits because 0x10000 x 0x10000 is 0 in 32 bits and would pass the
    // limit.
    return x && y && x % 32 == 0 && uint64_t(x) * y <= CHAR_EXPLORED_MAX_CELLS;
}

uint64_t CharExploredMaxBytes(uint32_t x, uint32_t y) {
    if (!CharExploredDimsOk(x, y))
        return 0;
    // The extra band gives a map lower than 16 rows a non-zero limit. For 32 x 16 this makes 2 *
    // (512 + 3) = 1030 bytes.
    const uint64_t bands = y / BAND_ROWS + 1;
    return bands * (uint64_t(x) * BAND_ROWS + 3);
}

std::vector<uint32_t> CharExploredDecode(uint32_t x, uint32_t y, const uint8_t* data, size_t size) {
    // The words start at zero and are written only when complete, so whatever the bytes do not
    // reach stays unexplored.
    std::vector<uint32_t> bits(size_t(uint64_t(x) * y / 32), 0);
    // Rows past the last full band have no coding: a 32 x 8 map has no bands and decodes to eight
    // zero words whatever the bytes are.
    const uint64_t bands = y / BAND_ROWS;
    size_t cursor = 0;
    for (uint64_t band = 0; band < bands && cursor + 2 <= size; ++band) {
        const size_t length = size_t(data[cursor]) | size_t(data[cursor + 1]) << 8;
        // A count that runs past the data is cut to what is there, so neither the reads below nor
        // the next cursor can pass the end.
        const size_t end = std::min(cursor + 2 + length, size);
        size_t read = cursor + 2;
        // Each band is x * 16 bits: words x * band / 2 up to x * (band + 1) / 2.
        size_t target = size_t(uint64_t(x) * band / 2);
        const size_t last = size_t(uint64_t(x) * (band + 1) / 2);
        // A band starts with a run of unexplored cells. The mask walks the bits of one word from
        // the lowest up.
        uint32_t mask = 1, word = 0, value = 0;
        bool first = true;
        while (read < end) {
            // Later runs are stored one short, since a run between two changes has at least one
            // cell. The first may be empty, so that a band can start explored. Bytes 5, 0x1A mean
            // 5 unexplored and 27 explored cells, which is the word 0xFFFFFFE0.
            uint64_t run = first ? 0 : 1;
            while (read < end) {
                const uint8_t byte = data[read++];
                // A byte of 255 adds its amount and carries the run on into the next byte, so 255,
                // 255, 2 is a first run of 512, and a first run of exactly 255 needs a 0 after it.
                run += byte;
                if (byte != 255)
                    break;
            }
            // Cells past the band's last word are read and ignored.
            for (uint64_t k = 0; k < run && target < last; ++k) {
                if (value)
                    word |= mask;
                mask <<= 1;
                // The mask becomes 0 once bit 31 has been shifted out, and only then is the word
                // stored. A band that ends in mid-word loses those cells: runs of 5 and 4 leave
                // the word at zero.
                if (!mask) {
                    bits[target++] = word;
                    mask = 1;
                    word = 0;
                }
            }
            value ^= 1;
            first = false;
        }
        // The next band starts where the count says, and its target is worked out from the band
        // number, so a band with too few or too many cells does not shift the ones after it.
        cursor = end;
    }
    return bits;
}

// ---- The transfer

namespace {

// Null while there is no world state, which the callers test for before anything else.
CharExploredState* Explored() {
    CharWorldState* w = CharWorld();
    return w ? &w->explored : nullptr;
}

// Swaps the finished transfer in. The visible dims change here, together with the bits, so until
// then readers keep the old map with its old dims. Emptying the buffer also makes a further append
// refused.
void Decode(CharExploredState& e) {
    e.bits = CharExploredDecode(e.initDims[0], e.initDims[1], e.initData.data(), e.initData.size());
    e.dims[0] = e.initDims[0];
    e.dims[1] = e.initDims[1];
    e.initData.clear();
    e.initData.shrink_to_fit();
    e.initOffset = 0;
}

}  // namespace

bool CharCliExploredInit(uint32_t x, uint32_t y, uint32_t bytes) {
    CharExploredState* e = Explored();
    if (!e)
        return false;
    if (!CharExploredDimsOk(x, y))
        return CharCliRefuse("explored map width", x);
    // Checked before the buffer is made, so the announced count cannot ask for more memory than a
    // map of these dims could need. A refusal leaves the map and a transfer under way as they
    // were.
    if (bytes > CharExploredMaxBytes(x, y))
        return CharCliRefuse("explored map size", bytes);
    e->initDims[0] = x;
    e->initDims[1] = y;
    e->initData.assign(bytes, 0);
    e->initOffset = 0;
    // No append is accepted for an empty transfer, so it is finished at once and gives a wholly
    // unexplored map.
    if (!bytes)
        Decode(*e);
    return true;
}

bool CharCliExploredAppend(uint32_t words, const uint32_t* data) {
    CharExploredState* e = Explored();
    if (!e)
        return false;
    if (e->initOffset >= e->initData.size())
        return CharCliRefuse("explored map bytes past the announced", words);
    // Data comes in whole words but the announced size is in bytes, so the last word may hold
    // padding: of 8 bytes sent for a transfer of 7, the last is dropped.
    const size_t n = std::min(size_t(words) * 4, e->initData.size() - e->initOffset);
    std::memcpy(e->initData.data() + e->initOffset, data, n);
    e->initOffset += uint32_t(n);
    if (e->initOffset == e->initData.size())
        Decode(*e);
    return true;
}

namespace {

void MarkSpan(CharExploredState& e, uint32_t x, uint32_t y, uint32_t count) {
    // Cells are numbered row by row. The span must already be cut to the row, or it would run on
    // into the next one.
    const uint64_t from = uint64_t(x) + uint64_t(y) * e.dims[0];
    for (uint64_t bit = from; bit < from + count && bit / 32 < e.bits.size(); ++bit)
        e.bits[size_t(bit / 32)] |= 1u << (bit % 32);
}

}  // namespace

bool CharCliExploredMark(uint32_t cx, uint32_t cy) {
    CharExploredState* e = Explored();
    if (!e || e->bits.empty())
        return false;
    if (cx >= e->dims[0] || cy >= e->dims[1])
        return CharCliRefuse("explored cell", cx >= e->dims[0] ? cx : cy);
    // The block is the cell and its neighbours, cut at the edges. In the middle the span is 3;
    // with a width of 32, cx = 0 gives columns 0 and 1, and cx = 31 gives 30 and 31. At the top or
    // bottom edge one row is simply marked twice.
    const uint32_t x0 = cx - std::min(cx, 1u);
    const uint32_t span = std::min(cx + 2, e->dims[0]) - x0;
    MarkSpan(*e, x0, cy - std::min(cy, 1u), span);
    MarkSpan(*e, x0, cy, span);
    MarkSpan(*e, x0, std::min(cy + 1, e->dims[1] - 1), span);
    CharStateBroadcast(UI_MSG_EXPLORED_CHANGED, nullptr);
    return true;
}

void CharCliGetExploredDims(uint32_t dims[2]) {
    const CharExploredState* e = Explored();
    dims[0] = e ? e->dims[0] : 0;
    dims[1] = e ? e->dims[1] : 0;
}

const std::vector<uint32_t>& CharCliGetExploredBits() {
    static const std::vector<uint32_t> s_none;
    const CharExploredState* e = Explored();
    return e ? e->bits : s_none;
}

// ---- Progress bits

namespace {

// Sets are numbered from 1. Null means a number out of range or no world state.
std::vector<uint32_t>* Set(uint32_t n) {
    CharWorldState* w = CharWorld();
    return w && n >= 1 && n <= CHAR_PROGRESS_SETS ? &w->progress[n - 1] : nullptr;
}

// Keeps the sets without trailing zero words, so that a set with no bits is empty. Readers must
// take a bit past the end as 0.
void Trim(std::vector<uint32_t>& set) {
    while (!set.empty() && !set.back())
        set.pop_back();
}

void FromBytes(std::vector<uint32_t>& set, uint32_t bytes, const uint8_t* data) {
    set.assign((bytes + 3) / 4, 0);
    // The bytes are placed by shifts, lowest first, so the result does not depend on the byte
    // order of the machine.
    for (uint32_t k = 0; k < bytes; ++k)
        set[k / 4] |= uint32_t(data[k]) << (8 * (k % 4));
    Trim(set);
}

void SetBit(std::vector<uint32_t>& set, uint32_t bit, bool on) {
    if (on) {
        // Only setting a bit grows the set: bit 70 needs three words. Clearing a bit past the end
        // has nothing to do.
        if (set.size() <= bit / 32)
            set.resize(bit / 32 + 1);
        set[bit / 32] |= 1u << (bit % 32);
    } else if (bit / 32 < set.size()) {
        set[bit / 32] &= ~(1u << (bit % 32));
        Trim(set);
    }
}

uint32_t Bit(const std::vector<uint32_t>* set, uint32_t bit) {
    return set && bit / 32 < set->size() ? ((*set)[bit / 32] >> (bit % 32)) & 1 : 0;
}

}  // namespace

void CharCliSetProgressBits(const uint32_t bytes[5], const uint8_t* const data[5]) {
    for (uint32_t n = 1; n <= 5; ++n)
        if (std::vector<uint32_t>* set = Set(n))
            FromBytes(*set, bytes[n - 1], data[n - 1]);
    CharStateBroadcast(UI_MSG_PROGRESS_BITS_CHANGED, nullptr);
}

bool CharCliSetProgressBit(uint32_t bit, uint32_t flags) {
    // Without a world this fails quietly; a bad bit is reported only when there is one. The check
    // also keeps Set from returning null below, and the limit keeps a set within 2048 words.
    if (bit >= PROGRESS_BIT_LIMIT || !CharWorld())
        return CharWorld() ? CharCliRefuse("progress bit", bit) : false;
    // The 4 in flags picks sets 3 and 4 over 1 and 2; the 1 and the 2 give the new bit of the
    // first and second set. Flags of 2 therefore clear the bit in set 1 and set it in set 2.
    const uint32_t first = flags & 4 ? 3 : 1;
    SetBit(*Set(first), bit, flags & 1);
    SetBit(*Set(first + 1), bit, flags & 2);
    CharStateBroadcast(UI_MSG_PROGRESS_BITS_CHANGED, nullptr);
    return true;
}

bool CharCliSetProgressBit5(uint32_t bit, uint32_t value) {
    if (bit >= PROGRESS_BIT_LIMIT || !CharWorld())
        return CharWorld() ? CharCliRefuse("progress bit", bit) : false;
    // The bit can only be set here, never cleared. The value is not stored and goes out with the
    // broadcast alone.
    SetBit(*Set(5), bit, true);
    uint32_t msg[2] = {bit, value};
    CharStateBroadcast(UI_MSG_PROGRESS_BIT5_SET, msg);
    return true;
}

// Unlike the first five sets, this one is replaced without a broadcast.
void CharCliSetProgressBits6(uint32_t bytes, const uint8_t* data) {
    if (std::vector<uint32_t>* set = Set(6))
        FromBytes(*set, bytes, data);
}

bool CharCliSetProgressBit6(uint32_t bit, uint32_t a, uint32_t b) {
    if (bit >= PROGRESS_BIT_LIMIT || !CharWorld())
        return CharWorld() ? CharCliRefuse("progress bit", bit) : false;
    SetBit(*Set(6), bit, true);
    CharCliCompletionNoticeD(a, b);
    return true;
}

// The pair reads as a number from 0 to 3, with set 1 as the high bit and set 2 as the low one.
uint32_t CharCliGetMissionFlags(uint32_t bit) { return 2 * Bit(Set(1), bit) + Bit(Set(2), bit); }
uint32_t CharCliGetMissionFlagsAlt(uint32_t bit) { return 2 * Bit(Set(3), bit) + Bit(Set(4), bit); }

const std::vector<uint32_t>& CharCliGetProgressBits(uint32_t set) {
    static const std::vector<uint32_t> s_none;
    const std::vector<uint32_t>* bits = Set(set);
    return bits ? *bits : s_none;
}

// Drops only a transfer that is not complete. The map, its dims and the progress sets are kept,
// and appends are refused until the next CharCliExploredInit.
void CharExploredResetGame(CharExploredState* e) {
    e->initData.clear();
    e->initData.shrink_to_fit();
    e->initOffset = 0;
}
