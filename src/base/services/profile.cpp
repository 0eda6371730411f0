#include "base/services/profile.h"

#include "core/error/error.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "base/rtl/str/strarray.h"
#include "base/rtl/str/strfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// A key's values live in the profile's pool; an element may be null.
struct Key {
    char16_t* name;
    uint32_t hash;
    char16_t** values = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

struct Section {
    char16_t* name;
    uint32_t hash;
    TArray<Key*> keys;  // creation order
};

// Sections and keys in creation order, looked up by their StrHashI first.
template <class Node>
Node* FindNode(TArray<Node*>& nodes, const char16_t* name, uint32_t hash) {
    for (Node* node : nodes)
        if (node->hash == hash && !StrCmpI(node->name, name))
            return node;
    return nullptr;
}

template <class Node>
Node* FindNode(TArray<Node*>& nodes, const char16_t* name) {
    return FindNode(nodes, name, StrHashI(name));
}

// The names, the keys and sections, and the values read from files, packed
// one after another into blocks that live as long as the profile: a file's
// thousands of values cost a few allocations. Values set later are allocated
// one by one, since they may be replaced any number of times. Blocks grow
// with the pool, so that there are few to search.
class Pool {
public:
    static constexpr uint32_t FIRST_BLOCK_BYTES = 16384;

    ~Pool() {
        for (Block& block : m_blocks)
            MemFree(block.start);
    }

    void* Allocate(size_t bytes, size_t align) {
        // align is a power of two.
        size_t pad = size_t(-reinterpret_cast<uintptr_t>(m_at)) & (align - 1);
        if (bytes + pad > m_left) {
            size_t size = FIRST_BLOCK_BYTES;
            for (const Block& block : m_blocks)
                size += block.bytes;
            size = std::max(size, bytes + align);
            m_at = static_cast<uint8_t*>(MEM_ALLOC(size));
            m_left = size;
            m_blocks.Add({m_at, size});
            pad = 0;   // the allocation is aligned for anything
        }
        void* at = m_at + pad;
        m_at += pad + bytes;
        m_left -= pad + bytes;
        return at;
    }

    template <class T>
    void* Place() {
        return Allocate(sizeof(T), alignof(T));
    }

    char16_t* Copy(const char16_t* text) { return Copy(text, StrLen(text)); }

    // chars of text, terminated.
    char16_t* Copy(const char16_t* text, uint32_t chars) {
        auto* copy = static_cast<char16_t*>(Allocate((size_t(chars) + 1) * sizeof(char16_t), alignof(char16_t)));
        std::memcpy(copy, text, chars * sizeof(char16_t));
        copy[chars] = 0;
        return copy;
    }

    bool Holds(const void* data) const {
        const auto at = reinterpret_cast<uintptr_t>(data);
        for (const Block& block : m_blocks) {
            const auto start = reinterpret_cast<uintptr_t>(block.start);
            if (at >= start && at < start + block.bytes)
                return true;
        }
        return false;
    }

private:
    struct Block {
        uint8_t* start;
        size_t bytes;
    };
    TArray<Block> m_blocks;
    uint8_t* m_at = nullptr;
    size_t m_left = 0;
};

class Profile : public CRefObject {
public:
    ~Profile() override {
        const StrFileOps* ops = StrFileGetOps();
        for (void* file : pending)
            ops->close(file);
        for (Section* section : sections) {
            if (heapValues)
                for (Key* key : section->keys)
                    for (uint32_t i = 0; i < key->count; ++i)
                        FreeValue(key->values[i]);
            section->~Section();
        }
    }

    Section* FindSection(const char16_t* name) { return FindNode(sections, name); }

    Section* AddSection(const char16_t* name) {
        const uint32_t hash = StrHashI(name);
        Section* section = FindNode(sections, name, hash);
        if (!section) {
            section = new (pool.Place<Section>()) Section{pool.Copy(name), hash, {}};
            sections.Add(section);
        }
        return section;
    }

