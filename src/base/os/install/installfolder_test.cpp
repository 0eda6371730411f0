/*
 * Checks how install folders are made, tested, validated and proposed, on real folders below the
 * scene's root. The first tests follow one folder through InstallTestFolder and
 * InstallRemoveCreatedFolder, and the validation tests look at the message boxes and at what
 * remains on disk. The proposal depends on the registry and on the name of the running program, so
 * its last test runs a helper program under the setup names and reads the answer from its journal.
 */
#include "base/os/install/install_fixture.h"
#include "base/os/install/install_internal.h"
#include "base/os/install/patch_test_util.h"
#include "base/os/ospath.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/mutex.h"
#include "sys/shell/shell.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"

namespace {

class InstallFolderTest : public InstallScene {
protected:
    // Validates and returns the message boxes shown.
    std::vector<SysUserScript::Box> Validate(const std::u16string& folder, bool expected) {
        // The script has to exist before the validation, as it collects the boxes shown meanwhile.
        SysUserScript user;
        char16_t path[SYS_MAX_PATH];
        // The validation may rewrite the path, so it gets a buffer of its own.
        StrCopy(path, folder.c_str(), SYS_MAX_PATH);
        EXPECT_EQ(InstallValidateFolder(nullptr, SYS_MAX_PATH, path), expected) << Narrow(folder);
        return user.MessageBoxes();
    }
};

TEST_F(InstallFolderTest, TestMakesTheFolderAndSaysWhatItMade) {
    std::filesystem::create_directories(Root("/opt"));
    char16_t path[SYS_MAX_PATH];
    char16_t created[SYS_MAX_PATH];
    // The "." level, the step down and up through "b/.." and the trailing separator all fall away,
    // leaving "/opt/a/b".
    StrCopy(path, Wide(Root("/opt/a/./b/../b/")).c_str(), SYS_MAX_PATH);
    EXPECT_EQ(InstallTestFolder(SYS_MAX_PATH, path, created), 0u);
    EXPECT_EQ(std::u16string(path), Wide(Root("/opt/a/b")));
    // "/opt" was there, so "/opt/a" is the topmost level made, although two levels were.
    EXPECT_EQ(std::u16string(created), Wide(Root("/opt/a")));
    EXPECT_TRUE(std::filesystem::is_directory(Root("/opt/a/b")));
    EXPECT_TRUE(std::filesystem::is_empty(Root("/opt/a/b")));   // the scratch file is gone

    InstallRemoveCreatedFolder(path, created);
    EXPECT_FALSE(Exists(Root("/opt/a")));
    // Removal stops below "/opt", even though that folder is now empty.
    EXPECT_TRUE(Exists(Root("/opt")));

    std::filesystem::create_directories(Root("/opt/there"));
    StrCopy(path, Wide(Root("/opt/there")).c_str(), SYS_MAX_PATH);
    EXPECT_EQ(InstallTestFolder(SYS_MAX_PATH, path, created), 0u);
    // Nothing was made, so a removal with this value would do nothing and the existing folder
    // stays.
    EXPECT_EQ(created[0], 0);
}

TEST_F(InstallFolderTest, TestFailures) {
    WriteBytes(Root("/file"), Bytes{1});
    struct Case {
        std::u16string path;
        uint32_t error;
    };
    // For the plain file the last level itself fails, because the name is taken. Below the file,
    // the failure at "/file" is passed over and the next level reports that the path is not found.
    // The empty path is refused before any folder is made.
    const Case cases[] = {
        {u"", SYS_ERROR_PATH_NOT_FOUND},
        {Wide(Root("/file")), SYS_ERROR_ALREADY_EXISTS},
        {Wide(Root("/file/below")), SYS_ERROR_PATH_NOT_FOUND},
        {Wide(Root("/bad|name")), SYS_ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        char16_t path[SYS_MAX_PATH];
        char16_t created[SYS_MAX_PATH];
        StrCopy(path, c.path.c_str(), SYS_MAX_PATH);
        EXPECT_EQ(InstallTestFolder(SYS_MAX_PATH, path, created), c.error) << Narrow(c.path);
        // An error must not leave a folder recorded as made, or a caller would try to remove it.
        EXPECT_EQ(created[0], 0) << Narrow(c.path);
    }
}

TEST_F(InstallFolderTest, ValidationLeavesNothingBehindButWhatWasThere) {
    std::filesystem::create_directories(Root("/games"));   // empty, and the user's
    // Two levels, "new" and "Zavrenne", are made for the test and both go away again.
    EXPECT_TRUE(Validate(Wide(Root("/games/new/Zavrenne")), true).empty());
    EXPECT_FALSE(Exists(Root("/games/new")));
    EXPECT_TRUE(Exists(Root("/games")));

    std::filesystem::create_directories(Root("/games/Zavrenne"));
    // The folder exists and is empty, so only the record of what was made keeps it from being
    // removed.
    EXPECT_TRUE(Validate(Wide(Root("/games/Zavrenne")), true).empty());
    EXPECT_TRUE(Exists(Root("/games/Zavrenne")));
}

TEST_F(InstallFolderTest, AnEmptyNameIsAnInvalidFolderName) {
    std::vector<SysUserScript::Box> boxes = Validate(u"", false);
    ASSERT_EQ(boxes.size(), 1u);
    char16_t system[256];
    // The system's text is fetched at run time, so the test does not depend on its wording. 3 is
    // the number for "path not found".
    SysFormatErrorText(3, system, 256);
    std::u16string line = system;
    // Line breaks at the end are cut off, because the message continues on the same line with the
    // number.
    while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r'))
        line.pop_back();
    EXPECT_EQ(boxes[0].text, u"Invalid folder name " + line + u" (3)");
    EXPECT_EQ(boxes[0].caption, u"Invalid folder name");
}

TEST_F(InstallFolderTest, AFolderThatCannotBeMadeSaysSo) {
    WriteBytes(Root("/file"), Bytes{1});
    std::vector<SysUserScript::Box> boxes = Validate(Wide(Root("/file")), false);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind(u"Error: unable to create folder. ", 0), 0u);
    // 183 is the system's number for "already exists": the name is held by a plain file.
    EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - 6), u" (183)");
    // The file in the way is not a folder made by the test, so it survives the refusal.
    EXPECT_TRUE(Exists(Root("/file")));
}

