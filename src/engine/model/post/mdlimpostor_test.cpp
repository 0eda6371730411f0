// Impostors on the graphics front end and the recording back end, with the
// model clock set by the test: octants and facings, shared target sets, the
// cross-fade ramp, picture requests, eviction when the sheets are full and
// the pictures rendered again after a device reset.
#include "base/rtl/mem/array.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/record/grrecord.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/post/mdlimpostor.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/post/mdlrender_fixture.h"
#include "engine/model/anim/mdlseq.h"
#include "engine/model/model.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t CAPS_IMPOSTORS = 0x100000;
constexpr float DISTANCE = 1000;   // the skeleton's impostor distance

// The spherical billboard of a viewer looking along +y.
constexpr float BILLBOARD[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

class MdlImpostorTest : public MdlRenderTest {
protected:
    void SetUp() override {
        MdlRenderTest::SetUp();
        SetMetric(GR_METRIC_CAPS, CAPS_IMPOSTORS);
        ModelShutdown();
        IModelSeqDestroyFallbacks();
        ModelTimeSet(1000);
        ModelImpostorsInit();
        m_rendersBefore = IImpostorRenderCount();
    }
    void TearDown() override {
        for (HModel model : m_models)
            HandleClose(model);
        m_models.clear();
        ModelImpostorsShutdown();
        ModelShutdown();
        IModelSeqDestroyFallbacks();
        EXPECT_EQ(MdlLiveModelCount(), 0u);
        MdlRenderTest::TearDown();
    }

    // A skeleton that asks for an impostor, of that radius and height.
    static CModelSkeleton Skeleton(float radius = 40, float height = 80) {
        CModelFile file;
        MdlBuildMinimal(&file);
        CModelSkeleton skel = file.skel;
        skel.m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
        skel.impostorDistance = DISTANCE;
        for (float* cylinder : skel.boundingCylinders) {
            cylinder[0] = radius;
            cylinder[1] = height;
            cylinder[2] = 0;
        }
        return skel;
    }
    // A model of the minimal geometry and the skeleton under the name, at
    // the position facing forward; each name is one pair of records.
    HModel Create(const char16_t* name, const CModelSkeleton& skel, GrVector3 at = {0, 0, 0},
                  GrVector3 forward = {0, 1, 0}, uint32_t flags = 0) {
        bool created = false;
        auto* geom = static_cast<CMdlGeometryRecord*>(MdlCacheFindOrCreate(MDL_RECORD_GEOMETRY, name, &created));
        if (created) {
            CModelFile file;
            MdlBuildMinimal(&file);
            geom->m_geom = file.geom;
        }
        auto* record = static_cast<CMdlSkeletonRecord*>(MdlCacheFindOrCreate(MDL_RECORD_SKELETON, name, &created));
        if (created)
            record->m_skel = skel;
        HModel model = ModelCreateFromRecords(geom, record, &at, flags, nullptr);
        CModel* object = Of(model);
        object->m_forward = forward;
        if (object->m_impostor)
            ImpostorSetPlacement(object->m_impostor, &at, &forward, &object->m_up);
        m_models.push_back(model);
        return model;
    }
    static CModel* Of(HModel h) { return static_cast<CModel*>(HandleGetObject(h, MODEL_HANDLE_TAG)); }
    static ImpostorTestView View(HModel model) {
        ImpostorTestView view{};
        EXPECT_TRUE(IImpostorGet(Of(model)->m_impostor, &view));
        return view;
    }
    // The decision for a viewer at eye, with the list's length after it.
    static uint32_t Decide(HModel model, GrVector3 eye, TArray<HGrModel>* list, uint32_t flags = 0) {
        return ImpostorDecideAt(Of(model), list, flags, eye, BILLBOARD);
    }
    static void Advance(float seconds) { ModelTimeAdvance(ModelTimeFromSeconds(seconds)); }

    // Pictures rendered in this test.
    uint32_t Renders() const { return IImpostorRenderCount() - m_rendersBefore; }

    std::vector<HModel> m_models;
    uint32_t m_rendersBefore = 0;
};

TEST(MdlImpostorOctant, EachDirectionHasItsOctant) {
    struct Case {
        float x, y;
        uint32_t octant;
    };
    for (const Case& c : {Case{-0.9f, 0.4f, 0}, Case{-0.4f, 0.9f, 1}, Case{0.4f, 0.9f, 2}, Case{0.9f, 0.4f, 3},
                          Case{0.9f, -0.4f, 4}, Case{0.4f, -0.9f, 5}, Case{-0.4f, -0.9f, 6}, Case{-0.9f, -0.4f, 7},
                          Case{0, 1, 2}, Case{0, 0, 2}, Case{1, 1, 2}, Case{-1, 1, 1}, Case{1, -1, 5},
                          Case{-1, -1, 6}, Case{1, 0, 4}, Case{-1, 0, 7}})
        EXPECT_EQ(ImpostorOctant(c.x, c.y), c.octant) << c.x << ", " << c.y;
}

TEST_F(MdlImpostorTest, AModelWhoseSkeletonAsksForItGetsAnImpostorAndItsQuad) {
    HModel model = Create(u"a.mdl", Skeleton());
    CModel* object = Of(model);
    ASSERT_NE(object->m_impostor, 0u);
    EXPECT_TRUE(object->m_flags & MODEL_FLAG_HAS_IMPOSTOR);
    EXPECT_EQ(object->m_impostorDist, DISTANCE * DISTANCE);
    const ImpostorTestView view = View(model);
    ASSERT_NE(view.quad, nullptr);
    EXPECT_EQ(view.material, IImpostorDummyMaterial());
    EXPECT_EQ(IGrModelFromHandle(view.quad)->m_layer, 3u);
    EXPECT_EQ(IGrModelFromHandle(view.quad)->m_ownerTag & 0xF0000000u, 0xC0000000u);
    // An upright model is not tilted.
    for (const float* q : {view.tiltA, view.tiltB}) {
        EXPECT_FLOAT_EQ(std::fabs(q[3]), 1.0f);
        EXPECT_EQ(q[0] + q[1] + q[2], 0.0f);
    }

    HModel none = Create(u"b.mdl", Skeleton(), {0, 0, 0}, {0, 1, 0}, MODEL_CREATE_NO_IMPOSTOR);
    EXPECT_EQ(Of(none)->m_impostor, 0u);
    EXPECT_TRUE(std::isinf(Of(none)->m_impostorDist));
}

TEST_F(MdlImpostorTest, ModelsShareTheSetOfTheirKindAndFacingOctant) {
    const CModelSkeleton skel = Skeleton();
    HModel a = Create(u"a.mdl", skel, {0, 0, 0}, {0, 1, 0});
    HModel b = Create(u"a.mdl", skel, {500, 0, 0}, {0.1f, 0.995f, 0});
    HModel c = Create(u"a.mdl", skel, {0, 0, 0}, {1, 0, 0});
    const uint32_t setA = View(a).targetSet;
    EXPECT_EQ(View(b).targetSet, setA);
    EXPECT_EQ(IImpostorSetRefCount(setA), 2u);
    EXPECT_NE(View(c).targetSet, setA);
    EXPECT_EQ(IImpostorSetOctant(View(c).targetSet), 4u);
    EXPECT_EQ(IImpostorSetOctant(setA), 2u);

    // Turning within the octant keeps the set; into another, rebinds.
    const GrVector3 up{0, 0, -1}, at{0, 0, 0}, slightly{0.2f, 0.98f, 0}, east{1, 0, 0};
    ImpostorSetPlacement(Of(a)->m_impostor, &at, &slightly, &up);
    EXPECT_EQ(View(a).targetSet, setA);
    ImpostorSetPlacement(Of(a)->m_impostor, &at, &east, &up);
    EXPECT_EQ(View(a).targetSet, View(c).targetSet);
    EXPECT_EQ(IImpostorSetRefCount(setA), 1u);

    // A forward without a horizontal part counts as (0, 1).
    const GrVector3 down{0, 0, 1};
    ImpostorSetPlacement(Of(a)->m_impostor, &at, &down, &up);
    EXPECT_EQ(IImpostorSetOctant(View(a).targetSet), 2u);
}

TEST_F(MdlImpostorTest, PicturesTakeTheirSizeAndCamerasFromTheSkeleton) {
    struct Case {
        float radius, height;
        uint32_t width, height2;
    };
    uint32_t n = 0;
    for (const Case& c : {Case{45, 90, 32, 32}, Case{46, 90, 64, 64}, Case{100, 40, 64, 32}, Case{30, 130, 32, 64},
                          Case{30, 120, 64, 64}}) {
        const std::u16string name = u"size" + std::u16string(1, char16_t(u'a' + n++)) + u".mdl";
        HModel model = Create(name.c_str(), Skeleton(c.radius, c.height));
        ImpostorPictureView picture{};
        ASSERT_TRUE(IImpostorGetPicture(View(model).targetSet, 0, &picture));
        EXPECT_EQ(picture.width, c.width) << c.radius << " x " << c.height;
        EXPECT_EQ(picture.height, c.height2) << c.radius << " x " << c.height;
    }
    HModel model = Create(u"cam.mdl", Skeleton(), {100, 200, 300});
    const float r = DISTANCE * 0.9659258f;
    for (uint32_t angle = 0; angle < MODEL_IMPOSTOR_ANGLES; ++angle) {
        ImpostorPictureView picture{};
        ASSERT_TRUE(IImpostorGetPicture(View(model).targetSet, angle, &picture));
        const float theta = float((angle < 4 ? -22.5 - 45.0 * angle : 157.5 - 45.0 * (angle - 4)) * M_PI / 180);
        EXPECT_NEAR(picture.camera.x, 100 + r * std::cos(theta), 0.01f) << angle;
        EXPECT_NEAR(picture.camera.y, 200 + r * std::sin(theta), 0.01f) << angle;
        EXPECT_FLOAT_EQ(picture.camera.z, 300 - 205.4f) << angle;
        // The picture whose camera is on the viewer's side: the octant of
        // the direction from the camera to the model.
        EXPECT_EQ(ImpostorOctant(100 - picture.camera.x, 200 - picture.camera.y), angle);
    }
}

TEST_F(MdlImpostorTest, AFarModelRampsToItsImpostorAndANearOneBack) {
    HModel model = Create(u"a.mdl", Skeleton());
    TArray<HGrModel> list;
    // Exactly at its distance a model counts as far: its first decision
    // starts at the whole weight and shows the quad alone.
    const GrVector3 far{0, -DISTANCE, 0}, near{0, -DISTANCE / 2, 0};
    EXPECT_EQ(Decide(model, far, &list), IMPOSTOR_DRAW_IMPOSTOR);
    ImpostorTestView view = View(model);
    EXPECT_EQ(view.weight, IMPOSTOR_FADE_SPAN);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], view.quad);
    EXPECT_EQ(IImpostorPictureCount(), 1u);
    EXPECT_EQ(Renders(), 1u);
    ImpostorPictureView picture{};
    ASSERT_TRUE(IImpostorGetPicture(view.targetSet, ImpostorOctant(0, 1), &picture));
    EXPECT_EQ(picture.status, IMP_STATUS_AVAILABLE);
    EXPECT_EQ(view.material, picture.material);
    EXPECT_EQ(picture.requestStamp, ModelTimeNow());
    EXPECT_EQ(picture.requestCount, 1u);

    // Coming near, the weight falls by the model time that passes; model
    // and quad share the fade target.
    Advance(0.5f);
    list.SetCount(0);
    EXPECT_EQ(Decide(model, near, &list), IMPOSTOR_DRAW_MODEL);
    view = View(model);
    EXPECT_EQ(view.weight, IMPOSTOR_FADE_SPAN - 50000);
    EXPECT_EQ(view.alpha, 255u * 100000 / 150000);
    EXPECT_EQ(Of(model)->m_alpha, 255u - 170);
    ASSERT_EQ(list.Count(), 1u) << "the quad still shows, fading out";

    // Flags 2: the fade clock stands still and nothing is requested.
    Advance(0.5f);
    list.SetCount(0);
    Decide(model, near, &list, MODEL_ANIMATE_KEEP_DETAIL);
    EXPECT_EQ(View(model).weight, IMPOSTOR_FADE_SPAN - 50000);

    // After 1.5 s in all the model is itself again.
    Advance(1.0f);
    list.SetCount(0);
    EXPECT_EQ(Decide(model, near, &list), IMPOSTOR_DRAW_MODEL);
    EXPECT_EQ(View(model).weight, 0);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(Of(model)->m_alpha, 255u);

    // With flags 1 a near model switches at once.
    HModel other = Create(u"a.mdl", Skeleton(), {0, 0, 0});
    EXPECT_EQ(Decide(other, far, &list), IMPOSTOR_DRAW_IMPOSTOR);
    EXPECT_EQ(Decide(other, near, &list, MODEL_ANIMATE_IMPOSTOR_NO_FADE), IMPOSTOR_DRAW_MODEL);
}

