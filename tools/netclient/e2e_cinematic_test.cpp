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

// The whole world in one scenario (tools/testsrv/scenarios/world.scn): the
// character with its numbers, a crowd, the server's events on the
// characters, the items and the account, the friends, the guild and a
// whisper, a gadget and a cinematic. Every module holds what the server
// sent, the player's requests reach it, the cinematic starts and ends on
// the server's messages, and nothing asserts.
TEST(E2eWorld, EveryModuleHoldsWhatTheServerSentAndThePlayersRequestsReachIt) {
    const std::string dir = ZvTestTempDir();
    std::ofstream(dir + "/password") << "x\n";
    std::ofstream(dir + "/input") << "leave\n";
    CinematicPeer peer(std::string(ZV_SCENARIOS) + "/world.scn");
    const std::string command =
        std::string(ZV_TOOL) + " --server " + peer.Address() + " --email ann@example.com --password-file " + dir +
        "/password --archive " + dir +
        "/client.dat play 1 2 3 4 5 advance 1200 char attrib skills buffs heroes events explored titles items "
        "account friends guild gadgets attrib-up 17 use 0 2 request title-select 3 request dialog-choice 7 "
        "request trader-quote 5 request weapon-set 2 whisper Ana hi back advance 1300 cinematic advance 4500 "
        "cinematic attrib skills agents chatlog < " +
        dir + "/input > " + dir + "/out 2> " + dir + "/err";
    const int status = std::system(command.c_str());
    const std::string out = ZvReadFile(dir + "/out"), err = ZvReadFile(dir + "/err");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << err;
    EXPECT_EQ(err.find("Unexpected"), std::string::npos) << err;
    EXPECT_EQ(err.find("ssert"), std::string::npos) << err;

    struct Held {
        const char* request;
        int nth;
        std::vector<const char*> fragments;
    };
    const Held held[] = {
        // The character and its numbers (skills.scn's).
        {"char", 0, {"\"agent\":1,\"server\":[3072,3072],\"predicted\":[3072,3072]"}},
        {"attrib", 0, {"\"points\":5,\"total\":30,", "{\"id\":13,\"rank\":2,", "{\"id\":17,\"rank\":4,\"value\":5,"}},
        {"skills", 0, {"\"slots\":[{\"skill\":10,\"copy\":0,", "{\"skill\":11,\"copy\":0,", "{\"skill\":10,\"copy\":1,"}},
        {"buffs",
         0,
         {"\"on\":[{\"buff\":900,\"skill\":20,\"value\":7,\"source\":2,\"duration\":0},"
          "{\"buff\":901,\"skill\":21,\"value\":3,\"source\":0,\"duration\":12.5}],"
          "\"kept\":[{\"buff\":902,\"skill\":22,\"value\":0,\"target\":2}]"}},
        {"heroes", 0, {"\"active\":[{\"hero\":5,\"agent\":4,\"inventory\":40,"}},
        // The server's events reach the views in its order: the skill used
        // by agent 2 on the character (36), the damage from agent 2 (39),
        // agent 3 knocked down (31).
        {"events",
         0,
         {"\"events\":[{\"cmd\":36,\"agent\":2,\"other\":1,\"a\":10,\"b\":0,\"f\":0},"
          "{\"cmd\":39,\"agent\":1,\"other\":2,\"a\":0,\"b\":2,\"f\":25},"
          "{\"cmd\":31,\"agent\":3,\"other\":0,\"a\":0,\"b\":0,\"f\":0}]"}},
        {"explored", 0, {"\"x\":32,\"y\":4,\"explored\":[[4,0],[5,0],[6,0],[4,1],[5,1],[6,1],[4,2],[5,2],[6,2]]"}},
        {"titles", 0, {"\"titles\":[{\"title\":3,\"value\":7,\"name\":\"\"}],\"markers\":[{\"marker\":7,\"a\":4}]"}},
        // The items and the account (items.scn's).
        {"items",
         0,
         {"\"gold\":1250,\"bags\":{\"0\":{\"bag\":10,\"items\":[0,0,103,0,0]},\"1\":{\"bag\":11,\"items\":[0,106]}},"
          "\"equip\":{\"bag\":30,\"items\":[101,102,0,0,0,0,0,0,0]}"}},
        {"account", 0, {"\"features\":{\"4\":[3,2]},\"heroes\":[5],\"skills\":[40],\"pvp\":{\"9\":[2,4],\"20\":[9]}"}},
        // The friends, the guild and the chat (social.scn's).
        {"friends",
         0,
         {"{\"id\":1,\"category\":1,\"friend\":\"Bo\",\"character\":\"Bo\",\"status\":1},"
          "{\"id\":2,\"category\":2,\"friend\":\"Cy\",\"character\":\"Cy\",\"status\":4}"}},
        {"guild", 0, {"\"name\":\"Wardens\",\"tag\":\"WD\",\"level\":25,\"rank\":5,\"motd\":\"Raid at eight\""}},
        {"chatlog", 0, {"#532(\\\"Ana\\\",\\\"Raid at eight\\\")", "#1645(\\\"Ana\\\",\\\"hello from Ana\\\")"}},
        // The gadget (cinematic.scn's).
        {"gadgets",
         0,
         {"{\"id\":7,\"file\":4660,\"class\":6,\"scale\":120,\"name\":\"Chest\"}",
          "\"agents\":[{\"agent\":6,\"name\":\"Old Chest\",\"flags\":1}]", "\"create 6 7\"", "\"activate 6 1\""}},
        // The cinematic: a second in, running as the server started it with
        // the votes it sent, the camera round the character's point; ended
        // once after the script's last event, on the server's end.
        {"cinematic", 0, {"\"running\":true,\"started\":1,\"ended\":0,\"votes\":[1,3]", "\"lookAt\":[3072.0,3072.0,0.0]"}},
        {"cinematic", 1, {"\"running\":false,\"started\":1,\"ended\":1"}},
        // The server's answers to the player's requests: the raised
        // attribute, the skill's recharge and the adrenaline.
        {"attrib", 1, {"\"points\":0,", "{\"id\":17,\"rank\":5,\"value\":6,\"next\":6}"}},
        {"skills", 1, {"{\"skill\":11,\"copy\":0,\"recharge\":0,\"adrenaline\":75,"}},
        // The crowd at rest where the server walked it, both copies.
        {"agents", 0, {"\"count\":17,"}},
    };
    for (const Held& h : held) {
        const std::string answer = Answer(out, h.request, h.nth);
        for (const char* fragment : h.fragments)
            EXPECT_NE(answer.find(fragment), std::string::npos) << h.request << " " << h.nth << ": " << fragment
                                                                 << "\n" << answer;
    }
    for (const char* walker : {"{\"agent\":100,\"def\":1,\"server\":[2200,2300],\"predicted\":[2200,2300],",
                               "{\"agent\":111,\"def\":1,\"server\":[3960,3900],\"predicted\":[3960,3900],"})
        EXPECT_NE(out.find(walker), std::string::npos) << walker;
    EXPECT_EQ(Answer(out, "skills", 1).find("{\"skill\":10,\"copy\":0,\"recharge\":0,"), std::string::npos)
        << "the used skill recharges";

    // Each request's message as the server got it: 15 {agent, 0,
    // attribute}, 76 {slot's skill, copy, target, call}, 94 {title}, 65 {choice},
    // 81 {trader}, 56 {weapon set} and the whisper (106).
    const std::pair<const char*, const char*> got[] = {
        {"\"id\":15,", "[1,0,17]"}, {"\"id\":76,", "[10,0,2,0]"}, {"\"id\":94,", "[3]"},
        {"\"id\":65,", "[7]"},      {"\"id\":81,", "[5]"},        {"\"id\":56,", "[2]"},
        {"\"id\":106,", "\\\"Ana,hi back"},
    };
    for (const auto& [id, fields] : got)
        EXPECT_EQ(peer.Count({"\"dir\":\"in\"", id, fields}), 1u) << id << " " << fields << "\n" << peer.Text();
}

}  // namespace
