/*
 * Puts vertices and indices into Direct3D buffers and hands the draw code handles to their ranges.
 * Small requests share large buffers, big ones get their own. Data that changes with each draw is
 * dynamic and lives until the next Dx9BufferFrameUpkeep, while a geoset's converted data stays in
 * tables indexed by its id. A buffer can vanish beneath a handle, which then has a null buffer,
 * and the next Dx9BufferPrepareGeoset uploads again. Each draw is prepared, then bound; upkeep
 * runs between frames, and Dx9BufferReleaseAll ends every handle.
 */
#include "engine/gr/dx9/dx9buffer.h"

#include "base/rtl/container/list.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/mem/pool.h"
#include "core/error/error.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9fvf.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/device/grperf.h"
#include "sys/d3d9/d3d9.h"

#include <cstring>
#include <new>
#include <vector>

// A handle to a range of a buffer. It outlives its buffer: when that goes or is repacked, the
// buffer pointer becomes null and the contents have to be uploaded again. The guard value is
// tested on use to catch a handle that was already freed.
struct Dx9BufferAlloc {
    TLink bufferLink;   // in its buffer's allocations
    Dx9Buffer* buffer;
    uint32_t guardValue;
    uint32_t offset;
    uint32_t size;      // the request and the bytes skipped to align it
    uint32_t stride;
    uint32_t used;      // stride x count
    uint32_t fvf;       // Direct3D vertex format; 0 for indices
    TLink allLink;      // in the allocator's allocations
    TLink freeLink;     // in the allocations to free at the next present
};

// Exactly one of the two Direct3D pointers is set in a working buffer. Ranges are handed out by
// moving writePos forward; a freed range only lowers liveBytes, and its space returns when upkeep
// resets the buffer.
struct Dx9Buffer {
    SysD3d9IndexBuffer* indexBuffer;
    SysD3d9VertexBuffer* vertexBuffer;
    uint32_t writePos;
    uint32_t liveBytes;
    bool dynamic;
    bool shared;
    TLink link;          // in the allocator's buffers, most recently used last
    TLink kindLink;      // in the shared or dedicated list of its kind
    // Both hold values of the allocator's frame counter: lastUse decides when an idle buffer goes,
    // and lockFrame tells the first lock of a frame from later ones.
    uint32_t lastUse;
    uint32_t lockFrame;
    uint32_t size;
    TList<Dx9BufferAlloc> allocs{&Dx9BufferAlloc::bufferLink};
};

namespace {

constexpr uint32_t KIND_INDEX = 0;
constexpr uint32_t KIND_VERTEX = 1;

// The stored upload of one geoset, with the Direct3D format it was converted to. A null alloc
// means that nothing is stored.
struct VertexEntry {
    Dx9BufferAlloc* alloc;
    uint32_t fvf;
    uint32_t transformed;
};
// The vertex count is kept with the indices because the geoset is not asked again when they are
// reused.
struct IndexEntry {
    Dx9BufferAlloc* alloc;
    uint32_t vertexCount;
};

}  // namespace

// All state of one context's buffers. An allocation can be in three lists at once: its buffer's,
// allocs and freeNext. The two tables are indexed by geoset id and always have the same length.
struct Dx9BufferAllocator {
    TList<Dx9BufferAlloc> allocs{&Dx9BufferAlloc::allLink};
    TList<Dx9Buffer> buffers{&Dx9Buffer::link};
    TList<Dx9Buffer> shared[2] = {TList<Dx9Buffer>(&Dx9Buffer::kindLink), TList<Dx9Buffer>(&Dx9Buffer::kindLink)};
    TList<Dx9Buffer> dedicated[2] = {TList<Dx9Buffer>(&Dx9Buffer::kindLink),
                                     TList<Dx9Buffer>(&Dx9Buffer::kindLink)};
    TList<Dx9BufferAlloc> freeNext{&Dx9BufferAlloc::freeLink};
    // Starts at 1 so that the zero lockFrame of a new buffer never equals the current frame.
    uint32_t frame = 1;
    TPool pool;
    std::vector<VertexEntry> geosetVertices;
    std::vector<IndexEntry> geosetIndices;
};

