/*
 * Tests the system record together with the locale, name, time, FPU, GUID, file access and hash
 * services. Where exact values are expected, a fake machine and a fake clock stand in for the real
 * ones, so the record can be compared byte by byte and its clock measurement takes no real time.
 * Settings that outlive a test, such as the sound device, the locale name and the OS version, are
 * put back by the test or its fixture. Tests on real values check bounds or relations instead.
 */
#include "base/os/hashbytes.h"
#include "base/rtl/container/hash.h"
#include "base/os/oslocale.h"
#include "base/os/ossysinfo.h"
#include "base/os/osservice.h"
#include "base/os/ostime.h"

#include "base/os/os_test_util.h"
#include "sys/fs/fs.h"
#include "sys/sysinfo/sysinfo_testing.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A processor with every feature the record knows, vendor included, so that a test can take one
// thing away and see what changes. The shifts are the raw bit positions that FeatureBits looks up.
SysCpuInfo EveryFeatureOnAmd() {
    SysCpuInfo cpu{};
    cpu.hasCpuid = true;
    std::memcpy(cpu.vendor, "AuthenticAMD", 12);
    cpu.maxLeaf = 1;
    cpu.signature = 0x00A20F12;   // more than the low 12 bits: only those are kept
    cpu.features = 1u << 4 | 1u << 15 | 1u << 18 | 1u << 23 | 1u << 25 | 1u << 26 | 1u << 28;
    cpu.features2 = 1u << 0 | 1u << 7;
    cpu.maxExtendedLeaf = 0x80000001;
    cpu.extendedFeatures = 1u << 31;
    return cpu;
}

// Gives each test the fully featured processor, a counter that runs at a known rate and a sound
// device. The sound description is static in the code under test and not part of the fake machine,
// so TearDown has to clear it.
class SystemInfo : public ::testing::Test {
protected:
    void SetUp() override {
        m_machine.SetCpuInfo(EveryFeatureOnAmd());
        // Two counter reads 100 ms apart, 2400 MHz.
        m_machine.SetTimeStampCounter(1'000'000, 240'000'000);
        // The name has 27 characters and is cut to 23, while the text fits its field. The three
        // numbers differ, so a mix-up of their shifts would show.
        OsSetSoundDeviceInfo("Speakers (Realtek HD Audio)", "DirectSound", 3, 0x1234, 5);
    }
    void TearDown() override { OsSetSoundDeviceInfo(nullptr, nullptr, 0, 0, 0); }

    // Both fakes live as long as the test and are in place before SetUp runs.
    SysFakeMachine m_machine;
    SysFakeClock m_clock;
};

