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

constexpr char16_t MODE_WORD = u'w';
constexpr char16_t MODE_ANYWHERE = u'a';

struct PlayerLists {
    ChatFilterLists lists;
    bool loaded = false;
    uint64_t fileTime = 0;
    uint32_t lastCheckMs = 0;
};
struct ServerLists {
    ChatFilterLists lists;
    bool loaded = false;
};
PlayerLists s_player;
ServerLists s_server;

void Terminate(ChatFilterLists* lists) {
    lists->suppress.Add(0);
    lists->censor.Add(0);
    ChatFilterIndexList(lists->suppress, &lists->suppressIndex);
    ChatFilterIndexList(lists->censor, &lists->censorIndex);
}

// ASCII letters compare without case (as StrStrI does).
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
uint32_t KeyOf(const char16_t* at, uint32_t units) {
    uint32_t key = 0;
    for (uint32_t k = 0; k < units; ++k)
        key = key * 131u + uint32_t(Fold(at[k]));
    return (key ^ key >> 13) & (ChatFilterIndex::BUCKETS - 1);
}

void BuildTable(ChatFilterIndex::Table* table, const std::vector<uint32_t>& keyOf) {
    std::vector<uint32_t> count(ChatFilterIndex::BUCKETS, 0);
    for (uint32_t key : keyOf)
        if (key < ChatFilterIndex::BUCKETS)
            ++count[key];
    table->start.assign(ChatFilterIndex::BUCKETS + 1, 0);
    for (uint32_t b = 0; b < ChatFilterIndex::BUCKETS; ++b)
        table->start[b + 1] = table->start[b] + count[b];
    table->entries.assign(table->start[ChatFilterIndex::BUCKETS], 0);
    std::vector<uint32_t> fill(table->start.begin(), table->start.end() - 1);
    for (uint32_t k = 0; k < keyOf.size(); ++k)
        if (keyOf[k] < ChatFilterIndex::BUCKETS)
            table->entries[fill[keyOf[k]]++] = k;
}

bool WordAt(const char16_t* at, const char16_t* word, uint32_t length) {
    for (uint32_t k = 0; k < length; ++k)
        if (Fold(at[k]) != Fold(word[k]))
            return false;
    return true;
}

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
    if (s_player.loaded && now - s_player.lastCheckMs <= CHAT_FILTER_CHECK_MS)
        return;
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
    if (s_player.loaded && time <= s_player.fileTime)
        return;
    s_player.fileTime = time;
    HProfile profile = ProfileCreate();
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

void RunLists(char16_t* text, const ChatFilterLists& lists) {
    if (!ChatFilterRunIndexed(text, lists.suppress, lists.suppressIndex, true))
        ChatFilterRunIndexed(text, lists.censor, lists.censorIndex, false);
}

// What one entry does to the text at its first occurrence (found, or null):
// true when a suppress entry blanked it.
bool Apply(char16_t* text, char16_t* found, const ChatFilterIndex::Entry& entry, bool suppress) {
    if (!found)
        return false;
    if (entry.wholeWord && ((found != text && !IsWordBoundary(found[-1])) || !IsWordBoundary(found[entry.length])))
        return false;
    if (suppress) {
        text[0] = 0;
        return true;
    }
    for (uint32_t k = 0; k < entry.length; ++k)
        found[k] = u'-';
    return false;
}

}  // namespace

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
        if (read++ == CHAT_FILTER_MAX_WORDS) {
            LogMsg(LOG_SEVERITY_WARNING, "Chat filter: only the first %u words of a list are used",
                   CHAT_FILTER_MAX_WORDS);
            break;
        }
        const uint32_t units = StrLen(word);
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
        list->Append(word, units + 1);
    }
    HandleClose(keys);
    Terminate(lists);
}

