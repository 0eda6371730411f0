/*
 * Checks self-patching from its parts up to the whole chain of processes. The first tests call the
 * argument filter, OsPatch and OsPatchRun directly on files in a temporary folder. The later ones
 * install copies of a helper program in a HelperFolder, start them, and read the journal the
 * copies write to learn which process did what. Since the processes follow one another through the
 * patch mutex, a test that shares the copies' lock folder can hold them back, and one that does
 * not must wait for journal lines before it looks at the files.
 */
#include "base/os/install/install_testing.h"
#include "base/os/install/ospatch.h"
#include "base/os/install/osrelaunch.h"
#include "base/os/install/patch_test_util.h"
#include "base/rtl/log/log_testing.h"
#include "sys/fs/fs.h"
#include "sys/kernel/mutex.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// ---- The arguments a relaunch gets ----

TEST(OsRelaunch, SecretSwitchesAndTheirValuesAreLeftOut) {
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    // A value after a space takes two arguments away, while one joined by = or : or written
    // straight on takes one. So "-password", "hunter2", "-mute" leaves "-mute", and
    // "-passwordhunter2", "-fps", "30" leaves the last two. Case does not matter, and a word
    // without a switch sign stays.
    const Case cases[] = {
        {{"-mute", "-windowed"}, {"-mute", "-windowed"}},
        {{"-password", "hunter2", "-mute"}, {"-mute"}},
        {{"-password=hunter2", "-mute"}, {"-mute"}},
        {{"/PASSWORD:hunter2", "-mute"}, {"-mute"}},
        {{"-passwordhunter2", "-fps", "30"}, {"-fps", "30"}},
        {{"-mute", "-Password"}, {"-mute"}},                         // value would be next: none
        {{"-mutepassword", "hunter2", "-bmp"}, {"-bmp"}},            // booleans run together
        {{"-mute-password=hunter2"}, {}},
        {{"-character", "Someone", "-email", "a@b.c"}, {"-email", "a@b.c"}},
        {{"-character=Someone", "-password", "x y"}, {}},
        {{"-email=password@example.com", "-mute"}, {"-mute"}},       // when in doubt, left out
        {{"password", "-mute"}, {"password", "-mute"}},              // no switch: a word
        {{"@args.txt", "-image"}, {"@args.txt", "-image"}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv;
        for (const std::string& a : c.in)
            argv.push_back(a.c_str());
        std::vector<std::string> kept;
        // The list holds the arguments alone, with no program name in front, so the first entry is
        // filtered like the others.
        OsFilterRelaunchArguments(int(argv.size()), argv.data(), &kept);
        // The first input names the failing case, so a case needs at least one input.
        EXPECT_EQ(kept, c.out) << c.in[0];
    }
}

// ---- OsPatch ----

class OsPatchTest : public ::testing::Test {
protected:
    std::string m_dir = ZvTestTempDir();
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::u16string WidePath(const std::string& name) const { return Wide(Path(name)); }
};

TEST_F(OsPatchTest, WritesExactlyTheDataInPieces) {
    // With pieces of 65536 bytes this makes three full pieces (196608 bytes) and a last one of
    // 3392. The pattern repeats every 251 bytes, which does not divide the piece size, so a piece
    // written at the wrong offset would show.
    Bytes data(200000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i % 251);
    WriteBytes(Path("a"), Bytes(300000, 0xEE));   // longer: cut to the new size
    EXPECT_TRUE(OsPatch(WidePath("a").c_str(), data.data(), uint32_t(data.size()), 0));
    EXPECT_EQ(ReadBytes(Path("a")), data);

    // Null data is allowed with a count of 0: the write loop does not run, and setting the size to
    // 0 empties the file.
    EXPECT_TRUE(OsPatch(WidePath("a").c_str(), nullptr, 0, 0));
    EXPECT_TRUE(Exists(Path("a")));
    EXPECT_TRUE(ReadBytes(Path("a")).empty());

    EXPECT_TRUE(OsPatch(WidePath("new").c_str(), nullptr, 0, 0));   // made when missing
    EXPECT_TRUE(Exists(Path("new")));
}

TEST_F(OsPatchTest, ClearsReadOnlyAndLeavesNoOneElseWriting) {
    WriteBytes(Path("ro"), Bytes{1, 2, 3});
    // Without write permission even for the owner, the file can be opened for writing only after
    // OsPatch has cleared the read-only attribute.
    chmod(Path("ro").c_str(), 0444);
    const uint8_t data[] = {9};
    EXPECT_TRUE(OsPatch(WidePath("ro").c_str(), data, 1, 0));
    EXPECT_EQ(ReadBytes(Path("ro")), Bytes{9});

    // Whatever the creation mask, the program is the owner's to write and
    // everyone's to run.
    mode_t old = umask(0);
    EXPECT_TRUE(OsPatch(WidePath("open").c_str(), data, 1, 0));
    // The creation mask belongs to the whole process, so it is put back before anything else makes
    // files.
    umask(old);
    // 0022 are the write bits of group and others, 0111 the execute bits of all three classes.
    EXPECT_EQ(Mode(Path("open")) & 0022, 0u);
    EXPECT_EQ(Mode(Path("open")) & 0111, 0111u);
    EXPECT_EQ(Mode(Path("ro")) & 0022, 0u);
    EXPECT_EQ(Mode(Path("ro")) & 0700, 0700u);
}

TEST_F(OsPatchTest, AFileThatCannotBeOpenedIsMovedToTheFirstFreeNumber) {
    // A folder in the way cannot be opened as a file, but moves.
    std::filesystem::create_directories(Path("zv.tmp"));
    WriteBytes(Path("zv.000"), Bytes{7});   // deleted to make room
    const uint8_t data[] = {1, 2};
    // The first open fails on the folder. OsPatchMoveAside then deletes the old zv.000 and renames
    // the folder to that name, and the second open makes a new zv.tmp. The number takes the place
    // of ".tmp" and is not added after it.
    EXPECT_TRUE(OsPatch(WidePath("zv.tmp").c_str(), data, 2, 0));
    EXPECT_EQ(ReadBytes(Path("zv.tmp")), (Bytes{1, 2}));
    EXPECT_TRUE(std::filesystem::is_directory(Path("zv.000")));
}

TEST_F(OsPatchTest, AHeldFileIsWaitedForAndThenGivenUp) {
    WriteBytes(Path("held"), Bytes{1});
    // Opened with no sharing, so other opens fail with a sharing violation, the one error OsPatch
    // waits on.
    SysFile* holder = SysCreateFile(WidePath("held").c_str(), SYS_FILE_ACCESS_READ_WRITE, SYS_FILE_SHARE_NONE,
                                    SYS_OPEN_EXISTING, 0);
    ASSERT_NE(holder, nullptr);
    SysFakeClock clock;
    const uint8_t data[] = {2};
    EXPECT_FALSE(OsPatch(WidePath("held").c_str(), data, 1, 120));
    std::vector<uint32_t> sleeps = clock.Sleeps();
    // Each wait is the smaller of 50 and what is left: 120 leaves 70, then 20, then 0, and the
    // open that follows is the last. The fake clock records these sleeps.
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{50, 50, 20}));
    // With no time to wait, the call gives up after the one attempt to move the file aside.
    EXPECT_FALSE(OsPatch(WidePath("held").c_str(), data, 1, 0));
    SysCloseFile(holder);
    EXPECT_EQ(ReadBytes(Path("held")), Bytes{1});
    EXPECT_FALSE(Exists(Path("held.000")));   // a held file does not move either
}

