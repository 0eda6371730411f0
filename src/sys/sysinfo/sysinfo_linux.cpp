// The machine's own facts: the processor identification instruction, the
// time-stamp counter, the kernel's processor count, host and user names.
#include "sys/sysinfo/sysinfo.h"

#include "sys/kernel/memstatus.h"

#include <cstring>
#include <pwd.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Decides more than the cpuid call: the time-stamp counter and the x87 control word below depend
// on it too.
#define SYS_HAS_CPUID 1
#else
#define SYS_HAS_CPUID 0
#endif

namespace {

// Clears everything first, so fields that the processor does not report stay 0 and an early return
// leaves hasCpuid false.
void MachineCpuInfo(SysCpuInfo* info) {
    *info = {};
#if SYS_HAS_CPUID
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return;
    info->hasCpuid = true;
    info->maxLeaf = a;
    // The vendor text comes in the register order ebx, edx, ecx, not b, c, d. It fills all 12
    // bytes, with no terminator.
    std::memcpy(info->vendor, &b, 4);
    std::memcpy(info->vendor + 4, &d, 4);
    std::memcpy(info->vendor + 8, &c, 4);
    if (info->maxLeaf >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
        info->signature = a;
        info->features = d;
        info->features2 = c;
    }
    // Gives 0 when there is no extended range, so the comparison below then skips the leaf.
    info->maxExtendedLeaf = __get_cpuid_max(0x80000000, nullptr);
    if (info->maxExtendedLeaf >= 0x80000001 && __get_cpuid(0x80000001, &a, &b, &c, &d))
        info->extendedFeatures = d;
#endif
}

uint32_t MachineProcessorCount() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which becomes 1.
    return count > 0 ? uint32_t(count) : 1;
}

uint64_t MachineReadTsc() {
#if SYS_HAS_CPUID
    return __rdtsc();
#else
    return 0;
#endif
}

uint64_t MachineTotalMemory() {
    SysMemoryStatus status;
    SysGlobalMemoryStatus(&status);
    return status.totalPhys;
}

bool Copy(const char* text, size_t length, char* dst, size_t bytes) {
    // A length equal to bytes fails too, as the terminator would not fit.
    if (length == 0 || length >= bytes)
        return false;
    std::memcpy(dst, text, length);
    dst[length] = 0;
    return true;
}

bool MachineHostName(char* dst, size_t bytes) {
    // gethostname may leave a truncated name unterminated; the zeroed last byte, kept out of the
    // size passed, ends it anyway.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return false;
    return Copy(name, std::strlen(name), dst, bytes);
}

bool MachineUserName(char* dst, size_t bytes) {
    passwd entry;
    passwd* found = nullptr;
    // Holds the strings that entry points to, so the name must be copied out before returning.
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_name)
        return false;
    return Copy(found->pw_name, std::strlen(found->pw_name), dst, bytes);
}

}  // namespace

// A const object at namespace scope is local to its file by default; extern makes it visible to
// sysinfo.cpp. The initialisers follow the field order of SysInfoOps.
extern const SysInfoOps g_sysMachineInfoOps = {MachineCpuInfo, MachineProcessorCount, MachineReadTsc, MachineTotalMemory,
                                               MachineHostName, MachineUserName};

uint16_t SysGetFpuControlWord() {
#if SYS_HAS_CPUID
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
#else
    // Bits 8-9 of this fixed value are 0x300, extended precision.
    return 0x037F;
#endif
}

void SysSetFpuControlWord(uint16_t word) {
#if SYS_HAS_CPUID
    // Changes the calling thread's control word only.
    __asm__ volatile("fldcw %0" : : "m"(word));
#else
    (void)word;
#endif
}
