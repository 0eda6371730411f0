// The pregame end to end, as a player walks it: netclient's "pregame" runs
// the client's own screens from the login screen on (login dialog and its
// steps, character select, the Game frame's play, loading screen and game
// view, drawn headless) as its own process against testsrv playing a
// scenario of tools/testsrv/scenarios as another. Each variant types,
// clicks and waits through the screens and is judged by what the screens
// showed (ui-wait, ui-tree, ui-state) and what reached the server.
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
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The world the scenarios name (file 0x3000 and the files after it).
constexpr uint32_t WORLD_ID = 0x3000;

// The login screen's places: the login dialog (the front frame's row 1,
// child 11), its control's account and password edits and its Login
// button; the network wait box while the log-in runs.
#define LOGIN "Pregame/0/11"
#define PASSWORD LOGIN "/1/0/0/4"

// Types the account into an empty login screen and goes on to the
// password (the account edit has the focus).
const std::string kTypeLogin = "ui-wait " PASSWORD " ui-type one@example.com ui-key tab ";

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct PeerCount {
    const char* fragment;   // of the server's log lines of messages in
    size_t count;
};

struct Variant {
    const char* name;
    const char* scenario;
    std::string commands;                  // after "pregame"
    int exit;                              // netclient's exit code
    std::vector<std::string> answers;      // fragments of the output, in this order
    std::vector<PeerCount> peer;           // messages that reached the server
    std::vector<std::string> absent = {};  // fragments the output never shows
    // The scenario's portal account (the log-in checks it); another name
    // than the one the client logs in with leaves that one to be created.
    std::string accountLine = "account one@example.com x";
    // More of netclient's switches: what the account service asks for.
    std::string options = "";
};

class PregameRoad : public ::testing::Test {
protected:
    // The content, once for the program: the world, the game's, loading
    // screen's and login screen's art and the forms in one archive, which
    // each variant copies (so it starts with no remembered account).
    static void SetUpTestSuite() {
        s_content = ZvTestTempDir() + "/pregame-content.dat";
        const std::string folder = ZvTestTempDir() + "/pregame-content";
        fs::create_directories(folder);
        ASSERT_EQ(Shell(std::string(ZV_MAPGEN) + " world " + folder + " --chunks 4 --id 0x3000 > /dev/null"), 0);
        for (const char* kind : {"game", "loading", "login"})
            ASSERT_EQ(Shell(std::string(ZV_UIART) + " " + kind + " " + folder + " > /dev/null"), 0) << kind;
        fs::copy_file(ZV_FORMS, folder + "/96337", fs::copy_options::overwrite_existing);
        // The agreement's English text, which its dialog needs before it
        // can be accepted.
        ASSERT_EQ(Shell(std::string(ZV_STRTOOL) + " utf16 " + ZV_EULA + " " + folder + "/144741 > /dev/null"), 0);
        // The English texts: the steps' choices are links inside their
        // texts, which exist once the texts are decoded.
        ASSERT_EQ(Shell(std::string(ZV_STRTOOL) + " english " + ZV_ENGLISH + " " + folder + " > /dev/null"), 0);
        // Character creation's cards, swatches and icons and the pregame
        // scene's placeholder figure, which mdltool names by their ids in
        // hexadecimal: put beside the rest under their decimal names.
        const std::string creation = ZvTestTempDir() + "/pregame-creation";
        fs::create_directories(creation);
        for (const char* kind : {"creation-art", "pregame-body"})
            ASSERT_EQ(Shell(std::string(ZV_MDLTOOL) + " build " + kind + " " + creation + " > /dev/null"), 0) << kind;
        for (const auto& entry : fs::directory_iterator(creation)) {
            const std::string hex = entry.path().filename().string();
            if (hex.find('.') != std::string::npos)
                continue;   // a second stream: the figure's download form is enough here
            fs::copy_file(entry.path(), folder + "/" + std::to_string(std::stoul(hex, nullptr, 16)),
                          fs::copy_options::overwrite_existing);
        }
        // The pregame scene's sound (a two-second tone) and the login
        // screen's ambience, a sound script that loops a four-second tone
        // with a short higher one each round, as scripts/run serves them.
        for (const char* tone : {"96693 220 2000", "134813 165 4000", "134814 990 300", "134815 1320 250"}) {
            std::istringstream words(tone);
            std::string id, hz, ms;
            words >> id >> hz >> ms;
            ASSERT_EQ(Shell(std::string(ZV_SNDTOOL) + " tone " + folder + "/" + id + " " + hz + " " + ms + " > /dev/null"), 0)
                << tone;
        }
        ASSERT_EQ(Shell(std::string(ZV_SNDTOOL) + " script " + ZV_SNDTOOL_DATA + "/login-ambience.txt " + folder +
                        "/134812 > /dev/null"),
                  0);
        NetTestWriteContentArchive(folder, s_content, WORLD_ID);
    }

