// Small services of the system: the processor's floating-point precision,
// GUIDs, and opening a file to its user.
#pragma once

#include "sys/shell/shell.h"

#include <cstdint>

// Precision bits of the x87 control word (bits 8-9).
constexpr uint32_t OS_FPU_PRECISION_SINGLE = 0x000;
constexpr uint32_t OS_FPU_PRECISION_DOUBLE = 0x200;
constexpr uint32_t OS_FPU_PRECISION_EXTENDED = 0x300;
constexpr uint32_t OS_FPU_PRECISION_MASK = 0x300;

uint32_t OsGetFpuPrecision();
// Writes the precision bits when they differ; returns the previous ones.
uint32_t OsSetFpuPrecision(uint32_t bits);

// True with a new random GUID; false with 16 zero bytes when none can be
// made.
bool OsCreateGuid(SysGuid* guid);

// Lets the user of this program read and write the file (clears its
// read-only attribute), so that a program installed by one account can be
// patched by it. Never opens the file to other users. Does nothing on the
// 9x family.
void OsSetFileAccessAll(const char16_t* path);
