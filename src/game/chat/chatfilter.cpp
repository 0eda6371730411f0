/*
 * Cleans a chat text in place in up to three stages, the built-in table, the player's lists and
 * the login server's lists, each seeing the hyphens the one before it wrote. The profile reader
 * fills two flat lists, terminates them and joins them into one run, from which an automaton is
 * built; a text may be run only after that. A run gathers candidate hits in one walk, then applies
 * them in list order, because an earlier censor can spoil or create a later match. The loaded
 * lists are kept in two statics, and their loaded flags decide when they are read and used.
 */
#include "game/chat/chatfilter.h"

#include "base/file/file.h"
#include "base/os/install/install.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/path.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "base/services/profile.h"
#include "core/error/error.h"
#include "game/chat/chatfilter_internal.h"
#include "net/cli/gclogin.h"
#include "net/cli/gclogindata.h"
#include "net/gamelib/gamelib.h"
#include "net/gcconn/gcconn.h"
#include "sys/fs/fs.h"

#include <algorithm>
#include <vector>

namespace {

// Both modes are nonzero, since a 0 where a mode would stand ends a list.
constexpr char16_t MODE_WORD = u'w';
constexpr char16_t MODE_ANYWHERE = u'a';

// The lists count only while loaded is set. fileTime is the stamp of the file they came from,
// lastCheckMs the time of the last look, whether or not it led to a read.
struct PlayerLists {
    ChatFilterLists lists;
    bool loaded = false;
    uint64_t fileTime = 0;
    uint32_t lastCheckMs = 0;
};
// Here loaded also covers a file that could not be read: the lists are then empty but terminated,
// and no second attempt is made until a reset.
struct ServerLists {
    ChatFilterLists lists;
    bool loaded = false;
};
PlayerLists s_player;
ServerLists s_server;

// An empty list still gets its final 0, which is how the Count() asserts tell a loaded list from
// one never filled. Indexing comes last because it needs both terminators in place.
void Terminate(ChatFilterLists* lists) {
    lists->suppress.Add(0);
    lists->censor.Add(0);
    ChatFilterIndexLists(lists);
}

// ASCII letters compare without case (as StrStrI does).
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
// A 0 in the text differs from every unit of a word, so the comparison stops at the text's end and
// the caller need not check how much text is left.
bool WordAt(const char16_t* at, const char16_t* word, uint32_t length) {
    for (uint32_t k = 0; k < length; ++k)
        if (Fold(at[k]) != Fold(word[k]))
            return false;
    return true;
}

// The terminator is a boundary, so a word at the very end passes. So is the hyphen: once an entry
// has turned "xcat" into "-cat", a whole-word "cat" matches there.
bool IsWordBoundary(char16_t c) {
    switch (c) {
    case 0:
    case u' ':
    case u'"':
    case u',':
    case u'-':
    case u'.':
    case u':':
    case u';':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

// The letters and digits a text holds (ASCII case folded), one bit each: a
// word needing one the text lacks cannot be in it, which spares most of the
// searches of a long list.
uint64_t CharBit(char16_t c) {
    // Letters take bits 0 to 25 and digits 26 to 35: 'C' and 'c' both give bit 2, '7' gives bit
    // 33. Other units give no bit and so never rule a word out.
    if (c >= u'A' && c <= u'Z')
        return uint64_t(1) << (c - u'A');
    if (c >= u'a' && c <= u'z')
        return uint64_t(1) << (c - u'a');
    if (c >= u'0' && c <= u'9')
        return uint64_t(1) << (26 + c - u'0');
    return 0;
}
uint64_t CharMask(const char16_t* text, uint32_t* units) {
    uint64_t mask = 0;
    const char16_t* c = text;
    for (; *c; ++c)
        mask |= CharBit(*c);
    if (units)
        *units = uint32_t(c - text);
    return mask;
}

// The player's file: looked at when never loaded or after more than a
// second, read again when its time stamp grew.
void CheckPlayerFile() {
    const uint32_t now = TimeGetMs();
    // The unsigned difference stays right when the millisecond counter wraps. Until a first load
    // the interval does not apply, so a missing file is looked for on each call.
    if (s_player.loaded && now - s_player.lastCheckMs <= CHAT_FILTER_CHECK_MS)
        return;
    // Set before anything can fail, so that after a load a file which has gone is also looked for
    // only once per interval.
    s_player.lastCheckMs = now;
    char16_t folder[SYS_MAX_PATH];
    InstallGetUserDataPath(folder, SYS_MAX_PATH);
    if (!folder[0])
        return;
    char16_t path[SYS_MAX_PATH];
    PathCombine(path, folder, CHAT_FILTER_FILE, SYS_MAX_PATH);
    HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, nullptr);
    if (!file)
        return;
    const uint64_t time = FileGetTime(file);
    HandleClose(file);
    // An equal or older stamp keeps the lists. After a reset loaded is false, and the file is read
    // whatever its stamp.
    if (s_player.loaded && time <= s_player.fileTime)
        return;
    s_player.fileTime = time;
    HProfile profile = ProfileCreate();
    // A file that opens but cannot be added to the profile leaves empty lists; its stamp is
    // already noted, so it is not tried again until a newer one appears.
    if (ProfileAddFile(profile, path))
        ChatFilterReadProfile(profile, &s_player.lists);
    else
        ChatFilterReadProfile(nullptr, &s_player.lists);
    HandleClose(profile);
    s_player.loaded = true;
}

// The login server's file, once it has come (or is known not to come).
bool LoadServerFile() {
    if (s_server.loaded)
        return true;
    // While the status is pending loaded stays unset: the text passes without the server's lists,
    // and the next call asks again.
    if (GcGetDataFileStatus() == GC_STATUS_PENDING)
        return false;
    char16_t path[4];
    FormatArchiveFileId(GC_LOGIN_DATA_FILE_ID, path);
    HProfile profile = ProfileCreate();
    if (ProfileAddFile(profile, path)) {
        ChatFilterReadProfile(profile, &s_server.lists);
    } else {
        LogMsg(LOG_SEVERITY_WARNING, "Failed to load message of the day file.");
        ChatFilterReadProfile(nullptr, &s_server.lists);
    }
    HandleClose(profile);
    s_server.loaded = true;
    return true;
}

// What one entry does to the text at its first occurrence (found, or null):
// true when a suppress entry blanked it.
bool Apply(char16_t* text, char16_t* found, const ChatFilterIndex::Entry& entry, bool suppress) {
    if (!found)
        return false;
    // found[-1] is read only when the match does not start the text. A match refused here is not
    // retried further on.
    if (entry.wholeWord && ((found != text && !IsWordBoundary(found[-1])) || !IsWordBoundary(found[entry.length])))
        return false;
    if (suppress) {
        text[0] = 0;
        return true;
    }
    // One hyphen per unit keeps the text's length, and with it the offsets of the hits still
    // waiting.
    for (uint32_t k = 0; k < entry.length; ++k)
        found[k] = u'-';
    return false;
}

}  // namespace

// A null profile is the way to get a valid empty pair: both lists hold just their terminators and
// are indexed.
void ChatFilterReadProfile(HandleRecord* profile, ChatFilterLists* lists) {
    lists->suppress.SetCount(0);
    lists->censor.SetCount(0);
    if (!profile) {
        Terminate(lists);
        return;
    }
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, CHAT_FILTER_SECTION);
    uint32_t read = 0;
    while (const char16_t* word = ProfileKeyEnumNext(keys)) {
        // The count takes in skipped keys too and runs over both lists together, which bounds the
        // joined list at 4096 words of 127 units, 520192 units in all.
        if (read++ == CHAT_FILTER_MAX_WORDS) {
            LogMsg(LOG_SEVERITY_WARNING, "Chat filter: only the first %u words of a list are used",
                   CHAT_FILTER_MAX_WORDS);
            break;
        }
        const uint32_t units = StrLen(word);
        // A word of exactly CHAT_FILTER_WORD_UNITS is skipped too, so the longest one kept has 127
        // units.
        if (!units || units >= CHAT_FILTER_WORD_UNITS)
            continue;
        const char16_t* action = ProfileKeyEnumGetString(keys, u"Censor", 0);
        TArray<char16_t>* list = nullptr;
        if (!StrCmpI(action, u"Censor"))
            list = &lists->censor;
        else if (!StrCmpI(action, u"Suppress"))
            list = &lists->suppress;
        else
            continue;
        const char16_t* mode = ProfileKeyEnumGetString(keys, u"", 1);
        list->Add(!StrCmpI(mode, u"Word") ? MODE_WORD : MODE_ANYWHERE);
        // units + 1 takes the word's own 0 along, which parts it from the next entry.
        list->Append(word, units + 1);
    }
    HandleClose(keys);
    Terminate(lists);
}