    // One variant: a fresh copy of the content, a home of its own (no
    // preferences from another run), testsrv on the scenario, netclient
    // through the commands.
    void Run(const Variant& v) {
        SCOPED_TRACE(v.name);
        const std::string dir = ZvTestTempDir() + "/" + v.name;
        fs::remove_all(dir);
        fs::create_directories(dir + "/home");
        std::ofstream(dir + "/password") << "secret one\n";
        fs::copy_file(s_content, dir + "/client.dat", fs::copy_options::overwrite_existing);
        ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario",
                                      ZvAccountScenario(std::string(ZV_SCENARIOS) + "/" + v.scenario, v.accountLine)});
        ASSERT_NE(peer.Port(), 0u);
        std::string out, err;
        const std::string env = "env HOME=" + dir + "/home XDG_CONFIG_HOME=" + dir + "/home/config XDG_DATA_HOME=" + dir +
                                "/home/data ";
        const int exit = ZvRunTool(env + ZV_TOOL,
                                   "--server " + peer.Address() + " --email one@example.com --password-file " + dir +
                                       "/password --archive " + dir + "/client.dat --timeout 120 " + v.options + " pregame " +
                                       v.commands + " < /dev/null",
                                   dir, 600, &out, &err);
        m_out = out;
        EXPECT_EQ(exit, v.exit) << out << err;
        size_t at = 0;
        for (const std::string& answer : v.answers) {
            const size_t found = out.find(answer, at);
            EXPECT_NE(found, std::string::npos) << "no " << answer << " after offset " << at << " in:\n" << out << err;
            if (found != std::string::npos)
                at = found + answer.size();
        }
        for (const std::string& never : v.absent)
            EXPECT_EQ(out.find(never), std::string::npos) << never << " in:\n" << out;
        for (const PeerCount& p : v.peer)
            EXPECT_EQ(peer.Count({"\"dir\":\"in\"", p.fragment}), p.count) << p.fragment << "\n" << peer.Text();
    }

    static inline std::string s_content;
    std::string m_out;   // the last variant's output
};

// What a variant's ui-wait for FRAME answered, with the UI state then.
std::string Shown(const std::string& frame, uint32_t state) {
    return "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"" + frame + "\"" + ",\"code\":" +
           frame.substr(frame.rfind('/') + 1) + ",\"state\":" + std::to_string(state) + "}";
}
std::string Gone(const std::string& frame, uint32_t state) {
    return "\"request\":\"ui-gone\",\"result\":0,\"frame\":\"" + frame + "\",\"state\":" + std::to_string(state) + "}";
}
// Return in the password edit logs in, as the Login button does.
const std::string kLoginClick = "ui-key return ";

