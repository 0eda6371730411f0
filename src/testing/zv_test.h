// Helpers every test program has: expected assertions and scratch folders.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>

// Thrown by the test assertion handler instead of ending the process. An
// assertion nobody expected shows in the test's output with its text.
struct ZvAssertFailure : std::exception {
    ZvAssertFailure(std::string expr, std::string at, int where)
        : expression(std::move(expr)), file(std::move(at)), line(where),
          message("assertion \"" + expression + "\" at " + file + "(" + std::to_string(line) + ")") {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string expression;
    std::string file;
    int line;
    std::string message;
};

// Runs statement and expects it to fail an assertion whose text contains
// this text (ASSERT's text is its expression: name the part that matters).
#define EXPECT_ASSERT(statement, text)                                              \
    do {                                                                            \
        bool zvCaught_ = false;                                                     \
        try {                                                                       \
            statement;                                                              \
        } catch (const ZvAssertFailure& zvFailure_) {                               \
            zvCaught_ = true;                                                       \
            EXPECT_NE(zvFailure_.expression.find(text), std::string::npos)          \
                << "assertion \"" << zvFailure_.expression << "\" at " << zvFailure_.file \
                << "(" << zvFailure_.line << ")";                                   \
        }                                                                           \
        if (!zvCaught_)                                                             \
            ADD_FAILURE() << "expected assertion \"" << (text) << "\" from: " #statement; \
    } while (0)

// Counts defensive checks (NEVER/ALWAYS) that fired instead of failing the
// test, for tests that provoke one on purpose.
class ZvExpectUnexpected {
public:
    ZvExpectUnexpected();
    ~ZvExpectUnexpected();
    int Count() const;
};

// A new empty folder for this test, below $ZV_TEST_TMP (or the system's
// temporary folder); removed when the test program ends without failures.
std::string ZvTestTempDir();
// The process's root of those folders; empty until the first is made.
std::string ZvTestTempRoot();
