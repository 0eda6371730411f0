// netclient as a user runs it: a separate process against the test peer,
// its exit code and the JSON lines it prints; the password reaches neither
// its output nor the peer's log.
#include "testing/zv_peer.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class Peer : public ZvPeer {
public:
    Peer(const std::string& dir, const std::string& scenario, std::vector<std::string> more = {})
        : ZvPeer(ZV_TESTSRV_PATH, With({"--listen", "127.0.0.1:0", "--scenario", ScenarioFile(dir, scenario)}, more)) {}

private:
    static std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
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
        const std::string command = m_env + std::string(ZV_TOOL) + " --server " + peer.Address() + " --email " + email +
                                    " --password-file " + m_dir + "/password --archive " + m_dir + "/client.dat " +
                                    commands + " < " + m_dir + "/input > " + m_dir + "/out 2> " + m_dir + "/err";
        const int status = std::system(command.c_str());
        m_out = ZvReadFile(m_dir + "/out");
        m_err = ZvReadFile(m_dir + "/err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // "netclient <args>" as it stands (no options added), with a bound on
    // its time: -1 when it did not end by itself.
    int RunRaw(const std::string& args, int limitSeconds = 60) {
        return ZvRunTool(ZV_TOOL, args, m_dir, limitSeconds, &m_out, &m_err);
    }

    std::string m_dir, m_out, m_err;
    std::string m_env;   // put before the command (variables of its environment)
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

TEST_F(NetClient, PlaysOnTheGameServerASelectNamesAtItsOwnAddress) {
    // The road of a character: the select names the game server's own
    // listener, whose hello check the play passes.
    Peer peer(m_dir,
              std::string(kScenario) + "on login 10 reply 8 $trans 3 $game 0\n"
                                       "on login 10 reply 3 $trans 0\n",
              {"--game-listen", "127.0.0.2"});
    EXPECT_EQ(Run(peer, "ann@example.com", "select Hero play 1 2 3 4 5", "leave\n"), 0) << m_out << m_err;
    EXPECT_NE(m_out.find("{\"request\":\"select\",\"result\":0"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("{\"request\":\"play\",\"result\":0,\"w\":[1,2,3,4,5]}"), std::string::npos) << m_out;
    EXPECT_EQ(peer.Count({"\"dir\":\"accept\"", "\"listener\":\"game\""}), 1u) << peer.Text();
    EXPECT_EQ(peer.Count({"\"hello\":\"ok\""}), 1u);
    EXPECT_NE(peer.Text().find("\"channel\":\"game\",\"id\":9,"), std::string::npos) << "the goodbye";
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

TEST_F(NetClient, HelpPrintsTheUsageAndSucceeds) {
    EXPECT_EQ(RunRaw("--help"), 0) << m_err;
    EXPECT_NE(m_out.find("usage: netclient --server"), std::string::npos) << m_out;
    EXPECT_EQ(m_err, "");
    EXPECT_EQ(RunRaw("-h"), 0) << m_err;
    EXPECT_NE(m_out.find("usage: netclient --server"), std::string::npos) << m_out;
    for (const char* args : {"--bogus x", "--bogus", "--server 127.0.0.1:1 -x"}) {
        EXPECT_EQ(RunRaw(args), 2) << args;
        EXPECT_NE(m_err.find("unknown switch -"), std::string::npos) << args << ": " << m_err;
    }
}

// A friend request that cannot be made is refused before anything runs,
// with what the command takes.
TEST_F(NetClient, AFriendRequestOutsideTheCategoriesIsRefused) {
    for (const char* category : {"0", "5", "x", "12", "-1", "1x"}) {
        const std::string args = std::string("--server 127.0.0.1:1 --email a@b --password-file /dev/null play 1 2 3 4 5 "
                                             "friend-add Eve ") + category;
        EXPECT_EQ(RunRaw(args), 2) << category;
        EXPECT_NE(m_err.find("friend-add takes a name and a category from 1 to 4"), std::string::npos)
            << category << ": " << m_err;
        EXPECT_EQ(m_out, "") << category;
    }
}

// The archive named, or the default one, is never made out of a file that
// is not an archive, nor through a symbolic link.
TEST_F(NetClient, KeepsAFileThatIsNotAnArchiveAndFollowsNoLinkToMakeOne) {
    Peer peer(m_dir, kScenario);
    const std::string head = "--server " + peer.Address() + " --email ann@example.com --password-file " + m_dir +
                             "/password --archive ";
    std::ofstream(m_dir + "/notes.txt") << "my notes, not to be lost\n";
    fs::create_symlink(m_dir + "/target.dat", m_dir + "/link.dat");
    fs::create_symlink(m_dir + "/notes.txt", m_dir + "/notes-link.dat");
    fs::create_directory(m_dir + "/folder.dat");
    const struct {
        const char* name;
        const char* says;
    } refused[] = {
        {"notes.txt", "not an archive"},
        {"link.dat", "symbolic link"},
        {"notes-link.dat", "not an archive"},
        {"folder.dat", "a folder"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(RunRaw(head + m_dir + "/" + c.name + " characters"), 2) << c.name;
        EXPECT_NE(m_err.find(c.says), std::string::npos) << c.name << ": " << m_err;
    }
    EXPECT_EQ(ZvReadFile(m_dir + "/notes.txt"), "my notes, not to be lost\n");
    EXPECT_FALSE(fs::exists(m_dir + "/target.dat"));

    // The default archive is the user's own, not one in the temporary
    // folder, where another user could have left a link.
    fs::create_directories(m_dir + "/tmp");
    fs::create_symlink(m_dir + "/victim", m_dir + "/tmp/netclient.dat");
    const std::string env = "env -u XDG_DATA_HOME HOME=" + m_dir + "/home TMPDIR=" + m_dir + "/tmp ";
    const std::string command = env + ZV_TOOL + " --server " + peer.Address() +
                                " --email ann@example.com --password-file " + m_dir + "/password characters > " +
                                m_dir + "/out 2> " + m_dir + "/err";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0) << ZvReadFile(m_dir + "/err");
    EXPECT_FALSE(fs::exists(m_dir + "/victim"));
    EXPECT_TRUE(fs::is_regular_file(m_dir + "/home/.local/share/netclient/netclient.dat"));
    EXPECT_EQ(fs::status(m_dir + "/home/.local/share/netclient").permissions() & fs::perms::all,
              fs::perms::owner_all);
}

// A password source that holds no password ends the run before any log-in,
// and one without bound is not read without bound.
TEST_F(NetClient, RefusesAPasswordSourceWithoutAPassword) {
    Peer peer(m_dir, kScenario);
    const std::string head = "--server " + peer.Address() + " --email ann@example.com --archive " + m_dir +
                             "/client.dat --password-file ";
    std::ofstream(m_dir + "/empty");
    std::ofstream(m_dir + "/blank") << "\nsecond line\n";
    ASSERT_EQ(mkfifo((m_dir + "/pipe").c_str(), 0600), 0);
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {m_dir, "a folder"},
        {m_dir + "/empty", "holds no password"},
        {m_dir + "/blank", "holds no password"},
        {m_dir + "/missing", "No such file"},
        {"/dev/zero", "a device"},
        {m_dir + "/pipe", "a named pipe"},
        {"- < /dev/zero", "too long"},
        {"- <&-", "standard input"},
        {"- < /dev/null", "holds no password"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunRaw(head + c.args + " characters", 20), 2) << c.args;
        EXPECT_NE(m_err.find(c.says), std::string::npos) << c.args << ": " << m_err;
        EXPECT_EQ(m_out, "") << c.args;
    }
    EXPECT_EQ(peer.Count({"\"accept\""}), 0u) << "no log-in was tried";
}

TEST_F(NetClient, ConnectionFailuresAreSaidInWords) {
    // Nothing listens on the port of a peer that has stopped.
    std::string address;
    {
        Peer gone(m_dir, kScenario);
        address = gone.Address();
    }
    EXPECT_EQ(RunRaw("--server " + address + " --email ann@example.com --password-file " + m_dir +
                     "/password --archive " + m_dir + "/client.dat characters"),
              1);
    EXPECT_NE(m_out.find("\"request\":\"login\",\"result\":58"), std::string::npos) << m_out;
    EXPECT_NE(m_err.find("login failed: could not connect to the server (result 58)"), std::string::npos) << m_err;
}

// A server that never answers: the command's timeout ends the run, and
// the wait costs next to no processor time.
TEST_F(NetClient, ASilentServerMeetsTheTimeoutWithoutSpinning) {
    Peer peer(m_dir, kScenario, {"--fault", "silence"});
    struct rusage before, after;
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunRaw("--server " + peer.Address() + " --email ann@example.com --password-file " + m_dir +
                         "/password --archive " + m_dir + "/client.dat --timeout 3 characters",
                     40),
              3);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_CHILDREN, &after);
    const double cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                       double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                       double(after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                       double(after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    EXPECT_NE(m_err.find("login failed: no answer from the server within 3 s"), std::string::npos) << m_err;
    EXPECT_GE(wall, 3.0);
    // Start-up under the sanitizers takes some; a spinning wait takes it all.
    EXPECT_LT(cpu, 0.5 * wall) << cpu << " s of processor time in " << wall << " s";
    EXPECT_EQ(RunRaw("--server " + peer.Address() + " --email a@b --password-file " + m_dir +
                     "/password --timeout 0 login"),
              2);
}

// The peer serves each client on its own: one that asks for much and then
// reads nothing holds up no other client's log-in.
TEST_F(NetClient, AClientThatDoesNotReadHoldsUpNoOtherAtThePeer) {
    std::string scenario = kScenario;
    const std::string big(2000, 'x');
    // More than the sockets hold: 4000 answers of 4 kB to the contact
    // request (login 34), a second after it.
    for (int k = 0; k < 4000; ++k)
        scenario += "on login 34 reply 4 $trans \"" + big + "\" delay 1000\n";
    Peer peer(m_dir, scenario);
    const std::string head = std::string(ZV_TOOL) + " --server " + peer.Address() +
                             " --email ann@example.com --password-file " + m_dir + "/password";
    FILE* started = popen((head + " --archive " + m_dir + "/a.dat --timeout 300 contact </dev/null >/dev/null "
                                  "2>&1 & echo $!")
                              .c_str(),
                          "r");
    ASSERT_NE(started, nullptr);
    int pid = 0;
    ASSERT_EQ(std::fscanf(started, "%d", &pid), 1);
    pclose(started);
    for (int k = 0; k < 400 && !peer.Count({"\"dir\":\"in\"", "\"id\":34,"}); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":34,"}), 1u);
    ::kill(pid, SIGSTOP);
    // The answers are due: the peer sends what the stopped client takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(RunRaw("--server " + peer.Address() + " --email ann@example.com --password-file " + m_dir +
                         "/password --archive " + m_dir + "/b.dat --timeout 20 characters",
                     40),
              0)
        << m_err;
    EXPECT_NE(m_out.find("\"request\":\"characters\",\"result\":0"), std::string::npos) << m_out;
    ::kill(pid, SIGKILL);
}

