// netclient's game UI as a user drives it: "play ui" against the test peer
// playing tools/testsrv/scenarios/hud.scn, with the generated world, the
// game skins' art and the forms in the client's archive (written by the
// content tools, as scripts/run writes them); the game view's frames as
// ui-tree prints them, input, and a picture of the world.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/shared/handle.h"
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
        IoApiInit();
        std::u16string path;
        for (char c : s_content)
            path += c == '/' ? u'\\' : char16_t(uint8_t(c));
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(archive, nullptr);
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // The map's files are named by their ids in hexadecimal.
            const unsigned long hex = std::strtoul(name.c_str(), nullptr, 16);
            const bool map = hex >= UI_WORLD_ID && hex < UI_WORLD_ID + 0x100 && name.size() == 4;
            const uint32_t id = map ? uint32_t(hex) : uint32_t(std::strtoul(name.c_str(), nullptr, 10));
            const std::string bytes = ZvReadFile(entry.path().string());
            HFile file = ArchiveFileOpen(archive, id, 0, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(file, nullptr) << name;
            FileWrite(file, bytes.data(), uint32_t(bytes.size()));
            HandleClose(file);
        }
        HandleClose(archive);
        // The file layer's workers finish with the archive before the tests
        // copy it (their close is one of their tasks).
        IoDestroy(10000);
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
                             " agents target 2 pick 512 500 pick 512 20 ui-click NoSuchWindow"),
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

    // Targets: set by number as the target keys do, and a click on the
    // world, which answers the target it left (the sky above takes none
    // and leaves it).
    EXPECT_NE(Answer("target").find("\"result\":0,\"target\":2"), std::string::npos) << m_out;
    EXPECT_NE(Answer("pick").find("\"result\":0,\"at\":[512,500],\"target\":"), std::string::npos) << m_out;
    EXPECT_NE(Answer("pick", 1).find("\"result\":0,\"at\":[512,20],\"target\":2"), std::string::npos) << m_out;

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

namespace {

// The player's heroes and pet as a player commands them: heroes.scn brings
// two heroes and a wolf into the map, answers their orders and offers a
// skill to place. The hero and pet panel keys have no default key: they
// are bound first, as the options' keys page would.
TEST_F(NetClientUi, CommandsTheHeroesAndThePetAndPlacesAnOfferedSkill) {
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario",
                                  ZvAccountScenario(std::string(ZV_SCENARIOS) + "/heroes.scn")});
    const std::string picture = m_dir + "/heroes.ppm";
    ASSERT_EQ(Play(peer, "advance 2500 heroes ui-key 44=220 ui-key 45=223 ui-tree "
                         "ui-click AgentCommander0/0 ui-click PetCommanderPlayer/2 ui-key 147 "
                         "ui-click AgentCommander0/8 advance 1000 heroes ui-click AgentCommander0/8 advance 1000 "
                         "heroes ui-click DlgSkillPlace/11 ui-click DlgSkillPlace/5 ui-key 143 ui-tree picture " +
                         picture),
              0)
        << m_out << m_err;

    // Both heroes came into the map with the behaviour the server gave.
    const std::string first = Answer("heroes");
    EXPECT_NE(first.find("{\"hero\":1,\"agent\":4,\"inventory\":0,\"ai\":1,\"target\":0"), std::string::npos) << first;
    EXPECT_NE(first.find("{\"hero\":2,\"agent\":5,\"inventory\":0,\"ai\":1,\"target\":0"), std::string::npos) << first;

    // The first commander slot's key opened the first hero's panel, the
    // pet key the wolf's; both stand on the screen with their buttons.
    const std::string tree = Answer("ui-tree");
    for (const char* frame : {"AgentCommander0", "AgentCommander0/0", "AgentCommander0/1", "AgentCommander0/2",
                              "AgentCommander0/8", "PetCommanderPlayer", "PetCommanderPlayer/0",
                              "PetCommanderPlayer/2", "DlgSkillPlace", "DlgSkillPlace/9", "DlgSkillPlace/16"}) {
        const std::string rect = FrameRect(tree, std::string("Game/GmView/") + frame);
        float x = -1, y = -1, w = -1, h = -1;
        ASSERT_EQ(std::sscanf(rect.c_str(), "%f,%f,%f,%f", &x, &y, &w, &h), 4) << frame << ": " << tree;
        EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= 1024 && y + h <= 768) << frame << " at " << rect;
    }
    EXPECT_EQ(FrameRect(tree, "Game/GmView/AgentCommander1"), "") << "one key, one panel";

    // Each click sent one order; the panels followed the server's answers:
    // the hero's behaviour, then its target locked and, on the second
    // click, cleared.
    auto in = [&](const std::string& id, const std::string& fields) {
        const std::string message = "\"id\":" + id + ",\"fields\":" + fields;
        return peer.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", message.c_str()});
    };
    EXPECT_EQ(in("23", "[4,0]"), 1u) << "the hero's first behaviour";
    EXPECT_EQ(in("23", "[6,2]"), 1u) << "the wolf's third behaviour";
    EXPECT_EQ(in("24", "[4,2]"), 1u) << "the hero locked on the nearest foe";
    EXPECT_EQ(in("25", "[4]"), 1u) << "the second click cleared the lock";
    const std::string locked = Answer("heroes", 1), cleared = Answer("heroes", 2);
    EXPECT_NE(locked.find("{\"hero\":1,\"agent\":4,\"inventory\":0,\"ai\":0,\"target\":2"), std::string::npos)
        << locked;
    EXPECT_NE(cleared.find("{\"hero\":1,\"agent\":4,\"inventory\":0,\"ai\":0,\"target\":0"), std::string::npos)
        << cleared;

    // The offered skill went to the third slot and the dialog closed; the
    // deck builder's key opened it.
    EXPECT_EQ(in("66", "[2]"), 1u) << m_out;
    const std::string after = Answer("ui-tree", 1);
    EXPECT_EQ(after.find("\"path\":\"Game/GmView/DlgSkillPlace\""), std::string::npos) << after;
    EXPECT_NE(after.find("\"path\":\"Game/GmView/DeckBuilder\""), std::string::npos) << after;
    EXPECT_NE(after.find("\"path\":\"Game/GmView/AgentCommander0\""), std::string::npos) << after;
    EXPECT_NE(Answer("picture").find("\"result\":0"), std::string::npos) << m_out;
}

}  // namespace

