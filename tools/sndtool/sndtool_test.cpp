// sndtool as a user runs it: the files it writes from the data folder load
// into the engine as written; wrong input is refused with its line.
#include "base/rtl/str/strfile_testing.h"
#include "engine/sound/sndcategory.h"
#include "base/file/file.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndparts.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndutility.h"
#include "testing/zv_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Reads the whole file as raw bytes, so marks and line ends can be compared as written. A file
// that does not open gives an empty string and no failure, so callers see it only through their
// own checks. On a named pipe the open waits for a writer and the read runs until the writer
// closes, which the pipe test relies on.
std::string ReadSndtoolFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the real tool as a child process and loads its output through the fake string files. The
// category and environment tables outlive a test, so they are emptied both before and after each
// one.
class SndTool : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ZvTestTempDir();
        StrFileFakeInstall();
        SndCategoriesDestroy();
        SndEnvironmentsFree();
    }
    void TearDown() override {
        SndCategoriesDestroy();
        SndEnvironmentsFree();
        StrFileFakeUninstall();
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // Goes through the shell, so callers must quote their own paths. Both output files are
    // overwritten by each run, and m_err holds the error text of the last one only. Standard
    // output is a file here, so /dev/stdout as a tool argument ends up in out.txt. Gives the exit
    // code, or -1 when the command did not exit normally.
    int Run(const std::string& args) {
        const std::string command =
            std::string(ZV_TOOL) + " " + args + " >'" + Path("out.txt") + "' 2>'" + Path("err.txt") + "'";
        const int status = std::system(command.c_str());
        m_err = ReadSndtoolFile(Path("err.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string m_dir, m_err;
};

TEST_F(SndTool, DataFilesLoadIntoTheEngine) {
    const std::string data = ZV_SNDTOOL_DATA;
    ASSERT_EQ(Run("categories '" + data + "/categories.txt' '" + Path("175192") + "'"), 0) << m_err;
    ASSERT_EQ(Run("environments '" + data + "/environments.txt' '" + Path("175191") + "'"), 0) << m_err;
    const std::string categories = ReadSndtoolFile(Path("175192"));
    // The two bytes are the little-endian UTF-16 byte order mark.
    ASSERT_EQ(categories.substr(0, 2), "\xFF\xFE");
    StrFileFakeSet(u"cat", categories);
    SndLoadCategories(u"cat");
    EXPECT_FALSE(SndCategoryFileMissing());
    // The counts and values from here on are those of the text files in the data folder, so an
    // edit there has to be matched here.
    EXPECT_EQ(SndCategoryCount(), 7u);
    const SndCategory* fallback = SndCategoryFind(SND_CATEGORY_DEFAULT);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->maxSounds, 16);
    const SndCategory* music = SndCategoryFind(SND_CATEGORY_MUSIC);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->soundType, 3u);
    const SndCategory* step = SndCategoryFind(SndPackName("step"));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->mode3d, 2u);
    EXPECT_EQ(step->volume, -300);

    StrFileFakeSet(u"env", ReadSndtoolFile(Path("175191")));
    SndEnvironmentLoad(u"env");
    // Must hold before the lookups below, which use indices up to 3 and dereference the result
    // without a check.
    ASSERT_EQ(SndEnvironmentCount(), 4u);
    EXPECT_EQ(SndEnvironmentGet(0)->room, -2000);
    EXPECT_FLOAT_EQ(SndEnvironmentGet(2)->reflectionsPan[2], 0.2f);
    EXPECT_FLOAT_EQ(SndEnvironmentGet(2)->reverbPan[0], 0.8f);
    EXPECT_FLOAT_EQ(SndEnvironmentGet(3)->airAbsorptionHF, -12.0f);
}