TEST_F(InstallFolderTest, TooLittleSpaceIsRefused) {
    const std::u16string expectedNt =
        u"The chosen installation folder is on a disk without enough free space.\n"
        u"    Required:  3600 MB\n"
        u"    Available: 1999 MB\n\n"
        u"Choose another folder or free some disk space to go on with the installation.";
    {
        // One byte short of 2000 MB. The division by 1000000 rounds down, so the message says
        // 1999.
        FreeSpace space(1999999999);
        std::vector<SysUserScript::Box> boxes = Validate(Wide(Root("/opt/Zavrenne")), false);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, expectedNt);
        EXPECT_EQ(boxes[0].caption, u"Invalid folder name");
        // The space is checked after the folder has been made, so a refusal has to take both
        // levels away again.
        EXPECT_FALSE(Exists(Root("/opt")));
    }
    {
        // Exactly the required 3600 MB passes, as only less than that is refused.
        FreeSpace space(3600000000);
        EXPECT_TRUE(Validate(Wide(Root("/opt/Zavrenne")), true).empty());
    }
    // From here on the system reports the older platform, for which 2000 MB are enough. The next
    // two blocks test both sides of that limit, one byte apart.
    SetVersion(4, 10, SYS_VER_PLATFORM_WIN32_WINDOWS);
    {
        FreeSpace space(2000000000);
        EXPECT_TRUE(Validate(Wide(Root("/opt/Zavrenne")), true).empty());
    }
    {
        FreeSpace space(1999999999);
        std::vector<SysUserScript::Box> boxes = Validate(Wide(Root("/opt/Zavrenne")), false);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(u"Required:  2000 MB"), std::u16string::npos);
    }
}

// ---- The proposal ----

