// testsrv as a user runs it: a separate process, and what it refuses on its
// command line and in its scenario, with a reason and a non-zero exit.
#include "testing/zv_test.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TestSrv : public ::testing::Test {
protected:
    void SetUp() override { m_dir = ZvTestTempDir(); }

    // "testsrv <args>" bounded in time: -1 when it did not end by itself
    // (a server that started where it should have refused).
    int Run(const std::string& args) {
        const std::string command = "timeout -s KILL 10 " + std::string(ZV_TOOL) + " " + args + " > " + m_dir +
                                    "/out 2> " + m_dir + "/err";
        const int status = std::system(command.c_str());
        m_out = ReadFile(m_dir + "/out");
        m_err = ReadFile(m_dir + "/err");
        return WIFEXITED(status) && WEXITSTATUS(status) != 137 ? WEXITSTATUS(status) : -1;
    }

    std::string m_dir, m_out, m_err;
};

TEST_F(TestSrv, RefusesBadValuesWithAReason) {
    const std::string listen = " --listen 127.0.0.1:0";
    std::ofstream(m_dir + "/huge-id") << "on login 4294967297 close\n";
    std::ofstream(m_dir + "/huge-delay") << "on login 9 close delay 99999999999\n";
    std::ofstream(m_dir + "/word-id") << "on login nine reply 3 $trans 0\n";
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {" --listen 127.0.0.1:99999", "port is not a number"},
        {" --listen 127.0.0.1:abc", "port is not a number"},
        {" --listen 127.0.0.1", "ADDRESS:PORT"},
        {" --listen nowhere:0", "numeric IPv4"},
        {listen + " --ports " + m_dir + "/no/such/folder/ports", "the ports cannot be written"},
        {listen + " --ports /dev/full", "the ports cannot be written"},
        {listen + " --log " + m_dir + "/no/such/folder/log", "the log cannot be written"},
        {listen + " --log /dev/full", "the log cannot be written"},
        {listen + " --scenario " + m_dir, "a folder, not a file"},
        {listen + " --scenario /dev/zero", "not a regular file"},
        {listen + " --scenario " + m_dir + "/missing", "No such file"},
        {listen + " --scenario " + m_dir + "/huge-id", "4294967297"},
        {listen + " --scenario " + m_dir + "/huge-delay", "99999999999"},
        {listen + " --scenario " + m_dir + "/word-id", "nine"},
        {listen + " --fault no-such-fault", "unknown fault no-such-fault"},
        {listen + " --fault refuse:soon", "takes a number"},
        {listen + " --game-tables game", "--game-tables takes login"},
        {listen + " --bogus", "unknown argument --bogus"},
        {" --listen", "no value for --listen"},
        {"", "--listen is needed"},
    };
    for (const auto& c : cases) {
        EXPECT_GT(Run("--stop " + m_dir + "/stop" + c.args), 0) << c.args;
        EXPECT_NE(m_err.find(c.says), std::string::npos) << c.args << ": " << m_err;
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/no"));
}

TEST_F(TestSrv, HelpPrintsTheUsageAndSucceeds) {
    EXPECT_EQ(Run("--help"), 0) << m_err;
    EXPECT_NE(m_out.find("usage: testsrv --listen"), std::string::npos) << m_out;
    EXPECT_EQ(m_err, "");
}

}  // namespace