namespace {

// Scratch of the triangle sort, kept for the process.
std::vector<uint16_t> s_sortIndices;
// SortedIndices overwrites both arrays each time, so its result has to be copied into a buffer
// before the next sort.
std::vector<float> s_sortDepths;

void CheckGuard(const Dx9BufferAlloc* alloc) {
    ASSERT_MSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
}

// Creates the allocator at first use. Code that must work without one, such as the upkeep and
// release functions, reads the context's field directly instead.
Dx9BufferAllocator* Allocator(Dx9Context* context) {
    if (!context->bufferAllocator)
        context->bufferAllocator = new Dx9BufferAllocator;
    return context->bufferAllocator;
}

// The accessor is optional; without it nothing is counted.
void AddCounter(uint32_t counter, uint32_t value) {
    if (const auto add = Dx9Access().GrPerfAddCounter)
        add(counter, value);
}

// Three tries: the default pool, the default pool after evicting managed
// resources, system memory. A driver-internal error ends them.
bool CreateD3dBuffer(Dx9Context* context, Dx9Buffer* buffer, bool index) {
    SysD3d9Device* device = context->device;
    if (!device)
        return false;
    // Every buffer gets dynamic usage, even one for geosets that stay, because the discard and
    // no-overwrite locks used here are valid only with it.
    uint32_t usage = SYS_D3DUSAGE_WRITEONLY | SYS_D3DUSAGE_DYNAMIC;
    if (context->softwareVertexProcessing)
        usage |= SYS_D3DUSAGE_SOFTWAREPROCESSING;
    for (uint32_t attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1)
            device->EvictManagedResources();
        const uint32_t pool = attempt < 2 ? SYS_D3DPOOL_DEFAULT : SYS_D3DPOOL_SYSTEMMEM;
        SysHResult result;
        if (index)
            result = device->CreateIndexBuffer(buffer->size, usage, SYS_D3DFMT_INDEX16, pool, &buffer->indexBuffer,
                                               nullptr);
        else
            result = device->CreateVertexBuffer(buffer->size, usage, 0, pool, &buffer->vertexBuffer, nullptr);
        if (result >= 0)
            return true;
        // A failed try must leave no pointer behind, since later code picks the buffer's kind by
        // which pointer is set.
        buffer->indexBuffer = nullptr;
        buffer->vertexBuffer = nullptr;
        if (result == SYS_D3DERR_DRIVERINTERNALERROR) {
            context->driverError = 1;
            return false;
        }
        if (result == SYS_D3D_E_OUTOFMEMORY)
            MemOutOfMemory(__FILE__, __LINE__);
    }
    return false;
}

// Returns null when every try failed, before the buffer has entered any list. On success it joins
// the end of the common list and the shared or dedicated list of its kind.
Dx9Buffer* CreateBuffer(Dx9Context* context, Dx9BufferAllocator* a, bool index, uint32_t size, bool dynamic,
                        bool shared) {
    auto* buffer = new Dx9Buffer{};
    buffer->size = size;
    buffer->dynamic = dynamic;
    buffer->shared = shared;
    if (!CreateD3dBuffer(context, buffer, index)) {
        delete buffer;
        return nullptr;
    }
    buffer->lastUse = a->frame;
    a->buffers.Link(buffer, LIST_LINK_BEFORE);
    const uint32_t kind = index ? KIND_INDEX : KIND_VERTEX;
    (shared ? a->shared[kind] : a->dedicated[kind]).Link(buffer, LIST_LINK_BEFORE);
    return buffer;
}

// Every allocation of the buffer loses it, then the buffer goes.
void FreeBuffer(Dx9Buffer* buffer) {
    // The allocations themselves stay alive: a geoset entry may still point to one, and its null
    // buffer is what makes the next draw upload again.
    while (Dx9BufferAlloc* alloc = buffer->allocs.Head()) {
        alloc->buffer = nullptr;
        alloc->bufferLink.Unlink();
    }
    if (buffer->indexBuffer)
        buffer->indexBuffer->Release();
    if (buffer->vertexBuffer)
        buffer->vertexBuffer->Release();
    delete buffer;   // its links leave their lists
}

void FreeAlloc(Dx9BufferAllocator* a, Dx9BufferAlloc* alloc) {
    CheckGuard(alloc);
    if (Dx9Buffer* buffer = alloc->buffer) {
        // A dedicated buffer is as large as its one allocation, so it passes this test and goes
        // with it. FreeBuffer also unlinks the allocation, which is why only the other branch does
        // so itself.
        if (buffer->liveBytes == buffer->size) {
            FreeBuffer(buffer);
        } else {
            buffer->liveBytes -= alloc->size;
            alloc->bufferLink.Unlink();
        }
    }
    // Marks the memory before it returns to the pool, so that a stale handle fails CheckGuard
    // while the memory is not reused. The destructor is called by hand because the object was
    // placed in pool memory; it takes the links out of their lists.
    alloc->guardValue = BUFFER_GUARD_FREED;
    alloc->~Dx9BufferAlloc();
    a->pool.Free(alloc);
}

// Queued for the next present, whatever list it was in.
void QueueFree(Dx9BufferAllocator* a, Dx9BufferAlloc* alloc) {
    CheckGuard(alloc);
    a->freeNext.Link(alloc, LIST_LINK_BEFORE);
}

// Rounds up to a multiple of stride, which need not be a power of two: 100 with stride 32 gives
// 131 / 32 * 32 = 128.
uint32_t AlignUp(uint32_t value, uint32_t stride) { return (value + stride - 1) / stride * stride; }

}  // namespace

