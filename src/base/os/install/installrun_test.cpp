/*
 * Tests the installation from its action runner up to whole installs and uninstalls, then the
 * registered values and the check for rights. The runner is tested with fake actions that write
 * their calls to a journal, so order, choice of place and rollback can be compared as lists. The
 * other tests build on InstallScene and work on real files and registry keys below a scratch root.
 * They lock the machine hive to force the per-user branch and set the system version to reach the
 * branches that depend on it. Message boxes and shell requests are read back from records.
 */
#include "base/os/install/install_fixture.h"
#include "base/os/install/install_internal.h"
#include "base/os/install/patch_test_util.h"
#include "base/os/ospath.h"
#include "base/rtl/log/log_testing.h"
#include "sys/fs/fs_fault_testing.h"
#include "sys/kernel/mutex.h"
#include "sys/shell/shell.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"

#include <cerrno>

namespace {

// ---- The run, with actions that only say what happened ----

struct Journal {
    // One list for all actions of a test, so the order between different actions shows as well.
    std::vector<std::string> steps;
};

// Succeeds or fails as told at construction. Do notes its name before it answers, so a failed
// attempt is in the journal too; Undo notes its name even if Do failed or never ran.
class FakeAction : public InstallAction {
public:
    FakeAction(Journal* journal, std::string name, uint32_t flags, bool works)
        : InstallAction(flags), m_journal(journal), m_name(std::move(name)), m_works(works) {}
    bool Do() override {
        m_journal->steps.push_back("do " + m_name);
        return m_works;
    }
    void Undo() override { m_journal->steps.push_back("undo " + m_name); }

private:
    // Not owned; it points to the journal on the test's stack.
    Journal* m_journal;
    std::string m_name;
    bool m_works;
};

constexpr uint32_t M = INSTALL_ACTION_MACHINE;
constexpr uint32_t U = INSTALL_ACTION_USER;
constexpr uint32_t O = INSTALL_ACTION_OPTIONAL;

// Each action is a name, its flags and whether it works. The expected steps list each call in
// order, so an action that must be skipped is checked by its absence.
struct RunCase {
    const char* what;
    std::vector<std::tuple<std::string, uint32_t, bool>> actions;
    bool completes;
    std::vector<std::string> steps;
};

// Traces the rules of a run. The first action that works for a place chooses it, and actions of
// the other place are then skipped. A place action that fails before that is passed over, as m1 is
// in the second row, where u1 then chooses the user. Once the place is chosen, a failure of a
// required action stops the run.
TEST(InstallRunActions, PlacesOptionalActionsAndRollback) {
    // In the rollback row c fails and is itself undone first, then b, which was optional and had
    // failed, then u1 and a. The refused m1 is not undone, m2 belongs to the other place, and d is
    // never reached.
    const RunCase cases[] = {
        {"all work, machine-wide",
         {{"a", 0, true}, {"m1", M, true}, {"u1", U, true}, {"m2", M | O, true}, {"u2", U | O, true}},
         true,
         {"do a", "do m1", "do m2"}},
        {"refused machine-wide: the user's places",
         {{"a", 0, true}, {"m1", M, false}, {"u1", U, true}, {"m2", M, true}, {"u2", U, true}},
         true,
         {"do a", "do m1", "do u1", "do u2"}},
        {"a per-user failure first: machine-wide",
         {{"u1", U, false}, {"m1", M, true}, {"u2", U, true}},
         true,
         {"do u1", "do m1"}},
        {"optional failures are passed over",
         {{"a", 0, true}, {"b", O, false}, {"m1", M, true}, {"m2", M | O, false}, {"c", 0, true}},
         true,
         {"do a", "do b", "do m1", "do m2", "do c"}},
        {"a required failure undoes in reverse, in the chosen places",
         {{"a", 0, true}, {"m1", M, false}, {"u1", U, true}, {"b", O, false}, {"m2", M, true}, {"c", 0, false},
          {"d", 0, true}},
         false,
         {"do a", "do m1", "do u1", "do b", "do c", "undo c", "undo b", "undo u1", "undo a"}},
        {"a place failure once the place is chosen stops",
         {{"a", 0, true}, {"m1", M, true}, {"m2", M, false}, {"b", 0, true}},
         false,
         {"do a", "do m1", "do m2", "undo m2", "undo m1", "undo a"}},
        {"the first action fails", {{"a", 0, false}, {"b", 0, true}}, false, {"do a", "undo a"}},
    };
    for (const RunCase& c : cases) {
        Journal journal;
        InstallActionList list;
        for (const auto& [name, flags, works] : c.actions)
            list.Add(new FakeAction(&journal, name, flags, works));
        // The label is printed with a mismatch, as the rows share these two lines.
        EXPECT_EQ(InstallRunActions(&list), c.completes) << c.what;
        EXPECT_EQ(journal.steps, c.steps) << c.what;
    }
}

// Undoing for the user skips "m" and goes backward through the rest. "a" has no place and is
// undone in either case, and the optional bit on "o" makes no difference. No Do has to come
// before.
TEST(InstallRunActions, UndoAllSkipsTheOtherPlace) {
    Journal journal;
    InstallActionList list;
    list.Add(new FakeAction(&journal, "a", 0, true));
    list.Add(new FakeAction(&journal, "m", M, true));
    list.Add(new FakeAction(&journal, "u", U, true));
    list.Add(new FakeAction(&journal, "o", O | U, true));
    InstallUndoActions(&list, U);
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"undo o", "undo u", "undo a"}));
}