TEST_F(PregameRoad, LogInPlayAndReachTheWorld) {
    const std::string play = kTypeLogin + "ui-password " + kLoginClick + "ui-wait Pregame/1 ui-state ui-click Pregame/1/7 ";
    const Variant variants[] = {
        // Character select's Play, the map request, the loading screen and
        // the game view (state 8) once the loading screen has gone.
        {"road",
         "pregame.scn",
         play + "ui-wait GmView ui-gone Loading ui-state",
         0,
         {"{\"request\":\"pregame\",\"result\":0,\"state\":1}", Shown("Pregame/1", 2),
          "{\"request\":\"ui-state\",\"result\":0,\"state\":2}", "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"GmView\"",
          Gone("Loading", 8), "{\"request\":\"ui-state\",\"result\":0,\"state\":8}"},
         {{"\"id\":56,", 1}, {"\"channel\":\"login\",\"id\":41,", 1}, {"\"channel\":\"game\",\"id\":151,", 1}}},
        // The character's map is gone (result 20): the play asks once for
        // the default map and reaches the world there.
        {"no-such-map",
         "pregame-nomap.scn",
         play + "ui-wait GmView ui-gone Loading ui-state",
         0,
         {Shown("Pregame/1", 2), Gone("Loading", 8), "{\"request\":\"ui-state\",\"result\":0,\"state\":8}"},
         {{"\"channel\":\"login\",\"id\":41,", 2}, {"\"channel\":\"game\",\"id\":151,", 1}}},
        // The game server drops the connection in the world (code 7): back
        // at character select with the leave error.
        {"connection-lost",
         "pregame-lost.scn",
         play + "ui-wait GmView ui-wait LeaveError ui-state",
         0,
         {Shown("Pregame/1", 2), "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"GmView\"",
          "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"LeaveError\",\"code\":17,\"state\":2}",
          "{\"request\":\"ui-state\",\"result\":0,\"state\":2}"},
         {{"\"channel\":\"game\",\"id\":151,", 1}}},
        // The same loss in a town: the reconnect offer. Its Yes tries the
        // game server again, which takes no connection for 15 s: the offer
        // again, now with its countdown and Yes disabled until the
        // countdown ends; a try after the 15 s is answered and the world is
        // back (the map loaded a second time).
        {"reconnect",
         "pregame-reconnect.scn",
         play + "ui-wait GmView ui-wait Reconnect ui-tree ui-click Reconnect/3 ui-wait Reconnect/2 ui-tree " +
             "ui-ready Reconnect/3 ui-tree ui-sleep 15000 ui-click Reconnect/3 ui-wait GmView ui-gone Loading ui-state",
         0,
         {Shown("Pregame/1", 2), "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"GmView\"",
          // The offer for a world left with code 7: no countdown, Yes
          // enabled.
          "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"Reconnect\",\"code\":9,",
          "\"path\":\"Game/Reconnect/3\",\"code\":3,\"rect\":[408,411,90,10]}", "\"text\":[\"#47342\"]",
          // The failed connect's offer: Yes disabled, the countdown at
          // 00:03, then Yes enabled and the countdown gone.
          "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"Reconnect/2\"",
          "\"path\":\"Game/Reconnect/3\",\"code\":3,\"rect\":[408,425,90,10],\"disabled\":true}",
          "\"text\":[\"#47343\"]", "\"text\":[\"#1130(\\\"00\\\",\\\"03\\\")\"]",
          "\"path\":\"Game/Reconnect/3\",\"code\":3,\"rect\":[408,425,90,10]}",
          "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"GmView\"", Gone("Loading", 8),
          "{\"request\":\"ui-state\",\"result\":0,\"state\":8}"},
         {{"\"channel\":\"game\",\"id\":151,", 2}, {"\"kind\":\"header\",\"channel\":\"game\"", 2}},
         {"LeaveError", "ConnectionError"}},
    };
    for (const Variant& v : variants)
        Run(v);
}

