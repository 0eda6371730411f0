// Placing models and the model view stack: the world matrix a placement
// makes, the axes checks, the scale and its clamp for outside data, and the
// view stack's bounds and billboards.
#include "engine/model/inst/mdlplace.h"

#include "base/rtl/log/log_testing.h"
#include "engine/gr/models/grmodel.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/inst/mdlview.h"

#include <cmath>
#include <limits>

namespace {

class MdlPlaceTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        IModelViewReset();
    }
    void TearDown() override {
        IModelViewReset();
        MdlModelFixture::TearDown();
    }
    // The world matrix ModelApplyPlacement makes from the identity.
    static GrMatrix Placed(HModel model) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        ModelApplyPlacement(Of(model), 1);
        return *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    }
    static void ExpectRows(const GrMatrix& m, const float (&rows)[3][4]) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(m.m[r][c], rows[r][c], 1e-5f) << "row " << r << " column " << c;
    }
};

TEST_F(MdlPlaceTest, PlacementMatrices) {
    HModel model = Create(u"placed.mdl", MinimalSkeleton());
    const GrVector3 at = {10, 20, 30};

    // The default axes give the identity rotation.
    const GrVector3 north = {0, 1, 0}, up = {0, 0, -1};
    ModelSetPositionUp(model, &at, &north, &up);
    ExpectRows(Placed(model), {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}});
    // The placement is world slot 0 of the graphics model.
    const GrMatrix* slot = IGrModelGetWorldTransform(Of(model)->m_grModel, 0);
    ExpectRows(*slot, {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}});

    // Facing +x: model y runs along world x.
    const GrVector3 east = {1, 0, 0};
    ModelSetPositionUp(model, &at, &east, &up);
    EXPECT_TRUE(Of(model)->m_flags & MODEL_FLAG_DIRTY);
    GrMatrix m = Placed(model);
    ExpectRows(m, {{0, 1, 0, 10}, {-1, 0, 0, 20}, {0, 0, 1, 30}});

    // ModelCalcPlacementAxes gives the same rows, scaled.
    float rows[3][4];
    ModelCalcPlacementAxes(&at, &east, &up, 2.0f, rows[0], rows[1], rows[2]);
    ExpectRows(GrMatrix{{{rows[0][0], rows[0][1], rows[0][2], rows[0][3]},
                         {rows[1][0], rows[1][1], rows[1][2], rows[1][3]},
                         {rows[2][0], rows[2][1], rows[2][2], rows[2][3]}},
                        0},
               {{0, 2, 0, 10}, {-2, 0, 0, 20}, {0, 0, 2, 30}});
    HandleClose(model);
}

TEST_F(MdlPlaceTest, PositionOnlyDropsTheOrientation) {
    HModel model = Create(u"placed.mdl", MinimalSkeleton());
    const GrVector3 at = {1, 2, 3}, east = {1, 0, 0};
    ModelSetPosition(model, &at, &east);
    EXPECT_TRUE(Of(model)->m_flags & MODEL_FLAG_ORIENTED);
    Of(model)->m_flags &= ~MODEL_FLAG_DIRTY;

    const GrVector3 there = {4, 5, 6};
    ModelSetPositionOnly(model, &there);
    const CModel* object = Of(model);
    EXPECT_FALSE(object->m_flags & MODEL_FLAG_ORIENTED);
    EXPECT_TRUE(object->m_flags & MODEL_FLAG_DIRTY);
    EXPECT_EQ(object->m_forward.y, 1.0f);
    EXPECT_EQ(object->m_up.z, -1.0f);
    // A translation alone: no rotation in the matrix.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    ModelApplyPlacement(object, 0);
    const GrMatrix* m = GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    EXPECT_FALSE(m->flags & GR_MATRIX_ROTATION);
    ExpectRows(*m, {{1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}});
    HandleClose(model);
}

TEST_F(MdlPlaceTest, ScaleOfOneAddsNoMatrix) {
    HModel model = Create(u"placed.mdl", MinimalSkeleton());
    const CModel* object = Of(model);
    EXPECT_EQ(ModelGetScale(model), 1.0f);
    auto matricesOf = [object] {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const uint32_t before = IGrTransformGetMatrixIndex(GR_TRANSFORM_WORLD);
        ModelApplyPlacement(object, 0);
        return IGrTransformGetMatrixIndex(GR_TRANSFORM_WORLD) - before;
    };
    EXPECT_EQ(matricesOf(), 1u);
    EXPECT_FALSE(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->flags & GR_MATRIX_SCALE);
    ModelSetScale(model, 2.5f);
    EXPECT_EQ(ModelGetScale(model), 2.5f);
    EXPECT_EQ(matricesOf(), 2u);
    EXPECT_TRUE(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->flags & GR_MATRIX_SCALE);
    EXPECT_NEAR(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[1][1], 2.5f, 1e-6f);
    HandleClose(model);
}

