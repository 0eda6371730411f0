// Composite models on the real graphics front end: the derived skeleton,
// rebuilds on new part lists, links kept by key, deformers started again,
// and every record the composite made freed with it.
#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/gr/models/grmodel.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/combine/mdlcombine.h"
#include "engine/model/combine/mdlcombine_testing.h"
#include "engine/model/inst/mdllink.h"
#include "engine/model/anim/mdlseq.h"

#include <string>
#include <vector>

namespace {

using namespace MdlCombineTesting;

constexpr uint32_t HAND = 0xAB01, BELT = 0xAB02;
constexpr uint32_t DEFORM_ID = 20;
const char16_t* const SKELETON = u"Art\\body.mdl";

class MdlCompositeTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        m_records = MdlRecordCount();
    }
    void TearDown() override {
        MdlModelFixture::TearDown();
        // The derived skeleton, its parent, the composite's geometry and the
        // parts all went with the shutdown.
        EXPECT_EQ(MdlRecordCount(), m_records);
    }

    // The skeleton file as the cache holds it: composited, sequences 10 and
    // 20 (20 with a deformer list on its one geo anim), and action points
    // of the keys, each on the transform given.
    static CMdlSkeletonRecord* CacheSkeleton(const std::vector<std::pair<uint32_t, uint32_t>>& points,
                                             uint32_t flags = MODEL_SKELETON_FLAG_COMPOSITED) {
        CModelSkeleton skel = MinimalSkeleton();
        skel.m_skeletonFlags |= flags;
        skel.sequences.clear();
        MdlTestAddSequence(&skel, 10, 0, 100000);
        MdlTestAddSequence(&skel, DEFORM_ID, 100000, 200000);
        for (auto [key, transform] : points)
            AddActionPoint(&skel, key, transform, 0);
        std::vector<uint8_t> list;
        for (uint32_t w : {DEFORM_ID, 0u, 0u, 1u, 1u})
            Put32(&list, w);
        skel.transformLists.offsets.push_back(0);
        skel.transformLists.bytes = list;
        bool created = false;
        auto* record =
            static_cast<CMdlSkeletonRecord*>(MdlCacheFindOrCreate(MDL_RECORD_SKELETON, SKELETON, &created));
        record->m_skel = skel;
        return record;
    }
    // A part file as the cache holds it: one triangle on one texture.
    static void CachePart(const char16_t* name, const char16_t* texture, bool content = true) {
        const CModelSkeleton skel = MinimalSkeleton();
        CModelGeometry part = Part({texture});
        part.modelSignature = skel.modelSignature;
        part.visSignature = skel.visSignature;
        if (content)
            part.geosets.push_back(
                Geoset(0, {{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 1, 0}, {0, 10, 0, 0, 0, 1}}, {0, 1, 2}, {{0}}));
        bool created = false;
        static_cast<CMdlGeometryRecord*>(MdlCacheFindOrCreate(MDL_RECORD_GEOMETRY, name, &created))->m_geom = part;
    }
    static HModel CreateComposite(uint32_t flags = 0) {
        const GrVector3 at = {0, 0, 0};
        return ModelCreateSkeleton(SKELETON, &at, flags, nullptr);
    }

    uint32_t m_records = 0;
};

const char16_t* const PARTS[] = {u"Art\\head.mdl", u"Art\\legs.mdl"};

TEST_F(MdlCompositeTest, ASkeletonModelIsAPlaceholderOfItsOwnSkeleton) {
    CMdlSkeletonRecord* loaded = CacheSkeleton({{HAND, 0}});
    HModel handle = CreateComposite();
    CModel* model = Of(handle);
    EXPECT_EQ(ModelIsReady(handle), 0u);
    // No impostor, whatever the creation flags.
    EXPECT_TRUE(model->m_flags & MODEL_CREATE_NO_IMPOSTOR);
    EXPECT_NE(model->m_skel, loaded);
    EXPECT_EQ(model->m_skel->m_parent, loaded);
    EXPECT_EQ(loaded->m_instanceCount, 1u);
    EXPECT_EQ(model->m_geom->Name()[0], u'\0');
    EXPECT_EQ(model->m_actionPoints.Count(), 1u);
    HandleClose(handle);
}

