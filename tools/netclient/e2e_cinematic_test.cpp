// The cinematic and gadget clients end to end: netclient plays against
// testsrv's cinematic scenario (tools/testsrv/scenarios/cinematic.scn), each
// its own process. The server describes a gadget and makes its agent, then
// sends a cinematic script in chunks, binds the player's character, starts
// the script, plays its group, counts skip votes and ends it; netclient's
// modules hold what was sent, the cinematic starts, plays its frames and
// ends, and nothing asserts.
#include "game/cinematic/cinescript_testing.h"
#include "engine/text/text.h"
#include "testing/zv_peer.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The scenario's script: the camera looks at the player's character
// (position token 4) from 400 units, swings round to 600 over two
// seconds, a line of text shows, and the script's last event is at four
// seconds. Chunks of 64 bytes, so that the script arrives in several.
CineScriptWriter ScenarioScript() {
    const std::u16string line = TextEncodeId(909);
    CineScriptWriter w;
    w.Position(4, 3072, 3072, 0)
        .Event(30, 1, 0, {4, 0})
        .Event(23, 1, 0, {400, 0, 20, 1})
        .Event(23, 1, 2000, {600, 90, 20, 0x20})
        .Event(34, 1, 500, {line.c_str(), 2})
        .Event(28, 1, 4000);
    return w;
}
constexpr uint32_t CHUNK_BYTES = 64;

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out = "hex:";
    for (uint8_t b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

// The scenario's chunk lines' fields, in order.
std::vector<std::string> ChunkFields(const std::string& scenario) {
    std::vector<std::string> out;
    size_t from = 0;
    const std::string key = "game CINEMATIC_SMSG_CHUNK ";
    while ((from = scenario.find(key, from)) != std::string::npos) {
        from += key.size();
        const size_t end = scenario.find_first_of(" \n", from);
        out.push_back(scenario.substr(from, end - from));
    }
    return out;
}

std::string Scenario() { return ZvReadFile(std::string(ZV_SCENARIOS) + "/cinematic.scn"); }

// The scenario carries the writer's script: written again whenever the
// script above changes (the expected lines are printed).
TEST(E2eCinematic, TheScenarioCarriesTheWritersScriptInChunks) {
    std::vector<std::string> expected, lines;
    for (const auto& chunk : ScenarioScript().Chunks(CHUNK_BYTES)) {
        expected.push_back(Hex(chunk));
        lines.push_back(Hex(chunk));
    }
    expected.push_back("hex:");
    std::string print;
    for (const std::string& hex : lines)
        print += "game CINEMATIC_SMSG_CHUNK " + hex + "\n";
    EXPECT_GT(lines.size(), 1u);
    EXPECT_EQ(ChunkFields(Scenario()), expected) << print;
}

class CinematicPeer : public ZvPeer {
public:
    explicit CinematicPeer(const std::string& scenario)
        : ZvPeer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--scenario", scenario}) {}
};

// One JSON line of netclient's output by its request, from the n-th on.
std::string Answer(const std::string& out, const std::string& request, int n = 0) {
    size_t from = 0;
    const std::string key = "{\"request\":\"" + request + "\"";
    for (int k = 0; k <= n; ++k) {
        from = out.find(key, k ? from + 1 : 0);
        if (from == std::string::npos)
            return "";
    }
    return out.substr(from, out.find('\n', from) - from);
}

TEST(E2eCinematic, TheCinematicStartsPlaysAndEndsOnTheServersMessages) {
    const std::string dir = ZvTestTempDir();
    std::ofstream(dir + "/password") << "x\n";
    std::ofstream(dir + "/input") << "leave\n";
    CinematicPeer peer(std::string(ZV_SCENARIOS) + "/cinematic.scn");
    const std::string command = std::string(ZV_TOOL) + " --server " + peer.Address() +
                                " --email ann@example.com --password-file " + dir + "/password --archive " + dir +
                                "/client.dat play 1 2 3 4 5 advance 2000 cinematic gadgets advance 5000 cinematic < " +
                                dir + "/input > " + dir + "/out 2> " + dir + "/err";
    const int status = std::system(command.c_str());
    const std::string out = ZvReadFile(dir + "/out"), err = ZvReadFile(dir + "/err");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << err;
    EXPECT_EQ(err.find("Unexpected"), std::string::npos) << err;
    EXPECT_EQ(err.find("ssert"), std::string::npos) << err;

    // Two seconds in: the script runs, started once, the votes as sent, the
    // camera on its keyframes round the character's point.
    const std::string during = Answer(out, "cinematic");
    EXPECT_NE(during.find("\"running\":true,\"started\":1,\"ended\":0,\"votes\":[1,3],\"texts\":1"),
              std::string::npos)
        << out;
    EXPECT_NE(during.find("\"lookAt\":[3072.0,3072.0,0.0]"), std::string::npos) << during;
    // The gadget as described, renamed, its agent's view made and
    // activated, a prop animated.
    const std::string gadgets = Answer(out, "gadgets");
    EXPECT_NE(gadgets.find("{\"id\":7,\"file\":4660,\"class\":6,\"scale\":120,\"name\":\"Chest\"}"),
              std::string::npos)
        << gadgets;
    EXPECT_NE(gadgets.find("\"agents\":[{\"agent\":6,\"name\":\"Old Chest\",\"flags\":1}]"), std::string::npos)
        << gadgets;
    for (const char* call : {"\"create 6 7\"", "\"activate 6 1\"", "\"prop sequence 3 "})
        EXPECT_NE(gadgets.find(call), std::string::npos) << call << " in " << gadgets;
    // Five seconds later: ended once, on the server's end message after the
    // script's last event.
    const std::string after = Answer(out, "cinematic", 1);
    EXPECT_NE(after.find("\"running\":false,\"started\":1,\"ended\":1"), std::string::npos) << out;
}

}  // namespace
