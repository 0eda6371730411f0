// Lookups in the key-code table (engine/event/oskeys.cpp).
#pragma once

#include <cstdint>

// The key id of a virtual key (OS_VK_EXTENDED for the extended key), or
// OS_KEY_UNKNOWN.
uint32_t OsKeyFromVirtualKey(uint32_t code);
// A virtual key of the id (with OS_VK_EXTENDED for an extended one), or 0.
// Ids of several keys give one of them.
uint32_t OsKeyToVirtualKey(uint32_t key);