// The record goes to the game server as it stands: every byte is checked.
TEST_F(SystemInfo, RecordIsByteExact) {
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    uint8_t bytes[OS_SYSTEM_INFO_BYTES];
    // Filled with a value other than 0, so that a byte the conversion skips does not pass for a
    // zero field.
    std::memset(bytes, 0xCC, sizeof(bytes));
    OsSystemInfoToBytes(info, bytes);

    const uint8_t expected[OS_SYSTEM_INFO_BYTES] = {
        0x03, 0x00, 0x5C, 0x00,                                      //  0 version 3, size 92
        0x04, 0x00,                                                  //  4 four processors
        0xFF, 0x03,                                                  //  6 every feature
        0x60, 0x09,                                                  //  8 2400 MHz
        0x12, 0x0F,                                                  // 10 family 15, model 1, stepping 2
        'A', 'u', 't', 'h', 'e', 'n', 't', 'i', 'c', 'A', 'M', 'D',  // 12 vendor
        0x06, 0x01,                                                  // 24 version 6.1
        0x00, 0x10,                                                  // 26 4096 MB
        0x0A, 0x00, 0x00, 0x00,                                      // 28 no connection state, no drive query
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          // 32 no display adapter
        0x00, 0x00, 0x00, 0x00,                                      // 44 no video memory, no DirectX
        'S', 'p', 'e', 'a', 'k', 'e', 'r', 's', ' ', '(', 'R', 'e',  // 48 sound name, cut to 23
        'a', 'l', 't', 'e', 'k', ' ', 'H', 'D', ' ', 'A', 'u', 0,
        'D', 'i', 'r', 'e', 'c', 't', 'S', 'o', 'u', 'n', 'd', 0, 0, 0, 0, 0,   // 72 sound text
        0x35, 0x00, 0x34, 0x12,                                      // 88 5 | 3 << 4 | 0x1234 << 16
    };
    // Compared one by one, so that a failure names the offset of the wrong byte.
    for (uint32_t i = 0; i < OS_SYSTEM_INFO_BYTES; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "offset " << i;
}

// The fake clock moves on as the code sleeps, so the measured span can be read from it. The
// counter grows by a fixed 240,000,000 between two reads, so 2400 comes out only if the elapsed
// time is taken as 100 ms; 101 ms would give 2376.
TEST_F(SystemInfo, ClockIsMeasuredOverATenthOfASecond) {
    m_clock.ClearSleeps();
    uint64_t start = m_clock.NowNs();
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    EXPECT_GE(m_clock.NowNs() - start, 100'000'000u);
    EXPECT_EQ(info.cpuMhz, 2400);

    // Without a time-stamp counter there is nothing to measure.
    SysCpuInfo cpu = EveryFeatureOnAmd();
    // Takes away just the time-stamp bit; the rest of the processor stays as it was.
    cpu.features &= ~(1u << 4);
    m_machine.SetCpuInfo(cpu);
    start = m_clock.NowNs();
    OsGetSystemInfo(&info);
    EXPECT_EQ(info.cpuMhz, 0);
    EXPECT_EQ(info.cpuFeatures & OS_CPU_TSC, 0);
    // The fake time has not moved at all, so filling the record slept for nothing but the
    // measurement.
    EXPECT_EQ(m_clock.NowNs(), start);
}

// Sets one raw bit at a time and expects exactly one record bit, so a wrong position and a stray
// extra bit both fail. Two more processors then cover another vendor and one without
// identification.
TEST_F(SystemInfo, FeatureBits) {
    struct Case {
        // Points to a non-const field, unlike the table under test, because the loop writes the
        // bit through it.
        uint32_t SysCpuInfo::*word;
        unsigned bit;
        uint16_t feature;
    };
    const Case cases[] = {
        {&SysCpuInfo::features, 15, OS_CPU_CMOV}, {&SysCpuInfo::features2, 7, OS_CPU_EST},
        {&SysCpuInfo::features, 28, OS_CPU_HTT},  {&SysCpuInfo::features, 23, OS_CPU_MMX},
        {&SysCpuInfo::features, 18, OS_CPU_PSN},  {&SysCpuInfo::features, 25, OS_CPU_SSE},
        {&SysCpuInfo::features, 26, OS_CPU_SSE2}, {&SysCpuInfo::features2, 0, OS_CPU_SSE3},
        {&SysCpuInfo::features, 4, OS_CPU_TSC},   {&SysCpuInfo::extendedFeatures, 31, OS_CPU_3DNOW},
    };
    for (const Case& c : cases) {
        SysCpuInfo cpu{};
        cpu.hasCpuid = true;
        // The vendor is set for every case since the last one, 3DNow!, counts only with it.
        std::memcpy(cpu.vendor, "AuthenticAMD", 12);
        cpu.*c.word = 1u << c.bit;
        m_machine.SetCpuInfo(cpu);
        OsSystemInfo info;
        OsGetSystemInfo(&info);
        EXPECT_EQ(info.cpuFeatures, c.feature) << "bit " << c.bit;
    }
    // 3DNow! counts only on that vendor's processors.
    SysCpuInfo intel = EveryFeatureOnAmd();
    std::memcpy(intel.vendor, "GenuineIntel", 12);
    m_machine.SetCpuInfo(intel);
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    // All ten feature bits are 0x3FF; without 3DNOW, which is 0x001, 0x3FE is left.
    EXPECT_EQ(info.cpuFeatures, 0x3FE);
    // Without the identification instruction: nothing about the processor.
    SysCpuInfo none{};
    m_machine.SetCpuInfo(none);
    OsGetSystemInfo(&info);
    EXPECT_EQ(info.cpuFeatures, 0);
    EXPECT_EQ(info.cpuSignature, 0);
    // The vendor field has no terminator, so its 12 bytes are compared by length.
    EXPECT_EQ(std::string(info.cpuVendor, 12), std::string(12, '\0'));
}

TEST_F(SystemInfo, NumbersTooLargeForTheirFieldsStopAtTheTop) {
    // 0x7FF80000 lies exactly half way between 2047 and 2048 MB, which shows that a half is
    // rounded up.
    m_machine.SetTotalPhysicalMemory(0x7FF80000);   // 2047.5 MB: to the nearest MB
    m_machine.SetProcessorCount(300);
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    EXPECT_EQ(info.physicalMemoryMb, 2048);
    EXPECT_EQ(info.processorCount, 255);
    // 128 GB is 131072 MB, twice 65536, so its low 16 bits are all 0.
    m_machine.SetTotalPhysicalMemory(128ull << 30);
    OsGetSystemInfo(&info);
    EXPECT_EQ(info.physicalMemoryMb, 0xFFFF) << "128 GB would wrap to 0";
    SysOsVersion version{10, 0, 19045, SYS_VER_PLATFORM_WIN32_NT};
    SysSetOsVersion(&version);
    OsGetSystemInfo(&info);
    // Put back as soon as the record is filled: the byte-exact test expects version 6.1.
    SysSetOsVersion(nullptr);
    EXPECT_EQ(info.osMajor, 10);
    EXPECT_EQ(info.osMinor, 0);
}

// Uses no fakes, so the values depend on the computer and only bounds can be checked. The fixed
// parts, version, size and flags, are still compared exactly.
TEST(SystemInfoMachine, ThisMachine) {
    auto start = std::chrono::steady_clock::now();
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    EXPECT_EQ(info.version, 3);
    EXPECT_EQ(info.size, 92);
    EXPECT_GE(info.processorCount, 1);
    EXPECT_EQ(info.flags, OS_SYSINFO_NO_CONNECTION_STATE | OS_SYSINFO_NO_DRIVE_QUERY);
    EXPECT_GT(info.physicalMemoryMb, 0);
    if (info.cpuFeatures & OS_CPU_TSC) {
        // Real time has to pass here, measured with a clock independent of the one under test.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
        EXPECT_GT(info.cpuMhz, 100);
    }
}

TEST(SystemInfoDirectX, VersionCodes) {
    struct Case {
        OsFileVersion d3d9, d3d8, ddraw;
        uint16_t code;
    };
    const Case cases[] = {
        {{9, 0, 0, 0}, {}, {}, 0x9020},
        {{}, {4, 8, 1, 881}, {}, 0x8120},            // no d3d9, d3d8 4.8.1.881
        {{}, {4, 8, 1, 901}, {}, 0x8161},
        {{}, {4, 8, 1, 900}, {}, 0x8120},            // "above 900" only
        {{}, {4, 8, 1, 880}, {}, 0},
        {{}, {5, 1, 2600, 901}, {}, 0x8161},
        {{}, {5, 1, 2600, 881}, {}, 0x8120},
        {{}, {5, 1, 2600, 880}, {}, 0},
        {{}, {6, 0, 0, 0}, {}, 0},                   // another major: not d3d8's
        {{}, {}, {4, 8, 0, 400}, 0x8020},
        {{}, {}, {4, 8, 0, 399}, 0},
        {{}, {}, {5, 1, 2258, 400}, 0x8020},
        {{}, {4, 8, 1, 880}, {4, 9, 0, 0}, 0x8020},
        {{}, {}, {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsDirectXVersionCode(c.d3d9, c.d3d8, c.ddraw), c.code)
            << c.d3d8.major << "." << c.d3d8.minor << "." << c.d3d8.build << "." << c.d3d8.revision;
}

// The locale name set by a test applies to the whole process, so it is dropped after each one.
class Locale : public ::testing::Test {
protected:
    void TearDown() override { SysSetLocaleName(nullptr); }
};

// Checks that four answers drawn from one locale name are decided separately. Czech has no
// language of its own here and counts as English, yet keeps the Central European code page.
// Spanish and Catalan share a language but differ in time format.
TEST_F(Locale, LanguageCodePageCountryAndTimeFormat) {
    struct Case {
        const char* locale;
        uint32_t language;
        uint32_t codePage;
        int32_t country;
        uint32_t timeFormat;
    };
    const Case cases[] = {
        {"en_US.UTF-8", OS_LANGUAGE_ENGLISH, OS_CODEPAGE_WESTERN, 0, OS_TIME_FORMAT_AMPM},
        {"en_CA", OS_LANGUAGE_ENGLISH, OS_CODEPAGE_WESTERN, 0, OS_TIME_FORMAT_AMPM},
        {"ko_KR", OS_LANGUAGE_KOREAN, OS_CODEPAGE_KOREAN, 1, OS_TIME_FORMAT_AMPM},
        {"fr_FR", OS_LANGUAGE_FRENCH, OS_CODEPAGE_WESTERN, -1, 5},
        {"de_DE", OS_LANGUAGE_GERMAN, OS_CODEPAGE_WESTERN, -1, 5},   // HH: 24 hours, two digits
        {"it_IT", OS_LANGUAGE_ITALIAN, OS_CODEPAGE_WESTERN, -1, 5},
        {"es_ES", OS_LANGUAGE_SPANISH, OS_CODEPAGE_WESTERN, -1, OS_TIME_FORMAT_24H},
        {"ca_ES", OS_LANGUAGE_SPANISH, OS_CODEPAGE_WESTERN, -1, 5},
        {"eu_ES", OS_LANGUAGE_SPANISH, OS_CODEPAGE_WESTERN, -1, 5},
        {"gl_ES", OS_LANGUAGE_SPANISH, OS_CODEPAGE_WESTERN, -1, 5},
        {"zh_TW", OS_LANGUAGE_CHINESE_TRADITIONAL, OS_CODEPAGE_CHINESE_TRADITIONAL, -1, 6},   // tt hh
        {"zh_HK", OS_LANGUAGE_CHINESE_TRADITIONAL, OS_CODEPAGE_CHINESE_TRADITIONAL, -1, 6},
        {"zh_MO", OS_LANGUAGE_CHINESE_TRADITIONAL, OS_CODEPAGE_CHINESE_TRADITIONAL, -1, 6},
        {"zh_CN", OS_LANGUAGE_CHINESE_SIMPLIFIED, OS_CODEPAGE_CHINESE_SIMPLIFIED, -1, OS_TIME_FORMAT_24H},
        {"zh_SG", OS_LANGUAGE_CHINESE_SIMPLIFIED, OS_CODEPAGE_CHINESE_SIMPLIFIED, -1, OS_TIME_FORMAT_24H},
        {"ja_JP", OS_LANGUAGE_JAPANESE, OS_CODEPAGE_JAPANESE, -1, OS_TIME_FORMAT_24H},
        {"pl_PL", OS_LANGUAGE_POLISH, OS_CODEPAGE_CENTRAL_EUROPEAN, -1, 5},
        {"cs_CZ", OS_LANGUAGE_ENGLISH, OS_CODEPAGE_CENTRAL_EUROPEAN, -1, 5},
        {"ru_RU", OS_LANGUAGE_RUSSIAN, OS_CODEPAGE_CYRILLIC, -1, OS_TIME_FORMAT_24H},
        {"nl_NL", OS_LANGUAGE_ENGLISH, OS_CODEPAGE_WESTERN, -1, 5},
        {"el_GR", OS_LANGUAGE_ENGLISH, OS_CODEPAGE_OTHER, -1, 5},
        {"ar_EG", OS_LANGUAGE_ENGLISH, OS_CODEPAGE_OTHER, -1, 5},
    };
    for (const Case& c : cases) {
        // Has to come before the four queries, which take no locale argument and read the current
        // one.
        SysSetLocaleName(c.locale);
        EXPECT_EQ(OsGetUserLanguage(), c.language) << c.locale;
        EXPECT_EQ(OsGetCodePage(), c.codePage) << c.locale;
        EXPECT_EQ(OsGetUserCountry(), c.country) << c.locale;
        EXPECT_EQ(OsGetTimeFormatFlags(), c.timeFormat) << c.locale;
    }
}

// The size given counts the terminator: 4 units hold "tes". A host name that cannot be had gives
// empty text, and the UTF-8 user name comes back as wide text.
TEST(Names, ComputerAndUser) {
    SysFakeMachine machine;
    char16_t name[32];
    OsGetComputerName(32, name);
    EXPECT_EQ(std::u16string(name), u"TESTHOST");
    OsGetUserName(32, name);
    EXPECT_EQ(std::u16string(name), u"tester");
    OsGetUserName(4, name);
    EXPECT_EQ(std::u16string(name), u"tes");
    machine.SetHostName(nullptr);
    // The two escaped bytes are one UTF-8 character, so they become a single wide unit. The escape
    // ends at the r, which is no hex digit.
    machine.SetUserName("j\xC3\xBCrgen");
    OsGetComputerName(32, name);
    EXPECT_EQ(std::u16string(name), u"");
    OsGetUserName(32, name);
    EXPECT_EQ(std::u16string(name), u"jürgen");
}

// The argument packs two numbers: days since 1 January 1900 in the low 16 bits and minutes of the
// day above them.
TEST(Time, FromDays) {
    // A day is 86,400 seconds of 10,000,000 units of 100 ns each.
    EXPECT_EQ(OsTimeFromDays(1) - OsTimeFromDays(0), 864000000000ull);
    OsTimeDesc desc;
    OsFileTimeToDesc(OsTimeFromDays(0), &desc);
    EXPECT_EQ(std::vector<int32_t>({desc.year, desc.month, desc.day, desc.dayOfWeek, desc.hour, desc.minute,
                                    desc.second}),
              std::vector<int32_t>({1900, 1, 1, 1, 0, 0, 0}));   // a Monday
    // 90 minutes and 1 day: 2 January at 01:30.
    OsFileTimeToDesc(OsTimeFromDays(90u << 16 | 1), &desc);
    EXPECT_EQ(std::vector<int32_t>({desc.year, desc.month, desc.day, desc.hour, desc.minute}),
              std::vector<int32_t>({1900, 1, 2, 1, 30}));
    EXPECT_ASSERT(OsFileTimeToDesc(0, nullptr), "desc");
}

// Takes a leap day to a file time and back, then tries dates that must be refused and a shift to
// local time.
TEST(Time, DescriptionsAndBack) {
    OsTimeDesc desc{2024, 2, 29, 6 /* ignored */, 23, 59, 58};
    uint64_t fileTime = OsDescToFileTime(desc);
    // 0 is the answer for an invalid description, so it has to be ruled out before the round trip.
    ASSERT_NE(fileTime, 0u);
    OsTimeDesc back;
    OsFileTimeToDesc(fileTime, &back);
    EXPECT_EQ(back.dayOfWeek, 4);   // a Thursday
    // The weekday is worked out from the date and replaces the wrong 6 given. Setting it back lets
    // the whole struct be compared at once.
    back.dayOfWeek = desc.dayOfWeek;
    EXPECT_EQ(std::memcmp(&back, &desc, sizeof desc), 0);
    EXPECT_EQ(fileTime % 10'000'000, 0u) << "no milliseconds";

    // Each entry has one field out of range. 1600 lies before 1601, where file times begin. The
    // entries with 65536 added would turn into valid dates if a field were cut to 16 bits before
    // the check.
    const OsTimeDesc invalid[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0},
        {2024, 1, 1, 0, 24, 0, 0}, {2024, 1, 1, 0, 0, 60, 0}, {1600, 1, 1, 0, 0, 0, 0},
        {2024, 1, 1, 0, -1, 0, 0}, {65536 + 2024, 1, 1, 0, 0, 0, 0}, {2024, 65536 + 1, 1, 0, 0, 0, 0},
    };
    for (const OsTimeDesc& d : invalid)
        EXPECT_EQ(OsDescToFileTime(d), 0u) << d.year << "-" << d.month << "-" << d.day << " " << d.hour;

    SysFakeClock clock;
    // Five hours behind: 23:59:58 becomes 18:59:58 on the same day.
    clock.SetLocalOffsetSeconds(-5 * 3600);
    OsTimeDesc local;
    OsFileTimeToLocalDesc(fileTime, &local);
    EXPECT_EQ(local.day, 29);
    EXPECT_EQ(local.hour, 18);
}

TEST(Time, PerformanceCounter) {
    SysFakeClock clock;
    uint64_t before = OsPerfCounter();
    clock.AdvanceMs(250);
    uint64_t after = OsPerfCounter();
    EXPECT_EQ(OsPerfToMilliseconds(after - before), 250u);
    EXPECT_EQ(OsPerfToMicroseconds(after - before), 250000u);
    EXPECT_EQ(OsPerfToMicroseconds(7), 0u);   // below one unit
    // A count whose product passes 64 bits is still converted, then kept to
    // 32 bits.
    uint64_t huge = 1ull << 60;
    // 2^60 times 1,000,000 needs 80 bits, so the expected value is worked out in 128 and only then
    // cut to 32.
    uint64_t exact = uint64_t(static_cast<unsigned __int128>(huge) * 1000000 / SYS_PERF_FREQUENCY);
    EXPECT_EQ(OsPerfToMicroseconds(huge), uint32_t(exact));
}

// Each set must return the precision that was in force before it. The original is restored at the
// end, since the control word stays changed for whatever runs next on the thread.
TEST(Services, FpuPrecision) {
    uint32_t original = OsGetFpuPrecision();
    for (uint32_t bits : {OS_FPU_PRECISION_SINGLE, OS_FPU_PRECISION_DOUBLE, OS_FPU_PRECISION_EXTENDED}) {
        uint32_t previous = OsGetFpuPrecision();
        EXPECT_EQ(OsSetFpuPrecision(bits), previous);
        EXPECT_EQ(OsGetFpuPrecision(), bits);
    }
    OsSetFpuPrecision(original);
    EXPECT_EQ(OsGetFpuPrecision(), original);
}

TEST(Services, Guids) {
    SysGuid a, b;
    ASSERT_TRUE(OsCreateGuid(&a));
    ASSERT_TRUE(OsCreateGuid(&b));
    EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
    // The top four bits of data3 hold the GUID version, and 4 means random.
    EXPECT_EQ(a.data3 >> 12, 4) << "version 4";
    // The standard variant has the binary digits 10 on top of this byte, which is 2 after the
    // shift.
    EXPECT_EQ(a.data4[0] >> 6, 2) << "the standard variant";
}

// "Full access for everyone" becomes access for the file's own user: the
// file is never opened to others.
TEST(Services, FileAccessIsTheUsersOnly) {
    std::string path = ZvTestTempDir() + "/program";
    std::ofstream(path) << "image";
    // The content is written first, because the file takes no more writes from its user after
    // this.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    std::u16string wide = ProgramPath(path);
    OsSetFileAccessAll(wide.c_str());
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the owner's write bit is added: 0444 becomes 0644, not 0666.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(SysGetFileAttributes(wide.c_str()) & SYS_FILE_ATTRIBUTE_READONLY, 0u);

    // On the 9x family there are no file permissions to change.
    ASSERT_EQ(chmod(path.c_str(), 0400), 0);
    SysOsVersion nineX{4, 10, 2222, SYS_VER_PLATFORM_WIN32_WINDOWS};
    SysSetOsVersion(&nineX);
    OsSetFileAccessAll(wide.c_str());
    // The real version is put back before the checks, so that a failed assertion cannot leave the
    // 9x one to later tests.
    SysSetOsVersion(nullptr);
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0400u);
}

// Ties HashBytes to the hash used by the containers, so that a value from one can be compared with
// the other.
TEST(HashBytes, IsTheHashOfTheTables) {
    const char text[] = "Zavrenne system hash";
    // No bytes leave the start value unchanged, whatever the pointer.
    EXPECT_EQ(HashBytes(text, 0), HASH_MIX_START);
    // One less than the array's size leaves out the terminator.
    EXPECT_EQ(HashBytes(text, sizeof text - 1), HashMixBytes(text, sizeof text - 1));
    EXPECT_NE(HashBytes("a", 1), HashBytes("b", 1));
    // The four bytes of a key, taken as they lie in memory, must hash like the key itself; the
    // values include both ends of the range.
    for (uint32_t key : {0u, 1u, 0x12345678u, 0xFFFFFFFFu})
        EXPECT_EQ(HashBytes(&key, 4), THashKeyVal<uint32_t>::GetHash(key)) << key;
}

}  // namespace
