/*
 * Finds what to play when a model lacks the sequence asked for, and answers a few related
 * questions about a model's sequences. SeqFallbacksInit reads the fixed table twice:
 * SeqFallbackVariantPairs turns it into suffixed ids for the model engine, and the rows themselves
 * go into a hash table that SeqFallback probes. That table must be built before SeqFallback gives
 * substitutes, and SeqFallbacksShutdown switches it off again. The length, variant and event
 * questions go straight to the model and don't use the table. The log helpers format into a fixed
 * buffer before passing the line on.
 */
#include "engine/agentview/avfallback.h"

#include "base/rtl/container/hash.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/model/file/mdlfile.h"
#include "engine/text/text.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {

constexpr uint32_t N = SEQ_NONE;
constexpr uint32_t V = 0x9F04883F;   // the generic variant every weapon stance falls back to

}  // namespace

// SeqFallback reads one row and never follows a chain, which matters because rows point at each
// other: 0x3712868A names 0x33E46F23, and that one names 0x3712868A back. A sequence may stand
// here once, since a probe stops at its first match. Row order is also the order of the pairs
// handed to the model engine.
const SeqFallbackRow g_seqFallbackRows[SEQ_FALLBACK_ROWS] = {
    {0x337C96C1, {0x3712868A, N}, V},          {0x34D2901F, {0x337C96C1, 0x3712868A}, V},
    {0x30213BC4, {0x3001EFF5, N}, V},          {0x3001DCFE, {0x337C96C1, 0x3712868A}, V},
    {0x33E47BF0, {N, N}, N},                   {0x3001EFF5, {0x338019B5, N}, V},
    {0x37128598, {0x3712868A, 0x33E46F23}, N}, {0x33E46E31, {0x33E46F23, N}, N},
    {0x370D234D, {0x33E48D3C, N}, N},          {0x372F7BDC, {0x33E48DF5, N}, N},
    {0x30022D0D, {0x3001CE8E, N}, N},          {0x3001CE8E, {0x3001EFF5, N}, V},
    {0x3011E7B1, {0x337C96C1, N}, V},          {0x35B1C59C, {0x33E46F23, N}, N},
    {0x365BD0E4, {0x365BEA51, 0x365BE353}, V}, {0x37136D6F, {0x371386DC, 0x365BEA51}, V},
    {0x372D0C35, {0x372D25A2, 0x365BEA51}, V}, {0x35A3BF31, {0x365BE353, 0x365BEA51}, V},
    {0x365BEA51, {0x37316AC3, 0x365BE353}, V}, {0x371386DC, {0x365BEA51, 0x365BE353}, V},
    {0x372D25A2, {0x365BEA51, 0x365BE353}, V}, {0x304ED229, {0x365BEA51, 0x365BE353}, V},
    {0x304FEF53, {0x365BEA51, 0x365BE353}, V}, {0x37316AC3, {0x365BEA51, 0x365BE353}, V},
    {0x300025FB, {0x33E46F23, N}, N},          {0x33E48D3C, {0x33E46F23, N}, N},
    {0x305EA15B, {0x30321B82, 0x3158BD67}, V}, {0x34249693, {0x35731EB7, 0x305009BE}, V},
    {0x30398267, {0x305009BE, 0x337C96C1}, V}, {0x3160244C, {0x30398267, 0x305009BE}, V},
    {0x305009BE, {0x3176ABA3, 0x337C96C1}, V}, {0x3176ABA3, {0x305009BE, 0x337C96C1}, V},
    {0x3869A0D8, {0x3712868A, N}, N},          {0x37306E37, {0x305009BE, 0x337C96C1}, V},
    {0x30500FF1, {0x37306E37, 0x337C96C1}, V}, {0x35621277, {0x35731EB7, 0x305009BE}, V},
    {0x30321B82, {0x3158BD67, 0x3712868A}, V}, {0x3158BD67, {0x30321B82, 0x3712868A}, V},
    {0x36557AF2, {0x30321B82, 0x3158BD67}, V}, {0x3719E6E0, {0x30321B82, 0x33E46F23}, V},
    {0x300F0B66, {0x3712868A, N}, N},          {0x3712868A, {0x33E46F23, N}, N},
    {0x33D7112B, {0x300F0B66, 0x3712868A}, N}, {0x33E46F23, {0x3712868A, N}, N},
    {0x370D243F, {0x33D7112B, N}, N},          {0x372F7CCE, {0x370D243F, N}, N},
    {0x338019B5, {N, N}, N},                   {0x36FF1A97, {0x304FEF10, 0x33E46F23}, V},
    {0x304FEF10, {0x36FF1A97, 0x33E46F23}, V}, {0x33E48DF5, {0x33E48D3C, 0x33E46F23}, N},
    {0x36738A6D, {0x338019B5, N}, N},          {0x31B7057B, {0x300025FB, 0x33E46F23}, N},
    {0x33BBD495, {0x300F0B66, 0x305009BE}, V}, {0x337428C9, {0x365BE353, N}, V},
    {0x3712C1C2, {0x365BE353, N}, V},          {0x372C6088, {0x365BE353, N}, V},
    {0x365BE353, {0x365BEA51, 0x337428C9}, V},
};

