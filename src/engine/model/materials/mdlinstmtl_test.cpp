/*
 * Drives instances through changes of ids, colour mode, params, blit textures and alpha, and reads
 * the outcome from their fields, their material sets and the submodels of the graphics model. The
 * fixture builds each instance by hand from a small geometry and boxes, sets its built flag and
 * runs ModelInstMtlBuild on it. It keeps one reference to each and gives back the sets before
 * dropping it. Expected colours and keys are written out as numbers, so a change in the arithmetic
 * or in the byte order shows up directly.
 */
#include "engine/model/materials/mdlinstmtl.h"

#include "engine/gr/materials/grmatconst.h"
#include "engine/gr/models/grmodel.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/materials/mdleffects.h"
#include "engine/model/writer/mdleffects_testing.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/file/mdlmtl_fixture.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/file/mdlrecord.h"

#include <cmath>
#include <cstring>

namespace {

// A built instance of a geometry with `geosets` geosets of material 0 and
// one cloth of material 0, on a graphics model of geosets + clouds + 1
// submodels, drawn with the plain materials of the geometry.
class ModelInstMtlTest : public ModelMtlTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because the file name is put together from its directory.
        ModelMtlTest::SetUp();
        m_file = MmetTestPath(m_dir + "/art/chars/x.mdl");
    }
    void TearDown() override {
        // The instances let their records go to the unused list, which
        // the last one empties.
        for (CModel* model : m_models) {
            // The sets go back while the instance still has its geometry; the reference dropped
            // next is the one Instance took.
            ModelInstMtlRelease(model);
            model->Release();
        }
        // The pointers may be dead by now, so the list is emptied before the base fixture cleans
        // up.
        m_models.clear();
        ModelMtlTest::TearDown();
    }

    // A built instance of a geometry of `geosets` geosets and `clouds`
    // clouds, all of material 0, drawn with the geometry's plain set.
    CModel* Instance(uint32_t geosets, uint32_t clouds = 0) {
        CMdlGeometryRecord* geom = Geometry({{{0}}});
        m_geoms.pop_back();   // the instance owns it
        geom->m_geom.geosets.resize(geosets);
        geom->m_geom.cloudCount = clouds;
        // Gives each cloud a whole zeroed record, which is what ModelSubmodelMaterials needs to
        // count it and keep the numbering of later submodels.
        geom->m_geom.clouds.assign(MDL_CLOUD_BYTES * clouds, 0);
        auto* model = new CModel;
        model->AddRef();
        m_models.push_back(model);
        const GrVector3 origin{0, 0, 0};
        ModelConstruct(model, MdlSkeletonRecordCreate(m_file.c_str()), geom, MODEL_CREATE_SHOW_AT_ONCE, &origin);
        // Set by hand before the build, since most of the functions under test return early or
        // just store their input without it.
        model->m_flags |= MODEL_FLAG_VALID;
        std::vector<HGrGeoset> parts;
        const GrVector3 lo{0, 0, 0}, hi{1, 1, 1};
        // One box for each geoset and then each cloud, the same order as the material list.
        for (uint32_t i = 0; i < geosets + clouds; ++i)
            parts.push_back(GrGeosetCreateBox(&lo, &hi));
        // Every part starts out solid red, so a test that later finds another material knows that
        // the build or an update put it there.
        const std::vector<HGrMaterial> materials(parts.size(), ModelBuiltinMtl(MODEL_MTL_SOLID_RED));
        model->m_grModel = GrModelCreate(uint32_t(parts.size()), parts.data(), materials.data(), nullptr, nullptr);
        for (HGrGeoset part : parts)
            HandleClose(part);
        // Comes after the graphics model is made, because the build writes materials into its
        // submodels.
        ModelInstMtlBuild(model);
        return model;
    }
    // Returns a reference into the live model, so a later read through it sees later changes.
    static const GrSubmodel& Submodel(const CModel* model, uint32_t index) {
        return IGrModelFromHandle(model->m_grModel)->m_submodel[index];
    }
    static std::vector<uint8_t> Ids(const CModel* model) {
        return std::vector<uint8_t>(model->m_mtlIds, model->m_mtlIds + MODEL_NUM_MTL_IDS);
    }

    // Holds one reference to each instance, given up in TearDown.
    std::vector<CModel*> m_models;
};

}  // namespace