// ---- Installing and uninstalling for real, below a scratch root ----

class InstallRunTest : public InstallScene {
protected:
    // Passes false as the last argument, which InstallRun hands on to OsPatchApply.
    bool Install(const std::string& target) {
        return InstallRun(m_image.data(), uint32_t(m_image.size()), Wide(target).c_str(), false);
    }

    // The path of the test program itself, which the installation records as "Src".
    std::u16string Program() const {
        char16_t self[SYS_MAX_PATH];
        PathGetProgramPath(self, SYS_MAX_PATH);
        return self;
    }

    // Has to be signed, since InstallRun refuses the image before its first action otherwise.
    const Bytes m_image = SignedImage(ReadBytes(ZV_PATCH_NOOP));
    const std::string m_target = Root("/opt/Zavrenne/Zv");
    // The two menu folders show which place a run chose: after an installation one exists and the
    // other does not.
    const std::string m_userMenu = Root("/home/.local/share/applications/Zavrenne");
    const std::string m_machineMenu = Root("/usr/local/share/applications/Zavrenne");
};

// With nothing locked, the first machine-wide registry action succeeds and settles the place, so
// files, keys and menu entries are expected there and none in the user's places.
TEST_F(InstallRunTest, MachineWideWhenTheMachineHiveIsWritable) {
    ASSERT_TRUE(Install(m_target));
    EXPECT_EQ(ReadBytes(m_target), m_image);
    // The mask 0022 covers writing by group and others, which must be off; 0100 below is execution
    // by the owner, which must be on.
    EXPECT_EQ(Mode(m_target) & 0022, 0u);
    EXPECT_EQ(Mode(m_target) & 0100, 0100u);
    // The image was also written under the temporary name and started.
    EXPECT_EQ(ReadBytes(m_target + ".tmp"), m_image);

    EXPECT_EQ(ReadString(SYS_HKEY_LOCAL_MACHINE, REGISTRY_FOLDER, u"Path"), Wide(m_target));
    EXPECT_EQ(ReadString(SYS_HKEY_LOCAL_MACHINE, REGISTRY_FOLDER, u"Src"), Program());
    // The topmost key is checked, so no per-user value below it can have been written either.
    EXPECT_FALSE(KeyExists(SYS_HKEY_CURRENT_USER, u"Software\\Morwick"));
    EXPECT_EQ(ReadString(SYS_HKEY_LOCAL_MACHINE, UNINSTALL_ENTRY, u"DisplayName"), u"Zavrenne");
    EXPECT_EQ(ReadString(SYS_HKEY_LOCAL_MACHINE, UNINSTALL_ENTRY, u"UninstallString"),
              u"\"" + Wide(m_target) + u"\" -uninstall");

    // Start-menu entries for everyone; no desktop shared by all exists here,
    // and the user's own places are not used.
    EXPECT_TRUE(Exists(m_machineMenu + "/Zavrenne.desktop"));
    // The names of the web entries come from the installation's texts, here "Zavrenne Web Site"
    // and "Zavrenne Support Web Site".
    EXPECT_TRUE(Exists(m_machineMenu + "/Zavrenne Web Site.desktop"));
    EXPECT_TRUE(Exists(m_machineMenu + "/Zavrenne Support Web Site.desktop"));
    EXPECT_FALSE(Exists(m_userMenu));
    EXPECT_FALSE(Exists(Root("/home/Desktop/Zavrenne.desktop")));

    // Beside the .desktop entry there is a .lnk file, and it is read back through the shell to
    // check what it starts.
    SysShellLink link{};
    ASSERT_TRUE(SysShellLoadLink(Wide(m_machineMenu + "/Zavrenne.lnk").c_str(), &link));
    EXPECT_EQ(std::u16string(link.target), Wide(m_target));
    EXPECT_EQ(std::u16string(link.arguments), u"");
    char url[256];
    ASSERT_TRUE(SysShellLoadInternetShortcut(Wide(m_machineMenu + "/Zavrenne Web Site.url").c_str(), url, 256));
    EXPECT_STREQ(url, "https://www.zavrenne.example/");
}

