/*
 * Exercises the assertion and defensive-check macros through two small helpers that fail on chosen
 * arguments. Most cases rely on a test handler that turns a failed assertion into a
 * ZvAssertFailure exception; the death test goes back to the default handler to see the process
 * end.
 */
#include "core/error/error.h"

#include "testing/zv_test.h"

#include <cstdlib>
#include <string>

namespace {

int CheckedHalf(int value) {
    ASSERT(value % 2 == 0);
    return value / 2;
}

const char* ColourName(int colour) {
    switch (colour) {
        case 0: return "red";
        case 1: return "green";
        // No return is needed after the switch, because ErrorAssert is declared noreturn.
        default: ASSERT_NO_DEFAULT(colour);
    }
}

TEST(ErrorAssert, FailedAssertionIsCaughtInTests) {
    EXPECT_EQ(CheckedHalf(4), 2);
    EXPECT_ASSERT(CheckedHalf(3), "value % 2 == 0");
    EXPECT_ASSERT(ColourName(7), "No valid case for switch variable 'colour'");
    EXPECT_STREQ(ColourName(1), "green");
}

TEST(ErrorAssert, ReportsSourcePathRelativeToTheTree) {
    try {
        CheckedHalf(1);
        FAIL() << "no assertion";
    } catch (const ZvAssertFailure& failure) {
        EXPECT_EQ(failure.file, "core/error/error_test.cpp");
        EXPECT_GT(failure.line, 0);
    }
}

TEST(ErrorAssert, NullFileNamesTheHandlersOwnSource) {
    try {
        ErrorAssert("x", nullptr, 12);
    } catch (const ZvAssertFailure& failure) {
        EXPECT_EQ(failure.file, "core/error/error.cpp");
        EXPECT_EQ(failure.line, 12);
    }
}

TEST(ErrorAssertDeathTest, EndsTheProgramWithExitCode1) {
    // This style runs the test program afresh for the child instead of carrying on from a bare
    // fork. The handler is reset inside the child, so this process keeps its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ErrorSetAssertHandler(nullptr);   // the product's default path
            CheckedHalf(5);
        },
        ::testing::ExitedWithCode(1), "Assertion: value % 2 == 0\ncore/error/error_test.cpp");
}

TEST(ErrorUnexpected, DefensiveChecksTakeTheFailurePath) {
    ZvExpectUnexpected expect;
    int* missing = nullptr;
    EXPECT_TRUE(NEVER(missing == nullptr));
    EXPECT_FALSE(ALWAYS(missing != nullptr));
    EXPECT_FALSE(NEVER(1 + 1 == 3));
    // Two, not three: the condition 1 + 1 == 3 is false, so that NEVER reports nothing.
    EXPECT_EQ(expect.Count(), 2);
}

}  // namespace
