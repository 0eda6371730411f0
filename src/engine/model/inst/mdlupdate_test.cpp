// The model update: the clock's frame step, what ModelAnimate puts in the
// draw list and when, the fade-in after late textures, linked models
// following their parent and temporary ones ending, and the sounds of
// sequence keys.
#include "base/rtl/mem/array.h"
#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/gr/models/grmodel.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/inst/mdldetail.h"
#include "engine/model/inst/mdllink.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/inst/mdlplace.h"
#include "engine/model/sound/mdlsound_testing.h"
#include "engine/model/inst/mdlview.h"

#include <bit>
#include <cmath>

namespace {

constexpr uint32_t HAND = 0xAB01;

class MdlUpdateTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        IModelViewReset();
        IModelDetailReset();
        ModelTimeSet(1000);
        ModelSetMaterialsImmediate(1);
    }
    void TearDown() override {
        ModelSetMaterialsImmediate(0);
        IModelViewReset();
        MdlModelFixture::TearDown();
    }

    // A skeleton of one geo anim carrying the action points of the keys (each
    // at (i, 0, 0)) and sequence 10 of one second (looping unless played
    // once).
    static CModelSkeleton Skeleton(std::vector<uint32_t> keys = {}, int32_t length = 100000) {
        CModelSkeleton skel = MinimalSkeleton();
        skel.sequences.clear();
        MdlTestAddSequence(&skel, 10, 0, length);
        std::vector<MdlTestGeoAnim> rig(1);
        rig[0].flags = uint32_t(keys.size()) << MDL_GEOANIM_ACTION_POINT_SHIFT;
        rig[0].translation = {{0, {0, 0, 0}}, {length, {0, 0, 10}}};
        MdlTestSetGeoAnims(&skel, rig);
        skel.actionPointCount = uint32_t(keys.size());
        skel.actionPoints.assign(keys.size() * MDL_ACTION_POINT_BYTES, 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            uint8_t* record = skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i;
            EndianStore32(record, keys[i]);
            EndianStore32(record + 4, std::bit_cast<uint32_t>(float(i)));
        }
        return skel;
    }
    // Sound keys of sequence 0 at these times, key k on path k % 2 at
    // (k, 0, 0) with argument k.
    static void AddSoundKeys(CModelSkeleton* skel, const std::vector<int32_t>& times) {
        skel->soundPaths.strings = {u"sound\\step.wav", u"sound\\clank.wav"};
        skel->soundKeyCount = uint32_t(times.size());
        skel->sounds.assign(times.size() * (4 + MDL_SOUND_KEY_BYTES), 0);
        uint8_t* records = skel->sounds.data() + 4 * times.size();
        for (size_t k = 0; k < times.size(); ++k) {
            uint8_t* key = records + MDL_SOUND_KEY_BYTES * k;
            EndianStore32(key, uint32_t(times[k]));
            EndianStore32(key + 4, uint32_t(k % 2));
            EndianStore32(key + 8, std::bit_cast<uint32_t>(float(k)));
            EndianStore16(key + 12, uint16_t(k));
        }
    }
    // One sound key of no sequence: an ambient sound, started by the build.
    static CModelSkeleton AmbientSkeleton() {
        CModelSkeleton skel = Skeleton();
        AddSoundKeys(&skel, {0});
        EndianStore32(skel.sounds.data(), MDL_SOUND_KEY_ANY_SEQUENCE);
        return skel;
    }
    static std::vector<HGrModel> Animate(HModel model, float seconds, uint32_t flags = 0) {
        TArray<HGrModel> list;
        ModelAnimate(model, seconds, &list, flags);
        return std::vector<HGrModel>(list.begin(), list.end());
    }
    // The model clock moves on and the model is animated by the same step.
    static std::vector<HGrModel> Frame(HModel model, float seconds, uint32_t flags = 0) {
        ModelTimeAdvance(ModelTimeFromSeconds(seconds));
        return Animate(model, seconds, flags);
    }
    static const GrMatrix& Slot(const CModel* model, uint32_t slot) {
        return *IGrModelGetWorldTransform(model->m_grModel, slot);
    }
};

