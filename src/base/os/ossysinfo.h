// The system information record: what the client tells the game server
// about the machine, and what crash reports print of it.
#pragma once

#include <cstdint>

constexpr uint8_t OS_SYSTEM_INFO_VERSION = 3;
constexpr uint32_t OS_SYSTEM_INFO_BYTES = 92;   // on the wire, little-endian

// Processor feature bits.
constexpr uint16_t OS_CPU_3DNOW = 0x0001;      // only on "AuthenticAMD"
constexpr uint16_t OS_CPU_CMOV = 0x0002;
constexpr uint16_t OS_CPU_EST = 0x0004;        // enhanced speed stepping
constexpr uint16_t OS_CPU_HTT = 0x0008;
constexpr uint16_t OS_CPU_MMX = 0x0010;
constexpr uint16_t OS_CPU_PSN = 0x0020;        // processor serial number
constexpr uint16_t OS_CPU_SSE = 0x0040;
constexpr uint16_t OS_CPU_SSE2 = 0x0080;
constexpr uint16_t OS_CPU_SSE3 = 0x0100;
constexpr uint16_t OS_CPU_TSC = 0x0200;

// Flags.
constexpr uint32_t OS_SYSINFO_MODEM = 1;                 // connected through a modem
constexpr uint32_t OS_SYSINFO_NO_CONNECTION_STATE = 2;   // connection state not readable
constexpr uint32_t OS_SYSINFO_DVD = 4;                   // a DVD drive is present
constexpr uint32_t OS_SYSINFO_NO_DRIVE_QUERY = 8;        // no drive could be asked

// Field by field as it goes on the wire (offsets in the comments); zero
// where nothing was found. Numbers too large for their field hold the
// field's largest value.
struct OsSystemInfo {
    uint8_t version;              //  0: OS_SYSTEM_INFO_VERSION
    uint8_t reserved1;            //  1
    uint16_t size;                //  2: OS_SYSTEM_INFO_BYTES
    uint8_t processorCount;       //  4
    uint8_t reserved5;            //  5
    uint16_t cpuFeatures;         //  6: OS_CPU_*
    uint16_t cpuMhz;              //  8: 0 without a time-stamp counter
    uint16_t cpuSignature;        // 10: family 8-11, model 4-7, stepping 0-3
    char cpuVendor[12];           // 12: not terminated
    uint8_t osMajor;              // 24
    uint8_t osMinor;              // 25
    uint16_t physicalMemoryMb;    // 26: to the nearest MB
    uint32_t flags;               // 28: OS_SYSINFO_*
    uint32_t displayDeviceId;     // 32
    uint32_t displayDriverBuild;  // 36
    uint32_t displayVendorId;     // 40
    uint16_t videoMemoryMb;       // 44
    uint16_t directXVersion;      // 46: see OsDirectXVersionCode
    char soundName[24];           // 48: terminated
    char soundText[16];           // 72: terminated
    uint32_t soundNumbers;        // 88: c | a << 4 | b << 16
};

// Fills the record for this machine. Takes at least 100 ms when the
// processor has a time-stamp counter (its clock is measured over that time).
void OsGetSystemInfo(OsSystemInfo* info);

// The record's 92 bytes as they go to the server.
void OsSystemInfoToBytes(const OsSystemInfo& info, uint8_t bytes[OS_SYSTEM_INFO_BYTES]);

// The sound device's description for later records: up to 23 and 15 bytes
// of its name and text, and three numbers.
void OsSetSoundDeviceInfo(const char* name, const char* text, uint32_t a, uint32_t b, uint32_t c);

// A file's version: major.minor.build.revision, all 0 for a missing file.
struct OsFileVersion {
    uint16_t major;
    uint16_t minor;
    uint16_t build;
    uint16_t revision;
};
// The DirectX version code from the versions of the three graphics
// libraries: 0x9020, 0x8161, 0x8120, 0x8020 or 0. This machine has none of
// them, so its records carry 0.
uint16_t OsDirectXVersionCode(const OsFileVersion& d3d9, const OsFileVersion& d3d8, const OsFileVersion& ddraw);
