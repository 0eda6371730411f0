// The score history of a scored game: words arrive in chunks, collected
// first, then either replace the whole history or add one time slice. A
// chunk set whose size does not match its mask, or a slice out of turn, is
// logged and dropped with the collected words.
#include "game/char/charscore.h"

#include "base/rtl/log/log.h"
#include "engine/frame/frame.h"
#include "game/char/charcontext.h"

#include <algorithm>
#include <bit>

namespace {

// Null while there is no client context; the writers then return false and the queries answer 0 or
// false. Otherwise it leads into the context's own state, so each call sees what the last one
// wrote.
CharScoreHistory* History() {
    CharCliContext* context = CharCliGetContext();
    return context ? &context->state.scores : nullptr;
}

// Each named row brings three words per slice, so the size checks multiply by this count. Mask
// 0b101 names 2 rows.
uint32_t Rows(uint32_t mask) { return uint32_t(std::popcount(mask)); }

}  // namespace

bool CharScoreAppend(const uint32_t* words, uint32_t count) {
    CharScoreHistory* history = History();
    if (!history)
        return false;
    // The limit holds for everything collected so far. A chunk that would pass it also drops the
    // earlier chunks, since the set can no longer be whole.
    if (history->buffer.size() + count > CHAR_SCORE_WORDS_MAX) {
        history->buffer.clear();
        return CharCliRefuse("score words", count);
    }
    history->buffer.insert(history->buffer.end(), words, words + count);
    return true;
}

bool CharScoreSetAll(uint32_t sliceCount, uint32_t mask) {
    CharScoreHistory* history = History();
    if (!history)
        return false;
    // Widened to 64 bits so that a huge slice count cannot wrap round to a matching size. Two
    // slices with mask 0b101 need 2 * 3 * 2 = 12 words.
    const uint64_t needed = uint64_t(sliceCount) * 3 * Rows(mask);
    if (needed != history->buffer.size()) {
        history->buffer = {};
        return CharCliRefuse("score history of slices", sliceCount);
    }
    // Cleared only after the size check, so a refused set leaves the old history standing.
    history->rows.clear();
    const uint32_t* next = history->buffer.data();
    // The words lie row by row, lowest row first. In the 12-word case words 0 to 5 fill row 0 and
    // words 6 to 11 fill row 2, while row 1 exists but stays empty.
    for (uint32_t row = 0; row < CHAR_SCORE_ROWS; ++row) {
        if (!(mask >> row & 1))
            continue;
        if (history->rows.size() <= row)
            history->rows.resize(row + 1);
        auto& samples = history->rows[row];
        samples.resize(sliceCount);
        for (CharScoreSample& sample : samples) {
            std::copy(next, next + 3, sample.word);
            next += 3;
        }
    }
    history->timeSliceCount = sliceCount;
    history->buffer = {};
    CharStateBroadcast(UI_MSG_SCORE_RESET, nullptr);
    return true;
}

bool CharScoreAddSlice(uint32_t slice, uint32_t mask) {
    CharScoreHistory* history = History();
    if (!history)
        return false;
    // Slices must come in order: with 4 held, only slice 4 is taken.
    if (uint64_t(Rows(mask)) * 3 != history->buffer.size() || slice != history->timeSliceCount ||
        uint64_t(slice + 1) * Rows(mask) * 3 > CHAR_SCORE_WORDS_MAX) {
        history->buffer.clear();
        return CharCliRefuse("score slice", slice);
    }
    const uint32_t* next = history->buffer.data();
    for (uint32_t row = 0; row < CHAR_SCORE_ROWS; ++row) {
        if (!(mask >> row & 1))
            continue;
        if (history->rows.size() <= row)
            history->rows.resize(row + 1);
        auto& samples = history->rows[row];
        // A row first named in a later slice gets default samples for the earlier ones, so the
        // index stays the slice number. A row this mask leaves out keeps its shorter length.
        if (samples.size() < slice + 1)
            samples.resize(slice + 1, CharScoreSample{});
        std::copy(next, next + 3, samples[slice].word);
        next += 3;
    }
    ++history->timeSliceCount;
    history->buffer.clear();
    uint32_t count = history->timeSliceCount;
    CharStateBroadcast(UI_MSG_SCORE_SLICE_ADDED, &count);
    return true;
}

uint32_t CharCliScoreGetSliceCount() {
    const CharScoreHistory* history = History();
    return history ? history->timeSliceCount : 0;
}

bool CharCliScoreEnumRows(uint32_t* cursor, uint32_t* row) {
    *row = 0;
    const CharScoreHistory* history = History();
    if (!history)
        return false;
    // Empty rows are gaps left by resizing up to a higher row.
    for (uint32_t r = *cursor; r < history->rows.size(); ++r) {
        if (!history->rows[r].empty()) {
            *row = r;
            *cursor = r + 1;
            return true;
        }
    }
    *cursor = uint32_t(history->rows.size());
    return false;
}

uint32_t CharCliScoreGetColumn(uint32_t row, uint32_t column, uint32_t* out, uint32_t max) {
    const CharScoreHistory* history = History();
    if (!history || row >= history->rows.size() || column >= 3)
        return 0;
    const auto& samples = history->rows[row];
    // A null buffer asks for the row's length.
    if (!out)
        return uint32_t(samples.size());
    const uint32_t n = std::min(max, uint32_t(samples.size()));
    for (uint32_t k = 0; k < n; ++k)
        out[k] = samples[k].word[column];
    return n;
}
