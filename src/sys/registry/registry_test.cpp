/*
 * Checks the registry calls against real hive files on disk, both through key handles and through
 * the parser and writer that turn a hive into text and back. The fixture points the user and
 * machine hives at separate folders under one temporary root before a test and restores the
 * defaults after it. Those folders are process-wide state, so two of these tests cannot run at
 * once in one process. Some tests go through the API and then inspect the file; others write the
 * file's bytes first and then open keys, which requires the registry to pick up what is on disk.
 * The last test sets threads and a forked process writing to one hive.
 */
#include "sys/registry/registry.h"

#include "sys/registry/hive.h"
#include "testing/zv_test.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives an empty string when the file cannot be opened, so a missing hive shows up as a content
// mismatch in the caller and not as an error here.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the parent folder first because the fixture creates neither hive folder. The stream closes
// on return, so the bytes are in the file before the registry is asked to read it.
void WriteBytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

uint32_t SetText(SysKey* key, const char16_t* name, const std::u16string& text) {
    // The size is in bytes and counts the terminator: 8 units of text give (8 + 1) * 2 = 18.
    return SysRegSetValueEx(key, name, SYS_REG_SZ, text.c_str(), uint32_t((text.size() + 1) * 2));
}

uint32_t SetNumber(SysKey* key, const char16_t* name, uint32_t number) {
    return SysRegSetValueEx(key, name, SYS_REG_DWORD, &number, 4);
}

// The text value, or "<error N>" / "<type N>".
std::u16string GetText(SysKey* key, const char16_t* name) {
    // Queries twice: the first call passes no buffer and learns the type and byte count, the
    // second fetches the text. Failures come back as marker strings, so a caller can compare the
    // result in one EXPECT_EQ. The error marker carries just the last decimal digit of the status.
    uint32_t type = 0, bytes = 0;
    uint32_t status = SysRegQueryValueEx(key, name, &type, nullptr, &bytes);
    if (status != SYS_REG_SUCCESS)
        return u"<error " + std::u16string(1, char16_t(u'0' + status % 10)) + u">";
    if (type != SYS_REG_SZ)
        return u"<type>";
    // The byte count includes the terminator, so 18 bytes make 9 units, and the last one is
    // checked and dropped to leave 8.
    std::u16string text(bytes / 2, u'\0');
    status = SysRegQueryValueEx(key, name, &type, text.data(), &bytes);
    EXPECT_EQ(status, SYS_REG_SUCCESS);
    EXPECT_EQ(text.back(), u'\0');
    text.pop_back();
    return text;
}

// Gives a test its own pair of hive folders, so nothing touches the real hives of the user or the
// machine.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = ZvTestTempDir();
        m_user = m_root + "/user/zavrenne";
        m_machine = m_root + "/machine";
        // Neither folder exists yet at this point; the registry or WriteBytes makes it on first
        // write. That lets a test check the permissions the registry itself gives a new folder.
        SysRegSetHiveFolders(m_user.c_str(), m_machine.c_str());
    }
    void TearDown() override {
        // Let the scratch folder be removed whatever a test locked.
        std::error_code ec;
        // Removing an entry needs write permission on its folder, not on the file, so restoring
        // the folders is enough even after a test made the hive file read-only. The error code
        // overloads keep a failed walk from throwing out of the teardown.
        for (const auto& entry : fs::recursive_directory_iterator(m_root, ec))
            if (entry.is_directory(ec))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        // Null for both folders brings back the default lookup, so later code does not keep
        // pointing at a scratch folder that is about to go.
        SysRegSetHiveFolders(nullptr, nullptr);
    }

    // Makes the missing parents along the path as well. A failure is recorded without stopping the
    // test, and the caller then gets whatever the call left in the handle, which starts as null.
    // The caller closes the key.
    SysKey* Create(SysKey* root, const char16_t* path, uint32_t access = SYS_KEY_ALL_ACCESS) {
        SysKey* key = nullptr;
        EXPECT_EQ(SysRegCreateKeyEx(root, path, access, &key, nullptr), SYS_REG_SUCCESS);
        return key;
    }
    std::string UserFile() const { return m_user + "/" + SYS_REG_HIVE_FILE; }
    std::string MachineFile() const { return m_machine + "/" + SYS_REG_HIVE_FILE; }

    std::string m_root, m_user, m_machine;
};

