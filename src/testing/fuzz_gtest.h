// Shared by the fuzz targets that drive a test fixture (the window tests'
// harnesses): the test framework is started once, and any failed check ends
// the run loudly enough for the fuzzer to keep the input.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline void FuzzStartTesting(const char* target) {
    static std::string s_target;
    static const bool s_started = [target] {
        s_target = target;
        class AbortOnFailure : public testing::EmptyTestEventListener {
            void OnTestPartResult(const testing::TestPartResult& result) override {
                if (!result.failed())
                    return;
                std::fprintf(stderr, "%s: %s:%d: %s\n", s_target.c_str(),
                             result.file_name() ? result.file_name() : "?", result.line_number(), result.message());
                std::abort();
            }
        };
        int argc = 1;
        std::string name = s_target;
        char* argv[] = {name.data(), nullptr};
        testing::InitGoogleTest(&argc, argv);
        testing::UnitTest::GetInstance()->listeners().Append(new AbortOnFailure);
        return true;
    }();
    (void)s_started;
}

// One input through such a target: its fixture (a test fixture with Start,
// Run and Finish around the test's own set-up and tear-down) made, run on
// the bytes and taken down again.
template <class Fixture>
int FuzzRunFixture(const char* target, const uint8_t* data, size_t size) {
    FuzzStartTesting(target);
    Fixture fuzz;
    fuzz.Start();
    fuzz.Run(data, size);
    fuzz.Finish();
    return 0;
}
