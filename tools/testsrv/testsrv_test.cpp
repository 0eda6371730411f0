// testsrv as a user runs it: a separate process, and what it refuses on its
// command line and in its scenario, with a reason and a non-zero exit.
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class TestSrv : public ::testing::Test {
protected:
    void SetUp() override { m_dir = ZvTestTempDir(); }

    // "testsrv <args>" bounded in time: -1 when it did not end by itself
    // (a server that started where it should have refused).
    int Run(const std::string& args) { return ZvRunTool(ZV_TOOL, args, m_dir, 10, &m_out, &m_err); }

    std::string m_dir, m_out, m_err;
};

TEST_F(TestSrv, RefusesBadValuesWithAReason) {
    const std::string listen = " --listen 127.0.0.1:0";
    std::ofstream(m_dir + "/huge-id") << "on login 4294967297 close\n";
    std::ofstream(m_dir + "/huge-delay") << "on login 9 close delay 99999999999\n";
    std::ofstream(m_dir + "/word-id") << "on login nine reply 3 $trans 0\n";
    // A name of the other direction (the server never receives a load order),
    // and a name no message has.
    std::ofstream(m_dir + "/wrong-way") << "on game MISSION_RECV_LOAD_MAP close\n";
    std::ofstream(m_dir + "/named") << "greet game MISSION_RECV_NO_SUCH 1\n";
    // A greeting by map with no map, or none after it.
    std::ofstream(m_dir + "/no-map") << "greet game mission MISSION_RECV_CREATION_MODE\n";
    std::ofstream(m_dir + "/word-map") << "greet game mission five MISSION_RECV_CREATION_MODE\n";
    // A reply by field with no number for the field, and a world kept to a
    // map with a word for its start.
    std::ofstream(m_dir + "/word-field") << "on login 41 field one 5 reply 3 $trans 0\n";
    std::ofstream(m_dir + "/word-start") << "world mission 80 after accept\n";
    // An agent's own team: without a token, a word for it, or twice.
    std::ofstream(m_dir + "/no-team") << "agent 1 1 10 10 team\n";
    std::ofstream(m_dir + "/word-team") << "agent 1 1 10 10 team foes\n";
    std::ofstream(m_dir + "/two-teams") << "agent 1 1 10 10 team 5 team 6\n";
    // A rule for one game connection: of the login channel, the 0th, a word.
    std::ofstream(m_dir + "/login-connection") << "on login 9 reply 3 $trans 0 connection 2\n";
    std::ofstream(m_dir + "/zeroth-connection") << "on game 151 close connection 0\n";
    std::ofstream(m_dir + "/word-connection") << "on game 151 close connection two\n";
    // The game listener's pause: without its length, of no length, after
    // no connection.
    std::ofstream(m_dir + "/off-short") << "game-listener off after 1\n";
    std::ofstream(m_dir + "/off-zero") << "game-listener off 0 after 1\n";
    std::ofstream(m_dir + "/off-after-none") << "game-listener off 5000 after 0\n";
    // District counts: none given, a language beyond the eleven, more
    // players than the login server's byte holds, a word, no colon.
    std::ofstream(m_dir + "/districts-none") << "districts\n";
    std::ofstream(m_dir + "/districts-language") << "districts 11:5\n";
    std::ofstream(m_dir + "/districts-players") << "districts 0:256\n";
    std::ofstream(m_dir + "/districts-word") << "districts 0:many\n";
    std::ofstream(m_dir + "/districts-colon") << "districts 0 3\n";
    ASSERT_EQ(mkfifo((m_dir + "/pipe").c_str(), 0600), 0);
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
        {listen + " --scenario /dev/zero", "a device, not a file"},
        {listen + " --scenario " + m_dir + "/pipe", "a named pipe, not a file"},
        {listen + " --scenario " + m_dir + "/missing", "No such file"},
        {listen + " --scenario " + m_dir + "/huge-id", "4294967297"},
        {listen + " --scenario " + m_dir + "/huge-delay", "99999999999"},
        {listen + " --scenario " + m_dir + "/word-id", "nine"},
        {listen + " --scenario " + m_dir + "/wrong-way", "MISSION_RECV_LOAD_MAP"},
        {listen + " --scenario " + m_dir + "/named", "MISSION_RECV_NO_SUCH"},
        {listen + " --scenario " + m_dir + "/no-map", "greet game mission MISSION_RECV_CREATION_MODE"},
        {listen + " --scenario " + m_dir + "/word-map", "five"},
        {listen + " --scenario " + m_dir + "/word-field", "field one 5"},
        {listen + " --scenario " + m_dir + "/word-start", "world mission N [after ID]"},
        {listen + " --scenario " + m_dir + "/no-team", "[team TOKEN]"},
        {listen + " --scenario " + m_dir + "/word-team", "team foes"},
        {listen + " --scenario " + m_dir + "/two-teams", "team 5 team 6"},
        {listen + " --scenario " + m_dir + "/login-connection", "connection 2"},
        {listen + " --scenario " + m_dir + "/zeroth-connection", "connection 0"},
        {listen + " --scenario " + m_dir + "/word-connection", "connection two"},
        {listen + " --scenario " + m_dir + "/off-short", "game-listener off after 1"},
        {listen + " --scenario " + m_dir + "/off-zero", "game-listener off 0 after 1"},
        {listen + " --scenario " + m_dir + "/off-after-none", "game-listener off 5000 after 0"},
        {listen + " --scenario " + m_dir + "/districts-none", "districts"},
        {listen + " --scenario " + m_dir + "/districts-language", "districts 11:5"},
        {listen + " --scenario " + m_dir + "/districts-players", "districts 0:256"},
        {listen + " --scenario " + m_dir + "/districts-word", "districts 0:many"},
        {listen + " --scenario " + m_dir + "/districts-colon", "districts 0 3"},
        {listen + " --game-listen nowhere", "--game-listen nowhere"},
        {listen + " --fault no-such-fault", "unknown fault no-such-fault"},
        {listen + " --fault refuse:soon", "takes a number"},
        {listen + " --game-tables game", "--game-tables takes login"},
        {listen + " --bogus", "unknown switch --bogus"},
        {" --listen", "no value for --listen"},
        {"", "--listen is needed"},
    };
    for (const auto& c : cases) {
        EXPECT_GT(Run("--stop " + m_dir + "/stop" + c.args), 0) << c.args;
        EXPECT_NE(m_err.find(c.says), std::string::npos) << c.args << ": " << m_err;
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/no"));
}