// A running program cannot be written, but it can be moved out of the way:
// the copy that replaces it goes on at once.
TEST_F(OsPatchTest, ARunningProgramIsMovedAsideAndReplaced) {
    HelperFolder helper(m_dir);
    helper.Install("busy");
    // The copy blocks in its start-up on the patch mutex, which we hold.
    SysMutexSetFolder(helper.Path("locks").c_str());
    // Must be made after the folder is set to the copy's own lock folder; elsewhere it would be a
    // different mutex and the copy would run through.
    SysMutex* mutex = SysCreateMutex(OS_PATCH_MUTEX_NAME, true);
    ASSERT_NE(mutex, nullptr);
    SysProcess* process = helper.Start("busy", {});
    ASSERT_NE(process, nullptr);
    // The start line is written before the copy reaches the mutex, so once it is seen the program
    // file is in use.
    ASSERT_TRUE(helper.WaitFor("start busy "));
    const uint8_t data[] = {1, 2, 3};
    // A wait of 0 shows that the replacement comes from the move and not from waiting for the
    // program to end.
    EXPECT_TRUE(OsPatch(Wide(helper.Path("busy")).c_str(), data, 3, 0));
    EXPECT_EQ(ReadBytes(helper.Path("busy")), (Bytes{1, 2, 3}));
    // The old program's bytes live on under the numbered name, and the running copy goes on from
    // that file.
    EXPECT_EQ(ReadBytes(helper.Path("busy.000")), HelperFolder::HelperBytes());
    // Lets the copy finish its start-up; until then the wait for the process below could not
    // succeed.
    SysReleaseMutex(mutex);
    SysCloseMutex(mutex);
    EXPECT_EQ(SysWaitForProcess(process, 60000), SYS_WAIT_OBJECT_0);
    SysCloseProcess(process);
    SysMutexSetFolder(nullptr);
}

