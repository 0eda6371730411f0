/*
 * Takes paths apart into drive, directory, name and extension, and puts them together again. Most
 * of the public functions are a PathSplit into local buffers followed by a PathMake that leaves
 * out or replaces a part; since the source has been read completely by then, the destination may
 * be the source itself. Either slash is accepted as a separator, and PathMake writes backslashes.
 * Text that does not fit is cut without notice.
 */
#include "base/rtl/program/path.h"

#include "core/error/error.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/process.h"

namespace {

bool IsSlash(char16_t ch) { return ch == u'\\' || ch == u'/'; }

// Copies [begin, end) into dst of chars characters, cut and terminated.
void CopyRange(char16_t* dst, unsigned chars, const char16_t* begin, const char16_t* end) {
    // A null destination means the caller does not want this part.
    if (!dst)
        return;
    unsigned n = 0;
    // One place is kept for the terminator: with chars 4, at most 3 characters are copied.
    while (begin + n < end && n + 1 < chars) {
        dst[n] = begin[n];
        ++n;
    }
    dst[n] = 0;
}

// Appends to a destination of fixed size, dropping what does not fit.
class CPathWriter {
public:
    CPathWriter(char16_t* dst, unsigned chars) : m_dst(dst), m_chars(chars) {}
    // The terminator is written only here, so the destination is not a valid string until the
    // writer goes out of scope. chars must be at least 1, as PathMake asserts.
    ~CPathWriter() { m_dst[m_used] = 0; }

    void Put(char16_t ch) {
        // m_used never passes m_chars - 1, which leaves the destructor its place. Once the buffer
        // is full, later parts are dropped as well.
        if (m_used + 1 < m_chars)
            m_dst[m_used++] = ch == u'/' ? u'\\' : ch;
    }
    void Put(const char16_t* text) {
        for (; *text; ++text)
            Put(*text);
    }

private:
    char16_t* m_dst;
    unsigned m_chars;
    unsigned m_used = 0;
};

// Where the system keeps the running program, in the program's form; empty
// when it cannot say or the path is too long.
void GetProgramPath(char16_t* dst, unsigned dstChars) {
    // Emptied first, so that both early returns leave an empty string.
    dst[0] = 0;
    char linuxPath[4 * SYS_MAX_PATH];
    if (!SysGetProgramPath(linuxPath, sizeof(linuxPath)))
        return;
    char16_t wide[SYS_MAX_PATH + 1];
    unsigned units = StrFromUtf8(wide, linuxPath, SYS_MAX_PATH + 1);
    // A path this long is refused whole, because a cut one would name a different place.
    if (units >= SYS_MAX_PATH)
        return;
    for (unsigned i = 0; i < units; ++i)
        if (wide[i] == u'/')
            wide[i] = u'\\';
    StrCopy(dst, wide, dstChars);
}

}  // namespace

// The four parts are adjoining ranges of the path: "C:\a.b\c.tar.gz" gives "C:", "\a.b\", "c.tar"
// and ".gz". drive and dir need room for SYS_MAX_PATH characters, fname and ext for PATH_MAX_NAME.
// No output may overlap path, which is still being read while they are written.
void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname, char16_t* ext) {
    ASSERT(path);
    const char16_t* driveEnd = path;
    if (IsSlash(path[0]) && IsSlash(path[1]) && path[2] && !IsSlash(path[2])) {
        // "\\server\share": the server, then the share when one follows. A
        // separator after either belongs to the directory, so a drive never
        // ends in one.
        const char16_t* p = path + 2;
        while (*p && !IsSlash(*p))
            ++p;
        // "\\srv\share\f" has the drive "\\srv\share"; in "\\srv\" no share follows, so the drive
        // is "\\srv" and the directory "\".
        if (*p && p[1] && !IsSlash(p[1])) {
            ++p;
            while (*p && !IsSlash(*p))
                ++p;
        }
        driveEnd = p;
    } else if (path[0] && path[1] == u':') {
        driveEnd = path + 2;
    }

    const char16_t* end = driveEnd;
    const char16_t* name = driveEnd;   // after the last separator
    const char16_t* dot = nullptr;     // the last "." after it
    for (; *end; ++end) {
        if (IsSlash(*end)) {
            name = end + 1;
            // A dot before a separator belongs to a directory: "a.b\c" has no extension.
            dot = nullptr;
        } else if (*end == u'.') {
            dot = end;
        }
    }
    // Without a dot the extension is the empty range at the end, and the name takes the rest.
    if (!dot)
        dot = end;

    CopyRange(drive, SYS_MAX_PATH, path, driveEnd);
    // PathMake asserts that a drive does not end in a separator, which cutting a long one could
    // cause. The test for an empty drive keeps the index from going below zero.
    if (drive && *drive && IsSlash(drive[StrLen(drive) - 1]))
        drive[StrLen(drive) - 1] = 0;   // a server name cut right after it
    CopyRange(dir, SYS_MAX_PATH, driveEnd, name);
    CopyRange(fname, PATH_MAX_NAME, name, dot);
    CopyRange(ext, PATH_MAX_NAME, dot, end);
}

