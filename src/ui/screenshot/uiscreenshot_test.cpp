// Screenshots: the numbering of the "Screens" folder, and a frame of the
// Direct3D 9 back end over the stand-in's OpenGL renderer read back and
// written as JPEG (decoded again with libjpeg-turbo) or BMP.
#include "ui/screenshot/uiscreenshot.h"

#include "base/os/ospath.h"
#include "engine/gr/dx9/dx9golden_fixture.h"
#include "engine/gr/img/grimage.h"
#include "sys/d3d9/d3d9_call.h"
#include "sys/d3d9/d3d9_config.h"
#include "sys/gdiplus/gdiplus.h"
#include "sys/gdiplus/gdiplus_testing.h"
#include "testing/zv_test.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Checks the screenshot code in a fresh folder for each case. The path tests put files into
// "Screens" and compare the name NextName returns with the expected one. The write tests draw the
// quads prepared in SetUp and capture the frame into m_frame before UiScreenshotWrite reads it
// back, so what the file decodes to can be held against m_frame. Wide and Narrow translate between
// the shell's forward slashes and the backslashes of the code under test.
std::u16string Wide(const std::string& path) {
    std::u16string out;
    // The cast through uint8_t stops a byte above 0x7F from sign-extending: 0xE9 becomes 0x00E9,
    // not 0xFFE9.
    for (char c : path)
        out += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return out;
}

// Undoes Wide by keeping the low byte of each unit, so it suits only paths whose characters fit in
// one byte.
std::string Narrow(const char16_t* path) {
    std::string out;
    for (; *path; ++path)
        out += *path == u'\\' ? '/' : char(*path);
    return out;
}

// A fresh data folder of the test's own.
std::string DataFolder() {
    // The count gives each call its own folder within a run, and the rm clears what an earlier run
    // left. The folder itself is not made here, so the code under test has to make it.
    static int s_count = 0;
    const std::string folder = ZvTestTempDir() + "/shots" + std::to_string(++s_count);
    std::system(("rm -rf '" + folder + "'").c_str());
    return folder;
}

// Makes "Screens" first, because an ofstream does not create missing folders. The temporary stream
// closes at the end of its statement, so the file is complete on return.
void Touch(const std::string& folder, const std::string& name) {
    std::system(("mkdir -p '" + folder + "/Screens'").c_str());
    std::ofstream(folder + "/Screens/" + name) << "x";
}

// Cuts the path down to the file name, so expectations do not depend on the temporary folder;
// "(none)" stands for a false return.
std::string NextName(const std::string& folder) {
    char16_t path[SYS_MAX_PATH] = {};
    if (!UiScreenshotMakePathIn(Wide(folder).c_str(), SYS_MAX_PATH, path))
        return "(none)";
    const std::string full = Narrow(path);
    return full.substr(full.rfind('/') + 1);
}

// With 7 and 10 present the largest is 10, so the next is 11, whatever the extensions. "zv0077"
// has four characters after "zv": if the search mask let it through, its last three digits would
// read as 77 and the next name would be zv078. With 999 present the count cannot go up, so the
// search restarts at 1, finds it taken and stops at 2.
TEST(UiScreenshotPath, NumbersCountAcrossExtensionsAndSkipWhatDoesNotParse) {
    const struct {
        const char* what;
        std::vector<std::string> files;
        const char* next;
    } cases[] = {
        {"an empty folder", {}, "zv001.jpg"},
        {"a JPEG 7 and a BMP 10", {"zv007.jpg", "zv010.bmp"}, "zv011.jpg"},
        {"gaps below the largest stay", {"zv002.jpg", "zv005.jpg"}, "zv006.jpg"},
        {"names that do not parse", {"zvabc.jpg", "zv1x3.jpg", "zv004.jpg", "shot9.jpg", "zv0077.jpg"}, "zv005.jpg"},
        {"999 taken: the lowest free number", {"zv999.jpg", "zv001.jpg", "zv003.bmp"}, "zv002.jpg"},
        {"000 counts as taken, not as the largest", {"zv000.jpg"}, "zv001.jpg"},
    };
    for (const auto& c : cases) {
        const std::string folder = DataFolder();
        for (const std::string& file : c.files)
            Touch(folder, file);
        EXPECT_EQ(NextName(folder), c.next) << c.what;
    }
}