TEST(RegistryFolders, UserHiveFollowsXdgThenHomeAndTestsRedirectBoth) {
    // The values are copied because the pointer from getenv may stop being valid once setenv
    // changes the same variable. Whether the XDG variable was set is kept apart from its text,
    // since unset and empty both save as an empty string.
    std::string oldXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    bool hadXdg = std::getenv("XDG_CONFIG_HOME") != nullptr;
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    char folder[512];

    // Any folder override has to be cleared first, as it would win over the environment variables
    // tested here.
    SysRegSetHiveFolders(nullptr, nullptr);
    setenv("HOME", "/home/tester", 1);
    setenv("XDG_CONFIG_HOME", "/srv/config", 1);
    ASSERT_TRUE(SysRegGetHiveFolder(SYS_HKEY_CURRENT_USER, folder, sizeof folder));
    EXPECT_STREQ(folder, "/srv/config/zavrenne");
    // A relative setting is ignored, as is an empty one.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ASSERT_TRUE(SysRegGetHiveFolder(SYS_HKEY_CURRENT_USER, folder, sizeof folder));
    EXPECT_STREQ(folder, "/home/tester/.config/zavrenne");
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(SysRegGetHiveFolder(SYS_HKEY_CURRENT_USER, folder, sizeof folder));
    EXPECT_STREQ(folder, "/home/tester/.config/zavrenne");
    ASSERT_TRUE(SysRegGetHiveFolder(SYS_HKEY_LOCAL_MACHINE, folder, sizeof folder));
    EXPECT_STREQ(folder, SYS_REG_MACHINE_FOLDER);
    // The folder from the step before last needs 29 characters and a terminator, so 8 bytes cannot
    // hold it and the call fails instead of cutting the path short.
    EXPECT_FALSE(SysRegGetHiveFolder(SYS_HKEY_CURRENT_USER, folder, 8));

    SysRegSetHiveFolders("/tmp/u", "/tmp/m");
    ASSERT_TRUE(SysRegGetHiveFolder(SYS_HKEY_CURRENT_USER, folder, sizeof folder));
    // An override is used exactly as given, with no program folder appended, unlike the two
    // environment variables.
    EXPECT_STREQ(folder, "/tmp/u");
    ASSERT_TRUE(SysRegGetHiveFolder(SYS_HKEY_LOCAL_MACHINE, folder, sizeof folder));
    EXPECT_STREQ(folder, "/tmp/m");
    SysRegSetHiveFolders(nullptr, nullptr);

    setenv("HOME", oldHome.c_str(), 1);
    if (hadXdg)
        setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
}

TEST_F(Registry, ValueTypesSizesAndShortBuffers) {
    SysKey* key = Create(SYS_HKEY_CURRENT_USER, u"Software\\Morwick");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(SetText(key, u"Path", u"C:\\Games"), SYS_REG_SUCCESS);
    ASSERT_EQ(SetNumber(key, u"Count", 0x12345678), SYS_REG_SUCCESS);

    uint32_t type = 0, bytes = 0;
    ASSERT_EQ(SysRegQueryValueEx(key, u"Path", &type, nullptr, &bytes), SYS_REG_SUCCESS);
    EXPECT_EQ(type, SYS_REG_SZ);
    EXPECT_EQ(bytes, 18u);   // 8 units and the terminator
    char16_t small[4];
    // The count is both input and output: it goes in as the capacity, here 8 bytes, and comes back
    // as the 18 bytes needed, so a caller can retry with a large enough buffer.
    bytes = sizeof small;
    EXPECT_EQ(SysRegQueryValueEx(key, u"Path", &type, small, &bytes), SYS_REG_MORE_DATA);
    EXPECT_EQ(bytes, 18u);
    EXPECT_EQ(GetText(key, u"Path"), u"C:\\Games");

    uint8_t number[4] = {};
    // Set again because the previous query left the size of the text in it.
    bytes = 4;
    ASSERT_EQ(SysRegQueryValueEx(key, u"Count", &type, number, &bytes), SYS_REG_SUCCESS);
    EXPECT_EQ(type, SYS_REG_DWORD);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(number[0], 0x78);   // little-endian, as the platform stores it
    EXPECT_EQ(number[3], 0x12);
    EXPECT_EQ(GetText(key, u"Count"), u"<type>");

    // Text ends at its first 0 unit or its last whole unit.
    const char16_t withNul[] = u"ab\0cd";
    // The array is 12 bytes long with its own terminator, but the stored text stops at the inner 0
    // after 2 units.
    EXPECT_EQ(SysRegSetValueEx(key, u"Cut", SYS_REG_SZ, withNul, sizeof withNul), SYS_REG_SUCCESS);
    EXPECT_EQ(GetText(key, u"Cut"), u"ab");
    // 5 bytes are two whole units and half of a third, so the z is dropped. No terminator was
    // passed, yet GetText finds one: the registry supplies it.
    EXPECT_EQ(SysRegSetValueEx(key, u"Odd", SYS_REG_SZ, u"xyz", 5), SYS_REG_SUCCESS);
    EXPECT_EQ(GetText(key, u"Odd"), u"xy");
    // Null data is accepted together with a size of 0 and still reads back as a terminated empty
    // string.
    EXPECT_EQ(SysRegSetValueEx(key, u"Empty", SYS_REG_SZ, nullptr, 0), SYS_REG_SUCCESS);
    EXPECT_EQ(GetText(key, u"Empty"), u"");

    // A value changes type when written again.
    ASSERT_EQ(SetNumber(key, u"Path", 7), SYS_REG_SUCCESS);
    EXPECT_EQ(GetText(key, u"Path"), u"<type>");

    // A number needs its full 4 bytes, so 3 are refused. Type 3 is refused even with a usable
    // buffer.
    EXPECT_EQ(SysRegSetValueEx(key, u"Short", SYS_REG_DWORD, number, 3), SYS_REG_INVALID_PARAMETER);
    EXPECT_EQ(SysRegSetValueEx(key, u"Binary", 3, number, 4), SYS_REG_INVALID_PARAMETER);
    EXPECT_EQ(SysRegQueryValueEx(key, u"Missing", &type, nullptr, &bytes), SYS_REG_NOT_FOUND);
    EXPECT_EQ(SysRegDeleteValue(key, u"Missing"), SYS_REG_NOT_FOUND);
    // Deletion ignores case as lookup does: COUNT removes the value written as Count.
    EXPECT_EQ(SysRegDeleteValue(key, u"COUNT"), SYS_REG_SUCCESS);
    EXPECT_EQ(SysRegQueryValueEx(key, u"Count", &type, nullptr, &bytes), SYS_REG_NOT_FOUND);

    // The default value answers to a null name and an empty one.
    ASSERT_EQ(SetText(key, nullptr, u"default"), SYS_REG_SUCCESS);
    EXPECT_EQ(GetText(key, u""), u"default");
    EXPECT_EQ(SysRegCloseKey(key), SYS_REG_SUCCESS);
}