TEST_F(ModelInstMtlTest, IdsStandLargestFirstAndMakeTheKey) {
    CModel* model = Instance(1);
    ModelMtlIdAdd(model, 5);
    ModelMtlIdAdd(model, 9);
    ModelMtlIdAdd(model, 3);
    // The ids were added as 5, 9, 3. The largest is the lowest byte of the key, so the word reads
    // 00 03 05 09.
    EXPECT_EQ(Ids(model), (std::vector<uint8_t>{9, 5, 3, 0}));
    EXPECT_EQ(ModelMtlIdKey(model), 0x00030509u);
    EXPECT_EQ(model->m_iOpaqueMtls->key, 0x00030509u);
    // Adding an id that is there builds nothing.
    const ModelMtlSet* before = model->m_iOpaqueMtls;
    // The number of sets is compared as well as the pointer, so a set built and then dropped would
    // be noticed too.
    const size_t sets = model->m_geom->m_geom.m_lMtls.size();
    ModelMtlIdAdd(model, 9);
    EXPECT_EQ(model->m_iOpaqueMtls, before);
    EXPECT_EQ(model->m_geom->m_geom.m_lMtls.size(), sets);

    ModelMtlIdRemove(model, 5);
    EXPECT_EQ(Ids(model), (std::vector<uint8_t>{9, 3, 0, 0}));
    EXPECT_EQ(model->m_iOpaqueMtls->key, 0x0309u);
    const ModelMtlSet* after = model->m_iOpaqueMtls;
    // Id 4 is not in {9, 3}, so the search runs off the end before any set is taken.
    ModelMtlIdRemove(model, 4);
    EXPECT_EQ(model->m_iOpaqueMtls, after) << "an id not there rebuilds nothing";
    // Just the one set for {9, 3} has been added. The set for {9, 5, 3} is no longer used by the
    // instance but still counts in the list.
    EXPECT_EQ(model->m_geom->m_geom.m_lMtls.size(), sets + 1);
}

TEST_F(ModelInstMtlTest, AFullListTakesOnlyALargerIdAndDropsTheSmallest) {
    CModel* model = Instance(1);
    for (uint32_t id : {9, 8, 7, 6})
        ModelMtlIdAdd(model, id);
    // The search for 2 passes all four larger ids and ends at 4, one past the last place, so the
    // id is dropped.
    ModelMtlIdAdd(model, 2);
    EXPECT_EQ(Ids(model), (std::vector<uint8_t>{9, 8, 7, 6}));
    // 10 belongs in front; the other ids move back one place and 6 falls off.
    ModelMtlIdAdd(model, 10);
    EXPECT_EQ(Ids(model), (std::vector<uint8_t>{10, 9, 8, 7}));
    // The top of the id range must sort as 255, which a signed byte would turn into -1.
    ModelMtlIdAdd(model, 255);
    EXPECT_EQ(Ids(model), (std::vector<uint8_t>{255, 10, 9, 8}));
}

TEST_F(ModelInstMtlTest, AnUnbuiltInstanceOnlyStoresItsInput) {
    CModel* model = Instance(1);
    // The instance was fully built first, so its sets exist. TearDown can still give them back, as
    // the release looks at the geometry and not at this flag.
    model->m_flags &= ~MODEL_FLAG_VALID;
    // Ids are the exception to storing: the built test stands before the insertion, so the list
    // stays empty.
    ModelMtlIdAdd(model, 5);
    EXPECT_EQ(Ids(model), (std::vector<uint8_t>{0, 0, 0, 0}));
    // The mode is remembered, but no set is taken, so the key checked below is still that of the
    // build.
    ModelApplyColorMode(model, MODEL_COLOR_MIP_LEVELS);
    EXPECT_EQ(model->m_colorMode, MODEL_COLOR_MIP_LEVELS);
    EXPECT_EQ(model->m_iOpaqueMtls->key, 0u);
    const float tint[4] = {1, 1, 1, 1};
    // The value is copied before the built test and the flag is raised after it, hence the stored
    // 1 without the flag.
    ModelApplyParam(model, MODEL_PARAM_COLOR, tint);
    EXPECT_FALSE(model->m_flags & MODEL_FLAG_COLORS_CHANGED);
    EXPECT_EQ(model->m_params[MODEL_PARAM_COLOR][0], 1.0f);
}