TEST_F(MdlImpostorTest, APictureIsTheModelDrawnIntoItsSheetRectangle) {
    // The model's materials draw without waiting for their texture files.
    ModelSetMaterialsImmediate(1);
    HModel model = Create(u"a.mdl", Skeleton());
    TArray<HGrModel> list;
    GrRecordClearLog();
    ASSERT_EQ(Decide(model, {0, -2 * DISTANCE, 0}, &list), IMPOSTOR_DRAW_IMPOSTOR);
    GrDeviceFlush(m_gr);
    ImpostorPictureView picture{};
    ASSERT_TRUE(IImpostorGetPicture(View(model).targetSet, 2, &picture));
    // Its own target with depth, its rectangle as the viewport (y upward),
    // cleared to transparent black, the model drawn, and the back buffer
    // and the whole viewport again.
    std::vector<std::string> order;
    for (const GrRecordPacket& p : GrRecordPackets()) {
        if (p.type == DDI_CMD_SET_RENDER_TARGET) {
            const auto t = p.As<DdiCmdSetRenderTarget>();
            order.push_back(t.textureId == DDI_INVALID_ID ? "back" : "target");
            if (t.textureId != DDI_INVALID_ID) {
                EXPECT_EQ(t.useDepth, 1u);
            }
        } else if (p.type == DDI_CMD_SET_VIEWPORT) {
            const auto v = p.As<DdiCmdSetViewport>();
            const bool whole = v.x0 == 0 && v.y0 == 0 && v.x1 == 1 && v.y1 == 1;
            order.push_back(whole ? "whole" : "rect");
            if (!whole) {
                EXPECT_FLOAT_EQ(v.x0, picture.rect[0]);
                EXPECT_FLOAT_EQ(v.y0, picture.rect[1]);
                EXPECT_FLOAT_EQ(v.x1, picture.rect[2]);
                EXPECT_FLOAT_EQ(v.y1, picture.rect[3]);
            }
        } else if (p.type == DDI_CMD_CLEAR) {
            const auto c = p.As<DdiCmdClear>();
            EXPECT_EQ(c.argb, 0u);
            order.push_back("clear");
        } else if (p.type == DDI_CMD_DRAW_BATCH) {
            order.push_back("draw");
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"target", "rect", "clear", "draw", "back", "whole"}))
        << GrRecordLog();
    EXPECT_EQ(picture.rect[2] - picture.rect[0], 32.0f / 256) << "a 32 x 32 picture";
    // Its material takes the texture transform its block reads: one given
    // fewer would never be drawn.
    EXPECT_TRUE(IGrMaterialIsValid(IGrMaterialFromHandle(picture.material)));
    ModelSetMaterialsImmediate(0);
}

