#include "testing/zv_test.h"

#include "core/error/error.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

std::atomic<int> s_expectUnexpected{0};
std::atomic<int> s_unexpectedCount{0};

void ThrowingAssertHandler(const char* expression, const char* file, int line) {
    throw ZvAssertFailure(expression, file, line);
}

void FailingUnexpectedHandler(const char* expression, const char* file, int line) {
    if (s_expectUnexpected.load() > 0) {
        ++s_unexpectedCount;
        return;
    }
    ADD_FAILURE_AT(file, line) << "unexpected branch taken: " << expression;
}

// ctest runs the longest programs as shards (cmake/zv.cmake). The test
// framework has chosen this shard's cases by the time the program starts
// its first one; the copies of this program that cases start must run what
// they are asked to, not a shard of it.
class ShardVariablesDropped : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
    }
};

}  // namespace

ZvExpectUnexpected::ZvExpectUnexpected() {
    ++s_expectUnexpected;
    s_unexpectedCount = 0;
}

ZvExpectUnexpected::~ZvExpectUnexpected() { --s_expectUnexpected; }

int ZvExpectUnexpected::Count() const { return s_unexpectedCount.load(); }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Headless unless asked: no test, nor a program a test starts, opens
    // windows on the developer's display. ZV_DISPLAY=sdl in the
    // environment shows them.
    setenv("ZV_DISPLAY", "null", 0);
    // Silent for the same reason: ZV_AUDIO=sdl plays through the sound device.
    setenv("ZV_AUDIO", "null", 0);
    ErrorSetAssertHandler(ThrowingAssertHandler);
    ErrorSetUnexpectedHandler(FailingUnexpectedHandler);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ShardVariablesDropped);
    int result = RUN_ALL_TESTS();
    if (result == 0 && !ZvTestTempRoot().empty()) {
        std::error_code ec;
        std::filesystem::remove_all(ZvTestTempRoot(), ec);
    }
    return result;
}
