/*
 * Runs the registry wrappers against hive files in a temporary folder. The tests cover the choice
 * between the machine's and the user's key, text and number values, failures that stay silent, and
 * arguments that assert. Each value is written and read through the wrappers themselves, so a
 * check covers both directions at once.
 */
#include "base/os/osreg.h"

#include "testing/zv_test.h"

#include <string>

namespace {

// Points both hives at the test's own folder and drops that setting afterwards, because it belongs
// to the process and would otherwise reach later tests.
class OsRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        std::string root = ZvTestTempDir();
        SysRegSetHiveFolders((root + "/user").c_str(), (root + "/machine").c_str());
    }
    void TearDown() override { SysRegSetHiveFolders(nullptr, nullptr); }

    // The buffer starts full of '#', so a read that fails to empty or terminate it shows up in the
    // result. The returned string ends at the first zero, whatever follows it in the buffer.
    static std::u16string ReadString(SysKey* key, const char16_t* name, uint32_t chars = 64) {
        std::u16string dest(chars, u'#');
        OsRegReadString(key, name, chars, dest.data());
        return dest.c_str();
    }
};

// Walks through three states in order: neither key, the user's key alone, then both. Each step
// relies on what the earlier ones left in the hives.
TEST_F(OsRegistry, GetStringPrefersTheMachineKeyAndFallsBackToTheUsers) {
    // Starts with text, so that the empty result below must have been written by the call.
    char16_t dest[64] = u"junk";
    OsRegGetString(u"Zavrenne", u"Path", dest, 64);
    EXPECT_EQ(std::u16string(dest), u"") << "neither key exists";

    SysKey* user = OsRegCreateKey(SYS_HKEY_CURRENT_USER, u"Software\\Zavrenne", SYS_KEY_ALL_ACCESS);
    ASSERT_NE(user, nullptr);
    OsRegWriteString(user, u"Path", u"user path");
    OsRegGetString(u"Zavrenne", u"Path", dest, 64);
    EXPECT_EQ(std::u16string(dest), u"user path") << "the machine key is missing";

    SysKey* machine = OsRegCreateKey(SYS_HKEY_LOCAL_MACHINE, u"Software\\Zavrenne", SYS_KEY_ALL_ACCESS);
    ASSERT_NE(machine, nullptr);
    OsRegGetString(u"Zavrenne", u"Path", dest, 64);
    EXPECT_EQ(std::u16string(dest), u"") << "the machine key exists: its missing value is the answer";
    OsRegWriteString(machine, u"Path", u"machine path");
    OsRegGetString(u"Zavrenne", u"Path", dest, 64);
    EXPECT_EQ(std::u16string(dest), u"machine path");
    // Five units hold four characters and the terminator, so "machine path" is cut to "mach".
    OsRegGetString(u"Zavrenne", u"Path", dest, 5);
    EXPECT_EQ(std::u16string(dest), u"mach");
    OsRegCloseKey(machine);
    OsRegCloseKey(user);
}

