// Cluster models read from model files of the test's folder: which are
// accepted, the textures they share, their flags, and that nothing stays
// loaded.
#include "base/rtl/log/log_testing.h"
#include "engine/model/combine/mdlcluster.h"
#include "engine/model/inst/mdldevice_fixture.h"
#include "engine/model/file/mdlrecord.h"

#include <functional>
#include <string>
#include <vector>

namespace {

class MdlClusterInfoTest : public MdlDeviceModelTest {
protected:
    // A plain cluster model on the texture, changed as the test asks.
    std::u16string Write(const std::string& name, const char16_t* texture,
                         const std::function<void(CModelFile*)>& change = {}) {
        CModelFile file;
        MdlBuildMinimal(&file);
        file.geom.texturePaths.strings = {texture};
        file.geom.m_layeredMtls[0].renderFlags = 0x80;
        file.geom.m_layers[0].texFlags = 0;
        file.geom.m_layers[0].texOp = 7;
        // The change runs last so that a case can override the settings above, as the reed does
        // when it clears the render flags.
        if (change)
            change(&file);
        return WriteModel(name, file);
    }
};

TEST_F(MdlClusterInfoTest, AcceptedModelsShareTheirTexturesByFolderAndPath) {
    // Two models share a texture despite the case of its name, one has the same name in another
    // folder, one file does not exist, one has a second geoset and is refused, and one lacks the
    // culling flag, which only warns.
    const std::u16string names[] = {
        Write("zone/a/grass.mdl", u"grass.dds"),
        Write("zone/a/fern.mdl", u"GRASS.DDS", [](CModelFile* f) { f->geom.classFlags |= 0x1000; }),
        Write("zone/b/grass.mdl", u"grass.dds"),
        TempName("zone/missing.mdl"),
        Write("zone/a/bush.mdl", u"bush.dds", [](CModelFile* f) { f->geom.geosets.push_back(f->geom.geosets[0]); }),
        Write("zone/a/reed.mdl", u"reed.dds", [](CModelFile* f) { f->geom.m_layeredMtls[0].renderFlags = 0; }),
    };
    constexpr uint32_t N = 6;
    const char16_t* files[N];
    for (uint32_t i = 0; i < N; ++i)
        files[i] = names[i].c_str();
    // Both counts are taken before the call, so the checks hold whatever was loaded already.
    const uint32_t records = MdlRecordCount();
    const uint32_t geosetsBefore = IGrGeosetLiveCount();

    HGrGeoset geosets[N];
    uint32_t indices[N], flags[N], count = 99;
    HGrTexture textures[N];
    for (HGrTexture& t : textures)
        t = reinterpret_cast<HGrTexture>(1);   // every slot is written
    LogCapture log;
    ModelGetClusterInfo(N, files, geosets, &count, indices, textures, flags);

    EXPECT_TRUE(log.Saw(u"GetClusterInfo failed on"));
    EXPECT_TRUE(log.Saw(u"(undefined)"));
    EXPECT_TRUE(log.Saw(u"reed.mdl' doesn't use GR_MATERIAL_DISABLE_CULLING"));
    // The refused bush never reaches the texture list, so bush.dds takes no index and the reed
    // gets 2 rather than 3. The missing file and the bush report index 0 beside a null geoset.
    struct Expect {
        bool geoset;
        uint32_t index;
    } expect[N] = {{true, 0}, {true, 0}, {true, 1}, {false, 0}, {false, 0}, {true, 2}};
    for (uint32_t i = 0; i < N; ++i) {
        EXPECT_EQ(geosets[i] != nullptr, expect[i].geoset) << i;
        EXPECT_EQ(indices[i], expect[i].index) << i;
    }
    EXPECT_EQ(count, 3u);
    for (uint32_t t = 0; t < N; ++t)
        EXPECT_EQ(textures[t] != nullptr, t < count) << t;
    // Texture coordinates in every accepted geoset; the fern's class flag.
    EXPECT_EQ(flags[0], MDL_CLUSTER_FLAG_TEXCOORDS);
    EXPECT_EQ(flags[1], MDL_CLUSTER_FLAG_TEXCOORDS | MDL_CLUSTER_FLAG_CLASS_1000);
    // The missing file's flags are cleared too, not left unwritten.
    EXPECT_EQ(flags[3], 0u);

    // The caller holds the geosets; no record stayed.
    EXPECT_EQ(MdlRecordCount(), records);
    // Four models were accepted: two grasses, the fern and the reed. Their geosets outlive the
    // records because the call handed out duplicates.
    EXPECT_EQ(IGrGeosetLiveCount(), geosetsBefore + 4);
    for (uint32_t i = 0; i < N; ++i)
        HandleCloseSafe(geosets[i]);
    for (uint32_t t = 0; t < count; ++t)
        HandleClose(textures[t]);
}

// The living instance has built the record's geosets already, so the call must neither make new
// ones nor clear them when it lets go of the record.
TEST_F(MdlClusterInfoTest, AModelInUseKeepsItsRecordAndGeosets) {
    const std::u16string name = Write("zone/a/stone.mdl", u"stone.dds");
    const GrVector3 at = {0, 0, 0};
    HModel model = ModelCreatePlain(name.c_str(), &at);
    ASSERT_EQ(ModelIsReady(model), 1u);
    const char16_t* files[] = {name.c_str()};
    HGrGeoset geoset = nullptr;
    HGrTexture texture = nullptr;
    uint32_t index = 9, flags = 0, count = 0;
    ModelGetClusterInfo(1, files, &geoset, &count, &index, &texture, &flags);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(count, 1u);
    // The instance's own geoset, shared.
    EXPECT_EQ(IGrGeosetFromHandle(geoset), IGrGeosetFromHandle(Model(model)->m_geom->m_grGeosets[0]));
    // The call's own count was given back, which leaves the instance's.
    EXPECT_EQ(Model(model)->m_geom->m_instanceCount, 1u);
    HandleClose(geoset);
    HandleClose(texture);
    HandleClose(model);
}

}  // namespace
