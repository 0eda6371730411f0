// Models built on combined geometry, and the debug display models, on the
// real graphics front end and its recording back end.
#include "engine/model/combine/mdlcombine.h"
#include "engine/model/debug/mdldebug.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/services/riff.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/textures/grtexture_fixture.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/combine/mdlcombine_testing.h"
#include "engine/model/inst/mdldevice_fixture.h"
#include "engine/model/inst/mdlinst.h"
#include "testing/zv_test.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace MdlCombineTesting;

// Builds small models in memory and checks the submodel counts and flags that result. The helpers
// write chunk bytes by hand, and the device fixture turns them and a minimal model file into a
// live instance. Two tests switch one instance through debug kinds with ModelSetDebugModel, and
// the third combines two geometries and creates an instance from the result.
std::vector<uint8_t> ChunkWords(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        Put32(&out, w);
    return out;
}
void PutFloats(std::vector<uint8_t>* out, std::initializer_list<float> floats) {
    for (float f : floats)
        PutF(out, f);
}

// Chunk 4011 with one box (kind 3, shown yellow) and chunk 4004 with a
// wide path of three records and a single point.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> BoxAndPath() {
    std::vector<uint8_t> planes = ChunkWords({1, 1, 3, 6});
    // Each plane is a normal and a distance. The pairs (1, 0, 0, -10) and (-1, 0, 0, -10) bound x
    // to -10 to 10, and the other four do the same for y and z.
    PutFloats(&planes, {1, 0, 0, -10, -1, 0, 0, -10, 0, 1, 0, -10, 0, -1, 0, -10, 0, 0, 1, -10, 0, 0, -1, -10});
    std::vector<uint8_t> paths = ChunkWords({2, 4});
    // A record is 16 bytes: the flag byte, three zero bytes and three floats.
    auto record = [&](uint8_t flags, float x, float y) {
        paths.insert(paths.end(), {flags, 0, 0, 0});
        PutFloats(&paths, {x, y, 0});
    };
    // The path runs from (0, 0) to (100, 0) and on to (100, 100), where the end flag closes it.
    // The point after it therefore stands alone and is not joined to the path.
    record(0, 0, 0);
    record(0, 100, 0);
    record(MODEL_FLAG_COLLISION_END, 100, 100);
    record(MDL_FLAG_COLLISION_POINT, 5, 5);
    return {{MDL_CHUNK_PLANES, planes}, {MDL_CHUNK_COLLISION_SHAPES, paths}};
}

TEST_F(MdlDeviceModelTest, KindsShowTheirParts) {
    CModelFile file;
    MdlBuildMinimal(&file);
    file.geom.collisionMeshes.resize(1);
    // One triangle is enough for the collision kinds to have a mesh to show.
    file.geom.collisionMeshes[0].positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    file.geom.collisionMeshes[0].indices = {0, 1, 2};
    HModel handle = CreateLoose(BoxAndPath(), file);
    CModel* model = Model(handle);

    // The counts follow from the parts above. The path is wide, so the narrow mesh stays empty and
    // adds nothing: walls give 1, the collision mesh makes it 2 and the box hull 3. All cases run
    // on one instance, so the kinds that expect 0 also check that the display before them was
    // removed.
    struct Case {
        uint32_t kind, submodels;
    } cases[] = {
        {MDL_DEBUG_COLLISION_HULLS, 1},       // the box
        {MDL_DEBUG_COLLISION, 2},             // the collision mesh and the wide walls
        {MDL_DEBUG_COLLISION_AND_HULLS, 3},
        {MDL_DEBUG_PATH_FLOORS, 2},           // wide strips and the point
        {MDL_DEBUG_NORMALS, 1},               // the geoset's normal lines
        {MDL_DEBUG_SKIN_GROUPS, 1},
        {MDL_DEBUG_CYLINDER_0, 1},
        {MDL_DEBUG_CYLINDER_1, 1},
        {MDL_DEBUG_LIGHTS, 0},                // no lights: no model
        {MDL_DEBUG_SOUND_KEYS, 0},
        {0, 0},
        {11, 0},
    };
    for (const Case& c : cases) {
        // The flag is cleared first, so that finding it set below can only come from this call.
        model->m_flags &= ~MODEL_FLAG_DIRTY;
        ModelSetDebugModel(model, c.kind);
        // The kind is remembered even when it has nothing to show.
        EXPECT_EQ(model->m_effect, c.kind);
        EXPECT_EQ(Submodels(model->m_grEffectModel), c.submodels) << c.kind;
        EXPECT_EQ(bool(model->m_flags & MODEL_FLAG_DIRTY), c.submodels != 0) << c.kind;
        // The derived displays follow the pose.
        EXPECT_EQ(bool(model->m_flags & MODEL_FLAG_EFFECT_POSE),
                  c.kind == MDL_DEBUG_NORMALS || c.kind == MDL_DEBUG_SKIN_GROUPS) << c.kind;
        if (model->m_grEffectModel) {
            // The model has no archive id, so only the debug bits remain in the tag.
            EXPECT_EQ(IGrModelFromHandle(model->m_grEffectModel)->m_ownerTag, 0xD0000000u);
        }
    }
    // A rebuild replaces the display, so the count stays 1 and does not grow to 2.
    ModelSetDebugModel(model, MDL_DEBUG_COLLISION_HULLS);
    ModelRebuildDebugModel(model);
    EXPECT_EQ(Submodels(model->m_grEffectModel), 1u);
    HandleClose(handle);
}

