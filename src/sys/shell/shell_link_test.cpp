/*
 * Checks links and Internet shortcuts by saving them below a temporary root, comparing the files
 * byte for byte and loading them back. The ShellLinks fixture points the shell's folders into that
 * root, so its tests can cover both ordinary folders, where the given name is kept, and launcher
 * folders, where a desktop entry takes its place. Bad input is tried in both directions: links
 * that must not be saved and files that must not load. The last tests call the key file parser and
 * the string escapes directly and need no files. Where an error code matters, the last error is
 * cleared before the call, so that an old value cannot satisfy the check.
 */
#include "sys/shell/shell.h"

#include "sys/shell/shell_internal.h"
#include "sys/shell/shell_test_util.h"
#include "testing/zv_test.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The program's form of a Linux path, as UTF-8.
std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The text must be shorter than the field to leave room for its null. The assertion ends only this
// helper, not the test that called it, so a text that is too long leaves the field unchanged and
// the test marked as failed.
void SetField(char16_t* field, size_t chars, const std::u16string& text) {
    ASSERT_LT(text.size(), chars);
    std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

// Starts from all zeros, so the fields a test does not set are empty strings and the icon index is
// 0.
SysShellLink MakeLink(const std::u16string& target, const std::u16string& arguments = u"") {
    SysShellLink link;
    std::memset(&link, 0, sizeof link);
    SetField(link.target, SYS_MAX_PATH, target);
    SetField(link.arguments, SYS_SHELL_MAX_ARGUMENTS, arguments);
    return link;
}

// Compares the texts up to their nulls; what lies behind a null in the fixed arrays does not
// matter.
void ExpectSameLink(const SysShellLink& a, const SysShellLink& b) {
    EXPECT_EQ(std::u16string(a.target), std::u16string(b.target));
    EXPECT_EQ(std::u16string(a.arguments), std::u16string(b.arguments));
    EXPECT_EQ(std::u16string(a.workingFolder), std::u16string(b.workingFolder));
    EXPECT_EQ(std::u16string(a.description), std::u16string(b.description));
    EXPECT_EQ(std::u16string(a.iconPath), std::u16string(b.iconPath));
    EXPECT_EQ(a.iconIndex, b.iconIndex);
}

// Each test gets its own root with a "plain" folder in it, which is no launcher folder, so files
// there keep their names and the plain format.
class ShellLinks : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = ZvTestTempDir();
        // From here on the special folders lie below the root, for example the desktop at
        // "home/Desktop", and the tests stay out of the real home folder.
        SysShellSetRoot(m_root.c_str());
        fs::create_directories(m_root + "/plain");
    }
    // The root is state of the whole shell, so it must not outlast the test.
    void TearDown() override { SysShellSetRoot(nullptr); }

    // The folder, made, as a program path.
    std::u16string Folder(uint32_t folder) {
        char16_t path[SYS_MAX_PATH];
        EXPECT_TRUE(SysShellGetFolderPath(folder | SYS_SHELL_FOLDER_CREATE, path, SYS_MAX_PATH));
        return path;
    }
    std::u16string LinkFile(const std::u16string& path) {
        char16_t file[SYS_MAX_PATH];
        EXPECT_TRUE(SysShellGetLinkFile(path.c_str(), file, SYS_MAX_PATH));
        return file;
    }

    std::string m_root;
};

