#include "engine/model/anim/mdlseq.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/anim/mdlanimmodel.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/inst/mdlmodel.h"

#include <bit>
#include <cmath>

namespace {

// Sequences of a test skeleton: ids 10 (a 1 s loop), 20 (0.1 s), 30 (a
// 2 s loop from 0.5 s), and 40 twice.
class MdlSeqModelTest : public MdlModelFixture {
protected:
    void TearDown() override {
        for (HModel h : m_handles)
            HandleClose(h);
        MdlModelFixture::TearDown();
    }

    CModel* Make(uint32_t geoAnims = 3) {
        CModelSkeleton skel = MinimalSkeleton();
        skel.sequences.clear();
        MdlTestAddSequence(&skel, 10, 0, 100000);
        MdlTestAddSequence(&skel, 20, 100000, 110000);
        MdlTestAddSequence(&skel, 30, 200000, 400000, 50000);
        MdlTestAddSequence(&skel, 40, 400000, 500000);
        MdlTestAddSequence(&skel, 40, 500000, 600000);
        std::vector<MdlTestGeoAnim> rig(geoAnims);
        for (uint32_t i = 1; i < geoAnims; ++i)
            rig[i].flags = 1;
        MdlTestSetGeoAnims(&skel, rig);
        m_handles.push_back(Create(u"seq.mdl", skel));
        return Of(m_handles.back());
    }

    static uint32_t PlayingId(const CModel* m) { return m->m_seq.seq ? m->m_seq.seq->animationId : 0; }

    std::vector<HModel> m_handles;
};

TEST_F(MdlSeqModelTest, PlayingChoosesAndFallsBack) {
    CModel* m = Make();
    MdlSeqPlayId(m, 30, 0);
    EXPECT_EQ(PlayingId(m), 30u);
    EXPECT_EQ(m->m_seq.time, 200000);
    MdlSeqPlayId(m, 40, MDL_SEQ_FROM_END);
    EXPECT_EQ(m->m_seq.seq, &m->m_skel->m_skel.sequences[3]);   // the first of the id
    EXPECT_EQ(m->m_seq.time, 500000);
    const ModelSeqFallback table[] = {{7, 20}};
    ModelSeqSetFallbacks(1, table);
    MdlSeqPlayId(m, 7, 0);
    EXPECT_EQ(PlayingId(m), 20u);
    MdlSeqPlayId(m, 99, 0);
    EXPECT_EQ(PlayingId(m), 10u);
}

TEST_F(MdlSeqModelTest, KeepChangesOnlyTheFlags) {
    CModel* m = Make();
    MdlSeqPlayId(m, 10, MDL_SEQ_CUT);
    m->m_seq.time = 12345;
    m->m_flags &= ~MODEL_FLAG_DIRTY;
    const SeqState blendBefore = m->m_blendSeq;
    MdlSeqPlayId(m, 10, MDL_SEQ_KEEP | MDL_SEQ_ONCE);
    EXPECT_EQ(m->m_seq.time, 12345);
    EXPECT_EQ(m->m_seq.flags, MDL_SEQ_KEEP | MDL_SEQ_ONCE);
    EXPECT_EQ(m->m_blendSeq.seq, blendBefore.seq);
    EXPECT_EQ(m->blendTime, 0);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_DIRTY);
}

TEST_F(MdlSeqModelTest, ASequenceChangeCrossFades) {
    CModel* m = Make();
    MdlSeqPlayId(m, 10, MDL_SEQ_CUT);
    MdlSeqPlayId(m, 30, 0);
    // The old sequence fades out over 0.2 s.
    EXPECT_EQ(m->m_blendSeq.seq->animationId, 10u);
    EXPECT_EQ(m->blendTime, 20000);
    EXPECT_EQ(m->rampOutTime, 20000);
    EXPECT_FLOAT_EQ(m->blendRatio, 1.0f);
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 5000), 0.75f);
    // A second change while the old weight is still above 0.5: the older
    // sequence keeps fading out and the middle one is cut.
    MdlSeqPlayId(m, 40, 0);
    EXPECT_EQ(m->m_blendSeq.seq->animationId, 10u);
    EXPECT_EQ(m->blendElapsed, 5000);
    // Past the half: the playing sequence fades out in its turn.
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 7000), 0.4f);
    MdlSeqPlayId(m, 20, 0);
    EXPECT_EQ(m->m_blendSeq.seq->animationId, 40u);
    EXPECT_EQ(m->blendElapsed, 0);
    // Once over, nothing is mixed in.
    EXPECT_GT(SeqBlendAdvance(m, 10000), 0.0f);
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 10000), 0.0f);
    EXPECT_EQ(m->blendTime, 0);
    // A cut starts no fade.
    MdlSeqPlayId(m, 10, MDL_SEQ_CUT);
    EXPECT_EQ(m->blendTime, 0);
}