    Key* AddKey(Section* section, const char16_t* name) {
        const uint32_t hash = StrHashI(name);
        Key* key = FindNode(section->keys, name, hash);
        if (!key) {
            key = new (pool.Place<Key>()) Key{pool.Copy(name), hash};
            section->keys.Add(key);
        }
        return key;
    }

    void SetValue(Key* key, unsigned index, const char16_t* value) {
        *Slot(key, index) = StrDup(value);
        ++heapValues;
    }

    // chars of a value read from a file, kept in the pool.
    void SetFileValue(Key* key, unsigned index, const char16_t* value, uint32_t chars) {
        *Slot(key, index) = pool.Copy(value, chars);
    }

    // The value's place, emptied. The array grows in the pool (the old one
    // stays there until the profile goes), so that a key costs no
    // allocation of its own.
    char16_t** Slot(Key* key, unsigned index) {
        if (index >= key->capacity) {
            uint32_t capacity = std::max<uint32_t>({8, key->capacity * 2, index + 1});
            auto** values = static_cast<char16_t**>(pool.Allocate(size_t(capacity) * sizeof(char16_t*), alignof(char16_t*)));
            if (key->count)
                std::memcpy(values, key->values, key->count * sizeof(char16_t*));
            key->values = values;
            key->capacity = capacity;
        }
        while (key->count <= index)
            key->values[key->count++] = nullptr;
        FreeValue(key->values[index]);
        key->values[index] = nullptr;
        return &key->values[index];
    }

    void FreeValue(char16_t* value) {
        if (value && heapValues && !pool.Holds(value)) {
            MemFree(value);
            --heapValues;
        }
    }

