// mapview as a user runs it, headless: a world from mapgen expanded as the
// download would, drawn for a few frames written as pictures, and folders
// that hold no map to draw.
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

class MapView : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ZvTestTempDir();
        std::filesystem::create_directories(m_dir + "/content");
        std::filesystem::create_directories(m_dir + "/png");
    }
    int Run(const std::string& args) { return ZvRunTool(ZV_TOOL, args, m_dir, 120, &m_out, &m_err); }
    uint32_t Pictures() const {
        uint32_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir + "/png"))
            count += ZvReadFile(entry.path().string()).compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
        return count;
    }

    std::string m_dir, m_out, m_err;
};

// Without the map to draw the viewer says so and fails, drawing nothing
// (it once drew the facade's empty default map and reported success).
TEST_F(MapView, AFolderWithoutTheMapIsAnError) {
    std::string out, err;
    std::filesystem::create_directories(m_dir + "/world");
    ASSERT_EQ(ZvRunTool(ZV_MAPGEN, "world " + m_dir + "/world --id 0x3a03 --chunks 4", m_dir, 60, &out, &err), 0)
        << err;
    // A file named like the map that holds no map.
    std::filesystem::create_directories(m_dir + "/junk");
    std::ofstream(m_dir + "/junk/3a03", std::ios::binary) << "no map here";
    const struct {
        std::string args, says;
    } cases[] = {
        {"--content " + m_dir + "/content", "content holds no map\n"},
        {"--content " + m_dir + "/world --map 0x3a04", "world holds no map 0x3a04\n"},
        {"--content " + m_dir + "/junk", "junk holds no map\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args + " --frames 3 --png " + m_dir + "/png"), 3) << c.args << ": " << m_err;
        EXPECT_NE(m_err.find(c.says), std::string::npos) << c.args << ": " << m_err;
        EXPECT_EQ(m_out.find("rectangle"), std::string::npos) << c.args << ": " << m_out;
        EXPECT_EQ(Pictures(), 0u) << c.args;
    }
}

TEST_F(MapView, AWorldFromMapgenIsExpandedLoadedAndDrawn) {
    std::string out, err;
    ASSERT_EQ(ZvRunTool(ZV_MAPGEN, "world " + m_dir + "/content --id 0x3a00 --chunks 4", m_dir, 60, &out, &err), 0)
        << err;
    ASSERT_EQ(Run("--content " + m_dir + "/content --frames 2 --png " + m_dir + "/png"), 0) << m_err;
    EXPECT_NE(m_out.find("rectangle (-6144, -6144)..(6144, 6144)"), std::string::npos) << m_out << m_err;
    EXPECT_EQ(m_err.find("does not expand"), std::string::npos) << m_err;
    EXPECT_EQ(Pictures(), 2u);
}

TEST_F(MapView, TheGameCameraFollowsAWalkerAndStaysAboveTheGround) {
    std::string out, err;
    ASSERT_EQ(ZvRunTool(ZV_MAPGEN, "world " + m_dir + "/content --id 0x3a01 --chunks 4", m_dir, 60, &out, &err), 0)
        << err;
    ASSERT_EQ(Run("--content " + m_dir + "/content --camera game --frames 10 --png " + m_dir + "/png"), 0) << m_err;
    EXPECT_EQ(Pictures(), 10u);
    const size_t at = m_out.find("game camera lowest clearance ");
    ASSERT_NE(at, std::string::npos) << m_out;
    EXPECT_GT(std::stof(m_out.substr(at + 29)), 0.0f) << m_out;
    // The camera's line to its target is reported from the first frame on.
    EXPECT_NE(m_out.find("mapview: frame 0: the camera's line to its target is "), std::string::npos) << m_out;
}

TEST_F(MapView, TheObserverSeesTheMarkersLineOfSightToTheGameCamera) {
    std::string out, err;
    ASSERT_EQ(ZvRunTool(ZV_MAPGEN, "world " + m_dir + "/content --id 0x3a02 --chunks 4", m_dir, 60, &out, &err), 0)
        << err;
    ASSERT_EQ(Run("--content " + m_dir + "/content --camera observer --frames 4 --png " + m_dir + "/png"), 0) << m_err;
    EXPECT_EQ(Pictures(), 4u);
    EXPECT_NE(m_out.find("mapview: frame 0: the marker's line of sight to the game camera is "), std::string::npos)
        << m_out;
    EXPECT_NE(m_out.find("game camera lowest clearance "), std::string::npos) << m_out;
}

// The eye is reported every second of frames with the ground under it:
// the loop keeps its height above the ground wherever it flies. It flies
// round the map, off it, where the map answers for its nearest edge, and
// the report says so rather than call that ground the eye's. --show puts
// the visibility picture into the frames from the first one.
TEST_F(MapView, TheEyeFollowsTheGroundAndShowTurnsTheVisibilityPictureOn) {
    std::string out, err;
    ASSERT_EQ(ZvRunTool(ZV_MAPGEN, "world " + m_dir + "/content --id 0x3a04 --chunks 4", m_dir, 60, &out, &err), 0)
        << err;
    ASSERT_EQ(Run("--content " + m_dir + "/content --frames 31 --png " + m_dir + "/png"), 0) << m_err;
    const std::regex report(R"(mapview: frame (\d+): the eye at \((-?\d+), (-?\d+), (-?\d+)\), )"
                            R"((the ground under it|off the map, the ground at the nearest edge) at (-?\d+), (-?\d+) below)");
    std::vector<float> heights;
    for (std::sregex_iterator at(m_out.begin(), m_out.end(), report), end; at != end; ++at) {
        const std::smatch& m = *at;
        const float x = std::stof(m[2]), y = std::stof(m[3]);
        const bool onMap = std::fabs(x) <= 6144 && std::fabs(y) <= 6144;
        EXPECT_EQ(m[5] == "the ground under it", onMap) << m.str();
        heights.push_back(std::stof(m[7]));
    }
    ASSERT_EQ(heights.size(), 2u) << m_out;   // frames 0 and 30
    EXPECT_NE(m_out.find("mapview: frame 30: the eye at ("), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("off the map, the ground at the nearest edge at "), std::string::npos)
        << "the loop flies round the map: " << m_out;
    EXPECT_GT(heights[0], 100.0f) << m_out;
    EXPECT_NEAR(heights[1], heights[0], 1.0f) << m_out;
    ASSERT_EQ(Run("--content " + m_dir + "/content --camera 0,0,1500:100,100,0 --above --frames 1"), 0) << m_err;
    EXPECT_NE(m_out.find("), the ground under it at "), std::string::npos) << "over the map's middle: " << m_out;
    const std::string plain = ZvReadFile(m_dir + "/png/frame-0000.png");
    ASSERT_EQ(Run("--content " + m_dir + "/content --show visibility --frames 1 --png " + m_dir + "/png"), 0) << m_err;
    const std::string shown = ZvReadFile(m_dir + "/png/frame-0000.png");
    EXPECT_FALSE(plain.empty());
    EXPECT_NE(shown, plain) << "the picture adds nothing to the frame";
}

TEST_F(MapView, BadArgumentsAreRefused) {
    EXPECT_EQ(Run(""), 2);
    EXPECT_EQ(Run("--content " + m_dir + "/nothing"), 3);
    EXPECT_EQ(Run("--content " + m_dir + "/content --camera 1,2:3"), 2);
    EXPECT_EQ(Run("--content " + m_dir + "/content --map zz"), 2);
    for (const char* views : {"bogus", "visibility,", "", "paths,,tiles"})
        EXPECT_EQ(Run("--content " + m_dir + "/content --show '" + std::string(views) + "'"), 2) << views;
    // Heights over the ground need a fixed camera.
    EXPECT_EQ(Run("--content " + m_dir + "/content --above"), 2);
    EXPECT_EQ(Run("--content " + m_dir + "/content --camera game --above"), 2);
    // Help on standard output; an unknown switch named, with or without a
    // value after it.
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(m_out.find("usage: mapview"), std::string::npos) << m_out;
    for (const char* args : {"--bogus", "--bogus 1"}) {
        EXPECT_EQ(Run(args), 2) << args;
        EXPECT_NE(m_err.find("unknown switch --bogus"), std::string::npos) << args << ": " << m_err;
    }
}

}  // namespace