// --- The agents of a game server's world --------------------------------------------

std::string ReadScenario(const std::string& name) { return ZvReadFile(std::string(ZV_SCENARIOS) + "/" + name); }

// The text after "key": up to the next comma or closing bracket (a number).
std::string After(const std::string& line, const std::string& key, char end) {
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size();
    return line.substr(from, line.find(end, from) - from);
}

// The crowd: 200 agents walk while the server's ticks stall and one agent
// walks off unannounced. Once the world is quiet every predicted copy
// stands on the server's own point to the bit; the stall is reported once
// and its end once; the drift shows in the checks and is placed right.
TEST_F(NetClient, FollowsACrowdOfAgentsThroughAStallAndADrift) {
    Peer peer(m_dir, ReadScenario("crowd.scn"));
    ASSERT_EQ(Run(peer, "ann@example.com", "--world 0,0,4000,4000 play 1 2 3 4 5 advance 12000 agents", "leave\n"), 0)
        << m_out << m_err;
    EXPECT_NE(m_out.find("{\"request\":\"agents\",\"result\":0,\"count\":200,"), std::string::npos) << m_out;
    std::map<std::string, std::string> server;
    for (const std::string& line : peer.Lines({"\"dir\":\"agent\""}))
        server[After(line, "\"agent\":", ',')] = After(line, "\"x\":", ',') + "," + After(line, "\"y\":", '}');
    ASSERT_EQ(server.size(), 200u) << "the server's world was not quiet";
    size_t compared = 0;
    std::istringstream out(m_out);
    for (std::string line; std::getline(out, line);) {
        if (line.find("\"predicted\":") == std::string::npos)
            continue;
        ++compared;
        const std::string id = After(line, "{\"agent\":", ',');
        EXPECT_EQ(After(line, "\"predicted\":[", ']'), server[id]) << "agent " << id;
        EXPECT_EQ(After(line, "\"server\":[", ']'), server[id]) << "agent " << id;
    }
    EXPECT_EQ(compared, 200u);
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":12,"}), 1u);
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":13,"}), 1u);
    EXPECT_NE(m_err.find("log 2: Agent 7 position out of sync with server"), std::string::npos) << m_err;
    EXPECT_EQ(m_err.find("Agent 8 position"), std::string::npos) << m_err;
}

