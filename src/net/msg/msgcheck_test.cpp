// The one answer to bad server data: the handler drops the message, logs it
// with the message id and goes on; a test sees an unexpected branch.
#include "net/msg/msgcheck.h"

#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>

namespace {

// A handler of the usual shape: every field checked before the state moves.
struct CheckedRecord {
    uint32_t id;
    uint32_t index;
    float speed;
};

// Shared by the tests of this file, so each test that looks at it clears it first.
uint32_t s_checkedState[4];

int OnCheckedRecord(const void* record, void*) {
    CheckedRecord msg;
    std::memcpy(&msg, record, sizeof msg);
    // The index is unsigned, so this one comparison also stops 0xFFFFFFFF, which would be -1 as a
    // signed number.
    SERVER_CHECK(msg.id, msg.index < std::size(s_checkedState));
    // Infinity is greater than 0 and needs the isfinite half; -2 is finite and needs the other.
    SERVER_CHECK(msg.id, std::isfinite(msg.speed) && msg.speed > 0);
    s_checkedState[msg.index] = uint32_t(msg.speed);
    return 1;
}

bool ValidateCheckedRecord(const void* record) {
    CheckedRecord msg;
    std::memcpy(&msg, record, sizeof msg);
    // Takes the id from the raw record through MsgRecordId, where the handler above uses its own
    // copy's field.
    return SERVER_VALID(MsgRecordId(record), msg.index < std::size(s_checkedState));
}

TEST(MsgCheck, GoodDataPassesSilently) {
    LogCapture capture;
    std::memset(s_checkedState, 0, sizeof s_checkedState);
    const CheckedRecord good{301, 2, 7.0f};
    EXPECT_EQ(OnCheckedRecord(&good, nullptr), 1);
    // The speed 7.0 lands as 7 in slot 2, which shows that the handler ran past both checks.
    EXPECT_EQ(s_checkedState[2], 7u);
    EXPECT_TRUE(ValidateCheckedRecord(&good));
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(MsgCheck, BadDataIsDroppedLoggedAndTheConnectionGoesOn) {
    struct Case {
        CheckedRecord record;
        const char16_t* logged;
    };
    // Index 4 is the first one past the four slots. The expected text is the condition as written
    // in the handler, so rewording a check there means changing it here; some cases look for just
    // a part of the line.
    const Case cases[] = {
        {{302, 4, 1.0f}, u"Bad server data in message 302: msg.index < std::size(s_checkedState)"},
        {{303, 0xFFFFFFFF, 1.0f}, u"message 303: msg.index"},
        {{304, 1, NAN}, u"Bad server data in message 304: std::isfinite(msg.speed) && msg.speed > 0"},
        {{305, 1, INFINITY}, u"message 305: std::isfinite"},
        {{306, 1, -2.0f}, u"message 306: std::isfinite"},
    };
    // Capture, expectation and state are fresh for each case, so the counts of one line and one
    // unexpected branch belong to that case alone.
    for (const Case& c : cases) {
        LogCapture capture;
        std::memset(s_checkedState, 0, sizeof s_checkedState);
        ZvExpectUnexpected expect;
        EXPECT_EQ(OnCheckedRecord(&c.record, nullptr), 1) << c.record.id;
        EXPECT_EQ(expect.Count(), 1) << c.record.id;
        for (uint32_t value : s_checkedState)
            EXPECT_EQ(value, 0u) << c.record.id;
        ASSERT_EQ(capture.Lines().size(), 1u) << c.record.id;
        EXPECT_EQ(capture.Lines()[0].severity, LOG_SEVERITY_ERROR);
        EXPECT_TRUE(capture.Saw(c.logged)) << c.record.id;
    }
}

TEST(MsgCheck, TheExpressionFormReportsTheRecordsId) {
    LogCapture capture;
    ZvExpectUnexpected expect;
    // Index 9 is out of range, so the expression is false after exactly one report.
    const CheckedRecord bad{307, 9, 1.0f};
    EXPECT_FALSE(ValidateCheckedRecord(&bad));
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_TRUE(capture.Saw(u"Bad server data in message 307: msg.index < std::size(s_checkedState)"));
    EXPECT_EQ(MsgRecordId(&bad), 307u);
}

}  // namespace
