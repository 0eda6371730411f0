// Geometry sets: creation, shared data, index swaps and the queries that
// models, the combiner and the back end make.
#include "engine/gr/models/grgeoset.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/gr/device/ddi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t GEOSET_TAG = HandleTag("grgm");

// Raised in the constructor and lowered in the destructor, so it also counts geosets that never
// got a handle.
std::atomic<uint32_t> s_live{0};

// Takes or copies a block of count items.
template <class T>
void TakeBlock(std::vector<T>* out, const T* block, uint32_t count, bool own) {
    // An owned block must be at least as large as the count claims. The allocation size is rounded
    // down to whole items, and a null block counts as zero items.
    if (own) {
        const size_t alloc = block ? MemSize(block) / sizeof(T) : 0;
        ASSERT_MSG(alloc >= count, "m_alloc >= m_count");
    }
    ASSERT_MSG(block || !count, "block");
    // Even an owned block is copied into the vector. Owning only means the block is freed
    // afterwards, so the caller must not touch it again.
    out->assign(block, block + count);
    if (own)
        MemFree(const_cast<T*>(block));
}

// The groups whose first vertex lies at or before vertexCount.
uint32_t GroupsInUse(const CGrGeoData* data, uint32_t vertexCount) {
    // sum holds the start of the group being tested. With groups of 4, 4 and 4 vertices and a
    // vertexCount of 4, the starts 0 and 4 pass and 8 does not, so the result is 2, although the
    // second group has no vertex in use.
    uint32_t sum = 0, group = 0;
    const uint32_t groups = uint32_t(data->m_groupVertexCount.size());
    while (group < groups && sum <= vertexCount)
        sum += data->m_groupVertexCount[group++];
    return group;
}

// Builds the data with no reference on it yet. Each caller adds one before handing it to
// NewGeoset. Passing an OWN flag gives up the matching block.
CGrGeoData* CreateData(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCounts,
                       uint32_t boneCount, const uint32_t* bones, uint32_t flags) {
    ASSERT_MSG((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP), "(groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)");
    ASSERT_MSG(vertexFvf & GR_FVF_POSITION, "vertexFvf & GR_FVF_POSITION");
    // Held until every check has passed (a failed one throws in tests).
    std::unique_ptr<CGrGeoData> holder(new CGrGeoData);
    CGrGeoData* data = holder.get();
    data->m_fvf = vertexFvf;
    data->m_vertexSize = GrFvfGetVertexSize(vertexFvf);
    data->m_vertexCount = vertexCount;
    data->m_vertexCountInUse = vertexCount;
    // Widened before multiplying so that the product is not computed in 32 bits.
    const size_t bytes = size_t(vertexCount) * data->m_vertexSize;
    const auto* v = static_cast<const uint8_t*>(vertices);
    if (flags & GR_GEOSET_OWN_VERTICES) {
        // Unlike owned indices, owned vertices need a real block even when vertexCount is 0.
        ASSERT_MSG(v && MemSize(v) >= bytes, "m_alloc >= m_count");
        data->m_vertex.assign(v, v + bytes);
        MemFree(const_cast<uint8_t*>(v));
    } else {
        ASSERT_MSG(v || !bytes, "vertices");
        data->m_vertex.assign(v, v + bytes);
    }
    TakeBlock(&data->m_index, indices, indexCount, flags & GR_GEOSET_OWN_INDICES);

    // Zero groups means one group, so the per-group arrays always have at least one entry.
    if (!groupCount)
        groupCount = 1;
    data->m_groupVertexCount.assign(groupCount, 0);
    if (vertexFvf & GR_FVF_GROUP) {
        const uint32_t offset = GrFvfGetElementOffset(vertexFvf, GR_FVF_GROUP);
        // Only the number of vertices per group is kept, and a group's start is later found by
        // adding up the counts before it. The vertices must therefore arrive sorted by group.
        // Group fields 0, 0, 1, 1, 1 give counts 2 and 3, with group 1 starting at vertex 2.
        for (uint32_t i = 0; i < vertexCount; ++i) {
            uint32_t group;
            // Copied bytewise because the field sits at an arbitrary offset in a byte array and
            // need not be aligned.
            std::memcpy(&group, &data->m_vertex[size_t(i) * data->m_vertexSize + offset], 4);
            ASSERT_MSG(group < groupCount, "group < groupCount");
            ++data->m_groupVertexCount[group];
        }
    } else {
        ASSERT_MSG(groupCount == 1, "groupCount == 1");
        data->m_groupVertexCount[0] = vertexCount;
    }
    // Without explicit counts each group uses one transform. Explicit counts must be nonzero.
    data->m_groupTransformCount.assign(groupCount, 1);
    if (groupTransformCounts)
        for (uint32_t g = 0; g < groupCount; ++g) {
            ASSERT_MSG(groupTransformCounts[g], "geo->groupTransformCount[group]");
            data->m_groupTransformCount[g] = groupTransformCounts[g];
        }
    // There is at least one bone entry per group, and this many entries are read from bones even
    // if boneCount is smaller. With 3 groups and a boneCount of 2, the caller's array must hold 3.
    const uint32_t boneEntries = std::max(groupCount, boneCount);
    data->m_bones.assign(boneEntries, 0);
    if (bones)
        std::copy(bones, bones + boneEntries, data->m_bones.begin());
    // Bones 0, 5, 2 give a bone count of 6. When no bones are passed the entries are all 0 and the
    // count is 1.
    for (uint32_t bone : data->m_bones)
        data->m_boneCount = std::max(data->m_boneCount, bone + 1);
    data->m_groupCountInUse = groupCount;
    return holder.release();
}