// The first spelling of a name is the one stored, while later writes under another spelling
// replace the data. The final checks look in the file because lookups ignore case and could not
// tell which spelling was kept.
TEST_F(Registry, NamesIgnoreCaseAndKeepTheirs) {
    SysKey* key = Create(SYS_HKEY_CURRENT_USER, u"Software\\Morwick\\Game");
    ASSERT_EQ(SetText(key, u"InstallPath", u"x"), SYS_REG_SUCCESS);
    ASSERT_EQ(SetText(key, u"INSTALLPATH", u"y"), SYS_REG_SUCCESS);
    SysRegCloseKey(key);

    SysKey* other = nullptr;
    ASSERT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"SOFTWARE\\morwick\\gAME", SYS_KEY_READ, &other),
              SYS_REG_SUCCESS);
    EXPECT_EQ(GetText(other, u"installpath"), u"y");
    SysRegCloseKey(other);

    uint32_t disposition = 0;
    ASSERT_EQ(SysRegCreateKeyEx(SYS_HKEY_CURRENT_USER, u"software\\MORWICK\\Game\\New", SYS_KEY_ALL_ACCESS,
                                &other, &disposition),
              SYS_REG_SUCCESS);
    EXPECT_EQ(disposition, SYS_REG_CREATED_NEW_KEY);
    SysRegCloseKey(other);
    // Differs from the name just created in case and in its trailing backslash, and must still
    // find that key and report it as existing.
    ASSERT_EQ(SysRegCreateKeyEx(SYS_HKEY_CURRENT_USER, u"Software\\Morwick\\game\\NEW\\", SYS_KEY_READ,
                                &other, &disposition),
              SYS_REG_SUCCESS);
    EXPECT_EQ(disposition, SYS_REG_OPENED_EXISTING_KEY);
    SysRegCloseKey(other);

    std::string file = ReadBytes(UserFile());
    // Backslashes are escaped inside the file's quotes, so the separator between key names appears
    // there doubled.
    EXPECT_NE(file.find("[\"Software\\\\Morwick\\\\Game\\\\New\"]"), std::string::npos) << file;
    EXPECT_NE(file.find("\"InstallPath\"=\"y\""), std::string::npos) << file;
}

TEST_F(Registry, KeysOpenRelativeToOpenKeys) {
    SysKey* base = Create(SYS_HKEY_CURRENT_USER, u"Software");
    SysKey* child = Create(base, u"Morwick");
    ASSERT_EQ(SetNumber(child, u"n", 1), SYS_REG_SUCCESS);
    SysKey* again = nullptr;
    // Opened while child is still open, so the value must be visible through a second handle
    // without closing the first.
    ASSERT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"Software\\Morwick", SYS_KEY_READ, &again),
              SYS_REG_SUCCESS);
    uint32_t type, bytes = 0;
    EXPECT_EQ(SysRegQueryValueEx(again, u"n", &type, nullptr, &bytes), SYS_REG_SUCCESS);
    SysKey* self = nullptr;
    // A null path opens the key itself again and yields another handle, which has to be closed
    // separately.
    ASSERT_EQ(SysRegOpenKeyEx(child, nullptr, SYS_KEY_READ, &self), SYS_REG_SUCCESS);
    EXPECT_EQ(SysRegQueryValueEx(self, u"n", &type, nullptr, &bytes), SYS_REG_SUCCESS);
    for (SysKey* key : {base, child, again, self})
        SysRegCloseKey(key);
    // Roots hold values too, and closing them does nothing.
    ASSERT_EQ(SetNumber(SYS_HKEY_CURRENT_USER, u"top", 3), SYS_REG_SUCCESS);
    EXPECT_EQ(SysRegCloseKey(SYS_HKEY_CURRENT_USER), SYS_REG_SUCCESS);
    EXPECT_EQ(SysRegQueryValueEx(SYS_HKEY_CURRENT_USER, u"top", &type, nullptr, &bytes), SYS_REG_SUCCESS);
}