// Agent messages with fields no agent may have leave the client running:
// each is dropped with a line of severity 2, and the agents it knows stay.
TEST_F(NetClient, DropsAgentMessagesWithBadFieldsAndGoesOn) {
    // A timed message with float fields places agent 1 behind the world's back.
    Peer peer(m_dir, std::string(kScenario) + "world 0 0 1000 1000\nagent 1 1 100 100\nagent 2 2 200 200\n"
                                              "walk 2 300 200 at 100\n"
                                              "at 500 game AGENT_RECV_PLACE 1 150.5,100.0 0\n",
              {"--fault", "bad-agent"});
    ASSERT_EQ(Run(peer, "ann@example.com",
                  "--world 0,0,1000,1000 play 1 2 3 4 5 advance 3000 agents expect-agent 2 300 200 0 "
                  "expect-agent 1 150.5 100 0",
                  "leave\n"),
              0)
        << m_out << m_err;
    EXPECT_EQ(peer.Count({"\"fault\":\"bad-agent\""}), 1u);
    EXPECT_NE(m_out.find("{\"request\":\"agents\",\"result\":0,\"count\":2,"), std::string::npos) << m_out;
    for (const char* id : {"33", "42", "40", "47", "34"})
        EXPECT_NE(m_err.find(std::string("log 2: Bad server data in message ") + id + ":"), std::string::npos)
            << id << m_err;
    EXPECT_EQ(m_err.find("ssert"), std::string::npos) << m_err;
    // A point off the predicted copy fails the run.
    EXPECT_EQ(Run(peer, "ann@example.com",
                  "--world 0,0,1000,1000 play 1 2 3 4 5 advance 300 expect-agent 1 500 500 10", "leave\n"),
              1);
    EXPECT_NE(m_out.find("{\"request\":\"expect-agent\",\"result\":1,\"agent\":1,"), std::string::npos) << m_out;
}

