// Drawable geometry and dynasets.
#include "engine/gr/models/grdyngeo.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/gr/device/ddi.h"
#include "engine/gr/transform/grview.h"

#include <algorithm>
#include <cstring>

namespace {

// Handles are created and looked up with the same tag, so the two uses must stay in step.
constexpr uint32_t GEOMETRY_TAG = HandleTag("grgm");
constexpr float BOUND_LIMIT = 1e6f;

// Keeps vertices and indices as raw arrays in the format given at creation. The owner fills them
// between lock and unlock, and OutputVertices copies them out unchanged.
class CGrDynaset : public CGrDynGeo {
public:
    CGrDynaset(uint32_t fvf, uint32_t transformIndex)
        : CGrDynGeo(transformIndex), m_vertexFvf(fvf), m_vertexSize(GrFvfGetVertexSize(fvf)) {}

    uint32_t GetFvf() const override { return m_vertexFvf; }
    uint32_t GetIndexCount() const override { return uint32_t(m_indexCount); }
    uint32_t GetVertexCount() const override { return m_vertexCount; }
    void OutputVertices(uint32_t vertexCount, void* dest, uint32_t destFvf, uint32_t indexCount, uint16_t* indexDest,
                        const GrMatrix*, const float*, uint32_t* transformed, uint32_t) override {
        // The copy converts nothing, so the caller has to ask for the stored format and for
        // exactly the current counts, which also size its buffers.
        ASSERT_MSG(destFvf == m_vertexFvf, "vertexFvf == m_vertexFvf");
        ASSERT_MSG(indexCount == m_indexCount, "indexCount == m_index.Count()");
        ASSERT_MSG(vertexCount == m_vertexCount, "vertexCount == m_vertexCount");
        // Skipped when empty, since an empty vector may give a null pointer, which memcpy must not
        // be handed.
        if (vertexCount)
            std::memcpy(dest, m_vertices.data(), size_t(vertexCount) * m_vertexSize);
        *transformed = 0;
        if (indexCount)
            std::memcpy(indexDest, m_index.data(), indexCount * sizeof(uint16_t));
    }

    uint32_t m_indicesLocked = 0;
    uint32_t m_verticesLocked = 0;
    // The arrays' capacity only grows: refilling every frame allocates
    // nothing once the largest size has been seen.
    std::vector<uint16_t> m_index;
    // The number in use, which may be smaller than m_index.size(); the same holds for
    // m_vertexCount and the byte array.
    uint32_t m_indexCount = 0;
    std::vector<uint8_t> m_vertices;
    uint32_t m_vertexCount = 0;
    uint32_t m_vertexFvf;
    uint32_t m_vertexSize;
};

// Other drawable geometry shares the handle tag, so the cast is what tells a dynaset from the
// rest.
CGrDynaset* Dynaset(HGrDynaset dynaset) {
    CGrDynGeo* geometry = IGrDynGeoFromHandle(dynaset);
    auto* d = dynamic_cast<CGrDynaset*>(geometry);
    ASSERT_MSG(d, "dynasetPtr");
    return d;
}

void SetBounds(CGrDynGeo* geometry, const GrVector3* min, const GrVector3* max) {
    // Only the outward side of each axis is tested, and exactly 1e6 still passes. A box reaching x
    // = 1000001 clears the whole bound instead of being clipped.
    if (min->x < -BOUND_LIMIT || min->y < -BOUND_LIMIT || min->z < -BOUND_LIMIT || max->x > BOUND_LIMIT ||
        max->y > BOUND_LIMIT || max->z > BOUND_LIMIT)
        GrBoundClear(&geometry->m_bound);
    else
        GrBoundFromBox(&geometry->m_bound, min, max);
}

// The cast is unchecked and relies on objects registered under DDI_ID_DYNASET being CGrDynGeo,
// whose constructors pass that type.
CGrDynGeo* TypedGeometry(uint32_t id) { return static_cast<CGrDynGeo*>(GrIdGet(DDI_ID_DYNASET, id)); }

}  // namespace

// The transform count covers every index up to the one used: transformIndex 5 gives 6, although
// there is only one group.
CGrDynGeo::CGrDynGeo(uint32_t transformIndex)
    : CGrIdObject(DDI_ID_DYNASET), m_groupTransformCount{1}, m_transformIndices{transformIndex},
      m_transformCount(transformIndex + 1), m_groupCount(1) {}

CGrDynGeo::CGrDynGeo(uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformCount,
                     const uint32_t* transformIndices)
    : CGrIdObject(DDI_ID_DYNASET) {
    if (!groupCount)
        groupCount = 1;
    m_groupCount = groupCount;
    m_groupTransformCount.assign(groupCount, 1);
    if (groupTransformCounts)
        for (uint32_t group = 0; group < groupCount; ++group) {
            ASSERT_MSG(groupTransformCounts[group], "m_groupTransformCount[group]");
            m_groupTransformCount[group] = groupTransformCounts[group];
        }
    // At least one index per group, so a default layout of 3 groups and no indices becomes 0, 0,
    // 0. The combiner reads as many indices as the group counts add up to, so given counts above 1
    // need a transformCount that covers their sum.
    m_transformIndices.assign(std::max(transformCount, groupCount), 0);
    if (transformIndices)
        std::copy(transformIndices, transformIndices + transformCount, m_transformIndices.begin());
    uint32_t largest = 0;
    for (uint32_t index : m_transformIndices)
        largest = std::max(largest, index);
    // Taken after the copy and one above the largest index, so the combiner can size its world
    // table by it. All zeros give 1.
    m_transformCount = largest + 1;
}