TEST_F(SndTool, WrongInputIsRefusedWithItsLine) {
    const struct {
        const char* kind;
        const char* text;
        const char* said;
    } cases[] = {
        {"categories", "[toolongname]\n", "in.txt:1: a category name has one to seven"},
        {"categories", "[Ui]\n", "lower-case"},
        {"categories", "# note\n[ui]\n3DMode = 3\n", "in.txt:3: 3DMode: '3' is outside 0 to 2"},
        {"categories", "[ui]\nVolume = loud\n", "is not a whole number"},
        {"categories", "[ui]\nLoudness = 1\n", "unknown key 'Loudness'"},
        {"categories", "Volume = 1\n", "a key before the first section"},
        {"categories", "[ui]\n[ui]\n", "comes twice"},
        {"categories", "# nothing\n", "no section"},
        {"environments", "[hall]\nReverbPan = 1, 0\n", "'ReverbPan' takes 3 values"},
        {"environments", "[hall]\nDecayTime = 0.01\n", "outside"},
        {"environments", "[hall]\nDecayTime = nan\n", "is not a number"},
        {"environments", "[hall]\njunk\n", "a line is"},
    };
    for (const auto& c : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool opens it.
        std::ofstream(Path("in.txt"), std::ios::binary) << c.text;
        EXPECT_EQ(Run(std::string(c.kind) + " '" + Path("in.txt") + "' '" + Path("out.ini") + "'"), 1) << c.text;
        EXPECT_NE(m_err.find(c.said), std::string::npos) << c.text << "\n" << m_err;
    }
    // The exit codes differ by cause: 1 for wrong content, as in the loop above, 2 for a wrong
    // command line, including the same path for input and output, and 3 for a file that cannot be
    // read or written.
    EXPECT_EQ(Run("categories '" + Path("none.txt") + "' '" + Path("out.ini") + "'"), 3);
    EXPECT_EQ(Run("categories '" + Path("in.txt") + "' '" + Path("in.txt") + "'"), 2);
    EXPECT_EQ(Run("sounds a b"), 2);
    EXPECT_NE(m_err.find("unknown command sounds"), std::string::npos) << m_err;
    EXPECT_EQ(Run("categories -x y"), 2);
    EXPECT_NE(m_err.find("unknown switch -x"), std::string::npos) << m_err;
    EXPECT_EQ(Run("categories a"), 2);
    for (const char* help : {"--help", "-h"}) {
        // Help that was asked for is a success and goes to standard output, so out.txt is searched
        // and not m_err.
        EXPECT_EQ(Run(help), 0);
        EXPECT_NE(ReadSndtoolFile(Path("out.txt")).find("usage: sndtool categories"), std::string::npos);
    }
}

