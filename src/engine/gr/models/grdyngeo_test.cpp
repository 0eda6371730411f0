// Dynasets: locks, bounds, indices and output; the drawable geometry base's
// group layout.
#include "engine/gr/models/grdyngeo.h"

#include "base/rtl/shared/handle.h"
#include "engine/gr/device/ddi.h"
#include "testing/zv_test.h"

#include <cstring>

namespace {

// Drives dynasets through the calls a client makes: create, lock, write, unlock, then read counts
// and bytes back by the id of the geometry behind the handle. State carries over from step to
// step, so the order of calls inside a test matters. This stub only fills in the virtual methods
// with a fixed format and empty counts, so that the base class can be constructed and its group
// layout looked at alone.
class TestGeometry : public CGrDynGeo {
public:
    using CGrDynGeo::CGrDynGeo;
    uint32_t GetFvf() const override { return GR_FVF_POSITION; }
    void OutputVertices(uint32_t, void*, uint32_t, uint32_t, uint16_t*, const GrMatrix*, const float*, uint32_t*,
                        uint32_t) override {}
    uint32_t GetIndexCount() const override { return 0; }
    uint32_t GetVertexCount() const override { return 0; }
};

TEST(GrDynaset, LocksKeepTheirMemoryAndCount) {
    HGrDynaset d = GrDynasetCreate(0x0105, 3);
    void* ten = GrDynasetLockVertices(d, 10);
    std::memset(ten, 0x11, 10 * 32);
    const GrVector3 lo{0, 0, 0}, hi{1, 1, 1};
    GrDynasetUnlockVertices(d, &lo, &hi);
    EXPECT_ASSERT(GrDynasetUnlockVertices(d, &lo, &hi), "m_verticesLocked");
    // Four vertices fit the memory taken for ten, so the same pointer comes back. The count
    // follows the latest lock, which is why 4 and not 10 is expected below, and the 0x11 bytes are
    // still there for the fill.
    EXPECT_EQ(GrDynasetLockVertices(d, 4), ten);   // capacity stays
    EXPECT_ASSERT(GrDynasetLockVertices(d, 4), "!m_verticesLocked");
    GrDynasetUnlockVertices(d, &lo, &hi);
    CGrDynGeo* geo = IGrDynGeoFromHandle(d);
    EXPECT_EQ(IGrDynasetGetVertexCount(geo->Id()), 4u);
    EXPECT_EQ(IGrDynasetGetFvf(geo->Id()), 0x0105u);
    // Created with 3, it counts 4 transforms, the highest index plus one as in the base layout.
    EXPECT_EQ(geo->m_transformCount, 4u);

    uint16_t* index = GrDynasetLockIndices(d, 3);
    index[0] = 0, index[1] = 1, index[2] = 2;
    GrDynasetUnlockIndices(d);
    EXPECT_EQ(IGrDynasetGetIndexCount(geo->Id()), 3u);

    uint8_t out[4 * 32];
    uint16_t outIndex[3];
    uint32_t transformed = 7;
    IGrDynasetFill(4, out, 0x0105, 3, outIndex, geo->Id(), 0, nullptr, &transformed, 0);
    EXPECT_EQ(transformed, 0u);
    // Byte 127 is the last of four 32-byte vertices (4 * 32 - 1), so the whole run was copied.
    EXPECT_EQ(out[127], 0x11);
    EXPECT_EQ(outIndex[2], 2);
    EXPECT_ASSERT(IGrDynasetFill(4, out, 0x0101, 3, outIndex, geo->Id(), 0, nullptr, &transformed, 0),
                  "vertexFvf == m_vertexFvf");

    GrDynasetSetIndices(d, 0, nullptr);
    EXPECT_EQ(IGrDynasetGetIndexCount(geo->Id()), 0u);
    IGrDynasetFill(4, out, 0x0105, 0, nullptr, geo->Id(), 0, nullptr, &transformed, 0);
    HandleClose(d);
}

TEST(GrDynaset, BoundsBeyondAMillionAreZero) {
    HGrDynaset d = GrDynasetCreate(GR_FVF_POSITION, 0);
    CGrDynGeo* geo = IGrDynGeoFromHandle(d);
    // The limit itself is allowed: from -1e6 to 1e6 the half extent is 1e6, while -2e6 zeroes the
    // bound.
    const GrVector3 far{-2e6f, 0, 0}, edge{-1e6f, 0, 0}, hi{1e6f, 1, 1};
    GrGeometrySetBounds(d, &far, &hi);
    EXPECT_EQ(geo->m_bound.m_sphereRadius, 0.0f);
    GrGeometrySetBounds(d, &edge, &hi);
    EXPECT_EQ(geo->m_bound.m_boxExtent.x, 1e6f);
    GrGeometryClearBounds(d);
    EXPECT_EQ(geo->m_bound.m_boxExtent.x, 0.0f);
    HandleClose(d);
}

TEST(GrDynaset, BaseGroupLayout) {
    auto* none = new TestGeometry(0, nullptr, 0, nullptr);
    none->AddRef();
    EXPECT_EQ(none->m_groupCount, 1u);
    EXPECT_EQ(none->m_groupTransformCount, (std::vector<uint32_t>{1}));
    EXPECT_EQ(none->m_transformIndices, (std::vector<uint32_t>{0}));
    EXPECT_EQ(none->m_transformCount, 1u);
    none->Release();

    const uint32_t counts[2] = {2, 1}, indices[3] = {4, 1, 2};
    auto* two = new TestGeometry(2, counts, 3, indices);
    two->AddRef();
    // The highest transform index is 4, so five transforms are needed although only three indices
    // are listed.
    EXPECT_EQ(two->m_transformCount, 5u);
    EXPECT_EQ(two->IdType(), DDI_ID_DYNASET);
    two->Release();
    const uint32_t zero[1] = {0};
    EXPECT_ASSERT(TestGeometry(1, zero, 1, nullptr), "m_groupTransformCount[group]");
}

}  // namespace
