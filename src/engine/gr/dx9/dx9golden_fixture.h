// The golden-image tests of the back end: the graphics stand-in's "gl"
// renderer (the test skipped with the reason where no OpenGL context can be
// made), the front end's registries, a hidden device of the front end's,
// and its frames read back as RGB images. The images are compared with
// those in testdata/ (scripts/d3d9-golden makes them again).
#pragma once

#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/gr.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgreg.h"
#include "sys/d3d9/gl/d3d9_gl.h"
#include "sys/d3d9/gl/d3d9_gl_test_util.h"

#include <cstdlib>
#include <vector>

class Dx9GoldenTest : public Dx9Test {
protected:
    static constexpr uint32_t MODE_HIDDEN = 1;

    void SetUp() override {
        // Many test programs run at once on few cores. The driver reads
        // this when its display is made, which the first check below does.
        setenv("LP_NUM_THREADS", "2", 0);
        const char* why = "";
        if (!SysD3d9GlAvailable(&why))
            GTEST_SKIP() << "no OpenGL context without a window on this machine: " << why;
        Dx9Test::SetUp();
        SysD3d9GlRegister(false);
        ASSERT_TRUE(SysD3d9UseBackend("gl"));
        GrRegisterAll();
        ImgRegisterAll();
    }

    // A device of the front end's in hidden mode with a back buffer of
    // width x height; null after a failed expectation.
    static HGrDevice MakeHiddenDevice(uint32_t width, uint32_t height) {
        HGrDevice device = GrDeviceCreate(0, 0, nullptr);
        EXPECT_NE(device, nullptr);
        if (!device)
            return nullptr;
        GrDeviceSetMode(device, MODE_HIDDEN);
        GrDeviceSetModeMetric(device, MODE_HIDDEN, 10, width);
        GrDeviceSetModeMetric(device, MODE_HIDDEN, 11, height);
        return device;
    }

    // A scene's device: current, under identity transforms.
    void OpenScene() {
        m_gr = MakeHiddenDevice(m_width, m_height);
        ASSERT_NE(m_gr, nullptr);
        GrDeviceSetCurrent(m_gr);
        for (uint32_t kind : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
            GrTransformIdentity(kind);
    }
    // The scene's handles, newest first, then its device.
    void CloseScene() {
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            HandleClose(*it);
        m_handles.clear();
        if (m_gr) {
            GrDeviceFlush(m_gr);
            HandleClose(m_gr);
            m_gr = nullptr;
        }
    }
    HHandle Keep(HHandle handle) {
        EXPECT_NE(handle, nullptr);
        m_handles.push_back(handle);
        return handle;
    }
    // A 2-D texture of ARGB texels, one level.
    HGrTexture Texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels) {
        void* levels[1] = {const_cast<uint32_t*>(texels.data())};
        const GrDims dims{width, height};
        return Keep(GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_NO_MIPS));
    }
    // The smallest texture the front end makes: 4 x 4 of one colour.
    HGrTexture Solid(uint32_t argb) { return Texture(4, 4, std::vector<uint32_t>(16, argb)); }

    HGrDevice m_gr = nullptr;
    uint32_t m_width = 128, m_height = 96;
    std::vector<HHandle> m_handles;

public:
    // The top-left width x height of the device's back buffer, read back
    // through the front end's capture.
    static void Capture(HGrDevice device, uint32_t width, uint32_t height, std::vector<uint32_t>* argb) {
        argb->assign(size_t(width) * height, 0);
        const GrDims dims{width, height};
        GrDeviceCapture(device, GR_FORMAT_ARGB8888, &dims, argb->data());
    }
    static GlImage ImageOf(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
        GlImage image;
        image.width = width;
        image.height = height;
        image.rgb.resize(size_t(width) * height * 3);
        for (size_t i = 0; i < argb.size() && i < size_t(width) * height; ++i) {
            image.rgb[3 * i] = uint8_t(argb[i] >> 16);
            image.rgb[3 * i + 1] = uint8_t(argb[i] >> 8);
            image.rgb[3 * i + 2] = uint8_t(argb[i]);
        }
        return image;
    }
};

// A golden scene's test: its device open (OpenScene) before the test and
// closed with its handles after it.
class Dx9GoldenSceneTest : public Dx9GoldenTest {
protected:
    void SetUp() override {
        Dx9GoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        OpenScene();
    }
    void TearDown() override {
        CloseScene();
        if (!IsSkipped())
            Dx9Test::TearDown();
    }
};