// Create in character select, as a player clicks through it: the choice
// of how to play, the chapter, the profession (its cards shown, the
// server's answer to the chosen profession heard), the sex, the looks, the
// body and colours, the name typed (the rules an empty name breaks failing
// until then) and Create: the new character made on the server (145),
// played, and the world shown (state 8).
TEST_F(PregameRoad, CreateACharacterAndPlayIt) {
#define CREATE "CharCreate"
    const std::string next = "ui-click " CREATE "/12 ";
    const Variant variants[] = {
        {"create",
         "pregame-create.scn",
         kTypeLogin + "ui-password " + kLoginClick + "ui-wait Pregame/1 ui-click Pregame/1/10 ui-wait Pregame/2 " +
             "ui-click Pregame/2/4 ui-wait " CREATE "/3 " + next + "ui-wait " CREATE "/7 ui-tree " + next +
             "ui-wait " CREATE "/8 " + next + "ui-wait " CREATE "/0 " + next + "ui-wait " CREATE "/5 " + next +
             "ui-wait " CREATE "/6 ui-tree ui-click " CREATE "/6/1/1 ui-type Nova ui-type \" \" ui-type Reyes " +
             "ui-ready " CREATE "/11 ui-tree ui-click " CREATE "/11 ui-wait GmView ui-gone Loading ui-state",
         0,
         {Shown("Pregame/1", 2), "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"" CREATE "/3\"",
          // The profession page: the chosen chapter's eight professions as
          // cards, the first chosen, its description shown.
          "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"" CREATE "/7\"",
          "\"text\":[\"#425(#2041)\"]",
          "\"path\":\"Game/" CREATE "/7/0\",\"code\":0,\"rect\":[0,110,1024,580],\"cards\":8,\"selected\":0",
          "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"" CREATE "/8\"",
          "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"" CREATE "/0\"",
          "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"" CREATE "/5\"",
          "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"" CREATE "/6\"",
          // The empty name breaks the shortest-name and two-words rules
          // (their lines show the failing texts, 1181 and 1191, the
          // others the passing ones) and Create stays disabled; the name
          // typed passes them all.
          "\"text\":[\"#1180(19)\"]", "\"text\":[\"#1181(3)\"]", "\"text\":[\"#1191\"]", "\"text\":[\"#1198\"]",
          "\"path\":\"Game/" CREATE "/11\",\"code\":11,\"rect\":[870,709,120,12],\"disabled\":true}",
          "\"request\":\"ui-ready\",\"result\":0,\"frame\":\"" CREATE "/11\"",
          "\"text\":[\"#1180(19)\"]", "\"text\":[\"#1182(3)\"]", "\"text\":[\"#1192\"]", "\"text\":[\"#1198\"]",
          "\"request\":\"ui-wait\",\"result\":0,\"frame\":\"GmView\"", Gone("Loading", 8),
          "{\"request\":\"ui-state\",\"result\":0,\"state\":8}"},
         {{"\"channel\":\"login\",\"id\":41,\"fields\":[", 2},
          {"\"channel\":\"game\",\"id\":102,", 1},
          {"\"channel\":\"game\",\"id\":145,\"fields\":[\"Nova Reyes\"", 1},
          {"\"channel\":\"login\",\"id\":10,\"fields\":[", 1},
          {"\"channel\":\"game\",\"id\":151,", 1}}},
    };
#undef CREATE
    for (const Variant& v : variants)
        Run(v);
}

// The root mean square of the mix that each "heard" answered, in order.
std::vector<double> HeardLevels(const std::string& out) {
    std::vector<double> levels;
    const std::string key = "\"request\":\"heard\",\"result\":0,";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        const size_t rms = out.find("\"rms\":", at);
        if (rms != std::string::npos)
            levels.push_back(std::stod(out.substr(rms + 6)));
    }
    return levels;
}

// The login screen as a player hears it, with the sound engine on the
// mixer's capture output: the scene's sound as the screen shows, and,
// after it and the ambience's first round have ended, the loop's next
// round.
TEST_F(PregameRoad, TheLoginScreenIsHeard) {
    const Variant v{"heard",
                    "pregame.scn",
                    "ui-wait " PASSWORD " ui-sleep 500 heard ui-sleep 5000 heard ui-sleep 3000 heard",
                    0,
                    {"\"request\":\"ui-wait\",\"result\":0,\"frame\":\"" PASSWORD "\"",
                     "\"request\":\"heard\",\"result\":0,", "\"request\":\"heard\",\"result\":0,",
                     "\"request\":\"heard\",\"result\":0,"},
                    {{"\"id\":56,", 0}},
                    {},
                    "account one@example.com x",
                    "--sound"};
    Run(v);
    const std::vector<double> levels = HeardLevels(m_out);
    ASSERT_EQ(levels.size(), 3u) << m_out;
    EXPECT_GT(levels[0], 100.0) << "the scene's sound as the login screen shows: " << m_out;
    // Five and a half seconds on, the two-second scene sound and the first
    // four-second round are over: what is heard is the loop's next round.
    EXPECT_GT(levels[2], 100.0) << "the ambience going round: " << m_out;
}

