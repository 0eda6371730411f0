/*
 * Checks the failure macros by setting a last error, logging through them and reading the captured
 * line. Both tests also check that the last error survives.
 */
#include "base/os/oserror.h"

#include "base/rtl/log/log_testing.h"
#include "sys/fs/fs.h"
#include "sys/kernel/lasterror.h"

#include "testing/zv_test.h"

#include <string>

namespace {

// Widens char by char, so it suits ASCII text only.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(OsError, LogsTheCallItsCodeAndWhereAndGivesBackTheFailure) {
    LogCapture log;
    SysSetLastError(0x5);
    // The macro records its own line, so it must stay directly below this one.
    const int line = __LINE__ + 1;
    const bool result = OS_FAILED(2, SysSetFileSize, nullptr, false);
    EXPECT_FALSE(result);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].severity, 2);
    EXPECT_EQ(log.Lines()[0].text,
              u"SysSetFileSize failed [0x5] at " + Widen(__FILE__) + u"(" + Widen(std::to_string(line)) + u")");
    EXPECT_EQ(SysGetLastError(), 0x5u);
}

TEST(OsError, NamesTheObjectTheCallFailedOn) {
    LogCapture log;
    SysSetLastError(0x20);
    OS_LOG_FAILURE(1, SysDeleteFile, u"C:\\zv\\Zv");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].severity, 1);
    // rfind from position 0 tests for a prefix; the file and line after it vary.
    EXPECT_EQ(log.Lines()[0].text.rfind(u"SysDeleteFile(C:\\zv\\Zv) failed [0x20] at ", 0), 0u);
    EXPECT_EQ(SysGetLastError(), 0x20u);
}

}  // namespace
