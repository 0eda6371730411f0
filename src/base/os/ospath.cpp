// Path text: file names, resolving and relative paths.
#include "base/os/ospath.h"

#include "core/error/error.h"
#include "base/os/oscall.h"
#include "base/os/ospath_internal.h"
#include "base/rtl/str/str.h"

#include <cstddef>

namespace {

// Only a to z change, so "ä" and "Ä" stay different in path comparisons.
char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// Appends to a bounded result; false once it no longer fits.
struct PathWriter {
    // The capacity includes a place for the terminator, which the writer does not set itself: the
    // caller puts it at dst[length].
    char16_t* dst;
    uint32_t chars;
    uint32_t length = 0;
    bool fits = true;

    // Keeps the last place free, so a capacity of 4 takes 3 units. Once a unit has been refused,
    // fits stays false, so callers can append freely and look at it once at the end.
    void Put(char16_t c) {
        if (length + 1 < chars)
            dst[length++] = c;
        else
            fits = false;
    }
    void Put(const char16_t* s, size_t count) {
        for (size_t i = 0; i < count; ++i)
            Put(s[i]);
    }
};

}  // namespace

// Length of a leading "\\server\share", without the separator behind it: 14 for
// "\\server\share\x", 8 for "\\server\". Three separators in a row are no network prefix and give
// 0. The tests run left to right and stop at the terminator, so short strings are not overrun.
size_t PathPrefixLength(const char16_t* path) {
    if (!(PathIsSlash(path[0]) && PathIsSlash(path[1]) && path[2] && !PathIsSlash(path[2])))
        return 0;
    size_t i = 2;
    while (path[i] && !PathIsSlash(path[i]))
        ++i;
    // The share only when it has a name, so that the prefix never ends in
    // a separator.
    if (PathIsSlash(path[i]) && path[i + 1] && !PathIsSlash(path[i + 1])) {
        ++i;
        while (path[i] && !PathIsSlash(path[i]))
            ++i;
    }
    return i;
}

// A network prefix has at least 3 units, so a result of 2 can only mean a drive;
// PathFromStringRelative relies on that. The unit before the colon is not checked to be a letter.
size_t PathDriveLength(const char16_t* path) {
    if (size_t prefix = PathPrefixLength(path))
        return prefix;
    return path[0] && path[1] == u':' ? 2 : 0;
}

bool PathFromString(char16_t* dst, const char16_t* src, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    // Resolved into a local buffer first, because dst may be src.
    char16_t full[SYS_MAX_PATH];
    uint32_t length = src[0] ? OsGetFullPathName(src, full, SYS_MAX_PATH, nullptr) : 0;
    if (!length || length >= SYS_MAX_PATH || length >= dstChars) {
        // This must look at src before dst is emptied, as they may be the same buffer. When the
        // system call itself returned 0, the error it left is kept.
        if (!src[0])
            SysSetLastError(SYS_ERROR_PATH_NOT_FOUND);
        else if (length)
            SysSetLastError(SYS_ERROR_FILENAME_EXCED_RANGE);
        dst[0] = 0;
        return false;
    }
    MemCopy(dst, full, (length + 1) * sizeof(char16_t));
    return true;
}

const char16_t* PathGetFileName(const char16_t* path) {
    ASSERT(path);
    // Starting behind the prefix keeps the share from passing for a file name: "\\server\share"
    // gives the empty name at its end.
    const char16_t* name = path + PathPrefixLength(path);
    for (const char16_t* p = name; *p; ++p)
        if (PathIsSlash(*p) || *p == u':')
            name = p + 1;
    return name;
}

char16_t* PathGetFileName(char16_t* path) {
    return const_cast<char16_t*>(PathGetFileName(static_cast<const char16_t*>(path)));
}

const char16_t* PathGetExt(const char16_t* path) {
    // Only the file name is searched, so the dot in "a.b\c" does not count. "a.tar.gz" gives
    // ".gz".
    const char16_t* name = PathGetFileName(path);
    const char16_t* ext = nullptr;
    const char16_t* p = name;
    for (; *p; ++p)
        if (*p == u'.')
            ext = p;
    return ext ? ext : p;
}

char16_t* PathGetExt(char16_t* path) {
    return const_cast<char16_t*>(PathGetExt(static_cast<const char16_t*>(path)));
}

bool PathIsRelative(const char16_t* path) {
    ASSERT(path);
    if (!path[0])
        return true;
    return !PathIsSlash(path[0]) && path[1] != u':';
}

bool PathIsFile(const char16_t* path) {
    ASSERT(path);
    uint32_t attributes = OsGetFileAttributes(path);
    return attributes != SYS_INVALID_FILE_ATTRIBUTES && !(attributes & SYS_FILE_ATTRIBUTE_DIRECTORY);
}

bool PathDeleteFile(const char16_t* path) {
    ASSERT(path);
    return OsDeleteFile(path);
}