// The plain form of the matching rules, one search per entry in list order; the tests hold the
// indexed form to its results.
bool ChatFilterRunList(char16_t* text, const TArray<char16_t>& list, bool suppress) {
    ASSERT_MSG(list.Count() != 0, "matches.Count() != 0");
    uint32_t textUnits = 0;
    // Taken once for the whole run: censoring only turns units into hyphens, so the length stays
    // and the mask may hold bits too many but never lacks one.
    const uint64_t textMask = CharMask(text, &textUnits);
    for (const char16_t* entry = list.Ptr(); *entry;) {
        const bool wholeWord = *entry == MODE_WORD;
        const char16_t* word = entry + 1;
        uint32_t wordUnits = 0;
        const uint64_t wordMask = CharMask(word, &wordUnits);
        // Moved on before the tests, as each continue below relies on it.
        entry = word + wordUnits + 1;
        if ((wordMask & ~textMask) || wordUnits > textUnits)
            continue;
        char16_t* found = const_cast<char16_t*>(StrStrI(text, word));
        if (!found)
            continue;
        if (wholeWord && ((found != text && !IsWordBoundary(found[-1])) || !IsWordBoundary(found[wordUnits])))
            continue;
        if (suppress) {
            text[0] = 0;
            return true;
        }
        for (uint32_t k = 0; k < wordUnits; ++k)
            found[k] = u'-';
    }
    return false;
}