TEST_F(PregameRoad, VariantsOfTheLoginScreen) {
    const Variant variants[] = {
        // The account service refuses the password: the login dialog's
        // error box, the password gone from its edit, still the login
        // screen; nothing reaches the login server's log-in.
        {"wrong-password",
         "pregame.scn",
         kTypeLogin + "ui-type not the password " + kLoginClick + "ui-wait " LOGIN "/12 ui-tree ui-state",
         0,
         // The emptied edit shows no text; the error box over it holds
         // the dialog's input, so it is listed as disabled.
         {Shown(LOGIN "/12", 1),
          "\"path\":\"Game/Pregame/0/11/1/0/0/4\",\"code\":4,\"rect\":[357,281,310,20],\"disabled\":true}",
          "{\"request\":\"ui-state\",\"result\":0,\"state\":1}"},
         {{"\"id\":56,", 0}}},
        // The account accepted an older agreement: the agreement shows;
        // accepting sends its version and character select follows.
        {"eula-accept",
         "pregame-eula.scn",
         kTypeLogin + "ui-password " + kLoginClick + "ui-wait Pregame/0/10 ui-click Pregame/0/10/2 ui-wait Pregame/1 ui-state",
         0,
         {Shown("Pregame/0/10", 1), Shown("Pregame/1", 2), "{\"request\":\"ui-state\",\"result\":0,\"state\":2}"},
         {{"\"id\":38,\"fields\":[17]", 1}}},
        // Declining logs out: the login dialog again, nothing accepted.
        {"eula-decline",
         "pregame-eula.scn",
         kTypeLogin + "ui-password " + kLoginClick + "ui-wait Pregame/0/10 ui-click Pregame/0/10/3 ui-gone Pregame/0/10 " +
             "ui-wait " LOGIN "/2 ui-state",
         0,
         {Shown("Pregame/0/10", 1), Gone("Pregame/0/10", 1), Shown(LOGIN "/2", 1),
          "{\"request\":\"ui-state\",\"result\":0,\"state\":1}"},
         {{"\"id\":38,", 0}}},
    };
    for (const Variant& v : variants)
        Run(v);
}

TEST_F(PregameRoad, StepsAfterThePassword) {
    const Variant variants[] = {
        // The login server never answers: the wait box shows after its
        // delay and its Cancel ends the log-in silently: no error box,
        // the dialog and its edits enabled again, the password gone.
        {"cancel-while-waiting",
         "login-unanswered.scn",
         kTypeLogin + "ui-password " + kLoginClick + "ui-wait " LOGIN "/11 ui-click " LOGIN "/11/2 ui-gone " LOGIN
             "/11 ui-tree ui-state",
         0,
         {Shown(LOGIN "/11", 1), Gone(LOGIN "/11", 1),
          "\"path\":\"Game/Pregame/0/11/1/0/0/4\",\"code\":4,\"rect\":[357,281,310,20],\"focus\":true}",
          "{\"request\":\"ui-state\",\"result\":0,\"state\":1}"},
         {{"\"id\":56,", 1}},
         {"Pregame/0/11/12", "\"path\":\"Game/Pregame/0/11\",\"code\":11,\"rect\":[351,180,322,344],\"disabled\""}},
        // Every step in turn: the e-mail address was rejected (state 2),
        // the validation mail is sent again (its notice closed), the
        // agreement accepted, the matrix card answered right: character
        // select.
        {"validation-eula-matrix",
         "login-steps.scn",
         kTypeLogin + "ui-password " + kLoginClick + "ui-wait Pregame/0/14 ui-click Pregame/0/14/2/2 ui-wait Pregame/0/6 " +
             "ui-key escape ui-gone Pregame/0/6 ui-wait Pregame/0/10 ui-click Pregame/0/10/2 ui-wait Pregame/0/12 " +
             "ui-click Pregame/0/12/6/4 ui-click Pregame/0/12/6/2 ui-ready Pregame/0/12/2 ui-click Pregame/0/12/2 " +
             "ui-wait Pregame/1 ui-state",
         0,
         {Shown("Pregame/0/14", 1), Shown("Pregame/0/6", 1), Gone("Pregame/0/6", 1), Shown("Pregame/0/10", 1),
          Shown("Pregame/0/12", 1), Shown("Pregame/1", 2), "{\"request\":\"ui-state\",\"result\":0,\"state\":2}"},
         {{"\"id\":23,", 1}, {"\"id\":38,\"fields\":[17]", 1}, {"\"id\":50,", 1}}},
        // The card answered wrong: the server's refusal in a box (the
        // front frame's child 7); closing it logs out to the login dialog.
        {"matrix-wrong",
         "login-matrix-wrong.scn",
         kTypeLogin + "ui-password " + kLoginClick + "ui-wait Pregame/0/12 ui-click Pregame/0/12/6/7 " +
             "ui-ready Pregame/0/12/2 ui-click Pregame/0/12/2 ui-wait Pregame/0/7 ui-key escape ui-gone Pregame/0/12 " +
             "ui-wait " LOGIN "/2 ui-state",
         0,
         {Shown("Pregame/0/12", 1), Shown("Pregame/0/7", 1), Gone("Pregame/0/12", 1), Shown(LOGIN "/2", 1),
          "{\"request\":\"ui-state\",\"result\":0,\"state\":1}"},
         {{"\"id\":50,", 1}},
         {"\"frame\":\"Pregame/1\""}},
    };
    for (const Variant& v : variants)
        Run(v);
}