namespace {

// Open addressing over twice the next power of two above the rows, so that
// a probe always meets an empty slot.
constexpr uint32_t SLOTS = 128;
constexpr uint32_t SLOT_MASK = SLOTS - 1;
// For 57 rows this demands 116 slots, so 128 pass and 71 stay empty to end the probes.
static_assert(SLOTS >= 2 * (SEQ_FALLBACK_ROWS + 1));

struct Lookup {
    SeqFallbackRow slots[SLOTS];
    bool built = false;
};
Lookup s_lookup;

// The mask acts as a modulo because SLOTS is a power of two; a probe stepping on from slot 127
// gets 128 & 127 = 0.
uint32_t SlotOf(uint32_t sequence) { return THashKeyVal<uint32_t>::GetHash(sequence) & SLOT_MASK; }

// Undoes the cast in AvLogAgent: param is the severity itself in a pointer's clothing and must not
// be dereferenced.
void LogDecoded(void* param, const char16_t* string) {
    LogMsg(int(reinterpret_cast<intptr_t>(param)), u"%s", string);
}

constexpr unsigned AV_LOG_CHARS = 256;
constexpr TextStringId AV_LOG_AGENT_TEXT = 1864;

}  // namespace

// Folds the letters 'a' to 'z' into the codes 0 to 22, a base-23 digit below the sequence. For 'w'
// that is 22, less one for passing 'k' and one for passing 'v', so 20. Some letters share a code:
// 'j' and 'k' give 9, 'q' and 'v' 15, 'x' and 'z' 21. The id is unsigned and wraps at 32 bits.
uint32_t SeqVariantId(uint32_t sequence, char letter) {
    int32_t code = letter - 'a';
    if (letter >= 'k')
        code -= 1;
    if (letter >= 'v')
        code -= 1;
    if (letter == 'v')
        code -= 4;
    if (letter >= 'z')
        code -= 1;
    if (letter == 'z')
        code -= 1;
    return sequence * 23u + uint32_t(code) - 0x20000000u;
}

// Goes on counting past capacity without writing, so a result above capacity tells the caller how
// much room the full set needs. The 37 rows with a variant give 37 * 8 = 296 pairs.
uint32_t SeqFallbackVariantPairs(ModelSeqFallback* out, uint32_t capacity) {
    uint32_t count = 0;
    for (const SeqFallbackRow& row : g_seqFallbackRows) {
        if (row.variant == SEQ_NONE)
            continue;
        for (const char* letter = SEQ_VARIANT_LETTERS; *letter; ++letter) {
            if (count < capacity)
                out[count] = {SeqVariantId(row.sequence, *letter), row.variant};
            ++count;
        }
    }
    return count;
}