// Builds an Aho-Corasick automaton. Entries keep offsets into the list, not pointers, so the index
// must be used with the list it was built from or an equal copy.
void ChatFilterIndexList(const TArray<char16_t>& list, ChatFilterIndex* index) {
    using Index = ChatFilterIndex;
    ASSERT_MSG(list.Count() != 0, "matches.Count() != 0");
    *index = Index{};
    const char16_t* base = list.Ptr();
    std::vector<uint32_t> walked;   // the entries the automaton finds
    uint64_t units = 0;
    for (const char16_t* entry = base; *entry;) {
        const char16_t* word = entry + 1;
        const uint32_t length = StrLen(word);
        const uint32_t k = uint32_t(index->entries.size());
        index->entries.push_back({uint32_t(word - base), length, *entry == MODE_WORD});
        if (std::find(word, word + length, u'-') != word + length) {
            index->alwaysSearched.push_back(k);
        } else {
            walked.push_back(k);
            units += length;
        }
        entry = word + length + 1;
    }
    // A list too large for any table is searched entry by entry.
    const uint64_t maxStates = units + 1;
    // maxStates is the root plus one state per unit, reached when no two words share a start. A
    // table needs at least two classes, one for units in no word and one for the rest, hence the
    // factor 2.
    if (walked.empty() || maxStates * 2 > Index::TABLE_CELLS) {
        index->alwaysSearched.clear();
        for (uint32_t k = 0; k < index->entries.size(); ++k)
            index->alwaysSearched.push_back(k);
        return;
    }

    // The classes: each folded unit its own while they last, then shared.
    const uint32_t budget = std::max<uint32_t>(2, std::min<uint64_t>(Index::CLASSES, Index::TABLE_CELLS / maxStates));
    // Units seen are marked in the table first; their classes follow.
    index->classOf.assign(65536, 0);
    std::vector<char16_t> distinct;
    for (uint32_t k : walked) {
        const Index::Entry& entry = index->entries[k];
        for (uint32_t u = 0; u < entry.length; ++u) {
            const char16_t c = Fold(base[entry.word + u]);
            if (!index->classOf[c]) {
                index->classOf[c] = 1;
                distinct.push_back(c);
            }
        }
    }
    // The + 1 is class 0, kept for units in no word. At 520192 units there may be 520193 states,
    // and 4194304 / 520193 leaves a budget of 8 classes.
    index->classes = std::min<uint32_t>(uint32_t(distinct.size()) + 1, budget);
    index->classesShared = distinct.size() + 1 > index->classes;
    for (uint32_t n = 0; n < distinct.size(); ++n) {
        // Deals the units out in turn: with 8 classes, units 0 to 6 get classes 1 to 7 and unit 7
        // shares class 1.
        const uint8_t cls = uint8_t(1 + n % (index->classes - 1));
        index->classOf[distinct[n]] = cls;
        // distinct holds folded units only, so the capital gets its class here; the walk can then
        // look up the text's units unfolded.
        if (distinct[n] >= u'a' && distinct[n] <= u'z')
            index->classOf[distinct[n] - 32] = cls;
    }

    // The words as a tree of states (row 0 the root; a cell 0 no child).
    const uint32_t classes = index->classes;
    std::vector<uint32_t> next;
    // Sized for the worst case up front, so that the tree can grow without moving the cells.
    next.assign(size_t(maxStates) * classes, 0);
    uint32_t states = 1;
    std::vector<std::pair<uint32_t, uint32_t>> ends;   // state, entry
    for (uint32_t k : walked) {
        const Index::Entry& entry = index->entries[k];
        uint32_t state = 0;
        for (uint32_t u = 0; u < entry.length; ++u) {
            // Words whose units fall in the same classes end in one state, which is why shared
            // classes call for a check against the word.
            uint32_t& cell = next[size_t(state) * classes + index->classOf[base[entry.word + u]]];
            if (!cell)
                cell = states++;
            state = cell;
        }
        ends.push_back({state, k});
    }
    next.resize(size_t(states) * classes);
    index->outputStart.assign(states + 1, 0);
    // A counting sort by state: the counts go one place up, the running sum turns them into start
    // offsets, and fill then hands out the places.
    for (const auto& end : ends)
        ++index->outputStart[end.first + 1];
    for (uint32_t t = 0; t < states; ++t)
        index->outputStart[t + 1] += index->outputStart[t];
    index->outputs.assign(ends.size(), 0);
    {
        std::vector<uint32_t> fill(index->outputStart.begin(), index->outputStart.end() - 1);
        // Ascending entry numbers within a state, as the list has them.
        for (const auto& end : ends)
            index->outputs[fill[end.first]++] = end.second;
    }
    auto ownEnds = [index](uint32_t t) { return index->outputStart[t + 1] > index->outputStart[t]; };

    // Breadth first: where each state falls back to (the longest suffix of
    // its units that is also a start of a word), the missing cells taken
    // from there, and the nearest fallback where words end.
    std::vector<uint32_t> fallback(states, 0);
    index->moreEnd.assign(states, Index::NONE);
    std::vector<uint32_t> order;
    order.reserve(states);
    for (uint32_t c = 0; c < classes; ++c)
        if (const uint32_t child = next[c])
            order.push_back(child);
    // A fallback is shallower than its state, so its row is already complete when read here. With
    // "she" and "he", the state of "sh" falls back to "h" and that of "she" to "he"; moreEnd of
    // "she" names "he", so both are reported at the same unit.
    for (size_t n = 0; n < order.size(); ++n) {
        const uint32_t state = order[n];
        const uint32_t back = fallback[state];
        index->moreEnd[state] = ownEnds(back) ? back : index->moreEnd[back];
        for (uint32_t c = 0; c < classes; ++c) {
            uint32_t& cell = next[size_t(state) * classes + c];
            const uint32_t backCell = next[size_t(back) * classes + c];
            // A nonzero cell is still a real child here, because a state's gaps are filled only on
            // its own turn.
            if (cell) {
                fallback[cell] = backCell;
                order.push_back(cell);
            } else {
                cell = backCell;
            }
        }
    }
    // The states renumbered (see the index's header); cells name rows.
    auto endsWord = [&](uint32_t t) { return ownEnds(t) || index->moreEnd[t] != Index::NONE; };
    std::vector<uint32_t> renumber(states, 0);
    uint32_t numbered = 1;
    // The root is not in order and keeps number 0. With the ending states last, one comparison
    // with endRow tells the walk whether a word ends.
    for (bool ending : {false, true}) {
        if (ending)
            index->endRow = numbered * classes;
        for (uint32_t state : order)
            if (endsWord(state) == ending)
                renumber[state] = numbered++;
    }
    std::vector<uint32_t> table(next.size());
    std::vector<uint32_t> outputStart(states + 1, 0), outputs(index->outputs.size()), moreEnd(states, Index::NONE);
    for (uint32_t old = 0; old < states; ++old) {
        const uint32_t now = renumber[old];
        for (uint32_t c = 0; c < classes; ++c)
            table[size_t(now) * classes + c] = renumber[next[size_t(old) * classes + c]] * classes;
        outputStart[now + 1] = index->outputStart[old + 1] - index->outputStart[old];
        if (index->moreEnd[old] != Index::NONE)
            moreEnd[now] = renumber[index->moreEnd[old]];
    }
    for (uint32_t t = 0; t < states; ++t)
        outputStart[t + 1] += outputStart[t];
    for (uint32_t old = 0; old < states; ++old)
        std::copy(index->outputs.begin() + index->outputStart[old], index->outputs.begin() + index->outputStart[old + 1],
                  outputs.begin() + outputStart[renumber[old]]);
    // A cell names the start of a row and so is less than table.size(): up to 0x10000 cells, 16
    // bits suffice. The other table stays empty, by which RunIndex picks the right one.
    if (table.size() <= 0x10000)
        index->next16.assign(table.begin(), table.end());
    else
        index->next32 = std::move(table);
    index->outputStart = std::move(outputStart);
    index->outputs = std::move(outputs);
    index->moreEnd = std::move(moreEnd);
}