TEST_F(MdlImpostorTest, TheAnimationStepDrawsTheQuadOfAFarModelUnlessImpostorsAreSuppressed) {
    HModel model = Create(u"a.mdl", Skeleton());
    const GrVector3 eye{0, -2 * DISTANCE, 0}, ahead{0, 1, 0};
    ModelViewSet(&eye, &ahead);
    TArray<HGrModel> list;
    ModelAnimate(model, 0, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], View(model).quad);

    EXPECT_EQ(ModelSuppressImpostors(1), 1);
    list.SetCount(0);
    ModelAnimate(model, 0, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], Of(model)->m_grModel) << "the model itself";
    EXPECT_EQ(ModelSuppressImpostors(0), -1);

    // The frame service runs with the model clock before the step.
    GrDeviceReset(m_gr);
    const uint32_t renders = Renders();
    ModelAdvanceTime(0.1f);
    EXPECT_EQ(Renders(), renders + 1) << "the reset renders the picture again";
}

TEST_F(MdlImpostorTest, TheQuadShowsItsPictureThroughTheTextureTransform) {
    HModel model = Create(u"a.mdl", Skeleton());
    TArray<HGrModel> list;
    ASSERT_EQ(Decide(model, {0, -2 * DISTANCE, 0}, &list), IMPOSTOR_DRAW_IMPOSTOR);
    ImpostorPictureView picture{};
    ASSERT_TRUE(IImpostorGetPicture(View(model).targetSet, 2, &picture));
    const CIGrModel* quad = IGrModelFromHandle(View(model).quad);
    const float l = picture.rect[0] + 0.006f, t = picture.rect[1] + 0.006f;
    const float r = picture.rect[2] - 0.006f, b = picture.rect[3] - 0.006f;
    // u 0..1 runs over the picture's columns, v 0..1 up its rows; the
    // back end moves texture coordinates by the projection.
    for (const std::vector<GrMatrix>* list : {&quad->m_texTransforms, &quad->m_texProjections}) {
        ASSERT_GE(list->size(), 1u);
        const GrMatrix& m = (*list)[0];
        EXPECT_NEAR(m.m[0][0], r - l, 1e-6f);
        EXPECT_NEAR(m.m[1][1], -(b - t), 1e-6f);
        EXPECT_NEAR(m.m[0][3], l, 1e-6f);
        EXPECT_NEAR(m.m[1][3], 1 - t, 1e-6f);
    }
}