TEST_F(MdlCompositeTest, SetGeometryCombinesThePartsAndStartsFromTheFileEachTime) {
    CMdlSkeletonRecord* loaded = CacheSkeleton({{HAND, 0}});
    CachePart(PARTS[0], u"skin.tga");
    CachePart(PARTS[1], u"cloth.tga");
    HModel handle = CreateComposite();
    CModel* model = Of(handle);
    uint32_t words[2] = {7, 7};
    ModelSetGeometry(handle, 2, PARTS, words);
    EXPECT_EQ(ModelIsReady(handle), 1u);
    EXPECT_EQ(words[0], 0x100u);
    EXPECT_EQ(words[1], 0x100u);
    EXPECT_EQ(IGrModelFromHandle(model->m_grModel)->m_submodelCount, 2u);
    EXPECT_EQ(IGrModelFromHandle(model->m_grModel)->m_ownerTag, MDL_OWNER_TAG_COMPOSITE);
    EXPECT_EQ(model->m_skel->m_skel.m_geoAnimCount, loaded->m_skel.m_geoAnimCount);
    const std::vector<uint8_t> combined = model->m_skel->m_skel.geoAnims.fixed;
    // The rewrite ran on the derived copy only.
    EXPECT_NE(combined, loaded->m_skel.geoAnims.fixed);

    // Again, one part only, without out words: the skeleton is the file's
    // again before the combine, so it comes out the same.
    model->m_flags &= ~MODEL_FLAG_DIRTY;
    model->m_visMask = 0;
    model->m_visOn = 0;
    ModelSetGeometry(handle, 1, PARTS, nullptr);
    EXPECT_EQ(ModelIsReady(handle), 1u);
    EXPECT_EQ(IGrModelFromHandle(model->m_grModel)->m_submodelCount, 1u);
    EXPECT_EQ(model->m_skel->m_skel.geoAnims.fixed, combined);
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_DIRTY);
    EXPECT_EQ(model->m_visMask, 0xFFFFFFFFu);
    EXPECT_EQ(model->m_visOn, 0xFFFFFFFFu);
    // The parts wait on the unused list; nothing else is held.
    EXPECT_EQ(static_cast<CMdlGeometryRecord*>(MdlCacheFind(MDL_RECORD_GEOMETRY, PARTS[1]))->m_instanceCount, 0u);
    HandleClose(handle);
}

TEST_F(MdlCompositeTest, APartWithoutContentLeavesThePlaceholder) {
    CacheSkeleton({});
    CachePart(PARTS[0], u"skin.tga");
    CachePart(PARTS[1], u"cloth.tga", false);
    HModel handle = CreateComposite();
    ModelSetGeometry(handle, 2, PARTS, nullptr);
    uint32_t words[1] = {7};
    ModelSetGeometry(handle, 1, PARTS, words);
    EXPECT_EQ(ModelIsReady(handle), 1u);
    uint32_t both[2] = {7, 7};
    ModelSetGeometry(handle, 2, PARTS, both);
    EXPECT_EQ(ModelIsReady(handle), 0u);
    EXPECT_EQ(both[0], 0u);
    EXPECT_EQ(both[1], 0u);
    HandleClose(handle);
}

