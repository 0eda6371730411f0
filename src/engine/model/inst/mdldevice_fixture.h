// The fixture of the tests that build models on the real graphics front
// end with a device (its recording back end under it) and read model files
// of the test's folder through the file layer.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/services/riff.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/textures/grtexture_fixture.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/inst/mdlinst.h"
#include "testing/zv_test.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// The texture fixture prepares the file layer once for the whole program.
class MdlDeviceModelTest : public GrTextureTest {
protected:
    void SetUp() override {
        GrTextureTest::SetUp();
        GrRegisterAll();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
        GrDeviceSetMode(m_gr, 2);
        ModelShutdown();
        ModelKeepUnusedFiles(false);
        m_geosets = IGrGeosetLiveCount();
        m_models = IGrModelLiveCount();
    }
    void TearDown() override {
        ModelShutdown();
        EXPECT_EQ(MdlLiveModelCount(), 0u);
        EXPECT_EQ(IGrGeosetLiveCount(), m_geosets);
        EXPECT_EQ(IGrModelLiveCount(), m_models);
        GrDeviceFlush(m_gr);
        HandleClose(m_gr);
        GrTextureTest::TearDown();
    }
    static CModel* Model(HModel handle) { return static_cast<CModel*>(HandleGetObject(handle, MODEL_HANDLE_TAG)); }
    static uint32_t Submodels(HGrModel model) { return model ? IGrModelFromHandle(model)->m_submodelCount : 0; }

    // The program's name of a file of the test's folder.
    std::u16string TempName(const std::string& relative) const {
        std::u16string name;
        for (char c : m_dir + "/" + relative)
            name += c == '/' ? u'\\' : char16_t(uint8_t(c));
        return name;
    }
    // A model file of the file's records, under the test's folder.
    std::u16string WriteModel(const std::string& relative, const CModelFile& file) const {
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        std::filesystem::create_directories(std::filesystem::path(m_dir + "/" + relative).parent_path());
        std::ofstream(m_dir + "/" + relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return TempName(relative);
    }

    // A loose model file holding the chunks, and a model of it on the
    // geometry and skeleton given.
    HModel CreateLoose(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks, const CModelFile& file) {
        HRiff riff = RiffCreate(MDL_RIFF_TYPE);
        for (const auto& [id, bytes] : chunks) {
            TArray<uint8_t>* data = RiffChunkLockWrite(riff, id);
            for (uint8_t b : bytes)
                data->Add(b);
            RiffChunkUnlockWrite(riff, id);
        }
        TArray<uint8_t> buffer;
        RiffWrite(riff, &buffer);
        HandleClose(riff);
        std::ofstream(m_dir + "/debug.mdl", std::ios::binary)
            .write(reinterpret_cast<const char*>(buffer.Ptr()), buffer.Count());
        const std::u16string name = TempName("debug.mdl");
        CMdlGeometryRecord* geom = MdlGeometryRecordCreate(name.c_str());
        CMdlSkeletonRecord* skel = MdlSkeletonRecordCreate(name.c_str());
        geom->m_geom = file.geom;
        skel->m_skel = file.skel;
        const GrVector3 at = {0, 0, 0};
        return ModelCreateFromRecords(geom, skel, &at, 0, nullptr);
    }

    HGrDevice m_gr = nullptr;
    uint32_t m_geosets = 0, m_models = 0;
};
