/*
 * Checks the path functions against tables of paths and expected text. PathSplit and PathMake come
 * first; the functions built around a destination then go through Apply, so that one table can run
 * them into a full-size buffer, in place and into a tiny one. Separate tests cover overlong input,
 * a destination that is also an input, and arguments that must assert. The last test takes the
 * real program folder from /proc, which ties it to Linux.
 */
#include "base/rtl/program/path.h"

#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "testing/zv_test.h"

#include <filesystem>
#include <string>

namespace {

// Makes paths printable in failure messages. A UTF-16 unit needs at most three bytes in UTF-8,
// hence the size * 3 and one more for a terminator; the count StrToUtf8 returns becomes the
// string's length.
std::string Narrow(const std::u16string& text) {
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(StrToUtf8(out.data(), text.c_str(), unsigned(out.size())));
    return out;
}

TEST(Path, Split) {
    struct Case {
        const char16_t* path;
        const char16_t* drive;
        const char16_t* dir;
        const char16_t* fname;
        const char16_t* ext;
    };
    // Parts keep the source's separators: "/" is not turned into "\" as PathMake does. In
    // "a/b\c.d/e" the "." stands before the last separator, so it belongs to the directory and the
    // extension is empty.
    const Case cases[] = {
        {u"\\\\server\\share\\dir\\f.tar.gz", u"\\\\server\\share", u"\\dir\\", u"f.tar", u".gz"},
        {u"dir.d\\file", u"", u"dir.d\\", u"file", u""},
        {u"C:\\a\\b.txt", u"C:", u"\\a\\", u"b", u".txt"},
        {u"C:", u"C:", u"", u"", u""},
        {u"C:name.dat", u"C:", u"", u"name", u".dat"},
        {u"/unix/style.cfg", u"", u"/unix/", u"style", u".cfg"},
        {u"a/b\\c.d/e", u"", u"a/b\\c.d/", u"e", u""},
        {u"\\\\server", u"\\\\server", u"", u"", u""},
        {u"\\\\server\\", u"\\\\server", u"\\", u"", u""},     // no share: the drive ends before it
        {u"\\\\server\\\\x", u"\\\\server", u"\\\\", u"x", u""},
        {u"\\\\", u"", u"\\\\", u"", u""},                     // no server: not a drive at all
        {u"\\\\\\x", u"", u"\\\\\\", u"x", u""},
        {u"..", u"", u"", u".", u"."},
        {u".profile", u"", u"", u"", u".profile"},
        {u"name.", u"", u"", u"name", u"."},
        {u"", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        char16_t drive[SYS_MAX_PATH], dir[SYS_MAX_PATH], fname[PATH_MAX_NAME], ext[PATH_MAX_NAME];
        PathSplit(c.path, drive, dir, fname, ext);
        SCOPED_TRACE(Narrow(c.path));
        // As strings the two sides are compared by their characters, not by address.
        EXPECT_EQ(std::u16string(drive), c.drive);
        EXPECT_EQ(std::u16string(dir), c.dir);
        EXPECT_EQ(std::u16string(fname), c.fname);
        EXPECT_EQ(std::u16string(ext), c.ext);
    }
}

TEST(Path, SplitCutsLongParts) {
    std::u16string longName(400, u'n');
    // The directory is 1 + 300 + 1 = 302 characters, the name 400 and the extension 401, so that
    // all three overflow their buffers.
    std::u16string path = u"C:\\" + std::u16string(300, u'd') + u"\\" + longName + u"." + longName;
    char16_t drive[SYS_MAX_PATH], dir[SYS_MAX_PATH], fname[PATH_MAX_NAME], ext[PATH_MAX_NAME];
    PathSplit(path.c_str(), drive, dir, fname, ext);
    EXPECT_EQ(StrLen(dir), SYS_MAX_PATH - 1);
    EXPECT_EQ(StrLen(fname), PATH_MAX_NAME - 1);
    EXPECT_EQ(StrLen(ext), PATH_MAX_NAME - 1);
    EXPECT_EQ(ext[0], u'.');

    // A server name so long that the cut falls right after its separator:
    // the drive still ends in no separator, so making a path of it is safe.
    std::u16string unc = u"\\\\" + std::u16string(256, u's') + u"\\share\\f";
    // "\\" and the server name make 258 characters. The separator after them would be the 259th
    // and last to fit, so it is dropped from the cut drive.
    PathSplit(unc.c_str(), drive, dir, fname, ext);
    EXPECT_EQ(StrLen(drive), 258u);
    char16_t made[SYS_MAX_PATH];
    PathGetDir(made, unc.c_str(), SYS_MAX_PATH);
    // The share is lost to the cut, but the directory "\" behind it is kept: 258 + 1 characters,
    // with a single separator at the end.
    EXPECT_EQ(std::u16string(made), std::u16string(drive) + u"\\");
}

TEST(Path, Make) {
    struct Case {
        const char16_t *drive, *dir, *fname, *ext;
        unsigned chars;
        const char16_t* path;
    };
    // In the first case "x/y" becomes "x\y" and gains a "\", "/f" loses its separator and "txt"
    // gains a ".". With room for 6, "C:abc\f.txt" is cut to the five characters of "C:abc" and a
    // terminator.
    const Case cases[] = {
        {u"C:", u"x/y", u"/f", u"txt", SYS_MAX_PATH, u"C:x\\y\\f.txt"},
        {u"C:", u"\\x\\", u"f", u".txt", SYS_MAX_PATH, u"C:\\x\\f.txt"},
        {nullptr, u"dir", u"\\\\f", nullptr, SYS_MAX_PATH, u"dir\\\\f"},   // only one separator dropped
        {nullptr, nullptr, u"f", u"", SYS_MAX_PATH, u"f"},
        {u"", u"", u"", u"", SYS_MAX_PATH, u""},
        {u"\\\\srv\\share", u"\\d\\", u"a", u"b", SYS_MAX_PATH, u"\\\\srv\\share\\d\\a.b"},
        {u"C:", u"abc", u"f", u"txt", 6, u"C:abc"},
        {u"C:", u"abc", u"f", u"txt", 1, u""},
    };
    for (const Case& c : cases) {
        char16_t path[SYS_MAX_PATH];
        PathMake(path, c.chars, c.drive, c.dir, c.fname, c.ext);
        EXPECT_EQ(std::u16string(path), c.path) << Narrow(c.path);
    }
    char16_t path[SYS_MAX_PATH];
    // A drive that ends in a separator is refused even when no directory follows it.
    EXPECT_ASSERT(PathMake(path, SYS_MAX_PATH, u"C:\\", nullptr, u"f", nullptr), "!IsSlash(path[-1])");
    EXPECT_ASSERT(PathMake(path, 0, nullptr, nullptr, u"f", nullptr), "chars");
}

// Lets a table row choose the function. Failure messages print the value as a number, from 0 for
// GetDir to 5 for Combine.
enum class Op { GetDir, StripDir, RemoveExt, SetExt, SetDefaultExt, Combine };

// Gives the functions one signature. arg is the extension for SetExt and SetDefaultExt and the
// name for Combine, whose directory is src; the other three ignore it.
void Apply(Op op, char16_t* dst, const char16_t* src, const char16_t* arg, unsigned chars) {
    switch (op) {
    case Op::GetDir: PathGetDir(dst, src, chars); break;
    case Op::StripDir: PathStripDir(dst, src, chars); break;
    case Op::RemoveExt: PathRemoveExt(dst, src, chars); break;
    case Op::SetExt: PathSetExt(dst, src, arg, chars); break;
    case Op::SetDefaultExt: PathSetDefaultExt(dst, src, arg, chars); break;
    case Op::Combine: PathCombine(dst, src, arg, chars); break;
    }
}

TEST(Path, Operations) {
    struct Case {
        Op op;
        const char16_t* src;
        const char16_t* arg;
        const char16_t* result;
    };
    const Case cases[] = {
        {Op::GetDir, u"C:\\games\\zv\\Zv", nullptr, u"C:\\games\\zv\\"},
        {Op::GetDir, u"Zv.dat", nullptr, u""},
        {Op::GetDir, u"\\\\srv\\share\\f", nullptr, u"\\\\srv\\share\\"},
        {Op::GetDir, u"C:file", nullptr, u"C:"},
        {Op::StripDir, u"C:\\games\\zv\\Zv.dat", nullptr, u"Zv.dat"},
        {Op::StripDir, u"C:\\games\\", nullptr, u""},
        {Op::RemoveExt, u"C:\\a.b\\c.tar.gz", nullptr, u"C:\\a.b\\c.tar"},
        {Op::RemoveExt, u"C:\\a.b\\c", nullptr, u"C:\\a.b\\c"},
        {Op::SetExt, u"C:\\games\\zv\\Zv", u".dat", u"C:\\games\\zv\\Zv.dat"},
        {Op::SetExt, u"C:\\games\\zv\\Zv.tmp", u"dat", u"C:\\games\\zv\\Zv.dat"},
        {Op::SetExt, u"C:\\games\\zv\\Zv.tmp", PROGRAM_EXT, u"C:\\games\\zv\\Zv"},
        {Op::SetExt, u"C:\\games\\zv\\Zv.tmp", nullptr, u"C:\\games\\zv\\Zv"},
        {Op::SetDefaultExt, u"C:\\x\\Zv.cfg", u".ini", u"C:\\x\\Zv.cfg"},
        {Op::SetDefaultExt, u"C:\\x\\Zv", u".ini", u"C:\\x\\Zv.ini"},
        {Op::Combine, u"C:\\games\\zv", u"Zv", u"C:\\games\\zv\\Zv"},
        {Op::Combine, u"C:\\games\\zv\\", u"\\Zv", u"C:\\games\\zv\\Zv"},
        {Op::Combine, u"data/maps", u"m1/a.map", u"data\\maps\\m1\\a.map"},
        {Op::Combine, u"", u"name", u"name"},
        {Op::Combine, nullptr, u"name", u"name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.src ? c.src : u"(null)"));
        char16_t dst[SYS_MAX_PATH];
        Apply(c.op, dst, c.src, c.arg, SYS_MAX_PATH);
        EXPECT_EQ(std::u16string(dst), c.result) << int(c.op);
        // In place, and cut to a small destination.
        if (c.src && c.op != Op::Combine) {
            // The source is a literal, so a writable copy serves as both source and destination.
            // Combine has two inputs that may overlap the result and gets a test of its own below.
            char16_t same[SYS_MAX_PATH];
            StrCopy(same, c.src, SYS_MAX_PATH);
            Apply(c.op, same, same, c.arg, SYS_MAX_PATH);
            EXPECT_EQ(std::u16string(same), c.result) << "in place, " << int(c.op);
        }
        // The function is told of four of the five characters: "C:\games\zv\" must come out as
        // "C:\" and a terminator, and the fifth must keep its "#".
        char16_t small[5] = {u'#', u'#', u'#', u'#', u'#'};
        Apply(c.op, small, c.src, c.arg, 4);
        EXPECT_EQ(std::u16string(small), std::u16string(c.result).substr(0, 3)) << int(c.op);
        EXPECT_EQ(small[4], u'#');
    }
}

TEST(Path, CombineIntoItsOwnInputs) {
    char16_t buf[SYS_MAX_PATH];
    StrCopy(buf, u"C:\\games", SYS_MAX_PATH);
    PathCombine(buf, buf, u"Zv", SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(buf), u"C:\\games\\Zv");
    StrCopy(buf, u"Zv.dat", SYS_MAX_PATH);
    PathCombine(buf, u"C:\\games", buf, SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(buf), u"C:\\games\\Zv.dat");
    StrCopy(buf, u"x", SYS_MAX_PATH);
    // Here the buffer is both directory and name: "x" must still be readable as the name after the
    // directory has been dealt with.
    PathCombine(buf, buf, buf, SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(buf), u"x\\x");
}

// Paths longer than any buffer here come cut, never past a buffer's end.
TEST(Path, LongInputsAreCut) {
    // 3006 characters in all. The tail from index 1500, passed as arg, still has 502 separators,
    // 1000 letters and ".ext", so the second input is overlong too.
    std::u16string path = u"C:" + std::u16string(2000, u'\\') + std::u16string(1000, u'a') + u".ext";
    for (Op op : {Op::GetDir, Op::StripDir, Op::RemoveExt, Op::SetExt, Op::SetDefaultExt, Op::Combine}) {
        char16_t dst[SYS_MAX_PATH];
        Apply(op, dst, path.c_str(), path.c_str() + 1500, SYS_MAX_PATH);
        EXPECT_LT(StrLen(dst), SYS_MAX_PATH) << int(op);
    }
}

TEST(Path, RequiredArguments) {
    char16_t dst[SYS_MAX_PATH];
    EXPECT_ASSERT(PathGetDir(nullptr, u"a", SYS_MAX_PATH), "dst");
    EXPECT_ASSERT(PathGetDir(dst, u"a", 0), "dstChars");
    EXPECT_ASSERT(PathGetDir(dst, nullptr, SYS_MAX_PATH), "src");
    EXPECT_ASSERT(PathStripDir(dst, nullptr, SYS_MAX_PATH), "src");
    EXPECT_ASSERT(PathRemoveExt(dst, u"a", 0), "dstChars");
    // Writing src into dst would overwrite an extension kept there, so these two must be different
    // buffers, while dst and src may be the same.
    EXPECT_ASSERT(PathSetExt(dst, u"a", dst, SYS_MAX_PATH), "dst != ext");
    EXPECT_ASSERT(PathSetDefaultExt(dst, u"a", dst, SYS_MAX_PATH), "dst != ext");
    EXPECT_ASSERT(PathCombine(nullptr, u"a", u"b", SYS_MAX_PATH), "dst");
    EXPECT_ASSERT(PathGetProgramDir(dst, 0), "dstChars");
}

TEST(Path, ProgramDirIsWhereThisProgramLives) {
    // parent_path drops the separator along with the program's name, so one is put back: the
    // directory PathGetProgramDir gives ends in a separator.
    std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    std::u16string expected;
    for (char ch : folder)
        expected += ch == '/' ? u'\\' : char16_t(ch);   // test folders are ASCII
    char16_t dst[SYS_MAX_PATH];
    PathGetProgramDir(dst, SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(dst), expected);

    // What the installer looks for beside the program: its folder, the short
    // name, the archive's extension.
    char16_t archive[SYS_MAX_PATH];
    // The folder already ends in "\", so none is added, and "Zv" has no extension to replace, so
    // ".dat" is appended.
    PathCombine(archive, dst, ProgramGetShortName(), SYS_MAX_PATH);
    PathSetExt(archive, archive, u".dat", SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(archive), expected + u"Zv.dat");
}

}  // namespace
