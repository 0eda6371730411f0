/*
 * Builds small parts and skeletons in memory, merges them through ModelCombine and checks the
 * bytes that come out. Combine makes the call, and GroupOf and GroupTransforms then lead from an
 * output vertex to its group and on to the matrices that skin it. A successful call rewrites the
 * skeleton in place, so a test that combines again after one starts from a new skeleton. Parents
 * given to Skeleton and track numbers count from 1, with 0 for none, while the transforms in a
 * part's groups count from 0 and come out as matrix numbers.
 */
#include "engine/model/combine/mdlcombine.h"

#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/gr/models/grfvf.h"
#include "engine/model/combine/mdlcombine_testing.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/file/mdlfvf.h"
#include "testing/zv_test.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

using namespace MdlCombineTesting;

// What one call leaves behind. result holds one word per part, in the order the parts were passed,
// so a part that was left out still has its place, holding 0.
struct Combined {
    CModelGeometry out;
    std::vector<uint32_t> result;
    bool ok = false;
};

// Runs one combine with defaults that stay out of a test's way: archive-style names, no output
// flags, no kin, and six filled blit slots, so that nothing counts as empty unless a test says so.
Combined Combine(const std::vector<const CModelGeometry*>& parts, CModelSkeleton* skel,
                 const std::vector<const char16_t*>& names = {}, uint32_t outFlags = 0,
                 std::array<uint32_t, 6> blitIds = {1, 1, 1, 1, 1, 1}, std::vector<CModelSkeleton*> kin = {}) {
    Combined c;
    // The flags go in before the call because ModelCombine reads the blit filter bit from the
    // output geometry itself.
    c.out.m_geometryFlags = outFlags;
    // 0xDEAD is neither 0 nor class flags that the tests expect, so a result word that the call
    // failed to write shows up in the comparison.
    c.result.assign(parts.size(), 0xDEAD);
    MdlCombineParts in;
    in.count = uint32_t(parts.size());
    in.geomPtrs = parts.data();
    // A null array makes every part count as an archive path, which leaves its texture paths as
    // written.
    in.fileNames = names.empty() ? nullptr : names.data();
    MdlCombineSkeleton sk;
    sk.skel = skel;
    sk.fileName = u"skel.mdl";
    sk.kin = kin.data();
    sk.kinCount = uint32_t(kin.size());
    c.ok = ModelCombine(&c.out, in, sk, blitIds.data(), c.result.data());
    return c;
}

// The position is the first 12 bytes of a vertex, stored as three little words. The group number
// follows at byte 12 and the normal at byte 16, which the seam tests rely on.
std::array<float, 3> Position(const CModelGeoset& set, uint32_t v) {
    const uint8_t* p = set.vertices.data() + uint64_t(v) * set.vertexSize;
    return {std::bit_cast<float>(EndianLoad32(p)), std::bit_cast<float>(EndianLoad32(p + 4)),
            std::bit_cast<float>(EndianLoad32(p + 8))};
}
// The number counts within this geoset only. To compare vertices of two geosets, go through
// GroupTransforms, whose matrix numbers are common to the whole output.
uint32_t GroupOf(const CModelGeoset& set, uint32_t v) {
    return EndianLoad32(set.vertices.data() + uint64_t(v) * set.vertexSize + 12);
}
// The transforms (matrix numbers) of group g.
std::vector<uint32_t> GroupTransforms(const CModelGeoset& set, uint32_t g) {
    // groups holds only the length of each group and transforms holds their members end to end, so
    // the start of g is the sum of the lengths before it. With lengths {1, 2} and g = 1 the start
    // is 1 and the members are entries 1 and 2. g must be below the number of groups.
    uint32_t at = 0;
    for (uint32_t k = 0; k < g; ++k)
        at += set.groups[k];
    return std::vector<uint32_t>(set.transforms.begin() + at, set.transforms.begin() + at + set.groups[g]);
}
// Reads the flags word of transform i, in the new numbering once a combine has run.
uint32_t GeoAnimFlags(const CModelSkeleton& skel, uint32_t i) {
    return EndianLoad32(skel.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES * i + 12);
}

TEST(MdlCombine, SeamVerticesOfOneMaterialWithinAQuarterTexelAreWrittenOnce) {
    CModelSkeleton skel = Skeleton({0, 1});
    CModelGeometry a = Part({u"skin.tga"});
    // The last argument marks seam vertices as {vertex, key, key}. Vertex 0 here and vertex 0 of b
    // carry the same keys 7 and 9, which makes them occurrences of one seam vertex.
    a.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0.5f, 0.5f}, {1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1}}, {0, 1, 2},
                               {{0}}, {{0, 7, 9}}));
    CModelGeometry b = Part({u"skin.tga"});
    // The same point a little apart, its coordinates within 1/256.
    b.geosets.push_back(Geoset(0, {{0.01f, 0, 0, 0, 0.5f + 1 / 512.f, 0.5f}, {0, -1, 0, 0, 0, 0}, {-1, 0, 0, 0, 1, 1}},
                               {0, 1, 2}, {{1}}, {{0, 7, 9}}));
    Combined c = Combine({&a, &b}, &skel);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.out.geosets.size(), 1u);
    const CModelGeoset& set = c.out.geosets[0];
    // Three vertices from each part, less the one that is shared: 3 + 3 - 1 = 5. Triangles are
    // never dropped, so the six indices remain and entry 3 is the first corner of b's triangle.
    EXPECT_EQ(set.vertexCount, 5u);
    ASSERT_EQ(set.indexCount[0], 6u);
    // Both triangles' first corner is the one welded vertex, at the first
    // occurrence's position.
    EXPECT_EQ(set.indices[0], set.indices[3]);
    EXPECT_EQ(Position(set, set.indices[0]), (std::array<float, 3>{0, 0, 0}));
    // It is skinned by both parts' transforms; the rest keep their own.
    const std::vector<uint32_t> welded = GroupTransforms(set, GroupOf(set, set.indices[0]));
    EXPECT_EQ(welded, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(c.result, (std::vector<uint32_t>{0x100, 0x100}));
}

