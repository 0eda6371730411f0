// Materials on the recording back end, for the material tests: textures of
// one colour, the material behind a handle, and a check that every
// material object a test made is gone with its handles.
#pragma once

#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/textures/grtexture_fixture.h"

#include <cstring>

class GrMaterialTest : public GrTextureTest {
protected:
    void SetUp() override {
        GrTextureTest::SetUp();
        m_countsBefore = IGrMaterialGetCounts();
    }
    void TearDown() override {
        for (HHandle handle : m_handles)
            HandleClose(handle);
        m_handles.clear();
        const GrMaterialCounts after = IGrMaterialGetCounts();
        EXPECT_EQ(after.collages, m_countsBefore.collages);
        EXPECT_EQ(after.shaders, m_countsBefore.shaders);
        EXPECT_EQ(after.programs, m_countsBefore.programs);
        EXPECT_EQ(after.nameLists, m_countsBefore.nameLists);
        EXPECT_EQ(after.materials, m_countsBefore.materials);
        EXPECT_EQ(after.materialData, m_countsBefore.materialData);
        GrTextureTest::TearDown();
    }

    // A 4 x 4 texture of one colour (modifiable ones may be shared).
    HGrTexture Texture(uint32_t argb, uint32_t flags = 0) {
        uint32_t pixels[16];
        for (uint32_t& p : pixels)
            p = argb;
        void* levels[1] = {pixels};
        const GrDims dims{4, 4};
        return Keep(GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, flags | GR_TEXTURE_NO_MIPS));
    }

    static CIGrMaterial* Material(HGrMaterial material) { return IGrMaterialFromHandle(material); }
    static CIGrShader* Shader(HGrMaterial material) { return Material(material)->m_shader; }

    // Pass `pass` as the back end asks for it with room for `room` records.
    static std::vector<DdiStageDef> Pass(HGrMaterial material, uint32_t pass, uint32_t room, uint32_t* result,
                                         uint32_t* last = nullptr) {
        uint32_t counts[8] = {};
        DdiStageDef records[8];
        uint32_t flags = 0;
        uint32_t isLast = 0;
        for (uint32_t p = 0; p <= pass; ++p) {
            counts[p] = p == pass ? room : 7;
            *result = IGrShaderGetPass(Shader(material)->Id(), p, counts, records, &flags, &isLast);
        }
        if (last)
            *last = isLast;
        return std::vector<DdiStageDef>(records, records + counts[pass]);
    }

    GrMaterialCounts m_countsBefore{};
};