    TArray<Section*> sections;  // creation order
    uint32_t heapValues = 0;    // values set one by one, outside the pool
    TArray<void*> pending{64};  // files added, not yet parsed
    Pool pool;
};

inline bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsLineEnd(char16_t c) { return c == '\r' || c == '\n'; }

// The characters that end a run of a key name or of a bare value: the
// parser looks at those one by one, and copies what lies between in one go.
struct EndsKeyRun {
    bool operator()(char16_t c) const { return !c || c == ';' || c == '=' || IsLineEnd(c); }
};
struct EndsValueRun {
    bool operator()(char16_t c) const { return !c || c == ';' || c == ',' || c == '"' || IsLineEnd(c); }
};

// The end of the run that starts with text[i].
template <class EndsRun>
unsigned RunEnd(const char16_t* text, unsigned i, unsigned units, EndsRun endsRun) {
    unsigned end = i + 1;
    while (end < units && !endsRun(text[end]))
        ++end;
    return end;
}

unsigned TrailingBlanks(const char16_t* run, unsigned n) {
    unsigned blanks = 0;
    while (blanks < n && IsBlank(run[n - 1 - blanks]))
        ++blanks;
    return blanks;
}

// Appends the run text[i] .. text[end - 1], as appending its characters one
// at a time would: trailing counts the blanks at the buffer's end.
void AppendRun(TArray<char16_t>* buffer, unsigned* trailing, const char16_t* text, unsigned i, unsigned end) {
    const unsigned n = end - i;
    buffer->Append(text + i, n);
    const unsigned blanks = TrailingBlanks(text + i, n);
    *trailing = blanks == n ? *trailing + n : blanks;
}

// One pass over units characters of text (no terminator is relied on).
void ParseText(Profile* profile, const char16_t* text, unsigned units) {
    if (!units || text[0] != STR_FILE_BOM) {
        LogMsg(LOG_SEVERITY_ERROR, "Profile: Invalid unicode file");
        return;
    }
    enum { LINE, COMMENT, SECTION, KEY, VALUE } state = LINE;
    Section* section = nullptr;  // null: the empty name, created with its first key
    Key* key = nullptr;
    TArray<char16_t> buffer(128);
    unsigned trailing = 0;
    unsigned index = 0;
    bool quoted = false;
    char16_t prev = STR_FILE_BOM;

    auto terminated = [&buffer](unsigned cut) {
        buffer.Add(0);
        buffer[buffer.Count() - 1 - cut] = 0;
        return buffer.Ptr();
    };
    auto currentSection = [&]() {
        if (!section)
            section = profile->AddSection(u"");
        return section;
    };
    auto endKey = [&]() { key = profile->AddKey(currentSection(), terminated(trailing)); };
    auto store = [&](unsigned cut) {
        profile->SetFileValue(key, index, buffer.Ptr(), buffer.Count() - cut);
        buffer.SetCount(0);
        trailing = 0;
    };

    for (unsigned i = 1; i < units; ++i) {
        const char16_t c = text[i];
        if (!c)
            break;  // the text ends at its terminator, as a string does
        const bool commentStart = c == ';' && (IsBlank(prev) || prev == STR_FILE_BOM);
        switch (state) {
        case LINE:
            if (commentStart) {
                state = COMMENT;
            } else if (c == '[') {
                buffer.SetCount(0);
                state = SECTION;
            } else if (!IsBlank(c)) {
                // The key name starts here; this character is its first,
                // or the '=' that ends an empty name.
                buffer.SetCount(0);
                trailing = 0;
                state = KEY;
                --i;
                continue;
            }
            break;
        case COMMENT:
            if (IsLineEnd(c))
                state = LINE;
            break;
        case SECTION:
            if (c == ']' || IsLineEnd(c)) {
                section = profile->AddSection(terminated(0));
                state = LINE;
            } else {
                buffer.Add(c);
            }
            break;
        case KEY:
            if (commentStart || IsLineEnd(c) || c == '=') {
                endKey();
                buffer.SetCount(0);
                if (c == '=') {
                    trailing = 0;
                    index = 0;
                    quoted = false;
                    state = VALUE;
                } else {
                    state = commentStart ? COMMENT : LINE;
                }
            } else {
                const unsigned end = RunEnd(text, i, units, EndsKeyRun{});
                AppendRun(&buffer, &trailing, text, i, end);
                i = end - 1;
            }
            break;
        case VALUE:
            if (quoted) {
                if (c == '"')
                    quoted = false;
                else if (c != '\r') {
                    buffer.Add(c);
                    trailing = 0;
                }
            } else if (commentStart || IsLineEnd(c)) {
                if (buffer.Count())
                    store(trailing);
                state = commentStart ? COMMENT : LINE;
            } else if (c == ',') {
                store(trailing);
                ++index;
            } else if (c == '"') {
                quoted = true;
            } else if (!(IsBlank(c) && !buffer.Count())) {
                const unsigned end = RunEnd(text, i, units, EndsValueRun{});
                if (!buffer.Count() && end < units && (text[end] == ',' || IsLineEnd(text[end]))) {
                    // The whole value is this run, and the character after
                    // it ends the value: stored straight from the text,
                    // then that character is taken as it would be.
                    profile->SetFileValue(key, index, text + i, end - i - TrailingBlanks(text + i, end - i));
                    trailing = 0;
                    i = end;
                    if (text[end] == ',')
                        ++index;
                    else
                        state = LINE;
                } else {
                    AppendRun(&buffer, &trailing, text, i, end);
                    i = end - 1;
                }
            }
            break;
        }
        prev = text[i];
    }
    switch (state) {
    case SECTION:
        profile->AddSection(terminated(0));
        break;
    case KEY:
        endKey();
        break;
    case VALUE:
        if (buffer.Count())
            store(0);  // at the end of the text the trailing blanks stay
        break;
    default:
        break;
    }
}

// The files added are parsed, in order, before any other access.
void ParsePending(Profile* profile) {
    if (!profile->pending.Count())
        return;
    const StrFileOps* ops = StrFileGetOps();
    for (uint32_t i = 0; i < profile->pending.Count(); ++i) {
        void* file = profile->pending[i];
        profile->pending[i] = nullptr;
        unsigned bytes;
        const char16_t* text = ops->lockText(file, &bytes);
        if (text) {
            // Whole units only: an odd byte count has no terminator to lean on.
            ParseText(profile, text, bytes / 2);
            ops->unlock(file, text);
        }
        ops->close(file);
    }
    profile->pending.SetCount(0);
}

Profile* GetProfile(HProfile handle) { return static_cast<Profile*>(HandleGetObject(handle, 0)); }

Profile* ReadyProfile(HProfile handle) {
    Profile* profile = GetProfile(handle);
    ASSERT(profile);
    ParsePending(profile);
    return profile;
}

// The value text, or null when the section, the key or a non-empty value
// at index is missing.
const char16_t* KeyValue(const Key* key, unsigned index) {
    if (!key || index >= key->count)
        return nullptr;
    const char16_t* value = key->values[index];
    return value && value[0] ? value : nullptr;
}

const char16_t* FindValue(Profile* profile, const char16_t* sectionStr, const char16_t* keyStr, unsigned index) {
    ASSERT(sectionStr);
    ASSERT(keyStr);
    Section* section = profile->FindSection(sectionStr);
    if (!section)
        return nullptr;
    return KeyValue(FindNode(section->keys, keyStr), index);
}

// Whether a number read from text ended well; logs what did not.
template <typename T>
bool CheckNumber(const char16_t* section, const char16_t* key, const char16_t* text, const char16_t* end,
                 const char16_t* kind) {
    if (end == text) {
        LogMsg(LOG_SEVERITY_ERROR, u"The profile string [%s]:%s:'%s' is not a valid %s.", section, key, text, kind);
        return false;
    }
    for (const char16_t* p = end; *p; ++p) {
        if (*p != ' ' && !(*p >= 9 && *p <= 13)) {
            LogMsg(LOG_SEVERITY_WARNING, u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.", section, key,
                   text);
            break;
        }
    }
    return true;
}

// A value's number as the Get calls read it: the default when there is no
// value or no number.
int32_t ReadInt(const char16_t* section, const char16_t* key, const char16_t* text, int32_t defaultValue) {
    if (!text)
        return defaultValue;
    const char16_t* end;
    int32_t value = StrToInt(text, &end, 0);
    return CheckNumber<int32_t>(section, key, text, end, u"integer") ? value : defaultValue;
}

uint32_t ReadUnsigned(const char16_t* section, const char16_t* key, const char16_t* text, uint32_t defaultValue) {
    if (!text)
        return defaultValue;
    const char16_t* end;
    uint32_t value = StrToUnsigned(text, &end, 0);
    return CheckNumber<uint32_t>(section, key, text, end, u"unsigned integer") ? value : defaultValue;
}

inline bool IsNameBlank(char16_t c) { return c == ' ' || c == '\t'; }

// Whether text survives a save and a reload unchanged (see the header).
bool IsWritableValue(const char16_t* value) {
    for (const char16_t* p = value; *p; ++p)
        if (*p == '"' || *p == '\r')
            return false;
    return true;
}

bool IsWritableSection(const char16_t* name) {
    for (const char16_t* p = name; *p; ++p)
        if (*p == ']' || IsLineEnd(*p))
            return false;
    return true;
}

bool IsWritableKey(const char16_t* name) {
    if (!name[0])
        return true;
    if (IsNameBlank(name[0]) || name[0] == '[' || name[0] == ';')
        return false;
    char16_t prev = 0;
    for (const char16_t* p = name; *p; ++p) {
        if (*p == '=' || IsLineEnd(*p) || (*p == ';' && (IsNameBlank(prev) || prev == STR_FILE_BOM)))
            return false;
        prev = *p;
    }
    return !IsNameBlank(prev);
}

// A value is written bare unless reading it back bare would change it.
bool NeedsQuotes(const char16_t* value) {
    if (!value[0])
        return false;
    if (IsNameBlank(value[0]))
        return true;
    char16_t prev = 0;
    for (const char16_t* p = value; *p; ++p) {
        if (*p == ',' || *p == ';' || *p == '\n')
            return true;
        prev = *p;
    }
    return IsNameBlank(prev);
}

class SectionEnum : public CRefObject {
public:
    explicit SectionEnum(Profile* p) : profile(p) { profile->AddRef(); }
    ~SectionEnum() override { profile->Release(); }
    Profile* profile;
    uint32_t next = 0;
};

class KeyEnum : public CRefObject {
public:
    KeyEnum(Profile* p, Section* s) : profile(p), section(s) { profile->AddRef(); }
    ~KeyEnum() override { profile->Release(); }
    Profile* profile;
    Section* section;  // null: nothing to enumerate
    uint32_t next = 0;
    Key* current = nullptr;  // the key Next gave last
};

}  // namespace