TEST_F(MdlUpdateTest, AdvanceTimeSteps) {
    ModelTimeSet(0);
    ModelAdvanceTime(0.0123456f);
    EXPECT_EQ(ModelTimeNow(), 1234);
    ModelAdvanceTime(1.0f);
    EXPECT_EQ(ModelTimeNow(), 101234);
    // Near the top of the clock it wraps rather than overflowing.
    ModelTimeSet(INT32_MAX - 10);
    ModelAdvanceTime(0.001f);
    EXPECT_EQ(ModelTimeNow(), INT32_MIN + 89);
}

TEST_F(MdlUpdateTest, AModelAppendsItsGraphicsModel) {
    HModel model = Create(u"still.mdl", Skeleton());
    const CModel* object = Of(model);
    std::vector<HGrModel> list = Frame(model, 0.01f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], object->m_grModel);
    EXPECT_TRUE(object->m_flags & MODEL_FLAG_POSED);
    // Update only: nothing in the list, the pose all the same.
    EXPECT_TRUE(Frame(model, 0.01f, MODEL_ANIMATE_UPDATE_ONLY).empty());
    // No list: updated, nothing gathered.
    ModelAnimate(model, 0.01f, nullptr, 0);
    // Fully transparent: not drawn.
    ModelSetFade(model, 0);
    EXPECT_TRUE(Frame(model, 0.01f).empty());
    ModelSetFade(model, 255);
    EXPECT_EQ(Frame(model, 0.01f).size(), 1u);
    HandleClose(model);

    // The placeholder is drawn as it stands.
    HModel placeholder = Create(u"none.mdl", Skeleton(), false);
    list = Frame(placeholder, 0.01f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], Of(placeholder)->m_grModel);
    EXPECT_EQ(Frame(placeholder, 0.01f).size(), 1u);
    HandleClose(placeholder);
}

TEST_F(MdlUpdateTest, PlacementReachesTheWorldMatrix) {
    HModel model = Create(u"placed.mdl", Skeleton());
    const GrVector3 at = {100, 200, 300}, east = {1, 0, 0};
    ModelSetPosition(model, &at, &east);
    ModelSetScale(model, 2.0f);
    Frame(model, 0.01f);
    // The geo anim's slot 0: the placement times its own translation.
    const GrMatrix& m = Slot(Of(model), 0);
    EXPECT_NEAR(m.m[0][3], 100, 1e-3f);
    EXPECT_NEAR(m.m[1][3], 200, 1e-3f);
    EXPECT_NEAR(m.m[0][1], 2.0f, 1e-5f);
    EXPECT_NEAR(m.m[1][0], -2.0f, 1e-5f);
    HandleClose(model);
}

TEST_F(MdlUpdateTest, HideGeosetsThroughTheAnimateFlag) {
    HModel model = Create(u"hidden.mdl", Skeleton());
    Frame(model, 0.01f, MODEL_ANIMATE_HIDE_GEOSETS);
    const CIGrModel* gr = IGrModelFromHandle(Of(model)->m_grModel);
    EXPECT_EQ(gr->m_submodel[0].visible, 0u);
    Frame(model, 0.01f);
    EXPECT_EQ(gr->m_submodel[0].visible, 1u);
    HandleClose(model);
}

