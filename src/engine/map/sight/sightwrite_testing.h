// Sight payloads and solids for tests, fuzz seeds and tools/mapgen. Never
// in the product.
#pragma once

#include "engine/map/sight/sight.h"

#include <vector>

// The Stripped payload: magic, version and the end record.
std::vector<uint8_t> SightWriteStripped();
// The planes of an axis-aligned box (normals outward; inside n.p + d <= 0).
void SightBoxPlanes(const CVector3& minPoint, const CVector3& maxPoint, CPlane out[6]);
// Appends one solid of flags to solids.
void SightAddSolid(SightSolids* solids, uint32_t flags, const CPlane* planes, uint32_t count);
// Model-to-world rows of a placement turned by yaw radians about the
// vertical, scaled uniformly and moved to position.
void SightRowsFor(const CVector3& position, float yaw, float scale, float rows[3][4]);

// Seeds of fuzz_sight: a byte of query count, 32-byte queries, then a
// Bloated payload (a random world of boxes, an empty one, a single door).
std::vector<std::vector<uint8_t>> SightFuzzSeeds();