bool PathFromStringRelative(char16_t* dst, const char16_t* src, uint32_t dstChars, const char16_t* baseDir) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    ASSERT(baseDir);
    char16_t base[SYS_MAX_PATH];
    // Starting from the invalid value sends a base that cannot be resolved and one that does not
    // exist to the same exit. Both keep the error already set; only an existing non-folder needs
    // one set here.
    uint32_t attributes = SYS_INVALID_FILE_ATTRIBUTES;
    if (PathFromString(base, baseDir, SYS_MAX_PATH))
        attributes = OsGetFileAttributes(base);
    if (attributes == SYS_INVALID_FILE_ATTRIBUTES || !(attributes & SYS_FILE_ATTRIBUTE_DIRECTORY)) {
        if (attributes != SYS_INVALID_FILE_ATTRIBUTES)
            SysSetLastError(SYS_ERROR_DIRECTORY);
        dst[0] = 0;
        return false;
    }
    // What the system would do with baseDir as the current folder: a rooted
    // or network path stands alone; a path on baseDir's drive ("C:x") or
    // without a drive continues from baseDir.
    const char16_t* rest = src;
    // The unit behind the drive decides: "\x" and "C:\x" have a separator there and do not need
    // the base.
    size_t driveLength = PathDriveLength(src);
    if (PathIsSlash(src[driveLength])) {
        return PathFromString(dst, src, dstChars);
    } else if (driveLength == 2) {
        // With the base C:\b, "D:x" is on another drive and goes to the system as it is, while
        // "C:x" leaves "x" and becomes C:\b\x.
        if (!(FoldAscii(base[0]) == FoldAscii(src[0]) && base[1] == u':'))
            return PathFromString(dst, src, dstChars);
        rest = src + 2;
    }
    char16_t joined[2 * SYS_MAX_PATH];
    PathWriter out{joined, 2 * SYS_MAX_PATH};
    out.Put(base, StrLen(base));
    out.Put(u'\\');
    out.Put(rest, StrLen(rest));
    joined[out.length] = 0;
    // The length is checked on the joined text, before the last call resolves any ".." in it.
    if (!out.fits || out.length >= SYS_MAX_PATH) {
        SysSetLastError(SYS_ERROR_FILENAME_EXCED_RANGE);
        dst[0] = 0;
        return false;
    }
    return PathFromString(dst, joined, dstChars);
}

bool PathGetRelative(char16_t* dst, const char16_t* from, uint32_t fromFlags, const char16_t* to,
                     uint32_t toFlags, uint32_t dstChars) {
    (void)toFlags;
    ASSERT(dst);
    ASSERT(from);
    ASSERT(to);
    ASSERT(dstChars);
    // Emptied before the inputs are read, so dst must not be the same buffer as either path.
    dst[0] = 0;

    // The folder `from` stands for: without the flag, its file name goes.
    size_t fromLength = StrLen(from);
    if (!(fromFlags & PATH_RELATIVE_FROM_DIR)) {
        size_t cut = size_t(PathGetFileName(from) - from);
        // Drops the separators before the file name but keeps the one behind a drive: "C:\a\f.txt"
        // is cut to "C:\a", "C:\f" to "C:\".
        while (cut > 0 && PathIsSlash(from[cut - 1]) && cut - 1 > PathDriveLength(from))
            --cut;
        fromLength = cut;
    }

    // Walk both, component by component, while they agree.
    size_t i = 0;
    size_t prefix = 0;
    bool anyEqual = false;
    for (;;) {
        size_t fromEnd = i, toEnd = i;
        while (fromEnd < fromLength && !PathIsSlash(from[fromEnd]))
            ++fromEnd;
        while (to[toEnd] && !PathIsSlash(to[toEnd]))
            ++toEnd;
        // Components of different length cannot be equal, and stopping here also keeps the
        // comparison below inside both strings.
        if (fromEnd != toEnd)
            break;
        bool equal = true;
        for (size_t k = i; k < fromEnd && equal; ++k)
            equal = FoldAscii(from[k]) == FoldAscii(to[k]);
        if (!equal)
            break;
        anyEqual = true;
        prefix = fromEnd;
        if (fromEnd >= fromLength || !to[toEnd])
            break;
        i = fromEnd + 1;
    }
    // Paths that begin with a separator agree on the empty component before it, which leaves
    // prefix at 0. So "\a" and "\b" count as having nothing in common.
    if (!anyEqual || prefix == 0)
        return false;

    PathWriter out{dst, dstChars};
    // What is left of `from` after the prefix and its separator: a drive
    // counts with its separator.
    size_t rest = prefix;
    if (rest < fromLength && PathIsSlash(from[rest]))
        ++rest;
    uint32_t ups = 0;
    for (size_t k = rest; k < fromLength;) {
        size_t end = k;
        while (end < fromLength && !PathIsSlash(from[end]))
            ++end;
        // An empty component, from a doubled or trailing separator, is no level to climb.
        if (end > k)
            ++ups;
        k = end + 1;
    }
    if (!ups) {
        out.Put(u'.');
    } else {
        for (uint32_t k = 0; k < ups; ++k) {
            out.Put(u"..", 2);
            if (k + 1 < ups)
                out.Put(u'\\');
        }
    }
    // Nothing is left when the target is itself a leading folder: from the folder C:\a\b to C:\a
    // is just "..". Otherwise the copy begins with the separator, which joins it to the dots.
    if (to[prefix]) {
        ASSERT_MSG(PathIsSlash(to[prefix]), "IsSlash(to[prefixLength])");
        for (const char16_t* p = to + prefix; *p; ++p)
            out.Put(PathIsSlash(*p) ? u'\\' : *p);
    }
    if (!out.fits) {
        // Part of the result is already in dst, so it is emptied again.
        dst[0] = 0;
        return false;
    }
    dst[out.length] = 0;
    return true;
}