TEST_F(MdlUpdateTest, LateTexturesFadeInOverFourTenthsOfASecond) {
    // Textures there at the first check: shown at once, no fade.
    HModel early = Create(u"early.mdl", Skeleton());
    EXPECT_EQ(Frame(early, 0.01f).size(), 1u);
    EXPECT_EQ(Of(early)->m_alpha, 255u);
    EXPECT_FALSE(Of(early)->m_lodFlags & MODEL_LOD_TEX_PENDING);
    HandleClose(early);

    ModelSetMaterialsImmediate(0);
    HModel late = Create(u"late.mdl", Skeleton());
    const CModel* object = Of(late);
    // Pending: updated but not drawn.
    EXPECT_TRUE(Frame(late, 0.01f).empty());
    EXPECT_TRUE(object->m_lodFlags & MODEL_LOD_TEX_PENDING);
    EXPECT_TRUE(Frame(late, 0.01f).empty());
    // The textures come: the fade starts from nothing...
    ModelSetMaterialsImmediate(1);
    EXPECT_TRUE(Frame(late, 0.0f).empty());
    EXPECT_EQ(object->m_alpha, 0u);
    // ...runs linearly...
    EXPECT_EQ(Frame(late, 0.1f).size(), 1u);
    EXPECT_EQ(object->m_alpha, 63u);
    Frame(late, 0.1f);
    EXPECT_EQ(object->m_alpha, 127u);
    Frame(late, 0.19f);
    EXPECT_EQ(object->m_alpha, 248u);
    // ...and ends at the fade target after 0.4 s (0.19 s and 0.01 s are a
    // unit short each in model time).
    Frame(late, 0.02f);
    EXPECT_EQ(object->m_alpha, 255u);
    EXPECT_FALSE(object->m_lodFlags & MODEL_LOD_TEX_PENDING);
    HandleClose(late);

    // The fade runs towards the fade target asked for.
    ModelSetMaterialsImmediate(0);
    HModel half = Create(u"half.mdl", Skeleton());
    ModelSetFade(half, 128);
    Frame(half, 0.01f);
    ModelSetMaterialsImmediate(1);
    Frame(half, 0.0f);
    Frame(half, 0.2f);
    EXPECT_NEAR(Of(half)->m_alpha, 64u, 1u);
    Frame(half, 0.2f);
    Frame(half, 0.01f);
    EXPECT_EQ(Of(half)->m_alpha, 128u);
    HandleClose(half);
}

TEST_F(MdlUpdateTest, LinkedModelsFollowAndAreGathered) {
    HModel parent = Create(u"parent.mdl", Skeleton({HAND}));
    HModel child = Create(u"child.mdl", Skeleton());
    ModelLink(parent, HAND, child, 0);
    const GrVector3 at = {50, 0, 0};
    ModelSetPositionOnly(parent, &at);
    std::vector<HGrModel> list = Frame(parent, 0.01f);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], Of(parent)->m_grModel);
    EXPECT_EQ(list[1], Of(child)->m_grModel);
    // The child stands at the parent's action point and takes its position.
    EXPECT_NEAR(Slot(Of(child), 0).m[0][3], 50, 1e-3f);
    EXPECT_EQ(Of(child)->m_position.x, 50.0f);

    // Hiding particle systems leaves out children of the hideable group.
    Of(child)->m_skel->m_skel.classFlags = 0x02;
    list = Frame(parent, 0.01f, MODEL_ANIMATE_HIDE_PARTICLES);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], Of(parent)->m_grModel);
    Of(child)->m_skel->m_skel.classFlags = 0;

    // A switched-off action point: the child is neither updated nor drawn.
    Of(parent)->m_actionPoints[0].on = 0;
    EXPECT_EQ(Frame(parent, 0.01f).size(), 1u);
    Of(parent)->m_actionPoints[0].on = 1;

    // A parent that needs no update gathers its children without updating.
    Of(parent)->m_flags &= ~(MODEL_FLAG_CONTINUOUS | MODEL_FLAGS_UPDATE);
    Of(child)->m_flags &= ~(MODEL_FLAG_CONTINUOUS | MODEL_FLAGS_UPDATE);
    const int32_t childTime = Of(child)->m_seq.time;
    list = Animate(parent, 0.01f);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(Of(child)->m_seq.time, childTime);
    ModelUnlink(parent, HAND, child);
    HandleClose(child);
    HandleClose(parent);
}

TEST_F(MdlUpdateTest, ChildrenThatFollowThePlacementOnly) {
    HModel parent = Create(u"parent.mdl", Skeleton({HAND}));
    HModel child = Create(u"child.mdl", Skeleton());
    ModelLink(parent, HAND, child, 0);
    const GrVector3 at = {10, 20, 30}, east = {1, 0, 0};
    ModelSetPosition(parent, &at, &east);
    // Position only: a translation to the parent's position, unrotated.
    Of(child)->m_skel->m_skel.classFlags = 0x40;
    Frame(parent, 0.01f);
    const GrMatrix* slot = IGrModelGetWorldTransform(Of(child)->m_grModel, 0);
    EXPECT_NEAR(slot->m[0][0], 1, 1e-5f);
    EXPECT_NEAR(slot->m[0][3], 10, 1e-3f);
    // The whole placement: rotated with the parent.
    Of(child)->m_skel->m_skel.classFlags = 0x80;
    Frame(parent, 0.01f);
    EXPECT_NEAR(slot->m[0][1], 1, 1e-5f);
    EXPECT_NEAR(slot->m[2][3], 30, 0.5f);
    ModelUnlink(parent, HAND, child);
    HandleClose(child);
    HandleClose(parent);
}