TEST_F(Registry, BadPathsAndHandles) {
    SysKey* key = reinterpret_cast<SysKey*>(1);
    struct Case {
        const char16_t* path;
        uint32_t status;
    };
    // Both limits are inclusive: a name of exactly SYS_REG_MAX_KEY_NAME units and a path of
    // exactly SYS_REG_MAX_DEPTH names succeed, and one more of either is a bad path.
    std::u16string longName(SYS_REG_MAX_KEY_NAME + 1, u'k');
    std::u16string longest(SYS_REG_MAX_KEY_NAME, u'k');
    std::u16string deepest, tooDeep;
    // The first name gets no backslash before it, since a leading one is an error in itself.
    for (size_t i = 0; i < SYS_REG_MAX_DEPTH; ++i)
        deepest += i ? u"\\d" : u"d";
    tooDeep = deepest + u"\\d";
    // An empty name at the start or in the middle of a path is refused, but a single trailing
    // backslash is accepted. The pointers into the strings above stay good because those strings
    // outlive the table.
    const Case cases[] = {
        {u"\\Software", SYS_REG_BAD_PATHNAME},
        {u"Software\\\\Morwick", SYS_REG_BAD_PATHNAME},
        {longName.c_str(), SYS_REG_BAD_PATHNAME},
        {longest.c_str(), SYS_REG_SUCCESS},
        {u"Trailing\\", SYS_REG_SUCCESS},
        {deepest.c_str(), SYS_REG_SUCCESS},
        {tooDeep.c_str(), SYS_REG_BAD_PATHNAME},
    };
    for (const Case& c : cases) {
        // Starts from a non-null dummy so the null check below proves that a failed call clears
        // the handle and does not just leave it alone.
        key = reinterpret_cast<SysKey*>(1);
        EXPECT_EQ(SysRegCreateKeyEx(SYS_HKEY_CURRENT_USER, c.path, SYS_KEY_ALL_ACCESS, &key, nullptr), c.status);
        if (c.status == SYS_REG_SUCCESS)
            SysRegCloseKey(key);
        else
            EXPECT_EQ(key, nullptr);
    }
    EXPECT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"Nothing", SYS_KEY_READ, &key), SYS_REG_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(SysRegOpenKeyEx(nullptr, u"x", SYS_KEY_READ, &key), SYS_REG_INVALID_HANDLE);
    EXPECT_EQ(SysRegCloseKey(nullptr), SYS_REG_INVALID_HANDLE);
    EXPECT_EQ(SysRegSetValueEx(nullptr, u"x", SYS_REG_DWORD, "abcd", 4), SYS_REG_INVALID_HANDLE);
    // An empty path names the root itself, which cannot be deleted.
    EXPECT_EQ(SysRegDeleteKey(SYS_HKEY_CURRENT_USER, u""), SYS_REG_ACCESS_DENIED);
}

// A tree has to be deleted from the bottom up. A refused delete must leave the subkey in place,
// and the parent can go once its last subkey has gone.
TEST_F(Registry, DeletingAKeyWithSubkeysFails) {
    SysRegCloseKey(Create(SYS_HKEY_CURRENT_USER, u"Software\\Morwick\\Game"));
    EXPECT_EQ(SysRegDeleteKey(SYS_HKEY_CURRENT_USER, u"Software\\Morwick"), SYS_REG_ACCESS_DENIED);
    SysKey* key = nullptr;
    ASSERT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"Software\\Morwick\\Game", SYS_KEY_READ, &key),
              SYS_REG_SUCCESS);
    SysRegCloseKey(key);
    // A sibling whose name merely starts the same is no subkey.
    SysRegCloseKey(Create(SYS_HKEY_CURRENT_USER, u"Software\\MorwickX"));
    EXPECT_EQ(SysRegDeleteKey(SYS_HKEY_CURRENT_USER, u"software\\morwick\\game"), SYS_REG_SUCCESS);
    EXPECT_EQ(SysRegDeleteKey(SYS_HKEY_CURRENT_USER, u"Software\\Morwick"), SYS_REG_SUCCESS);
    EXPECT_EQ(SysRegDeleteKey(SYS_HKEY_CURRENT_USER, u"Software\\Morwick"), SYS_REG_NOT_FOUND);
    EXPECT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"Software\\MorwickX", SYS_KEY_READ, &key), SYS_REG_SUCCESS);
    SysRegCloseKey(key);
}

