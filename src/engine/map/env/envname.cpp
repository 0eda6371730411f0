// The interned file names of environment records. Many records name the
// same few textures; interning lets the blend compare names by pointer.
#include "core/error/error.h"
#include "engine/map/env/env.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Keeps one shared, counted copy of each file name, found by folded spelling or by its own
// pointer. Acquire returns the stored pointer and release drops the entry with its last reference,
// so each acquire needs one release.
struct NameEntry {
    std::u16string name;
    uint32_t refs = 0;
};

// Folds only ASCII letters: "Sky.dds" and "SKY.DDS" share a key.
std::u16string NameKey(const char16_t* name) {
    std::u16string key(name);
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return key;
}

struct NameTable {
    // Owns the entries. They sit behind unique_ptr so that a rehash can't move a name whose
    // pointer was handed out.
    std::unordered_map<std::u16string, std::unique_ptr<NameEntry>> byKey;
    std::unordered_map<const char16_t*, NameEntry*> byPointer;
};

NameTable& Names() {
    static NameTable s_table;
    return s_table;
}

template <class F>
void ForEachName(EnvRecord* record, F f) {
    f(&record->cloudTexture);
    f(&record->listName);
    for (const char16_t*& name : record->skyTextures)
        f(&name);
    f(&record->sunTexture);
    f(&record->patternTexture);
    f(&record->perturbationTexture);
}

}  // namespace

const char16_t* EnvNameAcquire(const char16_t* name) {
    if (!name)
        return nullptr;
    NameTable& table = Names();
    // An interned name acquired again needs no key.
    auto known = table.byPointer.find(name);
    if (known != table.byPointer.end()) {
        ++known->second->refs;
        return name;
    }
    std::unique_ptr<NameEntry>& slot = table.byKey[NameKey(name)];
    if (!slot) {
        slot = std::make_unique<NameEntry>();
        // The first spelling is kept and returned for later variants.
        slot->name = name;
        table.byPointer[slot->name.c_str()] = slot.get();
    }
    ++slot->refs;
    return slot->name.c_str();
}

void EnvNameRelease(const char16_t* name) {
    if (!name)
        return;
    NameTable& table = Names();
    auto it = table.byPointer.find(name);
    ASSERT_MSG(it != table.byPointer.end(), "obj");
    NameEntry* entry = it->second;
    ASSERT_MSG(entry->refs, "prevCount");
    if (--entry->refs)
        return;
    // The pointer entry goes first, because erasing the key destroys the string.
    table.byPointer.erase(it);
    table.byKey.erase(NameKey(entry->name.c_str()));
}

uint32_t EnvNameRefs(const char16_t* name) {
    if (!name)
        return 0;
    NameTable& table = Names();
    auto it = table.byKey.find(NameKey(name));
    return it == table.byKey.end() ? 0 : it->second->refs;
}

void EnvRecordAcquire(EnvRecord* record) {
    ForEachName(record, [](const char16_t** name) { *name = EnvNameAcquire(*name); });
}

// The pointers stay in the record, so the owner must clear or replace them.
void EnvRecordRelease(EnvRecord* record) {
    ForEachName(record, [](const char16_t** name) { EnvNameRelease(*name); });
}