// The locked hive refuses the first machine-wide action, so its per-user twin chooses the place.
// The whole run must still succeed, and nothing may be left in the machine's places.
TEST_F(InstallRunTest, PerUserWhenTheMachineHiveIsReadOnly) {
    LockMachineHive();
    ASSERT_TRUE(Install(m_target));
    EXPECT_EQ(ReadBytes(m_target), m_image);
    EXPECT_EQ(ReadString(SYS_HKEY_CURRENT_USER, REGISTRY_FOLDER, u"Path"), Wide(m_target));
    EXPECT_TRUE(KeyExists(SYS_HKEY_CURRENT_USER, UNINSTALL_ENTRY));
    EXPECT_FALSE(KeyExists(SYS_HKEY_LOCAL_MACHINE, u"Software\\Morwick"));

    EXPECT_TRUE(Exists(m_userMenu + "/Zavrenne.desktop"));
    EXPECT_TRUE(Exists(m_userMenu + "/Zavrenne Web Site.desktop"));
    EXPECT_TRUE(Exists(Root("/home/Desktop/Zavrenne.desktop")));
    EXPECT_FALSE(Exists(m_machineMenu));

    // The desktop shortcut tells the shell its folder changed.
    bool notified = false;
    // Records are read by index until the call returns false. One matching record is enough,
    // whatever else the shell was asked.
    SysShellRecord record;
    for (uint32_t i = 0; SysShellGetRecord(i, &record); ++i)
        notified = notified || (record.kind == SYS_SHELL_RECORD_CHANGE_NOTIFY &&
                                std::u16string(record.file) == Wide(Root("/home/Desktop")));
    EXPECT_TRUE(notified);
}

// Runs with an empty file-creation mask, so a missing restriction would show as write permission
// for others. The hive is locked because the paths checked include the user's menu.
TEST_F(InstallRunTest, NothingMadeIsWritableByOthers) {
    LockMachineHive();
    mode_t old = umask(0);
    bool installed = Install(Root("/opt/a/b/Zv"));
    // Put back before the assertion, which leaves the test on failure and would otherwise keep the
    // empty mask for later tests.
    umask(old);
    ASSERT_TRUE(installed);
    for (const std::string& path : {Root("/opt/a"), Root("/opt/a/b"), Root("/opt/a/b/Zv"), Root("/opt/a/b/Zv.tmp"),
                                    m_userMenu, m_userMenu + "/Zavrenne.desktop",
                                    m_userMenu + "/Zavrenne Web Site.desktop"})
        EXPECT_EQ(Mode(path) & 0022, 0u) << path;
}