// Timed lines: a message at one time, another every 250 ms three times, by
// the world's clock; the world's own ticks go on around them.
TEST_F(NetClient, TheServersTimedMessagesGoOutAtTheirTimes) {
    Peer peer(m_dir, std::string(kScenario) + "agent 1 1 100 100\ntick 100\n"
                                              "at 300 game AGENT_RECV_DEF_DATA 1 77\n"
                                              "every 250 game AGENT_RECV_EVENT 1 5 times 3\n");
    ASSERT_EQ(Run(peer, "ann@example.com", "play 1 2 3 4 5 advance 2000 agents", "leave\n"), 0) << m_out << m_err;
    EXPECT_EQ(peer.Count({"\"dir\":\"out\"", "\"id\":37,", "\"fields\":[1,77]"}), 1u) << peer.Text();
    EXPECT_EQ(peer.Count({"\"dir\":\"out\"", "\"id\":35,", "\"fields\":[1,5]"}), 3u) << peer.Text();
    EXPECT_GE(peer.Count({"\"dir\":\"out\"", "\"id\":31,"}), 10u);
    EXPECT_NE(m_out.find("{\"agent\":1,\"def\":1,\"server\":[100,100],\"predicted\":[100,100]"), std::string::npos)
        << m_out;
}

// The character client: the server makes agent 1 the player's character;
// a walk sends 68 with the point, the server's world walks it there and the
// predicted copy ends on the server's point; a turn once it stands sends 70.
TEST_F(NetClient, TheControlledCharacterWalksWhereThePlayerSendsItAndTheServerAgrees) {
    Peer peer(m_dir, ReadScenario("character.scn"));
    ASSERT_EQ(Run(peer, "ann@example.com",
                  "--world 0,0,4000,4000 play 1 2 3 4 5 advance 500 char walk 2000 1500 advance 5000 char "
                  "face 3 advance 1500 char",
                  "leave\n"),
              0)
        << m_out << m_err;
    EXPECT_NE(m_out.find("{\"request\":\"char\",\"result\":0,\"agent\":1,\"server\":[1000,1000],"
                         "\"predicted\":[1000,1000]"),
              std::string::npos)
        << m_out;
    EXPECT_NE(m_out.find("{\"request\":\"char\",\"result\":0,\"agent\":1,\"server\":[2000,1500],"
                         "\"predicted\":[2000,1500]"),
              std::string::npos)
        << m_out;
    // 68 carries the point as the bit patterns of 2000 and 1500.
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":68,", "[[1157234688,1153138688],0]"}), 1u);
    EXPECT_EQ(peer.Count({"\"dir\":\"world\"", "\"walk\":1,\"to\":[2000,1500]"}), 1u);
    // 70: the angle 3 and the full rate (1.0).
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":70,", "[1077936128,1065353216]"}), 1u);
    EXPECT_EQ(m_err.find("log 2:"), std::string::npos) << m_err;
}

// The server overrules the player's walk: the character is sent to the
// world's middle instead, and the client is told. The client gives up its
// own prediction and follows: both copies end on the server's point, no
// check disagrees, and no "out of sync" line is logged.
TEST_F(NetClient, AServerThatOverrulesTheWalkIsFollowedWithoutAnOutOfSyncLine) {
    Peer peer(m_dir, ReadScenario("character.scn"), {"--fault", "drift"});
    ASSERT_EQ(Run(peer, "ann@example.com",
                  "--world 0,0,4000,4000 play 1 2 3 4 5 advance 500 walk 2000 1000 advance 6500 char", "leave\n"),
              0)
        << m_out << m_err;
    EXPECT_EQ(peer.Count({"\"dir\":\"world\"", "\"drift\":1,\"told\":1"}), 1u) << peer.Text();
    EXPECT_NE(m_out.find("{\"request\":\"char\",\"result\":0,\"agent\":1,\"server\":[2000,2000],"
                         "\"predicted\":[2000,2000]"),
              std::string::npos)
        << m_out;
    EXPECT_EQ(m_err.find("out of sync"), std::string::npos) << m_err;
    EXPECT_EQ(m_err.find("log 2:"), std::string::npos) << m_err;
}