TEST(MdlCombine, SeamOccurrencesWhoseCoordinatesDifferStaySeparateAtOnePoint) {
    CModelSkeleton skel = Skeleton({0});
    CModelGeometry a = Part({u"skin.tga"});
    a.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0.5f, 0.5f}, {1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1}}, {0, 1, 2},
                               {{0}}, {{0, 7, 9}}));
    // Copying a keeps the texture path, so both geosets fall into one material and could share the
    // vertex.
    CModelGeometry b = a;
    // 1/128 apart in u: more than 1/256.
    b.geosets[0] = Geoset(0, {{5, 5, 5, 0, 0.5f + 1 / 128.f, 0.5f}, {1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1}}, {0, 1, 2},
                          {{0}}, {{0, 7, 9}});
    Combined c = Combine({&a, &b}, &skel);
    ASSERT_TRUE(c.ok);
    const CModelGeoset& set = c.out.geosets[0];
    // Nothing is welded, so all 3 + 3 vertices are written. The seam still closes: b's corner
    // started at (5, 5, 5), but the matching keys, not the distance, decide that it belongs to a's
    // point, and it is moved there.
    EXPECT_EQ(set.vertexCount, 6u);
    EXPECT_NE(set.indices[0], set.indices[3]);
    EXPECT_EQ(Position(set, set.indices[0]), Position(set, set.indices[3]));
}

TEST(MdlCombine, ASeamInTwoMaterialsIsOneVertexOfEachWithTheSameTransforms) {
    CModelSkeleton skel = Skeleton({0, 1, 1});
    CModelGeometry a = Part({u"skin.tga"});
    a.geosets.push_back(Geoset(0, {{2, 3, 4, 0, 0, 0, 0.5f}, {1, 0, 0, 1, 1, 0}, {0, 1, 0, 1, 0, 1}}, {0, 1, 2},
                               {{0}, {1}}, {{0, 1, 2}}));
    CModelGeometry b = Part({u"cloth.tga"});
    // The same keys as in a, but another texture, another height (4.5 against 4) and another
    // normal (-1 against 0.5). An output vertex belongs to a single geoset, so here the two copies
    // have to agree instead of becoming one.
    b.geosets.push_back(Geoset(0, {{2, 3, 4.5f, 0, 0, 0, -1}, {1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1}}, {0, 1, 2},
                               {{2}}, {{0, 1, 2}}));
    Combined c = Combine({&a, &b}, &skel);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.out.geosets.size(), 2u);
    const CModelGeoset& s0 = c.out.geosets[0];
    const CModelGeoset& s1 = c.out.geosets[1];
    EXPECT_EQ(Position(s0, s0.indices[0]), Position(s1, s1.indices[0]));
    const uint8_t* n0 = s0.vertices.data() + s0.indices[0] * s0.vertexSize + 16;
    const uint8_t* n1 = s1.vertices.data() + s1.indices[0] * s1.vertexSize + 16;
    // The normals are compared byte for byte, since even a small difference between the two copies
    // would show as a shading edge along the seam.
    EXPECT_EQ(std::memcmp(n0, n1, 12), 0);
    // Equal transforms matter as much as equal positions: copies skinned by different matrices
    // would drift apart as soon as the model is posed.
    EXPECT_EQ(GroupTransforms(s0, GroupOf(s0, s0.indices[0])), GroupTransforms(s1, GroupOf(s1, s1.indices[0])));
}

TEST(MdlCombine, ASeamOfFiveUsedTransformsIsSkinnedByTheFirstFour) {
    // The capture has to exist before the combine whose messages it is asked about.
    LogCapture log;
    CModelSkeleton skel = Skeleton({0, 1, 1, 1, 1});
    std::vector<CModelGeometry> parts;
    for (uint32_t t = 0; t < 5; ++t) {
        CModelGeometry part = Part({u"skin.tga"});
        // Each part lists its transform twice: group 0 is for the seam vertex and group 1 for the
        // two others. The others make transform t used in its own right, so all five transforms
        // compete for the seam vertex's group.
        part.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 0}}, {0, 1, 2},
                                      {{t}, {t}}, {{0, 3, 3}}));
        parts.push_back(part);
    }
    Combined c = Combine({&parts[0], &parts[1], &parts[2], &parts[3], &parts[4]}, &skel);
    ASSERT_TRUE(c.ok);
    EXPECT_TRUE(log.Saw(u"too many seam groups for combine"));
    const CModelGeoset& set = c.out.geosets[0];
    // A group holds at most MDL_MAX_TRANSFORM_IDS = 4 transforms, so the one from the fifth part
    // is left off. All five transforms are skinned, so matrix numbers equal transform numbers
    // here.
    EXPECT_EQ(GroupTransforms(set, GroupOf(set, set.indices[0])), (std::vector<uint32_t>{0, 1, 2, 3}));
    // Five parts of three vertices make 15, and the five occurrences of the seam vertex become
    // one: 15 - 4 = 11.
    EXPECT_EQ(set.vertexCount, 11u);
}