// ---- OsPatchRun ----

TEST_F(OsPatchTest, RunStartsTheProgramWithTheImageSwitch) {
    HelperFolder helper(m_dir);
    helper.Install("zv");
    SysMutexSetFolder(nullptr);
    EXPECT_TRUE(OsPatchRun(Wide(helper.Path("zv")).c_str(), true));
    ASSERT_TRUE(helper.WaitFor("done zv"));
    std::vector<std::string> journal = helper.Journal();
    ASSERT_FALSE(journal.empty());
    const std::string& start = journal[0];
    // Only the two ends of the line are compared, because the middle holds the arguments this test
    // program itself was run with.
    EXPECT_EQ(start.rfind("start zv ", 0), 0u) << start;
    // The last 6 characters are the length of "-image", which OsPatchRun adds after all other
    // arguments.
    EXPECT_EQ(start.substr(start.size() - 6), "-image") << start;
}

TEST_F(OsPatchTest, RunOfAMissingProgramFailsAndSaysSo) {
    LogCapture log;
    EXPECT_FALSE(OsPatchRun(WidePath("missing").c_str(), false));
    // OsPatchRun tries twice, first with the program's path and then through the command line
    // alone, and logs each failure under its own name.
    EXPECT_TRUE(log.Saw(u"CreateProcess("));
    EXPECT_TRUE(log.Saw(u"WinExec("));
}

// ---- The three processes ----

class OsPatchSequence : public ::testing::Test {
protected:
    HelperFolder m_helper{ZvTestTempDir()};
};

TEST_F(OsPatchSequence, ASignedImageReplacesTheProgramAcrossThreeProcesses) {
    m_helper.Install("zv");
    Bytes program = HelperFolder::HelperBytes();
    // Bytes added at the end make the new program differ from the installed one while it can still
    // run, so a finished copy can be told from the old file.
    const std::string marker = "the next version";
    program.insert(program.end(), marker.begin(), marker.end());
    const Bytes image = SignedImage(program);
    WriteBytes(m_helper.Path("pending.img"), image);
    // zv.002 is left out on purpose: the clean-up counts up from 000 and ends at the first name it
    // cannot delete.
    for (const char* leftover : {"zv.000", "zv.001", "zv.003"})
        WriteBytes(m_helper.Path(leftover), Bytes{1});

    EXPECT_EQ(m_helper.Run("zv", {"-password", "hunter2", "-mute", "-character=Someone", "-email=a@b.c"}), 0u);
    // Run returns when the first process ends, while the image and the updated program may still
    // be working, so the files are looked at only after the last line.
    ASSERT_TRUE(m_helper.WaitFor("done zv")) << m_helper.JournalText();

    // The number after "update" is what OsPatchUpdateExe returned: 1 lets the program go on, 0
    // tells the image to end because the updated program has been started. The password and
    // character switches are gone from the second process on, as each relaunch filters the
    // arguments.
    const std::vector<std::string> expected = {
        "start zv -password|hunter2|-mute|-character=Someone|-email=a@b.c",
        "update 1 zv",
        "apply zv",
        "started zv",
        "start zv.tmp -mute|-email=a@b.c",
        "update 0 zv.tmp",
        "start zv -mute|-email=a@b.c",
        "update 1 zv",
        "done zv",
    };
    std::vector<std::string> steps;
    for (const std::string& line : m_helper.Journal())
        if (line.rfind("log ", 0) != 0)
            steps.push_back(line);
    EXPECT_EQ(steps, expected) << m_helper.JournalText();

    // The image is copied whole, so the installed program carries its signature block too.
    EXPECT_EQ(ReadBytes(m_helper.Path("zv")), image);
    EXPECT_TRUE(Exists(m_helper.Path("zv.tmp")));
    // The program empties the temporary file and does not delete it, so existing and empty is the
    // finished state.
    EXPECT_TRUE(ReadBytes(m_helper.Path("zv.tmp")).empty());
    EXPECT_FALSE(Exists(m_helper.Path("zv.000")));
    EXPECT_FALSE(Exists(m_helper.Path("zv.001")));
    EXPECT_TRUE(Exists(m_helper.Path("zv.003")));   // the clean-up stops at the first gap
    EXPECT_EQ(Mode(m_helper.Path("zv")) & 0022, 0u);
    EXPECT_EQ(Mode(m_helper.Path("zv")) & 0100, 0100u);
}

