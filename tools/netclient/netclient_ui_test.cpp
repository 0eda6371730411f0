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

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class NetClientUi : public NetTestUiFixture {
protected:
    // The content, once for the program: every file the tools write goes
    // into one archive (written here: an archive tool run per file would
    // take minutes), which each test copies.
    static void SetUpTestSuite() { WriteContentOnce("ui-content"); }

    // The frame of ui-tree's answer with this path: its rect, or empty.
    static std::string FrameRect(const std::string& tree, const std::string& path) {
        const std::regex frame("\"path\":\"" + path + "\",\"code\":-?[0-9]+,\"rect\":\\[([^\\]]*)\\]");
        std::smatch match;
        return std::regex_search(tree, match, frame) ? match[1].str() : "";
    }
};

// The options dialog as a player uses it: its key opens it over the game;
// a general box unticked stays unticked when the dialog is closed and
// opened again; a heads-up window nudged on the Customize page stays where
// it went; the music volume set on the Sound page is stored in the
// client's archive. The box and the window's place are the account's
// preferences: they reach the login server as the account's data (a
// window's change half a minute later, a flag's sooner) and come back with
// the next log-in, so the next run shows all three.
TEST_F(NetClientUi, OptionsKeepWhatThePlayerChangedAcrossReopeningAndRuns) {
    ZvPeer peer(ZV_TESTSRV_PATH,
                {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", ZvAccountScenario(std::string(ZV_SCENARIOS) + "/hud.scn")});
    // The pages sit in the tab control (1) of the dialog, the first three
    // inside a scroll view; the tabs themselves are -1 to -5.
    const std::string general = "Options/1/0/0/0/0/", sound = "Options/1/2/0/0/0/";
    const std::string highlight = general + "21", music = sound + "4";
    // The compass's placement handle on the Customize page.
    const std::string compassHandle = "Game/GmView/137";
    // The half minute the window's change waits runs in steps that each
    // answer, so that a slow machine's run is seen to go on.
    ASSERT_EQ(PlayWhileAnswering(peer, "ui-key 141 ui-tree ui-click " + highlight + " ui-key 141 ui-tree ui-key 141 ui-tree" +
                                           " ui-click Options/1/-3 ui-tree ui-click " + music +
                                           " ui-tree ui-click Options/1/-5 ui-click " + compassHandle +
                                           " ui-key left ui-key left ui-key left ui-key 141 ui-tree ui-key 141 ui-tree" +
                                           " advance 8000 advance 8000 advance 8000 advance 7000"),
              0)
        << m_out << m_err;
    // The fields of one frame in a tree, after its rectangle.
    auto fields = [](const std::string& tree, const std::string& path) {
        const std::regex frame("\"path\":\"" + path + "\",\"code\":-?[0-9]+,\"rect\":\\[[^\\]]*\\]([^}]*)\\}");
        std::smatch match;
        return std::regex_search(tree, match, frame) ? match[1].str() : std::string("absent");
    };
    auto value = [&](const std::string& tree, const std::string& path) {
        const std::string f = fields(tree, path);
        const size_t at = f.find("\"value\":");
        return at == std::string::npos ? -1 : std::atoi(f.c_str() + at + 8);
    };

    const std::string opened = Answer("ui-tree");
    EXPECT_NE(Answer("ui-key").find("\"action\":141"), std::string::npos) << m_out;
    EXPECT_NE(FrameRect(opened, "Options"), "") << "the options key opened the dialog: " << opened;
    EXPECT_EQ(fields(opened, highlight), ",\"checked\":true") << opened;
    const std::string closed = Answer("ui-tree", 1);
    EXPECT_EQ(FrameRect(closed, "Options"), "") << "the key closes it again";
    const std::string reopened = Answer("ui-tree", 2);
    EXPECT_EQ(fields(reopened, highlight), ",\"checked\":false") << "the box unticked stays so: " << reopened;

    const int before = value(Answer("ui-tree", 3), music), after = value(Answer("ui-tree", 4), music);
    EXPECT_GE(before, 0) << m_out;
    EXPECT_GE(after, 0) << m_out;
    EXPECT_NE(before, after) << "the click set the music volume";

    // Three nudges to the left, the dialog closed (the handles go), then
    // opened again on the page last chosen.
    const std::string compassBefore = FrameRect(opened, "Game/GmView/Compass");
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(compassBefore.c_str(), "%f,%f,%f,%f", &x0, &y0, &w, &h), 4) << opened;
    const std::string moved = Answer("ui-tree", 5);
    ASSERT_EQ(std::sscanf(FrameRect(moved, "Game/GmView/Compass").c_str(), "%f,%f,%f,%f", &x1, &y1, &w, &h), 4)
        << moved;
    EXPECT_FLOAT_EQ(x1, x0 - 3) << moved;
    EXPECT_FLOAT_EQ(y1, y0);
    EXPECT_EQ(FrameRect(moved, compassHandle), "") << "no handles without the dialog";
    const std::string customizing = Answer("ui-tree", 6);
    EXPECT_EQ(FrameRect(customizing, "Game/GmView/Compass"), FrameRect(moved, "Game/GmView/Compass"));
    EXPECT_EQ(FrameRect(customizing, compassHandle), FrameRect(moved, "Game/GmView/Compass"))
        << "the handle over the window where it now stands: " << customizing;

    // The next run on the same archive shows all three changes: the box
    // unticked, the compass where it was nudged to, the music volume set.
    ASSERT_EQ(PlayWhileAnswering(peer, "ui-tree ui-key 141 ui-click Options/1/-1 ui-tree ui-click Options/1/-3 ui-tree"), 0)
        << m_out << m_err;
    EXPECT_EQ(FrameRect(Answer("ui-tree"), "Game/GmView/Compass"), FrameRect(moved, "Game/GmView/Compass"))
        << "the compass starts where the player put it: " << Answer("ui-tree");
    EXPECT_GT(peer.Count({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":33,"}), 0u)
        << "the account's preferences went to the login server";
    const std::string general2 = Answer("ui-tree", 1);
    EXPECT_EQ(fields(general2, highlight), ",\"checked\":false") << general2;
    EXPECT_EQ(value(Answer("ui-tree", 2), music), after) << m_out;
}

TEST_F(NetClientUi, PlaysIntoTheGameViewAndShowsDrivesAndPicturesIt) {
    // The two monsters are of another team here: foes the target keys find.
    std::string hud = ZvReadFile(std::string(ZV_SCENARIOS) + "/hud.scn");
    for (const std::string& monster :
         {std::string("agent 2 1 3472 3172 200 class 0x20000005"), std::string("agent 3 1 2772 3472 200 class 0x20000005")}) {
        ASSERT_NE(hud.find(monster), std::string::npos) << monster;
        hud.insert(hud.find(monster) + monster.size(), " team 0x666f6573");
    }
    std::ofstream(m_dir + "/hud-foes.scn") << hud;
    ZvPeer peer(ZV_TESTSRV_PATH,
                {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", ZvAccountScenario(m_dir + "/hud-foes.scn")});
    const std::string picture = m_dir + "/view.ppm";
    // The last command names no frame: the run ends there with exit 1,
    // after the answers of the others.
    EXPECT_EQ(Play(peer, "ui-tree ui-click Chat ui-key escape ui-key 139 ui-tree ui-type hi picture " + picture +
                             " agents target nearest target 2 pick 512 500 pick 512 20 ui-click NoSuchWindow"),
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
    // The nearest foe's key picks the nearer of the two monsters (about
    // 410 and 500 units off).
    EXPECT_NE(Answer("target").find("\"result\":0,\"key\":"), std::string::npos) << m_out;
    EXPECT_NE(Answer("target").find(",\"target\":2"), std::string::npos) << m_out;
    EXPECT_NE(Answer("target", 1).find("\"result\":0,\"target\":2"), std::string::npos) << m_out;
    EXPECT_NE(Answer("pick").find("\"result\":0,\"at\":[512,500],\"target\":"), std::string::npos) << m_out;
    EXPECT_NE(Answer("pick", 1).find("\"result\":0,\"at\":[512,20],\"target\":2"), std::string::npos) << m_out;

    // A frame that is not there fails the command and ends the run.
    EXPECT_NE(Answer("ui-click", 1).find("\"result\":1,\"frame\":null"), std::string::npos) << m_out;
    EXPECT_NE(m_err.find("netclient: ui-click failed: no visible frame NoSuchWindow"), std::string::npos) << m_err;
    EXPECT_EQ(Answer("leave"), "");
}

// An outpost (outpost.scn puts the player into its district 2): the
// heads-up district selector shows the district the server named; a click
// on it asks the login server for the map's district counts, and the list
// opens with them, the current district chosen.
TEST_F(NetClientUi, AnOutpostsDistrictShowsInTheSelectorWhichOpensOnTheCounts) {
    ZvPeer peer(ZV_TESTSRV_PATH,
                {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", ZvAccountScenario(std::string(ZV_SCENARIOS) + "/outpost.scn")});
    const std::string list = "Game/GmView/District/0";
    ASSERT_EQ(Play(peer, "ui-tree ui-click " + list + " ui-wait " + list + "/0 ui-tree"), 0) << m_out << m_err;
    auto fields = [](const std::string& tree, const std::string& path) {
        const std::regex frame("\"path\":\"" + path + "\",\"code\":-?[0-9]+,\"rect\":\\[[^\\]]*\\]([^}]*)\\}");
        std::smatch match;
        return std::regex_search(tree, match, frame) ? match[1].str() : std::string("absent");
    };

    // Its entries (the whole outpost in the player's language first, then
    // the numbered districts, then the ways elsewhere) with district 2's
    // chosen, before the click and once the counts came.
    const std::string shown = Answer("ui-tree");
    EXPECT_NE(FrameRect(shown, "Game/GmView/District"), "") << shown;
    EXPECT_EQ(fields(shown, list), ",\"items\":5,\"selected\":2") << shown;

    EXPECT_GE(peer.Count({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":11,"}), 1u)
        << "the district counts were asked for: " << m_out;
    EXPECT_GE(peer.Count({"\"dir\":\"out\"", "\"channel\":\"login\"", "\"id\":26,"}), 1u) << "and they came";
    const std::string open = Answer("ui-tree", 1);
    EXPECT_NE(FrameRect(open, list + "/0"), "") << "the list is open: " << open;
    EXPECT_NE(fields(open, list).find("\"selected\":2"), std::string::npos) << open;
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

// The trade scenario's game messages of one direction ("in": the client's),
// in order, as "id fields".
std::vector<std::string> GameMessages(const ZvPeer& peer, const char* dir) {
    std::vector<std::string> out;
    const std::regex message("\"dir\":\"" + std::string(dir) + "\",\"channel\":\"game\",\"id\":([0-9]+),\"fields\":(\\[[^\\]]*\\])");
    for (const std::string& line : peer.Log()) {
        std::smatch match;
        if (std::regex_search(line, match, message))
            out.push_back(match[1].str() + " " + match[2].str());
    }
    return out;
}

// Where "what" first appears in "messages", or -1.
int IndexOf(const std::vector<std::string>& messages, const std::string& what) {
    const auto at = std::find(messages.begin(), messages.end(), what);
    return at == messages.end() ? -1 : int(at - messages.begin());
}

// The merchant's talk of trade.scn, answered page by page through its
// window (the second answer of a page clicked twice), then closed; its
// window lies over the trade prompt until then. (The texts are quoted for
// the shell the tool runs in.)
const std::string kTalkToTheMerchant =
    "ui-wait '#901' ui-wait DlgTrade/14 ui-click '#901' ui-wait '#906' ui-click '#906' ui-click '#906' ui-key escape "
    "ui-gone NPCInteract ";

// Where the merchant of trade.scn stands on the 1024 x 768 picture, as the
// camera behind the player first shows him.
const std::string kMerchantOnScreen = "390 260";

class NetClientUiTrade : public NetClientUi {
protected:
    std::string Scenario(const std::string& replace = "", const std::string& with = "") {
        std::string text = ZvReadFile(std::string(ZV_SCENARIOS) + "/trade.scn");
        if (!replace.empty()) {
            const size_t at = text.find(replace);
            EXPECT_NE(at, std::string::npos) << replace;
            if (at != std::string::npos)
                text.replace(at, replace.size(), with);
        }
        std::ofstream(m_dir + "/trade.scn") << text;
        std::ofstream(m_dir + "/password") << "x\n";
        return m_dir + "/trade.scn";
    }
    int PlayTrade(const ZvPeer& peer, const std::string& commands) { return Play(peer, commands, "ann@example.com"); }
};

// Borin asks to trade: the player views the trade, drops the sword into the
// own offer, types 250 gold, submits the offer and accepts; the deal completes and the window
// closes with the summary in the chat. The merchant's two pages are
// answered once each first.
TEST_F(NetClientUiTrade, ViewsOffersAcceptsAndTheTradeCompletes) {
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", Scenario()});
    ASSERT_EQ(PlayTrade(peer, kTalkToTheMerchant +
                                  "ui-tree ui-click DlgTrade/14 ui-drop-item 101 DlgTrade/8 ui-wait DlgTrade/8/0 ui-click DlgTrade/10/0 "
                                  "ui-type 250 "
                                  "ui-ready DlgTrade/0 ui-click DlgTrade/0 ui-ready DlgTrade/2 ui-tree "
                                  "ui-click DlgTrade/2 ui-gone DlgTrade chatlog"),
              0)
        << m_out << m_err;
    // The prompt with the partner's name, then the trade face with the
    // partner's offer shown and Accept enabled once the own offer is in.
    const std::string prompt = Answer("ui-tree");
    EXPECT_NE(prompt.find("\"path\":\"Game/GmView/DlgTrade\",\"code\":71,"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("\"text\":[\"\\\"Trade with Borin Tal\\\"\"]"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("\"text\":[\"#1108(#2729(\\\"Borin Tal\\\"))\"]"), std::string::npos) << prompt;
    const std::string submitted = Answer("ui-tree", 1);
    EXPECT_NE(submitted.find("\"path\":\"Game/GmView/DlgTrade/7/0\""), std::string::npos) << "the partner's item";
    EXPECT_NE(submitted.find("\"path\":\"Game/GmView/DlgTrade/8/0\""), std::string::npos) << "the own item";
    EXPECT_EQ(submitted.find("\"path\":\"Game/GmView/DlgTrade/2\",\"code\":2,\"rect\":[0-9,.]*\\],\"disabled\""),
              std::string::npos);
    // The requests in the order the window sends them, each once: the
    // answer to the partner, the merchant's two answers, the item, the gold
    // with the submitted offer, the acceptance.
    const std::vector<std::string> in = GameMessages(peer, "in");
    const int answer = IndexOf(in, "0 [4]"), page1 = IndexOf(in, "65 [1]"), page2 = IndexOf(in, "65 [5]"),
              item = IndexOf(in, "2 [101,1]"), gold = IndexOf(in, "3 [250]"), accept = IndexOf(in, "7 []");
    EXPECT_GE(answer, 0);
    EXPECT_GT(page1, answer);
    EXPECT_GT(page2, page1);
    EXPECT_GT(item, page2);
    EXPECT_GT(gold, item);
    EXPECT_GT(accept, gold);
    EXPECT_EQ(std::count(in.begin(), in.end(), "65 [5]"), 1) << "a page is answered once";
    EXPECT_EQ(std::count_if(in.begin(), in.end(), [](const std::string& m) { return m.rfind("65 ", 0) == 0; }), 2);
    EXPECT_EQ(IndexOf(in, "1 []"), -1) << "no cancel";
    // The server's completion closed the window; the chat holds the
    // partner's acceptance and the summaries of both offers: Borin's two
    // gems (string 911), then the sword (909) and 250 gold.
    const std::string chat = Answer("chatlog");
    EXPECT_NE(chat.find("{\"channel\":10,\"text\":\"#1103(#2729(\\\"Borin Tal\\\"))\"}"), std::string::npos) << chat;
    EXPECT_NE(chat.find("{\"channel\":10,\"text\":\"#1100(#2729(\\\"Borin Tal\\\"),#2365(#2357(2,#911)))\"}"),
              std::string::npos)
        << chat;
    EXPECT_NE(chat.find("{\"channel\":10,\"text\":\"#1101(#2729(\\\"Borin Tal\\\"),#2365(#909)+#9+#2498(250))\"}"),
              std::string::npos)
        << chat;
}

// A cancel mid-way: the item is offered, then Cancel asks the server, which
// confirms; the window closes only on the answer and says so in the chat.
TEST_F(NetClientUiTrade, ACancelMidwayClosesTheWindowOnTheServersAnswer) {
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", Scenario()});
    ASSERT_EQ(PlayTrade(peer, kTalkToTheMerchant +
                                  "ui-click DlgTrade/14 ui-drop-item 101 DlgTrade/8 ui-wait DlgTrade/8/0 "
                                  "ui-ready DlgTrade/1 ui-click DlgTrade/1 ui-gone DlgTrade chatlog"),
              0)
        << m_out << m_err;
    const std::vector<std::string> in = GameMessages(peer, "in");
    const int item = IndexOf(in, "2 [101,1]"), cancel = IndexOf(in, "1 []");
    EXPECT_GE(item, 0);
    EXPECT_GT(cancel, item);
    EXPECT_EQ(IndexOf(in, "7 []"), -1) << "nothing accepted";
    EXPECT_NE(Answer("chatlog").find("{\"channel\":10,\"text\":\"#1113\"}"), std::string::npos) << m_out;
}

// The merchant answers an interaction: the player clicks him on the world
// (his screen point from the fixed camera behind the player), which makes
// him the target, and presses the interact key; the request names him and
// the server's answer (his first page) opens his window. Borin's trade
// request is left out and the merchant speaks only when asked. Farewell,
// his page's bottom button, sends its answer and keeps the window until
// the server's empty words close it.
TEST_F(NetClientUiTrade, ClickingTheMerchantAndTheInteractKeyAskHimAndHisWindowOpens) {
    std::string text = ZvReadFile(std::string(ZV_SCENARIOS) + "/trade.scn");
    const std::string request = "at 3000 game TRADE_SMSG_REQUEST 4\n";
    ASSERT_NE(text.find(request), std::string::npos);
    text.erase(text.find(request), request.size());
    for (size_t at = 0; (at = text.find("at 5000 game ", at)) != std::string::npos;)
        text.replace(at, 13, "on game CHAR_CMSG_WORLD_ACTION_2 field 0 5 reply ");
    // He is a non-player character one talks to (class flag 0x200; the
    // scenario's class is of the player's side, which one only follows),
    // standing 300 units ahead of the player, a little to the left, where
    // the camera behind the player sees him.
    const std::string cls = "CHAR_SMSG_MONSTER_CLASS 5 100 0 0x64000000 0 0x20 ";
    ASSERT_NE(text.find(cls), std::string::npos);
    text.replace(text.find(cls), cls.size(), "CHAR_SMSG_MONSTER_CLASS 5 100 0 0x64000000 0 0x200 ");
    const std::string merchant = "agent 5 1 2972 3172 ";
    ASSERT_NE(text.find(merchant), std::string::npos);
    text.replace(text.find(merchant), merchant.size(), "agent 5 1 3372 3172 ");
    std::ofstream(m_dir + "/merchant.scn") << text;
    std::ofstream(m_dir + "/password") << "x\n";
    ZvPeer peer(ZV_TESTSRV_PATH,
                {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", m_dir + "/merchant.scn"});
    const std::string picture = m_dir + "/merchant.png";
    ASSERT_EQ(PlayTrade(peer, "advance 500 picture " + picture + " pick " + kMerchantOnScreen +
                                  " ui-key 128 ui-wait NPCInteract ui-tree ui-click NPCInteract/1 ui-gone NPCInteract"),
              0)
        << m_out << m_err;
    EXPECT_NE(Answer("pick").find("\"target\":5"), std::string::npos) << m_out;
    const std::vector<std::string> in = GameMessages(peer, "in");
    EXPECT_GE(IndexOf(in, "63 [5,0]"), 0) << "the interact request names the merchant";
    const std::string tree = Answer("ui-tree");
    EXPECT_NE(tree.find("\"path\":\"Game/GmView/NPCInteract\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("#901"), std::string::npos) << "his first page's answers: " << tree;
    EXPECT_GT(IndexOf(in, "65 [4]"), IndexOf(in, "63 [5,0]")) << "Farewell is answered";
}

// The peer fails: the server refuses the offered item; the item goes back
// out of the own offer and the window stays usable (a cancel still closes
// it).
TEST_F(NetClientUiTrade, AnItemTheServerRefusesLeavesTheOfferAndTheWindowUsable) {
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario",
                                  Scenario("on game TRADE_CMSG_OFFER_ITEM reply TRADE_SMSG_STATUS 0",
                                           "on game TRADE_CMSG_OFFER_ITEM reply TRADE_SMSG_STATUS 1")});
    ASSERT_EQ(PlayTrade(peer, kTalkToTheMerchant +
                                  "ui-click DlgTrade/14 ui-drop-item 101 DlgTrade/8 ui-ready DlgTrade/1 ui-tree "
                                  "ui-click DlgTrade/1 ui-gone DlgTrade"),
              0)
        << m_out << m_err;
    const std::string tree = Answer("ui-tree");
    EXPECT_NE(tree.find("\"path\":\"Game/GmView/DlgTrade/8\""), std::string::npos) << tree;
    EXPECT_EQ(tree.find("\"path\":\"Game/GmView/DlgTrade/8/0\""), std::string::npos) << "the refused item left the cart";
    const std::vector<std::string> in = GameMessages(peer, "in");
    EXPECT_GT(IndexOf(in, "1 []"), IndexOf(in, "2 [101,1]"));
}

TEST_F(NetClientUi, ServerNoticesOpenTheirWindows) {
    // The play scenario with another player beside the character and a
    // merchant: soon after the world starts the other player asks to trade
    // and the merchant speaks.
    std::string scenario = ZvReadFile(std::string(ZV_SCENARIOS) + "/hud.scn");
    scenario += "first game CHAR_SMSG_PLAYER_SET 2 2 0x01110c80 20 0 2 \"Borin Tal\"\n"
                "first game CHAR_SMSG_AGENT_DISPLAY_ADD 4 0x7465616d 0x30000002\n"
                "agent 4 1 3172 3072 300 class 0x30000002\n"
                "agent 5 1 2972 3172 200 class 0x20000005\n"
                "at 2000 game TRADE_SMSG_REQUEST 4\n"
                "at 3000 game CHAR_SMSG_NOTICE_TEXT_APPEND \"\\u0484\"\n"
                "at 3000 game CHAR_SMSG_NOTICE_TEXT_SHOW 5\n"
                "at 3000 game CHAR_SMSG_AGENT_DIALOGUE 7 \"\\u0485\" 1 0\n"
                "at 3000 game CHAR_SMSG_AGENT_DIALOGUE 12 \"\\u0488\" 4 0\n";
    std::ofstream(m_dir + "/notices.scn") << scenario;
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario",
                                  ZvAccountScenario(m_dir + "/notices.scn")});
    ASSERT_EQ(Play(peer, "advance 3000 ui-tree"), 0) << m_out << m_err;

    // The trade request opens the trade window with the partner, the
    // merchant's words open the talk with him, as the game view answers
    // the notices in the program.
    const std::string tree = Answer("ui-tree");
    EXPECT_FALSE(FrameRect(tree, "Game/GmView/DlgTrade").empty()) << tree;
    EXPECT_FALSE(FrameRect(tree, "Game/GmView/NPCInteract").empty()) << tree;
}

// What the player sees of a target and a cinematic: the
// play scenario (hud.scn) where the monster the player targets loses health
// over time, then speaks a line; then a short cinematic (the script of
// cinematic.scn) with one of two players voting to skip. The health and the
// line follow the player's first chat line ("say"), so that they come after
// the world is shown however long the loading took; the cinematic starts
// and ends when the player's client asks (a title request, numbers 7 and
// 8), so that the trees taken between see it however slowly the machine
// runs.
TEST_F(NetClientUi, TheTargetsBarsFollowItsHealthItsWordsShowForTheirTimeAndACinematicIsFramed) {
    std::string scenario = ZvReadFile(std::string(ZV_SCENARIOS) + "/hud.scn");
    const std::string on = "on game COMM_CMSG_CHAT_TEXT reply ";
    // Health fractions 0.8, 0.6 and 0.4 (the float's bits).
    scenario += on + "CHAR_SMSG_AGENT_EVENT_FLOAT 34 2 0x3F4CCCCD delay 1000\n" + on +
                "CHAR_SMSG_AGENT_EVENT_FLOAT 34 2 0x3F19999A delay 3000\n" + on +
                "CHAR_SMSG_AGENT_EVENT_FLOAT 34 2 0x3ECCCCCD delay 5000\n" + on +
                "GADGET_SMSG_TEXT 2 \"\\u0485\" delay 4000\n";
    const std::string start = "on game 94 field 0 7 reply ", end = "on game 94 field 0 8 reply ";
    std::istringstream cinematic(ZvReadFile(std::string(ZV_SCENARIOS) + "/cinematic.scn"));
    for (std::string line; std::getline(cinematic, line);)
        if (line.find(" game CINEMATIC_SMSG_CHUNK ") != std::string::npos)
            scenario += start + line.substr(line.find("CINEMATIC_SMSG_CHUNK ")) + "\n";
    scenario += start + "CINEMATIC_SMSG_BIND 1 1 \"Aria Vell\"\n" + start + "CINEMATIC_SMSG_START\n" + start +
                "CINEMATIC_SMSG_PLAY_GROUP 1\n" + start + "CINEMATIC_SMSG_SKIP_VOTES 1 2 delay 200\n" + end +
                "CINEMATIC_SMSG_END\n";
    std::ofstream(m_dir + "/status.scn") << scenario;
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario",
                                  ZvAccountScenario(m_dir + "/status.scn")});
    // Six seconds of trees for the health and the words, then the
    // cinematic: its bars and Skip awaited, a tree; its end awaited, a tree.
    std::string commands = "target 2 say go";
    const int healthTrees = 6;
    for (int i = 0; i < healthTrees; ++i)
        commands += " advance 1000 ui-tree";
    commands += " request title-select 7 ui-wait Game/GmView/1/1 ui-wait Game/GmView/1/0 ui-tree"
                " request title-select 8 ui-gone Game/GmView/1/1 ui-tree";
    const int trees = healthTrees + 2;
    ASSERT_EQ(PlayWhileAnswering(peer, commands), 0) << m_out << m_err;
    EXPECT_EQ(m_err.find("ssert"), std::string::npos) << m_err;

    // Each tree: the target's health bar, the letterbox's bars and its Skip
    // button.
    const std::regex health("\"path\":\"Game/GmView/Target/0/3\",[^}]*\"bar\":\\[([0-9]+),([0-9]+)\\]");
    std::vector<int> bars;
    std::vector<bool> letterbox, skip;
    for (int i = 0; i < trees; ++i) {
        const std::string tree = Answer("ui-tree", size_t(i));
        ASSERT_FALSE(tree.empty()) << i << m_out;
        std::smatch match;
        if (i < healthTrees && std::regex_search(tree, match, health))
            bars.push_back(std::stoi(match[1].str()));
        letterbox.push_back(tree.find("\"path\":\"Game/GmView/1/1\"") != std::string::npos &&
                            tree.find("\"path\":\"Game/GmView/1/2\"") != std::string::npos);
        skip.push_back(tree.find("\"path\":\"Game/GmView/1/0\"") != std::string::npos);
    }
    // The target's name line shows the monster class's coded name.
    const std::regex name("\"path\":\"Game/GmView/Target/[0-9/]+\",[^}]*\"text\":\\[\"#8\\(\\\\\"m5\\\\\"\\)\"\\]");
    EXPECT_TRUE(std::regex_search(Answer("ui-tree"), name)) << Answer("ui-tree");
    // The bars follow the snapshots down to 40 % of the scale.
    ASSERT_GE(bars.size(), size_t(healthTrees) / 2) << m_out;
    for (size_t i = 1; i < bars.size(); ++i)
        EXPECT_LE(bars[i], bars[i - 1]) << i;
    EXPECT_NEAR(bars.back(), 0.4 * 2048, 2);
    // No letterbox before the cinematic; its bars and Skip while it runs,
    // none after its end.
    for (int i = 0; i < healthTrees; ++i)
        EXPECT_FALSE(letterbox[size_t(i)]) << i;
    EXPECT_TRUE(letterbox[size_t(healthTrees)]) << Answer("ui-tree", size_t(healthTrees));
    EXPECT_TRUE(skip[size_t(healthTrees)]) << Answer("ui-tree", size_t(healthTrees));
    EXPECT_FALSE(letterbox[size_t(healthTrees) + 1]) << "the bars go with the cinematic's end";
    EXPECT_FALSE(skip[size_t(healthTrees) + 1]);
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

// social.scn's friends on hud.scn's world: the login server's friend list
// (a friend who comes online and an ignored player), the whisper, and its
// answers to an added and a removed friend, beside hud.scn's log-in and
// play. Written into the test's folder; the path as testsrv takes it.
std::string SocialOnHud(const std::string& dir) {
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    auto starts = [](const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; };
    std::vector<std::string> list, news, answers;
    for (const std::string& line : lines(ZvReadFile(std::string(ZV_SCENARIOS) + "/social.scn"))) {
        if (starts(line, "on login 56 reply 10 "))
            list.push_back(line);
        else if (starts(line, "on login 56 reply 11 ") || starts(line, "on login 56 reply 12 "))
            news.push_back(line);
        else if (starts(line, "on login 26 ") || starts(line, "on login 12 "))
            answers.push_back(line);
    }
    std::string scenario;
    for (const std::string& line : lines(ZvReadFile(std::string(ZV_SCENARIOS) + "/hud.scn"))) {
        // The list before the characters, the news after the log-in's end,
        // as the login server sends them.
        if (starts(line, "on login 56 reply 7 "))
            for (const std::string& friendLine : list)
                scenario += friendLine + "\n";
        scenario += line + "\n";
        if (starts(line, "on login 56 reply 8 "))
            for (const std::string& newsLine : news)
                scenario += newsLine + "\n";
    }
    for (const std::string& line : answers)
        scenario += line + "\n";
    std::ofstream(dir + "/social.scn") << scenario;
    return ZvAccountScenario(dir + "/social.scn");
}

// The friends window as the player opens it: social.scn's log-in brings a
// friend who is online and an ignored player; the friends key opens the
// window with the friends' group open and the ignored group closed, and a
// click on that group's header opens it.
TEST_F(NetClientUi, TheFriendsKeyOpensTheAccountsFriendsInTheirGroups) {
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario",
                                  SocialOnHud(m_dir)});
    ASSERT_EQ(Play(peer, "advance 1000 friends chatlog ui-tree ui-key 185 ui-tree ui-click Friends/0/0/0/0/4/0/4 "
                         "ui-tree"),
              0)
        << m_out << m_err;
    EXPECT_NE(Answer("friends").find("\"count\":2"), std::string::npos) << Answer("friends");
    // Bo came online after the list; the whisper waited for the game.
    EXPECT_NE(Answer("friends").find("{\"id\":1,\"category\":1,\"friend\":\"Bo\",\"character\":\"Bo\",\"status\":1}"),
              std::string::npos)
        << Answer("friends");
    EXPECT_NE(Answer("chatlog").find("{\"channel\":14,\"text\":\"#1645(\\\"Ana\\\",\\\"hello from Ana\\\")\"}"),
              std::string::npos)
        << Answer("chatlog");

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

// A name typed into the friends' add box and entered goes to the login
// server once, normalised, and the friend the server confirms stands in the
// friends' group; the box is empty again.
TEST_F(NetClientUi, ANameEnteredInTheAddBoxBecomesAFriend) {
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario",
                                  SocialOnHud(m_dir)});
    const std::string box = "Friends/0/0/0/0/2/0/1";
    ASSERT_EQ(Play(peer, "advance 1000 ui-key 185 ui-click " + box + " ui-type '  eve   moor ' ui-key enter advance 1000 "
                         "ui-tree friends"),
              0)
        << m_out << m_err;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":26,"}), 1u) << "sent once";
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":26,", "Eve Moor"}), 1u) << "normalised";
    EXPECT_NE(Answer("friends").find("\"count\":3"), std::string::npos) << Answer("friends");
    // The new friend is offline until the server says otherwise.
    const std::string friends = Answer("friends");
    const size_t eve = friends.find("\"friend\":\"Eve Moor\"");
    ASSERT_NE(eve, std::string::npos) << friends;
    const std::string entry = friends.substr(eve, friends.find('}', eve) - eve);
    EXPECT_NE(entry.find("\"status\":4"), std::string::npos) << entry;
    const std::string tree = Answer("ui-tree");
    EXPECT_NE(tree.find("\"text\":[\"#8(\\\"Eve Moor\\\")\"]"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("eve   moor"), std::string::npos) << "the box is cleared: " << tree;
}

