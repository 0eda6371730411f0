// Occluders payloads for tests, fuzz seeds and tools/mapgen. Never in the
// product.
#pragma once

#include "base/rtl/math/math.h"

#include <cstdint>
#include <vector>

struct OccludersWriteEntry {
    uint32_t id;
    std::vector<CVector3> vertices;
};
std::vector<uint8_t> OccludersWritePayload(const std::vector<OccludersWriteEntry>& entries);