HProfile ProfileCreate() { return HandleCreate(new Profile, "HProfile", 0, nullptr, nullptr); }

int ProfileAddFile(HProfile handle, const char16_t* path) {
    Profile* profile = GetProfile(handle);
    ASSERT(profile);
    void* file = StrFileGetOps()->openRead(path);
    if (!file)
        return 0;
    profile->pending.Add(file);
    return 1;
}

const char16_t* ProfileGetString(HProfile handle, const char16_t* sectionStr, const char16_t* keyStr,
                                 const char16_t* defaultStr, unsigned index) {
    const char16_t* value = FindValue(ReadyProfile(handle), sectionStr, keyStr, index);
    return value ? value : defaultStr;
}

int32_t ProfileGetInt(HProfile handle, const char16_t* sectionStr, const char16_t* keyStr, int32_t defaultValue,
                      unsigned index) {
    return ReadInt(sectionStr, keyStr, FindValue(ReadyProfile(handle), sectionStr, keyStr, index), defaultValue);
}

uint32_t ProfileGetUnsigned(HProfile handle, const char16_t* sectionStr, const char16_t* keyStr,
                            uint32_t defaultValue, unsigned index) {
    return ReadUnsigned(sectionStr, keyStr, FindValue(ReadyProfile(handle), sectionStr, keyStr, index),
                        defaultValue);
}

