// Thread-local storage slots: an index, allocated once, that names one
// pointer-sized value per thread.
#pragma once

#include <cstdint>

constexpr uint32_t SYS_TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

// A new slot, null in every thread; SYS_TLS_OUT_OF_INDEXES when none is left.
uint32_t SysTlsAlloc();
// The slot goes back; the values threads kept in it are not freed.
bool SysTlsFree(uint32_t index);
// The calling thread's value (null until it sets one). Sets the last error
// to success, so that a null value can be told from a failure.
void* SysTlsGetValue(uint32_t index);
bool SysTlsSetValue(uint32_t index, void* value);