// What the account service and the login server ask for besides the
// password: the game account to use when the portal account has several,
// the access code the portal asks for, and a new e-mail address for an
// account whose address was rejected.
TEST_F(PregameRoad, TheAccountServiceAsksAndTheDialogsAnswer) {
#define CHOOSE "Pregame/0/15"
#define ACCESS "Pregame/0/16"
#define CHANGE "Pregame/0/13"
    const std::string password = kTypeLogin + "ui-password " + kLoginClick;
    const Variant variants[] = {
        // Three game accounts: none logs in until one is chosen in the
        // list, then Login logs in with it: character select.
        {"choose-account",
         "pregame.scn",
         password + "ui-wait " CHOOSE " ui-click " CHOOSE "/1/0/0/1 ui-ready " CHOOSE "/3 ui-click " CHOOSE
                    "/3 ui-wait Pregame/1 ui-state",
         0,
         {Shown(CHOOSE, 1), Shown("Pregame/1", 2), "{\"request\":\"ui-state\",\"result\":0,\"state\":2}"},
         {{"\"id\":56,", 1}},
         {},
         "account one@example.com x",
         "--game-accounts Second,First,Third"},
        // The access code typed right: the log-in goes on to character
        // select.
        {"access-code-right",
         "pregame.scn",
         password + "ui-wait " ACCESS " ui-type 12345678 ui-click " ACCESS "/5 ui-wait Pregame/1 ui-state",
         0,
         {Shown(ACCESS, 1), Shown("Pregame/1", 2), "{\"request\":\"ui-state\",\"result\":0,\"state\":2}"},
         {{"\"id\":56,", 1}},
         {},
         "account one@example.com x",
         "--access-code 4:12345678"},
        // A wrong code: the login dialog's error box; the login server
        // never sees a log-in.
        {"access-code-wrong",
         "pregame.scn",
         password + "ui-wait " ACCESS " ui-type 00000000 ui-click " ACCESS "/5 ui-wait " LOGIN "/12 ui-state",
         0,
         {Shown(ACCESS, 1), Shown(LOGIN "/12", 1), "{\"request\":\"ui-state\",\"result\":0,\"state\":1}"},
         {{"\"id\":56,", 0}},
         {"\"frame\":\"Pregame/1\""},
         "account one@example.com x",
         "--access-code 4:12345678"},
        // The rejected address changed: the change dialog from the
        // validation dialog's link, the new address twice and the
        // password; the server takes it (login message 5), the client
        // logs out and says so over the login dialog.
        {"change-email",
         "login-steps.scn",
         password + "ui-wait Pregame/0/14 ui-click Pregame/0/14/1/2 ui-wait " CHANGE " ui-click " CHANGE
                    "/1 ui-type new@example.com ui-click " CHANGE "/2 ui-type new@example.com ui-click " CHANGE
                    "/3 ui-password ui-ready " CHANGE "/7 ui-click " CHANGE "/7 ui-gone " CHANGE " ui-wait Pregame/0/8 "
                    "ui-tree ui-key escape ui-gone Pregame/0/8 ui-wait " LOGIN "/2 ui-state",
         0,
         {Shown("Pregame/0/14", 1), Shown(CHANGE, 1), Gone(CHANGE, 1), Shown("Pregame/0/8", 1),
          "\"path\":\"Game/Pregame/0/0\"", Gone("Pregame/0/8", 1), Shown(LOGIN "/2", 1),
          "{\"request\":\"ui-state\",\"result\":0,\"state\":1}"},
         {{"\"id\":5,", 1}, {"\"new@example.com\"]}", 1}, {"\"id\":38,", 0}},
         {"\"frame\":\"Pregame/1\""}},
    };
#undef CHOOSE
#undef ACCESS
#undef CHANGE
    for (const Variant& v : variants)
        Run(v);
}