namespace {

// The entries below suppressEntries blank the text, the others censor.
struct Hit {
    uint32_t entry;
    // Where the match starts, or ~0u for an entry to be searched for at its turn.
    uint32_t at;
};

// Scratch space kept between runs. An entry counts as found only when seen holds the present
// walk's number, so a new walk needs no clearing.
struct Found {
    std::vector<Hit> hits;
    std::vector<uint32_t> seen;   // the walk that found each entry last
    std::vector<uint32_t> slot;   // where in hits, for the walk in seen
    uint32_t walk = 0;
};

// The words ending in the state reached after the unit at `at`: each
// entry's earliest occurrence is kept.
void Report(Found* found, const ChatFilterIndex& index, const char16_t* text, const char16_t* base, uint32_t row,
            uint32_t at) {
    for (uint32_t state = row / index.classes; state != ChatFilterIndex::NONE; state = index.moreEnd[state]) {
        for (uint32_t n = index.outputStart[state]; n < index.outputStart[state + 1]; ++n) {
            const uint32_t k = index.outputs[n];
            const ChatFilterIndex::Entry& entry = index.entries[k];
            // at is the last unit of the match: "he" ending at 4 starts at 4 + 1 - 2 = 3.
            const uint32_t start = at + 1 - entry.length;
            if (found->seen[k] == found->walk) {
                Hit& hit = found->hits[found->slot[k]];
                if (start >= hit.at)
                    continue;
                if (!index.classesShared || WordAt(text + start, base + entry.word, entry.length))
                    hit.at = start;
                continue;
            }
            // A mere class match is dropped without being marked as seen, so that a true
            // occurrence further on is still recorded.
            if (index.classesShared && !WordAt(text + start, base + entry.word, entry.length))
                continue;
            found->seen[k] = found->walk;
            found->slot[k] = uint32_t(found->hits.size());
            found->hits.push_back({k, start});
        }
    }
}

// One loop for both cell widths. A unit in no word has class 0, which leads back to the root from
// every state.
template <typename Cell>
void Walk(Found* found, const ChatFilterIndex& index, const Cell* next, const char16_t* text, const char16_t* base) {
    const uint8_t* classOf = index.classOf.data();
    const uint32_t endRow = index.endRow;
    uint32_t row = 0;
    for (uint32_t at = 0; text[at]; ++at) {
        row = next[row + classOf[text[at]]];
        if (row >= endRow) [[unlikely]]
            Report(found, index, text, base, row, at);
    }
}

bool RunIndex(char16_t* text, const char16_t* base, const ChatFilterIndex& index, uint32_t suppressEntries) {
    using Index = ChatFilterIndex;
    // Every entry's first occurrence in the text as it stands now. The text
    // then changes only by hyphens, so an entry without one can match only
    // where it matched before; an earlier entry's hyphens may have spoilt
    // that place, and the entry is then searched for again.
    thread_local Found found;
    std::vector<Hit>& hits = found.hits;
    hits.clear();
    // Grown but never shrunk, since indexes of different sizes take turns on a thread. New places
    // hold 0, a number no walk has.
    if (found.seen.size() < index.entries.size()) {
        found.seen.resize(index.entries.size(), 0);
        found.slot.resize(index.entries.size(), 0);
    }
    // When the counter wraps to 0, old marks could pass for new ones, so they are cleared and 0 is
    // skipped.
    if (++found.walk == 0) {
        std::fill(found.seen.begin(), found.seen.end(), 0);
        found.walk = 1;
    }
    for (uint32_t k : index.alwaysSearched)
        hits.push_back({k, ~0u});
    if (!index.next16.empty())
        Walk(&found, index, index.next16.data(), text, base);
    else if (!index.next32.empty())
        Walk(&found, index, index.next32.data(), text, base);
    if (hits.empty())
        return false;
    // The walk reports by position in the text, but entries must act in list order, suppress
    // entries first.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.entry < b.entry; });
    for (const Hit& hit : hits) {
        const Index::Entry& entry = index.entries[hit.entry];
        const char16_t* word = base + entry.word;
        // A word without a hyphen occurs now only where it occurred before:
        // when an earlier censor spoilt its first place, the next one can
        // only come after it.
        char16_t* found = nullptr;
        // With "ab" and "bc" on "abc bc", the first entry writes "--c bc"; "bc" no longer stands
        // at 1, is searched for from 2 on and found at 4.
        if (hit.at == ~0u)
            found = const_cast<char16_t*>(StrStrI(text, word));
        else if (WordAt(text + hit.at, word, entry.length))
            found = text + hit.at;
        else
            found = const_cast<char16_t*>(StrStrI(text + hit.at + 1, word));
        if (Apply(text, found, entry, hit.entry < suppressEntries))
            return true;
    }
    return false;
}

}  // namespace