// Reserves space without writing to it. Returns null for an empty or oversized request or when no
// buffer can be made. A dynamic allocation belongs to the next upkeep from the start, so its
// caller never frees it; any other stays until it is queued.
Dx9BufferAlloc* Dx9BufferAllocate(Dx9Context* context, bool index, uint32_t stride, uint32_t count, bool dynamic) {
    // The product is taken in 64 bits so that a huge count cannot wrap into a small size.
    const uint64_t size = uint64_t(stride) * count;
    // Nothing to draw, or more than a buffer can hold: the draw is skipped.
    if (!size || size > 0x7FFFFFFF)
        return nullptr;
    Dx9BufferAllocator* a = Allocator(context);
    auto* alloc = new (a->pool.Alloc(sizeof(Dx9BufferAlloc), "IDx9::DxBufferAlloc")) Dx9BufferAlloc{};
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->stride = stride;
    alloc->used = uint32_t(size);
    a->allocs.Link(alloc, LIST_LINK_BEFORE);
    // Queued before a buffer is found; if that fails, the destructor below takes it out of the
    // queue again.
    if (dynamic)
        a->freeNext.Link(alloc, LIST_LINK_BEFORE);

    const uint32_t kind = index ? KIND_INDEX : KIND_VERTEX;
    Dx9Buffer* buffer = nullptr;
    uint32_t offset = 0;
    // First fit among shared buffers of the same kind. Static and dynamic data never mix, because
    // upkeep rewinds every dynamic buffer and would let new data overwrite a geoset that stays.
    if (size < DX9_BUFFER_SHARED_LIMIT) {
        for (Dx9Buffer* b = a->shared[kind].Head(); b; b = a->shared[kind].Next(b)) {
            if (b->dynamic != dynamic)
                continue;
            // The offset has to be a multiple of the stride, since Dx9BufferRange turns it into a
            // whole number of vertices or indices.
            const uint64_t aligned = AlignUp(b->writePos, stride);
            if (aligned + size <= b->size) {
                buffer = b;
                offset = uint32_t(aligned);
                break;
            }
        }
        if (!buffer)
            buffer = CreateBuffer(context, a, index, DX9_BUFFER_SHARED_BYTES, dynamic, true);
    } else {
        buffer = CreateBuffer(context, a, index, uint32_t(size), dynamic, false);
    }
    if (!buffer) {
        alloc->guardValue = BUFFER_GUARD_FREED;
        alloc->~Dx9BufferAlloc();
        a->pool.Free(alloc);
        return nullptr;
    }
    alloc->buffer = buffer;
    alloc->offset = offset;
    // The bytes skipped for alignment count as part of the allocation, so liveBytes matches
    // writePos until something is freed. With writePos 100, stride 32 and 320 bytes requested, the
    // offset is 128, the size 348 and the new writePos 448.
    alloc->size = uint32_t(size) + (offset - buffer->writePos);
    buffer->liveBytes += alloc->size;
    buffer->writePos = offset + uint32_t(size);
    buffer->allocs.Link(alloc, LIST_LINK_BEFORE);
    return alloc;
}

// Returns the address of the allocation's own range, or null when its buffer is gone or the lock
// fails. Only a non-null result may be followed by Dx9BufferUnlock.
void* Dx9BufferLock(Dx9Context* context, Dx9BufferAlloc* alloc) {
    CheckGuard(alloc);
    Dx9Buffer* buffer = alloc->buffer;
    if (!buffer)
        return nullptr;
    const uint32_t frame = Allocator(context)->frame;
    uint32_t flags;
    if (context->desc.compatFlags & COMPAT_PLAIN_BUFFER_LOCKS)
        flags = 0;
    else if (buffer->dynamic && buffer->lockFrame != frame)
        flags = SYS_D3DLOCK_DISCARD | SYS_D3DLOCK_NOSYSLOCK;
    else
        flags = SYS_D3DLOCK_NOOVERWRITE | SYS_D3DLOCK_NOSYSLOCK;
    void* data = nullptr;
    const SysHResult result = buffer->indexBuffer
                                  ? buffer->indexBuffer->Lock(alloc->offset, alloc->used, &data, flags)
                                  : buffer->vertexBuffer->Lock(alloc->offset, alloc->used, &data, flags);
    if (result < 0) {
        if (result == SYS_D3DERR_DRIVERINTERNALERROR)
            context->driverError = 1;
        return nullptr;
    }
    // Set only after a successful lock, so that a failed first lock leaves the discard to the next
    // one.
    buffer->lockFrame = frame;
    return data;
}

void Dx9BufferUnlock(Dx9BufferAlloc* alloc) {
    CheckGuard(alloc);
    if (Dx9Buffer* buffer = alloc->buffer) {
        if (buffer->indexBuffer)
            buffer->indexBuffer->Unlock();
        else
            buffer->vertexBuffer->Unlock();
    }
}

// Marks the buffer as used in this frame, which holds off its release for being idle, and moves it
// to the end of the list. An allocation without a buffer is left as it is.
void Dx9BufferTouch(Dx9Context* context, Dx9BufferAlloc* alloc) {
    CheckGuard(alloc);
    Dx9BufferAllocator* a = Allocator(context);
    if (Dx9Buffer* buffer = alloc->buffer) {
        buffer->lastUse = a->frame;
        a->buffers.Link(buffer, LIST_LINK_BEFORE);
    }
}

