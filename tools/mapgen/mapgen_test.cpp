// mapgen as a user runs it: a world written into a content folder, then
// checked and dumped by the same tool as separate processes.
#include "engine/map/terrain/trntexfile.h"
#include "testing/zv_test.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>

namespace {

std::string ReadMapgenText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MapGen : public ::testing::Test {
protected:
    void SetUp() override { m_dir = ZvTestTempDir(); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    int Run(const std::string& args) {
        const std::string command =
            std::string(ZV_TOOL) + " " + args + " >'" + Path("out.txt") + "' 2>'" + Path("err.txt") + "'";
        const int status = std::system(command.c_str());
        m_out = ReadMapgenText(Path("out.txt"));
        m_err = ReadMapgenText(Path("err.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_dir, m_out, m_err;
};

TEST_F(MapGen, WorldThenCheckLoadsEveryChunk) {
    ASSERT_EQ(Run("world '" + m_dir + "' --seed 7 --id 0x3a00"), 0) << m_err;
    EXPECT_NE(m_out.find("8 x 8 chunks"), std::string::npos) << m_out;
    ASSERT_EQ(Run("check '" + Path("3a00") + "'"), 0) << m_out << m_err;
    for (const char* line : {"Header           loaded (converted)", "Map Parameters   loaded (converted)",
                             "Mission          loaded (converted)", "Locations        loaded (converted)",
                             "Collision        loaded (converted)", "Light            loaded (converted)",
                             "Terrain          loaded (converted)", "map loaded: rect -12288 -12288 12288 12288"})
        EXPECT_NE(m_out.find(line), std::string::npos) << line << "\n" << m_out;
    // The check has no archive: the terrain's five tile textures are drawn
    // white, which is all it logs.
    size_t lines = 0;
    for (size_t at = 0; (at = m_err.find("failed to load.Solid texture substituted.", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 5u) << m_err;
    EXPECT_EQ(size_t(std::count(m_err.begin(), m_err.end(), '\n')), lines) << m_err;

    ASSERT_EQ(Run("dump '" + Path("3a00") + "'"), 0) << m_err;
    EXPECT_NE(m_out.find("Map Parameters Stripped Data"), std::string::npos) << m_out;
}

// The tile textures beside the map: 256 x 256 DXT3 MTTX files, unbloated,
// that the client's bloat accepts.
TEST_F(MapGen, WorldWritesItsTileTextures) {
    ASSERT_EQ(Run("world '" + m_dir + "' --seed 3 --id 0x3b00"), 0) << m_err;
    const char* names[] = {"3b01", "3b02", "3b03", "3b04", "3b05"};
    for (const char* name : names) {
        const std::string texture = ReadMapgenText(Path(name));
        ASSERT_GT(texture.size(), 4u) << name;
        EXPECT_EQ(texture.substr(0, 4), "MTTX") << name;
        TArray<uint8_t> bloated;
        EXPECT_TRUE(TrnTextureBloat(texture.data(), uint32_t(texture.size()), &bloated)) << name;
    }
    EXPECT_NE(m_out.find("tile texture snow"), std::string::npos) << m_out;
    ASSERT_EQ(Run("seeds texture '" + m_dir + "'"), 0) << m_err;
    EXPECT_EQ(m_out, "4 seeds\n");
}

TEST_F(MapGen, BadInputs) {
    EXPECT_EQ(Run("world '" + m_dir + "' --chunks 0"), 2);
    EXPECT_EQ(Run("world '" + m_dir + "' --seed x"), 2);
    EXPECT_EQ(Run("check '" + Path("none") + "'"), 3);
    std::ofstream(Path("junk"), std::ios::binary) << "ffwm\x03\x0c\x00\x00\x10";
    EXPECT_EQ(Run("check '" + Path("junk") + "'"), 1) << m_out << m_err;
    EXPECT_EQ(Run("frobnicate x"), 2);
    EXPECT_NE(m_err.find("unknown command frobnicate"), std::string::npos) << m_err;
}

// A world with props checks when its props' files lie beside it, as
// `world --props` leaves them; without one of them the check names it.
TEST_F(MapGen, APropsWorldChecksWithItsFilesBesideIt) {
    ASSERT_EQ(Run("world '" + m_dir + "' --chunks 4 --id 0x3c00 --props"), 0) << m_err;
    ASSERT_EQ(Run("check '" + Path("3c00") + "'"), 0) << m_out << m_err;
    for (const char* line : {"Props            loaded (converted)", "Path             loaded (converted)"})
        EXPECT_NE(m_out.find(line), std::string::npos) << line << "\n" << m_out;
    // The first model (after the map and its five tile textures).
    ASSERT_EQ(std::remove(Path("3c06").c_str()), 0);
    EXPECT_EQ(Run("check '" + Path("3c00") + "'"), 1) << m_out << m_err;
    EXPECT_NE(m_out.find("conversion failed"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("the props' files 3c06 are not beside the map"), std::string::npos) << m_out;
}

// What is named as the folder and is none is said as what it is.
TEST_F(MapGen, AFolderThatIsNoneIsSaidAsWhatItIs) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    std::ofstream(Path("file")) << "text";
    const struct {
        std::string folder, said;
    } cases[] = {
        {"/dev/null", "/dev/null: a device, not a folder"},
        {Path("pipe"), "pipe: a named pipe, not a folder"},
        {Path("file"), "file: a file, not a folder"},
        {Path("none"), "none: no such folder"},
    };
    for (const auto& c : cases) {
        for (const std::string& command : {"world '" + c.folder + "'", "seeds path '" + c.folder + "'"}) {
            EXPECT_EQ(Run(command), 2) << command;
            EXPECT_NE(m_err.find(c.said), std::string::npos) << command << ": " << m_err;
        }
    }
}

// Help is the usage on standard output; a switch the tool does not know is
// named, wherever it stands.
TEST_F(MapGen, HelpAndUnknownSwitches) {
    for (const char* args : {"--help", "-h"}) {
        EXPECT_EQ(Run(args), 0) << args;
        EXPECT_NE(m_out.find("usage: mapgen world"), std::string::npos) << args << ": " << m_out;
        EXPECT_EQ(m_err, "") << args;
    }
    struct Case {
        std::string args, named;
    };
    const Case cases[] = {
        {"--bogus", "unknown switch --bogus"},
        {"check --bogus", "unknown switch --bogus"},
        {"dump x -v", "unknown switch -v"},
        {"world '" + m_dir + "' --bogus 1", "unknown switch --bogus"},
        {"world '" + m_dir + "' --seed", "--seed lacks its value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), 2) << c.args;
        EXPECT_NE(m_err.find(c.named), std::string::npos) << c.args << ": " << m_err;
        EXPECT_NE(m_err.find("usage: mapgen"), std::string::npos) << c.args << ": " << m_err;
    }
}

}  // namespace
