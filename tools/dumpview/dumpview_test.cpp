// dumpview as a user runs it: a separate process, its exit code and what it
// prints, on a real dump and on what is no dump at all.
#include "sys/debug/debug.h"
#include "sys/debug/dump_format.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class DumpView : public ::testing::Test {
protected:
    void SetUp() override { m_dir = ZvTestTempDir(); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Runs "dumpview <file>" with stdout to out; the exit code, or -1 when
    // it did not exit.
    int Run(const std::string& file, const std::string& out) {
        std::string command = std::string(ZV_TOOL) + " '" + file + "' >'" + out + "' 2>'" + Path("err.txt") + "'";
        int status = std::system(command.c_str());
        m_err = ZvReadFile(Path("err.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Err() const { return m_err; }

    std::string m_dir;
    std::string m_err;
};

TEST_F(DumpView, PrintsADumpAndFailsWhenTheTextCannotBeWritten) {
    SysContext context;
    SysDebugCaptureContext(&context);
    std::string dump = Path("Crash.dmp");
    ASSERT_TRUE(SysDebugWriteDumpFile(dump.c_str(), nullptr, &context));
    EXPECT_LE(ZvReadFile(dump).size(), SYS_DUMP_MOST_BYTES);
    EXPECT_EQ(Run(dump, Path("out.txt")), 0) << Err();
    EXPECT_NE(ZvReadFile(Path("out.txt")).find("Registers"), std::string::npos);
    if (Exists("/dev/full")) {
        EXPECT_EQ(Run(dump, "/dev/full"), 1);
        EXPECT_NE(Err().find("cannot write the output"), std::string::npos) << Err();
    }
}

TEST_F(DumpView, RefusesWhatIsNoDumpFile) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    {
        // One byte past the largest dump the format allows.
        std::ofstream big(Path("big.dmp"), std::ios::binary);
        big.seekp(std::streamoff(SYS_DUMP_MOST_BYTES));
        big.put('\0');
    }
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {m_dir, "a folder"},
        {Path("pipe"), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {Path("big.dmp"), "larger than any dump"},
        {Path("missing.dmp"), "cannot open"},
    };
    for (const auto& c : cases) {
        if (!Exists(c.path) && c.path.rfind("/dev/", 0) == 0)
            continue;
        EXPECT_EQ(Run(c.path, Path("out.txt")), 1) << c.path;
        EXPECT_NE(Err().find(c.message), std::string::npos) << c.path << ": " << Err();
        EXPECT_EQ(ZvReadFile(Path("out.txt")), "") << c.path;
    }
}

// Help is asked for, not a file named "--help"; an unknown option is no
// file name either.
TEST_F(DumpView, HelpIsNoFileName) {
    EXPECT_EQ(Run("--help", Path("out.txt")), 0) << Err();
    EXPECT_NE(ZvReadFile(Path("out.txt")).find("usage: dumpview"), std::string::npos);
    EXPECT_EQ(Run("--bogus", Path("out.txt")), 2);
    EXPECT_NE(Err().find("unknown switch --bogus"), std::string::npos) << Err();
    EXPECT_NE(Err().find("usage: dumpview"), std::string::npos) << Err();
}

}  // namespace