void SeqFallbacksInit() {
    // The model engine takes its fallback map once per process.
    static bool s_handedOver = false;
    if (!s_handedOver) {
        // Room for 57 * 8 = 456 pairs, as if every row had a variant; the minus one leaves out the
        // string's terminating null.
        ModelSeqFallback pairs[SEQ_FALLBACK_ROWS * (sizeof(SEQ_VARIANT_LETTERS) - 1)];
        const uint32_t count = SeqFallbackVariantPairs(pairs, uint32_t(std::size(pairs)));
        ModelSeqSetFallbacks(count, pairs);
        s_handedOver = true;
    }

    // Clearing first lets a repeated start-up rebuild the lookup. The N in the substitutes matters
    // too: a search for SEQ_NONE matches an empty slot and returns what stands there.
    for (SeqFallbackRow& slot : s_lookup.slots)
        slot = {N, {N, N}, N};
    for (const SeqFallbackRow& row : g_seqFallbackRows) {
        uint32_t slot = SlotOf(row.sequence);
        while (s_lookup.slots[slot].sequence != N)
            slot = (slot + 1) & SLOT_MASK;
        s_lookup.slots[slot] = row;
    }
    s_lookup.built = true;
}

void SeqFallbacksShutdown() { s_lookup.built = false; }

uint32_t SeqFallback(uint32_t sequence, uint32_t attempt) {
    ASSERT_MSG(attempt <= SEQ_FALLBACKS, "attempt <= SEQ_FALLBACKS");
    if (!attempt)
        return sequence;
    // Slots that were never built hold zeros, not SEQ_NONE, so a probe for a nonzero sequence
    // would run round them without end.
    if (!s_lookup.built)
        return N;
    for (uint32_t slot = SlotOf(sequence);; slot = (slot + 1) & SLOT_MASK) {
        const SeqFallbackRow& row = s_lookup.slots[slot];
        if (row.sequence == sequence)
            return row.substitute[attempt - 1];
        if (row.sequence == N)
            return N;
    }
}

float SeqLength(HModel model, uint32_t seqIndex) {
    if (seqIndex == SEQ_NONE)
        return 1.0f;
    uint32_t data[3];
    ModelSeqQuery(model, seqIndex, data);
    // The second word holds the bits of a float, so it is reinterpreted, not converted.
    return std::bit_cast<float>(data[1]);
}

uint32_t SeqPickVariant(HModel model, uint32_t animationId, uint32_t variant) {
    uint32_t count = 0, first = 0;
    ModelSeqFind(model, animationId, &count, &first);
    if (!count)
        return SEQ_NONE;
    if (count == 1)
        return first;
    // With three sequences from index 1, variant 5 gives 1 + 4 % 3 = 2. A lone sequence has
    // already returned, so it draws no random number.
    return first + (variant ? (variant - 1) % count : Random() % count);
}

float SeqEventTime(HModel model, uint32_t seqIndex, uint32_t eventId) {
    constexpr float NEVER = std::numeric_limits<float>::infinity();
    if (seqIndex == SEQ_NONE)
        return NEVER;
    uint32_t count = 0;
    const CModelSeqTime* times = ModelSeqGetTimes(model, seqIndex, &count);
    // The first match in stored order wins, even if a later entry carries the same id.
    for (uint32_t i = 0; i < count; ++i)
        if (times[i].value == eventId)
            return times[i].seconds;
    return NEVER;
}

void AvLog(int severity, const char* format, ...) {
    char line[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // The finished line goes in as an argument, so a percent sign in it is not read as a format.
    LogMsg(severity, "%s", line);
}

void AvLogAgent(int severity, const char16_t* agentName, const char* format, ...) {
    char line[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (!agentName) {
        LogMsg(severity, "%s", line);
        return;
    }
    char16_t wide[AV_LOG_CHARS];
    unsigned i = 0;
    // The step through uint8_t stops sign extension: where char is signed, byte 0xE9 would
    // otherwise widen to 0xFFE9. Both buffers have the same size, so the terminator fits.
    for (; line[i]; ++i)
        wide[i] = char16_t(uint8_t(line[i]));
    wide[i] = 0;
    // The name goes in as the first nested text, the line as the second literal.
    const char16_t* coded = TextEncode(AV_LOG_AGENT_TEXT, 10, agentName, 8, wide, 0);
    TextDecode(coded, LogDecoded, reinterpret_cast<void*>(intptr_t(severity)));
}
