// The dressed player end to end, as a player sees it: netclient's "play ...
// ui" (the client's game UI drawn headless) as its own process against
// testsrv playing the play scenario (tools/testsrv/scenarios/hud.scn) with
// the item scenario's inventory and answers (items.scn), and the composite
// bodies and their gear as chargen writes them in the client's archive. The
// server shows the character with the sword and the shield; the player
// equips the bow, the server answers as it answers an equip, and the
// character's body holds the bow. Judged by the pictures around the
// character, each compared with the golden picture of its outfit.
#include "netclient_content_testing.h"
#include "sys/d3d9/gl/d3d9_gl_test_util.h"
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

// The world the content holds (the game UI content's).
constexpr uint32_t WORLD_ID = 0x3000;

// The character stands in the middle of the 1024 x 768 picture, a little
// below it, as the camera behind it first shows it: the part of the picture
// around it that the outfits change.
constexpr uint32_t BODY_LEFT = 412, BODY_TOP = 330, BODY_W = 200, BODY_H = 300;

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

GlImage Body(const std::string& ppm) {
    GlImage whole, part;
    EXPECT_TRUE(GlReadPpm(ppm, &whole)) << ppm;
    if (whole.width < BODY_LEFT + BODY_W || whole.height < BODY_TOP + BODY_H)
        return part;
    part.width = BODY_W;
    part.height = BODY_H;
    for (uint32_t y = 0; y < BODY_H; ++y) {
        const uint8_t* row = &whole.rgb[(size_t(BODY_TOP + y) * whole.width + BODY_LEFT) * 3];
        part.rgb.insert(part.rgb.end(), row, row + BODY_W * 3);
    }
    return part;
}

class DressRoad : public NetTestUiFixture {
protected:
    // The game UI's content (the program's other suites' archive) with the
    // composite content added: chargen writes the bodies' pieces, the
    // composite data and the gear (the items' models among them) named by
    // their ids in hexadecimal with the stream after a dot, listed in
    // chargen.list; they go into a copy of the archive under their decimal
    // names, with the model engine's effects file, as scripts/run puts it
    // beside the program.
    static void SetUpTestSuite() {
        WriteContentOnce("dress-ui-content");
        const std::string folder = ZvTestTempDir() + "/dress-content", composite = ZvTestTempDir() + "/dress-chargen";
        fs::create_directories(folder);
        fs::create_directories(composite);
        ASSERT_EQ(Shell(std::string(ZV_CHARGEN) + " content " + composite + " > /dev/null"), 0);
        std::istringstream list(ZvReadFile(composite + "/chargen.list"));
        uint32_t id = 0, stream = 0, files = 0;
        while (list >> id >> stream) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", id);
            const std::string from = composite + "/" + hex + (stream ? "." + std::to_string(stream) : "");
            if (!fs::exists(from))
                continue;   // listed for the archive but made elsewhere (the steps' sound)
            fs::copy_file(from, folder + "/" + std::to_string(id) + (stream ? "." + std::to_string(stream) : ""),
                          fs::copy_options::overwrite_existing);
            ++files;
        }
        ASSERT_GT(files, 0u) << "chargen listed nothing";
        ASSERT_EQ(Shell(std::string(ZV_MDLTOOL) + " build effects " + folder + "/206255 > /dev/null"), 0);
        s_dressed = ZvTestTempDir() + "/dress-content.dat";
        fs::copy_file(s_content, s_dressed, fs::copy_options::overwrite_existing);
        NetTestWriteContentArchive(folder, s_dressed, WORLD_ID, {}, true);
    }
    void SetUp() override {
        NetTestUiFixture::SetUp();
        fs::copy_file(s_dressed, m_dir + "/client.dat", fs::copy_options::overwrite_existing);
    }

    // hud.scn with items.scn's game lines (the inventory, the visible items
    // and the answer to an equip) after it; the bow's answer left out with
    // withoutBow.
    std::string Scenario(bool withoutBow = false) {
        std::string text = ZvReadFile(std::string(ZV_SCENARIOS) + "/hud.scn") + "\n";
        std::istringstream items(ZvReadFile(std::string(ZV_SCENARIOS) + "/items.scn"));
        std::string line;
        while (std::getline(items, line)) {
            const bool game = line.rfind("first game ", 0) == 0 || line.rfind("at ", 0) == 0 || line.rfind("on game ", 0) == 0;
            if (game && !(withoutBow && line.rfind("on game CHAR_CMSG_ITEM_USE field 0 107 ", 0) == 0))
                text += line + "\n";
        }
        std::ofstream(m_dir + "/dress.scn") << text;
        return ZvAccountScenario(m_dir + "/dress.scn");
    }

    static inline std::string s_dressed;
};