// Number 500 is even, so it was a BMP; once it is removed the largest is still 999, and the gap
// search has to find 500 and name it as a JPEG.
TEST(UiScreenshotPath, AFullFolderGivesNoName) {
    const std::string folder = DataFolder();
    // Touch also makes the "Screens" folder, which the plain ofstream writes in the loop rely on.
    Touch(folder, "zv001.jpg");
    for (int n = 2; n <= 999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "zv%03d.%s", n, n % 2 ? "jpg" : "bmp");
        std::ofstream(folder + "/Screens/" + name) << "x";
    }
    EXPECT_EQ(NextName(folder), "(none)");
    std::remove((folder + "/Screens/zv500.bmp").c_str());
    EXPECT_EQ(NextName(folder), "zv500.jpg");
}

TEST(UiScreenshotPath, TheFolderIsMadeWithItsParents) {
    const std::string folder = DataFolder() + "/deeper/still";
    EXPECT_EQ(NextName(folder), "zv001.jpg");
    struct stat st{};
    EXPECT_EQ(stat((folder + "/Screens").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A file where the folder should be: no name.
    const std::string blocked = DataFolder();
    // The data folder must exist here, or the file named "Screens" could not be written and
    // nothing would block the folder.
    std::system(("mkdir -p '" + blocked + "'").c_str());
    std::ofstream(blocked + "/Screens") << "x";
    EXPECT_EQ(NextName(blocked), "(none)");
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class UiScreenshotWriteTest : public Dx9GoldenSceneTest {
protected:
    void SetUp() override {
        Dx9GoldenSceneTest::SetUp();
        // A return from the base SetUp does not end this one, so a skip or a fatal failure there
        // has to be asked for before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        SysGdiplusRegisterLibrary();
        // A frame of a few quads on a dark ground, as the frame system draws.
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrVector3 near{};
        // Only the depth k is taken from this point. The scale and offset below then send x from
        // 0..w to -k..k, and y from 0..h likewise, so the quads can be given in pixels, with y
        // counted up from the bottom.
        GrTransformScreenToWorld(&near, 0, 0, 0);
        const float k = near.z, w = float(m_width), h = float(m_height);
        const GrVector3 scale{2 * k / w, 2 * k / h, k}, offset{-k, -k, 0};
        GrTransformScaleTranslate(GR_TRANSFORM_PROJECTION, &scale, &offset);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        // Puts the quads, made flat, at z = 1, which the projection's z scale of k turns into
        // depth k.
        const GrVector3 corner{0, 0, 1};
        GrTransformTranslate(GR_TRANSFORM_VIEW, &corner);
        const struct {
            GrRectF rect;
            uint32_t argb;
        } quads[] = {{{8, 8, 120, 88}, 0xFF304060}, {{16, 60, 112, 80}, 0xFFE0C020}, {{40, 20, 70, 50}, 0xFFC03020}};
        for (const auto& q : quads) {
            HGrTexture texture = Solid(q.argb);
            uint32_t op = 0, layerFlags = 0;
            HGrMaterial material =
                Keep(GrMaterialCreateLayered(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x3e0, 0));
            HGrModel model = Keep(GrModelCreateQuad(&q.rect, 0, 1, material));
            GrModelSetLayer(model, 6);
            GrModelSetTransform(model, 0);
            GrModelSetView(model);
            m_models.push_back(model);
        }
    }
    // Draws the frame, keeps what the capture reads of it and writes it.
    bool Shoot(const std::string& folder, std::string* written) {
        const uint32_t clear = 0xFF101418;
        GrDeviceClear(m_gr, 3, &clear);
        GrDeviceRenderModels(m_gr, uint32_t(m_models.size()), m_models.data(), 1);
        // The capture and the screenshot both happen after the models are drawn and before
        // GrDeviceEndFrame, so they read the same picture.
        Capture(m_gr, m_width, m_height, &m_frame);
        char16_t path[SYS_MAX_PATH] = {};
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only return from a void
        // function.
        EXPECT_TRUE(UiScreenshotMakePathIn(Wide(folder).c_str(), SYS_MAX_PATH, path));
        const bool ok = UiScreenshotWrite(SYS_MAX_PATH, path);
        GrDeviceEndFrame(m_gr);
        *written = Narrow(path);
        return ok;
    }

    // The quads from SetUp, drawn again by each shot.
    std::vector<HGrModel> m_models;
    std::vector<uint32_t> m_frame;
};

TEST_F(UiScreenshotWriteTest, TheFrameIsWrittenAsAJpegOfTheReadBack) {
    const std::string folder = DataFolder();
    std::string path;
    ASSERT_TRUE(Shoot(folder, &path));
    EXPECT_EQ(path, folder + "/Screens/zv001.jpg");
    const std::vector<uint8_t> file = ReadFile(path);
    std::vector<uint8_t> decoded;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(SysGpTestDecodeJpeg(file.data(), file.size(), &decoded, &w, &h));
    ASSERT_EQ(w, m_width);
    ASSERT_EQ(h, m_height);
    // JPEG is lossy, so the pictures are compared by signal-to-noise ratio in decibels instead of
    // pixel by pixel.
    EXPECT_GT(SysGpTestPsnr(reinterpret_cast<const uint8_t*>(m_frame.data()), decoded.data(), w, h), 30.0);
    // Inside a quad, away from its edges, the colour is the quad's.
    const uint8_t* p = &decoded[(size_t(96 - 70) * w + 64) * 4];
    // The pixel is x 64, y 70, inside the quad that spans 16..112 by 60..80. Rows run from the
    // top, hence row 96 - 70 = 26. Bytes lie blue, green, red, so p[2] is the red 0xE0.
    EXPECT_NEAR(p[2], 0xE0, 6);
    EXPECT_NEAR(p[1], 0xC0, 6);
    EXPECT_NEAR(p[0], 0x20, 6);
    // The next shot takes the next number.
    ASSERT_TRUE(Shoot(folder, &path));
    EXPECT_EQ(path, folder + "/Screens/zv002.jpg");
}

TEST_F(UiScreenshotWriteTest, WhereNoJpegCanBeWrittenTheShotIsABmpOfTheSameNumber) {
    const std::string folder = DataFolder();
    char16_t name[SYS_MAX_PATH] = {};
    // The name has to be fetched before the blocking folder is made, since that folder takes this
    // very name.
    ASSERT_TRUE(UiScreenshotMakePathIn(Wide(folder).c_str(), SYS_MAX_PATH, name));
    // A folder of the JPEG's name: the JPEG cannot be written there.
    std::system(("mkdir -p '" + Narrow(name) + "'").c_str());
    std::string path;
    const uint32_t clear = 0xFF101418;
    GrDeviceClear(m_gr, 3, &clear);
    GrDeviceRenderModels(m_gr, uint32_t(m_models.size()), m_models.data(), 1);
    Capture(m_gr, m_width, m_height, &m_frame);
    ASSERT_TRUE(UiScreenshotWrite(SYS_MAX_PATH, name));
    GrDeviceEndFrame(m_gr);
    // UiScreenshotWrite changed the name in place, so it is converted only after the call.
    path = Narrow(name);
    EXPECT_EQ(path, folder + "/Screens/zv001.bmp");
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_TRUE(GrImageRead(uint32_t(file.size()), file.data(), &bits, &palette, &format, &dims, &levels));
    ASSERT_EQ(dims.x, m_width);
    ASSERT_EQ(dims.y, m_height);
    std::vector<uint32_t> read(size_t(m_width) * m_height);
    void* out[1] = {read.data()};
    GrImageBlt(out, nullptr, GR_FORMAT_XRGB8888, bits, palette, format, dims, 1, 0);
    GrImageFree(bits);
    size_t differ = 0;
    // The top byte is masked off because the BMP is written from 24-bit pixels and carries no
    // alpha to compare.
    for (size_t i = 0; i < read.size(); ++i)
        differ += (read[i] & 0xFFFFFF) != (m_frame[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0u) << "a BMP keeps every pixel";
}

TEST_F(UiScreenshotWriteTest, AFrameTheDeviceCannotReadBackWritesNothing) {
    SysD3d9AddFault(SYS_D3D9_CALL_SurfaceLockRect, SYS_D3DERR_INVALIDCALL, -1, 0, 0, 0);
    const std::string folder = DataFolder();
    std::string path;
    // The path is still made, so Shoot's own expectation on it holds; only the write fails. The
    // BMP name is checked separately because a wrongly taken fallback would leave its file there.
    EXPECT_FALSE(Shoot(folder, &path));
    struct stat st{};
    EXPECT_NE(stat(path.c_str(), &st), 0) << path;
    EXPECT_NE(stat((folder + "/Screens/zv001.bmp").c_str(), &st), 0);
}

}  // namespace
