// The level of detail: the distances at which a model drops a level, the
// geosets of each level, hiding and showing geosets and particle systems,
// and the counters that force full detail.
#include "engine/model/inst/mdldetail.h"

#include "engine/gr/models/grgeoset.h"
#include "engine/gr/models/grmodel.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/inst/mdlview.h"

namespace {

class MdlDetailTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        IModelViewReset();
        IModelDetailReset();
    }
    void TearDown() override {
        IModelViewReset();
        IModelDetailReset();
        MdlModelFixture::TearDown();
    }

    // Two geosets of nine, six and three indices at the three levels; the
    // second drops out at the lowest. The skeleton's default cylinders
    // (radius 36, height 72) make it of size 72.
    static HModel CreateLevels(uint32_t createFlags = 0) {
        CModelFile file;
        MdlBuildMinimal(&file);
        CModelGeoset& set = file.geom.geosets[0];
        set.indices = {0, 1, 2, 0, 2, 1, 1, 2, 0};
        set.indexCount[0] = 9, set.indexCount[1] = 6, set.indexCount[2] = 3;
        file.geom.geosets.push_back(set);
        file.geom.geosets[1].flags |= 0x1;
        CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"levels.mdl");
        CMdlSkeletonRecord* skel = MdlSkeletonRecordCreate(u"levels.mdl");
        geom->m_geom = file.geom;
        skel->m_skel = file.skel;
        const GrVector3 at = {0, 0, 0};
        return ModelCreateFromRecords(geom, skel, &at, createFlags, nullptr);
    }
    static uint32_t Level(HModel model) { return Of(model)->m_lodFlags & MODEL_LOD_LEVEL_MASK; }
    static uint32_t IndexCount(HModel model, uint32_t submodel) {
        return IGrGeosetGetIndexCount(
            static_cast<const CGrGeoset*>(IGrModelGetSubmodelGeometry(Of(model)->m_grModel, submodel)));
    }
    static uint32_t Visible(HModel model, uint32_t submodel) {
        return IGrModelFromHandle(Of(model)->m_grModel)->m_submodel[submodel].visible;
    }
    static void MoveTo(HModel model, float y) {
        const GrVector3 at = {0, y, 0};
        ModelSetPositionOnly(model, &at);
    }
};

TEST_F(MdlDetailTest, LevelsChangeAt500And1250ForSize72) {
    HModel model = CreateLevels();
    ASSERT_TRUE(Of(model)->m_flags & MODEL_FLAG_VALID);
    EXPECT_EQ(Level(model), 1u);
    const struct {
        float distance;
        uint32_t level, indices;
        uint32_t secondVisible;
    } cases[] = {
        {0, 1, 9, 1}, {499.9f, 1, 9, 1}, {500, 2, 6, 1}, {1249.9f, 2, 6, 1},
        {1250, 4, 3, 0}, {5000, 4, 3, 0}, {100, 1, 9, 1},
    };
    for (const auto& c : cases) {
        MoveTo(model, c.distance);
        Of(model)->m_flags &= ~MODEL_FLAG_DIRTY;
        const uint32_t before = Level(model);
        ModelDetailUpdate(Of(model), 0);
        EXPECT_EQ(Level(model), c.level) << c.distance;
        EXPECT_EQ(IndexCount(model, 0), c.indices) << c.distance;
        EXPECT_EQ(Visible(model, 1), c.secondVisible) << c.distance;
        // A change of level makes the model recompute.
        EXPECT_EQ(bool(Of(model)->m_flags & MODEL_FLAG_DIRTY), before != c.level) << c.distance;
    }
    // The distance is the eye's: moving the view moves the level.
    const GrVector3 eye = {0, 2000, 0}, ahead = {0, 1, 0};
    ModelViewSet(&eye, &ahead);
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Level(model), 4u);
    HandleClose(model);
}