// The handle outlives its key: calls on it report the deletion, and a write does not bring the key
// back. The handle still has to be closed.
TEST_F(Registry, AnOpenKeyThatWasDeletedSaysSo) {
    SysKey* key = Create(SYS_HKEY_CURRENT_USER, u"Gone");
    ASSERT_EQ(SysRegDeleteKey(SYS_HKEY_CURRENT_USER, u"Gone"), SYS_REG_SUCCESS);
    uint32_t type, bytes = 0;
    EXPECT_EQ(SysRegQueryValueEx(key, u"x", &type, nullptr, &bytes), SYS_REG_KEY_DELETED);
    EXPECT_EQ(SetNumber(key, u"x", 1), SYS_REG_KEY_DELETED);
    SysRegCloseKey(key);
}

// Access is fixed when a handle is opened and does not follow from what another handle to the same
// key may do. The writer cannot read back its own value, while the reader can see it.
TEST_F(Registry, HandlesKeepTheirAccess) {
    SysRegCloseKey(Create(SYS_HKEY_CURRENT_USER, u"K"));
    SysKey* reader = nullptr;
    ASSERT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"K", SYS_KEY_READ, &reader), SYS_REG_SUCCESS);
    EXPECT_EQ(SetNumber(reader, u"x", 1), SYS_REG_ACCESS_DENIED);
    EXPECT_EQ(SysRegDeleteValue(reader, u"x"), SYS_REG_ACCESS_DENIED);
    SysKey* writer = nullptr;
    ASSERT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"K", SYS_KEY_SET_VALUE, &writer), SYS_REG_SUCCESS);
    EXPECT_EQ(SetNumber(writer, u"x", 1), SYS_REG_SUCCESS);
    uint32_t type, bytes = 0;
    EXPECT_EQ(SysRegQueryValueEx(writer, u"x", &type, nullptr, &bytes), SYS_REG_ACCESS_DENIED);
    EXPECT_EQ(SysRegQueryValueEx(reader, u"x", &type, nullptr, &bytes), SYS_REG_SUCCESS);
    SysRegCloseKey(reader);
    SysRegCloseKey(writer);
}

TEST_F(Registry, AnUnwritableMachineHiveDeniesWriteAccess) {
    SysKey* key = Create(SYS_HKEY_LOCAL_MACHINE, u"Software\\Morwick");
    ASSERT_EQ(SetText(key, u"Path", u"/opt/morwick"), SYS_REG_SUCCESS);
    SysRegCloseKey(key);
    // The folder is locked as well as the file, because in a writable folder a read-only file can
    // still be replaced by renaming another over it.
    ASSERT_EQ(chmod(m_machine.c_str(), 0555), 0);
    ASSERT_EQ(chmod(MachineFile().c_str(), 0444), 0);

    struct Case {
        const char16_t* path;
        uint32_t access;
        bool create;
        uint32_t status;
    };
    // Write access is refused when the key is opened, not at the first write. Creating with read
    // access succeeds for a key that exists, as nothing has to be saved, but fails for a new one,
    // which would change the file.
    const Case cases[] = {
        {u"Software\\Morwick", SYS_KEY_ALL_ACCESS, false, SYS_REG_ACCESS_DENIED},
        {u"Software\\Morwick", SYS_KEY_WRITE, false, SYS_REG_ACCESS_DENIED},
        {u"Software\\Morwick", SYS_KEY_ALL_ACCESS, true, SYS_REG_ACCESS_DENIED},
        {u"Software\\Morwick\\New", SYS_KEY_READ, true, SYS_REG_ACCESS_DENIED},
        {u"Software\\Morwick", SYS_KEY_READ, false, SYS_REG_SUCCESS},
        {u"Software\\Morwick", SYS_KEY_READ, true, SYS_REG_SUCCESS},
    };
    for (const Case& c : cases) {
        SysKey* opened = nullptr;
        uint32_t status = c.create ? SysRegCreateKeyEx(SYS_HKEY_LOCAL_MACHINE, c.path, c.access, &opened, nullptr)
                                   : SysRegOpenKeyEx(SYS_HKEY_LOCAL_MACHINE, c.path, c.access, &opened);
        EXPECT_EQ(status, c.status);
        // Goes by the handle and not the status, so a handle that was wrongly returned with an
        // error would still be checked and closed.
        if (opened) {
            EXPECT_EQ(GetText(opened, u"Path"), u"/opt/morwick");
            SysRegCloseKey(opened);
        }
    }
    // Through the root, which always has full access, the write itself fails.
    EXPECT_EQ(SetNumber(SYS_HKEY_LOCAL_MACHINE, u"x", 1), SYS_REG_ACCESS_DENIED);
    EXPECT_EQ(SysRegDeleteKey(SYS_HKEY_LOCAL_MACHINE, u"Software\\Morwick"), SYS_REG_ACCESS_DENIED);
    // The user's hive is not affected.
    SysRegCloseKey(Create(SYS_HKEY_CURRENT_USER, u"Software\\Morwick"));

    // A machine hive whose folder is still to be made under a locked folder.
    std::string locked = m_root + "/locked";
    fs::create_directories(locked);
    // Mode 0555 lets the folder be entered and listed but allows no new entries, so the hive
    // folder below it cannot be made.
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    SysRegSetHiveFolders(m_user.c_str(), (locked + "/zavrenne").c_str());
    SysKey* opened = nullptr;
    EXPECT_EQ(SysRegCreateKeyEx(SYS_HKEY_LOCAL_MACHINE, u"Software", SYS_KEY_ALL_ACCESS, &opened, nullptr),
              SYS_REG_ACCESS_DENIED);
    EXPECT_FALSE(fs::exists(locked + "/zavrenne"));
}