TEST_F(ShellLinks, ALinkReadsBackAsItWasWritten) {
    SysShellLink link = MakeLink(u"\\opt\\Zavrenne\\Zavrenne", u"-mce \"a b\"");
    SetField(link.workingFolder, SYS_MAX_PATH, u"\\opt\\Zavrenne");
    // Holds what a careless format would lose: leading blanks, characters of two, three and four
    // UTF-8 bytes (the last a surrogate pair in UTF-16), and an "=" inside the value.
    SetField(link.description, SYS_SHELL_MAX_DESCRIPTION, u"  Spiel \u00e4\u4e2d\U0001F600 = 100%");
    SetField(link.iconPath, SYS_MAX_PATH, u"\\opt\\Zavrenne\\icon.png");
    link.iconIndex = -3;
    std::u16string path = Program(m_root + "/plain/Zavrenne.lnk");
    ASSERT_TRUE(SysShellSaveLink(path.c_str(), &link));
    EXPECT_EQ(LinkFile(path), path);   // an ordinary folder keeps the name

    SysShellLink back;
    ASSERT_TRUE(SysShellLoadLink(path.c_str(), &back));
    ExpectSameLink(back, link);
    EXPECT_EQ(ReadText(m_root + "/plain/Zavrenne.lnk"),
              "[X-Zavrenne Link]\n"
              "Target=\\opt\\Zavrenne\\Zavrenne\n"
              "Arguments=-mce \"a b\"\n"
              "WorkingFolder=\\opt\\Zavrenne\n"
              "Description=  Spiel \xC3\xA4\xE4\xB8\xAD\xF0\x9F\x98\x80 = 100%\n"
              "IconPath=\\opt\\Zavrenne\\icon.png\n"
              "IconIndex=-3\n");

    // Saving again replaces it whole.
    SysShellLink shorter = MakeLink(u"C:\\Games\\Other");
    // The second link is shorter and has no optional fields, so leftovers of the first text would
    // show up as extra fields when it is read back.
    ASSERT_TRUE(SysShellSaveLink(path.c_str(), &shorter));
    ASSERT_TRUE(SysShellLoadLink(path.c_str(), &back));
    ExpectSameLink(back, shorter);

    ASSERT_TRUE(SysShellDeleteLink(path.c_str()));
    EXPECT_FALSE(fs::exists(m_root + "/plain/Zavrenne.lnk"));
    SysSetLastError(0);
    EXPECT_FALSE(SysShellLoadLink(path.c_str(), &back));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
}

TEST_F(ShellLinks, AnInternetShortcutReadsBack) {
    std::u16string path = Program(m_root + "/plain/Zavrenne Web Site.url");
    const char* address = "https://www.zavrenne.example/support?lang=de&x=%20";
    ASSERT_TRUE(SysShellSaveInternetShortcut(path.c_str(), address));
    EXPECT_EQ(ReadText(m_root + "/plain/Zavrenne Web Site.url"),
              std::string("[InternetShortcut]\nURL=") + address + "\n");
    char url[SYS_SHELL_MAX_URL];
    ASSERT_TRUE(SysShellLoadInternetShortcut(path.c_str(), url, sizeof url));
    EXPECT_STREQ(url, address);

    char small[8];
    SysSetLastError(0);
    // The address does not fit in 8 characters. The call must fail and leave an empty string, not
    // a cut address.
    EXPECT_FALSE(SysShellLoadInternetShortcut(path.c_str(), small, sizeof small));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(small, "");

    // A link is no shortcut, and a shortcut no link.
    SysShellLink link;
    SysSetLastError(0);
    // The file is there and readable but has no link group, so the error is the one for a wrong
    // format, not for a missing file.
    EXPECT_FALSE(SysShellLoadLink(path.c_str(), &link));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_NOT_SUPPORTED);
}

TEST_F(ShellLinks, AShortcutWrittenElsewhereReads) {
    // As another system writes them: CRLF, more keys, blanks in the group.
    WriteText(m_root + "/plain/other.url",
              "[DEFAULT]\r\nBASEURL=http://ignored.example/\r\n"
              "[InternetShortcut]\r\nIDList=\r\nURL=http://zavrenne.example/\r\nIconIndex=0\r\n");
    char url[SYS_SHELL_MAX_URL];
    // The address must come from the InternetShortcut group, past the empty IDList, and without
    // the "\r" that ends its line.
    ASSERT_TRUE(SysShellLoadInternetShortcut(Program(m_root + "/plain/other.url").c_str(), url, sizeof url));
    EXPECT_STREQ(url, "http://zavrenne.example/");
}

