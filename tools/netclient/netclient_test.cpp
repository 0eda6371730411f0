// netclient as a user runs it: a separate process against the test peer,
// its exit code and the JSON lines it prints; the password reaches neither
// its output nor the peer's log.
#include "testing/zv_peer.h"
#include "testing/zv_test.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Peer : public ZvPeer {
public:
    Peer(const std::string& dir, const std::string& scenario)
        : ZvPeer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--scenario", ScenarioFile(dir, scenario)}) {}

private:
    static std::string ScenarioFile(const std::string& dir, const std::string& scenario) {
        std::ofstream(dir + "/scenario") << scenario;
        return dir + "/scenario";
    }
};

const char* const kScenario =
    "account ann@example.com x\n"
    "greet login 1 1 0 0 0\n"
    "on login 56 reply 7 $trans hex:cc 0 \"Hero\"\n"
    "on login 56 reply 8 $trans 3 hex:020000007f000001 $auth\n"
    "on login 9 reply 3 $trans 0\n"
    "on login 7 reply 3 $trans 0\n"
    "on login 42 reply 3 $trans 31\n"
    "greet game 13 20\n";

class NetClient : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ZvTestTempDir();
        std::ofstream(m_dir + "/password") << "correct horse battery\n";
    }
    // Exit code; output in m_out, errors in m_err.
    int Run(const Peer& peer, const std::string& email, const std::string& commands, const std::string& input = "") {
        std::ofstream(m_dir + "/input") << input;
        const std::string command = std::string(ZV_TOOL) + " --server " + peer.Address() + " --email " + email +
                                    " --password-file " + m_dir + "/password --archive " + m_dir + "/client.dat " +
                                    commands + " < " + m_dir + "/input > " + m_dir + "/out 2> " + m_dir + "/err";
        const int status = std::system(command.c_str());
        m_out = ReadFile(m_dir + "/out");
        m_err = ReadFile(m_dir + "/err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_dir, m_out, m_err;
};

TEST_F(NetClient, LogsInRunsItsCommandsAndPrintsOneLinePerResult) {
    Peer peer(m_dir, kScenario);
    EXPECT_EQ(Run(peer, "ann@example.com", "characters create Newcomer 0a0b delete Newcomer play 1 2 3 4 5 logout",
                  "leave\n"),
              0)
        << m_out << m_err;
    EXPECT_NE(m_out.find("{\"request\":\"login\",\"result\":0,\"account\":\"ann@example.com\",\"character\":\"Hero\""),
              std::string::npos)
        << m_out;
    EXPECT_NE(m_out.find("{\"request\":\"characters\",\"result\":0,\"characters\":[{\"name\":\"Hero\",\"state\":0}]}"),
              std::string::npos);
    EXPECT_NE(m_out.find("{\"request\":\"create\",\"result\":0,\"name\":\"Newcomer\"}"), std::string::npos);
    EXPECT_NE(m_out.find("{\"request\":\"delete\",\"result\":0,\"name\":\"Newcomer\"}"), std::string::npos);
    EXPECT_NE(m_out.find("{\"request\":\"play\",\"result\":0,\"w\":[1,2,3,4,5]}"), std::string::npos);
    EXPECT_NE(m_out.find("{\"request\":\"leave\",\"result\":0}"), std::string::npos);
    EXPECT_NE(peer.Text().find("\"channel\":\"game\",\"id\":9,"), std::string::npos) << "the goodbye";
    for (const std::string& text : {m_out, m_err, peer.Text()})
        EXPECT_EQ(text.find("horse"), std::string::npos) << "the password leaked";
}

TEST_F(NetClient, ARefusalEndsTheRunWithItsResultAndExitCode1) {
    Peer peer(m_dir, kScenario);
    EXPECT_EQ(Run(peer, "ann@example.com", "rename Hero Other characters"), 1);
    EXPECT_NE(m_out.find("{\"request\":\"rename\",\"result\":31,"), std::string::npos) << m_out;
    EXPECT_EQ(m_out.find("\"characters\""), std::string::npos) << "nothing after the refusal";
    // An account the login server does not know.
    EXPECT_EQ(Run(peer, "bob@example.com", "characters"), 1);
    EXPECT_NE(m_out.find("{\"request\":\"login\",\"result\":6,"), std::string::npos) << m_out;
}

TEST_F(NetClient, APasswordOnTheCommandLineIsRefused) {
    const std::string command = std::string(ZV_TOOL) + " --server 127.0.0.1:1 --email a@b --password secret login >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
