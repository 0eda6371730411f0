/*
 * Turns a hive's text into a tree of keys and back. Reading cuts the text into lines and hands
 * each one after the header to ParseLine, which takes it apart with a LineReader and stores the
 * result in the tree. Value lines name no key: they belong to the last key line above them, or to
 * the root, so reader and writer both depend on line order. Writing walks the tree and escapes
 * whatever the reader would refuse in raw form. Names are matched in folded form but stored as
 * first spelled.
 */
#include "sys/registry/hive.h"

#include "sys/registry/registry.h"
#include "sys/text/utf.h"

namespace {

// Must equal the whole first line. With a different text here, hives already on disk would be
// refused and read as empty.
constexpr std::string_view HEADER = "zavrenne registry 1";

// ---- Writing ----


void AppendQuoted(std::string* out, std::u16string_view text) {
    static const char HEX[] = "0123456789abcdef";
    out->push_back('"');
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        switch (c) {
        // The continue goes on to the next unit of the text, past the general cases below the
        // switch.
        case '\\': out->append("\\\\"); continue;
        case '"': out->append("\\\""); continue;
        case '\n': out->append("\\n"); continue;
        case '\r': out->append("\\r"); continue;
        case '\t': out->append("\\t"); continue;
        case 0: out->append("\\0"); continue;
        default: break;
        }
        // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            SysUtf8Append(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
            out->append("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out->push_back(HEX[(c >> shift) & 15]);
        } else {
            SysUtf8Append(out, c);
        }
    }
    out->push_back('"');
}

// Writes no key line, so the caller must have written the right one just before. The order of the
// vector is kept.
void AppendValues(std::string* out, const SysRegHiveKey& key) {
    static const char HEX[] = "0123456789abcdef";
    for (const SysRegHiveValue& value : key.values) {
        AppendQuoted(out, value.name);
        out->push_back('=');
        if (value.type == SYS_REG_DWORD) {
            out->append("dword:");
            // Leading zeros stay, because the reader wants exactly eight digits: 10 is written as
            // 0000000a.
            for (int shift = 28; shift >= 0; shift -= 4)
                out->push_back(HEX[(value.number >> shift) & 15]);
        } else {
            AppendQuoted(out, value.text);
        }
        out->push_back('\n');
    }
}

// A key's line and values, then its subkeys'. Keys that only hold subkeys
// need no line: their subkeys' lines make them. The depth is bounded by
// SYS_REG_MAX_DEPTH.
void AppendKey(std::string* out, const SysRegHiveKey& key, std::u16string* path, size_t depth) {
    // One path buffer serves the whole walk. Each call appends its own name and cuts back to this
    // length at the end, so the next sibling starts from the parent's path.
    size_t length = path->size();
    if (!path->empty())
        path->push_back(u'\\');
    *path += key.name;
    // A key with neither values nor subkeys does get a line, since nothing else in the file would
    // bring it back.
    if (!key.values.empty() || key.subkeys.empty()) {
        out->push_back('[');
        AppendQuoted(out, *path);
        out->append("]\n");
        AppendValues(out, key);
    }
    // The root's subkeys have depth 1, so the deepest path written has SYS_REG_MAX_DEPTH names,
    // the most SysRegSplitPath accepts.
    if (depth < SYS_REG_MAX_DEPTH)
        for (const auto& [folded, subkey] : key.subkeys)
            AppendKey(out, *subkey, path, depth + 1);
    path->resize(length);
}

// ---- Reading ----

class LineReader {
public:
    LineReader(std::string_view line) : m_line(line) {}