// Gives the range in elements, not bytes: offset 128 and 320 bytes used with stride 32 give first
// 4 and count 10. This lets a whole shared buffer be bound at offset 0 while draws select their
// part by index.
void Dx9BufferRange(const Dx9BufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    CheckGuard(alloc);
    ASSERT_MSG((alloc->offset % alloc->stride) == 0, "(alloc->offset % alloc->stride) == 0");
    ASSERT_MSG((alloc->used % alloc->stride) == 0, "(alloc->used % alloc->stride) == 0");
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

uint32_t Dx9BufferStride(const Dx9BufferAlloc* alloc) { return alloc->stride; }

bool Dx9BufferHasBuffer(const Dx9BufferAlloc* alloc) { return alloc && alloc->buffer; }

// ---------------------------------------------------------------------------
// Preparing draws

void Dx9BufferPrepareDynaset(Dx9Context* context, const DdiDrawItem& draw, Dx9Geometry* out) {
    *out = {};
    const GrDdiAccessors& fe = Dx9Access();
    const uint32_t grFvf = fe.IGrDynasetGetFvf(draw.geometryId);
    const uint32_t fvf = Dx9FvfFromGr(grFvf);
    ASSERT_MSG(fvf, "fvf");
    const uint32_t vertexCount = fe.IGrDynasetGetVertexCount(draw.geometryId);
    const uint32_t indexCount = fe.IGrDynasetGetIndexCount(draw.geometryId);
    // Dynamic, so each early return below may simply leave the allocation to the next upkeep. *out
    // stays cleared then, and its empty vertexAlloc is the sign that there is nothing to draw.
    Dx9BufferAlloc* vertices = Dx9BufferAllocate(context, false, Dx9FvfVertexSize(fvf), vertexCount, true);
    if (!vertices)
        return;
    Dx9BufferAlloc* indices = nullptr;
    if (indexCount) {
        indices = Dx9BufferAllocate(context, true, 2, indexCount, true);
        if (!indices)
            return;
    }
    void* vertexBits = Dx9BufferLock(context, vertices);
    void* indexBits = indices ? Dx9BufferLock(context, indices) : nullptr;
    // A dynaset without indices needs only the vertex lock. With indices both locks must succeed
    // before the fill, which writes both in one call.
    const bool locked = vertexBits && (!indices || indexBits);
    if (locked) {
        const GrMatrix* world = nullptr;
        if (fe.IGrModelGetWorld)
            fe.IGrModelGetWorld(draw.modelId, draw.submodel, &world);
        fe.IGrDynasetFill(vertexCount, vertexBits, grFvf, indexCount, static_cast<uint16_t*>(indexBits),
                          draw.geometryId, draw.viewId, world, &out->transformed, draw.materialFlags);
    }
    // Each lock that worked is undone by itself, even when the other one failed.
    if (vertexBits)
        Dx9BufferUnlock(vertices);
    if (indexBits)
        Dx9BufferUnlock(indices);
    // Both allocations are dynamic: a failed lock leaves them to the next
    // present and the draw is skipped.
    if (!locked)
        return;
    out->vertexAlloc = vertices;
    out->indexAlloc = indices;
    out->vertexCount = vertexCount;
    out->fvf = fvf;
}

namespace {

// The highest group byte of the vertices. Geosets are content: no vertex's
// place in the list says anything about its group.
uint32_t HighestGroup(const void* vertices, uint32_t fvf, uint32_t count) {
    const uint32_t size = GrFvfGetVertexSize(fvf);
    const uint32_t offset = GrFvfGetElementOffset(fvf, GR_FVF_GROUP);
    // Starts at the group byte of the first vertex, so that stepping by the vertex size lands on
    // the same byte of each following one.
    const auto* v = static_cast<const uint8_t*>(vertices) + offset;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i, v += size)
        if (v[0] > highest)
            highest = v[0];
    return highest;
}

// Picks the vertex elements to upload from what the source has and what the shader needs. Lighting
// without a diffuse colour, or generated coordinates, needs a normal.
uint32_t UploadFvf(uint32_t sourceFvf, uint32_t shaderFlags) {
    uint32_t dest = sourceFvf;
    if (((shaderFlags & DDI_SHADER_LIT) && !(sourceFvf & GR_FVF_DIFFUSE)) || (shaderFlags & DDI_SHADER_GENERATED_COORDS))
        dest |= GR_FVF_NORMAL;
    constexpr uint32_t separate = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    // The combined tangent frame replaces the separate normal, tangent and bitangent, including a
    // normal added just above. It is chosen when the source has no combined frame or has all three
    // separate vectors.
    if ((shaderFlags & DDI_SHADER_TANGENT_FRAME) &&
        (!(sourceFvf & GR_FVF_TANGENT_FRAME) || (sourceFvf & separate) == separate))
        dest = (dest & ~separate) | GR_FVF_TANGENT_FRAME;
    return dest;
}

// Both tables grow together, so a bounds test on one covers the other. Growing may move the
// entries, so references to them are taken only afterwards.
void GrowTables(Dx9BufferAllocator* a, uint32_t id) {
    if (id >= a->geosetVertices.size()) {
        a->geosetVertices.resize(size_t(id) + 1, VertexEntry{});
        a->geosetIndices.resize(size_t(id) + 1, IndexEntry{});
    }
}

// The triangles of a geoset's indices ordered back to front for this view
// into the scratch array; false when the view gives no planes.
bool SortedIndices(const Dx9Context* context, const DdiDrawItem& draw, const uint16_t* indices, uint32_t indexCount,
                   uint32_t geosetId) {
    const GrDdiAccessors& fe = Dx9Access();
    uint32_t vertexCount = 0, fvf = 0;
    const void* vertices = nullptr;
    fe.IGrGeosetGetVertices(geosetId, &vertexCount, &vertices, &fvf);
    const float* planes = nullptr;
    if (fe.IGrViewGetDepthPlanes)
        fe.IGrViewGetDepthPlanes(draw.viewId, draw.modelId, draw.submodel, &planes);
    uint32_t planeCount = 0;
    const float* matrices = nullptr;
    if (fe.IGrModelGetTransforms)
        fe.IGrModelGetTransforms(draw.modelId, draw.submodel, &planeCount, &matrices);
    (void)context;
    // The geoset's own indices are read-only and shared by all views, so a copy is sorted. When
    // the function returns false the copy is unsorted and the caller keeps the original.
    s_sortIndices.assign(indices, indices + indexCount);
    if (!planes || !vertices)
        return false;
    // One depth per vertex, at least one element so that the array has an address even for a
    // geoset without vertices.
    s_sortDepths.resize(vertexCount ? vertexCount : 1);
    // Without transforms a single plane is assumed.
    fe.IGrFvfComputeDepths(s_sortDepths.data(), vertices, fvf, vertexCount, planes, planeCount ? planeCount : 1);
    Dx9BufferSortTriangles(s_sortIndices.data(), indexCount, s_sortDepths.data(), vertexCount,
                           draw.materialFlags & DX9_SORT_FLAGS);
    return true;
}

}  // namespace

