/*
 * Translates path text between the program's form (UTF-16, drive letters, either slash) and Linux
 * paths in UTF-8, builds full paths and matches names against wildcard patterns. It works on the
 * strings alone and never asks the file system; SysFsFullPath gets the current folder from its
 * caller. The converters return 0 or a SYS_ERROR code, and the UTF-8 overload of SysFsPathToLinux
 * widens its input and hands it to the UTF-16 one, so both apply the same rules.
 */
#include "sys/fs/fs_path.h"

#include "sys/fs/fs.h"
#include "sys/text/utf.h"

#include <cstring>
#include <vector>

namespace {

bool IsSlash(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// path[1] is read only once path[0] is a letter, so an empty path is not read past its terminator.
bool HasDrive(const char16_t* path) { return IsDriveLetter(path[0]) && path[1] == u':'; }

// Characters that no file name may hold (":" is allowed only as a drive's).
bool IsInvalidNameChar(char16_t c) {
    return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' ||
           c == u'*' || c == u':';
}

size_t Length(const char16_t* s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}


// Simple case folding for the scripts whose letters pair one to one.
char16_t FoldCase(char16_t c) {
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 0x20) : c;
    // Ä (U+00C4) becomes ä (U+00E4). U+00D7 is the multiplication sign, which has no lower case.
    // Characters outside these ranges compare exactly.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return char16_t(c + 0x20);
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)   // Greek
        return char16_t(c + 0x20);
    if (c >= 0x410 && c <= 0x42F)                  // Cyrillic
        return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 0x50);
    return c;
}

}  // namespace


uint32_t SysFsPathToLinux(const char16_t* path, char* out) {
    out[0] = 0;
    size_t length = 0;
    while (path[length]) {
        // Stops at the limit, so a path has at most SYS_MAX_PATH - 1 units and an overlong one is
        // not read to its end.
        if (++length >= SYS_MAX_PATH)
            return SYS_ERROR_FILENAME_EXCED_RANGE;
    }
    if (length == 0)
        return SYS_ERROR_PATH_NOT_FOUND;
    if (IsSlash(path[0]) && IsSlash(path[1]))
        return SYS_ERROR_BAD_NETPATH;

    // The drive is dropped, whatever its letter: "C:\a\b" becomes "/a/b", and "C:a" becomes the
    // relative "a". A colon further on is refused as an invalid character.
    const char16_t* rest = HasDrive(path) ? path + 2 : path;
    std::u16string converted;
    converted.reserve(length);
    for (const char16_t* p = rest; *p; ++p) {
        if (IsSlash(*p))
            converted.push_back(u'/');
        else if (IsInvalidNameChar(*p))
            return SYS_ERROR_INVALID_NAME;
        else
            converted.push_back(*p);
    }
    if (converted.empty())
        converted = u".";   // "C:" alone: the current folder

    std::string utf8;
    if (!SysUtf16ToUtf8(converted.data(), converted.size(), &utf8))
        return SYS_ERROR_INVALID_NAME;
    // At most 3 bytes per unit, and fewer than SYS_MAX_PATH units.
    std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return 0;
}

uint32_t SysFsPathToWide(const char* path, char16_t* out, size_t chars) {
    out[0] = 0;
    size_t bytes = std::strlen(path);
    std::u16string wide;
    if (!SysUtf8ToUtf16(path, bytes, &wide))
        return SYS_ERROR_INVALID_NAME;
    // Leaves room for the terminator: 10 units need chars to be at least 11. chars must not be 0,
    // since out[0] is written first.
    if (wide.size() >= chars)
        return SYS_ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return 0;
}

uint32_t SysFsPathToLinux(const char* path, char* out) {
    out[0] = 0;
    char16_t wide[SYS_MAX_PATH];
    if (uint32_t error = SysFsPathToWide(path, wide, SYS_MAX_PATH))
        return error;
    return SysFsPathToLinux(wide, out);
}

uint32_t SysFsPathFromLinux(const char* linuxPath, std::u16string* out) {
    out->clear();
    // A Linux name may contain a backslash, which would read as a separator in the result.
    if (std::strchr(linuxPath, '\\'))
        return SYS_ERROR_INVALID_NAME;
    if (!SysUtf8ToUtf16(linuxPath, std::strlen(linuxPath), out))
        return SYS_ERROR_INVALID_NAME;
    for (char16_t& c : *out) {
        if (c == u'/')
            c = u'\\';
    }
    return 0;
}

void SysFsFullPath(const char16_t* path, const std::u16string& cwd, std::u16string* out) {
    out->clear();
    std::u16string prefix;   // drive or network share: ".." never climbs above it
    std::u16string rest;
    size_t length = Length(path);

    if (IsSlash(path[0]) && IsSlash(path[1])) {
        // "\\server\share": the server and share names are the root.
        size_t i = 2;
        while (i < length && !IsSlash(path[i]))
            ++i;
        prefix = u"\\\\";
        prefix.append(path + 2, i - 2);
        if (i < length) {
            size_t share = ++i;
            while (i < length && !IsSlash(path[i]))
                ++i;
            prefix += u'\\';
            prefix.append(path + share, i - share);
        }
        rest.assign(path + i);
    } else if (HasDrive(path)) {
        prefix.assign(path, 2);
        // "C:x" is relative: with cwd "\home" it becomes "C:\home\x". cwd must carry no drive of
        // its own, since the prefix is put in front later.
        if (IsSlash(path[2]))
            rest.assign(path + 2);
        else
            rest = cwd + u"\\" + (path + 2);
    } else if (IsSlash(path[0])) {
        rest.assign(path);
    } else {
        rest = cwd + u"\\" + path;
    }

    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i < rest.size()) {
        size_t start = i;
        while (i < rest.size() && !IsSlash(rest[i]))
            ++i;
        std::u16string part = rest.substr(start, i - start);
        if (i < rest.size())
            ++i;
        // Empty parts come from doubled, leading or trailing slashes, including those added when
        // cwd was joined on.
        if (part.empty() || part == u".")
            continue;
        if (part == u"..") {
            // At the root there is nothing to remove and ".." is dropped: "C:\..\a" gives "C:\a".
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    // Taken from rest because the split above loses a final slash; "C:\a\" keeps its own.
    bool trailingSlash = !rest.empty() && IsSlash(rest.back());

    *out = prefix;
    for (const std::u16string& part : parts) {
        *out += u'\\';
        *out += part;
    }
    // A bare root still needs its slash: "C:\a\.." leaves no parts and gives "C:\".
    if (parts.empty() || trailingSlash)
        *out += u'\\';
}

bool SysFsMatchPattern(const char16_t* pattern, const char16_t* name) {
    // "*.*" matches every name, even one without a dot, which the general match below would
    // refuse.
    if (pattern[0] == u'*' && pattern[1] == u'.' && pattern[2] == u'*' && !pattern[3])
        return true;
    // Greedy match that backs up to the last "*" on a mismatch.
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (*name) {
        if (*pattern == u'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == u'?' || (*pattern && FoldCase(*pattern) == FoldCase(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // Lets the last "*" take one more character and tries again. For "*ab" on "aab", "b"
            // fails against the second "a", so the match restarts there with "ab" and succeeds.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, and a leftover "*" can stand for nothing: "a*" matches "a", while "ab"
    // does not.
    while (*pattern == u'*')
        ++pattern;
    return !*pattern;
}