TEST(MdlCombine, ASeamWhoseTransformsNothingElseUsesKeepsItsOwnGroups) {
    CModelSkeleton skel = Skeleton({0, 1, 1});
    CModelGeometry a = Part({u"skin.tga"});
    // Only the seam vertex is on transform 2; the rest on 0.
    a.geosets.push_back(Geoset(0, {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1}}, {0, 1, 2},
                               {{0}, {2}}, {{0, 4, 4}}));
    Combined c = Combine({&a}, &skel);
    ASSERT_TRUE(c.ok);
    const CModelGeoset& set = c.out.geosets[0];
    // Transform 2 stays in the skeleton with a matrix of its own; 1 goes.
    ASSERT_EQ(skel.m_geoAnimCount, 2u);
    EXPECT_EQ(GeoAnimFlags(skel, 1) & MDL_GEOANIM_FLAG_NO_SLOT, 0u);
    // The first word of a record tells which transform it came from: 200 belongs to old transform
    // 2, which has moved down to place 1 because transform 1 was dropped.
    EXPECT_EQ(EndianLoad32(skel.geoAnims.fixed.data() + MDL_GEO_ANIM_BYTES), 200u);
    // The vertex must not end up with an empty group just because no ordinary vertex uses its
    // transform.
    EXPECT_EQ(GroupTransforms(set, GroupOf(set, set.indices[0])).size(), 1u);
}

TEST(MdlCombine, TransformsBecomePopCountsAndUnusedOnesDisappear) {
    // 0 root; 1 under 0; 2 under 1; 3 under 0; 4 under 3; 5 under 0, unused.
    CModelSkeleton skel = Skeleton({0, 1, 2, 1, 4, 1});
    AddActionPoint(&skel, 0x51, 3, 0);
    // Transform-id lists name 1-based transforms 3, 6 and 5.
    skel.transformLists.offsets.push_back(0);
    for (uint32_t w : {9u, 9u, 9u, 3u, 3u, 6u, 5u})
        Put32(&skel.transformLists.bytes, w);
    // The kin starts as a copy with its own key values, 2000 and up, so the checks below can tell
    // whether the rewrite kept each skeleton's key data apart while giving both the same
    // structure.
    CModelSkeleton kin = skel;
    for (uint32_t i = 0; i < kin.geoAnims.keys.Count(); ++i)
        EndianStore32(kin.geoAnims.keys.Record(i), 2000 + i);

    CModelGeometry a = Part({u"skin.tga"});
    // Only transforms 2 and 4 are skinned. 0, 1 and 3 have to stay as their ancestors, and 5 has
    // neither vertices nor children, so it goes.
    a.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 0}}, {0, 1, 2}, {{2}, {4}}));
    Combined c = Combine({&a}, &skel, {}, 0, {1, 1, 1, 1, 1, 1}, {&kin});
    ASSERT_TRUE(c.ok);

    // The low byte of a flags word counts the matrices to pop before this transform's own is
    // pushed, and the next byte counts its action points. After 0, 1 and 2 the stack is 0 1 2;
    // transform 3 hangs under 0, so 2 and 1 are popped first. Entries with the no-slot flag are
    // passed over when matrices are numbered, which makes 2 and 4 matrices 0 and 1.
    ASSERT_EQ(skel.m_geoAnimCount, 5u);
    struct Expect {
        uint32_t flags;
    } expected[] = {
        {0x40000000 | MDL_GEOANIM_FLAG_NO_SLOT | 0},            // 0: nothing to pop
        {0x40000000 | MDL_GEOANIM_FLAG_NO_SLOT | 0},            // 1: child of the top
        {0x40000000 | 0},                                       // 2: skinned, matrix 0
        {0x40000000 | MDL_GEOANIM_FLAG_NO_SLOT | 2 | 1 << 8},   // 3: pops 2 and 1, one action point
        {0x40000000 | 0},                                       // 4: skinned, matrix 1
    };
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(GeoAnimFlags(skel, i), expected[i].flags) << i;
    // What is still on the stack after the last transform: 0, 3 and 4.
    EXPECT_EQ(skel.m_lastPopCount, 3u);
    // Each keeps its own key data.
    EXPECT_EQ(EndianLoad32(skel.geoAnims.keys.Record(4)), 1004u);
    EXPECT_EQ(EndianLoad32(kin.geoAnims.keys.Record(4)), 2004u);
    EXPECT_EQ(kin.m_geoAnimCount, 5u);
    EXPECT_EQ(GeoAnimFlags(kin, 3), expected[3].flags);
    // 3 -> 3, 6 (dropped) -> 0, 5 -> 5.
    for (CModelSkeleton* s : {&skel, &kin}) {
        const uint8_t* list = s->transformLists.Record(0);
        // The ids begin at byte 16, behind four leading words. A dropped transform becomes 0
        // rather than being removed, so the list keeps its length and the other entries their
        // places.
        EXPECT_EQ(EndianLoad32(list + 16), 3u);
        EXPECT_EQ(EndianLoad32(list + 20), 0u);
        EXPECT_EQ(EndianLoad32(list + 24), 5u);
    }
    // The geoset names matrices.
    EXPECT_EQ(c.out.geosets[0].transforms, (std::vector<uint32_t>{0, 1}));
}

