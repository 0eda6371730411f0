/*
 * Checks SysGetEnv's conversion, its size limit and the test override, which hides real variables
 * until it is destroyed.
 */
#include "sys/env/env.h"

#include "sys/env/env_testing.h"
#include "testing/zv_test.h"

#include <cstdlib>
#include <string>

TEST(SysEnv, ReadsTheRealEnvironmentAsWideText) {
    ::setenv("ZV_ENV_TEST", "C:\\art\xC3\xA9\\", 1);
    char16_t value[16];
    // The accented letter is two bytes in UTF-8 but one unit here: 9 bytes become 8 units.
    EXPECT_EQ(SysGetEnv(u"ZV_ENV_TEST", value, 16), 8u);
    EXPECT_EQ(std::u16string(value), u"C:\\art\u00E9\\");
    ::unsetenv("ZV_ENV_TEST");
    // Planted so that the empty result proves the call cleared the buffer.
    value[0] = u'x';
    EXPECT_EQ(SysGetEnv(u"ZV_ENV_TEST", value, 16), 0u);
    EXPECT_EQ(value[0], 0);
}

TEST(SysEnv, AValueThatDoesNotFitOrIsNotUtf8ReadsAsUnset) {
    SysEnvOverride env;
    env.Set("A", "12345");
    env.Set("B", "\xFF\xFE");
    char16_t value[6];
    // Five characters and the terminator just fill 6 units; with 5 the value is refused whole, not
    // cut.
    EXPECT_EQ(SysGetEnv(u"A", value, 6), 5u);
    EXPECT_EQ(SysGetEnv(u"A", value, 5), 0u);
    EXPECT_EQ(value[0], 0);
    EXPECT_EQ(SysGetEnv(u"B", value, 6), 0u);
    EXPECT_EQ(SysGetEnv(u"A", value, 0), 0u);
}

TEST(SysEnv, AnOverrideHidesTheRealEnvironmentWhileItLives) {
    ::setenv("ZV_ENV_TEST", "real", 1);
    char16_t value[16];
    {
        SysEnvOverride env;
        // Set for real, but not on the override, so it reads as unset.
        EXPECT_EQ(SysGetEnv(u"ZV_ENV_TEST", value, 16), 0u);
        env.Set("ZV_ENV_TEST", "fake");
        EXPECT_EQ(SysGetEnv(u"ZV_ENV_TEST", value, 16), 4u);
        EXPECT_EQ(std::u16string(value), u"fake");
    }
    EXPECT_EQ(SysGetEnv(u"ZV_ENV_TEST", value, 16), 4u);
    EXPECT_EQ(std::u16string(value), u"real");
    ::unsetenv("ZV_ENV_TEST");
}