TEST_F(MdlDetailTest, SizeScalesTheDistances) {
    HModel model = CreateLevels();
    // Twice the size halves the squared distance: the first change comes at
    // 500 x sqrt(2) (the height span counts when it exceeds the diameter).
    Of(model)->m_skel->m_skel.boundingCylinders[0][1] = 144;
    MoveTo(model, 707);
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Level(model), 1u);
    MoveTo(model, 707.2f);
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Level(model), 2u);
    // A skeleton without size keeps the lowest detail away from the eye.
    Of(model)->m_skel->m_skel.boundingCylinders[0][0] = 0;
    Of(model)->m_skel->m_skel.boundingCylinders[0][1] = 0;
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Level(model), 4u);
    HandleClose(model);
}

TEST_F(MdlDetailTest, FullDetailAndKeepingTheLevel) {
    HModel model = CreateLevels();
    MoveTo(model, 2000);
    // Keep: the level stands.
    ModelDetailUpdate(Of(model), MODEL_ANIMATE_KEEP_DETAIL);
    EXPECT_EQ(Level(model), 1u);
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Level(model), 4u);
    // The counter forces level 1 while positive.
    ModelForceFullDetail(1);
    ModelForceFullDetail(1);
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Level(model), 1u);
    ModelForceFullDetail(0);
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Level(model), 1u);
    ModelForceFullDetail(0);
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Level(model), 4u);
    HandleClose(model);
    // So does the model's own flag.
    HModel full = CreateLevels(MODEL_CREATE_FULL_DETAIL);
    MoveTo(full, 2000);
    ModelDetailUpdate(Of(full), 0);
    EXPECT_EQ(Level(full), 1u);
    HandleClose(full);
    // The impostor counter answers its change.
    EXPECT_EQ(ModelSuppressImpostors(1), 1);
    EXPECT_TRUE(ModelImpostorsSuppressed());
    EXPECT_EQ(ModelSuppressImpostors(0), -1);
    EXPECT_FALSE(ModelImpostorsSuppressed());
}

TEST_F(MdlDetailTest, HidingGeosetsAndShowingThemAgain) {
    HModel model = CreateLevels();
    ModelDetailUpdate(Of(model), MODEL_ANIMATE_HIDE_GEOSETS);
    EXPECT_EQ(Visible(model, 0), 0u);
    EXPECT_EQ(Visible(model, 1), 0u);
    EXPECT_TRUE(Of(model)->m_lodFlags & MODEL_LOD_HIDE_GEOSETS);
    // The first update without the flag shows them all again.
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Visible(model, 0), 1u);
    EXPECT_EQ(Visible(model, 1), 1u);
    EXPECT_FALSE(Of(model)->m_lodFlags & MODEL_LOD_HIDE_GEOSETS);

    // At the lowest level the geoset that level drops stays hidden.
    MoveTo(model, 2000);
    ModelDetailUpdate(Of(model), MODEL_ANIMATE_HIDE_GEOSETS);
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Visible(model, 0), 1u);
    EXPECT_EQ(Visible(model, 1), 0u);

    // Emitters stopping hide the geosets as the flag does.
    Of(model)->m_flags |= MODEL_FLAG_EMITTERS_STOPPING;
    ModelDetailUpdate(Of(model), 0);
    EXPECT_EQ(Visible(model, 0), 0u);
    HandleClose(model);
}

TEST_F(MdlDetailTest, APlaceholderHasNoDetail) {
    HModel model = Create(u"nothing.mdl", MinimalSkeleton(), false);
    ASSERT_FALSE(Of(model)->m_flags & MODEL_FLAG_VALID);
    const uint32_t lod = Of(model)->m_lodFlags;
    ModelDetailUpdate(Of(model), MODEL_ANIMATE_HIDE_GEOSETS | MODEL_ANIMATE_HIDE_PARTICLES);
    EXPECT_EQ(Of(model)->m_lodFlags, lod);
    HandleClose(model);
}

}  // namespace
