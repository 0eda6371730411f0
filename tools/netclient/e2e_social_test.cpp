// The game's social windows end to end, as a player uses them: netclient's
// "play ... ui" (the client's game UI drawn headless) types into the chat
// window, answers the vote window and watches the windows the server's
// notices open, as its own process against testsrv playing the play
// scenario (tools/testsrv/scenarios/hud.scn) with what each case adds.
// Judged by what the windows showed (ui-tree) and what reached the server.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/shared/handle.h"
#include "engine/text/text.h"
#include "game/cinematic/cinescript_testing.h"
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
#include <vector>

namespace {

namespace fs = std::filesystem;

class SocialRoad : public NetTestUiFixture {
protected:
    static void SetUpTestSuite() { WriteContentOnce("social-content"); }

    // hud.scn with the lines added.
    std::string Scenario(const std::string& added) {
        std::ofstream(m_dir + "/social.scn") << ZvReadFile(std::string(ZV_SCENARIOS) + "/hud.scn") << added;
        return ZvAccountScenario(m_dir + "/social.scn");
    }

    // The chat lines that reached the game server (message 106), in order.
    static std::vector<std::string> SentLines(const ZvPeer& peer) {
        std::vector<std::string> lines;
        const std::regex sent("\"dir\":\"in\",\"channel\":\"game\",\"id\":106,\"fields\":\\[[0-9]+,\"((?:[^\"\\\\]|\\\\.)*)\"");
        for (const std::string& line : peer.Log()) {
            std::smatch match;
            if (std::regex_search(line, match, sent))
                lines.push_back(match[1].str());
        }
        return lines;
    }
};

// Another player beside the character, whom the player whispers to.
const std::string kBorin =
    "first game CHAR_SMSG_PLAYER_SET 2 2 0x01110c80 20 0 2 \"Borin Tal\"\n"
    "first game CHAR_SMSG_AGENT_DISPLAY_ADD 4 0x7465616d 0x30000002\n"
    "agent 4 1 3172 3072 300 class 0x30000002\n";

// The player chats as a player does: Enter opens the chat, a line goes on
// the all tab with its designator; the whisper tab takes Borin's name and a
// line goes to him; "/report" typed there opens the vote window about him
// and sends nothing; a reason chosen and Vote sends the vote once and the
// window goes.
TEST_F(SocialRoad, LinesOnTheAllAndWhisperTabsAndAReportedPlayersVote) {
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", Scenario(kBorin)});
    ASSERT_EQ(Play(peer, "ui-key enter ui-type hello ui-key enter "
                         "ui-key enter ui-click Chat/5/-6 ui-tree ui-type Borin Tal ui-key enter ui-type hello ui-key enter "
                         "ui-key enter ui-type /report ui-key enter ui-wait Vote ui-tree "
                         "ui-click Vote/1 ui-click Vote/7 ui-gone Vote advance 500"),
              0)
        << m_out << m_err;
    // The whisper tab shows the name edit and gives it the focus while it
    // is empty.
    const std::string whisper = Answer("ui-tree");
    EXPECT_NE(whisper.find("\"path\":\"Game/GmView/Chat/2\",\"code\":2,"), std::string::npos) << whisper;
    EXPECT_TRUE(std::regex_search(whisper, std::regex("\"path\":\"Game/GmView/Chat/2\",[^}]*\"focus\":true")))
        << whisper;
    // Each line once, with its channel's designator; the whisper with the
    // name before a comma; the report went nowhere.
    EXPECT_EQ(SentLines(peer), (std::vector<std::string>{"!hello", "\\\"Borin Tal,hello"})) << peer.Text();
    // The vote window about Borin, then his vote for the chosen reason.
    const std::string vote = Answer("ui-tree", 1);
    EXPECT_NE(vote.find("\"path\":\"Game/GmView/Vote/10\",\"code\":10,\"rect\":"), std::string::npos) << vote;
    EXPECT_NE(vote.find("\"text\":[\"#77607(\\\"Borin Tal\\\")\"]"), std::string::npos) << vote;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":199,"}), 1u) << peer.Text();
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":199,\"fields\":[\"Borin Tal\",1]"}), 1u)
        << peer.Text();
}

