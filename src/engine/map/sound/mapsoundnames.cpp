// The process-wide table of sound names: one stored copy per name (ASCII
// case folded), counted by its holders.
#include "core/error/error.h"
#include "engine/map/sound/mapsound.h"

#include <string>
#include <unordered_map>

namespace {

struct NameEntry {
    std::u16string name;
    uint32_t count = 0;
};

std::u16string Folded(const char16_t* name) {
    std::u16string key = name;
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return key;
}

// Entries never move: the names handed out point into them.
std::unordered_map<std::u16string, NameEntry>& Table() {
    static std::unordered_map<std::u16string, NameEntry> s_table(8);
    return s_table;
}

}  // namespace

const char16_t* MapSoundNameTake(const char16_t* name) {
    ASSERT(name);
    NameEntry& entry = Table()[Folded(name)];
    if (entry.count++ == 0)
        entry.name = name;
    return entry.name.c_str();
}

void MapSoundNameDrop(const char16_t* name) {
    auto it = Table().find(Folded(name));
    ASSERT_MSG(it != Table().end(), "obj");
    ASSERT_MSG(it->second.count, "prevCount");
    if (--it->second.count == 0)
        Table().erase(it);
}

uint32_t MapSoundNameCount() { return uint32_t(Table().size()); }