float ProfileGetFloat(HProfile handle, const char16_t* sectionStr, const char16_t* keyStr, float defaultValue,
                      unsigned index) {
    const char16_t* text = FindValue(ReadyProfile(handle), sectionStr, keyStr, index);
    if (!text)
        return defaultValue;
    const char16_t* end;
    float value = StrToFloat(text, &end);
    return CheckNumber<float>(sectionStr, keyStr, text, end, u"float") ? value : defaultValue;
}

void ProfileSetString(HProfile handle, const char16_t* sectionStr, const char16_t* keyStr,
                      const char16_t* valuestr, unsigned index) {
    Profile* profile = ReadyProfile(handle);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ASSERT(valuestr);
    if (!IsWritableSection(sectionStr) || !IsWritableKey(keyStr) || !IsWritableValue(valuestr)) {
        // The value itself stays out of the log: it may be anything.
        LogMsg(LOG_SEVERITY_ERROR, u"Profile: [%s]:%s cannot be stored: the text cannot be written to a profile file", sectionStr,
               keyStr);
        return;
    }
    profile->SetValue(profile->AddKey(profile->AddSection(sectionStr), keyStr), index, valuestr);
}

void ProfileSetUnsigned(HProfile handle, const char16_t* sectionStr, const char16_t* keyStr, uint32_t value,
                        unsigned index) {
    char16_t text[16];
    StrPrintf(text, 16, u"%u", value);
    ProfileSetString(handle, sectionStr, keyStr, text, index);
}

