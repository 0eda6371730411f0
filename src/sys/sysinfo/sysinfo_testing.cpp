/*
 * Replaces the machine with fixed facts that a test can change. The constructor creates the shared
 * state and installs a table of functions that read it, the setters change it, and the destructor
 * puts the former table back. The readers and setters take the state's lock, so a test may change
 * a fact while another thread reads it. The state and the former table sit in single file-wide
 * slots, so only one fake may exist at a time.
 */
#include "sys/sysinfo/sysinfo_testing.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

struct FakeState {
    std::mutex lock;
    SysCpuInfo cpu{};
    uint32_t processors = 4;
    uint64_t tsc = 0;
    // Makes successive readings differ by default, so code that waits for the counter to advance
    // can finish.
    uint64_t tscStep = 1000;
    uint64_t memory = 4ull << 30;
    bool hasHost = true, hasUser = true;
    std::string host = "TESTHOST", user = "tester";
};

// Plain functions in the table cannot carry an object, so they reach the state through this
// pointer, which is valid only while a fake exists.
FakeState* s_fake = nullptr;
const SysInfoOps* s_previous = nullptr;

// Keeps the contract of the real name functions: false for an unknown or empty name, or for one
// that leaves no room for its terminator.
bool CopyName(bool known, const std::string& name, char* dst, size_t bytes) {
    if (!known || name.empty() || name.size() >= bytes)
        return false;
    std::memcpy(dst, name.c_str(), name.size() + 1);
    return true;
}

// The entries are matched to the fields of SysInfoOps by position, so their order must follow the
// struct.
const SysInfoOps kFakeOps = {
    [](SysCpuInfo* info) {
        std::lock_guard<std::mutex> guard(s_fake->lock);
        *info = s_fake->cpu;
    },
    []() {
        std::lock_guard<std::mutex> guard(s_fake->lock);
        return s_fake->processors;
    },
    []() {
        std::lock_guard<std::mutex> guard(s_fake->lock);
        // The value is read and advanced under one lock, so two threads never get the same step.
        uint64_t value = s_fake->tsc;
        s_fake->tsc += s_fake->tscStep;
        return value;
    },
    []() {
        std::lock_guard<std::mutex> guard(s_fake->lock);
        return s_fake->memory;
    },
    [](char* dst, size_t bytes) {
        std::lock_guard<std::mutex> guard(s_fake->lock);
        return CopyName(s_fake->hasHost, s_fake->host, dst, bytes);
    },
    [](char* dst, size_t bytes) {
        std::lock_guard<std::mutex> guard(s_fake->lock);
        return CopyName(s_fake->hasUser, s_fake->user, dst, bytes);
    },
};

}  // namespace

SysFakeMachine::SysFakeMachine() {
    s_fake = new FakeState;
    s_fake->cpu.hasCpuid = true;
    std::memcpy(s_fake->cpu.vendor, "GenuineIntel", 12);
    s_fake->cpu.maxLeaf = 1;
    s_fake->cpu.signature = 0x000306A9;
    // Installed last, because its functions use s_fake as soon as they can be called.
    s_previous = SysInfoInstall(&kFakeOps);
}

SysFakeMachine::~SysFakeMachine() {
    // The former table goes back before the state is deleted, so new calls no longer reach it.
    // Calls already running must have ended by then.
    SysInfoInstall(s_previous);
    delete s_fake;
    s_fake = nullptr;
}

void SysFakeMachine::SetCpuInfo(const SysCpuInfo& info) {
    std::lock_guard<std::mutex> guard(s_fake->lock);
    s_fake->cpu = info;
}

void SysFakeMachine::SetProcessorCount(uint32_t count) {
    std::lock_guard<std::mutex> guard(s_fake->lock);
    s_fake->processors = count;
}

void SysFakeMachine::SetTimeStampCounter(uint64_t value, uint64_t stepPerRead) {
    std::lock_guard<std::mutex> guard(s_fake->lock);
    // This value is what the next reading returns; the step is added after it.
    s_fake->tsc = value;
    s_fake->tscStep = stepPerRead;
}

void SysFakeMachine::SetTotalPhysicalMemory(uint64_t bytes) {
    std::lock_guard<std::mutex> guard(s_fake->lock);
    s_fake->memory = bytes;
}

void SysFakeMachine::SetHostName(const char* name) {
    std::lock_guard<std::mutex> guard(s_fake->lock);
    // The flag records null as unknown, since a std::string cannot be built from a null pointer.
    s_fake->hasHost = name != nullptr;
    s_fake->host = name ? name : "";
}

void SysFakeMachine::SetUserName(const char* name) {
    std::lock_guard<std::mutex> guard(s_fake->lock);
    s_fake->hasUser = name != nullptr;
    s_fake->user = name ? name : "";
}