void Dx9BufferPrepareGeoset(Dx9Context* context, const DdiDrawItem& draw, uint32_t shaderFlags, Dx9Geometry* out) {
    *out = {};
    const GrDdiAccessors& fe = Dx9Access();
    Dx9BufferAllocator* a = Allocator(context);
    const uint32_t id = draw.geometryId;
    GrowTables(a, id);
    VertexEntry& vertexEntry = a->geosetVertices[id];
    IndexEntry& indexEntry = a->geosetIndices[id];
    // A sorted order is right for one view only, so sorted indices are made dynamic and never
    // stored in the table.
    const bool sorting = (draw.materialFlags & DX9_SORT_FLAGS) != 0;

    // The buffer went idle or was repacked since the last draw. The empty handle is queued and the
    // entry cleared, so the upload below runs again.
    if (vertexEntry.alloc && !vertexEntry.alloc->buffer) {
        QueueFree(a, vertexEntry.alloc);
        vertexEntry = {};
    }
    // A sorted draw also drops stored indices, and a later unsorted draw uploads them anew.
    if (indexEntry.alloc && (!indexEntry.alloc->buffer || sorting)) {
        QueueFree(a, indexEntry.alloc);
        indexEntry = {};
    }
    bool stored = false;

    Dx9BufferAlloc* vertices = vertexEntry.alloc;
    uint32_t fvf = vertexEntry.fvf;
    uint32_t transformed = vertexEntry.transformed;
    uint32_t vertexCount = 0;
    if (!vertices) {
        const void* source = nullptr;
        uint32_t sourceFvf = 0;
        fe.IGrGeosetGetVertices(id, &vertexCount, &source, &sourceFvf);
        uint32_t destFvf = UploadFvf(sourceFvf, shaderFlags);
        bool software = false;
        const GrMatrix* world = nullptr;
        uint32_t worldCount = 0;
        // Skinning moves to the processor when the context demands it or when a group does not fit
        // the limit. Groups count from 0, so with a skinningLimit of 20 group 19 still fits and
        // group 20 does not.
        if ((sourceFvf & GR_FVF_GROUP) && source && vertexCount &&
            ((context->desc.compatFlags & COMPAT_SOFTWARE_SKINNING) ||
             HighestGroup(source, sourceFvf, vertexCount) >= context->skinningLimit)) {
            software = true;
            // The converted vertices are already placed by their group, so the device must not see
            // the group any more.
            destFvf &= ~GR_FVF_GROUP;
            if (fe.IGrModelGetWorld)
                fe.IGrModelGetWorld(draw.modelId, draw.submodel, &world);
            const float* matrices = nullptr;
            if (fe.IGrModelGetTransforms)
                fe.IGrModelGetTransforms(draw.modelId, draw.submodel, &worldCount, &matrices);
            // Skinning needs the model's transforms; without them there is
            // nothing right to draw.
            if (!world || !worldCount)
                return;
        }
        fvf = Dx9FvfFromGr(destFvf);
        if (!fvf || !source)
            return;
        // Software-skinned vertices hold the pose of this draw, so they are dynamic; plain ones
        // stay for later draws.
        vertices = Dx9BufferAllocate(context, false, Dx9FvfVertexSize(fvf), vertexCount, software);
        if (!vertices)
            return;
        void* bits = Dx9BufferLock(context, vertices);
        if (!bits) {
            // A static allocation is in no queue yet and in no table either, so it has to be
            // queued here or nothing would free it. A software one is queued already.
            if (!software)
                QueueFree(a, vertices);
            return;
        }
        // The world matrices are passed only for software skinning; otherwise world is null and
        // the count 0, and just the format changes.
        fe.IGrFvfConvert(bits, destFvf, source, sourceFvf, vertexCount, world, worldCount);
        Dx9BufferUnlock(vertices);
        transformed = software;
        AddCounter(software ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                   vertexCount);
        // Stored only after the contents are written, so an entry never refers to a range that was
        // left unfilled by a failed lock.
        if (!software) {
            vertexEntry = {vertices, fvf, 0};
            stored = true;
        }
    }

    Dx9BufferAlloc* indices = indexEntry.alloc;
    // With stored indices this is the count kept beside them; otherwise IGrGeosetGetIndices sets
    // it below.
    vertexCount = indexEntry.vertexCount;
    if (!indices) {
        uint32_t indexCount = 0;
        const uint16_t* source = nullptr;
        fe.IGrGeosetGetIndices(id, &indexCount, &source, &vertexCount);
        // A geoset without indices is not an error: indices stays null and the vertices are drawn
        // in their own order.
        if (indexCount && source) {
            if (sorting && SortedIndices(context, draw, source, indexCount, id))
                source = s_sortIndices.data();
            indices = Dx9BufferAllocate(context, true, 2, indexCount, sorting);
            if (!indices)
                return;
            void* bits = Dx9BufferLock(context, indices);
            if (!bits) {
                if (!sorting)
                    QueueFree(a, indices);
                return;
            }
            // Two bytes per index, matching the 16-bit format the index buffers are created with.
            std::memcpy(bits, source, size_t(indexCount) * 2);
            Dx9BufferUnlock(indices);
            if (!sorting) {
                indexEntry = {indices, vertexCount};
                stored = true;
            }
        }
    }
    // Reported only when a table gained an entry; reused data and uploads for a single draw leave
    // the id alone.
    if (stored && fe.IGrIdSetDirty)
        fe.IGrIdSetDirty(context->id, DDI_ID_GEOSET, id);

    out->vertexAlloc = vertices;
    out->indexAlloc = indices;
    // Without indices the count comes from the allocation itself, as stored vertices were not
    // asked for their count again: 320 bytes used with stride 32 are 10 vertices.
    out->vertexCount = indices ? vertexCount : vertices->used / vertices->stride;
    out->fvf = fvf;
    out->transformed = transformed;
}