TEST_F(ShellLinks, TheStartMenuGetsADesktopEntry) {
    std::u16string folder = Folder(SYS_SHELL_FOLDER_PROGRAMS) + u"\\Zavrenne";
    // Folder makes only the programs folder itself. Saving makes no folders, so the one below it
    // has to exist first.
    fs::create_directories(m_root + "/home/.local/share/applications/Zavrenne");
    std::u16string path = folder + u"\\Zavrenne.lnk";
    std::string entry = m_root + "/home/.local/share/applications/Zavrenne/Zavrenne.desktop";
    // A folder below the programs folder counts as a launcher folder too, so ".lnk" already turns
    // into ".desktop" before anything is saved.
    EXPECT_EQ(LinkFile(path), Program(entry));

    SysShellLink link = MakeLink(Program(m_root + "/opt/Zavrenne/Zavrenne"), u"-mce");
    SetField(link.workingFolder, SYS_MAX_PATH, Program(m_root + "/opt/Zavrenne"));
    SetField(link.description, SYS_SHELL_MAX_DESCRIPTION, u"The game");
    ASSERT_TRUE(SysShellSaveLink(path.c_str(), &link));
    EXPECT_FALSE(fs::exists(m_root + "/home/.local/share/applications/Zavrenne/Zavrenne.lnk"));
    ASSERT_TRUE(fs::exists(entry));
    // The same link appears twice: for the desktop with Linux paths and a quoted Exec line, and in
    // the link group with the program's backslashes. The unset icon path and the icon index of 0
    // get no lines.
    EXPECT_EQ(ReadText(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Zavrenne\n"
              "Comment=The game\n"
              "Exec=\"" + m_root + "/opt/Zavrenne/Zavrenne\" \"-mce\"\n"
              "Path=" + m_root + "/opt/Zavrenne\n"
              "Terminal=false\n"
              "\n"
              "[X-Zavrenne Link]\n"
              "Target=" + Backslashed(m_root + "/opt/Zavrenne/Zavrenne") + "\n"
              "Arguments=-mce\n"
              "WorkingFolder=" + Backslashed(m_root + "/opt/Zavrenne") + "\n"
              "Description=The game\n");
    struct stat st;
    ASSERT_EQ(stat(entry.c_str(), &st), 0);
    // Covers the mode change that follows the write: the owner may run the file, and group and
    // others may not write it.
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "launchers must be executable";
    EXPECT_FALSE(st.st_mode & (S_IWGRP | S_IWOTH));

    SysShellLink back;
    ASSERT_TRUE(SysShellLoadLink(path.c_str(), &back));
    // Loading uses the link group, which keeps the arguments as "-mce" without the quotes of the
    // Exec line.
    ExpectSameLink(back, link);
    ASSERT_TRUE(SysShellDeleteLink(path.c_str()));
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(ShellLinks, TheDesktopGetsLaunchersForLinksAndShortcuts) {
    std::u16string desktop = Folder(SYS_SHELL_FOLDER_DESKTOP);
    std::u16string site = desktop + u"\\Zavrenne Web Site.url";
    ASSERT_TRUE(SysShellSaveInternetShortcut(site.c_str(), "https://zavrenne.example/"));
    std::string entry = m_root + "/home/Desktop/Zavrenne Web Site.desktop";
    EXPECT_EQ(ReadText(entry),
              "[Desktop Entry]\nType=Link\nName=Zavrenne Web Site\nURL=https://zavrenne.example/\n");
    char url[SYS_SHELL_MAX_URL];
    ASSERT_TRUE(SysShellLoadInternetShortcut(site.c_str(), url, sizeof url));
    EXPECT_STREQ(url, "https://zavrenne.example/");

    // A link whose target is an address becomes a link entry too.
    std::u16string support = desktop + u"\\Support.lnk";
    SysShellLink link = MakeLink(u"https://zavrenne.example/support");
    ASSERT_TRUE(SysShellSaveLink(support.c_str(), &link));
    std::string text = ReadText(m_root + "/home/Desktop/Support.desktop");
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the file. The blank line at its end separates the desktop entry from the link group.
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Link\nName=Support\nURL=https://zavrenne.example/support\n\n", 0), 0u)
        << text;
    SysShellLink back;
    ASSERT_TRUE(SysShellLoadLink(support.c_str(), &back));
    ExpectSameLink(back, link);

    // The common programs folder is a launcher folder too.
    std::u16string common = Folder(SYS_SHELL_FOLDER_COMMON_PROGRAMS) + u"\\Zavrenne.lnk";
    // Only the name is checked here; no file is written to the common folder.
    EXPECT_EQ(LinkFile(common), Program(m_root + "/usr/local/share/applications/Zavrenne.desktop"));
}

// The arguments are split first, then each is quoted, then the whole line is escaped as a string
// value, so a backslash goes through two rounds. "$HOME" becomes "\$HOME" and then "\\$HOME"; each
// backslash of "C:\dir\" becomes two and then four. A run of blanks separates arguments without
// making an empty one, and a quote written as \" belongs to its argument.
TEST_F(ShellLinks, ExecLinesQuoteEveryArgument) {
    struct Case {
        const char16_t* arguments;
        const char* exec;   // after the program
    };
    const Case cases[] = {
        {u"", ""},
        {u"-mce", " \"-mce\""},
        {u"a  b", " \"a\" \"b\""},
        {u"\"two words\" x", " \"two words\" \"x\""},
        {u"100% $HOME `id`", " \"100%%\" \"\\\\$HOME\" \"\\\\`id\\\\`\""},
        {u"say \\\"hi\\\"", " \"say\" \"\\\\\"hi\\\\\"\""},
        {u"C:\\dir\\", " \"C:\\\\\\\\dir\\\\\\\\\""},
    };
    for (const Case& c : cases) {
        SysShellLink link = MakeLink(u"/opt/z z/run", c.arguments);
        std::string text;
        ASSERT_TRUE(SysShellFormatDesktopLink(link, "Name", &text));
        // The closing line break is part of the expected text, so anything added after the last
        // argument fails the case. The blank in the program's path shows that the target is quoted
        // as well.
        std::string expected = "Exec=\"/opt/z z/run\"" + std::string(c.exec) + "\n";
        EXPECT_NE(text.find(expected), std::string::npos) << "arguments: " << text;
    }
}

TEST_F(ShellLinks, BadLinksAreRefusedOnSave) {
    std::u16string path = Program(m_root + "/plain/bad.lnk");
    struct Case {
        const char* what;
        SysShellLink link;
        uint32_t error;
    };
    SysShellLink noTarget = MakeLink(u"");
    SysShellLink lineBreak = MakeLink(u"\\opt\\z");
    SetField(lineBreak.description, SYS_SHELL_MAX_DESCRIPTION, u"two\nlines");
    SysShellLink brokenText = MakeLink(u"\\opt\\z");
    // The first half of a surrogate pair, followed by the null that MakeLink left there, so it has
    // no second half and cannot become UTF-8.
    brokenText.arguments[0] = char16_t(0xD800);
    const Case cases[] = {
        {"no target", noTarget, SYS_ERROR_INVALID_PARAMETER},
        {"line break", lineBreak, SYS_ERROR_INVALID_PARAMETER},
        {"broken UTF-16", brokenText, SYS_ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysSetLastError(0);
        EXPECT_FALSE(SysShellSaveLink(path.c_str(), &c.link));
        EXPECT_EQ(SysGetLastError(), c.error);
        // The refusal must come before the file is created, or an empty "bad.lnk" would be left
        // behind.
        EXPECT_FALSE(fs::exists(m_root + "/plain/bad.lnk"));
    }

    // A desktop entry must name a Linux path.
    SysShellLink badTarget = MakeLink(u"\\opt\\what?");
    std::u16string entry = Folder(SYS_SHELL_FOLDER_DESKTOP) + u"\\bad.lnk";
    SysSetLastError(0);
    // Saved on the desktop because only the desktop entry needs the target as a Linux path; the
    // plain format stores the text as it is.
    EXPECT_FALSE(SysShellSaveLink(entry.c_str(), &badTarget));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);

    // The folder must be there.
    SysShellLink good = MakeLink(u"\\opt\\z");
    SysSetLastError(0);
    EXPECT_FALSE(SysShellSaveLink(Program(m_root + "/missing/x.lnk").c_str(), &good));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_PATH_NOT_FOUND);

    // Shortcut addresses.
    for (const char* url : {"", "http://a\nb"}) {
        SysSetLastError(0);
        EXPECT_FALSE(SysShellSaveInternetShortcut(path.c_str(), url));
        EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
    }
    // The limit is exclusive: an address of exactly SYS_SHELL_MAX_URL characters is already too
    // long.
    EXPECT_FALSE(SysShellSaveInternetShortcut(path.c_str(), std::string(SYS_SHELL_MAX_URL, 'a').c_str()));
}

TEST_F(ShellLinks, DamagedFilesAreNoLinks) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Several cases sit just past a limit: a target of SYS_MAX_PATH characters leaves no room for
    // the null, and 2147483648 is one more than a signed 32-bit number holds. The "too large" text
    // would be a good link followed by a comment, so only its size can refuse it. The binary case
    // passes its length because the text contains zero bytes.
    const Case cases[] = {
        {"empty", ""},
        {"other group", "[Something]\nTarget=\\x\n"},
        {"no target", "[X-Zavrenne Link]\nArguments=-x\n"},
        {"empty target", "[X-Zavrenne Link]\nTarget=\n"},
        {"broken UTF-8", "[X-Zavrenne Link]\nTarget=\\x\xC3\n"},
        {"target too long", "[X-Zavrenne Link]\nTarget=" + std::string(SYS_MAX_PATH, 'a') + "\n"},
        {"icon index no number", "[X-Zavrenne Link]\nTarget=\\x\nIconIndex=1x\n"},
        {"icon index too big", "[X-Zavrenne Link]\nTarget=\\x\nIconIndex=2147483648\n"},
        {"carriage return inside", "[X-Zavrenne Link]\nTarget=\\x\nDescription=a\rb\n"},
        {"too large", "[X-Zavrenne Link]\nTarget=\\x\n" + std::string(SYS_SHELL_MAX_LINK_FILE, '#')},
        {"binary", std::string("\x4C\0\0\0\x01\x14\x02\0", 8)},
    };
    SysShellLink link;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(m_root + "/plain/damaged.lnk", c.text);
        SysSetLastError(0);
        EXPECT_FALSE(SysShellLoadLink(Program(m_root + "/plain/damaged.lnk").c_str(), &link));
        EXPECT_EQ(SysGetLastError(), SYS_ERROR_NOT_SUPPORTED);
        // One link serves all cases, so this also shows that a failed load clears it.
        EXPECT_EQ(link.target[0], 0);
    }
    WriteText(m_root + "/plain/edge.lnk", "[X-Zavrenne Link]\nTarget=\\x\nIconIndex=-2147483648\n");
    ASSERT_TRUE(SysShellLoadLink(Program(m_root + "/plain/edge.lnk").c_str(), &link));
    // The lowest 32-bit number is still accepted; its digits without the sign would not fit in an
    // int32_t.
    EXPECT_EQ(link.iconIndex, INT32_MIN);
}