TEST_F(OsPatchSequence, AnUnsignedImageIsRefusedAndNothingChanges) {
    m_helper.Install("zv");
    Bytes program = HelperFolder::HelperBytes();
    program.push_back('x');
    // Signed in the right form but with another key, so the image is refused for its signature and
    // not for its layout.
    WriteBytes(m_helper.Path("pending.img"), SignedImage(program, OtherKey()));
    // The helper ends with 3 when it refuses the pending image, and with 0 when the image was
    // applied.
    EXPECT_EQ(m_helper.Run("zv", {"-mute"}), 3u);
    EXPECT_TRUE(m_helper.JournalHas("refused zv")) << m_helper.JournalText();
    EXPECT_TRUE(m_helper.JournalHas("log OsPatchApply: image refused: its signature does not match (" +
                                    std::to_string(program.size() + 12 + TestKey().Modulus().size()) +
                                    " bytes)"))
        << m_helper.JournalText();
    EXPECT_EQ(ReadBytes(m_helper.Path("zv")), HelperFolder::HelperBytes());
    EXPECT_TRUE(ReadBytes(m_helper.Path("zv.tmp")).empty());   // left by the start-up, empty
    EXPECT_FALSE(m_helper.JournalHas("start zv.tmp -mute"));
}

// A folder cannot be read as an image, so the helper refuses it with the same exit code as an
// unsigned one, and only the log line tells the two apart.
TEST_F(OsPatchSequence, APendingImageThatIsAFolderIsRefusedAndNothingChanges) {
    m_helper.Install("zv");
    ASSERT_TRUE(std::filesystem::create_directory(m_helper.Path("pending.img")));
    EXPECT_EQ(m_helper.Run("zv", {"-mute"}), 3u);
    EXPECT_TRUE(m_helper.JournalHas("refused zv")) << m_helper.JournalText();
    EXPECT_TRUE(m_helper.JournalHas("log pending.img: a folder, not a file")) << m_helper.JournalText();
    EXPECT_EQ(ReadBytes(m_helper.Path("zv")), HelperFolder::HelperBytes());
}

TEST_F(OsPatchSequence, EachStepWaitsForThePatchMutex) {
    m_helper.Install("zv");
    // The lock folder has to be the copies' one, or the mutex made here would not hold them back.
    SysMutexSetFolder(m_helper.Path("locks").c_str());
    SysMutex* mutex = SysCreateMutex(OS_PATCH_MUTEX_NAME, true);
    ASSERT_NE(mutex, nullptr);
    SysProcess* process = m_helper.Start("zv", {});
    ASSERT_TRUE(m_helper.WaitFor("start zv "));
    // Real time for the copy to go past the mutex if it did not wait; the start line alone proves
    // only that it is running.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(m_helper.JournalHas("update 1 zv"));
    SysReleaseMutex(mutex);
    SysCloseMutex(mutex);
    EXPECT_TRUE(m_helper.WaitFor("done zv"));
    SysWaitForProcess(process, 60000);
    SysCloseProcess(process);
    // The folder setting outlives the test, so it is reset for the tests that follow.
    SysMutexSetFolder(nullptr);
}