// A named pipe nobody reads is refused at once (a tool that waited for a
// reader would hang a script); a pipe with a reader and standard output
// are written as they stand.
TEST_F(SndTool, APipeWithNoReaderIsRefusedAndStandardOutputWritten) {
    const std::string data = ZV_SNDTOOL_DATA;
    const std::string fifo = Path("fifo");
    // mkfifo fails if the name already exists, so the folder must not hold a pipe from an earlier
    // run.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run("categories '" + data + "/categories.txt' '" + fifo + "'"), 3);
    EXPECT_NE(m_err.find("a named pipe with no reader"), std::string::npos) << m_err;
    EXPECT_EQ(Run("tone '" + fifo + "' 440 100"), 3);
    EXPECT_NE(m_err.find("a named pipe with no reader"), std::string::npos) << m_err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

    std::string read;
    // The thread blocks in the open until the tool opens the pipe for writing. It owns the string
    // read until the join. No ASSERT may stand between here and the join, since returning with the
    // thread unjoined would end the whole program.
    std::thread reader([&] { read = ReadSndtoolFile(fifo); });
    // The reader may not have opened the pipe yet: the tool is refused until
    // it has.
    int code = 3;
    // Only code 3 is tried again; success or another error ends the loop at once. The pauses add
    // up to at most 2 seconds.
    for (int i = 0; i < 200 && code == 3; ++i) {
        code = Run("categories '" + data + "/categories.txt' '" + fifo + "'");
        if (code == 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Without a successful run the thread may still be waiting for a writer, and the join would
    // then never return.
    if (code != 0) {
        // Lets the reader go: a pipe opened for both ends never blocks.
        const int unblock = ::open(fifo.c_str(), O_RDWR);
        if (unblock >= 0)
            ::close(unblock);
    }
    reader.join();
    EXPECT_EQ(code, 0) << m_err;
    EXPECT_EQ(read.substr(0, 2), "\xFF\xFE");

    // Standard output as a pipe, as a script's "sndtool ... /dev/stdout | x"
    // has it.
    const std::string piped = "(" + std::string(ZV_TOOL) + " categories '" + data +
                              "/categories.txt' /dev/stdout; echo $? >'" + Path("code.txt") + "') | cat >'" +
                              Path("piped.ini") + "'";
    // A pipeline's status is that of its last command, here cat, so the tool's own exit code is
    // passed through code.txt.
    EXPECT_EQ(std::system(piped.c_str()), 0);
    EXPECT_EQ(ReadSndtoolFile(Path("code.txt")), "0\n");
    EXPECT_EQ(ReadSndtoolFile(Path("piped.ini")).substr(0, 2), "\xFF\xFE");
    // Standard output as a file: written into it (the name /dev/stdout is a
    // link that must stay one).
    ASSERT_EQ(Run("categories '" + data + "/categories.txt' /dev/stdout"), 0) << m_err;
    EXPECT_EQ(ReadSndtoolFile(Path("out.txt")).substr(0, 2), "\xFF\xFE");
    struct stat link {};
    // lstat looks at the link itself, where stat would follow it and report the target.
    ASSERT_EQ(::lstat("/dev/stdout", &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    // A link to a file in a user's folder stays a link to the new content.
    std::ofstream(Path("real.ini")) << "old";
    ASSERT_EQ(::symlink(Path("real.ini").c_str(), Path("link.ini").c_str()), 0);
    ASSERT_EQ(Run("categories '" + data + "/categories.txt' '" + Path("link.ini") + "'"), 0) << m_err;
    ASSERT_EQ(::lstat(Path("link.ini").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(ReadSndtoolFile(Path("real.ini")).substr(0, 2), "\xFF\xFE");
}

// The login screen's ambience as sndtool writes it from data/: a
// four-second round of the ambience, one of the two one-shots at a random
// moment within it, round after round.
class SndToolScript : public CSndEngineTest {
protected:
    // Takes the place of the engine's sound creation: it notes the file id taken from the path and
    // returns null, so no sound is made. It is static because it is handed over as a plain
    // function pointer, and so the list it fills is static too.
    static SndInstance* CountPlay(const char16_t* path, SndInfo*, void*) {
        s_played.push_back(ExtractArchiveFileId(path));
        return nullptr;
    }
    static std::vector<uint32_t> s_played;
};
std::vector<uint32_t> SndToolScript::s_played;

TEST_F(SndToolScript, LoginAmbienceLoopsWithRandomOneShots) {
    const std::string out = ZvTestTempDir() + "/134812";
    const std::string command = std::string(ZV_TOOL) + " script '" + ZV_SNDTOOL_DATA + "/login-ambience.txt' '" +
                                out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string file = ReadSndtoolFile(out);
    char16_t path[3];
    FormatArchiveFileId(134812, path);
    HSndScriptCode code = SndScriptCompile(path, file.data(), uint32_t(file.size()));
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(SndScriptNameCount(code), 3u);
    SndParts parts{};
    parts.create = CountPlay;
    SndSetParts(&parts);
    s_played.clear();
    HSndScriptContext context = SndScriptCreateContext(code, CVector3{0, 0, 0}, 1.0f, 0);
    std::vector<uint32_t> oneShots;
    for (int round = 0; round < 20; ++round) {
        // Each run plays one sound and returns the milliseconds to wait before the next run. The
        // first wait of a round is random and the second fills it up to 4000: after 1200 comes
        // 2800. Round 3 starts with 6 sounds noted, so its two runs bring the count to 7 and 8.
        const uint32_t first = SndScriptRun(context);
        EXPECT_GE(first, 1000u);
        EXPECT_LE(first, 3000u);
        ASSERT_EQ(s_played.size(), size_t(2 * round + 1));
        EXPECT_EQ(s_played.back(), 134813u);
        EXPECT_EQ(SndScriptRun(context), 4000 - first);
        ASSERT_EQ(s_played.size(), size_t(2 * round + 2));
        oneShots.push_back(s_played.back());
        EXPECT_TRUE(s_played.back() == 134814u || s_played.back() == 134815u) << s_played.back();
    }
    // Both one-shots must turn up in 20 rounds. If they are equally likely, one of them stays out
    // by chance about once in 500,000 runs.
    EXPECT_NE(std::count(oneShots.begin(), oneShots.end(), 134814u), 0);
    EXPECT_NE(std::count(oneShots.begin(), oneShots.end(), 134815u), 0);
    HandleClose(context);
    HandleClose(code);
    // The parts are a local of this test, so the engine's pointer is taken back before they go out
    // of scope.
    SndSetParts(nullptr);
}

TEST_F(SndTool, AScriptWithAFaultIsRefusedWithItsLine) {
    std::ofstream(Path("bad.txt")) << "push 1\nplay 2\n";
    EXPECT_EQ(Run("script '" + Path("bad.txt") + "' '" + Path("bad.zss") + "'"), 1);
    EXPECT_NE(m_err.find("bad.txt:2: 'play' takes no operand"), std::string::npos) << m_err;
}

}  // namespace