TEST_F(MdlUpdateTest, ATemporaryModelEndsAndIsUnlinked) {
    HModel parent = Create(u"parent.mdl", Skeleton({HAND}));
    HModel child = Create(u"spark.mdl", Skeleton({}, 20000));
    ModelLink(parent, HAND, child, MODEL_LINK_TEMPORARY);
    EXPECT_EQ(Of(parent)->m_linkCount, 1);
    HandleClose(child);   // the link holds the last reference
    const uint32_t liveBefore = MdlLiveModelCount();
    uint32_t frames = 0;
    while (Of(parent)->m_linkCount && frames < 100) {
        Frame(parent, 0.05f);
        ++frames;
    }
    // Its sequence of 0.2 s ran out, nothing of it remained, and its parent
    // let it go.
    EXPECT_EQ(Of(parent)->m_linkCount, 0);
    EXPECT_GE(frames, 4u);
    EXPECT_LE(frames, 6u);
    EXPECT_EQ(MdlLiveModelCount(), liveBefore - 1);
    EXPECT_EQ(Frame(parent, 0.05f).size(), 1u);
    HandleClose(parent);
}

TEST_F(MdlUpdateTest, ATemporaryModelWithALoopingEmitterEnds) {
    // A burst: a sequence of 0.2 s and a cloud whose emitter on the burst's
    // action point never stops by itself, its particles living 0.1 s.
    CModelFile file;
    MdlBuildMinimal(&file);
    CModelGeometry& geom = file.geom;
    auto putF32 = [](std::vector<uint8_t>& bytes, size_t at, float value) {
        EndianStore32(bytes.data() + at, std::bit_cast<uint32_t>(value));
    };
    geom.clouds.assign(MDL_CLOUD_BYTES, 0);
    putF32(geom.clouds, 16, 1.0f);
    putF32(geom.clouds, 52, 0.1f), putF32(geom.clouds, 56, 0.1f);   // particle life
    EndianStore32(geom.clouds.data() + 80, 1);                        // one emitter
    geom.cloudEmitters.assign(MDL_CLOUD_EMITTER_BYTES, 0);            // on action point 0
    putF32(geom.cloudEmitters, 24, 0.001f);                           // a particle a millisecond
    putF32(geom.cloudEmitters, 72, 1.0f), putF32(geom.cloudEmitters, 76, 1.0f);
    geom.emitterCloud = {0};
    geom.emitterOrdinal = {0};
    geom.m_emitterCount = 1;
    geom.cloudCount = 1;
    CMdlGeometryRecord* geomRecord = MdlGeometryRecordCreate(u"burst.mdl");
    CMdlSkeletonRecord* skelRecord = MdlSkeletonRecordCreate(u"burst.mdl");
    geomRecord->m_geom = geom;
    skelRecord->m_skel = Skeleton({HAND}, 20000);
    const GrVector3 origin = {0, 0, 0};
    HModel child = ModelCreateFromRecords(geomRecord, skelRecord, &origin, 0, nullptr);
    ASSERT_TRUE(Of(child)->m_flags & MODEL_FLAG_VALID);
    ASSERT_EQ(Of(child)->m_iClouds.Count(), 1u);

    HModel parent = Create(u"parent.mdl", Skeleton({HAND}));
    ModelLink(parent, HAND, child, MODEL_LINK_TEMPORARY);
    HandleClose(child);
    const uint32_t liveBefore = MdlLiveModelCount();
    uint32_t frames = 0, stoppedAt = 0;
    while (Of(parent)->m_linkCount && frames < 100) {
        Frame(parent, 0.05f);
        ++frames;
        const TArray<CModel*>* children = Of(parent)->m_actionPoints[0].children;
        if (!children->Count())
            continue;
        // From the frame after the stop the burst's geosets are hidden while
        // its particles die.
        if (stoppedAt)
            EXPECT_EQ(IGrModelFromHandle((*children)[0]->m_grModel)->m_submodel[0].visible, 0u);
        else if ((*children)[0]->m_flags & MODEL_FLAG_EMITTERS_STOPPING)
            stoppedAt = frames;
    }
    // The sequence ends after 0.2 s; the particles of 0.1 s die out after
    // the emitter stops; then the parent lets the burst go.
    EXPECT_EQ(stoppedAt, 5u);
    EXPECT_EQ(Of(parent)->m_linkCount, 0);
    EXPECT_GE(frames, 6u);
    EXPECT_LE(frames, 9u);
    EXPECT_EQ(MdlLiveModelCount(), liveBefore - 1);
    HandleClose(parent);
}