TEST(MdlCombine, ActionPointsAndEmittersAreSortedByTransform) {
    CModelSkeleton skel = Skeleton({0, 1, 1});
    skel.m_visTrackCount = 1;
    // Added in the wrong order on purpose: the point on transform 2 comes before the one on
    // transform 0.
    AddActionPoint(&skel, 0x71, 2, 1);
    AddActionPoint(&skel, 0x72, 0, 0);
    CModelGeometry a = Part({u"fire.tga"});
    a.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}, {0, 1, 2}, {{0}}));
    // One cloud on transform 1 with one emitter on transform 1.
    a.cloudCount = 1;
    a.m_emitterCount = 1;
    a.clouds.assign(MDL_CLOUD_BYTES, 0);
    EndianStore32(a.clouds.data() + 4, 1);
    EndianStore32(a.clouds.data() + 80, 1);
    a.cloudEmitters.assign(MDL_CLOUD_EMITTER_BYTES, 0);
    EndianStore32(a.cloudEmitters.data(), 1);
    a.emitterCloud = {0};
    a.emitterOrdinal = {0};
    Combined c = Combine({&a}, &skel);
    ASSERT_TRUE(c.ok);
    // Two points of the skeleton and one made for the emitter. In transform order they are 0x72 on
    // 0, the emitter's with key 0 on 1, and 0x71 on 2.
    ASSERT_EQ(skel.actionPointCount, 3u);
    const uint32_t keys[] = {0x72, 0, 0x71};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(EndianLoad32(skel.actionPoints.data() + 24 * i), keys[i]);
    // The emitter names its merged action point; the cloud its matrix.
    EXPECT_EQ(EndianLoad32(c.out.cloudEmitters.data() + 16), 1u);
    EXPECT_EQ(EndianLoad32(c.out.clouds.data() + 4), 1u);
    // The skeleton's point on track 1 is there as {3, its place}.
    ASSERT_EQ(c.out.visTracks.Count(), 1u);
    const uint8_t* track = c.out.visTracks.Record(0);
    EXPECT_EQ(EndianLoad32(track), 1u);
    EXPECT_EQ(EndianLoad32(track + 4), 3u);
    // The point was number 0 in the skeleton's list and is number 2 in the merged one, so the
    // track has to be given the new place.
    EXPECT_EQ(EndianLoad32(track + 8), 2u);
}

TEST(MdlCombine, EmittersGetTheActionPointsOfTheirOwnTransforms) {
    CModelSkeleton skel = Skeleton({0, 1, 1});
    // Part a's cloud (made first) has its emitter on transform 2, part b's
    // on transform 1.
    auto part = [](const char16_t* texture, uint32_t transform) {
        CModelGeometry p = Part({texture});
        p.cloudCount = 1;
        p.m_emitterCount = 1;
        p.clouds.assign(MDL_CLOUD_BYTES, 0);
        // -1 ties the cloud to the root instead of to a transform. The emitter below still has a
        // transform of its own.
        EndianStore32(p.clouds.data() + 4, uint32_t(-1));
        EndianStore32(p.clouds.data() + 80, 1);
        p.cloudEmitters.assign(MDL_CLOUD_EMITTER_BYTES, 0);
        EndianStore32(p.cloudEmitters.data(), transform);
        p.emitterCloud = {0};
        p.emitterOrdinal = {0};
        return p;
    };
    CModelGeometry a = part(u"smoke.tga", 2), b = part(u"fire.tga", 1);
    Combined c = Combine({&a, &b}, &skel);
    ASSERT_TRUE(c.ok);
    // A part without geosets is still usable: its cloud alone gives it something to contribute.
    EXPECT_TRUE(c.out.geosets.empty());
    ASSERT_EQ(c.out.m_emitterCount, 2u);
    ASSERT_EQ(skel.actionPointCount, 2u);
    for (uint32_t e = 0; e < 2; ++e) {
        const uint8_t* emitter = c.out.cloudEmitters.data() + MDL_CLOUD_EMITTER_BYTES * e;
        const uint32_t point = EndianLoad32(emitter + 16);
        // Stops the test before the next line reads past the action points with a bad index.
        ASSERT_LT(point, 2u);
        // The transform of an action point is its word at byte 16, that of an emitter its first
        // word. Going through the stored index and comparing the two catches a sort that moves the
        // emitters without their links, or the other way round.
        EXPECT_EQ(EndianLoad32(skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * point + 16),
                  EndianLoad32(emitter));
    }
    // Sorted by their points: b's emitter (transform 1) first, of cloud 1.
    EXPECT_EQ(c.out.emitterCloud, (std::vector<uint8_t>{1, 0}));
    // The ordinal counts within an emitter's own cloud, so it is 0 for both even though their
    // places in the merged list are 0 and 1.
    EXPECT_EQ(c.out.emitterOrdinal, (std::vector<uint8_t>{0, 0}));
    // A root cloud stays on the root.
    EXPECT_EQ(EndianLoad32(c.out.clouds.data() + 4), uint32_t(-1));
    EXPECT_EQ(EndianLoad32(c.out.clouds.data() + 8), 0u);
    EXPECT_EQ(EndianLoad32(c.out.clouds.data() + MDL_CLOUD_BYTES + 8), 1u);
}