// Which files count as patch images: only the names a patch writes.
TEST_F(OsPatchSequence, OnlyTemporaryAndNumberedNamesArePatchImages) {
    struct Case {
        const char* name;
        bool image;
        const char* emptied;   // the ".tmp" a program empties
    };
    // The extension begins at the last dot, so zv-1.2 has ".2", which is not three digits: it is a
    // program, and the file it empties is zv-1.tmp. The comparison with ".tmp" ignores case, so
    // zv.TMP is an image.
    const Case cases[] = {
        {"Zv.EXE", false, "Zv.tmp"},
        {"zv-1.2", false, "zv-1.tmp"},
        {"zv.bin", false, "zv.tmp"},
        {"zv.TMP", true, nullptr},
        {"zv.042", true, nullptr},
    };
    for (const Case& c : cases) {
        HelperFolder helper(ZvTestTempDir());
        helper.Install(c.name);
        helper.Run(c.name, {});
        // An image starts a second process that writes the last line, so its journal is waited
        // for. A program does its work before Run returns, and its lines can be checked at once.
        if (c.image) {
            EXPECT_TRUE(helper.WaitFor(std::string("update 0 ") + c.name)) << c.name << helper.JournalText();
            EXPECT_TRUE(helper.WaitFor("done zv")) << c.name << helper.JournalText();
            EXPECT_EQ(ReadBytes(helper.Path("zv")), HelperFolder::HelperBytes()) << c.name;
        } else {
            EXPECT_TRUE(helper.JournalHas(std::string("update 1 ") + c.name)) << c.name << helper.JournalText();
            EXPECT_TRUE(helper.JournalHas(std::string("done ") + c.name)) << c.name;
            EXPECT_TRUE(Exists(helper.Path(c.emptied))) << c.name;
            // A program must not write itself to the name without an extension, as an image does.
            EXPECT_FALSE(Exists(helper.Path("zv"))) << c.name;
        }
    }
}

// ---- OsPatchApply in this process ----

class OsPatchApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This process's patch mutex lives apart from the copies' one.
        std::filesystem::create_directories(m_locks);
        SysMutexSetFolder(m_locks.c_str());
        OsPatchTestUseKey(TestKey().Modulus().data(), uint32_t(TestKey().Modulus().size()), 65537);
    }
    // OsPatchApply leaves the patch mutex held for a process that is about to end. This process
    // goes on to other tests, so the mutex is released here, before the folder it was made in is
    // reset.
    void TearDown() override {
        OsPatchTestReleaseMutex();
        OsPatchTestUseBuildKey();
        SysMutexSetFolder(nullptr);
    }

    HelperFolder m_helper{ZvTestTempDir()};
    // Kept apart from the helper's folder because a started copy would otherwise wait for the
    // mutex this process still holds, and its "done" line would not come.
    std::string m_locks = ZvTestTempDir();
};

TEST_F(OsPatchApplyTest, WithoutDataTheTargetItselfStarts) {
    m_helper.Install("zv");
    EXPECT_TRUE(OsPatchApply(nullptr, 0, Wide(m_helper.Path("zv")).c_str(), false));
    EXPECT_TRUE(m_helper.WaitFor("done zv")) << m_helper.JournalText();
    // The start-up of the program leaves an empty zv.tmp behind, so the check is on the content
    // and not on the file being there.
    EXPECT_FALSE(Exists(m_helper.Path("zv.tmp")) && !ReadBytes(m_helper.Path("zv.tmp")).empty());
}

