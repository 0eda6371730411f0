// Reading "Crash.dmp" back, for the dump viewer and tests. A dump comes from
// outside the running program (a user may send one in, or it may be cut
// short by the crash it records), so every field is checked and a damaged
// file gives a message, never a fault.
#pragma once

#include "sys/debug/debug.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SysDumpRange {
    uint64_t address;
    std::vector<uint8_t> bytes;
};

struct SysDump {
    uint32_t version = 0;
    uint32_t threadId = 0;
    SysImageInfo image = {0, 0};
    bool hasException = false;
    SysExceptionRecord exception = {};
    SysContext context = {};
    std::vector<SysDumpRange> memory;   // adjacent pieces joined, in file order
    std::string maps;                   // the memory map as the kernel wrote it
};

// Parses a whole dump. False with a message saying what is wrong and where
// (a truncated file, a damaged section, an unknown version).
bool SysDumpRead(const uint8_t* data, size_t size, SysDump* dump, std::string* error);
bool SysDumpReadFile(const char* path, SysDump* dump, std::string* error);

// The dump as text: exception, registers, the frame-pointer trace walked in
// the kept stack, memory ranges as hex with printable copies, and the memory
// map. Control characters of the map text show as ".".
std::string SysDumpFormat(const SysDump& dump);

// The platform's name for an exception code, "unknown exception" for others.
const char* SysDumpExceptionName(uint32_t code);
