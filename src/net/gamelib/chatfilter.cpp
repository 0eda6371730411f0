// The built-in chat word filter: blanks the letters of listed words.
//
// The text is scanned once. At every position that is not a space a new
// cursor starts at the roots of the word table; each position then moves
// every live cursor one level down the trie. A cursor that reaches a word
// marks how far to blank (by the word's action at the filter level) and
// blanks when it can go no further. Spaces are skipped without moving the
// cursors, so a word written with spaces or punctuation between its letters
// still matches where its action allows.
//
// The characters are normalised as they are read rather than into a copy of
// the text: blanking only ever writes behind the position being read, so no
// copy is needed and chat text of any length costs a fixed stack.
#include "net/gamelib/chatfilter_internal.h"
#include "net/gamelib/gamelib.h"

#include "core/error/error.h"

#include <algorithm>

namespace {

struct Cursor {
    bool active;
    bool wordStart;    // it began at the start of a word
    bool spaced;       // a space lay between its start and the position
    unsigned start;
    unsigned mark;     // blank up to here (exclusive); 0: nothing marked
    uint16_t first;    // the child range to search next
    uint16_t count;
};

const FilterRec* FindChild(const Cursor& cursor, char16_t ch) {
    const FilterRec* begin = g_filterRecs + cursor.first;
    const FilterRec* end = begin + cursor.count;
    const FilterRec* found =
        std::lower_bound(begin, end, ch, [](const FilterRec& rec, char16_t c) { return rec.character < c; });
    return found != end && found->character == ch ? found : nullptr;
}

bool IsSpace(char16_t ch) { return FilterNormalize(ch) == u' '; }

void Blank(char16_t* text, const Cursor& cursor) {
    for (unsigned i = cursor.start; i < cursor.mark; ++i)
        if (!IsSpace(text[i]))
            text[i] = u'-';
}

}  // namespace

void ConstFilterChat(char16_t* text, int level) {
    ASSERT(text);
    if (level == 0 || level >= 4)
        return;
    const int filterLevelIndex = level - 1;
    ASSERT((unsigned)filterLevelIndex < FILTER_LEVELS);

    Cursor ring[FILTER_CURSORS] = {};
    unsigned next = 0;
    unsigned p = 0;
    bool wordStart = true;
    for (;;) {
        while (IsSpace(text[p])) {
            ++p;
            wordStart = true;
            for (Cursor& cursor : ring)
                cursor.spaced = true;
        }
        // A slot comes round again only after its cursor has seen
        // FILTER_CURSORS positions, one more than the longest word.
        ASSERT(!ring[next].active);
        ring[next] = {true, wordStart, false, p, 0, 0, uint16_t(g_filterRootCount)};
        next = (next + 1) % FILTER_CURSORS;

        const char16_t ch = FilterNormalize(text[p]);
        for (Cursor& cursor : ring) {
            if (!cursor.active)
                continue;
            const FilterRec* rec = FindChild(cursor, ch);
            if (!rec) {
                if (cursor.mark)
                    Blank(text, cursor);
                cursor.active = false;
                continue;
            }
            cursor.first = rec->firstChild;
            cursor.count = rec->childCount;
            bool mark = false;
            switch (rec->level[filterLevelIndex]) {
            case FILTER_ACTION_NONE:
                break;
            case FILTER_ACTION_UNSPACED:
                mark = !cursor.spaced;
                break;
            case FILTER_ACTION_ANYWHERE:
                mark = true;
                break;
            case FILTER_ACTION_WORD_START:
                mark = cursor.wordStart && !cursor.spaced;
                break;
            case FILTER_ACTION_WHOLE_WORD:
                mark = cursor.wordStart && !cursor.spaced && (!text[p + 1] || IsSpace(text[p + 1]));
                break;
            default:
                ASSERT_NO_DEFAULT(rec->level[filterLevelIndex]);
            }
            if (mark)
                cursor.mark = p + 1;
        }
        if (!text[p])
            break;
        ++p;
        wordStart = false;
    }
}
