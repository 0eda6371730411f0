// A machine for tests: fixed processor, counter and names, installed for the
// life of the object (one at a time).
#pragma once

#include "sys/sysinfo/sysinfo.h"

#include <cstdint>

class SysFakeMachine {
public:
    // A "GenuineIntel" family 6 processor with CPUID and nothing else, 4
    // processors, a counter at 0 that moves 1000 per read, 4 GB of memory,
    // host "TESTHOST", user "tester".
    SysFakeMachine();
    ~SysFakeMachine();
    SysFakeMachine(const SysFakeMachine&) = delete;
    SysFakeMachine& operator=(const SysFakeMachine&) = delete;

    void SetCpuInfo(const SysCpuInfo& info);
    void SetProcessorCount(uint32_t count);
    void SetTimeStampCounter(uint64_t value, uint64_t stepPerRead);
    void SetTotalPhysicalMemory(uint64_t bytes);
    // Null: not known.
    void SetHostName(const char* name);
    void SetUserName(const char* name);
};
