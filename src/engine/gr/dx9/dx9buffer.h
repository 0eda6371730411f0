// Vertex and index buffers: how geometry reaches the device.
//
// Each context owns one allocator, made at its first geometry draw and
// destroyed with every buffer at each device reset and at the end. Small
// requests share 256 KB buffers, large ones get a buffer of their own.
// Geosets are converted to the device's layout once and kept in static
// buffers until the front end releases them or their buffer is recycled;
// dynasets, software-skinned geosets and depth-sorted index lists are
// written every frame into dynamic buffers whose allocations go at the
// next present. Buffers are kept most recently used last; one unused for
// 601 frames is freed, and a static buffer mostly written but mostly dead
// is emptied so that its live geosets upload again, packed.
#pragma once

#include "engine/gr/device/ddi.h"

#include <cstdint>

struct Dx9Context;
struct Dx9Buffer;
struct Dx9BufferAllocator;

constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr uint32_t BUFFER_GUARD_FREED = 0xDEADBEEF;
constexpr uint32_t DX9_BUFFER_SHARED_BYTES = 0x40000;
// A request below two thirds of a shared buffer shares one.
constexpr uint32_t DX9_BUFFER_SHARED_LIMIT = DX9_BUFFER_SHARED_BYTES * 2 / 3;
constexpr uint32_t DX9_BUFFER_IDLE_FRAMES = 601;

// Render flags that ask for a depth-sorted index list, and their sort keys.
constexpr uint32_t DX9_SORT_NEAREST = 0x20000;
constexpr uint32_t DX9_SORT_SUM = 0x40000;
constexpr uint32_t DX9_SORT_FARTHEST = 0x80000;
constexpr uint32_t DX9_SORT_FLAGS = DX9_SORT_NEAREST | DX9_SORT_SUM | DX9_SORT_FARTHEST;

// One piece of a buffer. The record outlives its buffer when the buffer is
// recycled: buffer is null then, and whoever stored it uploads again.
struct Dx9BufferAlloc;

// What preparing a draw gives the executor: no vertex allocation means the
// draw is skipped.
struct Dx9Geometry {
    Dx9BufferAlloc* vertexAlloc;
    Dx9BufferAlloc* indexAlloc;   // null: unindexed
    uint32_t vertexCount;
    uint32_t fvf;                 // the Direct3D vertex format of the vertices
    uint32_t transformed;         // the vertices are in world space already
};

// A new allocation of count elements of stride bytes, or null when no
// buffer could be made (the draw is then skipped).
Dx9BufferAlloc* Dx9BufferAllocate(Dx9Context* context, bool index, uint32_t stride, uint32_t count, bool dynamic);
// Locks the allocation's bytes: discarding at a dynamic buffer's first lock
// of the frame, else without overwriting; null when the lock failed or the
// allocation lost its buffer.
void* Dx9BufferLock(Dx9Context* context, Dx9BufferAlloc* alloc);
void Dx9BufferUnlock(Dx9BufferAlloc* alloc);
// Marks the allocation's buffer used in this frame.
void Dx9BufferTouch(Dx9Context* context, Dx9BufferAlloc* alloc);
// The allocation's first element and element count.
void Dx9BufferRange(const Dx9BufferAlloc* alloc, uint32_t* first, uint32_t* count);
uint32_t Dx9BufferStride(const Dx9BufferAlloc* alloc);
bool Dx9BufferHasBuffer(const Dx9BufferAlloc* alloc);

// Fill the geometry of a dynamic (23) or static (24) draw; shaderFlags are
// those of the draw's shader sub-packet.
void Dx9BufferPrepareDynaset(Dx9Context* context, const DdiDrawItem& draw, Dx9Geometry* out);
void Dx9BufferPrepareGeoset(Dx9Context* context, const DdiDrawItem& draw, uint32_t shaderFlags, Dx9Geometry* out);

// Bind stream 0 or the indices when they differ from what is bound; the
// binding is remembered in *bound.
struct Dx9BufferBinding {
    const void* vertexBuffer;
    uint32_t stride;
    const void* indexBuffer;
};
void Dx9BufferBindVertices(Dx9Context* context, Dx9BufferAlloc* alloc, Dx9BufferBinding* bound);
void Dx9BufferBindIndices(Dx9Context* context, Dx9BufferAlloc* alloc, Dx9BufferBinding* bound);

// Release command for a geoset: its stored allocations go at the next
// present.
void Dx9BufferReleaseGeoset(Dx9Context* context, uint32_t geosetId);
// Once per present: frees the last frame's allocations, idle buffers and
// recycles half-dead static ones.
void Dx9BufferFrameUpkeep(Dx9Context* context);
// Destroys the allocator with all its buffers and the geoset tables (device
// reset and destroy); not while a batch draws.
void Dx9BufferReleaseAll(Dx9Context* context);

// Orders the triangles of indices (count indices, whole triangles) back to
// front by a key of their vertices' depths: render flag DX9_SORT_NEAREST the
// nearest vertex, DX9_SORT_SUM the sum of the three, DX9_SORT_FARTHEST the
// farthest. Equal keys keep the order of their vertex indices. Fewer than
// two triangles are left alone. Vertex indices past depthCount count as
// depth 0 (indices are content).
void Dx9BufferSortTriangles(uint16_t* indices, uint32_t count, const float* depths, uint32_t depthCount,
                            uint32_t func);

// For tests: the allocator's counts and the buffer of an allocation.
struct Dx9BufferStats {
    uint32_t buffers;
    uint32_t sharedBuffers;
    uint32_t allocations;
    uint32_t pendingFrees;
    uint32_t frame;
};
Dx9BufferStats Dx9BufferGetStats(const Dx9Context* context);
struct Dx9BufferAllocInfo {
    uint32_t offset, size, stride, used, guard;
    uint32_t bufferSize, bufferWritePos, bufferLiveBytes;
    bool hasBuffer, dynamic;
    const void* d3dBuffer;
};
Dx9BufferAllocInfo Dx9BufferGetInfo(const Dx9BufferAlloc* alloc);
// The stored allocations of a geoset (null when none).
Dx9BufferAlloc* Dx9BufferGeosetVertices(const Dx9Context* context, uint32_t geosetId);
Dx9BufferAlloc* Dx9BufferGeosetIndices(const Dx9Context* context, uint32_t geosetId);