// Fills every sheet with 64 x 64 pictures (16 a sheet): 28 sets of 8.
TEST_F(MdlImpostorTest, FullSheetsGiveRoomToWantedPicturesFirstFromUnrequestedOnes) {
    std::vector<HModel> models;
    const CModelSkeleton big = Skeleton(60, 100);
    for (uint32_t i = 0; i < 28; ++i) {
        const std::u16string name = u"m" + std::u16string(1, char16_t(u'A' + i)) + u".mdl";
        models.push_back(Create(name.c_str(), big));
    }
    TArray<HGrModel> list;
    for (uint32_t angle = 0; angle < 8; ++angle) {
        const float theta = float(angle) * 0.785398f + 0.3f;
        const GrVector3 eye{2 * DISTANCE * std::cos(theta), 2 * DISTANCE * std::sin(theta), 0};
        for (HModel model : models)
            Decide(model, eye, &list);
    }
    ASSERT_EQ(IImpostorPictureCount(), 14u * 16);
    EXPECT_EQ(IImpostorFreeSheetCount() + IImpostorFullSheetCount(), 14u);

    // A new kind finds no room: the model draws itself.
    HModel wanted = Create(u"wanted.mdl", big);
    const GrVector3 south{0, -2 * DISTANCE, 0};
    Advance(1);
    list.SetCount(0);
    EXPECT_EQ(Decide(wanted, south, &list), IMPOSTOR_DRAW_MODEL);
    EXPECT_EQ(list.Count(), 0u);
    // Some pictures are asked for in the refresh frame too.
    for (uint32_t i = 0; i < 4; ++i)
        Decide(models[i], south, &list);

    const int32_t now = ModelTimeNow();
    ImpostorFrame(now);
    EXPECT_LT(IImpostorPictureCount(), 14u * 16) << "unrequested pictures made room";
    for (uint32_t i = 0; i < 4; ++i) {
        ImpostorPictureView picture{};
        ASSERT_TRUE(IImpostorGetPicture(View(models[i]).targetSet, 2, &picture));
        EXPECT_EQ(picture.status, IMP_STATUS_AVAILABLE) << "a requested picture stays, model " << i;
    }
    // The wanted model gets its picture now.
    list.SetCount(0);
    Advance(0.1f);
    Decide(wanted, south, &list);
    ImpostorPictureView picture{};
    ASSERT_TRUE(IImpostorGetPicture(View(wanted).targetSet, 2, &picture));
    EXPECT_EQ(picture.status, IMP_STATUS_AVAILABLE);
}