namespace {

// The friends window as the player opens it: friends.scn's log-in brings a
// friend who is online and an ignored player; the friends key opens the
// window with the friends' group open and the ignored group closed, and a
// click on that group's header opens it.
TEST_F(NetClientUi, TheFriendsKeyOpensTheAccountsFriendsInTheirGroups) {
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario",
                                  ZvAccountScenario(std::string(ZV_SCENARIOS) + "/friends.scn")});
    ASSERT_EQ(Play(peer, "advance 1000 friends ui-tree ui-key 185 ui-tree ui-click Friends/0/0/0/0/4/0/4 ui-tree"), 0)
        << m_out << m_err;
    EXPECT_NE(Answer("friends").find("\"count\":2"), std::string::npos) << Answer("friends");

    const std::string closed = Answer("ui-tree"), open = Answer("ui-tree", 1), ignored = Answer("ui-tree", 2);
    EXPECT_EQ(FrameRect(closed, "Game/GmView/Friends"), "") << "the window waits for its key";
    const std::string rect = FrameRect(open, "Game/GmView/Friends");
    float x = -1, y = -1, w = -1, h = -1;
    ASSERT_EQ(std::sscanf(rect.c_str(), "%f,%f,%f,%f", &x, &y, &w, &h), 4) << open;
    EXPECT_TRUE(x >= 0 && y >= 0 && w > 100 && h > 100 && x + w <= 1024 && y + h <= 768) << rect;
    // The friends' group (2) and the ignored group (4), each with its
    // header; the friend shows, the ignored player only once his group
    // is opened.
    for (const char* group : {"Game/GmView/Friends/0/0/0/0/2", "Game/GmView/Friends/0/0/0/0/4"})
        EXPECT_NE(FrameRect(open, group), "") << group << ": " << open;
    EXPECT_NE(open.find("\"text\":[\"#8(\\\"Bo\\\")\"]"), std::string::npos) << open;
    EXPECT_EQ(open.find("Cy"), std::string::npos) << open;
    EXPECT_NE(ignored.find("\"text\":[\"#8(\\\"Cy\\\")\"]"), std::string::npos) << ignored;
    EXPECT_NE(ignored.find("\"text\":[\"#8(\\\"Bo\\\")\"]"), std::string::npos) << "the friends stay open";
}

}  // namespace