TEST_F(ModelInstMtlTest, PartCountModeColoursGeosetsAndClothsByTheParts) {
    CModel* model = Instance(3);
    ModelApplyColorMode(model, MODEL_COLOR_PART_COUNT);
    // Three parts are on the white to green ramp: red and blue are 255 - 51 * 3 = 102, which is
    // 0x66.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Submodel(model, i).color, 0xFF66FF66u) << i;
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_KEEP_OPAQUE_MTLS);
    EXPECT_EQ(model->m_iOpaqueMtls->key, MODEL_MTL_KEY_PART_COUNT);
    EXPECT_EQ(Submodel(model, 0).material, IGrMaterialFromHandle(ModelBuiltinMtl(MODEL_MTL_PLAIN_WHITE)));

    // Seven parts are between green and yellow; fifteen and more red.
    CModel* seven = Instance(5, 2);
    ModelApplyColorMode(seven, MODEL_COLOR_PART_COUNT);
    // Five geosets and two clouds make 7, so red is 51 * 2 = 102 with full green and no blue.
    EXPECT_EQ(Submodel(seven, 0).color, 0xFF66FF00u);
    // Submodel 5 is the first cloud. Clouds count as parts but are not coloured.
    EXPECT_NE(Submodel(seven, 5).color, 0xFF66FF00u) << "clouds keep their colour";
    CModel* many = Instance(20);
    ModelApplyColorMode(many, MODEL_COLOR_PART_COUNT);
    // Twenty parts are cut to 15, where green has fallen to 255 - 51 * 5 = 0.
    EXPECT_EQ(Submodel(many, 19).color, 0xFFFF0000u);

    // Mode 5 changes nothing; mode 0 goes back to the ids' key.
    ModelApplyColorMode(model, 5);
    EXPECT_EQ(model->m_colorMode, MODEL_COLOR_PART_COUNT);
    // The id is added while the part-count mode is on, and the key must be made from it when the
    // mode goes back to normal.
    ModelMtlIdAdd(model, 4);
    ModelApplyColorMode(model, MODEL_COLOR_NORMAL);
    EXPECT_EQ(model->m_iOpaqueMtls->key, 4u);
    ModelApplyColorMode(model, MODEL_COLOR_MIP_LEVELS);
    EXPECT_EQ(model->m_iOpaqueMtls->key, MODEL_MTL_KEY_MIP_LEVELS);
}

TEST_F(ModelInstMtlTest, TheTintColoursGeosetsWhenTheFlagAsksForIt) {
    CModel* model = Instance(2);
    const float tint[4] = {1, 0.5f, 0.25f, 0};
    ModelApplyParam(model, MODEL_PARAM_TINT, tint);
    // The tint is stored at this point but must not reach the submodels yet.
    EXPECT_NE(Submodel(model, 0).color, 0xFFFF7F3Fu) << "no tint without flag 0x1000";
    model->m_flags |= MODEL_FLAG_KEEP_OPAQUE_MTLS;
    // Applied again because the flag is looked at when the param is set; raising it does not
    // colour anything by itself.
    ModelApplyParam(model, MODEL_PARAM_TINT, tint);
    // 0.5 * 255 is 127.5, cut to 0x7F, and 0.25 * 255 is 63.75, cut to 0x3F. The zero alpha in the
    // input is ignored.
    EXPECT_EQ(Submodel(model, 0).color, 0xFFFF7F3Fu);
    EXPECT_EQ(Submodel(model, 1).color, 0xFFFF7F3Fu);
    // Out of range and NaN channels do not reach the conversion.
    const float odd[4] = {NAN, 1e30f, -1, 0};
    ModelApplyParam(model, MODEL_PARAM_TINT, odd);
    // NaN and 1e30 give 0, while -1 becomes -255, whose low byte is 1.
    EXPECT_EQ(Submodel(model, 0).color, 0xFF000001u);
    ModelApplyParam(model, MODEL_PARAM_COLOR, tint);
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_COLORS_CHANGED);
}