TEST_F(Registry, FilesRoundTripAnyTextAndStayPrivate) {
    // Covers empty text, the file's own quoting characters, line breaks and control characters,
    // text outside ASCII, and a long string. Unpaired surrogates have no valid UTF-8 form, and the
    // parser rejects them when encoded that way, so they must be written differently to survive.
    const std::u16string texts[] = {
        u"",
        u"plain",
        u"quote \" backslash \\ end\\",
        u"lines\r\nand\ttabs\x01\x7f",
        u"한국어 Ünïcode 😀",
        std::u16string(u"lone \xD800 high and \xDC00 low"),
        std::u16string(u"\xDBFF"),
        std::u16string(2000, u'w'),
    };
    SysKey* key = Create(SYS_HKEY_CURRENT_USER, u"Text \"Keys\" [x] = y");
    for (size_t i = 0; i < std::size(texts); ++i) {
        // Names carry quotes, an equals sign and brackets, all of which mean something in the
        // file, so a parser that splits on them without regard to quoting would fail here.
        std::u16string name = u"name \"" + std::u16string(1, char16_t(u'a' + i)) + u"\" = [x]";
        ASSERT_EQ(SetText(key, name.c_str(), texts[i]), SYS_REG_SUCCESS);
    }
    SysRegCloseKey(key);
    ASSERT_EQ(SetNumber(SYS_HKEY_CURRENT_USER, u"n", 0xFFFFFFFF), SYS_REG_SUCCESS);

    // What the file holds parses back to the same hive, and writes the same.
    std::string bytes = ReadBytes(UserFile());
    SysRegHive hive;
    ASSERT_TRUE(SysRegHiveParse(bytes.data(), bytes.size(), &hive));
    // Comparing bytes shows that parsing loses nothing the writer puts out and that the writer's
    // output is stable, so saving an unchanged hive does not alter the text.
    EXPECT_EQ(SysRegHiveWrite(hive), bytes);

    ASSERT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"text \"keys\" [X] = Y", SYS_KEY_READ, &key),
              SYS_REG_SUCCESS);
    for (size_t i = 0; i < std::size(texts); ++i) {
        std::u16string name = u"NAME \"" + std::u16string(1, char16_t(u'A' + i)) + u"\" = [X]";
        EXPECT_EQ(GetText(key, name.c_str()), texts[i]) << i;
    }
    SysRegCloseKey(key);

    struct stat st;
    ASSERT_EQ(stat(UserFile().c_str(), &st), 0);
    // The mask leaves the permission bits without the file type. The user's hive is for its owner
    // alone, while the machine hive further down may be read by others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(m_user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    SysRegCloseKey(Create(SYS_HKEY_LOCAL_MACHINE, u"Software"));
    ASSERT_EQ(stat(MachineFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // No file with this suffix may remain beside the hive once the writes are done.
    EXPECT_FALSE(fs::exists(UserFile() + ".new"));
}

// Hive files that are not what the program writes: each reads as the part
// before the first bad line, or as empty, and reading never changes them.
TEST_F(Registry, DamagedFilesReadAsTheirValidPrefix) {
    // A complete header, key and value. The damaged line is appended to it, so a must survive and
    // b must not.
    const std::string head = "zavrenne registry 1\n[\"K\"]\n\"a\"=\"kept\"\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool keeps;   // "a" is readable
    };
    // The two rows holding a 0 byte pass an explicit length, as a plain literal would end at that
    // byte. The last row has nothing damaged but its line endings, which are accepted.
    const Case cases[] = {
        {"empty", "", false},
        {"wrong header", "registry 2\n[\"K\"]\n\"a\"=\"x\"\n", false},
        {"binary", std::string("\x00\xff\xfe\x01zz", 6), false},
        {"truncated string", head + "\"b\"=\"no end", true},
        {"truncated dword", head + "\"b\"=dword:12", true},
        {"bad hex", head + "\"b\"=dword:1234567g", true},
        {"bad escape", head + "\"b\"=\"\\q\"", true},
        {"short unicode escape", head + "\"b\"=\"\\u12\"", true},
        {"overlong utf-8", head + "\"b\"=\"\xc0\xaf\"", true},
        {"encoded surrogate", head + "\"b\"=\"\xed\xa0\x80\"", true},
        {"raw control", head + "\"b\"=\"a\x01\"", true},
        {"trailing junk", head + "\"b\"=\"x\" junk", true},
        {"empty key name", head + "[\"K\\\\\\\\L\"]", true},
        {"unclosed key", head + "[\"L\"", true},
        {"nul byte", head + std::string("\"b\"=\"\0\"", 7), true},
        {"crlf endings", "zavrenne registry 1\r\n[\"K\"]\r\n\"a\"=\"kept\"\r\n", true},
    };
    for (const Case& c : cases) {
        // The file changes under the same hive folder in each round, so an answer from an earlier
        // round's contents would fail the checks.
        WriteBytes(UserFile(), c.bytes);
        SysKey* key = nullptr;
        uint32_t status = SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"K", SYS_KEY_READ, &key);
        if (c.keeps) {
            ASSERT_EQ(status, SYS_REG_SUCCESS) << c.what;
            EXPECT_EQ(GetText(key, u"a"), u"kept") << c.what;
            uint32_t type, bytes = 0;
            EXPECT_EQ(SysRegQueryValueEx(key, u"b", &type, nullptr, &bytes), SYS_REG_NOT_FOUND) << c.what;
            SysRegCloseKey(key);
        } else {
            // An unreadable file acts as an empty hive: the key is simply not found, and no
            // separate damage error reaches the caller.
            EXPECT_EQ(status, SYS_REG_NOT_FOUND) << c.what;
        }
        EXPECT_EQ(ReadBytes(UserFile()), c.bytes) << c.what;
    }
}