bool ChatFilterRunList(char16_t* text, const TArray<char16_t>& list, bool suppress) {
    ASSERT_MSG(list.Count() != 0, "matches.Count() != 0");
    uint32_t textUnits = 0;
    const uint64_t textMask = CharMask(text, &textUnits);
    for (const char16_t* entry = list.Ptr(); *entry;) {
        const bool wholeWord = *entry == MODE_WORD;
        const char16_t* word = entry + 1;
        uint32_t wordUnits = 0;
        const uint64_t wordMask = CharMask(word, &wordUnits);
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

void ChatFilterIndexList(const TArray<char16_t>& list, ChatFilterIndex* index) {
    ASSERT_MSG(list.Count() != 0, "matches.Count() != 0");
    index->entries.clear();
    index->alwaysSearched.clear();
    const char16_t* base = list.Ptr();
    for (const char16_t* entry = base; *entry;) {
        const char16_t* word = entry + 1;
        const uint32_t length = StrLen(word);
        index->entries.push_back({uint32_t(word - base), length, *entry == MODE_WORD});
        entry = word + length + 1;
    }
    const uint32_t none = ChatFilterIndex::BUCKETS;
    std::vector<uint32_t> byTwo(index->entries.size(), none), byThree(index->entries.size(), none);
    for (uint32_t k = 0; k < index->entries.size(); ++k) {
        const ChatFilterIndex::Entry& entry = index->entries[k];
        const char16_t* word = base + entry.word;
        bool hyphen = false;
        for (uint32_t u = 0; u < entry.length; ++u)
            hyphen |= word[u] == u'-';
        if (entry.length < 2 || hyphen)
            index->alwaysSearched.push_back(k);
        else if (entry.length == 2)
            byTwo[k] = KeyOf(word, 2);
        else
            byThree[k] = KeyOf(word, 3);
    }
    BuildTable(&index->byTwo, byTwo);
    BuildTable(&index->byThree, byThree);
}

bool ChatFilterRunIndexed(char16_t* text, const TArray<char16_t>& list, const ChatFilterIndex& index,
                          bool suppress) {
    ASSERT_MSG(list.Count() != 0, "matches.Count() != 0");
    const char16_t* base = list.Ptr();
    // Every entry's first occurrence in the text as it stands now. The text
    // then changes only by hyphens, so an entry without one can match only
    // where it matched before; an earlier entry's hyphens may have spoilt
    // that place, and the entry is then searched for again.
    struct Hit {
        uint32_t entry;
        uint32_t at;
    };
    thread_local std::vector<Hit> hits;
    thread_local std::vector<uint32_t> seen;   // the walk that found each entry last
    thread_local uint32_t walk = 0;
    hits.clear();
    if (seen.size() < index.entries.size())
        seen.resize(index.entries.size(), 0);
    if (++walk == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        walk = 1;
    }
    for (uint32_t k : index.alwaysSearched)
        hits.push_back({k, ~0u});
    auto look = [&](const ChatFilterIndex::Table& table, uint32_t at, uint32_t key) {
        for (uint32_t n = table.start[key]; n < table.start[key + 1]; ++n) {
            const uint32_t k = table.entries[n];
            const ChatFilterIndex::Entry& entry = index.entries[k];
            if (seen[k] != walk && WordAt(text + at, base + entry.word, entry.length)) {
                seen[k] = walk;
                hits.push_back({k, at});
            }
        }
    };
    const bool anyTwo = !index.byTwo.entries.empty();
    for (uint32_t at = 0; text[at] && text[at + 1]; ++at) {
        if (anyTwo)
            look(index.byTwo, at, KeyOf(text + at, 2));
        if (text[at + 2])
            look(index.byThree, at, KeyOf(text + at, 3));
    }
    if (hits.empty())
        return false;
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.entry < b.entry; });
    for (const Hit& hit : hits) {
        const ChatFilterIndex::Entry& entry = index.entries[hit.entry];
        const char16_t* word = base + entry.word;
        char16_t* found = hit.at != ~0u && WordAt(text + hit.at, word, entry.length)
                              ? text + hit.at
                              : const_cast<char16_t*>(StrStrI(text, word));
        if (Apply(text, found, entry, suppress))
            return true;
    }
    return false;
}

void ChatFilterText(char16_t* text, uint32_t level) {
    ASSERT_MSG(text, "text");
    if (level && level < CHAT_FILTER_LEVELS)
        ConstFilterChat(text, int(level));
    CheckPlayerFile();
    if (s_player.loaded)
        RunLists(text, s_player.lists);
    if (level && LoadServerFile())
        RunLists(text, s_server.lists);
}

void ChatFilterReset() {
    for (ChatFilterLists* lists : {&s_player.lists, &s_server.lists}) {
        lists->suppress.SetCount(0);
        lists->censor.SetCount(0);
    }
    s_player.loaded = false;
    s_player.fileTime = 0;
    s_player.lastCheckMs = 0;
    s_server.loaded = false;
}
