// uiart as a user runs it: a separate process, its exit code and the files
// it leaves.
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace {

class UiArt : public ::testing::Test {
protected:
    void SetUp() override { m_dir = ZvTestTempDir(); }
    int Run(const std::string& args) { return ZvRunTool(ZV_TOOL, args, m_dir, 60, &m_out, &m_err); }
    std::string m_dir, m_out, m_err;
};

TEST_F(UiArt, WritesEachSkinFileByItsId) {
    ASSERT_EQ(Run("game " + m_dir), 0) << m_err;
    // The close buttons (64 x 16), a button face (32 x 32), the dialog
    // frame (128 x 128): DDS files of their art sizes.
    for (const auto& [id, bytes] : {std::pair<const char*, size_t>{"134733", 128 + 64 * 16 * 4},
                                    {"134705", 128 + 32 * 32 * 4}, {"134710", 128 + 128 * 128 * 4}}) {
        const std::string data = ZvReadFile(m_dir + "/" + id);
        ASSERT_GE(data.size(), 4u) << id;
        EXPECT_EQ(data.substr(0, 4), "DDS ") << id;
        EXPECT_EQ(data.size(), bytes) << id;
    }
    ASSERT_EQ(Run("list"), 0);
    EXPECT_NE(m_out.find("134731 128x32"), std::string::npos);
}

TEST_F(UiArt, WritesTheLoadingScreensRegionPicturesAndBands) {
    ASSERT_EQ(Run("loading " + m_dir), 0) << m_err;
    // The first and last region, the header band and the bottom band.
    for (const auto& [id, bytes] : {std::pair<const char*, size_t>{"134761", 128 + 1024 * 512 * 4},
                                    {"369352", 128 + 1024 * 512 * 4}, {"205453", 128 + 8 * 32 * 4},
                                    {"205455", 128 + 1024 * 256 * 4}}) {
        const std::string data = ZvReadFile(m_dir + "/" + id);
        ASSERT_GE(data.size(), 4u) << id;
        EXPECT_EQ(data.substr(0, 4), "DDS ") << id;
        EXPECT_EQ(data.size(), bytes) << id;
    }
    // Each region's picture is its own.
    EXPECT_NE(ZvReadFile(m_dir + "/134761"), ZvReadFile(m_dir + "/134767"));
    ASSERT_EQ(Run("list"), 0);
    EXPECT_NE(m_out.find("283975 1024x512"), std::string::npos);
}

TEST_F(UiArt, WritesTheSkillIconsAndTheirOverlays) {
    ASSERT_EQ(Run("skills " + m_dir), 0) << m_err;
    // The frame atlas, the recharge sheet, the first and last numbered icon.
    for (const auto& [id, bytes] : {std::pair<const char*, size_t>{"265556", 128 + 256 * 256 * 4},
                                    {"143772", 128 + 256 * 256 * 4}, {"600001", 128 + 64 * 64 * 4},
                                    {"600016", 128 + 64 * 64 * 4}}) {
        const std::string data = ZvReadFile(m_dir + "/" + id);
        ASSERT_GE(data.size(), 4u) << id;
        EXPECT_EQ(data.substr(0, 4), "DDS ") << id;
        EXPECT_EQ(data.size(), bytes) << id;
    }
    EXPECT_NE(ZvReadFile(m_dir + "/600001"), ZvReadFile(m_dir + "/600002"));
    ASSERT_EQ(Run("list"), 0);
    EXPECT_NE(m_out.find("600016 64x64"), std::string::npos);
}

// What is named as the folder and is none is said as what it is, and
// nothing is written there.
TEST_F(UiArt, AFolderThatIsNoneIsSaidAsWhatItIs) {
    ASSERT_EQ(mkfifo((m_dir + "/pipe").c_str(), 0600), 0);
    std::ofstream(m_dir + "/file") << "text";
    const struct {
        std::string folder, said;
    } cases[] = {
        {"/dev/null", "/dev/null: a device, not a folder"},
        {m_dir + "/pipe", "pipe: a named pipe, not a folder"},
        {m_dir + "/file", "file: a file, not a folder"},
        {m_dir + "/none", "none: no such folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run("game '" + c.folder + "'"), 1) << c.folder;
        EXPECT_NE(m_err.find(c.said), std::string::npos) << c.folder << ": " << m_err;
    }
    EXPECT_EQ(ZvReadFile(m_dir + "/file"), "text");
}

TEST_F(UiArt, RefusesWhatItCannotDo) {
    EXPECT_EQ(Run("paint"), 2);
    EXPECT_NE(m_err.find("unknown command paint"), std::string::npos) << m_err;
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(m_out.find("usage:"), std::string::npos);
    EXPECT_EQ(Run("--bogus"), 2);
    EXPECT_NE(m_err.find("unknown switch --bogus"), std::string::npos) << m_err;
}

TEST_F(UiArt, WritesTheLoginScreensLogo) {
    ASSERT_EQ(Run("login " + m_dir), 0) << m_err;
    const std::string data = ZvReadFile(m_dir + "/134737");
    ASSERT_GE(data.size(), 4u);
    EXPECT_EQ(data.substr(0, 4), "DDS ");
    EXPECT_EQ(data.size(), 128u + 512 * 128 * 4);
}

}  // namespace

namespace {

TEST_F(UiArt, WritesTheItemIconsArt) {
    ASSERT_EQ(Run("items " + m_dir), 0) << m_err;
    // The frame atlas (128 x 128), the digit sheet (128 x 64), the star.
    for (const auto& [id, bytes] : {std::pair<const char*, size_t>{"108152", 128 + 128 * 128 * 4},
                                    {"107278", 128 + 128 * 64 * 4}, {"337391", 128 + 32 * 32 * 4}}) {
        const std::string data = ZvReadFile(m_dir + "/" + id);
        ASSERT_GE(data.size(), 4u) << id;
        EXPECT_EQ(data.substr(0, 4), "DDS ") << id;
        EXPECT_EQ(data.size(), bytes) << id;
    }
    ASSERT_EQ(Run("list"), 0);
    EXPECT_NE(m_out.find("143031 128x128"), std::string::npos);
}

}  // namespace