TEST_F(InstallFolderTest, TheRegisteredFolderComesFirstThenTheProgramsOwn) {
    char16_t folder[SYS_MAX_PATH];
    // Nothing is registered yet and the test program does not bear a setup name, so its own folder
    // is proposed.
    InstallGetDefaultFolder(SYS_MAX_PATH, folder);
    char16_t program[SYS_MAX_PATH];
    PathGetProgramPath(program, SYS_MAX_PATH);
    *PathGetFileName(program) = 0;
    // Cutting off the file name leaves the separator before it, which the proposal does not have.
    program[StrLen(program) - 1] = 0;
    EXPECT_EQ(std::u16string(folder), std::u16string(program));

    SysKey* key = OsRegCreateKey(SYS_HKEY_CURRENT_USER, REGISTRY_FOLDER.c_str(), SYS_KEY_ALL_ACCESS);
    // The value names the program file, not its folder; the last part has to be dropped.
    OsRegWriteString(key, u"Path", u"\\games\\Zavrenne\\Zv");
    OsRegCloseKey(key);
    InstallGetDefaultFolder(SYS_MAX_PATH, folder);
    EXPECT_EQ(std::u16string(folder), u"\\games\\Zavrenne");

    // The registered folder set up above would otherwise still be in effect. With the texts empty
    // the product name is empty too, which the function does not accept.
    InstallTestReset();
    const char* texts[INSTALL_TEXT_COUNT];
    for (const char*& text : texts)
        text = "";
    InstallSetRegistryFolder(texts, &TestGameId());
    EXPECT_ASSERT(InstallGetDefaultFolder(SYS_MAX_PATH, folder), "*IInStrGetLocalizedGameName()");
    // The name is still empty here, but the missing buffer is checked first, so its assertion is
    // the one that shows.
    EXPECT_ASSERT(InstallGetDefaultFolder(SYS_MAX_PATH, nullptr), "directory");
}

// The setup program proposes the first usable place of the machine, tested
// by making it and taking it away again.
TEST_F(InstallFolderTest, TheSetupProgramTriesThePlacesInTurn) {
    struct Case {
        const char* what;
        bool programFiles;   // root/opt usable
        bool documents;      // the documents folder usable
        bool registry;       // a usable "ProgramFilesDir" value
        std::string expected;
    };
    // Each row takes away one more of the places that are tried, so the next in turn has to win.
    // In the first row all are usable, which shows that the order decides.
    const Case cases[] = {
        {"program files", true, true, true, "/root/opt/Zavrenne"},
        {"documents", false, true, true, "/root/home/Documents/Zavrenne"},
        {"the registry's program files", false, false, true, "/pf/Zavrenne"},
        {"none", false, false, false, "C:\\Zavrenne"},
    };
    // Both setup names must skip the rule that proposes the program's own folder.
    for (const char* name : {"ZvSetup", "ZvSetupFull"}) {
        for (const Case& c : cases) {
            // Made anew for each case, so that folders and registry values of one case do not
            // reach the next.
            HelperFolder helper(ZvTestTempDir());
            const std::string dir = helper.Dir();
            std::filesystem::create_directories(dir + "/root");
            if (c.programFiles)
                std::filesystem::create_directories(dir + "/root/opt");
            else
                WriteBytes(dir + "/root/opt", Bytes{1});   // a file where the folder would be
            std::filesystem::create_directories(dir + "/root/home");
            if (!c.documents)
                WriteBytes(dir + "/root/home/Documents", Bytes{1});
            // The registry is moved below the helper's folder before the value is written, so the
            // helper finds it there.
            SysRegSetHiveFolders((dir + "/user-reg").c_str(), (dir + "/machine-reg").c_str());
            SysKey* key = OsRegCreateKey(SYS_HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion",
                                         SYS_KEY_ALL_ACCESS);
            // The unusable value lies below "/root/opt", which is a plain file in that case, so no
            // folder can be made there.
            OsRegWriteString(key, u"ProgramFilesDir",
                             Wide(c.registry ? dir + "/pf" : dir + "/root/opt/pf").c_str());
            OsRegCloseKey(key);
            // The helper is installed under the setup name, since the proposal depends on the file
            // name of the running program.
            helper.Install(name);
            helper.Run(name, {"--default-folder"});
            // Expected paths with a leading slash lie below the helper's folder; "C:\Zavrenne" is
            // taken as it stands.
            std::string expected = c.expected[0] == '/' ? Narrow(Wide(dir + c.expected)) : c.expected;
            EXPECT_TRUE(helper.JournalHas("default " + expected)) << name << ": " << c.what << "\n"
                                                                   << helper.JournalText();
            // Tested and taken away again.
            EXPECT_FALSE(Exists(dir + "/root/opt/Zavrenne")) << c.what;
            EXPECT_FALSE(Exists(dir + "/root/home/Documents/Zavrenne")) << c.what;
            // "/pf" did not exist before, so it was made for the test as well and has to go with
            // the folder in it.
            EXPECT_FALSE(Exists(dir + "/pf")) << c.what;
        }
    }
    // Points the registry back to the scene's own folder, as the helper's folders are gone by now.
    SysRegSetHiveFolders((m_dir + "/user-reg").c_str(), (m_dir + "/machine-reg").c_str());
}

}  // namespace
