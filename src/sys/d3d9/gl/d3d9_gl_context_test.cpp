// The renderer's EGL displays end when asked once no context uses them, and
// with them the driver's threads, which must not outlive the program's own
// shutdown (the leak check at exit stops and scans every thread left).
#include "sys/d3d9/gl/d3d9_gl_internal.h"
#include "sys/d3d9/gl/d3d9_gl_test_util.h"

#include <dirent.h>

namespace {

size_t ThreadsOfThisProcess() {
    size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// A texel up to the current context and back: it works, or says what not.
uint32_t TexelThroughTheContext(uint32_t texel) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    uint32_t back = 0;
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, &back);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return back;
}

class D3d9GlContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LP_NUM_THREADS", "2", 0);
        const char* why = "";
        if (!SysD3d9GlAvailable(&why))
            GTEST_SKIP() << "no OpenGL context without a window on this machine: " << why;
        // Whatever earlier tests of this program left open ends first.
        d3d9gl::EndDisplays();
        m_threads = ThreadsOfThisProcess();
    }
    size_t m_threads = 0;
};

TEST_F(D3d9GlContextTest, EndingTheDisplaysEndsTheDriversThreadsAndANewContextWorks) {
    for (int round = 0; round < 2; ++round) {
        d3d9gl::Context context;
        std::string why;
        ASSERT_TRUE(d3d9gl::OpenContext(&context, &why)) << why;
        EXPECT_EQ(TexelThroughTheContext(0xFF336699u + round), 0xFF336699u + round);
        d3d9gl::CloseContext(&context);
        d3d9gl::EndDisplays();
        EXPECT_EQ(ThreadsOfThisProcess(), m_threads) << "round " << round;
    }
}

TEST_F(D3d9GlContextTest, AnOpenContextKeepsItsDisplayAndStillDraws) {
    d3d9gl::Context context;
    std::string why;
    ASSERT_TRUE(d3d9gl::OpenContext(&context, &why)) << why;
    d3d9gl::EndDisplays();
    d3d9gl::MakeCurrent(context);
    EXPECT_EQ(TexelThroughTheContext(0x80402010u), 0x80402010u);
    d3d9gl::CloseContext(&context);
    d3d9gl::EndDisplays();
    EXPECT_EQ(ThreadsOfThisProcess(), m_threads);
}

}   // namespace