// Copies field by field so that the new object keeps its own reference count. A field added to
// CGrGeoData must be added here too, or copies will silently lose it.
CGrGeoData* CopyData(const CGrGeoData* source) {
    auto* data = new CGrGeoData;
    data->m_index = source->m_index;
    data->m_groupCountInUse = source->m_groupCountInUse;
    data->m_vertexCountInUse = source->m_vertexCountInUse;
    data->m_vertex = source->m_vertex;
    data->m_groupVertexCount = source->m_groupVertexCount;
    data->m_groupTransformCount = source->m_groupTransformCount;
    data->m_bones = source->m_bones;
    data->m_fvf = source->m_fvf;
    data->m_vertexCount = source->m_vertexCount;
    data->m_vertexSize = source->m_vertexSize;
    data->m_boneCount = source->m_boneCount;
    return data;
}

// Consumes one reference that the caller must already hold on data: the constructor raises the
// count from 1 to 2 and the release brings it back to 1. Without that first reference the release
// would drop the last one and leave the geoset with dead data. The geoset comes back with one
// reference for the caller.
CGrGeoset* NewGeoset(CGrGeoData* data) {
    auto* geoset = new CGrGeoset(data);
    data->Release();   // the geoset holds the one reference
    geoset->AddRef();
    return geoset;
}

}  // namespace

// Also runs when CreateData abandons a half-built object, which passes because nothing has
// referenced it yet.
CGrGeoData::~CGrGeoData() { ASSERT_MSG(!m_refCount, "!m_refCount"); }

CGrGeoset::CGrGeoset(CGrGeoData* data) : CGrIdObject(DDI_ID_GEOSET), m_data(data) {
    data->AddRef();
    ++s_live;
}

CGrGeoset::~CGrGeoset() {
    m_data->Release();
    ReleaseId();
    --s_live;
}

uint32_t IGrGeosetLiveCount() { return s_live; }

// Takes over the caller's reference, so a caller that wants to keep using the pointer
// independently of the handle needs a reference of its own.
HGrGeoset IGrGeosetMakeHandle(CGrGeoset* geoset) {
    HGrGeoset handle = HandleCreate(geoset, "HGrGeoset", GEOSET_TAG, nullptr, nullptr);
    geoset->Release();   // the handle's reference replaces the creation's
    return handle;
}

// Adds no reference itself, so the pointer should not be released by the caller.
CGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset) {
    CGrGeoset* object = static_cast<CGrGeoset*>(HandleGetObject(geoset, GEOSET_TAG));
    ASSERT_MSG(object, "geosetPtr");
    return object;
}

// The result has a single group bound to bone 0. The caller either releases it or passes it to
// IGrGeosetMakeHandle.
CGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                           const uint16_t* indices, uint32_t flags) {
    CGrGeoData* data = CreateData(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr, flags);
    data->AddRef();
    return NewGeoset(data);
}

