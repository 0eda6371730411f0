// netclient's game UI as a user drives it: "play ui" against the test peer
// playing tools/testsrv/scenarios/hud.scn, with the generated world, the
// game skins' art and the forms in the client's archive (written by the
// content tools, as scripts/run writes them); the game view's frames as
// ui-tree prints them, input, and a picture of the world.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/shared/handle.h"
#include "netclient_content_testing.h"
#include "testing/zv_peer.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The world hud.scn names (file 0x3000 and the files after it).
constexpr uint32_t UI_WORLD_ID = 0x3000;

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class NetClientUi : public ::testing::Test {
protected:
    // The content, once for the program: every file the tools write goes
    // into one archive (written here: an archive tool run per file would
    // take minutes), which each test copies.
    static void SetUpTestSuite() {
        s_content = ZvTestTempDir() + "/ui-content.dat";
        const std::string folder = ZvTestTempDir() + "/ui-content";
        fs::create_directories(folder);
        ASSERT_EQ(Shell(std::string(ZV_MAPGEN) + " world " + folder + " --chunks 4 --id 0x3000 > /dev/null"), 0);
        ASSERT_EQ(Shell(std::string(ZV_UIART) + " game " + folder + " > /dev/null"), 0);
        ASSERT_EQ(Shell(std::string(ZV_UIART) + " loading " + folder + " > /dev/null"), 0);
        fs::copy_file(ZV_FORMS, folder + "/96337", fs::copy_options::overwrite_existing);
        NetTestWriteContentArchive(folder, s_content, UI_WORLD_ID);
    }

    void SetUp() override {
        m_dir = ZvTestTempDir();
        std::ofstream(m_dir + "/password") << "secret one\n";
        fs::copy_file(s_content, m_dir + "/client.dat", fs::copy_options::overwrite_existing);
    }

    int Play(const ZvPeer& peer, const std::string& commands) {
        return ZvRunTool(ZV_TOOL,
                         "--server " + peer.Address() + " --email one@example.com --password-file " + m_dir +
                             "/password --archive " + m_dir + "/client.dat --timeout 240 play ui " + commands +
                             " < /dev/null",
                         m_dir, 400, &m_out, &m_err);
    }

    // The line of the request's answer.
    std::string Answer(const std::string& request, size_t nth = 0) const {
        std::istringstream lines(m_out);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("{\"request\":\"" + request + "\",", 0) == 0 && nth-- == 0)
                return line;
        return "";
    }

    // The frame of ui-tree's answer with this path: its rect, or empty.
    static std::string FrameRect(const std::string& tree, const std::string& path) {
        const std::regex frame("\"path\":\"" + path + "\",\"code\":-?[0-9]+,\"rect\":\\[([^\\]]*)\\]");
        std::smatch match;
        return std::regex_search(tree, match, frame) ? match[1].str() : "";
    }

    static inline std::string s_content;
    std::string m_dir, m_out, m_err;
};