// A friend removed through his entry's action button: the click opens the
// button's menu with the online group's actions, the click on "remove"
// sends one request to the login server naming him, and the entry goes
// when the server confirms.
TEST_F(NetClientUi, AFriendIsRemovedThroughHisEntrysActionMenu) {
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario",
                                  SocialOnHud(m_dir)});
    // The online group's entries list (3), Bo's entry by his friend id, its
    // action button (0) and the button's menu (0) with the remove item (2).
    const std::string button = "Friends/0/0/0/0/2/0/3/1/0", remove = button + "/0/2";
    ASSERT_EQ(Play(peer, "advance 1000 ui-key 185 ui-click " + button + " ui-tree ui-click " + remove +
                             " advance 1000 ui-tree friends"),
              0)
        << m_out << m_err;
    // The menu stands with the popups: its items by the texts they show.
    const std::string open = Answer("ui-tree"), after = Answer("ui-tree", 1);
    for (const char* item : {"443", "440", "441", "445"})
        EXPECT_NE(open.find(std::string("\"text\":[\"#") + item + "(\\\"Bo\\\")\"]"), std::string::npos)
            << item << ": " << open;
    EXPECT_EQ(open.find("\"text\":[\"#439("), std::string::npos) << "an online friend is a friend already";
    // The removal goes by the friend's key (message 12, category 0).
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":12,"}), 1u) << "sent once";
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":12,", "b0b0b0b0"}), 1u) << "naming him by his key";
    EXPECT_NE(Answer("friends").find("\"count\":1"), std::string::npos) << Answer("friends");
    EXPECT_EQ(after.find("\"text\":[\"#8(\\\"Bo\\\")\"]"), std::string::npos) << after;
    EXPECT_EQ(after.find("\"text\":[\"#440("), std::string::npos) << "the menu went with the choice";
}

}  // namespace