TEST_F(ModelInstMtlTest, AnIdsEffectBringsItsNamedConstantsTintAndProjection) {
    // The art table's key 5 replaces binary material a (chars\a.mmat) and
    // names the constant "mdlGlowColor"; key 9 asks for the projection.
    m_env.Set("ArtRoot", m_dir + "/art/");
    MmetWriteFile file = MmetSamplePath();
    // Makes every replacement texture come from the model, so the entries do not depend on the
    // file's own texture table.
    for (MmetWriteKey& key : file.keys)
        for (MmetWriteEntry& entry : key.entries)
            entry.texType.assign(entry.texType.size(), MMET_SLOT_MODEL);
    ModelEffectsSetFiles(0, MmetTestPath(WriteFile("fx.mmet", MmetWrite(file))).c_str());
    // Stops here if the table was refused; the checks below would otherwise fail for a reason hard
    // to see.
    ASSERT_TRUE(ModelEffectsArtTable()->header);
    ModelMtlSetFreeAll();

    CModel* model = Instance(2);
    CModelGeometry& geom = model->m_geom->m_geom;
    // Instance has already built sets from the plain geometry, so they are released and freed
    // after these edits and the build is run again on the new materials.
    geom.m_geometryFlags = MODEL_GEOMETRY_FLAG_LOOSE_FILE | MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    geom.m_binaryMtls.resize(1);
    geom.m_binaryMtls[0].value1 = 1;
    geom.m_binaryTexs = {{0, 0, MDL_MODE_NO_BLIT}};
    geom.materialPaths.strings = {u"a.mmat"};
    // Binary materials are numbered after the layered ones. With one layered material, index 0,
    // the binary one is 1.
    geom.geosets[0].mtlIndex = 1;   // the binary material
    geom.geosets[1].mtlIndex = 0;
    ModelInstMtlRelease(model);
    ModelMtlSetFreeAll();
    ModelInstMtlBuild(model);
    const float tint[4] = {0, 1, 0, 1};
    // Written straight into the params, past ModelApplyParam, so a tinted submodel can only be the
    // work of ModelMtlIdAdd.
    std::memcpy(model->m_params[MODEL_PARAM_TINT], tint, sizeof(tint));

    ModelMtlIdAdd(model, 5);
    // The flag arrives through the out flags of the set for key 5.
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_KEEP_OPAQUE_MTLS);
    const GrSubmodel& glowing = Submodel(model, 0);
    const uint32_t key = GrMatConstGetId("mdlGlowColor");
    bool found = false;
    // The values are searched by key, so the check does not depend on where in the list the
    // constant stands.
    for (uint32_t i = 0; i < glowing.values.Count(); ++i)
        if (glowing.values[i].key == key) {
            float value[4];
            std::memcpy(value, glowing.values[i].values, sizeof(value));
            EXPECT_EQ(value[1], 0.5f);
            found = true;
        }
    EXPECT_TRUE(found);
    // This submodel uses material 0, for which the set has no effect entry, so binding passes it
    // by.
    EXPECT_EQ(Submodel(model, 1).values.Count(), 0u) << "a layered material has no effect entry";
    EXPECT_EQ(glowing.color, 0xFF00FF00u) << "the effect's tint";
    EXPECT_EQ(glowing.material, IGrMaterialFromHandle(model->m_iOpaqueMtls->mtls[1]));

    // Key 9 asks for the projection: with the identity slot reserved it
    // goes one past the transform base.
    ModelMtlIdRemove(model, 5);
    EXPECT_FALSE(model->m_flags & MODEL_FLAG_KEEP_OPAQUE_MTLS) << "the old set's out flags leave";
    ModelMtlIdAdd(model, 9);
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_TEX_PROJECTION);
    uint32_t count = 0;
    const GrMatrix* matrices = nullptr;
    IGrModelGetTexTransformArray(model->m_grModel, &count, &matrices);
    // Slot 1 being the last used gives a count of 2: the transform base is 0 here, and the
    // identity transform keeps slot 0.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(matrices[1].m[0][0], 0.5f);
    EXPECT_EQ(matrices[1].m[1][1], -0.5f);
    // The effect's layer reads that slot, and its "no texture" samples white.
    const CModelGeometry& g = model->m_geom->m_geom;
    const HGrTexture textures[2] = {g.m_baseTexs[0], ModelBuiltinTex(MODEL_TEX_WHITE)};
    const uint32_t ops[2] = {0, 6}, texFlags[2] = {0, 0};
    // The second layer names transform 1, the slot just filled with the projection, while the base
    // layer stays on 0.
    const int32_t arrays[2] = {0, -3}, transforms[2] = {0, 1};
    HGrMaterial expected = Keep(GrMaterialCreateLayered(2, textures, ops, texFlags, arrays, transforms, 0x80, 0));
    // Compared by object: an equal description is expected to give the same material, so a
    // difference in one argument would fail the test.
    EXPECT_EQ(Submodel(model, 1).material, IGrMaterialFromHandle(expected));
}

