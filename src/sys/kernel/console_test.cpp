/*
 * Raises SIGINT, SIGTERM and SIGHUP in turn and checks that each reaches the handler once while
 * the process runs on, then that a null handler restores the default.
 */
#include "sys/kernel/console.h"
#include "sys/kernel/sync.h"

#include "testing/zv_test.h"

#include <atomic>
#include <csignal>

namespace {

SysEvent* s_closed;
std::atomic<int> s_requests;

void OnClose() {
    // Counted before the event is set, so the test sees the new count when its wait returns.
    ++s_requests;
    SysSetEvent(s_closed);
}

TEST(Console, EachTerminationSignalBecomesOneCloseRequestAndTheProcessGoesOn) {
    s_closed = SysCreateEvent(false, false);
    ASSERT_NE(s_closed, nullptr);
    SysSetConsoleCloseHandler(OnClose);
    int expected = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ASSERT_EQ(raise(sig), 0);
        ASSERT_EQ(SysWaitForEvent(s_closed, 60000), SYS_WAIT_OBJECT_0);
        EXPECT_EQ(s_requests.load(), ++expected);
    }
    SysSetConsoleCloseHandler(nullptr);
    struct sigaction current;
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    SysCloseEvent(s_closed);
}

}  // namespace
