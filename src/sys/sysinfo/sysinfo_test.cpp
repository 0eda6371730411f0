/*
 * Checks the system facts in two ways: against the real machine, where only loose bounds can hold,
 * and against a fake one or explicit settings, where exact values can. The version, the locale
 * name, the environment and the installed table are state of the whole process, so tests that
 * change them put them back before they end. A fake machine does this through its destructor, the
 * settings by passing null, and the environment by an explicit save and restore.
 */
#include "sys/sysinfo/sysinfo.h"

#include "sys/sysinfo/sysinfo_testing.h"
#include "testing/zv_test.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

TEST(SysInfo, TheProcessorLooksLikeOne) {
    SysCpuInfo cpu{};
    SysGetCpuInfo(&cpu);
#if defined(__x86_64__)
    ASSERT_TRUE(cpu.hasCpuid);
    // The vendor field has no terminator, so the message builds its string with an explicit length
    // of 12.
    for (char c : cpu.vendor)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << std::string(cpu.vendor, 12);
    EXPECT_GE(cpu.maxLeaf, 1u);
    EXPECT_NE((cpu.signature >> 8) & 15, 0u);              // family
    EXPECT_TRUE(cpu.features & (1u << 4));                 // every x86-64 has the counter
    EXPECT_TRUE(cpu.features & (1u << 26));                // and SSE2
    EXPECT_GE(cpu.maxExtendedLeaf, 0x80000001u);
    EXPECT_TRUE(cpu.extendedFeatures & (1u << 29));        // long mode: we run in it
#endif
    EXPECT_GE(SysGetProcessorCount(), 1u);
    // 64 << 20 is 64 MiB, a floor low enough for any machine likely to run the tests.
    EXPECT_GE(SysGetTotalPhysicalMemory(), 64ull << 20);
    uint64_t before = SysReadTimeStampCounter();
    // The pause leaves the counter time to advance, so the second reading must be strictly
    // greater.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(SysReadTimeStampCounter(), before);
}

TEST(SysInfo, FpuPrecisionBitsCanBeChangedAndRestored) {
    uint16_t saved = SysGetFpuControlWord();
    // Both precision bits are cleared before 0x200 is set; otherwise a saved 0x300 would stay
    // 0x300. The other bits keep their saved values.
    SysSetFpuControlWord(uint16_t((saved & ~0x300) | 0x200));
    EXPECT_EQ(SysGetFpuControlWord() & 0x300, 0x200);
    SysSetFpuControlWord(uint16_t(saved & ~0x300));
    EXPECT_EQ(SysGetFpuControlWord() & 0x300, 0);
    // The control word belongs to the thread, so later tests on it would otherwise run in single
    // precision.
    SysSetFpuControlWord(saved);
    EXPECT_EQ(SysGetFpuControlWord(), saved);
}

TEST(SysInfo, TheVersionIsASettingNotTheKernels) {
    SysOsVersion version{};
    SysGetOsVersion(&version);
    EXPECT_EQ(version.major, 6u);
    EXPECT_EQ(version.minor, 1u);
    EXPECT_EQ(version.build, 7601u);
    EXPECT_EQ(version.platformId, SYS_VER_PLATFORM_WIN32_NT);
    // Build 7601 is 0x1DB1 in the upper half; minor 1 and major 6 make 0x0106 in the lower.
    EXPECT_EQ(SysGetVersion(), 0x1DB10106u);

    const SysOsVersion ten = {10, 0, 19045, SYS_VER_PLATFORM_WIN32_NT};
    SysSetOsVersion(&ten);
    SysGetOsVersion(&version);
    EXPECT_EQ(version.major, 10u);
    // Only the lower half is compared: minor 0 and major 10 give 0x000A.
    EXPECT_EQ(SysGetVersion() & 0xFFFF, 0x000Au);
    const SysOsVersion old = {4, 10, 2222, SYS_VER_PLATFORM_WIN32_WINDOWS};
    SysSetOsVersion(&old);
    // Build 2222 is 0x08AE, and bit 31 turns that half into 0x88AE. Minor 10 and major 4 give
    // 0x0A04.
    EXPECT_EQ(SysGetVersion(), 0x88AE0A04u);   // the 9x family sets the top bit
    // Restores the default for the tests that follow, and the next line proves that it came back.
    SysSetOsVersion(nullptr);
    EXPECT_EQ(SysGetVersion(), 0x1DB10106u);
}