TEST_F(TestSrv, NeverWritesItsLogOrPortsOverItsScenario) {
    const std::string scenario = m_dir + "/scenario";
    const std::string text = "on login 9 close\n";
    std::ofstream(scenario) << text;
    std::filesystem::create_symlink(scenario, m_dir + "/link");
    for (const char* sw : {"--log", "--ports"})
        for (const char* name : {"/scenario", "/link"}) {
            const std::string args = std::string("--listen 127.0.0.1:0 --stop ") + m_dir + "/stop --scenario " +
                                     scenario + " " + sw + " " + m_dir + name;
            EXPECT_EQ(Run(args), 2) << args;
            EXPECT_NE(m_err.find("names the scenario"), std::string::npos) << args << ": " << m_err;
            std::ifstream in(scenario);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << args;
        }
}

TEST_F(TestSrv, HelpPrintsTheUsageAndSucceeds) {
    EXPECT_EQ(Run("--help"), 0) << m_err;
    EXPECT_NE(m_out.find("usage: testsrv --listen"), std::string::npos) << m_out;
    EXPECT_EQ(m_err, "");
}

// The runner every tool's test shares: the exit code and both outputs, and
// -1 for a program it had to stop.
TEST(ZvRunTool, GivesTheExitCodeAndOutputsAndStopsAProgramThatDoesNotEnd) {
    const std::string dir = ZvTestTempDir();
    std::string out, err;
    EXPECT_EQ(ZvRunTool("sh", "-c 'echo said; echo refused >&2; exit 3'", dir, 10, &out, &err), 3);
    EXPECT_EQ(out, "said\n");
    EXPECT_EQ(err, "refused\n");
    EXPECT_EQ(ZvRunTool("sleep", "30", dir, 1, &out, &err), -1);
    EXPECT_EQ(ZvReadFile(dir + "/missing"), "");
}

}  // namespace
