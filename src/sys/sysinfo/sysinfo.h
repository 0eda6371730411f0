// Facts about the machine, the user and the operating system the program
// believes it runs on.
//
// The operating-system version is a setting, not a reading: the program's
// version branches were written for one platform's versions, and this
// machine's kernel numbers mean something else. It defaults to 6.1.
//
// The user's language, country, time format and code page come from the
// locale the user chose (LC_ALL, LC_MESSAGES, LANG, in that order, or the
// setting below), expressed in the platform's numbers: language ids as
// primary language | sub-language << 10, code pages as the platform's
// 8-bit code page that language would use.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Processor ----

struct SysCpuInfo {
    bool hasCpuid;              // all else is 0 without it
    char vendor[12];            // e.g. "GenuineIntel", not terminated
    uint32_t maxLeaf;
    uint32_t signature;         // leaf 1 eax: stepping 0-3, model 4-7, family 8-11, ...
    uint32_t features;          // leaf 1 edx
    uint32_t features2;         // leaf 1 ecx
    uint32_t maxExtendedLeaf;   // leaf 0x80000000 eax
    uint32_t extendedFeatures;  // leaf 0x80000001 edx, when the extended range reaches it
};
void SysGetCpuInfo(SysCpuInfo* info);
uint32_t SysGetProcessorCount();   // at least 1
uint64_t SysReadTimeStampCounter();

// Bytes of physical memory (the kernel's memory status, here so that a
// fake machine can fix it).
uint64_t SysGetTotalPhysicalMemory();

// The x87 control word: precision control in bits 8-9 (0x000 single, 0x200
// double, 0x300 extended).
uint16_t SysGetFpuControlWord();
void SysSetFpuControlWord(uint16_t word);

// ---- Operating-system version ----

constexpr uint32_t SYS_VER_PLATFORM_WIN32_WINDOWS = 1;   // the 9x family
constexpr uint32_t SYS_VER_PLATFORM_WIN32_NT = 2;

struct SysOsVersion {
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platformId;
};
// The setting's value: 6.1.7601, NT, unless set otherwise.
void SysGetOsVersion(SysOsVersion* version);
// Null restores the default.
void SysSetOsVersion(const SysOsVersion* version);
// The old packed form: major in bits 0-7, minor in 8-15, build in 16-30, and
// bit 31 set for the 9x family.
uint32_t SysGetVersion();

// ---- User and locale ----

constexpr uint16_t SysMakeLangId(uint16_t primary, uint16_t sub) { return uint16_t(sub << 10 | primary); }
constexpr uint16_t SysPrimaryLangId(uint16_t langId) { return langId & 0x3FF; }
constexpr uint16_t SysSubLangId(uint16_t langId) { return langId >> 10; }

// Replaces the environment's locale, e.g. "ko_KR.UTF-8"; null goes back to
// the environment.
void SysSetLocaleName(const char* name);
// The language id of the user's locale: "C", "POSIX" or none give US
// English (0x0409); a language without a platform id gives 0x0400.
uint16_t SysGetUserDefaultLangId();
// The platform's 8-bit code page for the user's language: 1252 for western
// languages, 932 Japanese, 949 Korean, 950 traditional and 936 simplified
// Chinese, 1250 central European, 1251 Cyrillic, and so on.
uint32_t SysGetAnsiCodePage();
// The same for any language id (a keyboard layout's language): Chinese by
// its sub-language, 1252 for languages this table does not know.
uint32_t SysGetLangAnsiCodePage(uint16_t langId);
// The country's calling code (1 United States, 2 Canada, 82 Korea, ...);
// 0 when the locale names no country this table knows.
uint32_t SysGetUserCountryCode();
// The time format the platform would show for the locale ("h:mm:ss tt",
// "HH:mm:ss", ...): H/HH 24-hour, h/hh 12-hour, tt the AM/PM mark.
// Returns the length, or 0 when it does not fit (dst is then empty).
uint32_t SysGetUserTimeFormat(char* dst, size_t dstBytes);

// The host name up to its first dot, at most 15 bytes, and the login name
// of the user, at most 256 bytes. Return the length; 0 (dst empty) when
// unknown or when it does not fit dstBytes with its terminator.
constexpr size_t SYS_MAX_COMPUTER_NAME = 15;
constexpr size_t SYS_MAX_USER_NAME = 256;
uint32_t SysGetComputerName(char* dst, size_t dstBytes);
uint32_t SysGetUserName(char* dst, size_t dstBytes);

// ---- Replacing the machine ----

// Where the facts come from; tests install fixed ones (sysinfo_testing.h).
struct SysInfoOps {
    void (*cpuInfo)(SysCpuInfo* info);
    uint32_t (*processorCount)();
    uint64_t (*readTimeStampCounter)();
    uint64_t (*totalPhysicalMemory)();
    // Terminated names; false when unknown or too long for bytes.
    bool (*hostName)(char* dst, size_t bytes);
    bool (*userName)(char* dst, size_t bytes);
};
// Returns the previous table; null restores the machine's own.
const SysInfoOps* SysInfoInstall(const SysInfoOps* ops);
