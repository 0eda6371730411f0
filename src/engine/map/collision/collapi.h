// The collision layer of a map: polylines of walkable-space boundaries. A
// loaded client map carries an empty layer; the conversion parses the
// chunk into its state, where the path-map build gathers the lines as
// pathing vertices and portals.
//
// Payload: u32 signature, u8 version 0, u16 shape count, u16 point count
// (all shapes), then per shape u8 n and n points of 9 bytes {i32 x, i32 y,
// u8 flags}. Point flag bit 0 or 1 makes the point the first end of a
// portal edge (two kinds) whose second end is the next point.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t COLLISION_SIGNATURE = 0xFA9A8550;
constexpr uint8_t COLLISION_VERSION = 0;
constexpr uint32_t COLLISION_POINT_BYTES = 9;
constexpr uint8_t COLLISION_POINT_PORTAL_A = 0x1;
constexpr uint8_t COLLISION_POINT_PORTAL_B = 0x2;

struct MapCollisionPoint {
    float x, y;
    uint8_t flags;
};

struct MapCollisionShape {
    uint32_t index;
    uint32_t pointCount;
    uint32_t firstPoint;   // into the point array
    uint32_t one;          // always 1
};

struct MapCollision {
    TArray<MapCollisionShape> shapes{64};
    TArray<MapCollisionPoint> points{21};
};

// The pathing output: a vertex per point and the two ends of each portal.
constexpr uint32_t COLLISION_VERTEX_CHAIN_END = 0x02;
constexpr uint32_t COLLISION_VERTEX_PORTAL_A = 0x0C;
constexpr uint32_t COLLISION_VERTEX_PORTAL_B = 0x14;
constexpr uint16_t COLLISION_FIRST_PORTAL_ID = 0x8000;

struct CollisionPathVertex {
    float x, y;
    uint32_t reserved[2];
    uint32_t flags;
    uint16_t portalId;
};
struct CollisionPortalPoint {
    float x, y;
};

MapCollision* CollisionCreate();
// With parse 0 (a loaded client map) the data is ignored and an empty layer
// returned; with 1 the payload is parsed, null when it is not valid.
MapCollision* CollisionLoad(uint32_t dataBytes, const void* data, uint32_t parse);
void CollisionDestroy(MapCollision* collision);
void CollisionGatherPathing(const MapCollision* collision, TArray<CollisionPathVertex>* vertices,
                            TArray<CollisionPortalPoint>* portals);