TEST_F(ModelInstMtlTest, ABlitTextureRebuildsBothSets) {
    CModel* model = Instance(1);
    ASSERT_TRUE(model->m_iFadeMtls);
    // Kept to show that the instance moves to another set, although its id key is the same before
    // and after.
    const ModelMtlSet* opaque = model->m_iOpaqueMtls;
    HGrTexture blit = Texture(0xFF00FF00);
    ModelApplyBlitTexture(model, 2, blit);
    EXPECT_NE(model->m_blitTexs[2], blit) << "a handle of its own";
    // The handles differ but must lead to one texture, so the caller may close its own.
    EXPECT_EQ(IGrTextureFromHandle(model->m_blitTexs[2]), IGrTextureFromHandle(blit));
    EXPECT_NE(model->m_iOpaqueMtls, opaque);
    // The set carries the very handle the instance holds, which is why the instance releases its
    // sets before closing it.
    EXPECT_EQ(model->m_iOpaqueMtls->blitTexs[2], model->m_blitTexs[2]);
    ASSERT_TRUE(model->m_iFadeMtls);
    EXPECT_EQ(model->m_iFadeMtls->blitTexs[2], model->m_blitTexs[2]);
    EXPECT_FALSE(model->m_flags & MODEL_MTL_OUT_COLORS_CHANGED) << "the fade set's out flags stay with it";
    // Null must empty the place and not be duplicated.
    ModelApplyBlitTexture(model, 2, nullptr);
    EXPECT_EQ(model->m_blitTexs[2], nullptr);
}

TEST_F(ModelInstMtlTest, MaterialsAreReadyWhenEveryGeosetMaterialIsOrWhileImmediate) {
    CModel* model = Instance(2);
    // Whether the material is ready at this moment is not fixed, so the answer is compared with
    // the material's own. Both geosets use material 0, so one query stands for both.
    EXPECT_EQ(ModelMaterialsReady(model), GrMaterialIsReady(model->m_iOpaqueMtls->mtls[0]) != 0);
    ModelSetMaterialsImmediate(1);
    EXPECT_TRUE(ModelMaterialsReady(model));
    // The setting belongs to no instance, so it is put back for the tests that follow.
    ModelSetMaterialsImmediate(0);
}

// The alpha the animation step applies chooses the material set when the
// model becomes or stops being opaque, and only then.
TEST_F(ModelInstMtlTest, AlphaSwapsTheMaterialSetWhenTheModelBecomesOrStopsBeingOpaque) {
    CModel* model = Instance(1);
    ASSERT_TRUE(model->m_iOpaqueMtls && model->m_iFadeMtls);
    const CRefObject* opaque = IGrMaterialFromHandle(model->m_iOpaqueMtls->mtls[0]);
    const CRefObject* faded = IGrMaterialFromHandle(model->m_iFadeMtls->mtls[0]);
    // If the two sets shared a material, the checks below could not tell which one was chosen.
    ASSERT_NE(opaque, faded);
    // A material put on by hand shows whether the next step chose a set.
    HGrMaterial red = ModelBuiltinMtl(MODEL_MTL_SOLID_RED);
    const CRefObject* marked = IGrMaterialFromHandle(red);
    EXPECT_EQ(Submodel(model, 0).material, opaque);

    struct Step {
        uint32_t alpha;
        const CRefObject* after;
    } steps[] = {
        {254, faded}, {255, opaque},   // two swaps
        {200, faded}, {100, marked},   // between faded values none
        {100, marked},                 // nor for the value it has
    };
    // The steps build on each other, starting from alpha 255. Going from 200 to 100 stays within
    // the faded range, so the red put on before the step must still be there.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.alpha);
        GrModelSetSubmodelMaterial(model->m_grModel, 0, red);
        // Cleared each time, so the flag checked at the end of the loop was raised by this step.
        // It is expected even when the alpha stays at 100.
        model->m_flags &= ~(MODEL_FLAG_DIRTY | MODEL_FLAG_COLORS_CHANGED);
        ModelApplyFade(model, step.alpha, MODEL_FADE_MODE_ALPHA);
        EXPECT_EQ(Submodel(model, 0).material, step.after);
        EXPECT_EQ(model->m_alpha, step.alpha);
        EXPECT_EQ(model->m_fadeTarget, 255u) << "the alpha is not the fade asked for";
        EXPECT_TRUE(model->m_flags & MODEL_FLAG_COLORS_CHANGED);
    }
    // A model that keeps its opaque materials keeps them faded.
    ModelApplyFade(model, 255, MODEL_FADE_MODE_ALPHA);
    model->m_flags |= MODEL_FLAG_KEEP_OPAQUE_MTLS;
    ModelApplyFade(model, 254, MODEL_FADE_MODE_ALPHA);
    EXPECT_EQ(Submodel(model, 0).material, opaque);
}