TEST(MdlCombine, EqualMaterialsMergeOnOneTrackAndStaySeparateOnTwo) {
    CModelSkeleton skel = Skeleton({0});
    skel.m_visTrackCount = 2;
    auto part = [](uint32_t track) {
        CModelGeometry p = Part({u"SKIN.tga"});
        p.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}, {0, 1, 2}, {{0}}));
        if (track)
            for (uint32_t t = 1; t <= track; ++t)
                AddTrack(&p, t == track ? std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}
                                        : std::vector<std::pair<uint32_t, uint32_t>>{});
        return p;
    };
    CModelGeometry a = part(1), b = part(1), d = part(2);
    b.texturePaths.strings = {u"skin.TGA"};   // the same path in another case
    Combined c = Combine({&a, &b, &d}, &skel);
    ASSERT_TRUE(c.ok);
    // a and b share material and track and become one geoset of two triangles, 6 indices. d has
    // the same material but must be hidden and shown by track 2, which it could not be if its
    // triangle were mixed into theirs.
    ASSERT_EQ(c.out.geosets.size(), 2u);
    EXPECT_EQ(c.out.geosets[0].indexCount[0], 6u);
    EXPECT_EQ(c.out.geosets[1].indexCount[0], 3u);
    // Paths are compared without case, and the spelling that came first is the one written.
    EXPECT_EQ(c.out.texturePaths.strings, (std::vector<std::u16string>{u"SKIN.tga"}));
    ASSERT_EQ(c.out.visTracks.Count(), 2u);
    // A track record is a count followed by {type, index} pairs, so byte 8 is the index of its
    // first pair.
    EXPECT_EQ(EndianLoad32(c.out.visTracks.Record(1) + 8), 1u);   // geoset 1 on track 2
}

TEST(MdlCombine, TheBlitFilterDropsMaterialsOnEmptySlotsAndTheSkeletonsPoints) {
    CModelSkeleton skel = Skeleton({0});
    AddActionPoint(&skel, 0x33, 0, 0);
    // The second list gives a blit slot per texture. Slots run from 0 to 5, so 6 means none; the
    // shirt uses slot 2, which the calls below leave empty.
    CModelGeometry a = Part({u"skin.tga", u"shirt.tga"}, {6, 2});
    a.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}, {0, 1, 2}, {{0}}));
    a.geosets.push_back(Geoset(1, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}, {0, 1, 2}, {{0}}));
    Combined filtered = Combine({&a}, &skel, {}, MODEL_GEOMETRY_FLAG_BLIT_FILTER, {1, 1, 0, 1, 1, 1});
    ASSERT_TRUE(filtered.ok);
    EXPECT_EQ(filtered.out.geosets.size(), 1u);
    EXPECT_EQ(skel.actionPointCount, 0u);

    // The first call has already stripped the action points from skel, so the unfiltered run needs
    // its own skeleton.
    CModelSkeleton skel2 = Skeleton({0});
    Combined kept = Combine({&a}, &skel2, {}, 0, {1, 1, 0, 1, 1, 1});
    EXPECT_EQ(kept.out.geosets.size(), 2u);
    EXPECT_EQ(kept.out.textureModeFlag, 1u);
}

TEST(MdlCombine, TwoPathsThroughOneBlitSlotBecomeTheFirst) {
    CModelSkeleton skel = Skeleton({0});
    CModelGeometry a = Part({u"red.tga"}, {3});
    a.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}, {0, 1, 2}, {{0}}));
    CModelGeometry b = Part({u"blue.tga"}, {3});
    b.geosets = a.geosets;
    Combined c = Combine({&a, &b}, &skel);
    ASSERT_TRUE(c.ok);
    // One slot can show only one texture, so the first path seen for it replaces later ones.
    // Without that, red and blue would count as two materials.
    EXPECT_EQ(c.out.texturePaths.strings, (std::vector<std::u16string>{u"red.tga"}));
    // Both name path 0 through slot 3, so they are one material.
    EXPECT_EQ(c.out.geosets.size(), 1u);
}

TEST(MdlCombine, RelativePathsOfDiskPartsAreJoinedToTheirFolder) {
    CModelSkeleton skel = Skeleton({0});
    CModelGeometry a = Part({u"skin.tga"});
    a.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}, {0, 1, 2}, {{0}}));
    CModelGeometry b = a;
    const char16_t archivePath[] = {0x100, 0x105, 0};
    Combined c = Combine({&a, &b}, &skel, {u"art\\body\\torso.mdl", archivePath});
    ASSERT_TRUE(c.ok);
    // The disk part's path is joined to art\body, while the archive part's stays as it is. The two
    // no longer match, so they are two entries although both parts wrote skin.tga.
    EXPECT_EQ(c.out.texturePaths.strings, (std::vector<std::u16string>{u"art\\body\\skin.tga", u"skin.tga"}));
}