// Create Account on the login screen: the wizard's start, address and
// e-mail pages typed and clicked through, the account made on the server
// (login message 3, then the address, 40), its notice closed, and the new
// account logs in to character select. The server knows another account
// only until the creation.
TEST_F(PregameRoad, CreateAnAccountAndLogInWithIt) {
#define CREATE "AccountCreate"
    const std::string address = "ui-wait " CREATE "/0 ui-click " CREATE "/0/1 ui-type Ada ui-click " CREATE
                                "/0/3 ui-type Reyes ui-click " CREATE "/0/8 ui-type 2 Harbour Road ui-click " CREATE
                                "/0/10 ui-type Porthaven ui-click " CREATE "/0/12 ui-type PH1 2AB ui-click " CREATE
                                "/0/14 ui-key down ui-key down ui-key return ";
    const std::string email = "ui-wait " CREATE "/5 ui-click " CREATE "/5/3 ui-type one@example.com ui-click " CREATE
                              "/5/5 ui-type one@example.com ui-click " CREATE "/5/7 ui-password ui-click " CREATE
                              "/5/9 ui-password ";
    const Variant variants[] = {
        {"create-account",
         "account.scn",
         "ui-wait " PASSWORD " ui-click " LOGIN "/3 ui-wait " CREATE "/9 ui-click " CREATE "/9/3 ui-ready " CREATE
         "/11 ui-click " CREATE "/11 " + address + "ui-ready " CREATE "/11 ui-click " CREATE "/11 " + email +
             "ui-ready " CREATE "/8 ui-click " CREATE "/8 ui-wait " CREATE "/19 ui-key escape ui-gone " CREATE +
             " ui-click " LOGIN "/1/0/0/1 ui-type one@example.com ui-click " PASSWORD " ui-password " + kLoginClick +
             "ui-wait Pregame/1 ui-state",
         0,
         {Shown(CREATE "/0", 1), Shown(CREATE "/5", 1), Shown(CREATE "/19", 1), Gone(CREATE, 1), Shown("Pregame/1", 2),
          "{\"request\":\"ui-state\",\"result\":0,\"state\":2}"},
         {{"\"id\":3,", 1}, {"\"id\":40,", 1}, {"\"id\":56,", 1}},
         {},
         "account other@example.com x"},
        // The server refuses the creation (error 35): the wizard's error
        // box, no address sent, the wizard still open.
        {"create-account-refused",
         "account-create-refused.scn",
         "ui-wait " PASSWORD " ui-click " LOGIN "/3 ui-wait " CREATE "/9 ui-click " CREATE "/9/3 ui-ready " CREATE
         "/11 ui-click " CREATE "/11 " + address + "ui-ready " CREATE "/11 ui-click " CREATE "/11 " + email +
             "ui-ready " CREATE "/8 ui-click " CREATE "/8 ui-wait " CREATE "/18 ui-state",
         0,
         {Shown(CREATE "/18", 1), "{\"request\":\"ui-state\",\"result\":0,\"state\":1}"},
         {{"\"id\":3,", 1}, {"\"id\":40,", 0}},
         {Shown(CREATE "/19", 1)},
         "account other@example.com x"},
    };
#undef CREATE
    for (const Variant& v : variants)
        Run(v);
}

// Character select's Edit Account with an account of kind 12: the edit
// screen shows the account's content, the owned campaign in the major list
// and, once the login server answers the content request (message 21),
// the eight play-time entries its record holds after it.
TEST_F(PregameRoad, TheAccountEditScreenListsTheContent) {
    const Variant variants[] = {
        {"account-content",
         "account-content-full.scn",
         kTypeLogin + "ui-password " + kLoginClick +
             "ui-wait Pregame/1 ui-click Pregame/1/13 ui-wait AccountEdit/24 ui-wait AccountEdit/24/1/0/0/1 ui-tree",
         0,
         {"\"request\":\"ui-wait\",\"result\":0,\"frame\":\"AccountEdit/24\"",
          "\"path\":\"Game/AccountEdit/24/1/0/0/0/0\"", "\"text\":[\"#91\"]",
          "\"path\":\"Game/AccountEdit/24/1/0/0/8/0\"", "\"text\":[\"#89(1,#59835(8,#1638,0,#1637))\"]"},
         {{"\"id\":21,", 1}},
         {"\"path\":\"Game/AccountEdit/24/1/0/0/9\""}},
    };
    for (const Variant& v : variants)
        Run(v);
}

}  // namespace