TEST_F(MdlSeqModelTest, LoopCrossFade) {
    CModel* m = Make();
    MdlSeqPlayId(m, 10, 0);
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 20000), 0.0f);   // the change's own fade is over
    // 0.05 s before the end of a 1 s loop its start pose weighs 0.25.
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 75000), 0.25f);
    EXPECT_EQ(m->m_blendSeq.time, 0);
    // 0.05 s after the loop's start its end pose weighs 0.25.
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 10000), 0.25f);
    EXPECT_EQ(m->m_seq.time, 5000);
    EXPECT_EQ(m->m_blendSeq.time, 100000);
    // None for a loop of 0.1 s, for one with a loop point, for a sequence
    // played once or one started with a cut.
    struct {
        uint32_t id, flags;
        int32_t toNearEnd;
    } cases[] = {{20, 0, 5000}, {30, 0, 175000}, {10, MDL_SEQ_ONCE, 75000}, {10, MDL_SEQ_CUT, 95000}};
    for (const auto& c : cases) {
        MdlSeqPlayId(m, c.id, c.flags);
        SeqBlendAdvance(m, 20000);
        EXPECT_FLOAT_EQ(SeqBlendAdvance(m, c.toNearEnd - (c.flags & MDL_SEQ_CUT ? 20000 : 0)), 0.0f) << c.id;
    }
}

TEST_F(MdlSeqModelTest, ExplicitBlends) {
    CModel* m = Make();
    MdlSeqPlayId(m, 10, MDL_SEQ_CUT);
    EXPECT_ASSERT(MdlSeqBlend(m, 2, 0, 1.0f, 0.5f, 0.6f, 1.0f), "rampInTime+rampOutTime<=blendTime");
    EXPECT_ASSERT(MdlSeqBlend(m, 2, 0, 1.0f, 0.5f, 0.5f, 0.0f), "blendRatio");
    EXPECT_ASSERT(MdlSeqBlend(m, 9, 0, 1.0f, 0.5f, 0.5f, 1.0f), "seqIndex < m_skel->m_seqCount");
    // A start offset beyond the sequence starts it at its end.
    MdlSeqBlend(m, 2, 5.0f, 1.0f, 0.25f, 0.25f, 0.8f);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_BLENDING);
    EXPECT_EQ(m->m_blendSeq.time, 400000);
    // A second blend while one runs is ignored.
    MdlSeqBlend(m, 1, 0, 1.0f, 0.25f, 0.25f, 0.5f);
    EXPECT_EQ(m->m_blendSeq.seq->animationId, 30u);
    // Ramp in over 0.25 s to the ratio, hold, ramp out over the last 0.25 s.
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 12500), 0.4f);
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 50000), 0.8f);
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 25000), 0.4f);
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 12500), 0.0f);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_BLENDING);
}

TEST_F(MdlSeqModelTest, AChangeDuringABlendFadesOutFromWhereItStands) {
    CModel* m = Make();
    MdlSeqPlayId(m, 10, MDL_SEQ_CUT);
    MdlSeqBlend(m, 2, 0, 1.0f, 0.5f, 0.5f, 1.0f);
    // A quarter into the ramp the blend sequence shows at 0.3.
    EXPECT_FLOAT_EQ(SeqBlendAdvance(m, 15000), 0.3f);
    // The playing sequence, at 0.7, fades out over 0.3 x 0.2 s from now:
    // its weight starts at the full 0.7, not part way down.
    MdlSeqPlayId(m, 40, 0);
    EXPECT_EQ(m->m_blendSeq.seq->animationId, 10u);
    EXPECT_FLOAT_EQ(m->blendRatio, 0.7f);
    EXPECT_EQ(m->blendTime, 6000);
    EXPECT_EQ(m->blendElapsed, 0);
    EXPECT_NEAR(SeqBlendAdvance(m, 3000), 0.35f, 1e-6);
}

