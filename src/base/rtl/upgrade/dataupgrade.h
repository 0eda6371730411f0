// Upgrades of stored records that carry a version number: a chain of
// procedures, one per version step, brings a record up to the current
// version.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

// Converts a record of version v into version v + 1, writing it into output
// (empty on entry). Non-zero on success.
using DataUpgradeProc = int (*)(uint32_t bytes, const void* data, uintptr_t userValue,
                                TArray<uint8_t>* output);

// Runs procs[from] .. procs[to - 1], each on the previous one's output, and
// stops early at a null procedure or a failed step. Leaves the bytes of the
// version reached in output and returns that version (to when every step
// succeeded).
uint32_t DataUpgrade(uint32_t bytes, const void* data, uint32_t fromVersion, uint32_t toVersion,
                     const DataUpgradeProc* procs, uintptr_t userValue, TArray<uint8_t>* output);
