/*
 * Checks how vertex and index data is placed in Direct3D buffers, uploaded, kept, recycled and
 * bound. The tests call the buffer functions directly on a device made by the scene fixture, then
 * judge them by the recorded Direct3D calls, the allocator's counts and the bytes read back. Input
 * comes from geosets and dynasets registered in the shared scene, whose counters and dirty list
 * also show what an upload reported. Present() ends a frame, so its place in a test decides which
 * frees, discards and recycling are due. Loops over cases destroy the device after each case so
 * that the next starts with a new allocator.
 */
#include "engine/gr/dx9/dx9_scene_fixture.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9fvf.h"
#include "engine/gr/device/grperf.h"

#include <cmath>
#include <limits>

namespace {

class BufferTest : public Dx9SceneTest {
protected:
    // Runs the static draw's preparation alone, without drawing. materialFlags carries the
    // depth-sort flags, shaderFlags the ones that choose the vertex layout.
    static Dx9Geometry Prepare(Dx9Context* context, uint32_t geoset, uint32_t materialFlags = 0,
                               uint32_t shaderFlags = 0) {
        Dx9Geometry out;
        Dx9BufferPrepareGeoset(context, Draw(geoset, materialFlags), shaderFlags, &out);
        return out;
    }
    // The indices written into the allocation's buffer, read back through a
    // lock of the stand-in (which keeps the bytes).
    static std::vector<uint16_t> IndicesOf(Dx9Context* context, Dx9BufferAlloc* alloc) {
        // The pointer is read at once, so the allocation must still have its buffer and the lock
        // must succeed. The byte count comes from used, not size, because size also holds bytes
        // skipped for alignment; six 16-bit indices give used 12.
        const uint16_t* bits = static_cast<const uint16_t*>(Dx9BufferLock(context, alloc));
        std::vector<uint16_t> out(bits, bits + Dx9BufferGetInfo(alloc).used / 2);
        Dx9BufferUnlock(alloc);
        return out;
    }
};

// The limit for sharing is 262,144 * 2 / 3 = 174,762 bytes, so 100,000 bytes share a buffer and
// 200,000 do not. The third request still fits behind the first (100,000 + 100,000 is below
// 262,144), which is why three requests make only two buffers.
TEST_F(BufferTest, SmallRequestsShareALargeBufferAndLargeOnesGetTheirOwn) {
    Dx9Context* context = MakeDevice();
    const size_t mark = Mark();
    Dx9BufferAlloc* shared = Dx9BufferAllocate(context, false, 4, 25000, false);      // 100,000 bytes
    Dx9BufferAlloc* dedicated = Dx9BufferAllocate(context, false, 4, 50000, false);   // 200,000 bytes
    Dx9BufferAlloc* second = Dx9BufferAllocate(context, false, 4, 25000, false);
    ASSERT_TRUE(shared && dedicated && second);
    const auto creations = Calls({SYS_D3D9_CALL_CreateVertexBuffer, SYS_D3D9_CALL_CreateIndexBuffer}, mark);
    ASSERT_EQ(creations.size(), 2u);
    // Only the start of the logged call is compared. Usage 0x208 is D3DUSAGE_DYNAMIC with
    // D3DUSAGE_WRITEONLY, and it is set even for these static requests: Direct3D 9 accepts the
    // discard and no-overwrite lock flags only on buffers created as dynamic.
    EXPECT_EQ(creations[0].rfind("CreateVertexBuffer(262144, 0x208, 0x0, 0,", 0), 0u) << creations[0];
    EXPECT_EQ(creations[1].rfind("CreateVertexBuffer(200000, 0x208, 0x0, 0,", 0), 0u) << creations[1];
    EXPECT_EQ(Dx9BufferGetInfo(second).d3dBuffer, Dx9BufferGetInfo(shared).d3dBuffer);
    EXPECT_EQ(Dx9BufferGetInfo(second).offset, 100000u);
    EXPECT_EQ(Dx9BufferGetStats(context).sharedBuffers, 1u);
    EXPECT_EQ(Dx9BufferGetStats(context).buffers, 2u);
}

TEST_F(BufferTest, ASharedRequestStartsAtTheFirstMultipleOfItsStride) {
    Dx9Context* context = MakeDevice();
    Dx9BufferAlloc* first = Dx9BufferAllocate(context, false, 12, 5, false);    // bytes 0 to 59
    // A draw names its first vertex in whole strides, so the offset must be a multiple of 16. The
    // write position is 60, the next multiple is 64, and 4 bytes are skipped. The vertices end at
    // 64 + 48 = 112, and the first vertex is 64 / 16 = 4.
    Dx9BufferAlloc* second = Dx9BufferAllocate(context, false, 16, 3, false);
    ASSERT_TRUE(first && second);
    const Dx9BufferAllocInfo info = Dx9BufferGetInfo(second);
    EXPECT_EQ(info.offset, 64u);
    EXPECT_EQ(info.size, 48u + 4u) << "the skipped bytes count as the allocation's";
    EXPECT_EQ(info.bufferWritePos, 112u);
    // Because skipped bytes are charged to the allocation, live bytes equal the write position
    // (112) while nothing has been freed. Recycling compares the two, so padding must not look
    // like dead space.
    EXPECT_EQ(info.bufferLiveBytes, 60u + 52u);
    uint32_t firstVertex = 0, count = 0;
    Dx9BufferRange(second, &firstVertex, &count);
    EXPECT_EQ(firstVertex, 4u);
    EXPECT_EQ(count, 3u);
    // Static and dynamic requests never share a buffer.
    Dx9BufferAlloc* dynamic = Dx9BufferAllocate(context, false, 12, 5, true);
    EXPECT_NE(Dx9BufferGetInfo(dynamic).d3dBuffer, info.d3dBuffer);
    EXPECT_EQ(Dx9BufferAllocate(context, false, 12, 0, false), nullptr) << "nothing to draw";
}

TEST_F(BufferTest, LocksDiscardAtADynamicBuffersFirstLockOfAFrame) {
    struct Case {
        const char* name;
        uint32_t compat;
        bool dynamic;
        std::vector<std::string> flags;   // of three locks: two in one frame, one in the next
    };
    // 0x800 is D3DLOCK_NOSYSLOCK, 0x1000 D3DLOCK_NOOVERWRITE and 0x2000 D3DLOCK_DISCARD. A static
    // buffer is not discarded at a new frame's first lock, since that would lose geosets uploaded
    // earlier; the dynamic one is, as its contents last one frame.
    const Case cases[] = {
        {"dynamic", 0, true, {"0x2800", "0x1800", "0x2800"}},
        {"static", 0, false, {"0x1800", "0x1800", "0x1800"}},
        {"plain locks", COMPAT_PLAIN_BUFFER_LOCKS, true, {"0x0", "0x0", "0x0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dx9Context* context = MakeDevice(c.compat);
        const size_t mark = Mark();
        for (uint32_t i = 0; i < 3; ++i) {
            if (i == 2)
                Present();
            // Each request is 12 bytes, so the three share one buffer. Were the second in a buffer
            // of its own, its lock would be a first lock and discard too.
            Dx9BufferAlloc* alloc = Dx9BufferAllocate(context, true, 2, 6, c.dynamic);
            ASSERT_NE(Dx9BufferLock(context, alloc), nullptr);
            Dx9BufferUnlock(alloc);
        }
        const auto locks = Calls({SYS_D3D9_CALL_IndexBufferLock}, mark);
        ASSERT_EQ(locks.size(), 3u);
        // The closing bracket ties the match to the last argument, the lock flags.
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_NE(locks[i].find(c.flags[i] + ")"), std::string::npos) << locks[i];
        Destroy(1);
    }
}

TEST_F(BufferTest, BufferCreationFallsBackThroughThePools) {
    struct Case {
        const char* name;
        SysHResult failure;
        uint32_t failures;
        bool made;
        std::vector<std::string> calls;
        uint32_t driverError;
    };
    // failures is how many creations in a row fail. Running out of video memory leads to eviction
    // of managed resources, a second try in pool 0 (default) and a last one in pool 2 (system
    // memory). A driver internal error ends the attempt at once and is recorded in the context.
    const Case cases[] = {
        {"default pool", 0, 0, true, {"CreateIndexBuffer 0"}, 0},
        {"after eviction", SYS_D3DERR_OUTOFVIDEOMEMORY, 1, true,
         {"CreateIndexBuffer 0", "EvictManagedResources", "CreateIndexBuffer 0"}, 0},
        {"system memory", SYS_D3DERR_OUTOFVIDEOMEMORY, 2, true,
         {"CreateIndexBuffer 0", "EvictManagedResources", "CreateIndexBuffer 0", "CreateIndexBuffer 2"}, 0},
        {"none", SYS_D3DERR_OUTOFVIDEOMEMORY, 3, false,
         {"CreateIndexBuffer 0", "EvictManagedResources", "CreateIndexBuffer 0", "CreateIndexBuffer 2"}, 0},
        {"driver error", SYS_D3DERR_DRIVERINTERNALERROR, 1, false, {"CreateIndexBuffer 0"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dx9Context* context = MakeDevice();
        if (c.failures)
            SysD3d9AddFault(SYS_D3D9_CALL_CreateIndexBuffer, c.failure, -1, 0, 0, c.failures);
        const size_t mark = Mark();
        EXPECT_EQ(Dx9BufferAllocate(context, true, 2, 3, false) != nullptr, c.made);
        std::vector<std::string> seen;
        for (size_t i = mark; i < SysD3d9GetLog().size(); ++i) {
            const SysD3d9Call& call = SysD3d9GetLog()[i];
            // Argument 3 of CreateIndexBuffer is the pool, which tells the retries apart. Both
            // kinds of call go into one list so that their order is checked as well.
            if (call.call == SYS_D3D9_CALL_CreateIndexBuffer)
                seen.push_back("CreateIndexBuffer " + std::to_string(call.args[3]));
            else if (call.call == SYS_D3D9_CALL_EvictManagedResources)
                seen.push_back("EvictManagedResources");
        }
        EXPECT_EQ(seen, c.calls);
        EXPECT_EQ(context->driverError, c.driverError);
        EXPECT_EQ(Dx9BufferGetStats(context).allocations, c.made ? 1u : 0u) << "a failed request keeps no record";
        Destroy(1);
        Start();
    }
}

TEST_F(BufferTest, ALockFailureLeavesTheDrawWithoutGeometry) {
    Dx9Context* context = MakeDevice();
    AddGeoset(7, {0, 0, 0}, {0, 1, 2});
    SysD3d9AddFault(SYS_D3D9_CALL_VertexBufferLock, SYS_D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(Prepare(context, 7).vertexAlloc, nullptr);
    EXPECT_EQ(context->driverError, 1u);
    // Nothing may be stored for the geoset after a failed lock. A stored allocation would make the
    // next draw take the unwritten bytes for an uploaded geoset.
    EXPECT_EQ(Dx9BufferGeosetVertices(context, 7), nullptr);
    EXPECT_NE(Prepare(context, 7).vertexAlloc, nullptr) << "the next draw uploads again";
}

TEST_F(BufferTest, AGeosetUploadsOnceAndIsReleasedAtTheNextPresent) {
    Dx9Context* context = MakeDevice();
    AddGeoset(3, {0, 0, 0, 0}, {0, 1, 2, 2, 1, 3});
    const Dx9Geometry first = Prepare(context, 3);
    ASSERT_NE(first.vertexAlloc, nullptr);
    ASSERT_NE(first.indexAlloc, nullptr);
    EXPECT_EQ(first.vertexCount, 4u);
    EXPECT_EQ(first.fvf, uint32_t(SYS_D3DFVF_XYZ));
    EXPECT_EQ(Dx9Scene().dirty, (std::vector<std::pair<uint32_t, uint32_t>>{{DDI_ID_GEOSET, 3}}));
    EXPECT_EQ(Dx9Scene().counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM], 4u);

    // Taken after the first upload, so any lock found past this mark would mean that the geoset
    // was written a second time.
    const size_t mark = Mark();
    const Dx9Geometry again = Prepare(context, 3);
    EXPECT_EQ(again.vertexAlloc, first.vertexAlloc);
    EXPECT_EQ(again.indexAlloc, first.indexAlloc);
    EXPECT_TRUE(Calls({SYS_D3D9_CALL_VertexBufferLock, SYS_D3D9_CALL_IndexBufferLock}, mark).empty());

    EXPECT_EQ(Release(DDI_ID_GEOSET, 3), DDI_RESULT_OK);
    EXPECT_EQ(Dx9BufferGeosetVertices(context, 3), nullptr);
    // One vertex and one index allocation wait here. Releasing removes them from the geoset's
    // entry immediately, but their records stay until the present.
    EXPECT_EQ(Dx9BufferGetStats(context).pendingFrees, 2u);
    Present();
    EXPECT_EQ(Dx9BufferGetStats(context).allocations, 0u);
    EXPECT_EQ(Release(DDI_ID_GEOSET, 999), DDI_RESULT_OK) << "an id never drawn";
}

TEST_F(BufferTest, SortingDropsTheStoredIndexListAndSortsBackToFront) {
    Dx9Context* context = MakeDevice();
    // Depth along z: triangle 0 near, triangle 1 far.
    AddGeoset(5, {1, 1, 1, 9, 9, 9}, {0, 1, 2, 3, 4, 5});
    const Dx9Geometry plain = Prepare(context, 5);
    ASSERT_NE(Dx9BufferGeosetIndices(context, 5), nullptr);
    EXPECT_EQ(IndicesOf(context, plain.indexAlloc), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));

    // The keys are 1 + 1 + 1 = 3 and 9 + 9 + 9 = 27, so the second triangle is drawn first. The
    // order depends on the view, so the list goes into dynamic space and the stored unsorted one
    // is dropped.
    const Dx9Geometry sorted = Prepare(context, 5, DX9_SORT_SUM);
    EXPECT_EQ(Dx9BufferGeosetIndices(context, 5), nullptr) << "the sorted list is not kept";
    EXPECT_TRUE(Dx9BufferGetInfo(sorted.indexAlloc).dynamic);
    EXPECT_EQ(IndicesOf(context, sorted.indexAlloc), (std::vector<uint16_t>{3, 4, 5, 0, 1, 2}));
    EXPECT_EQ(sorted.vertexAlloc, plain.vertexAlloc) << "the vertices stay";
}

TEST_F(BufferTest, TrianglesSortByTheirKeyThenTheirIndices) {
    // Vertex depths 0..5 by index; NaN and infinity are content too.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The position in this list is the vertex index: 6 has the NaN depth and 7 the negative
    // infinity.
    const std::vector<float> depths = {0, 1, 2, 3, 4, 5, nan, -std::numeric_limits<float>::infinity()};
    struct Case {
        const char* name;
        uint32_t func;
        std::vector<uint16_t> in, out;
    };
    // For triangles (0,1,5) and (2,3,4) the farthest keys are 5 and 4, the nearest 0 and 2, the
    // sums 6 and 9; the larger key goes first. Indices 900 to 902 count as depth 0, giving sum 0,
    // behind the sum 3 of (0,1,2). In the last row the NaN triangle comes first and the negative
    // infinity last. NaN needs a fixed place, because a plain less-than on it is no valid ordering
    // for a sort.
    const Case cases[] = {
        {"farthest", DX9_SORT_FARTHEST, {0, 1, 5, 2, 3, 4}, {0, 1, 5, 2, 3, 4}},
        {"nearest", DX9_SORT_NEAREST, {0, 1, 5, 2, 3, 4}, {2, 3, 4, 0, 1, 5}},
        {"sum", DX9_SORT_SUM, {0, 1, 5, 2, 3, 4}, {2, 3, 4, 0, 1, 5}},
        {"ties by indices", DX9_SORT_SUM, {2, 1, 0, 0, 2, 1, 1, 0, 2}, {0, 2, 1, 1, 0, 2, 2, 1, 0}},
        {"one triangle", DX9_SORT_SUM, {0, 1, 2, 5}, {0, 1, 2, 5}},
        {"a partial triangle stays last", DX9_SORT_SUM, {0, 1, 2, 3, 4, 5, 1}, {3, 4, 5, 0, 1, 2, 1}},
        {"indices past the vertices", DX9_SORT_SUM, {0, 1, 2, 900, 901, 902}, {0, 1, 2, 900, 901, 902}},
        {"odd values", DX9_SORT_FARTHEST, {7, 7, 7, 6, 6, 6, 0, 1, 2}, {6, 6, 6, 0, 1, 2, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> indices = c.in;
        // The count passed includes a leftover partial triangle, so the function itself must leave
        // those trailing indices where they are.
        Dx9BufferSortTriangles(indices.data(), uint32_t(indices.size()), depths.data(), uint32_t(depths.size()),
                               c.func);
        EXPECT_EQ(indices, c.out);
    }
}

TEST_F(BufferTest, AGroupPastTheSkinningLimitAnywhereSkinsInSoftware) {
    // Grouped positions: the highest group sits in the middle, not last.
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP;
    struct Case {
        const char* name;
        uint32_t compat;
        uint8_t middleGroup;
        bool software;
    };
    for (const Case& c : {Case{"within the limit", 0, 1, false}, Case{"past the limit", 0, 200, true},
                          Case{"forced", COMPAT_SOFTWARE_SKINNING, 1, true}}) {
        SCOPED_TRACE(c.name);
        Dx9Context* context = MakeDevice(c.compat);
        // With the limit at 20, group 1 can be skinned by the device and group 200 cannot. The
        // forced case uses group 1 as well, so only its compat flag can cause the software path.
        context->skinningLimit = 20;
        AddGeoset(2, {1, 2, 3}, {0, 1, 2}, fvf);
        // A vertex is 16 bytes, 12 of position and then the group, so byte 16 + 12 is the group of
        // vertex 1. Looking only at the last vertex would miss it.
        Dx9Scene().geosets[2].vertices[16 + 12] = c.middleGroup;
        Dx9Scene().model.world.assign(2, Dx9TestIdentity());
        Dx9Scene().model.world[0].m[0][3] = 10;   // group 0 moves x by 10
        const Dx9Geometry g = Prepare(context, 2);
        ASSERT_NE(g.vertexAlloc, nullptr);
        EXPECT_EQ(g.transformed, c.software ? 1u : 0u);
        EXPECT_EQ(Dx9BufferGetInfo(g.vertexAlloc).dynamic, c.software);
        EXPECT_EQ(Dx9BufferGeosetVertices(context, 2) != nullptr, !c.software) << "skinned vertices are not kept";
        // Vertices skinned by the device keep a blend entry behind the position, as their
        // transform is still to come. Software has already applied it, so a plain position is
        // enough.
        EXPECT_EQ(g.fvf & SYS_D3DFVF_POSITION_MASK,
                  c.software ? uint32_t(SYS_D3DFVF_XYZ) : uint32_t(SYS_D3DFVF_XYZB1));
        const uint32_t counter =
            c.software ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM;
        EXPECT_EQ(Dx9Scene().counters[counter], 3u);
        if (c.software) {
            const float* v = static_cast<const float*>(Dx9BufferLock(context, g.vertexAlloc));
            EXPECT_EQ(v[0], 10.0f) << "vertex 0 went through its group's transform";
            Dx9BufferUnlock(g.vertexAlloc);
        }
        Destroy(1);
        // The scene outlives the device, and each case expects exactly 3 in its counter.
        Dx9Scene().counters.clear();
    }
}

TEST_F(BufferTest, ShaderFlagsChooseTheUploadedLayout) {
    struct Case {
        const char* name;
        uint32_t source, shaderFlags, fvf;
    };
    // Flag 0x80000 adds normals only when the source has no colour, while 0x100000 adds them even
    // beside a colour. With 0x200000 the separate normal, tangent and bitangent become one packed
    // element, so the plain normal bit is gone from the result.
    const Case cases[] = {
        {"as it is", GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), 0, SYS_D3DFVF_XYZ | 0x100},
        {"lit without colour gets normals", GR_FVF_POSITION, 0x80000, SYS_D3DFVF_XYZ | SYS_D3DFVF_NORMAL},
        {"lit with colour", GR_FVF_POSITION | GR_FVF_DIFFUSE, 0x80000, SYS_D3DFVF_XYZ | SYS_D3DFVF_DIFFUSE},
        {"normals asked for", GR_FVF_POSITION | GR_FVF_DIFFUSE, 0x100000,
         SYS_D3DFVF_XYZ | SYS_D3DFVF_NORMAL | SYS_D3DFVF_DIFFUSE},
        {"tangent frame packed", GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT, 0x200000,
         SYS_D3DFVF_XYZ | D3DFVF_TANGENT_FRAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dx9Context* context = MakeDevice();
        AddGeoset(4, {0, 0, 0}, {0, 1, 2}, c.source);
        EXPECT_EQ(Prepare(context, 4, 0, c.shaderFlags).fvf, c.fvf);
        Destroy(1);
    }
}

TEST_F(BufferTest, AMostlyDeadStaticBufferIsRecycledAtPresent) {
    Dx9Context* context = MakeDevice();
    // Ten geosets of 21,000 bytes each fill 80% of one shared buffer.
    for (uint32_t id = 1; id <= 10; ++id)
        AddGeoset(id, std::vector<float>(1750, 0.0f), {});
    // Each geoset has 1,750 positions of 12 bytes, 21,000 bytes, and no indices, so only one
    // vertex buffer is involved. Ten of them bring the write position to 210,000 of 262,144.
    for (uint32_t id = 1; id <= 10; ++id)
        ASSERT_NE(Prepare(context, id).vertexAlloc, nullptr);
    Dx9BufferAlloc* survivor = Dx9BufferGeosetVertices(context, 10);
    const void* buffer = Dx9BufferGetInfo(survivor).d3dBuffer;
    EXPECT_EQ(Dx9BufferGetInfo(survivor).bufferWritePos, 210000u);
    // After these eight releases only 42,000 of the 210,000 written bytes are live, a fifth. The
    // releases merely queue the frees, so the present has to carry them out and recycle the buffer
    // in the same pass.
    for (uint32_t id = 1; id <= 8; ++id)
        Release(DDI_ID_GEOSET, id);
    const size_t mark = Mark();
    Present();
    EXPECT_FALSE(Dx9BufferHasBuffer(survivor)) << "the live geosets upload again";
    EXPECT_EQ(Calls({SYS_D3D9_CALL_VertexBufferLock}, mark).size(), 1u) << "the contents are discarded";

    const Dx9Geometry again = Prepare(context, 10);
    ASSERT_NE(again.vertexAlloc, nullptr);
    // The old record stays behind without a buffer, and the upload makes a new one. Geoset 10 is
    // the first to return, so it lands at offset 0.
    EXPECT_NE(again.vertexAlloc, survivor);
    EXPECT_EQ(Dx9BufferGetInfo(again.vertexAlloc).d3dBuffer, buffer) << "into the same buffer";
    EXPECT_EQ(Dx9BufferGetInfo(again.vertexAlloc).offset, 0u);
}

TEST_F(BufferTest, ABufferUnusedFor601FramesIsFreed) {
    Dx9Context* context = MakeDevice();
    AddGeoset(1, {0, 0, 0}, {});
    Dx9BufferAlloc* alloc = Prepare(context, 1).vertexAlloc;
    ASSERT_NE(alloc, nullptr);
    // Made in frame 1: frames 2 to 601 are 600 frames without use.
    for (uint32_t frame = 1; frame <= 601; ++frame)
        Present();
    EXPECT_TRUE(Dx9BufferHasBuffer(alloc));
    // The first present ends the frame in which the buffer was used, so 601 presents leave 600
    // idle frames. This one completes the 601st. The record is still readable afterwards and
    // merely reports that its buffer is gone.
    Present();
    EXPECT_FALSE(Dx9BufferHasBuffer(alloc));
    EXPECT_EQ(Dx9BufferGetStats(context).buffers, 0u);
    EXPECT_NE(Prepare(context, 1).vertexAlloc, nullptr) << "uploads again";
}

TEST_F(BufferTest, AResetReleasesEveryBufferAndEveryGeosetUploadsAgain) {
    Dx9Context* context = MakeDevice();
    AddGeoset(1, {0, 0, 0}, {0, 1, 2});
    ASSERT_NE(Prepare(context, 1).vertexAlloc, nullptr);
    // Direct3D 9 refuses a reset while default-pool resources exist, so the allocator must be gone
    // before the device is reset. The next preparation makes a new one.
    EXPECT_EQ(Dx9Packets().Add(DdiCmdResetDevice{}).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(context->bufferAllocator, nullptr);
    EXPECT_EQ(SysD3d9MisuseCount(), 0u) << "no default-pool buffer outlived the reset";
    // Cleared so that the single entry counted below can come only from the upload after the
    // reset.
    Dx9Scene().dirty.clear();
    ASSERT_NE(Prepare(context, 1).vertexAlloc, nullptr);
    EXPECT_EQ(Dx9Scene().dirty.size(), 1u);
}

TEST_F(BufferTest, ADynasetIsWrittenIntoDynamicSpaceEveryDraw) {
    Dx9Context* context = MakeDevice();
    Dx9Scene().dynasets[6] = {GR_FVF_POSITION | GR_FVF_DIFFUSE, 4, 6, 1};
    DdiDrawItem draw = Draw(6);
    draw.header.type = DDI_CMD_DRAW_DYNAMIC;
    Dx9Geometry g;
    Dx9BufferPrepareDynaset(context, draw, &g);
    ASSERT_TRUE(g.vertexAlloc && g.indexAlloc);
    EXPECT_EQ(g.fvf, uint32_t(SYS_D3DFVF_XYZ | SYS_D3DFVF_DIFFUSE));
    EXPECT_EQ(g.transformed, 1u);
    // 12 bytes of position and 4 of colour.
    EXPECT_EQ(Dx9BufferGetInfo(g.vertexAlloc).stride, 16u);
    EXPECT_TRUE(Dx9BufferGetInfo(g.vertexAlloc).dynamic);
    EXPECT_EQ(Dx9Scene().dynasetFills, 1u);
    // Both allocations are queued for freeing as soon as they are prepared. They stay usable for
    // the draw and go at the present, so a dynaset has nothing to release.
    EXPECT_EQ(Dx9BufferGetStats(context).pendingFrees, 2u);
    Present();
    EXPECT_EQ(Dx9BufferGetStats(context).allocations, 0u);

    Dx9Scene().dynasets[6].indexCount = 0;
    Dx9BufferPrepareDynaset(context, draw, &g);
    EXPECT_NE(g.vertexAlloc, nullptr);
    EXPECT_EQ(g.indexAlloc, nullptr) << "unindexed";
}

TEST_F(BufferTest, ABindingIsSkippedWhenTheSameBufferIsBound) {
    Dx9Context* context = MakeDevice();
    Dx9BufferAlloc* a = Dx9BufferAllocate(context, false, 12, 3, false);
    Dx9BufferAlloc* b = Dx9BufferAllocate(context, false, 12, 3, false);
    Dx9BufferAlloc* i = Dx9BufferAllocate(context, true, 2, 3, false);
    Dx9BufferBinding bound{};
    const size_t mark = Mark();
    Dx9BufferBindVertices(context, a, &bound);
    // a and b have the same stride and share one buffer, and the comparison looks at buffer and
    // stride rather than at the allocation. The second bind is therefore skipped; the draw tells
    // the two apart by their first vertex. That leaves one SetStreamSource and one SetIndices.
    Dx9BufferBindVertices(context, b, &bound);
    Dx9BufferBindIndices(context, i, &bound);
    Dx9BufferBindIndices(context, i, &bound);
    EXPECT_EQ(Calls({SYS_D3D9_CALL_SetStreamSource, SYS_D3D9_CALL_SetIndices}, mark).size(), 2u);
}

}  // namespace