int ProfileSave(HProfile handle, const char16_t* path) {
    Profile* prof = ReadyProfile(handle);
    ASSERT(prof);
    ASSERT(path);
    const StrFileOps* ops = StrFileGetOps();
    void* file = ops->openWrite(path);
    if (!file)
        return 0;
    TArray<char16_t> text(128);
    text.SetCountAlloc(65536, 0);
    text.Add(STR_FILE_BOM);
    text.Add(0);
    for (Section* section : prof->sections) {
        if (!IsWritableSection(section->name))
            continue;  // the parser and ProfileSetString make none such; kept as a guard
        StrPrintfArray(&text, u"[%s]%s", section->name, u"\r\n");
        for (Key* key : section->keys) {
            // A name that no line can hold (one that begins with ';', which
            // only a header's line gives) is left out: written, it would
            // turn into a comment whose end lets its values loose as lines.
            if (!IsWritableKey(key->name)) {
                LogMsg(LOG_SEVERITY_ERROR, u"Profile: key [%s]:%s cannot be written; left out", section->name, key->name);
                continue;
            }
            StrPrintfArray(&text, u"%s=", key->name);
            for (uint32_t i = 0; i < key->count; ++i) {
                const char16_t* value = key->values[i] ? key->values[i] : u"";
                const char16_t* quote = NeedsQuotes(value) ? u"\"" : u"";
                StrPrintfArray(&text, i ? u",%s%s%s" : u"%s%s%s", quote, value, quote);
            }
            StrPrintfArray(&text, u"\r\n");
        }
        StrPrintfArray(&text, u"\r\n");
    }
    // The text without its terminator.
    bool written = ops->write(file, text.Ptr(), (text.Count() - 1) * sizeof(char16_t));
    ops->close(file);
    if (!written)
        LogMsg(LOG_SEVERITY_ERROR, u"Profile: writing %s failed", path);
    return written ? 1 : 0;
}

HProfSectionEnum ProfileSectionEnumCreate(HProfile handle) {
    Profile* profile = ReadyProfile(handle);
    return HandleCreate(new SectionEnum(profile), "HProfSectionEnum", 0, nullptr, nullptr);
}

const char16_t* ProfileSectionEnumNext(HProfSectionEnum handle) {
    SectionEnum* enumerator = static_cast<SectionEnum*>(HandleGetObject(handle, 0));
    ASSERT(enumerator);
    if (enumerator->next >= enumerator->profile->sections.Count())
        return nullptr;
    return enumerator->profile->sections[enumerator->next++]->name;
}

HProfKeyEnum ProfileKeyEnumCreate(HProfile handle, const char16_t* sectionStr) {
    Profile* profile = ReadyProfile(handle);
    ASSERT(sectionStr);
    return HandleCreate(new KeyEnum(profile, profile->FindSection(sectionStr)), "HProfKeyEnum", 0, nullptr,
                        nullptr);
}

const char16_t* ProfileKeyEnumNext(HProfKeyEnum handle) {
    KeyEnum* enumerator = static_cast<KeyEnum*>(HandleGetObject(handle, 0));
    ASSERT(enumerator);
    if (!enumerator->section || enumerator->next >= enumerator->section->keys.Count()) {
        enumerator->current = nullptr;
        return nullptr;
    }
    enumerator->current = enumerator->section->keys[enumerator->next++];
    return enumerator->current->name;
}

namespace {

KeyEnum* CurrentKey(HProfKeyEnum handle) {
    KeyEnum* enumerator = static_cast<KeyEnum*>(HandleGetObject(handle, 0));
    ASSERT(enumerator);
    ASSERT_MSG(enumerator->current, "ProfileKeyEnumNext gave a key");
    return enumerator;
}

}  // namespace

const char16_t* ProfileKeyEnumGetString(HProfKeyEnum handle, const char16_t* defaultStr, unsigned index) {
    const char16_t* value = KeyValue(CurrentKey(handle)->current, index);
    return value ? value : defaultStr;
}

int32_t ProfileKeyEnumGetInt(HProfKeyEnum handle, int32_t defaultValue, unsigned index) {
    KeyEnum* e = CurrentKey(handle);
    return ReadInt(e->section->name, e->current->name, KeyValue(e->current, index), defaultValue);
}

uint32_t ProfileKeyEnumGetHash(HProfKeyEnum handle) { return CurrentKey(handle)->current->hash; }

uint32_t ProfileKeyEnumGetUnsigned(HProfKeyEnum handle, uint32_t defaultValue, unsigned index) {
    KeyEnum* e = CurrentKey(handle);
    return ReadUnsigned(e->section->name, e->current->name, KeyValue(e->current, index), defaultValue);
}