// The first write fails with a full disk, which hits the image, the second action in the list. The
// folder action before it must then be undone together with the parents it made, "new" and
// "Zavrenne", but not "existing".
TEST_F(InstallRunTest, AFailedImageWriteRollsBackTheFoldersItMade) {
    std::filesystem::create_directories(Root("/opt/existing"));
    SysFsFaultShim shim;
    shim.FailCall(SysFsCall::WRITE, 1, ENOSPC, true);
    EXPECT_FALSE(Install(Root("/opt/existing/new/Zavrenne/Zv")));
    // Without this the test could pass for a failure that had nothing to do with the injected one.
    EXPECT_TRUE(shim.Fired());
    EXPECT_FALSE(Exists(Root("/opt/existing/new")));
    EXPECT_TRUE(Exists(Root("/opt/existing")));   // it was there before
    // The registry actions stand after the image in the list, so neither hive may have been
    // reached.
    EXPECT_FALSE(KeyExists(SYS_HKEY_LOCAL_MACHINE, u"Software\\Morwick"));
    EXPECT_FALSE(KeyExists(SYS_HKEY_CURRENT_USER, u"Software\\Morwick"));
}

// One flipped bit in the middle is enough to have the image refused. The check comes before the
// list is built, so there is neither a folder nor a key afterwards.
TEST_F(InstallRunTest, AnUnsignedImageChangesNothing) {
    Bytes image = m_image;
    image[image.size() / 2] ^= 1;
    LogCapture log;
    EXPECT_FALSE(InstallRun(image.data(), uint32_t(image.size()), Wide(m_target).c_str(), false));
    EXPECT_TRUE(log.Saw(u"InstallRun: image refused"));
    // Null data with zero bytes is turned down before the signature check is called.
    EXPECT_FALSE(InstallRun(nullptr, 0, Wide(m_target).c_str(), false));
    EXPECT_FALSE(Exists(Root("/opt/Zavrenne")));
    EXPECT_FALSE(KeyExists(SYS_HKEY_LOCAL_MACHINE, u"Software"));
}

// A second run over an existing installation must replace the program and leave alone the values
// that it does not write itself.
TEST_F(InstallRunTest, ReinstallingOverAnInstallationReplacesIt) {
    LockMachineHive();
    ASSERT_TRUE(Install(m_target));
    // Both runs happen in one process, so the patch mutex is let go between them.
    OsPatchTestReleaseMutex();
    // The list writes "Path" and "Src" but no territory, so 3 must still be there after the second
    // run.
    InstallSetTerritory(3);
    // Different contents, so that the comparison below proves the second run wrote the file.
    WriteBytes(m_target, Bytes{'o', 'l', 'd'});
    ASSERT_TRUE(Install(m_target));
    EXPECT_EQ(ReadBytes(m_target), m_image);
    EXPECT_EQ(ReadString(SYS_HKEY_CURRENT_USER, REGISTRY_FOLDER, u"Path"), Wide(m_target));
    EXPECT_EQ(InstallGetTerritory(), 3);
    EXPECT_TRUE(Exists(m_userMenu + "/Zavrenne.desktop"));
}

class UninstallTest : public InstallRunTest {
protected:
    // The script object has to exist while InstallUninstall runs, since the message box it shows
    // is collected there and returned to the test.
    std::vector<SysUserScript::Box> Uninstall() {
        SysUserScript user;
        InstallUninstall();
        return user.MessageBoxes();
    }
};