TEST_F(MdlImpostorTest, ADeviceResetRendersEveryPictureAgain) {
    HModel a = Create(u"a.mdl", Skeleton());
    HModel b = Create(u"b.mdl", Skeleton());
    TArray<HGrModel> list;
    Decide(a, {0, -2 * DISTANCE, 0}, &list);
    Decide(b, {0, -2 * DISTANCE, 0}, &list);
    Decide(b, {0, 2 * DISTANCE, 0}, &list);
    ASSERT_EQ(Renders(), 3u);
    ImpostorFrame(ModelTimeNow());
    EXPECT_EQ(Renders(), 3u) << "no reset, nothing again";
    GrDeviceReset(m_gr);
    ImpostorFrame(ModelTimeNow());
    EXPECT_EQ(Renders(), 6u);
    EXPECT_EQ(IImpostorPictureCount(), 3u);
    ImpostorPictureView picture{};
    ASSERT_TRUE(IImpostorGetPicture(View(a).targetSet, 2, &picture));
    EXPECT_NE(picture.material, nullptr);

    // A device that can no longer draw into textures ends the impostors.
    SetMetric(GR_METRIC_CAPS, 0);
    GrDeviceReset(m_gr);
    ImpostorFrame(ModelTimeNow());
    EXPECT_FALSE(ImpostorsActive());
    EXPECT_EQ(IImpostorPictureCount(), 0u);
}

TEST_F(MdlImpostorTest, ReleasingTheLastModelOfASetFreesItsPictures) {
    HModel a = Create(u"a.mdl", Skeleton());
    TArray<HGrModel> list;
    Decide(a, {0, -2 * DISTANCE, 0}, &list);
    ASSERT_EQ(IImpostorPictureCount(), 1u);
    const uint32_t set = View(a).targetSet;
    std::erase(m_models, a);
    HandleClose(a);
    EXPECT_EQ(IImpostorPictureCount(), 0u);
    EXPECT_EQ(IImpostorFreeSheetCount(), 14u);
    HModel b = Create(u"a.mdl", Skeleton());
    EXPECT_EQ(View(b).targetSet, set) << "the freed set is used again";
}

}  // namespace