HGrGeoset GrGeosetCreateEx(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                           const uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCounts,
                           uint32_t boneCount, const uint32_t* bones, uint32_t flags) {
    CGrGeoData* data = CreateData(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount,
                                  groupTransformCounts, boneCount, bones, flags);
    data->AddRef();
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return IGrGeosetMakeHandle(NewGeoset(data));
}

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFormat, const void* vertices, uint32_t indexCount,
                         const uint16_t* indices, uint32_t flags) {
    return GrGeosetCreateEx(vertexCount, vertexFormat, vertices, indexCount, indices, 1, nullptr, 0, nullptr, flags);
}

HGrGeoset GrGeosetCreateWithIndices(HGrGeoset source, uint32_t indexCount, const uint16_t* indices, uint32_t flags) {
    CGrGeoset* sourcePtr = static_cast<CGrGeoset*>(HandleGetObject(source, GEOSET_TAG));
    ASSERT_MSG(sourcePtr, "sourcePtr");
    // The counts in use are copied along with the vertices, so a source narrowed by
    // GrGeosetSetIndices yields an equally narrowed geoset.
    CGrGeoData* data = CopyData(sourcePtr->m_data);
    TakeBlock(&data->m_index, indices, indexCount, flags & GR_GEOSET_OWN_INDICES);
    data->AddRef();
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return IGrGeosetMakeHandle(NewGeoset(data));
}

// Replaces the data object instead of editing it, so other geosets that share the old data keep
// their indices. The handle and the id stay the same.
void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t* indices, uint32_t vertexCount,
                        uint32_t flags) {
    CGrGeoset* geosetPtr = IGrGeosetFromHandle(geoset);
    CGrGeoData* data = CopyData(geosetPtr->m_data);
    data->AddRef();
    TakeBlock(&data->m_index, indices, indexCount, flags & GR_GEOSET_OWN_INDICES);
    // The count is clamped to the vertices stored, so a caller may pass a larger number to use
    // them all.
    data->m_vertexCountInUse = std::min(vertexCount, data->m_vertexCount);
    data->m_groupCountInUse = GroupsInUse(data, vertexCount);
    // The swap comes after the index block has been checked, so a check that throws leaves the
    // geoset on its old data. The old data may be destroyed by this release, which ends the life
    // of array pointers taken from it earlier.
    CGrGeoData* old = geosetPtr->m_data;
    geosetPtr->m_data = data;
    old->Release();
    // A geoset without an id has nothing to invalidate.
    if (geosetPtr->Id() != DDI_INVALID_ID)
        GrIdInvalidate(DDI_ID_GEOSET, geosetPtr->Id());
}

uint32_t IGrGeosetGetGroupCount(const CGrGeoset* geoset) { return geoset->m_data->m_groupCountInUse; }
uint32_t IGrGeosetGetIndexCount(const CGrGeoset* geoset) { return uint32_t(geoset->m_data->m_index.size()); }
// The count in use, which can be lower than the number of vertices stored.
uint32_t IGrGeosetGetVertexCount(const CGrGeoset* geoset) { return geoset->m_data->m_vertexCountInUse; }
uint32_t IGrGeosetGetBoneCount(const CGrGeoset* geoset) { return geoset->m_data->m_boneCount; }

// Both pointers refer to the geoset's own arrays and last only as long as its current data.
void IGrGeosetGetGroupBones(const CGrGeoset* geoset, const uint32_t** groupTransformCounts, const uint32_t** bones) {
    *groupTransformCounts = geoset->m_data->m_groupTransformCount.data();
    *bones = geoset->m_data->m_bones.data();
}

// bounds needs room for as many entries as there are groups in use.
void IGrGeosetComputeGroupBounds(const CGrGeoset* geoset, GrBound* bounds) {
    const CGrGeoData* data = geoset->m_data;
    uint32_t first = 0;
    for (uint32_t g = 0; g < data->m_groupCountInUse; ++g) {
        // Cuts the last run at the vertices in use: groups of 4 and 4 with 6 in use give runs of 4
        // and 2. The inner min keeps the subtraction from wrapping below zero.
        uint32_t run = std::min(data->m_groupVertexCount[g], data->m_vertexCountInUse - std::min(first, data->m_vertexCountInUse));
        // The position is read from the start of each vertex, with the vertex size as the stride.
        const auto* p = reinterpret_cast<const GrVector3*>(data->m_vertex.data() + size_t(first) * data->m_vertexSize);
        GrBoundFromPoints(&bounds[g], run, run ? p : nullptr, data->m_vertexSize);
        first += data->m_groupVertexCount[g];
    }
}