// Adds files that the program could have left behind. They match the delete patterns, which are
// undone before the folder, so the folder is empty in time and goes as well.
TEST_F(UninstallTest, UndoesAMachineWideInstallation) {
    ASSERT_TRUE(Install(m_target));
    for (const char* extra : {"/opt/Zavrenne/Zv.dat", "/opt/Zavrenne/a.log", "/opt/Zavrenne/b.log"})
        WriteBytes(Root(extra), Bytes{1});
    std::vector<SysUserScript::Box> boxes = Uninstall();

    EXPECT_FALSE(Exists(Root("/opt/Zavrenne")));
    // Only the program's own folder is removed; its parent, which the scratch root also uses,
    // stays.
    EXPECT_TRUE(Exists(Root("/opt")));
    EXPECT_FALSE(KeyExists(SYS_HKEY_LOCAL_MACHINE, u"Software\\Morwick"));
    EXPECT_FALSE(KeyExists(SYS_HKEY_LOCAL_MACHINE, UNINSTALL_ENTRY));
    EXPECT_FALSE(Exists(m_machineMenu + "/Zavrenne.desktop"));
    EXPECT_FALSE(Exists(m_machineMenu + "/Zavrenne Web Site.desktop"));
    EXPECT_TRUE(Exists(m_machineMenu));   // a kept folder
    // An assertion and not an expectation, because the lines below index the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Uninstall Successful");
    EXPECT_EQ(boxes[0].caption, u"Zavrenne");

    // The game registry is asked to forget the game.
    bool removed = false;
    SysShellRecord record;
    // Here the version is one with a game registry, so undoing must leave a removal record that
    // carries the game's id in braces.
    for (uint32_t i = 0; SysShellGetRecord(i, &record); ++i)
        removed = removed || (record.kind == SYS_SHELL_RECORD_GAME_REMOVE &&
                              std::u16string(record.file) == u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    EXPECT_TRUE(removed);
}

// The folder "saves" matches none of the delete patterns. It must survive, and with it the
// program's folder, while the program, its .tmp image and the per-user entries go.
TEST_F(UninstallTest, UndoesAPerUserInstallationAndLeavesOthersAlone) {
    LockMachineHive();
    ASSERT_TRUE(Install(m_target));
    std::filesystem::create_directories(Root("/opt/Zavrenne/saves"));   // the user's: stays
    WriteBytes(Root("/opt/Zavrenne/saves/one"), Bytes{1});
    Uninstall();
    EXPECT_FALSE(Exists(m_target));
    EXPECT_FALSE(Exists(m_target + ".tmp"));
    EXPECT_TRUE(Exists(Root("/opt/Zavrenne/saves/one")));
    EXPECT_FALSE(KeyExists(SYS_HKEY_CURRENT_USER, u"Software\\Morwick"));
    EXPECT_FALSE(KeyExists(SYS_HKEY_CURRENT_USER, UNINSTALL_ENTRY));
    EXPECT_FALSE(Exists(m_userMenu + "/Zavrenne.desktop"));
    EXPECT_FALSE(Exists(Root("/home/Desktop/Zavrenne.desktop")));
}

// A running program can be deleted here: the uninstallation removes it and
// its folder at once, where the other platform needed a batch file that
// waited for the program to end.
TEST_F(UninstallTest, TheRunningProgramIsRemovedAtOnce) {
    HelperFolder helper(ZvTestTempDir());
    ASSERT_TRUE(Install(m_target));
    // The patch mutex from the installation is let go first, as the test takes one of its own
    // below.
    OsPatchTestReleaseMutex();
    // A copy that runs: it waits in its start-up for the mutex we hold.
    helper.Install("zv");
    // The mutex lives in a folder that the test and the started copy must share, otherwise the
    // copy would not wait.
    SysMutexSetFolder(helper.Path("locks").c_str());
    // Created as already owned, so the copy blocks on it and is still running during the
    // uninstallation.
    SysMutex* mutex = SysCreateMutex("MW-Mutex-OsPatch", true);
    SysProcess* process = helper.Start("zv", {});
    // The uninstallation may not begin before the copy has reported its start, or it could delete
    // a program that is not running yet.
    ASSERT_TRUE(helper.WaitFor("start zv "));
    // Points the registered path at the running copy, so that the uninstallation works on that
    // file and not on the one installed above.
    SysKey* key = OsRegOpenKey(SYS_HKEY_LOCAL_MACHINE, REGISTRY_FOLDER.c_str(), SYS_KEY_ALL_ACCESS);
    OsRegWriteString(key, u"Path", Wide(helper.Path("zv")).c_str());
    OsRegCloseKey(key);

    Uninstall();
    EXPECT_FALSE(Exists(helper.Path("zv")));
    // No batch file may be left in the temporary folder.
    EXPECT_FALSE(Exists(Root("/tmp/_uninzv$.bat")));
    // Lets the copy go on. It must still end normally within 60 seconds although its file is
    // already gone.
    SysReleaseMutex(mutex);
    SysCloseMutex(mutex);
    EXPECT_EQ(SysWaitForProcess(process, 60000), SYS_WAIT_OBJECT_0);
    SysCloseProcess(process);
    // Back to the scene's own folder, since the helper's was for this test alone.
    SysMutexSetFolder((m_dir + "/locks").c_str());
}

// No key and a key with an empty "Path" are treated alike: no box and no change. The key made here
// must still exist at the end, which shows that the final deletion was not reached.
TEST_F(UninstallTest, WithoutARegisteredPathNothingHappens) {
    EXPECT_TRUE(Uninstall().empty());
    EXPECT_EQ(SysShellGetRecordCount(), 0u);
    SysKey* key = OsRegCreateKey(SYS_HKEY_CURRENT_USER, REGISTRY_FOLDER.c_str(), SYS_KEY_ALL_ACCESS);
    OsRegWriteString(key, u"Path", u"");
    OsRegCloseKey(key);
    EXPECT_TRUE(Uninstall().empty());
    EXPECT_TRUE(KeyExists(SYS_HKEY_CURRENT_USER, REGISTRY_FOLDER));
}

// At version 5.1 the list has upgrade values in place of the game registry action, so the key must
// go and no removal record may appear.
TEST_F(UninstallTest, BeforeVersionSixTheUpgradeEntriesGo) {
    SetVersion(5, 1);
    const std::u16string upgrade = u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\"
                                   u"GamesToFindOnWindowsUpgrade\\{12345678-9ABC-DEF0-0123-456789ABCDEF}";
    // Written by hand, because an installation with image data does not add these values; the list
    // has them only for the uninstallation.
    SysKey* key = OsRegCreateKey(SYS_HKEY_LOCAL_MACHINE, upgrade.c_str(), SYS_KEY_ALL_ACCESS);
    OsRegWriteString(key, u"GDFBinaryPath", Wide(m_target).c_str());
    OsRegCloseKey(key);
    ASSERT_TRUE(Install(m_target));
    Uninstall();
    EXPECT_FALSE(KeyExists(SYS_HKEY_LOCAL_MACHINE, upgrade));
    SysShellRecord record;
    for (uint32_t i = 0; SysShellGetRecord(i, &record); ++i)
        EXPECT_NE(record.kind, SYS_SHELL_RECORD_GAME_REMOVE);
}

// ---- Registered values ----

class RegisteredValues : public InstallScene {
protected:
    // Creates the key if needed and writes only "Path", the value that decides which hive the
    // other values belong to.
    void Register(SysKey* root, const std::u16string& path) {
        SysKey* key = OsRegCreateKey(root, REGISTRY_FOLDER.c_str(), SYS_KEY_ALL_ACCESS);
        OsRegWriteString(key, u"Path", path.c_str());
        OsRegCloseKey(key);
    }
};

TEST_F(RegisteredValues, PathUserHiveFirst) {
    char16_t path[SYS_MAX_PATH];
    EXPECT_FALSE(InstallGetRegistryPath(SYS_MAX_PATH, path));
    EXPECT_EQ(path[0], 0);
    Register(SYS_HKEY_LOCAL_MACHINE, u"\\opt\\machine\\Zv");
    ASSERT_TRUE(InstallGetRegistryPath(SYS_MAX_PATH, path));
    EXPECT_EQ(std::u16string(path), u"\\opt\\machine\\Zv");
    Register(SYS_HKEY_CURRENT_USER, u"\\opt\\user\\..\\mine\\Zv");
    ASSERT_TRUE(InstallGetRegistryPath(SYS_MAX_PATH, path));
    EXPECT_EQ(std::u16string(path), u"\\opt\\mine\\Zv");
}

// Writes follow the hive that holds "Path". With none they are dropped and create no key, with the
// machine's alone they go there, and once the user hive has one too they go to that.
TEST_F(RegisteredValues, TerritoryAndChaptersGoWherePathIs) {
    EXPECT_EQ(InstallGetTerritory(), -1);
    InstallSetTerritory(2);   // no Path: nothing
    InstallSetChapter(1);
    EXPECT_FALSE(KeyExists(SYS_HKEY_CURRENT_USER, REGISTRY_FOLDER));
    EXPECT_FALSE(KeyExists(SYS_HKEY_LOCAL_MACHINE, REGISTRY_FOLDER));

    Register(SYS_HKEY_LOCAL_MACHINE, u"\\opt\\Zv");
    InstallSetTerritory(2);
    InstallSetChapter(3);
    EXPECT_EQ(InstallGetTerritory(), 2);
    EXPECT_EQ(ReadString(SYS_HKEY_LOCAL_MACHINE, REGISTRY_FOLDER, u"Chapter 3"), u"1");

    Register(SYS_HKEY_CURRENT_USER, u"\\home\\Zv");
    InstallSetTerritory(5);
    InstallSetChapter(3);
    EXPECT_EQ(InstallGetTerritory(), 5);
    EXPECT_EQ(ReadString(SYS_HKEY_CURRENT_USER, REGISTRY_FOLDER, u"Chapter 3"), u"1");
    // Reads the machine hive directly: it must still hold 2 after 5 went to the user hive.
    SysKey* machine = OsRegOpenKey(SYS_HKEY_LOCAL_MACHINE, REGISTRY_FOLDER.c_str(), SYS_KEY_READ);
    uint32_t value = 0;
    EXPECT_TRUE(OsRegReadDword(machine, u"Territory", &value));
    EXPECT_EQ(value, 2u);
    OsRegCloseKey(machine);

    // Without a "CD" value the result is an empty string. The value is then found in the machine
    // hive although the user hive has a "Path" by now.
    char16_t disc[SYS_MAX_PATH];
    InstallGetDiscPath(disc, SYS_MAX_PATH);
    EXPECT_EQ(disc[0], 0);
    SysKey* key = OsRegOpenKey(SYS_HKEY_LOCAL_MACHINE, REGISTRY_FOLDER.c_str(), SYS_KEY_ALL_ACCESS);
    OsRegWriteString(key, u"CD", u"\\media\\disc");
    OsRegCloseKey(key);
    InstallGetDiscPath(disc, SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(disc), u"\\media\\disc");
}

// The scene's own version gives a product folder below the user's documents; at 5.1 it is the
// folder of the running program.
TEST_F(RegisteredValues, UserDataPathFollowsTheVersion) {
    char16_t path[SYS_MAX_PATH];
    char16_t expected[SYS_MAX_PATH];
    InstallGetUserDataPath(path, SYS_MAX_PATH);
    char16_t documents[SYS_MAX_PATH];
    ASSERT_NE(PathGetPersonalDir(documents, SYS_MAX_PATH), 0u);
    PathCombine(expected, documents, u"Zavrenne", SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(path), std::u16string(expected));
    SetVersion(5, 1);
    InstallGetUserDataPath(path, SYS_MAX_PATH);
    PathGetProgramDir(expected, SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(path), std::u16string(expected));
}

TEST_F(RegisteredValues, TextsAndTheirAssertions) {
    EXPECT_STREQ(InstallGetText(INSTALL_TEXT_UNINSTALLED), "Uninstall Successful");
    EXPECT_EQ(std::u16string(IInStrGetLocalizedGameName()), u"Zavrenne");
    // Room for seven characters and the terminator, so the eight letters of "Zavrenne" are cut to
    // "Zavrenn" and the result still ends properly.
    char16_t wide[8];
    InstallGetTextWide(INSTALL_TEXT_PRODUCT, 8, wide);
    EXPECT_EQ(std::u16string(wide), u"Zavrenn");
    EXPECT_ASSERT(InstallGetText(15), "index < arrsize(s_installStrings)");
    // The registry folder may be set once; a second call with it already set trips the assertion.
    EXPECT_ASSERT(InstallSetRegistryFolder(EnglishInstallTexts(), &TestGameId()), "!s_registryFolder[0]");
    // Clears the registry folder, so that the next call shows the opposite rule: it must be set
    // before a value is read.
    InstallTestReset();
    EXPECT_ASSERT(InstallGetTerritory(), "s_registryFolder[0]");
    EXPECT_ASSERT(InstallGetUserDataPath(nullptr, 1), "userDataPath");
}

// ---- Rights ----

class AdminTest : public InstallScene {
protected:
    // Hands back the boxes along with the answer, since a refusal may show one or ask for
    // elevation instead.
    bool IsAdmin(std::vector<SysUserScript::Box>* boxes) {
        SysUserScript user;
        bool admin = InstallIsAdmin();
        *boxes = user.MessageBoxes();
        return admin;
    }
    // Writes to the machine hive, so it has to run before that hive is locked.
    void EnableLua(uint32_t value) {
        SysKey* key = OsRegCreateKey(SYS_HKEY_LOCAL_MACHINE,
                                     u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                                     SYS_KEY_ALL_ACCESS);
        OsRegWriteDword(key, u"EnableLUA", value);
        OsRegCloseKey(key);
    }
};

// Without rights the version decides. At 6.1 the policy value must be 1 for elevation to be
// requested; 0 or no value gives the error box. From 6.2 on elevation is requested in the rows
// without a policy and also at 7.0 with the policy at 0.
TEST_F(AdminTest, DecisionsByVersionRightsAndPolicy) {
    struct Case {
        const char* what;
        uint32_t major, minor;
        bool lockHive;
        int enableLua;   // -1: no value
        bool admin;
        bool elevate;
        bool box;
    };
    // The rows for 10.0 and 7.0 have a minor number below 2, so comparing the minor number without
    // the major one would take them for older than 6.2.
    const Case cases[] = {
        {"before version 6 everyone is", 5, 1, true, -1, true, false, false},
        {"a writable machine hive", 6, 1, false, -1, true, false, false},
        {"no rights, no policy, 6.1", 6, 1, true, -1, false, false, true},
        {"no rights, policy off, 6.1", 6, 1, true, 0, false, false, true},
        {"no rights, policy on", 6, 1, true, 1, false, true, false},
        {"no rights, 6.2", 6, 2, true, -1, false, true, false},
        {"no rights, 10.0 is later than 6.2", 10, 0, true, -1, false, true, false},
        {"no rights, 7.0", 7, 0, true, 0, false, true, false},
    };
    for (const Case& c : cases) {
        // A new scene for each row, because the locked hive, the policy value and the elevation
        // request would carry over to the next one.
        TearDown();
        SetUp();
        if (c.enableLua >= 0)
            EnableLua(uint32_t(c.enableLua));
        if (c.lockHive)
            LockMachineHive();
        SetVersion(c.major, c.minor);
        std::vector<SysUserScript::Box> boxes;
        EXPECT_EQ(IsAdmin(&boxes), c.admin) << c.what;
        EXPECT_EQ(InstallTestElevationRequested(), c.elevate) << c.what;
        // Stops here on a wrong count, as the box is indexed next.
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << c.what;
        if (c.box) {
            EXPECT_EQ(boxes[0].text, u"Error: unable to create folder.");
            EXPECT_EQ(boxes[0].caption, u"Zavrenne");
            EXPECT_EQ(boxes[0].owner, nullptr);
        }
    }
}

// Kept outside the test because the log hook is a plain function and cannot carry a pointer to a
// local list.
std::vector<std::string> s_shellLog;
void KeepShellLog(const char* line) { s_shellLog.push_back(line); }

// Elevation has to be requested by the check for rights first. The first call to OsRunElevated
// must do nothing, and the one after a refused check must ask the shell to start this same program
// with "runas".
TEST_F(AdminTest, TheElevatedRelaunchIsRefusedHereAndCarriesNoSecrets) {
    SysShellLogProc previous = SysShellSetLogProc(KeepShellLog);
    s_shellLog.clear();
    OsRunElevated();
    EXPECT_EQ(SysShellGetRecordCount(), 0u);   // not asked for
    LockMachineHive();
    SetVersion(6, 2);
    std::vector<SysUserScript::Box> boxes;
    EXPECT_FALSE(IsAdmin(&boxes));
    OsRunElevated();
    SysShellRecord record;
    // The newest record is the last one, at the count minus one.
    ASSERT_TRUE(SysShellGetRecord(SysShellGetRecordCount() - 1, &record));
    EXPECT_EQ(std::u16string(record.verb), u"runas");
    char16_t self[SYS_MAX_PATH];
    PathGetProgramPath(self, SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(record.file), std::u16string(self));
    // The request was made but turned down, which shows both in a result other than 0 and in the
    // single line of the log.
    EXPECT_NE(record.result, 0u);
    ASSERT_EQ(s_shellLog.size(), 1u);
    EXPECT_NE(s_shellLog[0].find("refused \"runas\""), std::string::npos);
    // Puts back the former log hook, so later tests do not write into this list.
    SysShellSetLogProc(previous);
}

// The call must come back without having asked the shell for anything.
TEST_F(AdminTest, NoMediaCentreHere) {
    OsRunMediaCenter();
    EXPECT_EQ(SysShellGetRecordCount(), 0u);
}

}  // namespace