// ---------------------------------------------------------------------------
// Binding

void Dx9BufferBindVertices(Dx9Context* context, Dx9BufferAlloc* alloc, Dx9BufferBinding* bound) {
    // The allocation must still have its buffer, which is read below without a test;
    // Dx9BufferHasBuffer answers that beforehand.
    ASSERT_MSG(alloc->guardValue == BUFFER_GUARD_VALUE, "vertexAlloc->guardValue == BUFFER_GUARD_VALUE");
    // Has to come before the early return, since a buffer that stays bound over many draws is in
    // use all the same.
    Dx9BufferTouch(context, alloc);
    SysD3d9VertexBuffer* buffer = alloc->buffer->vertexBuffer;
    // The stride belongs to the comparison because vertices of different sizes can share one
    // buffer. The allocation's offset does not: the stream is always set at 0.
    if (bound->vertexBuffer == buffer && bound->stride == alloc->stride)
        return;
    DX9_CHECK(context->device->SetStreamSource(0, buffer, 0, alloc->stride));
    bound->vertexBuffer = buffer;
    bound->stride = alloc->stride;
}

void Dx9BufferBindIndices(Dx9Context* context, Dx9BufferAlloc* alloc, Dx9BufferBinding* bound) {
    ASSERT_MSG(alloc->guardValue == BUFFER_GUARD_VALUE, "indexAlloc->guardValue == BUFFER_GUARD_VALUE");
    Dx9BufferTouch(context, alloc);
    SysD3d9IndexBuffer* buffer = alloc->buffer->indexBuffer;
    // No stride to compare here, as the index size is fixed by the buffer's format.
    if (bound->indexBuffer == buffer)
        return;
    DX9_CHECK(context->device->SetIndices(buffer));
    bound->indexBuffer = buffer;
}

// ---------------------------------------------------------------------------
// Lifetime

void Dx9BufferReleaseGeoset(Dx9Context* context, uint32_t geosetId) {
    // Read directly, so that releasing a geoset never creates an allocator. An id beyond the
    // tables was never uploaded.
    Dx9BufferAllocator* a = context->bufferAllocator;
    if (!a || geosetId >= a->geosetVertices.size())
        return;
    // Queued rather than freed at once, so that a handle already given to a draw stays valid until
    // the next upkeep.
    if (Dx9BufferAlloc* alloc = a->geosetVertices[geosetId].alloc)
        QueueFree(a, alloc);
    if (Dx9BufferAlloc* alloc = a->geosetIndices[geosetId].alloc)
        QueueFree(a, alloc);
    // The entries are cleared because the queued handles are destroyed at that upkeep; a later
    // draw of the same id starts afresh.
    a->geosetVertices[geosetId] = {};
    a->geosetIndices[geosetId] = {};
}