TEST(MdlCombine, DetailLevelsThatEveryPartSharesStayShared) {
    CModelSkeleton skel = Skeleton({0});
    const std::vector<V> quad = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}};
    CModelGeometry a = Part({u"skin.tga"});
    a.geosets.push_back(Geoset(0, quad, {0, 1, 2, 1, 3, 2}, {{0}}));
    Combined shared = Combine({&a}, &skel);
    ASSERT_TRUE(shared.ok);
    const CModelGeoset& s = shared.out.geosets[0];
    // A geoset has three detail levels, each a start and a count into one index array. When the
    // levels do not differ they point at the same indices instead of repeating them.
    EXPECT_EQ(s.indexStart[1], s.indexStart[0]);
    EXPECT_EQ(s.indexStart[2], s.indexStart[0]);

    CModelSkeleton skel2 = Skeleton({0});
    CModelGeometry b = Part({u"skin.tga"});
    // The last list is a coarser level of one triangle, 3 indices against the 6 of the full quad.
    // Level 2 has none of its own and so follows level 1, not level 0.
    b.geosets.push_back(Geoset(0, quad, {0, 1, 2, 1, 3, 2}, {{0}}, {}, {0, 3, 2}));
    Combined own = Combine({&b}, &skel2);
    const CModelGeoset& o = own.out.geosets[0];
    EXPECT_EQ(o.indexCount[1], 3u);
    EXPECT_NE(o.indexStart[1], o.indexStart[0]);
    EXPECT_EQ(o.indexStart[2], o.indexStart[1]);
}

TEST(MdlCombine, PartsItCannotUseAreLeftOutAndTheRestCombined) {
    LogCapture log;
    CModelSkeleton skel = Skeleton({0});
    // Each part below is this one with a single thing spoiled, so a 0 in the result can be put
    // down to that one change. The good part itself goes last, which shows that the failures
    // before it do not stop the combine.
    CModelGeometry good = Part({u"skin.tga"});
    good.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}, {0, 1, 2}, {{0}}));
    CModelGeometry lit = good;
    lit.m_lightCount = 1;
    CModelGeometry lightTrack = good;
    // A pair of type 1 stands for a light, so the part is refused even though it holds no light
    // itself.
    AddTrack(&lightTrack, {{1, 0}});
    CModelGeometry diffuse = good;
    diffuse.geosets[0].fvf |= GR_FVF_DIFFUSE;
    CModelGeometry badTransform = good;
    // The skeleton has a single transform, so 7 is out of its range.
    badTransform.geosets[0].transforms = {7};
    CModelGeometry badSeam = good;
    badSeam.geosets[0].records.assign(12, 0);
    // A seam record is 12 bytes and begins with its vertex; 9 is past the three vertices of the
    // geoset.
    EndianStore32(badSeam.geosets[0].records.data(), 9);
    badSeam.geosets[0].recordCount = 1;
    CModelGeometry otherSkeleton = good;
    otherSkeleton.modelSignature ^= 1;
    // A flag no other part has: the check that the output's class flags are just 0x100 would fail
    // if a part that was left out still added its own.
    otherSkeleton.classFlags = 0x8000;
    CModelGeometry negativeCloud = good;
    negativeCloud.cloudCount = 1;
    negativeCloud.clouds.assign(MDL_CLOUD_BYTES, 0);
    EndianStore32(negativeCloud.clouds.data() + 16, std::bit_cast<uint32_t>(-1.0f));

    Combined c = Combine({&lit, &lightTrack, &diffuse, &badTransform, &badSeam, &otherSkeleton, &negativeCloud, &good},
                         &skel);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.result, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0x100}));
    EXPECT_EQ(c.out.classFlags, 0x100u);
    EXPECT_EQ(c.out.geosets.size(), 1u);
    EXPECT_TRUE(log.Saw(u"unsupported visobject"));
}

TEST(MdlCombine, MoreVerticesThanSixteenBitIndicesReachAreRefused) {
    LogCapture log;
    CModelSkeleton skel = Skeleton({0, 1});
    const CModelSkeleton before = skel;
    // All vertices lie on one point with equal coordinates, yet none are welded, because only
    // vertices named by seam records are. Two parts therefore need 80000 vertices in one material,
    // beyond the 65536 that a 16-bit index can tell apart.
    std::vector<V> vertices(40000, V{0, 0, 0, 0, 0, 0});
    CModelGeometry a = Part({u"skin.tga"});
    a.geosets.push_back(Geoset(0, vertices, {0, 1, 39999}, {{0}}));
    CModelGeometry b = a;
    Combined c = Combine({&a, &b}, &skel);
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.out.geosets.empty());
    // The words are 0 rather than the 0xDEAD they started with, so they are written on failure
    // too.
    EXPECT_EQ(c.result, (std::vector<uint32_t>{0, 0}));
    // A refused combine must leave the skeleton as it was, which is also why skel can be used
    // again below.
    EXPECT_EQ(skel.geoAnims.fixed, before.geoAnims.fixed);
    EXPECT_TRUE(log.Saw(u"16-bit"));

    // One part alone fits.
    Combined one = Combine({&a}, &skel);
    EXPECT_TRUE(one.ok);
}

