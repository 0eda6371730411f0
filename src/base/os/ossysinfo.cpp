/*
 * Collects facts about the machine into one record and turns that record into its wire bytes.
 * OsGetSystemInfo zeroes the record and then fills in what it finds, so a field without a source
 * stays 0. The sound fields come from a static copy, which OsSetSoundDeviceInfo has to fill
 * beforehand. Writing the bytes is a separate step that reads nothing but the record.
 */
#include "base/os/ossysinfo.h"

#include "core/error/error.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "core/endian/endian.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/time/sysclock.h"

namespace {

struct SoundDevice {
    char name[24];
    char text[16];
    uint32_t numbers;
};
SoundDevice s_sound;

uint16_t Clamp16(uint64_t value) { return value > 0xFFFF ? 0xFFFF : uint16_t(value); }

// Maps the processor's feature words to the record's bits through a table of word, bit position
// and result. 3DNow! stands outside the table because it also depends on the vendor.
uint16_t FeatureBits(const SysCpuInfo& cpu) {
    if (!cpu.hasCpuid)
        return 0;
    struct Bit {
        const uint32_t SysCpuInfo::*word;
        unsigned bit;
        uint16_t feature;
    };
    static const Bit kBits[] = {
        {&SysCpuInfo::features, 15, OS_CPU_CMOV},  {&SysCpuInfo::features2, 7, OS_CPU_EST},
        {&SysCpuInfo::features, 28, OS_CPU_HTT},   {&SysCpuInfo::features, 23, OS_CPU_MMX},
        {&SysCpuInfo::features, 18, OS_CPU_PSN},   {&SysCpuInfo::features, 25, OS_CPU_SSE},
        {&SysCpuInfo::features, 26, OS_CPU_SSE2},  {&SysCpuInfo::features2, 0, OS_CPU_SSE3},
        {&SysCpuInfo::features, 4, OS_CPU_TSC},
    };
    uint16_t bits = 0;
    for (const Bit& b : kBits)
        if ((cpu.*b.word >> b.bit) & 1)
            bits |= b.feature;
    if ((cpu.extendedFeatures >> 31) & 1 && MemCmp(cpu.vendor, "AuthenticAMD", 12) == 0)
        bits |= OS_CPU_3DNOW;
    return bits;
}

// The processor's clock, counted over at least 100 ms of the process clock
// from one of its ticks to another.
uint16_t MeasureMhz() {
    uint32_t t0 = ExeTimeGetMs();
    uint32_t start;
    // Waiting for the clock to step puts the start on a tick. A start part way through one would
    // make the elapsed time read longer than it was.
    while ((start = ExeTimeGetMs()) == t0)
        SysSleep(1);
    uint64_t counter0 = SysReadTimeStampCounter();
    uint32_t elapsed;
    while ((elapsed = ExeTimeGetMs() - start) < 100)
        SysSleep(1);
    uint64_t counter1 = SysReadTimeStampCounter();
    // Counts divided by 1000 times the milliseconds are MHz. The added tenth of a MHz lets 2399.9
    // come out as 2400 when the division drops the fraction. 240,000,000 counts in 100 ms give
    // 240,010,000 / 100,000 = 2400.
    return Clamp16((counter1 - counter0 + 100ull * elapsed) / (1000ull * elapsed));
}

uint64_t PackVersion(const OsFileVersion& v) {
    return uint64_t(v.major) << 48 | uint64_t(v.minor) << 32 | uint64_t(v.build) << 16 | v.revision;
}

constexpr uint64_t Version(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    return uint64_t(major) << 48 | uint64_t(minor) << 32 | uint64_t(build) << 16 | revision;
}

void Put8(uint8_t*& out, uint8_t value) { *out++ = value; }
void Put16(uint8_t*& out, uint16_t value) {
    EndianStore16(out, value);
    out += 2;
}
void Put32(uint8_t*& out, uint32_t value) {
    EndianStore32(out, value);
    out += 4;
}
void PutBytes(uint8_t*& out, const char* bytes, size_t count) {
    MemCopy(out, bytes, count);
    out += count;
}

}  // namespace