// The same world out of order: the characters before their team token,
// class and player. The client logs what it lacks and keeps running; the
// walk still reaches the server.
TEST_F(NetClient, CharactersBeforeTheirRecordsAreLoggedAndTheClientRuns) {
    std::string scenario = ReadScenario("character.scn");
    for (size_t at = 0; (at = scenario.find("\nfirst game", at)) != std::string::npos;)
        scenario.replace(at, 11, "\nat 200 game");
    Peer peer(m_dir, scenario);
    ASSERT_EQ(Run(peer, "ann@example.com",
                  "--world 0,0,4000,4000 play 1 2 3 4 5 advance 500 walk 1500 1000 advance 2500 char", "leave\n"),
              0)
        << m_out << m_err;
    EXPECT_NE(m_err.find("team token"), std::string::npos) << m_err;
    EXPECT_NE(m_out.find("\"agent\":1,\"server\":[1500,1000],\"predicted\":[1500,1000]"), std::string::npos)
        << m_out;
}

// Server events on the characters: the views are told of the skill use,
// the damage and the knock-down in the order the server sent them; the
// marker, the explored cells and the title equal the scenario's; a title
// request reaches the server.
TEST_F(NetClient, ServerEventsReachTheViewsInOrderAndTheWorldRecordsFollow) {
    Peer peer(m_dir, ReadScenario("events.scn"));
    ASSERT_EQ(Run(peer, "ann@example.com",
                  "--world 0,0,4000,4000 play 1 2 3 4 5 advance 800 events explored titles request title-select 3",
                  "leave\n"),
              0)
        << m_out << m_err;
    // SkillUse (36) by agent 2 on the character, Damage (39) of 25 to the
    // character from agent 2, KnockDown (31) of agent 3.
    const size_t use = m_out.find("{\"cmd\":36,\"agent\":2,\"other\":1,\"a\":10,");
    const size_t damage = m_out.find("{\"cmd\":39,\"agent\":1,\"other\":2,\"a\":0,\"b\":2,\"f\":25}");
    const size_t down = m_out.find("{\"cmd\":31,\"agent\":3,");
    ASSERT_NE(use, std::string::npos) << m_out;
    ASSERT_NE(damage, std::string::npos) << m_out;
    ASSERT_NE(down, std::string::npos) << m_out;
    EXPECT_LT(use, damage);
    EXPECT_LT(damage, down);
    // The 3 x 3 cells around (5, 1).
    EXPECT_NE(m_out.find("\"x\":32,\"y\":4,\"explored\":[[4,0],[5,0],[6,0],[4,1],[5,1],[6,1],[4,2],[5,2],[6,2]]"),
              std::string::npos)
        << m_out;
    EXPECT_NE(m_out.find("\"titles\":[{\"title\":3,\"value\":7,\"name\":\"\"}],\"markers\":[{\"marker\":7,\"a\":4}]"),
              std::string::npos)
        << m_out;
    // 94 {title}.
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":94,", "[3]"}), 1u) << m_out;
    EXPECT_EQ(m_err.find("log 2:"), std::string::npos) << m_err;
}

// The player's requests as netclient names them, on the events world:
// each reaches the game server as its message with its words while the
// character lives; once the server has felled it, the requests only the
// living make stay silent and the others still go. A map ping needs a
// point of the map.
TEST_F(NetClient, EachRequestReachesTheServerAsItsGuardAllows) {
    struct Row {
        const char* command;
        const char* sent;   // the logged message: "id":N,"fields":[...]
        bool whenDead;
    };
    const Row rows[] = {
        {"title-select 3", "\"id\":94,\"fields\":[3]}", true},
        {"title-clear", "\"id\":95,\"fields\":[]}", true},
        {"dialog-choice 4", "\"id\":65,\"fields\":[4]}", false},
        {"skill-place 2", "\"id\":66,\"fields\":[2]}", false},
        {"trader-quote 6", "\"id\":81,\"fields\":[6]}", false},
        {"map-travel 7", "\"id\":73,\"fields\":[7]}", true},
        // 1500.0 and 1200.0 as their bits.
        {"map-ping 1500 1200", "\"id\":78,\"fields\":[[1153138688,1150681088],0]}", false},
        {"weapon-set 2", "\"id\":56,\"fields\":[2]}", true},
        {"hair-style 3", "\"id\":91,\"fields\":[3]}", true},
        {"call-target 1 3", "\"id\":40,\"fields\":[1,3]}", true},
        {"observe-follow 3", "\"id\":37,\"fields\":[3]}", true},
        {"skill-capture 10", "\"id\":97,\"fields\":[10]}", true},
        {"skill-capture-cancel", "\"id\":96,\"fields\":[]}", true},
    };
    std::string commands = "--world 0,0,4000,4000 play 1 2 3 4 5 advance 800";
    for (const Row& row : rows)
        commands += std::string(" request ") + row.command;
    // Off the map: never sent.
    commands += " request map-ping 9000 9000 advance 200";
    for (const bool dead : {false, true}) {
        // The fall comes before the requests (at 800 ms of world time).
        const std::string fall = dead ? "at 700 game CHAR_SMSG_AGENT_STATUS 1 0x10\n" : "";
        Peer peer(m_dir, ReadScenario("events.scn") + fall);
        ASSERT_EQ(Run(peer, "ann@example.com", commands, "leave\n"), 0) << m_out << m_err;
        for (const Row& row : rows)
            EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", row.sent}), !dead || row.whenDead ? 1u : 0u)
                << row.command << (dead ? ", dead" : ", alive") << "\n" << peer.Text();
        EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":78,"}), dead ? 0u : 1u);
    }
}