// The character shows the sword and the shield the server gave it; the
// player equips the bow: the request names it, the server's answer moves
// the sword and the shield back into the backpack and the bow into the
// equipment bag, and the body holds the bow (equip answers once it does).
// Each outfit's picture is its golden one within the tolerance.
TEST_F(DressRoad, TheCharacterHoldsTheBowItEquipsInsteadOfSwordAndShield) {
    ZvPeer peer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", Scenario()});
    const std::string before = m_dir + "/sword.ppm", after = m_dir + "/bow.ppm";
    ASSERT_EQ(PlayWhileAnswering(peer, "equip 101 picture " + before + " equip 107 picture " + after + " items"), 0)
        << m_out << m_err;
    EXPECT_EQ(Answer("equip"), "{\"request\":\"equip\",\"result\":0,\"item\":101,\"body\":true,\"slot\":0,\"held\":true}")
        << m_out;
    EXPECT_EQ(Answer("equip", 1), "{\"request\":\"equip\",\"result\":0,\"item\":107,\"body\":true,\"slot\":0,\"held\":true}")
        << m_out;
    EXPECT_EQ(peer.Count({"\"dir\":\"in\"", "\"id\":54,", "\"fields\":[107]"}), 1u) << peer.Text();
    EXPECT_NE(Answer("items").find("\"bags\":{\"0\":{\"bag\":10,\"items\":[101,102,103,0,0]},"), std::string::npos)
        << Answer("items");
    EXPECT_NE(Answer("items").find("\"equip\":{\"bag\":30,\"items\":[107,0,0,0,0,0,0,0,0]}"), std::string::npos)
        << Answer("items");

    const GlImage sword = Body(before), bow = Body(after);
    ASSERT_FALSE(sword.rgb.empty());
    ASSERT_FALSE(bow.rgb.empty());
    // The outfits differ where the character is: the bow is not the sword.
    EXPECT_LT(GlCompare(sword, bow).psnr, 40.0) << "the bow's picture is the sword's";
    GlExpectGolden("equip_sword_shield", sword);
    GlExpectGolden("equip_bow", bow);
    // None of the items is dyed: no body tries to paint a colour on them.
    EXPECT_EQ(m_err.find("specifies a custom color"), std::string::npos) << m_err;
}

// A server that never answers the equip: the body keeps the sword, and the
// equip fails once its time is out rather than answering as if worn.
TEST_F(DressRoad, AnEquipTheServerNeverAnswersFailsAtTheTimeOut) {
    ZvPeer peer(ZV_TESTSRV_PATH,
                {"--listen", "127.0.0.1:0", "--game-listen", "127.0.0.3", "--scenario", Scenario(true)});
    const int exit = ZvRunTool(ZV_TOOL,
                               "--server " + peer.Address() + " --email one@example.com --password-file " + m_dir +
                                   "/password --archive " + m_dir + "/client.dat --timeout 60 play ui equip 107 items" +
                                   " < /dev/null",
                               m_dir, 400, &m_out, &m_err);
    EXPECT_EQ(exit, 1) << m_out << m_err;
    EXPECT_EQ(Answer("equip"), "{\"request\":\"equip\",\"result\":1,\"item\":107,\"body\":true,\"slot\":null}")
        << m_out;
    EXPECT_NE(m_err.find("the body does not show item 107 within 60 s"), std::string::npos) << m_err;
    EXPECT_EQ(Answer("items"), "") << "nothing runs after the failed equip";
}

}  // namespace
