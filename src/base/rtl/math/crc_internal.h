// The three ways CrcCompute works, open to the tests so that each is checked on
// every machine whichever the dispatch picks. All take and return the
// register itself (no inversions): the register of a message is linear in
// its bits, which is what lets the folded form hand its rest to the tables.
#pragma once

#include <cstddef>
#include <cstdint>

// Eight bytes per step through eight 256-entry tables; any processor.
uint32_t CrcUpdateTables(uint32_t reg, const uint8_t* data, size_t bytes);

// Carry-less multiplication folding 64 bytes per step. Only where
// CrcCarrylessAvailable() says the processor has the instructions.
bool CrcCarrylessAvailable();
uint32_t CrcUpdateCarryless(uint32_t reg, const uint8_t* data, size_t bytes);

// The same folding on 512-bit registers, 256 bytes per step. Only where
// CrcWideAvailable() says the processor has them.
bool CrcWideAvailable();
uint32_t CrcUpdateWide(uint32_t reg, const uint8_t* data, size_t bytes);