void IGrGeosetAppend(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint16_t* destIndices,
                     uint32_t* vertexBase, uint32_t* indexBase, const GrMatrix* transform,
                     const GrMatrix* textureTransform) {
    const CGrGeoData* data = geoset->m_data;
    // Only vertices in use are appended but all indices are, so the indices must stay below this
    // count to refer to this geoset's vertices.
    const uint32_t count = data->m_vertexCountInUse;
    ConvertFvf(destVertices, *vertexBase, destFvf, data->m_vertex.data(), data->m_fvf, count, transform,
               transform ? 1 : 0, transform != nullptr);
    // Works on the converted vertices in the destination, so it must follow the conversion and
    // precede the advance of *vertexBase.
    if (textureTransform && (destFvf & GR_FVF_TEXCOORD_MASK))
        GrFvfTransformTexCoords(destVertices, *vertexBase, destFvf, 0, count, textureTransform);
    // With a base of 100, index 3 becomes 103. The sum is stored in 16 bits, so base plus index
    // must not exceed 65535.
    for (size_t i = 0; i < data->m_index.size(); ++i)
        destIndices[*indexBase + i] = uint16_t(data->m_index[i] + *vertexBase);
    *vertexBase += count;
    *indexBase += uint32_t(data->m_index.size());
}

namespace {

// destVertices must point at this geoset's first vertex in the destination, since no base is added
// here.
void WriteTexCoord(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t stride, const float* uv,
                   uint32_t set) {
    const CGrGeoData* data = geoset->m_data;
    const int32_t own = GR_FVF_TEXCOORD_COUNT(data->m_fvf);
    // A geoset with one set returns here for set 0 and goes on to write for set 1.
    if (own >= int32_t(set) + 1)
        return;
    const int32_t texCount = GR_FVF_TEXCOORD_COUNT(destFvf);
    ASSERT_MSG(int32_t(set) < texCount, "texCoord < texCount");
    // Coordinate sets follow the elements selected by the low format bits, and each takes two
    // floats, so set 1 starts 8 bytes after set 0.
    uint8_t* curr = static_cast<uint8_t*>(destVertices) + GrFvfGetVertexSize(destFvf & 0x7F) + 8 * set;
    uint8_t* destTerm = static_cast<uint8_t*>(destVertices) + size_t(data->m_vertexCountInUse) * stride;
    for (uint32_t i = 0; i < data->m_vertexCountInUse; ++i, curr += stride) {
        ASSERT_MSG(curr < destTerm, "curr < destTerm");
        std::memcpy(curr, uv, 8);
    }
}

}  // namespace

void IGrGeosetFillTexCoord(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t stride,
                           const float* uv, uint32_t set) {
    WriteTexCoord(geoset, destVertices, destFvf, stride, uv, set);
}

// As with filling, a set the geoset has itself is left alone.
void IGrGeosetClearTexCoord(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t stride,
                            uint32_t set) {
    const float zero[2] = {0, 0};
    WriteTexCoord(geoset, destVertices, destFvf, stride, zero, set);
}

// The id must belong to a live geoset, as the lookup result is used directly. The index pointer is
// borrowed and must be fetched again after GrGeosetSetIndices.
void IGrGeosetGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices, uint32_t* vertexCount) {
    const auto* geoset = static_cast<const CGrGeoset*>(GrIdGet(DDI_ID_GEOSET, geosetId));
    *indexCount = uint32_t(geoset->m_data->m_index.size());
    *indices = geoset->m_data->m_index.data();
    *vertexCount = geoset->m_data->m_vertexCountInUse;
}

// The array may hold more vertices than the count returned. The format is returned too because the
// caller needs it to work out the stride.
void IGrGeosetGetVertices(uint32_t geosetId, uint32_t* vertexCount, const void** vertices, uint32_t* fvf) {
    const auto* geoset = static_cast<const CGrGeoset*>(GrIdGet(DDI_ID_GEOSET, geosetId));
    *vertexCount = geoset->m_data->m_vertexCountInUse;
    *vertices = geoset->m_data->m_vertex.data();
    *fvf = geoset->m_data->m_fvf;
}