// Run once per frame, when no prepared draw still needs its dynamic data. It frees what is queued,
// then drops idle buffers, rewinds dynamic ones and empties sparse static ones, and finally moves
// to the next frame.
void Dx9BufferFrameUpkeep(Dx9Context* context) {
    Dx9BufferAllocator* a = context->bufferAllocator;
    if (!a)
        return;
    // Comes before the loop over the buffers: dynamic allocations are all queued, so their buffers
    // are empty by the time they are rewound.
    while (Dx9BufferAlloc* alloc = a->freeNext.Head())
        FreeAlloc(a, alloc);

    for (Dx9Buffer* buffer = a->buffers.Head(); buffer;) {
        // Taken first because FreeBuffer deletes the current element.
        Dx9Buffer* next = a->buffers.Next(buffer);
        // The unsigned difference stays small and correct in effect even when the counter has
        // wrapped since the last use.
        if (a->frame - buffer->lastUse >= DX9_BUFFER_IDLE_FRAMES) {
            FreeBuffer(buffer);
        } else if (buffer->dynamic) {
            // Only the positions are reset; the next frame's first lock discards the contents.
            buffer->writePos = 0;
            buffer->liveBytes = 0;
        } else if (buffer->writePos > buffer->size / 4 * 3 && buffer->liveBytes < buffer->size / 4) {
            // Its live geosets upload again, packed, at their next draw.
            while (Dx9BufferAlloc* alloc = buffer->allocs.Head()) {
                // The handles stay in the geoset tables with a null buffer. For a buffer of 1000
                // bytes this happens when writePos is above 750 while fewer than 250 bytes are
                // live.
                alloc->buffer = nullptr;
                alloc->bufferLink.Unlink();
            }
            buffer->writePos = 0;
            buffer->liveBytes = 0;
            void* data = nullptr;
            // Later uploads lock a static buffer with no-overwrite, so the discard has to happen
            // here, before writing starts at 0 again; without it they could overwrite data the
            // device is still reading. Offset and size 0 lock the whole buffer.
            const uint32_t flags = SYS_D3DLOCK_DISCARD | SYS_D3DLOCK_NOSYSLOCK;
            const SysHResult locked = buffer->indexBuffer ? buffer->indexBuffer->Lock(0, 0, &data, flags)
                                                          : buffer->vertexBuffer->Lock(0, 0, &data, flags);
            if (locked >= 0) {
                if (buffer->indexBuffer)
                    buffer->indexBuffer->Unlock();
                else
                    buffer->vertexBuffer->Unlock();
            }
        }
        buffer = next;
    }
    // Skips 0 on wrapping, as that is the lockFrame of a buffer that was never locked.
    if (!++a->frame)
        a->frame = 1;
}

// Must not run while a batch is being drawn. Every handle given out before is invalid afterwards;
// the next use of Allocator starts with an empty one.
void Dx9BufferReleaseAll(Dx9Context* context) {
    ASSERT_MSG(!context->drawInBatch, "!context->drawInBatch");
    Dx9BufferAllocator* a = context->bufferAllocator;
    if (!a)
        return;
    // Buffers go first, which detaches every allocation from them, so the loop below has only list
    // links left to undo.
    while (Dx9Buffer* buffer = a->buffers.Head())
        FreeBuffer(buffer);
    while (Dx9BufferAlloc* alloc = a->allocs.Head()) {
        alloc->guardValue = BUFFER_GUARD_FREED;
        // Leaves the lists by its destructor, which also ends this loop. The memory is not
        // returned piece by piece, since the pool goes with the allocator.
        alloc->~Dx9BufferAlloc();
    }
    delete a;
    context->bufferAllocator = nullptr;
}

// ---------------------------------------------------------------------------
// Triangle sort

namespace {

// Key and indices travel together, so the passes move whole triangles and the caller's array stays
// untouched until the end.
struct Triangle {
    uint32_t key;    // larger first: the depth key's order, inverted
    uint16_t v[3];
};

// A float's order as an unsigned number, inverted so that the farthest
// (largest) key sorts first; NaNs from content get a place like any value.
uint32_t DescendingKey(float depth) {
    uint32_t bits;
    std::memcpy(&bits, &depth, 4);
    // Positive floats already order like integers, so they only need the top bit set; negative
    // ones run backwards and are flipped whole. The final inversion puts large depths first: 1.0
    // gives 0x407FFFFF, 2.0 gives 0x3FFFFFFF and -1.0 gives 0xBF800000, so the order is 2.0, 1.0,
    // -1.0.
    bits = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    return ~bits;
}

// Compares the first index, then the second, then the third: {3, 9, 9} comes before {5, 1, 2}.
bool TieLess(const Triangle& a, const Triangle& b) {
    if (a.v[0] != b.v[0])
        return a.v[0] < b.v[0];
    if (a.v[1] != b.v[1])
        return a.v[1] < b.v[1];
    return a.v[2] < b.v[2];
}

// Orders a run of equal keys by their vertex indices.
void SortTies(Triangle* first, Triangle* last) {
    // An insertion sort, quadratic in the length of the run but cheap for short ones. Triangles of
    // equal depth thus end in an order that depends on their indices alone and not on their place
    // in the input.
    for (Triangle* i = first + 1; i < last; ++i) {
        const Triangle t = *i;
        Triangle* j = i;
        for (; j > first && TieLess(t, j[-1]); --j)
            *j = j[-1];
        *j = t;
    }
}

// Source and target of the radix passes, which trade places after each pass that moves anything.
std::vector<Triangle> s_triangles, s_triangleSwap;

}  // namespace