TEST_F(Registry, WritingADamagedHiveKeepsTheOldFileAside) {
    // The line after the bad one is well formed but still lost to the hive, because reading stops
    // at the first bad line. It lives on in the file set aside.
    const std::string bytes = "zavrenne registry 1\n[\"K\"]\n\"a\"=\"kept\"\nnot a line\n\"lost\"=\"?\"\n";
    WriteBytes(UserFile(), bytes);
    SysKey* key = nullptr;
    ASSERT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"K", SYS_KEY_ALL_ACCESS, &key), SYS_REG_SUCCESS);
    // The first write is what moves the damaged bytes aside; the new hive then holds the valid
    // prefix plus this value.
    ASSERT_EQ(SetNumber(key, u"b", 2), SYS_REG_SUCCESS);
    EXPECT_EQ(ReadBytes(m_user + "/" + SYS_REG_DAMAGED_FILE), bytes);
    EXPECT_EQ(GetText(key, u"a"), u"kept");
    std::string now = ReadBytes(UserFile());
    SysRegHive hive;
    EXPECT_TRUE(SysRegHiveParse(now.data(), now.size(), &hive));
    // The repaired file is not set aside again.
    ASSERT_EQ(SetNumber(key, u"c", 3), SYS_REG_SUCCESS);
    // Setting the repaired file aside as well would replace the one copy that still has the lost
    // line.
    EXPECT_EQ(ReadBytes(m_user + "/" + SYS_REG_DAMAGED_FILE), bytes);
    SysRegCloseKey(key);
}

TEST_F(Registry, HandWrittenFilesAreRead) {
    // Shows what the reader accepts beyond the writer's own output: comments, blank lines, values
    // before the first key, which belong to the root, and an empty key name, which returns to the
    // root. Of two values whose names differ in case the later wins, so v reads as two.
    WriteBytes(UserFile(),
               "zavrenne registry 1\n"
               "; written by hand\n"
               "\n"
               "\"top\"=dword:0000002A\n"
               "[\"A\\\\B\\\\C\"]\n"
               "\"v\"=\"one\"\n"
               "\"V\"=\"two\"\n"
               "[\"a\\\\b\"]\n"
               "\"w\"=\"\\u00e9\\t\"\n"
               "[\"\"]\n"
               "\"root2\"=\"r\"\n");
    SysKey* key = nullptr;
    ASSERT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"a\\b\\c", SYS_KEY_READ, &key), SYS_REG_SUCCESS);
    EXPECT_EQ(GetText(key, u"v"), u"two");
    SysRegCloseKey(key);
    // This key first came into being as a parent of the one above and later got its own section in
    // another spelling; both must lead to the same key.
    ASSERT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"A\\B", SYS_KEY_READ, &key), SYS_REG_SUCCESS);
    EXPECT_EQ(GetText(key, u"w"), u"\u00e9\t");
    SysRegCloseKey(key);
    EXPECT_EQ(GetText(SYS_HKEY_CURRENT_USER, u"root2"), u"r");
    uint32_t number = 0, bytes = 4, type;
    EXPECT_EQ(SysRegQueryValueEx(SYS_HKEY_CURRENT_USER, u"TOP", &type, &number, &bytes), SYS_REG_SUCCESS);
    // The file has hexadecimal 2A, which is 2 * 16 + 10 = 42.
    EXPECT_EQ(number, 42u);
    // Parents of a key named in the file exist.
    EXPECT_EQ(SysRegDeleteKey(SYS_HKEY_CURRENT_USER, u"A"), SYS_REG_ACCESS_DENIED);
}

