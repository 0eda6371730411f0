// fontgen as a user runs it: a separate process, its exit code, what it
// says and the files it leaves.
#include "testing/zv_test.h"
#include "testing/zv_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// A free font the build machine has (fonts-dejavu-core).
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Each test works in its own temporary folder on a copy of the font, so a run that overwrote its
// input would harm only the copy. Runs share m_out and m_err, so check them before the next Run.
class FontGen : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // the font reports a skip, not a failure.
        if (access(kFont, R_OK) != 0)
            GTEST_SKIP() << "no " << kFont;
        m_dir = ZvTestTempDir();
        const std::string copy = "cp '" + std::string(kFont) + "' '" + Path("f.ttf") + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        // The bytes before any run, the baseline that later reads of f.ttf are compared with.
        m_font = ZvReadFile(Path("f.ttf"));
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    int Run(const std::string& args) { return ZvRunTool(ZV_TOOL, args, m_dir, 60, &m_out, &m_err); }

    std::string m_dir, m_font, m_out, m_err;
};

TEST_F(FontGen, WritesARangeAndTheBuiltInFont) {
    ASSERT_EQ(Run("range " + Path("f.ttf") + " 16 32 126 " + Path("r.fnt")), 0) << m_err;
    EXPECT_FALSE(ZvReadFile(Path("r.fnt")).empty());
    ASSERT_EQ(Run("builtin " + Path("f.ttf") + " " + Path("b.cpp")), 0) << m_err;
    EXPECT_NE(ZvReadFile(Path("b.cpp")).find("FONT_BUILT_IN_DATA"), std::string::npos);
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(m_out.find("usage:"), std::string::npos);
    EXPECT_EQ(Run("range --bogus"), 2);
    EXPECT_NE(m_err.find("unknown switch --bogus"), std::string::npos) << m_err;
}

// Each is refused with its reason and a failing exit code; the font file
// stays as it was.
TEST_F(FontGen, RefusesWhatItCannotDo) {
    // Nothing writes to this pipe, so a plain blocking open for reading would hang instead of
    // failing.
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    // The target is relative to the link's own folder, so link.ttf reaches f.ttf under another
    // name, which comparing path strings would miss.
    ASSERT_EQ(symlink("f.ttf", Path("link.ttf").c_str()), 0);
    const std::string font = Path("f.ttf");
    struct Case {
        std::string args;
        int code;
        const char* said;
    };
    // Code 2 covers bad numbers and an output that is the font; code 1 covers inputs that cannot
    // be read and failed writes. /dev/full opens normally and fails only when written.
    const Case cases[] = {
        {"range " + font + " 12abc 32 126 " + Path("o.fnt"), 2, "cell height"},
        {"range " + font + " 16 32 0x7Fz " + Path("o.fnt"), 2, "cell height"},
        {"range " + font + " 16 32 126 " + font, 2, "is the font file itself"},
        {"range " + font + " 16 32 126 " + Path("link.ttf"), 2, "is the font file itself"},
        {"builtin " + font + " " + font, 2, "is the font file itself"},
        {"range " + font + " 16 32 126 /dev/full", 1, "cannot write /dev/full"},
        {"builtin " + font + " /dev/full", 1, "cannot write /dev/full"},
        {"range " + Path("missing.ttf") + " 16 32 126 " + Path("o.fnt"), 1, "No such file"},
        {"range " + Path("pipe") + " 16 32 126 " + Path("o.fnt"), 1, "a named pipe, not a file"},
        {"builtin /dev/zero " + Path("o.cpp"), 1, "a device, not a file"},
        {"builtin " + m_dir + " " + Path("o.cpp"), 1, "a folder, not a file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << c.args << ": " << m_err;
        EXPECT_NE(m_err.find(c.said), std::string::npos) << c.args << ": " << m_err;
        // Compared after every case, so a failure names the arguments that changed the font.
        EXPECT_EQ(ZvReadFile(font), m_font) << c.args;
    }
}

}  // namespace