TEST_F(OsPatchApplyTest, AHeldTemporaryNameGivesWayToANumberedOne) {
    m_helper.Install("zv");
    WriteBytes(m_helper.Path("zv.tmp"), Bytes{1});
    SysFile* holder = SysCreateFile(Wide(m_helper.Path("zv.tmp")).c_str(), SYS_FILE_ACCESS_READ_WRITE,
                                    SYS_FILE_SHARE_NONE, SYS_OPEN_EXISTING, 0);
    ASSERT_NE(holder, nullptr);
    // This time the patch mutex is the copies' one, which OsPatchApply
    // keeps: the image it starts waits for it, so that the temporary name is
    // free again before the updated program comes to empty it.
    SysMutexSetFolder(m_helper.Path("locks").c_str());
    const Bytes image = SignedImage(HelperFolder::HelperBytes());
    // OsPatch fails on zv.tmp without waiting. Because that file exists, OsPatchApply tries the
    // numbered names next, and number 0 gives zv.000.
    EXPECT_TRUE(OsPatchApply(image.data(), uint32_t(image.size()), Wide(m_helper.Path("zv")).c_str(), true));
    EXPECT_EQ(ReadBytes(m_helper.Path("zv.tmp")), Bytes{1});
    SysCloseFile(holder);
    OsPatchTestReleaseMutex();
    // The numbered extension alone makes the started file a patch image, so it writes itself over
    // zv just as zv.tmp would.
    EXPECT_TRUE(m_helper.WaitFor("update 0 zv.000")) << m_helper.JournalText();
    EXPECT_TRUE(m_helper.WaitFor("done zv")) << m_helper.JournalText();
    EXPECT_EQ(ReadBytes(m_helper.Path("zv")), image);
    EXPECT_EQ(ReadBytes(m_helper.Path("zv.tmp")), Bytes{}) << "emptied by the updated program";
}

TEST_F(OsPatchApplyTest, AnUnsignedImageIsRefusedBeforeAnythingIsWritten) {
    m_helper.Install("zv");
    Bytes image = SignedImage(HelperFolder::HelperBytes());
    // One changed bit inside the image is enough for the signature not to match.
    image[100] ^= 1;
    LogCapture log;
    EXPECT_FALSE(OsPatchApply(image.data(), uint32_t(image.size()), Wide(m_helper.Path("zv")).c_str(), false));
    EXPECT_TRUE(log.Saw(u"OsPatchApply: image refused"));
    // The signature is checked before the mutex is taken or a file opened, so a refusal leaves no
    // temporary file.
    EXPECT_FALSE(Exists(m_helper.Path("zv.tmp")));
    // The test key counts only while it is set: under the build's key the same well-formed image
    // is refused.
    OsPatchTestUseBuildKey();
    const Bytes good = SignedImage(HelperFolder::HelperBytes());
    EXPECT_FALSE(OsPatchApply(good.data(), uint32_t(good.size()), Wide(m_helper.Path("zv")).c_str(), false));
    EXPECT_FALSE(Exists(m_helper.Path("zv.tmp")));
}

TEST_F(OsPatchApplyTest, ATargetThatCannotRunIsFatal) {
    WriteBytes(m_helper.Path("text"), Bytes{'h', 'i'});
    // With no execute permission both attempts in OsPatchRun fail, and OsPatchApply then stops
    // with a fatal error instead of returning false.
    chmod(m_helper.Path("text").c_str(), 0644);
    std::u16string target = Wide(m_helper.Path("text"));
    std::string expected = "Unable to execute patch file '" + Narrow(target) + "'";
    EXPECT_ASSERT(OsPatchApply(nullptr, 0, target.c_str(), false), expected);
}

}  // namespace

namespace {

// The helper's test folder named as a file is a test set up wrongly: said
// so, with no assertion on the way.
TEST(OsPatchHelper, AFileGivenAsItsFolderIsRefused) {
    const std::string dir = ZvTestTempDir();
    const std::string file = dir + "/not-a-folder";
    WriteBytes(file, {1, 2, 3});
    // The folder setting is handed over in the environment, and error output goes to a file so
    // that it can be read back. A helper that hangs is killed after 20 seconds, which then fails
    // the exit code check.
    const std::string command = "ZV_PATCH_TEST_DIR='" + file + "' timeout -s KILL 20 " + ZV_PATCH_HELPER + " 2>'" +
                                dir + "/err'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(dir + "/err");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find("is not a folder"), std::string::npos) << err;
    // The helper has to report the mistake itself; an assertion text would mean it had gone on
    // with the wrong folder.
    EXPECT_EQ(err.find("Assertion"), std::string::npos) << err;
}

}  // namespace
