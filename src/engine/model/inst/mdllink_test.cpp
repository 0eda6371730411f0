#include "engine/model/inst/mdllink.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/anim/mdlanimmodel.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/writer/mdlmemarchive_testing.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/anim/mdlseq.h"

#include <bit>

namespace {

constexpr uint32_t HAND = 0xAB01, HEAD = 0xAB02, TRIGGER = 0x8EBF;

class MdlLinkTest : public MdlModelFixture {
protected:
    // A model whose one geo anim carries action points of the keys, each at
    // (i, 0, 0); its sequences have ids 10 and 20.
    static HModel Make(const char16_t* name, std::vector<uint32_t> keys, bool valid = true) {
        CModelSkeleton skel = MinimalSkeleton();
        skel.sequences.clear();
        MdlTestAddSequence(&skel, 10, 0, 100000);
        MdlTestAddSequence(&skel, 20, 100000, 200000);
        std::vector<MdlTestGeoAnim> rig(1);
        rig[0].translation = {{0, {0, 0, 10}}, {100000, {0, 0, 10}}};
        MdlTestSetGeoAnims(&skel, rig);
        SetActionPoints(&skel, keys);
        return Create(name, skel, valid);
    }
};

TEST_F(MdlLinkTest, LinkingAndUnlinking) {
    HModel parent = Make(u"parent.mdl", {HAND, HEAD, HAND});
    HModel child = Make(u"child.mdl", {});
    CModel* p = Of(parent);
    CModel* c = Of(child);
    MdlSeqPlayId(p, 20, MDL_SEQ_CUT);
    MdlLink(p, HAND, c, MODEL_LINK_ALWAYS_UPDATE);
    EXPECT_EQ(p->m_linkCount, 1);
    EXPECT_EQ(c->RefCount(), 2u);
    // At the first point of the key.
    ASSERT_NE(p->m_actionPoints[0].children, nullptr);
    EXPECT_EQ(p->m_actionPoints[2].children, nullptr);
    EXPECT_EQ(c->m_flags & (MODEL_FLAG_LINKED | MODEL_FLAG_ALWAYS_UPDATE | MODEL_FLAG_INHERIT_FADE | MODEL_FLAG_FOLLOW_SEQ),
              MODEL_FLAG_LINKED | MODEL_FLAG_ALWAYS_UPDATE | MODEL_FLAG_INHERIT_FADE | MODEL_FLAG_FOLLOW_SEQ);
    // The child plays the parent's sequence, cut.
    EXPECT_EQ(c->m_seq.seq->animationId, 20u);
    EXPECT_EQ(c->m_seq.flags, MDL_SEQ_CUT);
    // And follows its changes.
    MdlSeqPlayId(p, 10, 0);
    EXPECT_EQ(c->m_seq.seq->animationId, 10u);

    // Twice: logged, one link.
    LogCapture log;
    MdlLink(p, HAND, c, 0);
    EXPECT_TRUE(log.Saw(u"Trying to link model that is already linked"));
    EXPECT_EQ(p->m_linkCount, 1);

    MdlUnlink(p, HAND, c);
    EXPECT_EQ(p->m_linkCount, 0);
    EXPECT_EQ(c->RefCount(), 1u);
    EXPECT_EQ(c->m_flags & (MODEL_FLAG_LINKED | MODEL_FLAG_INHERIT_FADE | MODEL_FLAG_FOLLOW_SEQ), 0u);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_ALWAYS_UPDATE);
    // Unlinking what is not linked there does nothing.
    MdlUnlink(p, HAND, c);
    EXPECT_EQ(c->RefCount(), 1u);
    HandleClose(child);
    HandleClose(parent);
}