TEST_F(MdlSeqModelTest, Deformers) {
    CModel* m = Make(4);
    CModelSkeleton& skel = m->m_skel->m_skel;
    // Deformer lists: {id, variant, word, n, geo anims (1-based)}.
    auto list = [](std::vector<uint32_t> words) {
        std::vector<uint8_t> bytes(words.size() * 4);
        for (size_t i = 0; i < words.size(); ++i)
            EndianStore32(bytes.data() + 4 * i, words[i]);
        return bytes;
    };
    for (const auto& words : {list({20, 0, 0, 2, 3, 1}), list({30, 0, 0, 1, 2})}) {
        skel.transformLists.offsets.push_back(uint32_t(skel.transformLists.bytes.size()));
        skel.transformLists.bytes.insert(skel.transformLists.bytes.end(), words.begin(), words.end());
    }
    LogCapture log;
    MdlSeqAddDeformer(m, 20, 1.5f, 0);
    MdlSeqAddDeformer(m, 30, -1.0f, 0);
    ASSERT_EQ(m->m_deformers.Count(), 3u);
    // Sorted by geo anim.
    EXPECT_EQ(m->m_deformers[0].geoAnimIndex, 0u);
    EXPECT_EQ(m->m_deformers[1].geoAnimIndex, 1u);
    EXPECT_EQ(m->m_deformers[2].geoAnimIndex, 2u);
    EXPECT_FLOAT_EQ(m->m_deformers[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(m->m_deformers[1].weight, 0.0f);
    MdlSeqAddDeformer(m, 10, 0.5f, 0);
    EXPECT_TRUE(log.Saw(u"has no deformers for sequence 0xa:0"));
    MdlSeqAddDeformer(m, 55, 0.5f, 0);
    EXPECT_TRUE(log.Saw(u"has no deformers for sequence 0x37"));
    MdlSeqSetDeformerTime(m, 20, 0.5f);
    EXPECT_EQ(m->m_deformers[0].state.time, 105000);
    // A new weight, kept within 0..1, leaves the time alone.
    for (float weight : {0.25f, 3.0f, -1.0f, NAN, 0.75f}) {
        MdlSeqSetDeformerWeight(m, 20, weight);
        const float kept = std::isnan(weight) || weight < 0 ? 0.0f : weight > 1 ? 1.0f : weight;
        EXPECT_FLOAT_EQ(m->m_deformers[0].weight, kept) << weight;
        EXPECT_FLOAT_EQ(m->m_deformers[2].weight, kept) << weight;
        EXPECT_FLOAT_EQ(m->m_deformers[1].weight, 0.0f) << "another id's deformer";
        EXPECT_EQ(m->m_deformers[0].state.time, 105000);
    }
    MdlSeqSetDeformerWeight(m, 55, 0.5f);   // no such sequence: nothing
    MdlSeqSetDeformerWeight(m, 20, 1.0f);
    // Adding again restarts, unless kept.
    MdlSeqAddDeformer(m, 20, 0.1f, MDL_SEQ_KEEP);
    EXPECT_EQ(m->m_deformers[0].state.time, 105000);
    MdlSeqAddDeformer(m, 20, 0.1f, 0);
    EXPECT_EQ(m->m_deformers[0].state.time, 100000);
    EXPECT_FLOAT_EQ(m->m_deformers[0].weight, 1.0f);
    // A deformer played once leaves the list when it ends.
    MdlSeqAddDeformer(m, 20, 1.0f, MDL_SEQ_ONCE);
    SeqBlendAdvance(m, 20000);
    SeqBlendAdvance(m, 20000);
    ASSERT_EQ(m->m_deformers.Count(), 1u);
    EXPECT_EQ(m->m_deformers[0].state.seq->animationId, 30u);
    MdlSeqRemoveDeformer(m, 30);
    EXPECT_EQ(m->m_deformers.Count(), 0u);
}

TEST_F(MdlSeqModelTest, QueriesThroughTheHandle) {
    CModel* m = Make();
    HModel h = m_handles.back();
    uint32_t count = 0, first = 0;
    ModelSeqFind(h, 40, &count, &first);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(first, 3u);
    uint32_t data[3];
    ModelSeqQuery(h, 2, data);
    EXPECT_EQ(data[0], 30u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(data[1]), 2.0f);
    LogCapture log;
    ModelSeqQuery(h, 99, data);
    EXPECT_TRUE(log.Saw(u"Attempt to query invalid sequence 99 on model seq.mdl"));
    EXPECT_EQ(data[0], 10u);
    uint32_t times = 7;
    EXPECT_EQ(ModelSeqGetTimes(h, 99, &times), nullptr);
    EXPECT_EQ(times, 0u);
    TArray<uint32_t> ids;
    ModelSeqGetIds(h, &ids);
    ASSERT_EQ(ids.Count(), 5u);
    EXPECT_EQ(ids[4], 40u);
    ModelSeqPlayIndex(h, 4, MDL_SEQ_CUT);
    EXPECT_EQ(m->m_seq.seq, &m->m_skel->m_skel.sequences[4]);
    ModelSeqPlay(h, 30, MDL_SEQ_CUT);
    EXPECT_EQ(PlayingId(m), 30u);
    ModelSeqPlay(h, 99, MDL_SEQ_CUT);
    EXPECT_EQ(PlayingId(m), 10u) << "a model always plays something";
}

}  // namespace