    bool AtEnd() const { return m_pos == m_line.size(); }
    // Moves on only when the character matches, so ParseLine can try for a "[" and then read the
    // same place as a value name.
    bool Take(char c) {
        if (m_pos < m_line.size() && m_line[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool TakeWord(std::string_view word) {
        if (m_line.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }
    // Takes exactly this many digits, in either case. *value is set only on success; the position
    // may have moved on failure. Eight digits fill the 32 bits.
    bool Hex(uint32_t digits, uint32_t* value) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < digits; ++i) {
            if (m_pos >= m_line.size())
                return false;
            char c = m_line[m_pos++];
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = uint32_t(c - 'A' + 10);
            else
                return false;
            v = v << 4 | d;
        }
        *value = v;
        return true;
    }
    // Reads from the opening quote through the closing one. On failure out may hold the part
    // already read.
    bool Quoted(std::u16string* out) {
        out->clear();
        if (!Take('"'))
            return false;
        for (;;) {
            if (m_pos >= m_line.size())
                return false;
            uint8_t c = uint8_t(m_line[m_pos++]);
            if (c == '"')
                return true;
            if (c == '\\') {
                if (m_pos >= m_line.size())
                    return false;
                char e = m_line[m_pos++];
                uint32_t unit;
                switch (e) {
                case '\\': out->push_back(u'\\'); break;
                case '"': out->push_back(u'"'); break;
                case 'n': out->push_back(u'\n'); break;
                case 'r': out->push_back(u'\r'); break;
                case 't': out->push_back(u'\t'); break;
                case '0': out->push_back(u'\0'); break;
                case 'u':
                    if (!Hex(4, &unit))
                        return false;
                    // Surrogates are not checked here, which is how an unpaired one survives being
                    // written and read back.
                    out->push_back(char16_t(unit));
                    break;
                default: return false;
                }
                continue;
            }
            if (c < 0x20 || c == 0x7F)
                return false;
            // Strict UTF-8: what does not decode was not written by us
            // (other text is written as \u escapes).
            uint32_t cp;
            // Decoding starts at the byte already taken, hence the - 1 here and below. For a
            // two-byte character n is 2 and one more byte is skipped.
            size_t n = SysUtf8Decode(m_line.data() + m_pos - 1, m_line.size() - (m_pos - 1), &cp);
            if (n == 0)
                return false;
            m_pos += n - 1;
            SysUtf16Append(out, cp);
        }
    }

private:
    std::string_view m_line;
    size_t m_pos = 0;
};

// Keeps value names unique within a key, ignoring case. A later duplicate replaces the data but
// keeps the first one's place and spelling: "Path" followed by "PATH" leaves one value named
// "Path" with the second line's data.
void SetValue(SysRegHiveKey* key, SysRegHiveValue value) {
    std::u16string folded = SysRegFold(value.name);
    for (SysRegHiveValue& existing : key->values) {
        if (SysRegFold(existing.name) == folded) {
            value.name = existing.name;
            existing = std::move(value);
            return;
        }
    }
    key->values.push_back(std::move(value));
}

// One line after the header. False when it is not valid.
bool ParseLine(std::string_view line, SysRegHive* hive, SysRegHiveKey** current) {
    // Spaces are not trimmed, so a line holding only blanks is not a blank line here and fails
    // below.
    if (line.empty() || line[0] == ';')
        return true;
    LineReader reader(line);
    if (reader.Take('[')) {
        std::u16string path;
        std::vector<std::u16string> names;
        if (!reader.Quoted(&path) || !reader.Take(']') || !reader.AtEnd())
            return false;
        // An empty quoted path passes and gives no names, which makes the root current again.
        if (!SysRegSplitPath(path, &names))
            return false;
        *current = SysRegHiveAddKey(hive, names, nullptr);
        return true;
    }
    SysRegHiveValue value;
    if (!reader.Quoted(&value.name) || !reader.Take('='))
        return false;
    if (value.name.size() > SYS_REG_MAX_VALUE_NAME)
        return false;
    if (reader.TakeWord("dword:")) {
        value.type = SYS_REG_DWORD;
        if (!reader.Hex(8, &value.number))
            return false;
    } else {
        value.type = SYS_REG_SZ;
        if (!reader.Quoted(&value.text))
            return false;
    }
    if (!reader.AtEnd())
        return false;
    // Stored only after the whole line has been checked, so a bad line leaves the tree as it was.
    SetValue(*current, std::move(value));
    return true;
}

}  // namespace

// Compares subkeys by content, as comparing the unique_ptrs would compare addresses. The size
// check comes first because the loop tests only one iterator for its end. The order of values and
// the case of names both count.
bool SysRegHiveKey::operator==(const SysRegHiveKey& other) const {
    if (name != other.name || values != other.values || subkeys.size() != other.subkeys.size())
        return false;
    for (auto a = subkeys.begin(), b = other.subkeys.begin(); a != subkeys.end(); ++a, ++b)
        if (a->first != b->first || !(*a->second == *b->second))
            return false;
    return true;
}

// The keys of each subkeys map are in this form, so a lookup must fold its name first. Letters
// outside a-z stay distinct by case.
std::u16string SysRegFold(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    return folded;
}

bool SysRegSplitPath(std::u16string_view path, std::vector<std::u16string>* names) {
    names->clear();
    if (path.empty())
        return true;
    // Removes one separator only: "A\B\" gives A and B, while "A\\" and a lone "\" still leave an
    // empty name and fail.
    if (path.back() == u'\\')
        path.remove_suffix(1);
    size_t start = 0;
    for (;;) {
        size_t end = path.find(u'\\', start);
        std::u16string_view name = path.substr(start, end == std::u16string_view::npos ? end : end - start);
        // The count is tested before adding, so name number SYS_REG_MAX_DEPTH is accepted and the
        // next refused. On failure names keeps those already split off.
        if (name.empty() || name.size() > SYS_REG_MAX_KEY_NAME || names->size() == SYS_REG_MAX_DEPTH)
            return false;
        names->emplace_back(name);
        if (end == std::u16string_view::npos)
            return true;
        start = end + 1;
    }
}

// With no names this is the root. The hive owns the key, so the pointer is good only until that
// key is erased or the hive is replaced.
SysRegHiveKey* SysRegHiveFindKey(SysRegHive* hive, const std::vector<std::u16string>& names) {
    SysRegHiveKey* key = &hive->root;
    for (const std::u16string& name : names) {
        auto it = key->subkeys.find(SysRegFold(name));
        if (it == key->subkeys.end())
            return nullptr;
        key = it->second.get();
    }
    return key;
}

SysRegHiveKey* SysRegHiveAddKey(SysRegHive* hive, const std::vector<std::u16string>& names,
                                std::u16string* path) {
    SysRegHiveKey* key = &hive->root;
    if (path)
        path->clear();
    for (const std::u16string& name : names) {
        // An existing key is left alone, spelling included: adding "software\New" where "Software"
        // exists gives the path "Software\New". A new entry starts as a null pointer and is filled
        // at once. Lengths and depth are not checked here; SysRegSplitPath does that.
        auto [it, added] = key->subkeys.try_emplace(SysRegFold(name));
        if (added) {
            it->second = std::make_unique<SysRegHiveKey>();
            it->second->name = name;
        }
        key = it->second.get();
        if (path) {
            if (!path->empty())
                path->push_back(u'\\');
            *path += key->name;
        }
    }
    return key;
}

bool SysRegHiveParse(const char* text, size_t bytes, SysRegHive* hive) {
    *hive = SysRegHive();
    std::string_view rest(text, bytes);
    // Stays valid while keys are added, because each subkey is allocated on its own and the map
    // holds only pointers.
    SysRegHiveKey* current = &hive->root;
    bool first = true;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        // Without a final newline end is npos, and substr then takes all that is left, so the last
        // line still counts.
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Accepts files saved with CR LF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            if (line != HEADER)
                return false;
            first = false;
            continue;
        }
        if (!ParseLine(line, hive, &current))
            return false;
    }
    // An empty file is an empty hive; anything else needs the header.
    return first ? bytes == 0 : true;
}

std::string SysRegHiveWrite(const SysRegHive& hive) {
    std::string out(HEADER);
    out.push_back('\n');
    // The root's values must come before any key line, or they would be read as belonging to that
    // key.
    AppendValues(&out, hive.root);
    std::u16string path;
    for (const auto& [folded, key] : hive.root.subkeys)
        AppendKey(&out, *key, &path, 1);
    return out;
}