// Sorts whole triangles in place, farthest first; one or two indices left over at the end are not
// touched. func must contain at least one of the sort flags.
void Dx9BufferSortTriangles(uint16_t* indices, uint32_t count, const float* depths, uint32_t depthCount,
                            uint32_t func) {
    ASSERT_MSG(func & DX9_SORT_FLAGS, "func");
    const uint32_t n = count / 3;
    if (n < 2)
        return;
    s_triangles.resize(n);
    s_triangleSwap.resize(n);
    Triangle* t = s_triangles.data();
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t* tri = indices + 3 * size_t(i);
        float d[3];
        // Indices come from content, so one beyond the depths counts as depth 0 instead of reading
        // past the array.
        for (uint32_t k = 0; k < 3; ++k)
            d[k] = tri[k] < depthCount ? depths[tri[k]] : 0.0f;
        // Nearest wins over sum when both flags are set, and the farthest corner is the fallback.
        // Depths 1, 4 and 7 give 1, 12 or 7.
        float key;
        if (func & DX9_SORT_NEAREST)
            key = d[0] < d[1] ? (d[0] < d[2] ? d[0] : d[2]) : (d[1] < d[2] ? d[1] : d[2]);
        else if (func & DX9_SORT_SUM)
            key = d[0] + d[1] + d[2];
        else
            key = d[0] > d[1] ? (d[0] > d[2] ? d[0] : d[2]) : (d[1] > d[2] ? d[1] : d[2]);
        t[i] = {DescendingKey(key), {tri[0], tri[1], tri[2]}};
    }

    // Radix passes over the key, least significant byte first: stable, and
    // no comparison can be upset by odd values of content.
    Triangle* from = t;
    Triangle* to = s_triangleSwap.data();
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        // Counts are stored one slot up, so that the running sum turns them into start positions.
        // For the bytes 2, 0, 2 the sums make slot 0 hold 0 and slot 2 hold 1: the 0 goes first
        // and the two 2s follow from place 1.
        uint32_t counts[257] = {};
        for (uint32_t i = 0; i < n; ++i)
            ++counts[((from[i].key >> shift) & 0xFF) + 1];
        // Skipped before the swap, so from still holds the latest order whichever passes ran.
        if (counts[((from[0].key >> shift) & 0xFF) + 1] == n)
            continue;   // every key has this byte
        for (uint32_t b = 0; b < 256; ++b)
            counts[b + 1] += counts[b];
        for (uint32_t i = 0; i < n; ++i)
            to[counts[(from[i].key >> shift) & 0xFF]++] = from[i];
        Triangle* swap = from;
        from = to;
        to = swap;
    }
    for (uint32_t i = 0; i < n;) {
        uint32_t end = i + 1;
        // Equal keys are neighbours now, so each run is found by walking forward.
        while (end < n && from[end].key == from[i].key)
            ++end;
        if (end - i > 1)
            SortTies(from + i, from + end);
        i = end;
    }
    // from may be either scratch array by now, depending on how many passes moved data. Six bytes
    // are the three 16-bit indices.
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(indices + 3 * size_t(i), from[i].v, 6);
}

// ---------------------------------------------------------------------------
// For tests

Dx9BufferStats Dx9BufferGetStats(const Dx9Context* context) {
    // Counts by walking the lists, and gives all zeros when no allocator exists; it does not
    // create one.
    Dx9BufferStats stats{};
    const Dx9BufferAllocator* a = context->bufferAllocator;
    if (!a)
        return stats;
    for (Dx9Buffer* b = a->buffers.Head(); b; b = a->buffers.Next(b)) {
        ++stats.buffers;
        stats.sharedBuffers += b->shared;
    }
    for (Dx9BufferAlloc* x = a->allocs.Head(); x; x = a->allocs.Next(x))
        ++stats.allocations;
    for (Dx9BufferAlloc* x = a->freeNext.Head(); x; x = a->freeNext.Next(x))
        ++stats.pendingFrees;
    stats.frame = a->frame;
    return stats;
}

// Does not check the guard but reports it. Without a buffer, the fields that describe one stay
// zero.
Dx9BufferAllocInfo Dx9BufferGetInfo(const Dx9BufferAlloc* alloc) {
    Dx9BufferAllocInfo info{};
    info.offset = alloc->offset;
    info.size = alloc->size;
    info.stride = alloc->stride;
    info.used = alloc->used;
    info.guard = alloc->guardValue;
    if (const Dx9Buffer* b = alloc->buffer) {
        info.hasBuffer = true;
        info.bufferSize = b->size;
        info.bufferWritePos = b->writePos;
        info.bufferLiveBytes = b->liveBytes;
        info.dynamic = b->dynamic;
        info.d3dBuffer = b->indexBuffer ? static_cast<const void*>(b->indexBuffer) : b->vertexBuffer;
    }
    return info;
}

// Null both for an id beyond the table and for a geoset with nothing stored. A handle returned
// here may have lost its buffer.
Dx9BufferAlloc* Dx9BufferGeosetVertices(const Dx9Context* context, uint32_t geosetId) {
    const Dx9BufferAllocator* a = context->bufferAllocator;
    return a && geosetId < a->geosetVertices.size() ? a->geosetVertices[geosetId].alloc : nullptr;
}

Dx9BufferAlloc* Dx9BufferGeosetIndices(const Dx9Context* context, uint32_t geosetId) {
    const Dx9BufferAllocator* a = context->bufferAllocator;
    return a && geosetId < a->geosetIndices.size() ? a->geosetIndices[geosetId].alloc : nullptr;
}