TEST_F(MdlDeviceModelTest, LightsAndSoundKeysShowWhereTheyAre) {
    CModelFile file;
    MdlBuildMinimal(&file);
    file.geom.m_lightCount = 1;
    // The light's bytes can all be zero because the column depends only on the light count.
    file.geom.lights.assign(MDL_LIGHT_BYTES, 0);
    // Two sound keys, the second without a radius.
    file.skel.soundKeyCount = 2;
    // One word per key comes before the key records, which puts the first record at byte 8.
    file.skel.sounds = ChunkWords({0, 0});
    for (float radius : {300.f, 0.f}) {
        // Two words fill the first 8 bytes of the record, so the radius lands at offset 8 and the
        // three coordinates at 12, 14 and 16.
        std::vector<uint8_t> key = ChunkWords({0, 0});
        PutF(&key, radius);
        key.insert(key.end(), {10, 0, 20, 0, 0xF6, 0xFF});   // (10, 20, -10)
        file.skel.sounds.insert(file.skel.sounds.end(), key.begin(), key.end());
    }
    file.skel.soundPaths.strings = {u"a.wav"};
    HModel handle = CreateLoose({}, file);
    CModel* model = Model(handle);
    ModelSetDebugModel(model, MDL_DEBUG_LIGHTS);
    // One light gives one column.
    EXPECT_EQ(Submodels(model->m_grEffectModel), 1u);
    ModelSetDebugModel(model, MDL_DEBUG_SOUND_KEYS);
    // A box and a range per key.
    EXPECT_EQ(Submodels(model->m_grEffectModel), 4u);
    HandleClose(handle);
}

TEST_F(MdlDeviceModelTest, ACombinedGeometryBuildsAValidInstance) {
    CModelFile file;
    MdlBuildMinimal(&file);
    CModelSkeleton skel = file.skel;
    skel.m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    std::vector<CModelGeometry> parts;
    for (const char16_t* texture : {u"skin.tga", u"shirt.tga"}) {
        CModelGeometry part = Part({texture});
        // Both parts take over the skeleton's signatures so that they belong to the same model.
        part.modelSignature = skel.modelSignature;
        part.visSignature = skel.visSignature;
        part.geosets.push_back(
            Geoset(0, {{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 1, 0}, {0, 10, 0, 0, 0, 1}}, {0, 1, 2}, {{0}}));
        parts.push_back(part);
    }
    // The shirt's second geoset on a binary material of one texture.
    CModelBinaryMtl binary = {};
    binary.value1 = 1;
    parts[1].m_binaryMtls.push_back(binary);
    parts[1].m_binaryTexs.push_back({0, 0, 6});
    parts[1].materialPaths.strings = {u"cloth.mmat"};
    // The shirt gets a second copy of its triangle. Only the material index differs, so the copy
    // goes through the binary material while the first keeps index 0.
    parts[1].geosets.push_back(parts[1].geosets[0]);
    parts[1].geosets[1].mtlIndex = 1;
    const CModelGeometry* ptrs[] = {&parts[0], &parts[1]};
    MdlCombineParts in;
    in.count = 2;
    in.geomPtrs = ptrs;
    MdlCombineSkeleton sk;
    sk.skel = &skel;
    const uint32_t blits[MDL_COMBINE_BLIT_SLOTS] = {};
    uint32_t results[2];
    CModelFile combined;
    // Stops the test on failure, since everything after it uses the combined geometry.
    ASSERT_TRUE(ModelCombine(&combined.geom, in, sk, blits, results));
    combined.skel = skel;

    // The records are filled by hand in place of loading a file, then handed to the instance. Only
    // the model handle is closed at the end.
    CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"");
    CMdlSkeletonRecord* skelRecord = MdlSkeletonRecordCreate(u"Art\\body.mdl");
    geom->m_geom = combined.geom;
    skelRecord->m_skel = combined.skel;
    const GrVector3 at = {0, 0, 0};
    HModel handle = ModelCreateFromRecords(geom, skelRecord, &at, 0, nullptr);
    CModel* model = Model(handle);
    EXPECT_TRUE(model->m_flags & MODEL_FLAG_VALID);
    // One geoset comes from the skin and two from the shirt.
    EXPECT_EQ(Submodels(model->m_grModel), 3u);
    EXPECT_EQ(results[1], 0x100u);
    HandleClose(handle);
}

}  // namespace
