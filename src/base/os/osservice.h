// Small services of the system: the processor's floating-point precision,
// GUIDs, and opening a file to its user.
#pragma once

#include <cstdint>

// Precision bits of the x87 control word (bits 8-9).
constexpr uint32_t OS_FPU_PRECISION_SINGLE = 0x000;
constexpr uint32_t OS_FPU_PRECISION_DOUBLE = 0x200;
constexpr uint32_t OS_FPU_PRECISION_EXTENDED = 0x300;
constexpr uint32_t OS_FPU_PRECISION_MASK = 0x300;

uint32_t OsGetFpuPrecision();
// Writes the precision bits when they differ; returns the previous ones.
uint32_t OsSetFpuPrecision(uint32_t bits);

struct OsGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
// A new random GUID (version 4); true.
bool OsCreateGuid(OsGuid* guid);

// Lets the user of this program read and write the file (clears its
// read-only attribute), so that a program installed by one account can be
// patched by it. Never opens the file to other users. Does nothing on the
// 9x family.
void OsSetFileAccessAll(const char16_t* path);