TEST_F(OsRegistry, ValueTypes) {
    SysKey* key = OsRegCreateKey(SYS_HKEY_CURRENT_USER, u"Software\\Types\\Deep", SYS_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    OsRegWriteString(key, u"Text", u"Grüße");
    OsRegWriteDword(key, u"Number", 0xFEEDF00D);
    // A null name means the key's default value; the empty name further down reads the same one.
    OsRegWriteString(key, nullptr, u"default");
    OsRegWriteString(key, u"Empty", u"");

    EXPECT_EQ(ReadString(key, u"Text"), u"Grüße");
    EXPECT_EQ(ReadString(key, u"Text", 3), u"Gr");
    // With room for one unit only the terminator fits.
    EXPECT_EQ(ReadString(key, u"Text", 1), u"");
    EXPECT_EQ(ReadString(key, nullptr), u"default");
    EXPECT_EQ(ReadString(key, u""), u"default");
    EXPECT_EQ(ReadString(key, u"Empty"), u"");
    EXPECT_EQ(ReadString(key, u"Number"), u"") << "a number is no text";
    EXPECT_EQ(ReadString(key, u"Missing"), u"");
    EXPECT_EQ(ReadString(key, u"TEXT"), u"Grüße") << "names ignore the case of A-Z";

    // Set to 7 before the reads, so that a failed one must be seen to write 0 rather than leave
    // the variable alone.
    uint32_t result = 7;
    EXPECT_TRUE(OsRegReadDword(key, u"Number", &result));
    EXPECT_EQ(result, 0xFEEDF00Du);
    result = 7;
    EXPECT_FALSE(OsRegReadDword(key, u"Text", &result)) << "text is no number";
    EXPECT_EQ(result, 0u);
    result = 7;
    EXPECT_FALSE(OsRegReadDword(key, u"Missing", &result));
    EXPECT_EQ(result, 0u);

    OsRegDeleteValue(key, u"Text");
    EXPECT_EQ(ReadString(key, u"Text"), u"");
    OsRegCloseKey(key);

    // What was written is in the hive file: a new open reads it back.
    SysKey* again = OsRegOpenKey(SYS_HKEY_CURRENT_USER, u"Software\\Types\\Deep", SYS_KEY_READ);
    // The first key is closed by now, so the number cannot come from its open handle.
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(OsRegReadDword(again, u"Number", &result));
    EXPECT_EQ(result, 0xFEEDF00Du);
    OsRegCloseKey(again);
}

// Registry failures are silent: reads give empty text or 0, and writes and
// deletes that cannot happen do nothing.
TEST_F(OsRegistry, FailuresAreSilent) {
    EXPECT_EQ(OsRegOpenKey(SYS_HKEY_CURRENT_USER, u"Software\\Missing", SYS_KEY_READ), nullptr);
    // Creating with an empty name opens the key given, as a new handle that has to be closed like
    // others.
    SysKey* self = OsRegCreateKey(SYS_HKEY_CURRENT_USER, u"", SYS_KEY_ALL_ACCESS);
    EXPECT_NE(self, nullptr) << "the empty name is the key itself";
    OsRegCloseKey(self);

    // A null key.
    EXPECT_EQ(ReadString(nullptr, u"Any"), u"");
    uint32_t result = 7;
    EXPECT_FALSE(OsRegReadDword(nullptr, u"Any", &result));
    EXPECT_EQ(result, 0u);
    OsRegWriteString(nullptr, u"Any", u"x");
    OsRegWriteDword(nullptr, u"Any", 1);
    OsRegDeleteValue(nullptr, u"Any");
    OsRegDeleteKey(nullptr, u"Any");
    OsRegCloseKey(nullptr);

    // Writes through a key opened to read are refused, without a word.
    SysKey* made = OsRegCreateKey(SYS_HKEY_CURRENT_USER, u"Software\\ReadOnly", SYS_KEY_ALL_ACCESS);
    OsRegWriteDword(made, u"Kept", 1);
    OsRegCloseKey(made);
    SysKey* readOnly = OsRegOpenKey(SYS_HKEY_CURRENT_USER, u"Software\\ReadOnly", SYS_KEY_READ);
    ASSERT_NE(readOnly, nullptr);
    OsRegWriteDword(readOnly, u"Kept", 2);
    OsRegWriteString(readOnly, u"New", u"x");
    OsRegDeleteValue(readOnly, u"Kept");
    // The value 1 proves two refusals: the write of 2 did not replace it and the delete did not
    // remove it.
    EXPECT_TRUE(OsRegReadDword(readOnly, u"Kept", &result));
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(ReadString(readOnly, u"New"), u"");
    OsRegCloseKey(readOnly);

    // A key with subkeys is not deleted; without them it is.
    OsRegCloseKey(OsRegCreateKey(SYS_HKEY_CURRENT_USER, u"Software\\Parent\\Child", SYS_KEY_ALL_ACCESS));
    // Creating the child also made the parent, which now has a subkey, so this delete is refused
    // and the open below still succeeds.
    OsRegDeleteKey(SYS_HKEY_CURRENT_USER, u"Software\\Parent");
    SysKey* parent = OsRegOpenKey(SYS_HKEY_CURRENT_USER, u"Software\\Parent", SYS_KEY_READ);
    EXPECT_NE(parent, nullptr);
    OsRegCloseKey(parent);
    // The child has to go first; only then can the parent be deleted.
    OsRegDeleteKey(SYS_HKEY_CURRENT_USER, u"Software\\Parent\\Child");
    OsRegDeleteKey(SYS_HKEY_CURRENT_USER, u"Software\\Parent");
    EXPECT_EQ(OsRegOpenKey(SYS_HKEY_CURRENT_USER, u"Software\\Parent", SYS_KEY_READ), nullptr);
}

// Each call breaks one precondition, and the quoted word is the argument at fault. Opening needs a
// key, while the read and write calls pass a null key, which is allowed there, to show that their
// other arguments are checked before it.
TEST_F(OsRegistry, ArgumentsTheCallerMustGive) {
    char16_t dest[4];
    uint32_t result;
    EXPECT_ASSERT(OsRegOpenKey(nullptr, u"x", SYS_KEY_READ), "key");
    EXPECT_ASSERT(OsRegCreateKey(SYS_HKEY_CURRENT_USER, nullptr, SYS_KEY_READ), "keyName");
    EXPECT_ASSERT(OsRegReadString(nullptr, u"x", 4, nullptr), "dest");
    EXPECT_ASSERT(OsRegReadString(nullptr, u"x", 0, dest), "chars");
    EXPECT_ASSERT(OsRegReadDword(nullptr, u"x", nullptr), "result");
    EXPECT_ASSERT(OsRegWriteString(nullptr, u"x", nullptr), "string");
    EXPECT_ASSERT(OsRegGetString(nullptr, u"x", dest, 4), "programName");
    EXPECT_ASSERT(OsRegGetString(u"p", nullptr, dest, 4), "valueName");
    (void)result;
}

}  // namespace