void CGrDynGeo::GetGroupBounds(GrBound* bounds) const {
    for (uint32_t g = 0; g < m_groupCount; ++g)
        bounds[g] = m_bound;
}

// Lends the vectors' storage. The pointers last until the vectors change or the object goes, and
// the combiner holds on to them after its build.
void CGrDynGeo::GetGroupLayout(const uint32_t** groupTransformCounts, const uint32_t** transformIndices) const {
    *groupTransformCounts = m_groupTransformCount.data();
    *transformIndices = m_transformIndices.data();
}

HHandle IGrDynGeoMakeHandle(CGrDynGeo* geometry, const char* typeName) {
    HHandle handle = HandleCreate(geometry, typeName, GEOMETRY_TAG, nullptr, nullptr);
    // Gives up the reference the caller came with, so the caller must not release it again.
    geometry->Release();
    return handle;
}

CGrDynGeo* IGrDynGeoFromHandle(HHandle geometry) {
    auto* object = dynamic_cast<CGrDynGeo*>(HandleGetObject(geometry, GEOMETRY_TAG));
    ASSERT_MSG(object && object->IdType() == DDI_ID_DYNASET, "m_type == DDI_ID_DYNASET");
    return object;
}

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex) {
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    auto* dynaset = new CGrDynaset(vertexFvf, transformIndex);
    // This is the reference that IGrDynGeoMakeHandle gives up.
    dynaset->AddRef();
    return IGrDynGeoMakeHandle(dynaset, "HGrDynaset");
}

// The returned memory still holds the earlier contents, and a later lock that grows the array may
// move it, so the pointer is not to be kept past the unlock.
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount) {
    CGrDynaset* d = Dynaset(dynaset);
    ASSERT_MSG(!d->m_verticesLocked, "!m_verticesLocked");
    d->m_verticesLocked = 1;
    const size_t bytes = size_t(vertexCount) * d->m_vertexSize;
    // Never shrinks. With 100 vertices and then 40, the array stays at 100 and only m_vertexCount
    // drops to 40.
    if (d->m_vertices.size() < bytes)
        d->m_vertices.resize(bytes);
    d->m_vertexCount = vertexCount;
    return d->m_vertices.data();
}

// The new bound is stored on the geometry itself, where a combiner picks it up at its next update
// without a rebuild.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVector3* min, const GrVector3* max) {
    CGrDynaset* d = Dynaset(dynaset);
    ASSERT_MSG(d->m_verticesLocked, "m_verticesLocked");
    d->m_verticesLocked = 0;
    SetBounds(d, min, max);
}

uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount) {
    CGrDynaset* d = Dynaset(dynaset);
    ASSERT_MSG(!d->m_indicesLocked, "!m_indicesLocked");
    d->m_indicesLocked = 1;
    if (d->m_index.size() < indexCount)
        d->m_index.resize(indexCount);
    // Set at lock time, so the draw count changes even before the indices are written.
    d->m_indexCount = indexCount;
    return d->m_index.data();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    CGrDynaset* d = Dynaset(dynaset);
    ASSERT_MSG(d->m_indicesLocked, "m_indicesLocked");
    d->m_indicesLocked = 0;
}

void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t count, const uint16_t* indices) {
    CGrDynaset* d = Dynaset(dynaset);
    if (!count) {
        // Swapping with an empty vector gives the memory back, which clear() need not do.
        std::vector<uint16_t>().swap(d->m_index);
        d->m_indexCount = 0;
        return;
    }
    if (d->m_index.size() < count)
        d->m_index.resize(count);
    // The copy is complete on return, so this path needs no lock and leaves m_indicesLocked alone.
    std::memcpy(d->m_index.data(), indices, count * sizeof(uint16_t));
    d->m_indexCount = count;
}

// Works through the base class, so it takes any drawable geometry and needs no vertex lock, unlike
// the unlock call.
void GrGeometrySetBounds(HHandle geometry, const GrVector3* min, const GrVector3* max) {
    SetBounds(IGrDynGeoFromHandle(geometry), min, max);
}

void GrGeometryClearBounds(HHandle geometry) { GrBoundClear(&IGrDynGeoFromHandle(geometry)->m_bound); }

uint32_t IGrDynasetGetFvf(uint32_t id) { return TypedGeometry(id)->GetFvf(); }
uint32_t IGrDynasetGetIndexCount(uint32_t id) { return TypedGeometry(id)->GetIndexCount(); }
uint32_t IGrDynasetGetVertexCount(uint32_t id) { return TypedGeometry(id)->GetVertexCount(); }

void IGrDynasetFill(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount, uint16_t* indices,
                    uint32_t id, uint32_t viewId, const GrMatrix* world, uint32_t* transformed,
                    uint32_t materialFlags) {
    // The view's matrices: view and projection (4 x 4 each) and the eye.
    float viewMatrices[16 + 16 + 3] = {};
    // Without a view the matrices and the eye stay zero.
    if (viewId)
        IGrViewGetMatrices(viewId, viewMatrices, viewMatrices + 16, viewMatrices + 32);
    TypedGeometry(id)->OutputVertices(vertexCount, vertices, fvf, indexCount, indices, world, viewMatrices,
                                      transformed, materialFlags);
}