TEST(ShellKeyFiles, LinesGroupsAndComments) {
    std::vector<SysShellKeyLine> lines;
    SysShellParseKeyFile("before=group\n"
                         "# comment=no\n"
                         "  [First]  \r\n"
                         "  key  =  value kept  \r\n"
                         "; also=no\n"
                         "no equals sign\n"
                         "=no key\n"
                         "[Broken\n"
                         "k2=v2\n"
                         "[Second]\n"
                         "key=x=y",
                         &lines);
    // Only three lines count. "before=group" comes before any group, and "=no key" has nothing
    // before its equals sign. "[Broken" lacks its bracket and so starts no group, which is why k2
    // still belongs to First.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].group, "First");
    EXPECT_EQ(lines[0].key, "key");
    // The blanks on both sides of the value stay, while those around the key and the "\r" at the
    // end are gone.
    EXPECT_EQ(lines[0].value, "  value kept  ");
    EXPECT_EQ(lines[1].group, "First");
    EXPECT_EQ(lines[1].key, "k2");
    EXPECT_EQ(lines[2].group, "Second");
    // The first "=" splits the line and later ones belong to the value. This line also has no line
    // break after it and must still count.
    EXPECT_EQ(lines[2].value, "x=y");
    EXPECT_EQ(*SysShellFindKey(lines, "Second", "key"), "x=y");
    EXPECT_EQ(SysShellFindKey(lines, "Third", "key"), nullptr);
}

TEST(ShellKeyFiles, DesktopStringsEscapeAndUnescape) {
    struct Case {
        const char* plain;
        const char* escaped;
    };
    // Each pair is checked in both directions. A blank is escaped only at the start, where a
    // reader would otherwise drop it; the one in "a b" stays as it is.
    const Case cases[] = {
        {"plain", "plain"},
        {" lead", "\\slead"},
        {"a b", "a b"},
        {"back\\slash", "back\\\\slash"},
        {"tab\tnew\nret\r", "tab\\tnew\\nret\\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SysShellDesktopEscape(c.plain), c.escaped);
        EXPECT_EQ(SysShellDesktopUnescape(c.escaped), c.plain);
    }
    // An unknown escape and a lone backslash at the end are kept as written, so this text comes
    // back unchanged.
    EXPECT_EQ(SysShellDesktopUnescape("odd\\q end\\"), "odd\\q end\\");
}

}  // namespace