TEST_F(MdlUpdateTest, SoundKeysPlayAsTheSequenceCrossesThem) {
    MdlSoundRecorder sounds;
    CModelSkeleton skel = Skeleton();
    // Keys at the start, inside, and exactly at the end of the first step.
    AddSoundKeys(&skel, {0, 30000, 50000, 99000});
    HModel model = Create(u"Art\\Props\\bell.mdl", skel);
    const GrVector3 at = {1000, 0, 0};
    ModelSetPositionOnly(model, &at);
    ModelSetSoundParam(model, 7, 70);
    // The sequence starts at 0: [0, 50000) plays the first two.
    Frame(model, 0.5f);
    const MdlSoundRecord& record = sounds.Record();
    ASSERT_EQ(record.plays.size(), 2u);
    // Beside the model's file (a loose file: its folder made whole).
    auto endsWith = [](const std::u16string& path, const std::u16string& tail) {
        return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(endsWith(record.plays[0].path, u"\\Art\\Props\\sound\\step.wav"));
    EXPECT_TRUE(endsWith(record.plays[1].path, u"\\Art\\Props\\sound\\clank.wav"));
    EXPECT_EQ(record.plays[0].flags, MDL_KEY_SOUND_FLAGS);
    EXPECT_EQ(record.plays[1].position.x, 1001.0f);   // key 1 stands at (1, 0, 0) on the model
    EXPECT_EQ(record.plays[1].argument, 1.0f);
    // The model's script values reach every sound it starts.
    ASSERT_EQ(record.params.size(), 2u);
    EXPECT_EQ(record.params[1].key, 7u);
    EXPECT_EQ(record.params[1].value, 70);
    EXPECT_TRUE(Of(model)->m_flags & MODEL_FLAG_SOUNDS_PLAYING);
    EXPECT_EQ(Of(model)->m_pathSounds.Count(), 2u);

    // The loop wraps within one step: [50000, 100000) and [0, 20000) both
    // play, the key at 0 again among them.
    Frame(model, 0.7f);
    ASSERT_EQ(record.plays.size(), 5u);
    EXPECT_EQ(record.plays[2].argument, 2.0f);
    EXPECT_EQ(record.plays[3].argument, 3.0f);
    EXPECT_EQ(record.plays[4].argument, 0.0f);
    HandleClose(model);
    EXPECT_EQ(sounds.LiveCount(), 0u);
}

TEST_F(MdlUpdateTest, SoundsFollowTheModelUntilTheyEnd) {
    MdlSoundRecorder sounds;
    CModelSkeleton skel = Skeleton();
    AddSoundKeys(&skel, {0, 10000});
    HModel model = Create(u"bell.mdl", skel);
    Frame(model, 0.2f);
    const MdlSoundRecord& record = sounds.Record();
    ASSERT_EQ(record.plays.size(), 2u);
    // The model moves: so do its sounds, in the next update.
    const GrVector3 at = {0, 500, 0};
    ModelSetPositionOnly(model, &at);
    sounds.End(record.plays[0].sound);
    Frame(model, 0.01f);
    ASSERT_GE(record.moves.size(), 2u);
    EXPECT_EQ(record.moves.back().position.y, 500.0f);
    // The ended one is closed and gone; the other stays.
    EXPECT_EQ(Of(model)->m_pathSounds.Count(), 1u);
    EXPECT_EQ(sounds.LiveCount(), 1u);
    EXPECT_TRUE(Of(model)->m_flags & MODEL_FLAG_SOUNDS_PLAYING);
    sounds.End(record.plays[1].sound);
    Frame(model, 0.01f);
    EXPECT_EQ(Of(model)->m_pathSounds.Count(), 0u);
    EXPECT_FALSE(Of(model)->m_flags & MODEL_FLAG_SOUNDS_PLAYING);
    EXPECT_EQ(sounds.LiveCount(), 0u);
    HandleClose(model);
}

TEST_F(MdlUpdateTest, AmbientSoundsFollowAStillModel) {
    MdlSoundRecorder sounds;
    HModel model = Create(u"fountain.mdl", AmbientSkeleton());
    const MdlSoundRecord& record = sounds.Record();
    ASSERT_EQ(record.plays.size(), 1u);
    CModel* object = Of(model);
    // Nothing else keeps the model updating.
    object->m_flags &= ~(MODEL_FLAG_CONTINUOUS | MODEL_FLAGS_UPDATE);
    object->m_seq.seq = nullptr;
    const GrVector3 at = {0, 0, 40};
    ModelSetPositionOnly(model, &at);
    Frame(model, 0.01f);
    object->m_flags &= ~MODEL_FLAG_DIRTY;
    const size_t moves = record.moves.size();
    EXPECT_EQ(Frame(model, 0.01f).size(), 1u);
    ASSERT_EQ(record.moves.size(), moves + 1);
    EXPECT_EQ(record.moves.back().position.z, 40.0f);
    // Once it has ended it is let go, and the model rests.
    sounds.End(record.plays[0].sound);
    Frame(model, 0.01f);
    Frame(model, 0.01f);
    EXPECT_EQ(object->m_ambientSounds.Count(), 0u);
    EXPECT_FALSE(object->m_flags & MODEL_FLAG_SOUNDS_PLAYING);
    EXPECT_EQ(sounds.LiveCount(), 0u);
    const size_t rested = record.moves.size();
    EXPECT_EQ(Frame(model, 0.01f).size(), 1u);
    EXPECT_EQ(record.moves.size(), rested);
    HandleClose(model);
}

TEST_F(MdlUpdateTest, ALinkedModelsSoundsKeepAStillParentUpdating) {
    MdlSoundRecorder sounds;
    HModel parent = Create(u"cart.mdl", Skeleton({HAND}));
    HModel child = Create(u"wheel.mdl", AmbientSkeleton());
    const MdlSoundRecord& record = sounds.Record();
    ASSERT_EQ(record.plays.size(), 1u);
    ModelLink(parent, HAND, child, 0);
    // Nothing but the child's sound keeps the pair updating.
    for (HModel m : {parent, child}) {
        Of(m)->m_flags &= ~(MODEL_FLAG_CONTINUOUS | MODEL_FLAGS_UPDATE);
        Of(m)->m_seq.seq = nullptr;
    }
    const GrVector3 at = {0, 0, 40};
    ModelSetPositionOnly(parent, &at);
    Frame(parent, 0.01f);
    for (int frame = 0; frame < 3; ++frame) {
        const size_t moves = record.moves.size();
        EXPECT_EQ(Frame(parent, 0.01f).size(), 2u);
        EXPECT_EQ(record.moves.size(), moves + 1) << frame;
        EXPECT_EQ(record.moves.back().position.z, 40.0f);
    }
    // Once it has ended the child lets it go, and the parent rests.
    sounds.End(record.plays[0].sound);
    Frame(parent, 0.01f);
    Frame(parent, 0.01f);
    EXPECT_EQ(Of(child)->m_ambientSounds.Count(), 0u);
    EXPECT_EQ(sounds.LiveCount(), 0u);
    EXPECT_FALSE(Of(parent)->m_flags & MODEL_FLAG_DIRTY);
    ModelUnlink(parent, HAND, child);
    HandleClose(child);
    HandleClose(parent);
}

// A linked child that animates on its own (here a texture scrolling on the
// model clock, its sequence played out) goes on under a still parent: it is
// only reached through its parent's update. Under a switched-off action
// point it does not, and the parent rests.
TEST_F(MdlUpdateTest, ALinkedModelThatAnimatesOnItsOwnKeepsAStillParentUpdating) {
    HModel parent = Create(u"pole.mdl", Skeleton({HAND}));
    CModelSkeleton banner = Skeleton({}, 1000);
    MdlTestTexAnim scroll;
    scroll.flags = MDL_TEXANIM_MODEL_CLOCK;
    scroll.translation = {{0, {0, 0, 0}}, {100000, {1, 0, 0}}};
    MdlTestSetTexAnims(&banner, {scroll});
    HModel child = Create(u"banner.mdl", banner);
    ASSERT_TRUE(Of(child)->m_flags & MODEL_FLAG_CONTINUOUS);
    ModelLink(parent, HAND, child, 0);
    ModelSeqPlay(child, 10, MDL_SEQ_ONCE | MDL_SEQ_CUT);
    Of(parent)->m_flags &= ~(MODEL_FLAG_CONTINUOUS | MODEL_FLAGS_UPDATE);
    Of(parent)->m_seq.seq = nullptr;
    const GrVector3 at = {0, 0, 40};
    ModelSetPositionOnly(parent, &at);
    Frame(parent, 0.05f);
    Frame(parent, 0.05f);   // the child's sequence has ended
    auto scrolled = [&] {
        uint32_t count = 0;
        const GrMatrix* matrices = nullptr;
        IGrModelGetTexTransformArray(Of(child)->m_grModel, &count, &matrices);
        return count ? matrices[0].m[0][3] : -1.0f;
    };
    for (int frame = 0; frame < 3; ++frame) {
        const float before = scrolled();
        EXPECT_EQ(Frame(parent, 0.1f).size(), 2u);
        EXPECT_NEAR(std::fabs(scrolled() - before), 0.1f, 1e-4f) << frame;   // a tenth of the loop
    }
    Of(parent)->m_actionPoints[0].on = 0;
    Frame(parent, 0.1f);
    Frame(parent, 0.1f);
    EXPECT_FALSE(Of(parent)->m_flags & MODEL_FLAG_DIRTY);
    const float stopped = scrolled();
    Frame(parent, 0.1f);
    EXPECT_EQ(scrolled(), stopped);
    ModelUnlink(parent, HAND, child);
    HandleClose(child);
    HandleClose(parent);
}

TEST_F(MdlUpdateTest, SoundParamsAndRefusedKeys) {
    MdlSoundRecorder sounds;
    CModelSkeleton skel = Skeleton();
    AddSoundKeys(&skel, {0, 10000, 20000});
    HModel model = Create(u"bell.mdl", skel);
    // Key 1 names a sound path that is not there. The loader refuses such
    // a file; a skeleton made otherwise (or changed since) skips the key
    // with a log line and plays the others.
    std::vector<uint8_t>& bytes = Of(model)->m_skel->m_skel.sounds;
    EndianStore32(bytes.data() + 4 * 3 + MDL_SOUND_KEY_BYTES + 4, 9);
    LogCapture log;
    Frame(model, 0.3f);
    const MdlSoundRecord& record = sounds.Record();
    EXPECT_EQ(record.plays.size(), 2u);
    EXPECT_TRUE(log.Saw(u"names sound path 9 of 2"));

    // A value set again unchanged sends nothing; a new one reaches every
    // sound; they are kept in key order.
    ModelSetSoundParam(model, 5, 1);
    EXPECT_EQ(record.params.size(), 2u);
    ModelSetSoundParam(model, 5, 1);
    EXPECT_EQ(record.params.size(), 2u);
    ModelSetSoundParam(model, 3, 2);
    ModelSetSoundParam(model, 5, 4);
    EXPECT_EQ(record.params.size(), 6u);
    const CModel* object = Of(model);
    ASSERT_EQ(object->m_soundParams.Count(), 2u);
    EXPECT_EQ(object->m_soundParams[0].key, 3u);
    EXPECT_EQ(object->m_soundParams[1].value, 4);
    HandleClose(model);

    // A model that plays no key sounds.
    skel.sounds.clear();
    AddSoundKeys(&skel, {0});
    sounds.Clear();
    CModelFile file;
    MdlBuildMinimal(&file);
    CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"quiet.mdl");
    CMdlSkeletonRecord* skelRecord = MdlSkeletonRecordCreate(u"quiet.mdl");
    geom->m_geom = file.geom;
    skelRecord->m_skel = skel;
    const GrVector3 origin = {0, 0, 0};
    HModel quiet = ModelCreateFromRecords(geom, skelRecord, &origin, MODEL_CREATE_NO_SOUNDS, nullptr);
    Frame(quiet, 0.3f);
    EXPECT_TRUE(record.plays.empty());
    HandleClose(quiet);
}

}  // namespace