// The character's numbers: the client's attributes, skill bar, buffs and
// heroes equal what skills.scn sent; a raise sends 15 {agent, sequence,
// attribute} and the server's answer settles it; a use sends 76 {skill,
// copy, target, call} and the server's recharge and adrenaline reach the
// bar.
TEST_F(NetClient, TheCharactersNumbersFollowTheServerAndSkillUseReachesIt) {
    Peer peer(m_dir, ReadScenario("skills.scn"));
    ASSERT_EQ(Run(peer, "ann@example.com",
                  "--world 0,0,4000,4000 play 1 2 3 4 5 advance 600 attrib skills buffs heroes attrib-up 17 "
                  "use 0 2 advance 600 attrib skills",
                  "leave\n"),
              0)
        << m_out << m_err;
    EXPECT_NE(m_out.find("{\"request\":\"attrib\",\"result\":0,\"agent\":1,\"state\":1,\"points\":5,"
                         "\"total\":30,\"attribs\":[{\"id\":13,\"rank\":2,\"value\":2,\"next\":3},"),
              std::string::npos)
        << m_out;
    EXPECT_NE(m_out.find("{\"id\":17,\"rank\":4,\"value\":5,\"next\":5}"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("{\"request\":\"skills\",\"result\":0,\"agent\":1,\"bar\":1,\"slots\":["
                         "{\"skill\":10,\"copy\":0,\"recharge\":0,\"adrenaline\":0,\"disabled\":0,\"pending\":0,"
                         "\"active\":0},{\"skill\":11,\"copy\":0,"),
              std::string::npos)
        << m_out;
    EXPECT_NE(m_out.find("{\"skill\":10,\"copy\":1,"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("\"on\":[{\"buff\":900,\"skill\":20,\"value\":7,\"source\":2,\"duration\":0},"
                         "{\"buff\":901,\"skill\":21,\"value\":3,\"source\":0,\"duration\":12.5}],"
                         "\"kept\":[{\"buff\":902,\"skill\":22,\"value\":0,\"target\":2}]"),
              std::string::npos)
        << m_out;
    EXPECT_NE(m_out.find("\"pool\":[{\"hero\":5,\"agent\":4,\"level\":10,\"disabled\":0},"
                         "{\"hero\":6,\"agent\":0,\"level\":3,\"disabled\":1}],"
                         "\"active\":[{\"hero\":5,\"agent\":4,\"inventory\":40,\"ai\":1,\"target\":0,"
                         "\"first_skill\":12}]"),
              std::string::npos)
        << m_out;
    // The raise shows at once (rank 5 for 5 points) and goes to the server.
    EXPECT_NE(m_out.find("{\"request\":\"attrib-up\",\"result\":0,\"agent\":1,\"state\":1,\"points\":0,"),
              std::string::npos)
        << m_out;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":15,", "[1,0,17]"}), 1u) << peer.Text();
    EXPECT_NE(m_out.find("{\"request\":\"use\",\"result\":0,\"agent\":1,\"slot\":0,\"skill\":10,\"copy\":0,"
                         "\"target\":2,\"pending\":1}"),
              std::string::npos)
        << m_out;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":76,", "[10,0,2,0]"}), 1u) << peer.Text();
    // After the answers: rank 5 with bonus 6 and no points; the slot
    // recharges (8 s less what passed), skill 11 holds 75 adrenaline and
    // the use is no longer pending.
    EXPECT_NE(m_out.find("{\"id\":17,\"rank\":5,\"value\":6,\"next\":6}"), std::string::npos) << m_out;
    const size_t last = m_out.rfind("{\"request\":\"skills\"");
    ASSERT_NE(last, std::string::npos);
    const std::string bar = m_out.substr(last);
    const size_t at = bar.find("\"recharge\":");
    ASSERT_NE(at, std::string::npos);
    const unsigned long left = std::strtoul(bar.c_str() + at + 11, nullptr, 10);
    EXPECT_GT(left, 6000u) << bar;
    EXPECT_LE(left, 8000u) << bar;
    EXPECT_NE(bar.find("{\"skill\":11,\"copy\":0,\"recharge\":0,\"adrenaline\":75,"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("\"pending\":1"), std::string::npos) << bar;
    EXPECT_EQ(m_err.find("log 2:"), std::string::npos) << m_err;
}

