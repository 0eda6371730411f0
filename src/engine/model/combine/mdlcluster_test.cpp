/*
 * Checks which geometries the cluster rules accept, which flags an accepted one gets, and when two
 * texture paths count as one. The first two tests start from the geometry that Plain builds in
 * memory and change it case by case, so a failure points to one rule. The last test drives a
 * texture list alone, where each answer depends on the calls before it.
 */
#include "engine/model/combine/mdlcluster.h"

#include "engine/gr/models/grfvf.h"
#include "engine/model/file/mdlfile.h"
#include "testing/zv_test.h"

#include <functional>

namespace {

// A plain cluster model: one geoset, one one-layer material of operation 7.
CModelGeometry Plain() {
    CModelGeometry geom;
    geom.texturePaths.strings = {u"grass.tga"};
    CModelLayer layer = {};
    layer.texOp = 7;
    layer.texFlags = 0x40000;
    geom.m_layers.push_back(layer);
    CModelLayeredMtl mtl = {};
    mtl.renderFlags = 0x80;
    mtl.shaderCount = 1;
    geom.m_layeredMtls.push_back(mtl);
    CModelGeoset set = {};
    set.fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
    geom.geosets.push_back(set);
    return geom;
}

TEST(MdlCluster, OnlyModelsOfOnePlainMaterialAndOneGeosetAreAccepted) {
    struct Case {
        const char* name;
        std::function<void(CModelGeometry*)> change;
        bool accepted;
    };
    // Render flags 0 and 0x80 both pass while 0x81 does not, so the culling bit may be missing but
    // no other bit may join it. A binary material alone passes without any layer.
    const Case cases[] = {
        {"plain", [](CModelGeometry*) {}, true},
        {"culled", [](CModelGeometry* g) { g->m_layeredMtls[0].renderFlags = 0; }, true},
        {"two geosets", [](CModelGeometry* g) { g->geosets.push_back(g->geosets[0]); }, false},
        {"no geoset", [](CModelGeometry* g) { g->geosets.clear(); }, false},
        {"two materials", [](CModelGeometry* g) { g->m_layeredMtls.push_back(g->m_layeredMtls[0]); }, false},
        {"binary only", [](CModelGeometry* g) { g->m_layeredMtls.clear(); g->m_binaryMtls.resize(1); }, true},
        {"blit slots", [](CModelGeometry* g) { g->textureModeFlag = 1; }, false},
        {"other render flag", [](CModelGeometry* g) { g->m_layeredMtls[0].renderFlags = 0x81; }, false},
        {"other texture flag", [](CModelGeometry* g) { g->m_layers[0].texFlags = 0x40001; }, false},
        {"other operation", [](CModelGeometry* g) { g->m_layers[0].texOp = 8; }, false},
        {"no layer", [](CModelGeometry* g) { g->m_layeredMtls[0].shaderCount = 0; }, false},
    };
    for (const Case& c : cases) {
        CModelGeometry geom = Plain();
        c.change(&geom);
        // The case name is streamed so that a failure tells which change was judged wrongly.
        EXPECT_EQ(MdlClusterWhyNot(geom) == nullptr, c.accepted) << c.name;
    }
}

TEST(MdlCluster, FlagsComeFromTheGeometryAndItsTextureCoordinates) {
    CModelGeometry geom = Plain();
    EXPECT_EQ(MdlClusterFlags(geom), MDL_CLUSTER_FLAG_TEXCOORDS);
    geom.geosets[0].fvf = GR_FVF_POSITION | 0x200;
    EXPECT_EQ(MdlClusterFlags(geom), MDL_CLUSTER_FLAG_TEXCOORDS);
    // Bit 0x400 alone gives no texture coordinate flag, unlike 0x200 above, so the class flag is
    // expected by itself.
    geom.geosets[0].fvf = GR_FVF_POSITION | 0x400;
    geom.m_geometryFlags = MODEL_GEOMETRY_FLAG_CLASS_1000;
    EXPECT_EQ(MdlClusterFlags(geom), MDL_CLUSTER_FLAG_CLASS_1000);
}

TEST(MdlCluster, ATexturePathInOneFolderIsOneTexture) {
    MdlClusterTextures textures;
    bool added = false;
    EXPECT_EQ(textures.FindOrAdd(u"zone\\a\\rock.mdl", u"moss.tga", &added), 0u);
    EXPECT_TRUE(added);
    // Folder and path differ from the first call only in case, so entry 0 comes back and added
    // turns false.
    EXPECT_EQ(textures.FindOrAdd(u"ZONE\\A\\fern.mdl", u"MOSS.TGA", &added), 0u);
    EXPECT_FALSE(added);
    EXPECT_EQ(textures.FindOrAdd(u"zone\\b\\rock.mdl", u"moss.tga", &added), 1u);
    EXPECT_TRUE(added);
    // An archive model has no folder: its path is used as it stands.
    const char16_t archive[] = {0x100, 0x142, 0};
    // Its folder is empty, so it does not match entry 0 although the path is the same.
    EXPECT_EQ(textures.FindOrAdd(archive, u"moss.tga", &added), 2u);
    EXPECT_EQ(textures.FullPath(0), u"zone\\a\\moss.tga");
    EXPECT_EQ(textures.FullPath(2), u"moss.tga");
}

}  // namespace
