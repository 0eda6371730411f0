// Sequences that play from a model's lineage: a lineage file written to a
// test archive, loaded with the model that names it. The archive's file
// layer is started once per program by the archive helper, so these tests
// share the program of the other archive-reading instance tests.
#include "engine/model/anim/mdlseq.h"

#include "engine/gr/transform/grtransform.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/anim/mdlanimmodel.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/writer/mdlmemarchive_testing.h"
#include "engine/model/inst/mdlmodel.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// A model whose sequence 7 plays from its lineage file: the ancestor's geo
// anims pose it and the ancestor's events spawn, named by the model's own
// name list.
class MdlSeqLineageTest : public MdlModelFixture {
protected:
    static constexpr uint32_t HAND = 0xAB01;
    // A skeleton of one geo anim lifted by z, with the sequences {id, lineage
    // index}, each over [0, 1 s).
    static CModelSkeleton Lifted(float z, std::vector<std::pair<uint32_t, uint32_t>> sequences) {
        CModelSkeleton skel = MinimalSkeleton();
        skel.sequences.clear();
        for (const auto& [id, index] : sequences)
            MdlTestAddSequence(&skel, id, 0, 100000, 0, index);
        std::vector<MdlTestGeoAnim> rig(1);
        rig[0].translation = {{0, {0, 0, z}}, {100000, {0, 0, z}}};
        MdlTestSetGeoAnims(&skel, rig);
        return skel;
    }
    void Put(uint32_t fileId, const CModelSkeleton& skel) {
        CModelFile file;
        MdlBuildMinimal(&file);
        file.skel = skel;
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        ASSERT_TRUE(m_archive.Put(fileId, MDL_STREAM_FULL, bytes));
    }
    static float HandZ(HModel h) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        SkelPose(Of(h), 0);
        return Of(h)->m_actionPoints[0].position.z;
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
};

TEST_F(MdlSeqLineageTest, ASequenceOfTheLineagePlaysTheLineagesSkeleton) {
    ASSERT_TRUE(m_archive.IsOpen()) << m_archive.Error();
    CModelSkeleton ancestor = Lifted(50, {{7, 0}});
    ancestor.pairedKeys = {20000};
    ancestor.pairedValues.assign(8, 0);   // a model event naming the own list's first name
    Put(0x411, ancestor);
    CModelSkeleton spark = Lifted(0, {{1, 0}});
    spark.value36 = HAND;
    Put(0x412, spark);
    CModelSkeleton own = Lifted(10, {{5, 0}, {7, 1}});
    SetActionPoints(&own, {HAND});
    own.lineage.strings = {MdlArchiveName(0x411)};
    own.strings.strings = {MdlArchiveName(0x412)};
    Put(0x410, own);

    const GrVector3 at{0, 0, 0};
    HModel h = ModelCreate(MdlArchiveName(0x410).c_str(), &at, 0, nullptr);
    CModel* m = Of(h);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_VALID);
    ASSERT_EQ(m->m_skel->m_lineage.size(), 1u);
    ModelSeqPlay(h, 5, MDL_SEQ_CUT);
    EXPECT_FLOAT_EQ(HandZ(h), 10.0f);
    ModelSeqPlay(h, 7, MDL_SEQ_CUT);
    EXPECT_EQ(&MdlSeqSkeleton(m, m->m_seq.seq), &m->m_skel->m_lineage[0]->m_skel);
    EXPECT_FLOAT_EQ(HandZ(h), 50.0f);
    // Blended half way back to the own skeleton's pose.
    ModelSeqBlend(h, 0, 0, 1.0f, 0, 0, 0.5f);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    SkelPose(m, SeqBlendAdvance(m, 1000));
    EXPECT_FLOAT_EQ(m->m_actionPoints[0].position.z, 30.0f);

    // The ancestor's event, at 0.2 s, spawns the own list's model.
    EXPECT_EQ(m->m_linkCount, 0);
    SeqAdvance(m, &m->m_seq, 25000);
    ASSERT_EQ(m->m_linkCount, 1);
    EXPECT_EQ(std::u16string((*m->m_actionPoints[0].children)[0]->m_skel->Name()), MdlArchiveName(0x412));
    HandleClose(h);
}

}  // namespace