TEST_F(MdlLinkTest, OptionsAndRefusals) {
    // Messages name archive files by their id, others by their path.
    HModel parent = Make(MdlArchiveName(0x160).c_str(), {HAND, TRIGGER});
    HModel child = Make(u"Art\\child.mdl", {});
    HModel placeholder = Make(MdlArchiveName(0x1abc).c_str(), {}, false);
    CModel* p = Of(parent);
    CModel* c = Of(child);
    LogCapture log;
    MdlLink(p, 0x1234, c, 0);
    EXPECT_TRUE(log.Saw(u"Model 0x000160 missing link location 0x1234 for model Art\\child.mdl"));
    MdlLink(p, HAND, Of(placeholder), MODEL_LINK_TEMPORARY);
    EXPECT_TRUE(log.Saw(u"Model 0x001abc: invalid model file cannot be linked"));
    EXPECT_EQ(p->m_linkCount, 0);

    // 0x12: keeps its fade and its sequences.
    p->m_fadeTarget = 100;
    MdlSeqPlayId(c, 20, MDL_SEQ_CUT);
    MdlLink(p, HAND, c, MODEL_LINK_NO_FADE | MODEL_LINK_NO_SEQ);
    EXPECT_EQ(c->m_flags & (MODEL_FLAG_INHERIT_FADE | MODEL_FLAG_FOLLOW_SEQ), 0u);
    EXPECT_EQ(c->m_fadeTarget, 255u);
    EXPECT_EQ(c->m_seq.seq->animationId, 20u);
    MdlUnlink(p, HAND, c);

    // A temporary link plays once and takes the fade; at the trigger point
    // a sequence change keeps what the child plays.
    MdlLink(p, TRIGGER, c, MODEL_LINK_TEMPORARY | MODEL_LINK_WORLD_PLACED);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_TEMPORARY);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_WORLD_PLACED);
    EXPECT_EQ(c->m_fadeTarget, 100u);
    EXPECT_EQ(c->m_seq.flags, MDL_SEQ_CUT | MDL_SEQ_ONCE);
    c->m_seq.time = 50000;
    MdlSeqPlayId(p, 10, MDL_SEQ_CUT);
    EXPECT_EQ(c->m_seq.time, 50000);
    // Closing the parent's handle ends the link; the child lives on by its own.
    HandleClose(parent);
    EXPECT_FALSE(c->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(c->RefCount(), 1u);
    HandleClose(child);
    HandleClose(placeholder);
}

TEST_F(MdlLinkTest, APosedModelPlacesItsActionPoints) {
    HModel model = Make(u"parent.mdl", {HAND, HEAD, HAND});
    HModel child = Make(u"child.mdl", {});
    CModel* m = Of(model);
    MdlLink(m, HEAD, Of(child), MODEL_LINK_WORLD_PLACED);
    MdlSeqPlayId(m, 10, MDL_SEQ_CUT);
    const GrVector3 at{100, 0, 0};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    SkelPose(m, 0);
    // The geo anim lifts everything by 10; point i sits at (i, 0, 0).
    EXPECT_FLOAT_EQ(m->m_actionPoints[2].position.x, 102.0f);
    EXPECT_FLOAT_EQ(m->m_actionPoints[2].position.z, 10.0f);
    EXPECT_FLOAT_EQ(m->m_actionPoints[1].direction.y, 1.0f);
    EXPECT_EQ(m->m_actionPoints[1].key, int32_t(HEAD));
    // The model linked there takes the point's place in the world.
    EXPECT_FLOAT_EQ(Of(child)->m_position.x, 101.0f);
    EXPECT_FLOAT_EQ(Of(child)->m_position.z, 10.0f);
    HandleClose(child);
    HandleClose(model);
}

TEST_F(MdlLinkTest, ActionPointsThroughTheHandle) {
    HModel model = Make(u"parent.mdl", {HAND, HEAD, HAND});
    HModel child = Make(u"child.mdl", {});
    TArray<uint32_t> keys;
    ModelGetLinkKeys(model, &keys);
    ASSERT_EQ(keys.Count(), 3u);
    EXPECT_EQ(keys[1], HEAD);
    // Never posed: the model's own position, once per point of the key.
    Of(model)->m_position = {5, 6, 7};
    TArray<GrVector3> positions, directions;
    ModelGetActionPoints(model, HAND, &positions, &directions);
    ASSERT_EQ(positions.Count(), 2u);
    EXPECT_FLOAT_EQ(positions[1].y, 6.0f);
    EXPECT_FLOAT_EQ(directions[0].y, 1.0f);
    // Posed: where the pose put them.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    SkelPose(Of(model), 0);
    Of(model)->m_flags |= MODEL_FLAG_POSED;
    positions.SetCount(0);
    ModelGetActionPoints(model, HAND, &positions, nullptr);
    ASSERT_EQ(positions.Count(), 2u);
    EXPECT_FLOAT_EQ(positions[1].x, 2.0f);
    // Links through the handles.
    ModelLink(model, HEAD, child, 0);
    EXPECT_EQ(Of(model)->m_linkCount, 1);
    ModelUnlink(model, HEAD, child);
    EXPECT_EQ(Of(model)->m_linkCount, 0);
    HandleClose(child);
    HandleClose(model);
}

}  // namespace