TEST(SysInfo, LocalesInThePlatformsNumbers) {
    struct Case {
        const char* locale;
        uint16_t langId;
        uint32_t codePage;
        uint32_t country;
        const char* timeFormat;
    };
    // The rows cover the fallbacks as well as ordinary names: no language, mixed case with a dash,
    // a modifier, a language without a territory ("fr", country 0), each Chinese territory in the
    // table, and a language and territory that neither table knows ("sw_KE").
    const Case cases[] = {
        {"C", 0x0409, 1252, 1, "h:mm:ss tt"},
        {"POSIX", 0x0409, 1252, 1, "h:mm:ss tt"},
        {"", 0x0409, 1252, 1, "h:mm:ss tt"},
        {"en_US.UTF-8", 0x0409, 1252, 1, "h:mm:ss tt"},
        {"EN-us", 0x0409, 1252, 1, "h:mm:ss tt"},
        {"en_CA.UTF-8", 0x0409, 1252, 2, "h:mm:ss tt"},
        {"en_GB.UTF-8", 0x0409, 1252, 44, "HH:mm:ss"},
        {"ko_KR.UTF-8", 0x0412, 949, 82, "tt h:mm:ss"},
        {"fr_FR.UTF-8", 0x040C, 1252, 33, "HH:mm:ss"},
        {"fr", 0x040C, 1252, 0, "HH:mm:ss"},
        {"de_DE@euro", 0x0407, 1252, 49, "HH:mm:ss"},
        {"it_IT", 0x0410, 1252, 39, "HH:mm:ss"},
        {"es_ES.UTF-8", 0x040A, 1252, 34, "H:mm:ss"},
        {"ca_ES.UTF-8", 0x0403, 1252, 34, "HH:mm:ss"},
        {"eu_ES", 0x042D, 1252, 34, "HH:mm:ss"},
        {"gl_ES", 0x0456, 1252, 34, "HH:mm:ss"},
        {"zh_TW.UTF-8", 0x0404, 950, 886, "tt hh:mm:ss"},
        {"zh_CN.UTF-8", 0x0804, 936, 86, "H:mm:ss"},
        {"zh_HK", 0x0C04, 950, 852, "tt hh:mm:ss"},
        {"zh_SG", 0x1004, 936, 65, "H:mm:ss"},
        {"zh_MO", 0x1404, 950, 853, "tt hh:mm:ss"},
        {"ja_JP.UTF-8", 0x0411, 932, 81, "H:mm:ss"},
        {"pl_PL.UTF-8", 0x0415, 1250, 48, "HH:mm:ss"},
        {"cs_CZ", 0x0405, 1250, 420, "HH:mm:ss"},
        {"ru_RU.UTF-8", 0x0419, 1251, 7, "H:mm:ss"},
        {"tr_TR", 0x041F, 1254, 90, "HH:mm:ss"},
        {"sw_KE", 0x0400, 1252, 0, "HH:mm:ss"},
    };
    // Each name is set explicitly, so the environment of the test run has no influence on the
    // results.
    for (const Case& c : cases) {
        SysSetLocaleName(c.locale);
        EXPECT_EQ(SysGetUserDefaultLangId(), c.langId) << c.locale;
        EXPECT_EQ(SysGetAnsiCodePage(), c.codePage) << c.locale;
        // A keyboard layout's language gives the same page as the locale.
        EXPECT_EQ(SysGetLangAnsiCodePage(c.langId), c.codePage) << c.locale;
        EXPECT_EQ(SysGetUserCountryCode(), c.country) << c.locale;
        char format[32];
        // The returned length excludes the terminator, so it equals the size of the expected text.
        EXPECT_EQ(SysGetUserTimeFormat(format, sizeof format), std::string(c.timeFormat).size()) << c.locale;
        EXPECT_STREQ(format, c.timeFormat) << c.locale;
    }
    SysSetLocaleName("zh_SG");
    // For zh_SG the id is 4 << 10 | 4 = 0x1004, so both halves come out as 4.
    EXPECT_EQ(SysPrimaryLangId(SysGetUserDefaultLangId()), 4);
    EXPECT_EQ(SysSubLangId(SysGetUserDefaultLangId()), 4);
    // Filled beforehand to show that a failed call empties the buffer: "H:mm:ss" needs 8 bytes and
    // only 4 are there.
    char tiny[4] = "xyz";
    EXPECT_EQ(SysGetUserTimeFormat(tiny, sizeof tiny), 0u);
    EXPECT_STREQ(tiny, "");
    SysSetLocaleName(nullptr);
}