TEST_F(MdlPlaceTest, InvalidAxesAreLogged) {
    HModel model = Create(u"placed.mdl", MinimalSkeleton());
    const GrVector3 at = {0, 0, 0}, longForward = {0, 2, 0}, up = {0, 0, -1}, tilted = {0, 0.9f, 0};
    LogCapture log;
    // With an up: both logged, the defaults used.
    ModelSetPositionUp(model, &at, &longForward, &up);
    EXPECT_TRUE(log.Saw(u"ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000) mag 4.000000 or up"));
    EXPECT_EQ(Of(model)->m_forward.y, 1.0f);
    // Without: logged and used as it is.
    log.Clear();
    ModelSetPosition(model, &at, &tilted);
    EXPECT_TRUE(log.Saw(u"ModelSetPosition: Invalid forward(0.000000,0.900000,0.000000)"));
    EXPECT_EQ(Of(model)->m_forward.y, 0.9f);
    // Within 0.01 of unit length in |v|^2: quiet.
    log.Clear();
    const GrVector3 nearly = {0, 1.004f, 0};
    ModelSetPositionUp(model, &at, &nearly, &up);
    EXPECT_TRUE(log.Texts().empty());
    HandleClose(model);
}

TEST_F(MdlPlaceTest, ScaleBoundsAndTheClampForOutsideData) {
    HModel model = Create(u"placed.mdl", MinimalSkeleton());
    // The program's own calls keep the assertion.
    EXPECT_ASSERT(ModelSetScale(model, 0), "scale>0");
    EXPECT_ASSERT(ModelSetScale(model, 10000.0f), "scale<10000.0f");
    // Values read from a map go through the clamp, which ModelSetScale takes.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in, out;
    } cases[] = {
        {1.5f, 1.5f}, {0, MODEL_SCALE_MIN}, {-3, MODEL_SCALE_MIN}, {-inf, MODEL_SCALE_MIN}, {nan, 1.0f},
        {10000.0f, std::nextafter(10000.0f, 0.0f)}, {inf, std::nextafter(10000.0f, 0.0f)}, {9999.0f, 9999.0f},
    };
    for (const auto& c : cases) {
        const float clamped = ModelClampScale(c.in);
        EXPECT_EQ(clamped, c.out) << c.in;
        ModelSetScale(model, clamped);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        ModelApplyPlacement(Of(model), 0);
    }
    HandleClose(model);
}

TEST_F(MdlPlaceTest, ANonModelHandleIsAnError) {
    HModel model = Create(u"placed.mdl", MinimalSkeleton());
    const GrVector3 at = {0, 0, 0};
    const uint32_t white = 0xFFFFFFFF;
    HGrMaterial material = GrMaterialCreateSolidPlain(&white);
    // The handle layer refuses another kind of handle; no handle at all is
    // the model engine's error.
    EXPECT_ASSERT(ModelSetPositionOnly(material, &at), "accessKey");
    EXPECT_ASSERT(ModelSetPositionOnly(nullptr, &at), "iModel");
    EXPECT_ASSERT(ModelGetScale(nullptr), "iModel");
    HandleClose(material);
    HandleClose(model);
}

TEST_F(MdlPlaceTest, ViewStackBounds) {
    EXPECT_EQ(ModelViewCount(), 1u);
    EXPECT_ASSERT(ModelViewPop(), "s_modelView.Count()");
    EXPECT_EQ(ModelViewCount(), 1u);
    const GrVector3 eye = {1, 2, 3}, ahead = {0, 1, 0};
    ModelViewSet(&eye, &ahead);
    for (uint32_t i = 0; i < 8; ++i)
        ModelViewPush();
    EXPECT_EQ(ModelViewCount(), MODEL_VIEW_ABUSE);
    EXPECT_ASSERT(ModelViewPush(), "s_modelView.Count()<MODEL_VIEW_ABUSE");
    EXPECT_EQ(ModelViewCount(), MODEL_VIEW_ABUSE);

    // Each push copies the top; a pop returns to the entry below.
    const GrVector3 other = {7, 8, 9};
    ModelViewSet(&other, &ahead);
    EXPECT_EQ(ModelViewTop().eye.x, 7.0f);
    ModelViewPop();
    EXPECT_EQ(ModelViewTop().eye.x, 1.0f);
    while (ModelViewCount() > 1)
        ModelViewPop();
    EXPECT_EQ(ModelViewTop().eye.z, 3.0f);
}

TEST_F(MdlPlaceTest, ViewBillboards) {
    const GrVector3 eye = {0, 0, 0};
    // Looking along +y: the viewer's back is -y, the side -x.
    const GrVector3 north = {0, 1, 0};
    ModelViewSet(&eye, &north);
    const CModelView& view = ModelViewTop();
    const float spherical[3][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}};
    const float vertical[3][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(view.spherical[r][c], spherical[r][c], 1e-6f);
            EXPECT_NEAR(view.vertical[r][c], vertical[r][c], 1e-6f);
        }
    // Looking down at 45 degrees along +x.
    const GrVector3 down = {1, 0, 1};
    ModelViewSet(&eye, &down);
    const float h = std::sqrt(0.5f);
    const float tilted[3][4] = {{0, -h, -h, 0}, {1, 0, 0, 0}, {0, -h, h, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(view.spherical[r][c], tilted[r][c], 1e-6f) << r << " " << c;
    // Straight down: only the eye moves.
    const GrVector3 eye2 = {5, 5, 5}, straight = {0, 0, 1};
    ModelViewSet(&eye2, &straight);
    EXPECT_EQ(view.eye.x, 5.0f);
    EXPECT_NEAR(view.spherical[1][0], 1.0f, 1e-6f);
}

}  // namespace