// The item client: the server fills the player's inventory, then equips,
// moves, splits, uses up and replaces items, changes the gold and shrinks a
// backpack; the client's inventory ends as the scenario leaves it (the
// replaced item 105 and the deleted ore 104 in no bag). The account's
// unlocks are as the scenario leaves them too.
TEST_F(NetClient, TheInventoryFollowsTheServersItemMessages) {
    Peer peer(m_dir, ReadScenario("items.scn"));
    ASSERT_EQ(Run(peer, "ann@example.com", "--world 0,0,4000,4000 play 1 2 3 4 5 advance 1500 items account",
                  "leave\n"),
              0)
        << m_out << m_err;
    EXPECT_NE(m_out.find("{\"request\":\"account\",\"result\":0,\"features\":{\"4\":[3,2]},\"heroes\":[5],"
                         "\"skills\":[40],\"pvp\":{\"9\":[2,4],\"20\":[9]},\"pvpReceived\":true,\"promotion\":10}"),
              std::string::npos)
        << m_out << m_err;
    EXPECT_NE(m_out.find("{\"request\":\"items\",\"result\":0,\"inventory\":1,\"gold\":1250,"
                         "\"bags\":{\"0\":{\"bag\":10,\"items\":[0,0,103,107,0]},"
                         "\"1\":{\"bag\":11,\"items\":[0,106]}},"
                         "\"equip\":{\"bag\":30,\"items\":[101,102,0,0,0,0,0,0,0]},"
                         "\"quantity\":{\"103\":12,\"107\":1,\"106\":8,\"101\":1,\"102\":1}"),
              std::string::npos)
        << m_out << m_err;
    EXPECT_EQ(peer.Count({"\"dir\":\"out\"", "\"id\":355,"}), 1u);
}

// The player's item requests from the command line: moves to a bag slot and
// to the first basic bag with room, a move to where the item lies (nothing
// sent), equipping, and ids that name no item of the player's or nothing
// equippable (refused before any call that would assert). The requests
// reach the server as item message 120 and character message 54.
TEST_F(NetClient, ItemRequestsReachTheServer) {
    Peer peer(m_dir, ReadScenario("items.scn"));
    ASSERT_EQ(Run(peer, "ann@example.com",
                  "--world 0,0,4000,4000 play 1 2 3 4 5 advance 1500 move 106 0 4 move 106 1 1 move 101 -1 0 "
                  "equip 101 equip 103 equip 999 move abc 0 0 move 103 21 0 items",
                  "leave\n"),
              0)
        << m_out << m_err;
    const char* answers[] = {
        "{\"request\":\"move\",\"result\":0,\"item\":106,\"sent\":true}",
        "{\"request\":\"move\",\"result\":1,\"item\":106,\"sent\":false}",
        "{\"request\":\"move\",\"result\":0,\"item\":101,\"sent\":true}",
        "{\"request\":\"equip\",\"result\":0,\"item\":101}",
        "{\"request\":\"equip\",\"result\":1,\"item\":103,\"error\":\"not equippable\"}",
        "{\"request\":\"equip\",\"result\":1,\"error\":\"not the player's item\"}",
        "{\"request\":\"move\",\"result\":1,\"error\":\"not an item id\"}",
        "{\"request\":\"move\",\"result\":1,\"item\":103,\"error\":\"bad place\"}",
    };
    for (const char* answer : answers)
        EXPECT_NE(m_out.find(answer), std::string::npos) << answer << "\n" << m_out << m_err;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":120,", "\"fields\":[106,10,4]"}), 1u);
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":120,", "\"fields\":[101,10,0]"}), 1u);
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":120,"}), 2u);
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":54,", "\"fields\":[101]"}), 1u);
}