TEST_F(NetClientUi, PlaysIntoTheGameViewAndShowsDrivesAndPicturesIt) {
    ZvPeer peer(ZV_TESTSRV_PATH,
                {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", ZvAccountScenario(std::string(ZV_SCENARIOS) + "/hud.scn")});
    const std::string picture = m_dir + "/view.ppm";
    // The last command names no frame: the run ends there with exit 1,
    // after the answers of the others.
    EXPECT_EQ(Play(peer, "ui-tree ui-click Chat ui-key escape ui-key 139 ui-tree ui-type hi picture " + picture +
                             " agents ui-click NoSuchWindow"),
              1)
        << m_out << m_err;

    EXPECT_NE(Answer("play").find("\"result\":0,\"ui\":true"), std::string::npos) << m_out << m_err;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":41,"}), 1u)
        << "the Game frame asked for the character's map";
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":151,"}), 1u) << "the world loaded";

    // The game view and its heads-up windows, in their places on the
    // 1024 x 768 screen (the forms place the chat at the left, the skill
    // bar at the bottom).
    const std::string tree = Answer("ui-tree");
    ASSERT_NE(tree, "") << m_out << m_err;
    EXPECT_EQ(FrameRect(tree, "Game"), "0,0,1024,768") << tree;
    EXPECT_EQ(FrameRect(tree, "Game/GmView"), "0,0,1024,768") << tree;
    EXPECT_EQ(tree.find("\"path\":\"Game/Loading\""), std::string::npos) << "the loading screen is gone";
    for (const char* window : {"Chat", "SkillBar", "Target", "StatHealth", "Compass"}) {
        const std::string rect = FrameRect(tree, std::string("Game/GmView/") + window);
        float x = -1, y = -1, w = -1, h = -1;
        ASSERT_EQ(std::sscanf(rect.c_str(), "%f,%f,%f,%f", &x, &y, &w, &h), 4) << window << ": " << tree;
        EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= 1024 && y + h <= 768)
            << window << " at " << rect;
    }
    float chatX = 0, chatY = 0, barX = 0, barY = 0, w = 0, h = 0;
    std::sscanf(FrameRect(tree, "Game/GmView/Chat").c_str(), "%f,%f,%f,%f", &chatX, &chatY, &w, &h);
    std::sscanf(FrameRect(tree, "Game/GmView/SkillBar").c_str(), "%f,%f,%f,%f", &barX, &barY, &w, &h);
    EXPECT_LT(chatX, 100) << "the chat at the left";
    EXPECT_GT(barY + h, 700) << "the skill bar at the bottom";

    // Input reaches the frames and answers after its frames.
    EXPECT_NE(Answer("ui-click").find("\"result\":0,\"frame\":\"Chat\",\"at\":["), std::string::npos) << m_out;
    EXPECT_NE(Answer("ui-key").find("\"result\":0,\"key\":9"), std::string::npos) << "escape by name: " << m_out;
    // A key action goes as the key bound to it: the inventory's opens it.
    EXPECT_NE(Answer("ui-key", 1).find("\"result\":0,\"action\":139,\"key\":"), std::string::npos) << m_out;
    EXPECT_EQ(tree.find("\"path\":\"Game/GmView/Inventory\""), std::string::npos);
    EXPECT_NE(Answer("ui-tree", 1).find("\"path\":\"Game/GmView/Inventory\""), std::string::npos) << m_out;
    EXPECT_NE(Answer("ui-type").find("\"result\":0,\"chars\":2"), std::string::npos) << m_out;
    EXPECT_NE(Answer("agents").find("\"count\":3"), std::string::npos) << "the game modules run beside the UI";

    // The picture: the whole screen, sky above and ground below differ.
    EXPECT_NE(Answer("picture").find("\"result\":0,\"file\":\"" + picture + "\",\"width\":1024,\"height\":768"),
              std::string::npos)
        << m_out;
    const std::string ppm = ZvReadFile(picture);
    const std::string header = "P6\n1024 768\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 1024u * 768u * 3u);
    EXPECT_EQ(ppm.compare(0, header.size(), header), 0);
    auto pixel = [&](uint32_t x, uint32_t y) { return ppm.substr(header.size() + (size_t(y) * 1024 + x) * 3, 3); };
    EXPECT_NE(pixel(512, 20), pixel(512, 740)) << "a world is drawn, not one colour";

    // A frame that is not there fails the command and ends the run.
    EXPECT_NE(Answer("ui-click", 1).find("\"result\":1,\"frame\":null"), std::string::npos) << m_out;
    EXPECT_NE(m_err.find("netclient: ui-click failed: no visible frame NoSuchWindow"), std::string::npos) << m_err;
    EXPECT_EQ(Answer("leave"), "");
}

TEST_F(NetClientUi, ALineTypedInTheChatWindowReachesTheServerAndItsAnswerShowsInTheLog) {
    ZvPeer peer(ZV_TESTSRV_PATH,
                {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", ZvAccountScenario(std::string(ZV_SCENARIOS) + "/hud.scn")});
    // Enter opens the chat for typing, the line goes with the second Enter;
    // the server's answer needs a few turns of the world.
    EXPECT_EQ(Play(peer, "ui-key enter ui-type hello ui-tree ui-key enter advance 1000 ui-tree"), 0) << m_out << m_err;

    // The line as typed is in the chat's edit while typing, and leaves on
    // the all tab with its designator, once.
    const std::string typing = Answer("ui-tree");
    EXPECT_NE(typing.find("\"text\":[\"\\\"hello\\\"\"]"), std::string::npos) << typing;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":106,", "\"!hello\""}), 1u)
        << m_out << m_err;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":106,"}), 1u) << "sent once";

    // The server's line is in the window's log (child 4): the speaker and
    // the words, each as literal text, in the speaker's grammar.
    const std::string after = Answer("ui-tree", 1);
    EXPECT_NE(after.find("\"path\":\"Game/GmView/Chat/4\",\"code\":4,\"rect\":["), std::string::npos) << after;
    EXPECT_NE(after.find("\"text\":[\"#1643(\\\"Aria Vell\\\",\\\"hello\\\")+#11\"]"), std::string::npos) << after;
    EXPECT_EQ(peer.Count({"\"dir\":\"out\"", "\"channel\":\"game\"", "\"id\":94,"}), 1u);
    EXPECT_EQ(after.find("\"text\":[\"\\\"hello\\\"\"]"), std::string::npos) << "the edit is empty once sent";
}

}  // namespace