void PathMake(char16_t* path, unsigned chars, const char16_t* drive, const char16_t* dir,
              const char16_t* fname, const char16_t* ext) {
    ASSERT(path);
    ASSERT(chars);
    // The parts are read while path is being written, so none may be the destination. Only equal
    // pointers are caught, not partial overlaps.
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);
    CPathWriter out(path, chars);
    if (drive && *drive) {
        ASSERT_MSG(!IsSlash(drive[StrLen(drive) - 1]), "!IsSlash(path[-1])");
        out.Put(drive);
    }
    if (dir && *dir) {
        out.Put(dir);
        if (!IsSlash(dir[StrLen(dir) - 1]))
            out.Put(u'\\');
    }
    // One leading separator is skipped so that "a\" and "\b" join as "a\b"; this happens even when
    // there is no directory.
    if (fname && *fname)
        out.Put(fname + (IsSlash(*fname) ? 1 : 0));
    if (ext && *ext) {
        // The extension may come with or without its dot: "txt" and ".txt" give the same result.
        if (*ext != u'.')
            out.Put(u'.');
        out.Put(ext);
    }
}

void PathGetProgramDir(char16_t* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t program[SYS_MAX_PATH];
    // When the program's path is unknown this is empty, and so is the resulting directory.
    GetProgramPath(program, SYS_MAX_PATH);
    PathGetDir(dst, program, dstChars);
}

// The directory keeps its final separator: "C:\a\b.txt" gives "C:\a\", and a bare "b.txt" gives
// "".
void PathGetDir(char16_t* dst, const char16_t* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(src);
    char16_t drive[SYS_MAX_PATH], dir[SYS_MAX_PATH];
    PathSplit(src, drive, dir, nullptr, nullptr);
    PathMake(dst, dstChars, drive, dir, nullptr, nullptr);
}

void PathStripDir(char16_t* dst, const char16_t* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(src);
    char16_t fname[PATH_MAX_NAME], ext[PATH_MAX_NAME];
    PathSplit(src, nullptr, nullptr, fname, ext);
    PathMake(dst, dstChars, nullptr, nullptr, fname, ext);
}

void PathRemoveExt(char16_t* dst, const char16_t* src, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(src);
    char16_t drive[SYS_MAX_PATH], dir[SYS_MAX_PATH], fname[PATH_MAX_NAME];
    PathSplit(src, drive, dir, fname, nullptr);
    PathMake(dst, dstChars, drive, dir, fname, nullptr);
}

// A null or empty ext removes the extension, as PathRemoveExt does.
void PathSetExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(src);
    ASSERT(dst != ext);
    char16_t drive[SYS_MAX_PATH], dir[SYS_MAX_PATH], fname[PATH_MAX_NAME];
    PathSplit(src, drive, dir, fname, nullptr);
    PathMake(dst, dstChars, drive, dir, fname, ext);
}

void PathSetDefaultExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(src);
    ASSERT(dst != ext);
    char16_t drive[SYS_MAX_PATH], dir[SYS_MAX_PATH], fname[PATH_MAX_NAME], ownExt[PATH_MAX_NAME];
    PathSplit(src, drive, dir, fname, ownExt);
    // A name ending in a dot has the extension ".", which is not empty, so the default is not
    // applied to it.
    PathMake(dst, dstChars, drive, dir, fname, *ownExt ? ownExt : ext);
}

void PathCombine(char16_t* dst, const char16_t* dir, const char16_t* name, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t copy[SYS_MAX_PATH];
    // The arguments go straight to PathMake, which asserts that no part is the destination; a copy
    // makes appending to a path in place possible.
    if (dir == dst || name == dst) {
        StrCopy(copy, dst, SYS_MAX_PATH);
        if (dir == dst)
            dir = copy;
        if (name == dst)
            name = copy;
    }
    // The name goes in whole as fname, its extension included, so no ext is passed.
    PathMake(dst, dstChars, nullptr, dir, name, nullptr);
}