TEST(MdlCombine, ClothMovesIntoItsMaterialAndNamesMatrices) {
    CModelSkeleton skel = Skeleton({0, 1, 1, 1});
    skel.m_visTrackCount = 1;
    CModelGeometry a = Part({u"skin.tga", u"cape.tga"});
    a.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}, {0, 1, 2}, {{3}}));
    // A cloth on material 1 with a group on transforms 1 and 3 and an attachment on transform 2,
    // which nothing else in the part uses.
    a.cloths = Cloth(1, {1, 3}, 2);
    a.clothCount = 1;
    AddTrack(&a, {{4, 0}});
    Combined c = Combine({&a}, &skel);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.result, (std::vector<uint32_t>{0x100}));
    // The cape's material has no geoset; the cloth keeps its bytes.
    ASSERT_EQ(c.out.geosets.size(), 1u);
    ASSERT_EQ(c.out.clothCount, 1u);
    // The transform numbers are rewritten in place, so the record keeps its length and the offsets
    // below hold for input and output alike.
    ASSERT_EQ(c.out.cloths.size(), a.cloths.size());
    EXPECT_NE(c.out.sectionFlags & MDL_SECTION_CLOTHS, 0u);
    const uint8_t* cloth = c.out.cloths.data();
    // Cloth is gathered before geosets: its material is the first.
    EXPECT_EQ(EndianLoad32(cloth + 8), 0u);
    EXPECT_EQ(c.out.geosets[0].mtlIndex, 1u);
    EXPECT_EQ(c.out.texturePaths.strings, (std::vector<std::u16string>{u"cape.tga", u"skin.tga"}));
    // Transforms 1, 2 and 3 are skinned, in order matrices 0, 1 and 2; 0 is
    // their parent only.
    EXPECT_EQ(EndianLoad32(cloth + 50), 0u);
    EXPECT_EQ(EndianLoad32(cloth + 54), 2u);
    // The ids start at 50, after 46 bytes and one group length; the two ids and the blocks behind
    // them bring the attachment to 46 + 4 + 8 + 12 + 36 + 6 = 112.
    const size_t attachment = 46 + 4 + 8 + 12 + 36 + 6;
    EXPECT_EQ(EndianLoad32(cloth + attachment), 1u);       // transform 2: matrix 1
    EXPECT_EQ(EndianLoad32(cloth + attachment + 4), 7u);   // its type stays
    EXPECT_EQ(GeoAnimFlags(skel, 0) & MDL_GEOANIM_FLAG_NO_SLOT, MDL_GEOANIM_FLAG_NO_SLOT);
    ASSERT_EQ(c.out.visTracks.Count(), 1u);
    // Type 4 marks a cloth on a track. The pair survives the merge with its type.
    EXPECT_EQ(EndianLoad32(c.out.visTracks.Record(0) + 4), 4u);

    // A cloth whose record runs past its section leaves the part out.
    CModelSkeleton skel2 = Skeleton({0, 1, 1, 1});
    // One byte short is enough: a record has to fit whole in what is left of the section.
    a.cloths.resize(a.cloths.size() - 1);
    EXPECT_EQ(Combine({&a}, &skel2).result, (std::vector<uint32_t>{0}));
}

TEST(MdlCombine, TextureAnimationsNoMaterialNamesAreCut) {
    CModelSkeleton skel = Skeleton({0});
    for (uint32_t id : {0x11u, 0x22u, 0x11u}) {
        for (uint32_t w = 0; w < 4; ++w)
            Put32(&skel.texAnims.fixed, w);
        Put32(&skel.texAnims.fixed, id);
        // Taken before the key word is appended, so that it marks the start of this animation's
        // own keys.
        skel.texAnims.keys.offsets.push_back(uint32_t(skel.texAnims.keys.bytes.size()));
        Put32(&skel.texAnims.keys.bytes, id);
    }
    CModelGeometry a = Part({u"water.tga"});
    a.m_layers[0].texTransform = 0x22;
    a.m_layers[0].texFlags = 0x800;
    a.geosets.push_back(Geoset(0, {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}}, {0, 1, 2}, {{0}}));
    Combined c = Combine({&a}, &skel);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(skel.texAnims.Count(), 1u);
    // The record moves from place 1 to place 0, but materials name a texture animation by its id,
    // so the layer below still says 0x22.
    EXPECT_EQ(EndianLoad32(skel.texAnims.fixed.data() + 16), 0x22u);
    EXPECT_EQ(c.out.m_layers[0].texTransform, 0x22u);
}

// A binary material on the material file, with one named constant and a
// texture per {path number, blit slot} and a UV animation per id.
uint32_t AddBinary(CModelGeometry* g, const char16_t* mmat, const std::vector<std::pair<uint8_t, uint8_t>>& textures,
                   const std::vector<uint32_t>& uvIds) {
    // The material owns a run in each side table: value1 counts its textures, value8 its UV
    // animations, and firstConst up to but not including endConst its constants. These are set
    // before the pushes because firstConst is the table's size at that moment.
    CModelBinaryMtl mtl = {};
    mtl.renderFlags = 0x80;
    mtl.flags2 = 0x1;
    mtl.value1 = uint8_t(textures.size());
    mtl.constCount = 1;
    mtl.value8 = uint8_t(uvIds.size());
    mtl.firstConst = uint32_t(g->m_mtlConsts.size());
    mtl.endConst = mtl.firstConst + 1;
    g->m_mtlConsts.push_back({1, 2, 0, 0, "glow"});
    for (auto [path, slot] : textures)
        g->m_binaryTexs.push_back({0, path, slot});
    for (uint32_t id : uvIds)
        g->m_uvAnims.push_back({0, 0, id});
    g->materialPaths.strings.push_back(mmat);
    g->m_binaryMtls.push_back(mtl);
    // Binary materials are numbered after the layered ones, so the one just added has the highest
    // number.
    return g->MaterialCount() - 1;
}

