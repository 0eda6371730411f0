/*
 * Turns a collision payload into arrays of shapes and points, and turns those into pathing
 * vertices and portal ends. All shapes share one point array, in which each shape owns a
 * consecutive run given by its first index and count. Parsing fills the layer as it goes and stops
 * at the first mismatch, whereupon the load destroys the partial layer. The gathering step walks
 * the runs in payload order, which matters because a portal can reach from one shape into the
 * next.
 */
#include "engine/map/collision/collapi.h"

#include "core/error/error.h"
#include "engine/map/services/mapreader.h"

#include <algorithm>

namespace {

bool Parse(CMapReader* reader, MapCollision* collision) {
    if (!reader->Header(COLLISION_SIGNATURE, COLLISION_VERSION))
        return false;
    uint16_t shapeCount = 0, pointCount = 0;
    if (!reader->U16(&shapeCount) || !reader->U16(&pointCount))
        return false;
    // The counts reserve no more than the payload can hold.
    collision->shapes.SetCountAlloc(uint32_t(std::min<size_t>(shapeCount, reader->Left())), 0);
    collision->points.SetCountAlloc(uint32_t(std::min<size_t>(pointCount, reader->Left() / COLLISION_POINT_BYTES)),
                                    0);
    for (uint32_t shape = 0; shape < shapeCount; ++shape) {
        uint8_t n = 0;
        if (!reader->U8(&n))
            return false;
        uint32_t first = collision->points.Count();
        // Covers the whole run at once, so the reads in the loop below need no checks. With 2
        // points declared and 2 already read, a further shape of 1 fails, as 2 + 1 > 2.
        if (first + n > pointCount || !reader->Has(size_t(n) * COLLISION_POINT_BYTES))
            return false;
        collision->shapes.Add({shape, n, first, 1});
        for (uint32_t i = 0; i < n; ++i) {
            int32_t x = 0, y = 0;
            MapCollisionPoint point;
            reader->I32(&x);
            reader->I32(&y);
            reader->U8(&point.flags);
            point.x = float(x);
            point.y = float(y);
            collision->points.Add(point);
        }
    }
    return true;
}

}  // namespace

MapCollision* CollisionCreate() { return new MapCollision; }

MapCollision* CollisionLoad(uint32_t dataBytes, const void* data, uint32_t parse) {
    MapCollision* collision = CollisionCreate();
    if (!parse)
        return collision;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    CMapReader reader(bytes, bytes + dataBytes);
    if (!Parse(&reader, collision)) {
        CollisionDestroy(collision);
        return nullptr;
    }
    return collision;
}

void CollisionDestroy(MapCollision* collision) {
    ASSERT(collision);
    delete collision;
}

// Appends to both outputs without clearing them; portal ids start over at each call.
void CollisionGatherPathing(const MapCollision* collision, TArray<CollisionPathVertex>* vertices,
                            TArray<CollisionPortalPoint>* portals) {
    if (!collision)
        return;
    // A portal started by a shape's last point is closed by the next
    // shape's first point: the pending portal spans shapes.
    bool portalPending = false;
    uint16_t nextPortalId = COLLISION_FIRST_PORTAL_ID;
    for (const MapCollisionShape& shape : collision->shapes) {
        for (uint32_t i = 0; i < shape.pointCount; ++i) {
            const MapCollisionPoint& point = collision->points[shape.firstPoint + i];
            CollisionPathVertex vertex = {point.x, point.y, {0, 0}, 0, 0};
            // Closing comes before the point's own flags are looked at, so one point can end a
            // portal and start another. Points A and B flagged, followed by C, give the ends A, B,
            // B, C.
            if (portalPending) {
                portals->Add({point.x, point.y});
                portalPending = false;
            }
            if (point.flags & (COLLISION_POINT_PORTAL_A | COLLISION_POINT_PORTAL_B)) {
                if (point.flags & COLLISION_POINT_PORTAL_A)
                    vertex.flags |= COLLISION_VERTEX_PORTAL_A;
                if (point.flags & COLLISION_POINT_PORTAL_B)
                    vertex.flags |= COLLISION_VERTEX_PORTAL_B;
                vertex.portalId = nextPortalId++;
                portals->Add({point.x, point.y});
                portalPending = true;
            }
            // A shape without points adds no vertex and no chain end, and a pending portal passes
            // over it to the next point.
            if (i + 1 == shape.pointCount)
                vertex.flags |= COLLISION_VERTEX_CHAIN_END;
            vertices->Add(vertex);
        }
    }
}
