// The equipment slot of an item type, apart from the doll's header (both
// name the slot count).
#pragma once

#include <cstdint>

uint32_t GmStyleEquipSlotOfType(uint32_t type);