bool ChatFilterRunIndexed(char16_t* text, const TArray<char16_t>& list, const ChatFilterIndex& index,
                          bool suppress) {
    ASSERT_MSG(list.Count() != 0, "matches.Count() != 0");
    return RunIndex(text, list.Ptr(), index, suppress ? uint32_t(index.entries.size()) : 0);
}

void ChatFilterIndexLists(ChatFilterLists* lists) {
    ASSERT_MSG(lists->suppress.Count() != 0 && lists->censor.Count() != 0, "matches.Count() != 0");
    lists->both.SetCount(0);
    // Leaves out the suppress list's final 0, which would end the joined list before the censor
    // entries.
    lists->both.Append(lists->suppress.Ptr(), lists->suppress.Count() - 1);
    lists->both.Append(lists->censor.Ptr(), lists->censor.Count());
    ChatFilterIndexList(lists->both, &lists->bothIndex);
    uint32_t entries = 0;
    // Each step passes the mode, the word and its 0: "spam" moves on by 4 + 2 = 6 units.
    for (const char16_t* entry = lists->suppress.Ptr(); *entry; entry += StrLen(entry + 1) + 2)
        ++entries;
    lists->suppressEntries = entries;
}

bool ChatFilterRunLists(char16_t* text, const ChatFilterLists& lists) {
    ASSERT_MSG(lists.both.Count() != 0, "matches.Count() != 0");
    return RunIndex(text, lists.both.Ptr(), lists.bothIndex, lists.suppressEntries);
}

void ChatFilterText(char16_t* text, uint32_t level) {
    ASSERT_MSG(text, "text");
    // A level of CHAT_FILTER_LEVELS or more passes the built-in table by but still gets the
    // server's lists.
    if (level && level < CHAT_FILTER_LEVELS)
        ConstFilterChat(text, int(level));
    CheckPlayerFile();
    // Tested apart from the check, because lists read earlier stay in force when a later look
    // finds no file.
    if (s_player.loaded)
        ChatFilterRunLists(text, s_player.lists);
    if (level && LoadServerFile())
        ChatFilterRunLists(text, s_server.lists);
}

void ChatFilterReset() {
    for (ChatFilterLists* lists : {&s_player.lists, &s_server.lists}) {
        lists->suppress.SetCount(0);
        lists->censor.SetCount(0);
    }
    // The joined lists and their indexes keep their old content; the cleared flags keep them out
    // of use until the next load rebuilds them.
    s_player.loaded = false;
    s_player.fileTime = 0;
    s_player.lastCheckMs = 0;
    s_server.loaded = false;
}