// The command words the client runs itself: a game master's "/.toggleexamine"
// stays in the client, a plain player's goes to the server as a line of
// chat; "/help" opens the help guide for both and sends nothing.
TEST_F(SocialRoad, AGameMastersCommandsStayInTheClientAPlainPlayersAreSent) {
    struct Row {
        const char* who;
        const char* added;
        std::vector<std::string> sent;
    };
    const Row rows[] = {
        {"game master", "at 300 game MISSION_RECV_PLAYER_FLAGS 4\n", {}},
        {"plain player", "", {"/.toggleexamine"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.who);
        ZvPeer peer(ZV_TESTSRV_PATH,
                    {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", Scenario(row.added)});
        ASSERT_EQ(Play(peer, "advance 500 ui-key enter ui-type /.toggleexamine ui-key enter "
                             "ui-key enter ui-type /help ui-key enter ui-wait HelpGuide advance 500"),
                  0)
            << m_out << m_err;
        EXPECT_EQ(SentLines(peer), row.sent) << peer.Text();
    }
}

// The text the mission status panel's clock shows in a tree ("" without).
std::string ClockText(const std::string& tree) {
    std::smatch match;
    const std::regex clock("\"path\":\"Game/GmView/MissionStatus/3/3\",[^}]*\"text\":\\[\"((?:[^\"\\\\]|\\\\.)*)\"");
    return std::regex_search(tree, match, clock) ? match[1].str() : "";
}

// Whether the tree shows the game view's child of this name.
bool Shows(const std::string& tree, const std::string& child) {
    return tree.find("\"path\":\"Game/GmView/" + child + "\",") != std::string::npos;
}

// The server's notices, each sent when the player says its word (so that
// none races the world's loading or a slow frame, however loaded the
// machine), each opening its window over the game in turn: a chat line on
// the error channel (the error popup, which fades), Borin's trade request
// (the trade window), a merchant's words (his talk), a vote about Borin (the
// vote window), the mission's countdown (the status panel's clock, which
// runs down); then Borin cancels and the trade window goes while the others
// stay.
TEST_F(SocialRoad, ServerNoticesOpenAndCloseTheirWindowsInTurn) {
    const std::string on = "on game COMM_CMSG_CHAT_TEXT field 1 ";
    const std::pair<const char*, const char*> replies[] = {
        {"err", "CHAR_SMSG_CHAT_APPEND \"\\u0359\""},
        {"err", "CHAR_SMSG_CHAT_SAY 0 7"},
        {"trade", "TRADE_SMSG_REQUEST 4"},
        {"npc", "CHAR_SMSG_NOTICE_TEXT_APPEND \"\\u0484\""},
        {"npc", "CHAR_SMSG_NOTICE_TEXT_SHOW 5"},
        {"npc", "CHAR_SMSG_AGENT_DIALOGUE 7 \"\\u0485\" 1 0"},
        {"npc", "CHAR_SMSG_AGENT_DIALOGUE 12 \"\\u0488\" 4 0"},
        {"vote", "CHAR_SMSG_TEXT_NOTICE \"Borin Tal\" 1"},
        // Ninety seconds in the tooltip chrome, with the status text.
        {"clock", "MISSION_RECV_CLOCK_START \"\\u0108\\u0107Hold the gate\\u0001\" 1 0 90000"},
        {"cancel", "TRADE_SMSG_STATUS 2"},
    };
    std::string notices = kBorin + "agent 5 1 2972 3172 200 class 0x20000005\n";
    for (const auto& [word, reply] : replies)
        notices += on + "\"!" + word + "\" reply " + reply + "\n";
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", Scenario(notices)});
    ASSERT_EQ(Play(peer, "say err ui-wait GmView/4 ui-tree say trade ui-wait DlgTrade ui-tree say npc ui-wait NPCInteract "
                         "ui-tree say vote ui-wait Vote ui-tree say clock ui-wait MissionStatus/3/3 ui-tree advance 3000 "
                         "ui-tree say cancel ui-gone DlgTrade ui-tree"),
              0)
        << m_out << m_err;
    EXPECT_EQ(m_err.find("ssert"), std::string::npos) << m_err;
    struct Step {
        const char* after;
        std::vector<std::string> shown, notShown;
    };
    const Step steps[] = {
        {"the error line", {"4"}, {"DlgTrade", "NPCInteract", "Vote", "MissionStatus/3"}},
        {"the trade request", {"DlgTrade"}, {"NPCInteract", "Vote", "MissionStatus/3"}},
        {"the merchant's words", {"DlgTrade", "NPCInteract"}, {"Vote", "MissionStatus/3"}},
        {"the vote", {"DlgTrade", "NPCInteract", "Vote"}, {"MissionStatus/3"}},
        {"the countdown", {"DlgTrade", "NPCInteract", "Vote", "MissionStatus/3", "MissionStatus/3/3"}, {}},
        {"the countdown later", {"DlgTrade", "NPCInteract", "Vote", "MissionStatus/3/3"}, {}},
        {"the partner's cancel", {"NPCInteract", "Vote", "MissionStatus/3"}, {"DlgTrade"}},
    };
    for (size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE(steps[k].after);
        const std::string tree = Answer("ui-tree", k);
        for (const std::string& child : steps[k].shown)
            EXPECT_TRUE(Shows(tree, child)) << child << " in " << tree;
        for (const std::string& child : steps[k].notShown)
            EXPECT_FALSE(Shows(tree, child)) << child << " in " << tree;
    }
    // The popup shows the server's line; the trade window names the
    // partner; the vote is about him; the status panel shows the mission's
    // text over its clock, and the clock runs down.
    EXPECT_NE(Answer("ui-tree").find("\"path\":\"Game/GmView/4\",\"code\":4,\"rect\":"), std::string::npos);
    EXPECT_NE(Answer("ui-tree").find("\"text\":[\"#601"), std::string::npos) << Answer("ui-tree");
    EXPECT_NE(Answer("ui-tree", 1).find("\"text\":[\"\\\"Trade with Borin Tal\\\"\"]"), std::string::npos);
    EXPECT_NE(Answer("ui-tree", 3).find("\"text\":[\"#77607(\\\"Borin Tal\\\")\"]"), std::string::npos);
    EXPECT_NE(Answer("ui-tree", 4).find("Hold the gate"), std::string::npos) << Answer("ui-tree", 4);
    EXPECT_NE(ClockText(Answer("ui-tree", 4)), "") << Answer("ui-tree", 4);
    EXPECT_NE(ClockText(Answer("ui-tree", 4)), ClockText(Answer("ui-tree", 5))) << Answer("ui-tree", 5);
}

// A short cinematic's script in the server's chunks (the last one empty):
// the camera on the player's character (position token 4), a line of text
// (string 909) at half a second shown for a minute, so that a slow frame
// cannot miss it, and the script's last event at four seconds.
std::vector<std::string> CinematicChunks() {
    const std::u16string line = TextEncodeId(909);
    CineScriptWriter w;
    w.Position(4, 3072, 3072, 0)
        .Event(30, 1, 0, {4, 0})
        .Event(23, 1, 0, {400, 0, 20, 1})
        .Event(34, 1, 500, {line.c_str(), 60})
        .Event(28, 1, 4000);
    std::vector<std::string> chunks;
    for (const auto& bytes : w.Chunks(64)) {
        std::string hex = "hex:";
        for (uint8_t b : bytes) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", b);
            hex += pair;
        }
        chunks.push_back(hex);
    }
    chunks.push_back("hex:");
    return chunks;
}

// What the player sees of a target, its words and a cinematic, each step
// started by a line the player says (so that nothing races the world's
// loading, however slow the machine): the monster the player targets drops
// to 80, 60 and 40 % of its health, speaks a line, then a short cinematic
// runs with one of two players voting to skip, until the server ends it.
TEST_F(SocialRoad, TheTargetsBarsItsWordsAndACinematicsSubtitleWithinItsBars) {
    const std::string on = "on game COMM_CMSG_CHAT_TEXT field 1 ";
    std::string added;
    // Health fractions as the float's bits.
    const std::pair<const char*, const char*> steps[] = {{"h8", "0x3F4CCCCD"}, {"h6", "0x3F19999A"}, {"h4", "0x3ECCCCCD"}};
    for (const auto& [word, bits] : steps)
        added += on + "\"!" + word + "\" reply CHAR_SMSG_AGENT_EVENT_FLOAT 34 2 " + bits + "\n";
    added += on + "\"!speak\" reply GADGET_SMSG_TEXT 2 \"\\u0485\"\n";
    for (const std::string& chunk : CinematicChunks())
        added += on + "\"!cine\" reply CINEMATIC_SMSG_CHUNK " + chunk + "\n";
    for (const char* step : {"CINEMATIC_SMSG_BIND 1 1 \"Aria Vell\"", "CINEMATIC_SMSG_START", "CINEMATIC_SMSG_PLAY_GROUP 1",
                             "CINEMATIC_SMSG_SKIP_VOTES 1 2"})
        added += on + "\"!cine\" reply " + step + "\n";
    added += on + "\"!end\" reply CINEMATIC_SMSG_END\n";
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", Scenario(added)});
    ASSERT_EQ(Play(peer, "target 2 advance 500 ui-tree say h8 advance 1000 ui-tree say h6 advance 1000 ui-tree "
                         "say h4 advance 1000 ui-tree say speak ui-wait NpcDialogue1/0 ui-tree ui-gone NpcDialogue1/0 "
                         "ui-tree say cine ui-wait GmView/1/6 ui-tree say end ui-gone GmView/1/1 ui-tree"),
              0)
        << m_out << m_err;
    EXPECT_EQ(m_err.find("ssert"), std::string::npos) << m_err;

    // The target window's health bar (value and maximum) in each tree.
    const std::regex bar("\"path\":\"Game/GmView/Target/0/3\",[^}]*\"bar\":\\[([0-9]+),([0-9]+)\\]");
    auto health = [&](size_t tree) {
        std::smatch match;
        const std::string text = Answer("ui-tree", tree);
        if (!std::regex_search(text, match, bar))
            return -1.0;
        return std::stod(match[1].str()) / std::stod(match[2].str());
    };
    struct Reading {
        const char* after;
        double fraction;
    };
    const Reading readings[] = {{"the target chosen", 1.0}, {"80 %", 0.8}, {"60 %", 0.6}, {"40 %", 0.4}};
    for (size_t k = 0; k < std::size(readings); ++k)
        EXPECT_NEAR(health(k), readings[k].fraction, 0.01) << readings[k].after << ": " << Answer("ui-tree", k);

    // The words' panel with the server's line while it shows, then gone by
    // itself.
    const std::string words = Answer("ui-tree", 4);
    EXPECT_NE(words.find("\"path\":\"Game/GmView/NpcDialogue1/0\""), std::string::npos) << words;
    EXPECT_NE(words.find("#901"), std::string::npos) << words;
    EXPECT_FALSE(Shows(Answer("ui-tree", 5), "NpcDialogue1/0")) << Answer("ui-tree", 5);

    // The cinematic: both bars, Skip with the votes and the subtitle while it
    // runs; after the server's end nothing of the letterbox stays.
    const std::string framed = Answer("ui-tree", 6);
    for (const char* child : {"1/1", "1/2", "1/0", "1/6"})
        EXPECT_TRUE(Shows(framed, child)) << child << " in " << framed;
    EXPECT_NE(framed.find("#909"), std::string::npos) << "the script's line as the subtitle: " << framed;
    const std::string after = Answer("ui-tree", 7);
    for (const char* child : {"1/1", "1/2", "1/0", "1/6"})
        EXPECT_FALSE(Shows(after, child)) << child << " in " << after;
}

}  // namespace