// Talking, friends and a guild: a whisper the login server sent at the
// log-in waits for the game and then stands in the chat log beside the
// guild's message of the day; the lines the player sends reach the game
// server as message 106, whose relay request (265) hands the kept line to
// the login server; the dump is a new file in the user's data folder; the
// friend list and the guild are what the scenario sent, and a contact added
// reaches the login server and comes back confirmed.
TEST_F(NetClient, WhispersChatFriendsAndTheGuildFollowTheSocialScenario) {
    Peer peer(m_dir, ReadScenario("social.scn"));
    const std::string home = m_dir + "/home";
    fs::create_directories(home + "/Documents");
    m_env = "env -u XDG_CONFIG_HOME -u XDG_DOCUMENTS_DIR HOME=" + home + " ";
    ASSERT_EQ(Run(peer, "ann@example.com",
                  "--world 0,0,4000,4000 play 1 2 3 4 5 say hello there whisper Ana hi back friend-add Eve 1 "
                  "advance 800 chatlog dump friends guild",
                  "leave\n"),
              0)
        << m_out << m_err;
    // The whisper waits for the game view, the guild's messages come with the
    // game: the two lines may stand in either order.
    const std::string whisper = "{\"channel\":14,\"text\":\"#1645(\\\"Ana\\\",\\\"hello from Ana\\\")\"}";
    const std::string motd = "{\"channel\":10,\"text\":\"#532(\\\"Ana\\\",\\\"Raid at eight\\\")\"}";
    const std::string head = "{\"request\":\"chatlog\",\"result\":0,\"count\":2,\"lines\":[";
    const bool whisperFirst = m_out.find(head + whisper + "," + motd + "]}") != std::string::npos;
    EXPECT_TRUE(whisperFirst || m_out.find(head + motd + "," + whisper + "]}") != std::string::npos) << m_out;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":106,", "!hello there"}), 1u);
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":106,", "\\\"Ana,hi back"}), 1u);
    EXPECT_EQ(peer.Count({"\"dir\":\"out\"", "\"id\":265,"}), 2u);
    // The slot keeps its line: both requests hand on the first line.
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":17,", "!hello there"}), 2u);
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":26,", "Eve"}), 1u);
    const std::u16string whisperText = u"Ana: hello from Ana\r\n\r\n", motdText = u"AnaRaid at eight\r\n\r\n";
    std::string expected;
    for (char16_t c : (whisperFirst ? whisperText + motdText : motdText + whisperText) + u'\0')
        expected += char(c & 0xFF), expected += char(c >> 8);
    EXPECT_EQ(ZvReadFile(home + "/Documents/ChatDumps/zv001.txt"), expected);
    EXPECT_NE(m_out.find("#37650("), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("{\"request\":\"friends\",\"result\":0,\"status\":4,\"count\":3,\"friends\":["
                         "{\"id\":1,\"category\":1,\"friend\":\"Bo\",\"character\":\"Bo\",\"status\":1},"
                         "{\"id\":2,\"category\":2,\"friend\":\"Cy\",\"character\":\"Cy\",\"status\":4},"
                         "{\"id\":3,\"category\":1,\"friend\":\"Eve\",\"character\":\"Eve\",\"status\":4}]}"),
              std::string::npos)
        << m_out;
    EXPECT_NE(m_out.find("{\"request\":\"guild\",\"result\":0,\"guild\":3,\"name\":\"Wardens\",\"tag\":\"WD\","
                         "\"level\":25,\"rank\":5,\"motd\":\"Raid at eight\",\"member_count\":2,\"members\":["
                         "{\"name\":\"Ana\",\"rank\":5,\"status\":1},{\"name\":\"Dee\",\"rank\":3,\"status\":0}]}"),
              std::string::npos)
        << m_out;
}

// The party scenario over loopback with the real party module: the player's
// own party, an invitation, its acceptance (sent only once the invitation
// is there), the members and the search entries that follow, and the
// disbanding, in the order the server sends them.
TEST_F(NetClient, APartyFormsChangesSearchesAndDisbandsAsTheServerSays) {
    Peer peer(m_dir, ReadScenario("party.scn"));
    ASSERT_EQ(Run(peer, "pat@example.com",
                  "--world 0,0,4000,4000 play 1 2 3 4 5 advance 800 party party-accept advance 600 party "
                  "advance 2000 party",
                  "leave\n"),
              0)
        << m_out << m_err;
    EXPECT_NE(m_out.find("{\"request\":\"party\",\"result\":0,\"party\":1,\"may_act\":1,\"roster\":[{\"player\":1}],"
                         "\"list_a\":[],\"list_b\":[2],\"own_search\":0,\"search\":[],\"heard\":[\"10000112\","
                         "\"10000120\",\"1000011F\"]}"),
              std::string::npos)
        << "alone in party 1, invited by party 2: " << m_out;
    EXPECT_NE(m_out.find("{\"request\":\"party-accept\",\"result\":0,\"party\":2,\"code\":80}"), std::string::npos)
        << m_out;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":164,\"fields\":[2]"}), 1u) << "the accept, once";
    const std::string log = peer.Text();
    EXPECT_LT(log.find("\"dir\":\"out\",\"channel\":\"game\",\"id\":457,"), log.find("\"id\":164,")) << "after the invitation";
    const std::string joined = "\"heard\":[\"10000112\",\"10000120\",\"1000011F\",\"1000012F\",\"10000121\","
                               "\"10000112\",\"10000121\",\"10000119\",\"10000131\",\"10000132\",\"10000131\","
                               "\"10000135\"";
    EXPECT_NE(m_out.find("{\"request\":\"party\",\"result\":0,\"party\":2,\"may_act\":0,\"roster\":[{\"player\":2},"
                         "{\"player\":1},{\"player\":3},{\"agent\":40}],\"list_a\":[],\"list_b\":[],\"own_search\":4,"
                         "\"search\":[{\"index\":4,\"name\":\"Rhea\",\"mark_to\":0,\"mark_from\":0},"
                         "{\"index\":6,\"name\":\"Tam\",\"mark_to\":0,\"mark_from\":1}]," +
                         joined + "]}"),
              std::string::npos)
        << "in party 2 with a player and a henchman more, searching: " << m_out;
    EXPECT_NE(m_out.find("{\"request\":\"party\",\"result\":0,\"party\":1,\"may_act\":1,\"roster\":[{\"player\":1}],"
                         "\"list_a\":[],\"list_b\":[],\"own_search\":4,\"search\":[{\"index\":6,\"name\":\"Tam\","
                         "\"mark_to\":0,\"mark_from\":1}]," +
                         joined + ",\"10000126\",\"1000011B\",\"10000133\",\"10000112\",\"10000120\"]}"),
              std::string::npos)
        << "the party disbanded: " << m_out;
}

}  // namespace