// A file naming many distinct deep keys costs memory in proportion to its
// size, not to the sum of the keys' path lengths.
TEST_F(Registry, DeepKeysCostWhatTheFileCosts) {
    std::string file = "zavrenne registry 1\n";
    std::string deep;
    // Starts at 1 because the number put in front is the first name, which brings the path to
    // exactly SYS_REG_MAX_DEPTH.
    for (size_t i = 1; i < SYS_REG_MAX_DEPTH; ++i)
        deep += "\\\\k";
    for (int i = 0; i < 200; ++i)
        file += "[\"" + std::to_string(i) + deep + "\"]\n";
    file += "[\"x" + deep + "\\\\k\"]\n";   // one level too deep: the file ends here
    SysRegHive hive;
    // Parsing reports failure but leaves the valid prefix in the hive: 200 keys, with no part of
    // the rejected one added.
    EXPECT_FALSE(SysRegHiveParse(file.data(), file.size(), &hive));
    EXPECT_EQ(hive.root.subkeys.size(), 200u);
    std::string written = SysRegHiveWrite(hive);
    // The source is larger by just its rejected last line, so the writer has no room to give the
    // implied parents lines of their own.
    EXPECT_LT(written.size(), file.size());
    SysRegHive again;
    EXPECT_TRUE(SysRegHiveParse(written.data(), written.size(), &again));
    EXPECT_TRUE(again == hive);
}

TEST_F(Registry, WritersInThreadsAndProcessesLoseNothing) {
    constexpr int PER_WRITER = 25;
    // Opens its own handle, so the threads and the child share nothing but the hive. Names run
    // from A to Y after the prefix; with more than 32 per writer they would reach lowercase
    // letters and clash, since case is ignored.
    auto writer = [](char16_t prefix) {
        SysKey* key = nullptr;
        if (SysRegCreateKeyEx(SYS_HKEY_CURRENT_USER, u"Shared", SYS_KEY_ALL_ACCESS, &key, nullptr) != 0)
            return false;
        bool ok = true;
        for (int i = 0; i < PER_WRITER; ++i) {
            std::u16string name = std::u16string(1, prefix) + char16_t(u'A' + i);
            ok = ok && SetNumber(key, name.c_str(), uint32_t(i)) == SYS_REG_SUCCESS;
        }
        SysRegCloseKey(key);
        return ok;
    };
    // Forks before the threads start, because a child gets a copy of memory but just the forking
    // thread, and a lock held by another would stay locked in it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The result travels in the exit code, as a failed check in the child would not reach the
    // parent. Using _exit keeps the child from running the test program's own cleanup and exit
    // handlers.
    if (child == 0)
        _exit(writer(u'p') ? 0 : 1);
    bool a = false, b = false;
    std::thread first([&] { a = writer(u'a'); });
    std::thread second([&] { b = writer(u'b'); });
    first.join();
    second.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(a && b);

    SysKey* key = nullptr;
    ASSERT_EQ(SysRegOpenKeyEx(SYS_HKEY_CURRENT_USER, u"Shared", SYS_KEY_READ, &key), SYS_REG_SUCCESS);
    for (char16_t prefix : {u'a', u'b', u'p'}) {
        for (int i = 0; i < PER_WRITER; ++i) {
            std::u16string name = std::u16string(1, prefix) + char16_t(u'A' + i);
            // Starts at 99, outside the 0 to 24 that were written, so a query that succeeds
            // without filling the number is caught. A save made from a stale copy of the hive
            // would drop another writer's values and fail the query itself.
            uint32_t number = 99, bytes = 4, type;
            ASSERT_EQ(SysRegQueryValueEx(key, name.c_str(), &type, &number, &bytes), SYS_REG_SUCCESS);
            EXPECT_EQ(number, uint32_t(i));
        }
    }
    SysRegCloseKey(key);
}

}  // namespace