void OsGetSystemInfo(OsSystemInfo* info) {
    ASSERT(info);
    MemZero(info, sizeof(*info));
    info->version = OS_SYSTEM_INFO_VERSION;
    info->size = OS_SYSTEM_INFO_BYTES;
    uint32_t processors = SysGetProcessorCount();
    // 300 processors are stored as 255; a bare cast would leave 44.
    info->processorCount = uint8_t(processors > 0xFF ? 0xFF : processors);

    SysCpuInfo cpu;
    SysGetCpuInfo(&cpu);
    if (cpu.hasCpuid) {
        MemCopy(info->cpuVendor, cpu.vendor, sizeof(info->cpuVendor));
        info->cpuSignature = uint16_t(cpu.signature & 0xFFF);
        info->cpuFeatures = FeatureBits(cpu);
    }
    // Thread and process priorities do not change here: the platform's
    // threads all run at one priority.
    if (info->cpuFeatures & OS_CPU_TSC)
        info->cpuMhz = MeasureMhz();

    SysOsVersion version;
    SysGetOsVersion(&version);
    info->osMajor = uint8_t(version.major > 0xFF ? 0xFF : version.major);
    info->osMinor = uint8_t(version.minor > 0xFF ? 0xFF : version.minor);
    // Half a megabyte is added before the shift to round to the nearest: 0x7FF80000 bytes become
    // 0x80000000, which is 2048 MB.
    info->physicalMemoryMb = Clamp16((SysGetTotalPhysicalMemory() + 0x80000) >> 20);

    // Neither the connection-state service nor the drive query exists on
    // this machine, nor do the graphics libraries whose versions and
    // adapter would fill the display fields.
    info->flags = OS_SYSINFO_NO_CONNECTION_STATE | OS_SYSINFO_NO_DRIVE_QUERY;
    info->directXVersion = OsDirectXVersionCode({}, {}, {});

    MemCopy(info->soundName, s_sound.name, sizeof(info->soundName));
    MemCopy(info->soundText, s_sound.text, sizeof(info->soundText));
    info->soundNumbers = s_sound.numbers;
}

// Writes field by field instead of copying the struct, so the bytes do not depend on its padding
// or the processor's byte order. The order of the calls is the wire layout.
void OsSystemInfoToBytes(const OsSystemInfo& info, uint8_t bytes[OS_SYSTEM_INFO_BYTES]) {
    uint8_t* out = bytes;
    Put8(out, info.version);
    Put8(out, info.reserved1);
    Put16(out, info.size);
    Put8(out, info.processorCount);
    Put8(out, info.reserved5);
    Put16(out, info.cpuFeatures);
    Put16(out, info.cpuMhz);
    Put16(out, info.cpuSignature);
    PutBytes(out, info.cpuVendor, sizeof(info.cpuVendor));
    Put8(out, info.osMajor);
    Put8(out, info.osMinor);
    Put16(out, info.physicalMemoryMb);
    Put32(out, info.flags);
    Put32(out, info.displayDeviceId);
    Put32(out, info.displayDriverBuild);
    Put32(out, info.displayVendorId);
    Put16(out, info.videoMemoryMb);
    Put16(out, info.directXVersion);
    PutBytes(out, info.soundName, sizeof(info.soundName));
    PutBytes(out, info.soundText, sizeof(info.soundText));
    Put32(out, info.soundNumbers);
    // Catches a field left out or of the wrong width, but not two of equal width swapped.
    ASSERT(out == bytes + OS_SYSTEM_INFO_BYTES);
}

void OsSetSoundDeviceInfo(const char* name, const char* text, uint32_t a, uint32_t b, uint32_t c) {
    // The whole arrays go into the record, so the tail of an older, longer name has to be cleared
    // too.
    MemZero(&s_sound, sizeof(s_sound));
    StrCopy(s_sound.name, name ? name : "", sizeof(s_sound.name));
    StrCopy(s_sound.text, text ? text : "", sizeof(s_sound.text));
    // a = 3, b = 0x1234 and c = 5 give 0x12340035. Nothing is masked: the parts stay apart while c
    // is below 16 and a below 4096.
    s_sound.numbers = c | a << 4 | b << 16;
}

uint16_t OsDirectXVersionCode(const OsFileVersion& d3d9, const OsFileVersion& d3d8, const OsFileVersion& ddraw) {
    // The newest library decides first: with any d3d9 version but all zeros, the older two are not
    // looked at.
    if (PackVersion(d3d9))
        return 0x9020;
    uint64_t v8 = PackVersion(d3d8);
    if ((d3d8.major == 4 && v8 > Version(4, 8, 1, 900)) || (d3d8.major == 5 && v8 > Version(5, 1, 2600, 900)))
        return 0x8161;
    // "Above 880" and "at least 881" are the same bound. A d3d8 that misses it falls through to
    // the ddraw test.
    if ((d3d8.major == 4 && v8 > Version(4, 8, 1, 880)) || (d3d8.major == 5 && v8 >= Version(5, 1, 2600, 881)))
        return 0x8120;
    uint64_t vd = PackVersion(ddraw);
    if ((ddraw.major == 4 && vd >= Version(4, 8, 0, 400)) || (ddraw.major == 5 && vd >= Version(5, 1, 2258, 400)))
        return 0x8020;
    return 0;
}