TEST(SysInfo, TheEnvironmentNamesTheLocaleByPrecedence) {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Copies are kept because a later setenv may invalidate the pointers getenv returned.
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        // Remembers unset apart from empty, so that the end of the test can restore either state
        // exactly.
        had[i] = value != nullptr;
        saved[i] = value ? value : "";
    }
    // A name still set would win over the environment and hide everything tested below.
    SysSetLocaleName(nullptr);
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    // An empty LC_ALL must be passed over, so French from LC_MESSAGES is expected and not the C
    // locale.
    setenv("LC_ALL", "", 1);
    EXPECT_EQ(SysGetUserDefaultLangId(), 0x040C);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(SysGetUserDefaultLangId(), 0x0411);
    // With both stronger variables gone, only LANG is left to decide, which gives German.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(SysGetUserDefaultLangId(), 0x0407);
    unsetenv("LANG");
    // With none of the three set, the result is US English.
    EXPECT_EQ(SysGetUserDefaultLangId(), 0x0409);
    // The setting wins over the environment.
    setenv("LANG", "de_DE.UTF-8", 1);
    SysSetLocaleName("ko_KR");
    EXPECT_EQ(SysGetUserDefaultLangId(), 0x0412);
    SysSetLocaleName(nullptr);
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(SysInfo, ComputerAndUserNames) {
    char name[SYS_MAX_USER_NAME + 1];
    // Up to the fake machine below, the real host and login names are read, so only their limits
    // and form can be checked.
    uint32_t length = SysGetComputerName(name, sizeof name);
    EXPECT_LE(length, SYS_MAX_COMPUTER_NAME);
    EXPECT_EQ(std::string(name).size(), length);
    EXPECT_EQ(std::string(name).find('.'), std::string::npos);
    EXPECT_GT(SysGetUserName(name, sizeof name), 0u);

    // From here to the end of the test the names come from the fake machine.
    SysFakeMachine machine;
    struct Case {
        const char* host;
        size_t bytes;
        const char* expected;
    };
    // The bytes column is the buffer size passed in. The rows test the cut at the first dot, the
    // cut to 15 bytes, a buffer one byte too small and one that just fits, a name that is empty
    // before its dot, and an unknown name.
    const Case cases[] = {
        {"short.example.org", 64, "short"},
        {"a-very-long-host-name.example.org", 64, "a-very-long-hos"},
        {"exactly16bytes!!", 16, "exactly16bytes!"},
        {"host", 4, ""},
        {"host", 5, "host"},
        {".hidden", 64, ""},
        {nullptr, 64, ""},
    };
    for (const Case& c : cases) {
        machine.SetHostName(c.host);
        // The old contents make the empty rows meaningful: they pass only if the call cleared the
        // buffer.
        char out[64] = "junk";
        EXPECT_EQ(SysGetComputerName(out, c.bytes), std::string(c.expected).size()) << (c.host ? c.host : "null");
        EXPECT_STREQ(out, c.expected);
    }
    machine.SetUserName("player");
    EXPECT_EQ(SysGetUserName(name, sizeof name), 6u);
    EXPECT_STREQ(name, "player");
    // "player" needs 7 bytes with its terminator, so 6 give 0 and an empty string.
    EXPECT_EQ(SysGetUserName(name, 6), 0u);
    EXPECT_STREQ(name, "");
    machine.SetUserName(nullptr);
    EXPECT_EQ(SysGetUserName(name, sizeof name), 0u);
}

TEST(SysInfo, AFakeMachineReplacesTheFacts) {
    // Taken before the fake is installed, to compare with the reading after it is gone.
    SysCpuInfo real{};
    SysGetCpuInfo(&real);
    {
        // Lives only in this inner block, so its destructor restores the previous table before the
        // last check.
        SysFakeMachine machine;
        SysCpuInfo cpu{};
        SysGetCpuInfo(&cpu);
        EXPECT_EQ(std::string(cpu.vendor, 12), "GenuineIntel");
        EXPECT_EQ(cpu.signature, 0x000306A9u);
        SysCpuInfo amd{};
        amd.hasCpuid = true;
        std::memcpy(amd.vendor, "AuthenticAMD", 12);
        amd.extendedFeatures = 1u << 31;
        machine.SetCpuInfo(amd);
        SysGetCpuInfo(&cpu);
        EXPECT_EQ(std::string(cpu.vendor, 12), "AuthenticAMD");
        EXPECT_EQ(cpu.extendedFeatures, 1u << 31);

        machine.SetTimeStampCounter(500, 7);
        // A reading returns the value before the step is added: first 500, then 500 + 7 = 507.
        EXPECT_EQ(SysReadTimeStampCounter(), 500u);
        EXPECT_EQ(SysReadTimeStampCounter(), 507u);
        EXPECT_EQ(SysGetProcessorCount(), 4u);
        EXPECT_EQ(SysGetTotalPhysicalMemory(), 4ull << 30);
        machine.SetTotalPhysicalMemory(123);
        EXPECT_EQ(SysGetTotalPhysicalMemory(), 123u);
        machine.SetProcessorCount(0);
        // The fake reports 0 as told; SysGetProcessorCount raises it to 1.
        EXPECT_EQ(SysGetProcessorCount(), 1u);
        char name[32];
        EXPECT_EQ(SysGetComputerName(name, sizeof name), 8u);
        EXPECT_STREQ(name, "TESTHOST");
    }
    SysCpuInfo after{};
    SysGetCpuInfo(&after);
    EXPECT_EQ(std::string(after.vendor, 12), std::string(real.vendor, 12));
}

}  // namespace
