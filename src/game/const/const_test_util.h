// Shared by the tests of the game data tables: out-of-range ids must be
// logged and answered softly.
#pragma once

#include "base/rtl/log/log_testing.h"

#include <gtest/gtest.h>

#include <string>

// Runs call (which must give its empty answer, checked by the caller) and
// expects a logged failure naming check. Each call must use an index that no
// earlier call logged at the same place: the log keeps one line per place
// and text for a while.
template <typename Call>
void ExpectLoggedOutOfRange(const char* check, Call call) {
    LogCapture capture;
    call();
    std::u16string wide(check, check + std::char_traits<char>::length(check));
    EXPECT_TRUE(capture.Saw(wide)) << "no log line names \"" << check << "\"";
}