TEST(MdlCombine, BinaryMaterialsMergeByFileAndTexturesAndFollowTheLayeredOnes) {
    CModelSkeleton skel = Skeleton({0});
    for (uint32_t id : {0x11u, 0x22u}) {
        for (uint32_t w = 0; w < 4; ++w)
            Put32(&skel.texAnims.fixed, w);
        Put32(&skel.texAnims.fixed, id);
        skel.texAnims.keys.offsets.push_back(uint32_t(skel.texAnims.keys.bytes.size()));
        Put32(&skel.texAnims.keys.bytes, id);
    }
    const std::vector<V> tri = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
    CModelGeometry a = Part({u"skin.tga", u"metal.tga"});
    const uint16_t shinyA = uint16_t(AddBinary(&a, u"shiny.mmat", {{1, 6}}, {0x22}));
    a.geosets.push_back(Geoset(0, tri, {0, 1, 2}, {{0}}));
    a.geosets.push_back(Geoset(shinyA, tri, {0, 1, 2}, {{0}}));
    // The same material in another part: its file in another case.
    CModelGeometry b = Part({u"skin.tga", u"metal.tga"});
    const uint16_t shinyB = uint16_t(AddBinary(&b, u"SHINY.mmat", {{1, 6}}, {0x22}));
    b.geosets.push_back(Geoset(shinyB, tri, {0, 1, 2}, {{0}}));
    // Another material file.
    CModelGeometry d = Part({u"metal.tga"});
    d.geosets.push_back(Geoset(uint16_t(AddBinary(&d, u"dull.mmat", {{0, 6}}, {})), tri, {0, 1, 2}, {{0}}));

    Combined c = Combine({&a, &b, &d}, &skel);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.result, (std::vector<uint32_t>{0x100, 0x100, 0x100}));
    EXPECT_EQ(c.out.m_layeredMtls.size(), 1u);
    ASSERT_EQ(c.out.m_binaryMtls.size(), 2u);
    EXPECT_EQ(c.out.materialPaths.strings, (std::vector<std::u16string>{u"shiny.mmat", u"dull.mmat"}));
    EXPECT_EQ(c.out.texturePaths.strings, (std::vector<std::u16string>{u"skin.tga", u"metal.tga"}));
    // Geosets in material order of first use; binary materials after the
    // layered one.
    ASSERT_EQ(c.out.geosets.size(), 3u);
    // skin is 0, shiny, used by a and b, is 1, and dull is 2. The layered material made for
    // metal.tga is used by no geoset and does not appear.
    EXPECT_EQ(c.out.geosets[0].mtlIndex, 0u);
    EXPECT_EQ(c.out.geosets[1].mtlIndex, 1u);
    EXPECT_EQ(c.out.geosets[1].indexCount[0], 6u);
    EXPECT_EQ(c.out.geosets[2].mtlIndex, 2u);
    // Each binary material's textures, constant and UV animations, its own.
    ASSERT_EQ(c.out.m_binaryTexs.size(), 2u);
    EXPECT_EQ(c.out.m_binaryTexs[0].texPathIndex, 1u);
    EXPECT_EQ(c.out.m_binaryTexs[1].texPathIndex, 1u);   // the one metal path
    ASSERT_EQ(c.out.m_mtlConsts.size(), 2u);
    EXPECT_EQ(c.out.m_mtlConsts[1].name, "glow");
    EXPECT_EQ(c.out.m_binaryMtls[1].firstConst, 1u);
    // dull's constant is the run from 1 up to 2, behind shiny's from 0 up to 1.
    EXPECT_EQ(c.out.m_binaryMtls[1].endConst, 2u);
    ASSERT_EQ(c.out.m_uvAnims.size(), 1u);
    EXPECT_EQ(c.out.m_uvAnims[0].second, 0x22u);
    // The UV animation keeps its texture animation.
    ASSERT_EQ(skel.texAnims.Count(), 1u);
    EXPECT_EQ(EndianLoad32(skel.texAnims.fixed.data() + 16), 0x22u);
}

TEST(MdlCombine, BinaryMaterialsOnEmptySlotsOrWithoutTheirFileAreLeftOut) {
    const std::vector<V> tri = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
    CModelGeometry a = Part({u"skin.tga"});
    // The binary material draws through slot 2, the one that the filtered call leaves empty; its
    // geoset comes before the layered one, which must survive.
    a.geosets.push_back(Geoset(uint16_t(AddBinary(&a, u"shiny.mmat", {{0, 2}}, {})), tri, {0, 1, 2}, {{0}}));
    a.geosets.push_back(Geoset(0, tri, {0, 1, 2}, {{0}}));
    CModelSkeleton skel = Skeleton({0});
    Combined filtered = Combine({&a}, &skel, {}, MODEL_GEOMETRY_FLAG_BLIT_FILTER, {1, 1, 0, 1, 1, 1});
    ASSERT_TRUE(filtered.ok);
    EXPECT_EQ(filtered.out.geosets.size(), 1u);
    EXPECT_TRUE(filtered.out.m_binaryMtls.empty());

    // Both variants break a different link of the binary material: the first has no path for its
    // file, the second counts one texture in an empty table. The unchanged a follows them and has
    // to be combined as usual.
    CModelGeometry noFile = a;
    noFile.materialPaths.strings.clear();
    CModelGeometry pastTables = a;
    pastTables.m_binaryTexs.clear();
    LogCapture log;
    CModelSkeleton skel2 = Skeleton({0});
    Combined c = Combine({&noFile, &pastTables, &a}, &skel2);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.result, (std::vector<uint32_t>{0, 0, 0x100}));
    EXPECT_TRUE(log.Saw(u"without its material file"));
    EXPECT_TRUE(log.Saw(u"past its tables"));
}

}  // namespace