TEST_F(MdlCompositeTest, LinksFollowTheirKeyThroughARebuild) {
    // The belt's point rides a transform the skeleton lacks: the combine
    // drops it, so the rebuilt skeleton has no belt key.
    CacheSkeleton({{BELT, 5}, {HAND, 0}});
    CachePart(PARTS[0], u"skin.tga");
    HModel handle = CreateComposite();
    CModel* model = Of(handle);
    const CModelSkeleton plain = MinimalSkeleton();
    HModel sword = Create(u"sword.mdl", plain);
    HModel pouch = Create(u"pouch.mdl", plain);
    MdlLink(model, HAND, Of(sword), 0);
    MdlLink(model, BELT, Of(pouch), 0);
    ASSERT_EQ(model->m_linkCount, 2);
    model->m_actionPoints[1].on = 0;

    LogCapture log;
    ModelSetGeometry(handle, 1, PARTS, nullptr);
    ASSERT_EQ(ModelIsReady(handle), 1u);
    ASSERT_EQ(model->m_actionPoints.Count(), 1u);
    ASSERT_NE(model->m_actionPoints[0].children, nullptr);
    EXPECT_EQ((*model->m_actionPoints[0].children)[0], Of(sword));
    EXPECT_EQ(model->m_actionPoints[0].on, 1);
    EXPECT_TRUE(Of(sword)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(Of(sword)->RefCount(), 2u);
    // The pouch lost its link and the reference it held.
    EXPECT_FALSE(Of(pouch)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(Of(pouch)->RefCount(), 1u);
    EXPECT_EQ(model->m_linkCount, 1);

    // A second rebuild keeps the sword; the model's end releases it.
    ModelSetGeometry(handle, 1, PARTS, nullptr);
    EXPECT_TRUE(Of(sword)->m_flags & MODEL_FLAG_LINKED);
    HandleClose(handle);
    EXPECT_EQ(Of(sword)->RefCount(), 1u);
    HandleClose(sword);
    HandleClose(pouch);
}

TEST_F(MdlCompositeTest, WithoutBlitFallbackTheSkeletonsOwnPointsGo) {
    CacheSkeleton({{HAND, 0}});
    CachePart(PARTS[0], u"skin.tga");
    HModel handle = CreateComposite(MODEL_CREATE_NO_BLIT_FALLBACK);
    CModel* model = Of(handle);
    HModel sword = Create(u"sword.mdl", MinimalSkeleton());
    MdlLink(model, HAND, Of(sword), 0);
    ModelSetGeometry(handle, 1, PARTS, nullptr);
    EXPECT_TRUE(model->m_geom->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_BLIT_FILTER);
    EXPECT_EQ(model->m_actionPoints.Count(), 0u);
    EXPECT_FALSE(Of(sword)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(model->m_linkCount, 0);
    HandleClose(handle);
    HandleClose(sword);
}

TEST_F(MdlCompositeTest, DeformersStartAgainAndSequencesGoOn) {
    CacheSkeleton({});
    CachePart(PARTS[0], u"skin.tga");
    HModel handle = CreateComposite();
    CModel* model = Of(handle);
    ModelSetGeometry(handle, 1, PARTS, nullptr);
    MdlSeqPlayId(model, DEFORM_ID, MDL_SEQ_CUT);
    model->m_seq.time = 150000;

    struct Case {
        uint32_t flags;
        int32_t after;
    } cases[] = {
        {0, 100000},               // back to the sequence's start
        {MDL_SEQ_KEEP, 150000},    // kept where it stood
    };
    for (const Case& c : cases) {
        MdlSeqRemoveDeformer(model, DEFORM_ID);
        MdlSeqAddDeformer(model, DEFORM_ID, 0.5f, c.flags);
        ASSERT_EQ(model->m_deformers.Count(), 1u);
        model->m_deformers[0].state.time = 150000;
        ModelSetGeometry(handle, 1, PARTS, nullptr);
        ASSERT_EQ(model->m_deformers.Count(), 1u) << c.flags;
        const CModelDeformer& entry = model->m_deformers[0];
        EXPECT_EQ(entry.state.seq, &model->m_skel->m_skel.sequences[1]);
        EXPECT_EQ(entry.state.time, c.after) << c.flags;
        EXPECT_FLOAT_EQ(entry.weight, 0.5f);
        EXPECT_EQ(entry.state.flags, c.flags);
        // The playing sequence is the rebuilt skeleton's, where it stood.
        EXPECT_EQ(model->m_seq.seq, &model->m_skel->m_skel.sequences[1]);
        EXPECT_EQ(model->m_seq.time, 150000);
    }
    HandleClose(handle);
}

TEST_F(MdlCompositeTest, GeometryIdsNameArchivePaths) {
    CacheSkeleton({});
    char16_t path[3];
    FormatArchiveFileId(1, path);
    CachePart(path, u"skin.tga");
    HModel handle = CreateComposite();
    const uint32_t ids[] = {1};
    uint32_t words[1] = {};
    ModelSetGeometryIds(handle, 1, ids, words);
    EXPECT_EQ(ModelIsReady(handle), 1u);
    EXPECT_EQ(words[0], 0x100u);
    HandleClose(handle);
}

TEST_F(MdlCompositeTest, ASkeletonFileThatIsNotCompositedIsLeftAlone) {
    CacheSkeleton({}, 0);
    HModel handle = CreateComposite();
    LogCapture log;
    ModelSetGeometry(handle, 1, PARTS, nullptr);
    EXPECT_TRUE(log.Saw(u"is not a composite skeleton"));
    EXPECT_EQ(ModelIsReady(handle), 0u);
    HandleClose(handle);
}

TEST_F(MdlCompositeTest, RebuildsFreeWhatTheyReplace) {
    CacheSkeleton({{HAND, 0}});
    CachePart(PARTS[0], u"skin.tga");
    CachePart(PARTS[1], u"cloth.tga");
    HModel handle = CreateComposite();
    const uint32_t records = MdlRecordCount();
    // Under the leak checker: each rebuild's skeleton blocks, geometry
    // record and graphics objects go with the next.
    for (int i = 0; i < 20; ++i)
        ModelSetGeometry(handle, 1 + i % 2, PARTS, nullptr);
    EXPECT_EQ(MdlRecordCount(), records);
    HandleClose(handle);
}

TEST_F(MdlCompositeTest, TheLineageIsDerivedTooAndMustHaveSequences) {
    CMdlSkeletonRecord* loaded = CacheSkeleton({});
    CachePart(PARTS[0], u"skin.tga");
    // An ancestor the cache holds, at first without sequences.
    bool created = false;
    auto* ancestor =
        static_cast<CMdlSkeletonRecord*>(MdlCacheFindOrCreate(MDL_RECORD_SKELETON, u"Art\\base.mdl", &created));
    MdlRecordAddInstance(ancestor);
    loaded->m_skel.lineage.strings = {u"base.mdl"};
    loaded->m_lineage = {ancestor};
    HModel handle = CreateComposite();
    CModel* model = Of(handle);
    ASSERT_EQ(model->m_skel->m_lineage.size(), 1u);
    CMdlSkeletonRecord* kin = model->m_skel->m_lineage[0];
    EXPECT_EQ(kin->m_parent, ancestor);
    EXPECT_EQ(ancestor->m_instanceCount, 2u);
    ModelSetGeometry(handle, 1, PARTS, nullptr);
    EXPECT_EQ(ModelIsReady(handle), 0u);

    // With sequences (and its own copy taking them up on the next rebuild).
    ancestor->m_skel = MinimalSkeleton();
    ModelSetGeometry(handle, 1, PARTS, nullptr);
    EXPECT_EQ(ModelIsReady(handle), 1u);
    EXPECT_EQ(kin->m_skel.sequences.size(), 1u);
    HandleClose(handle);
}

}  // namespace
