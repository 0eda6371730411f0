// The props' test fixture: the recording model engine, a device of the
// recording graphics back end, and a small world of named test models.
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/props/prmodel_testing.h"
#include "engine/map/props/props.h"
#include "engine/map/props/prwrite_testing.h"
#include "engine/map/services/msprogress.h"
#include "testing/zv_test.h"

#include <memory>
#include <string>
#include <vector>

class PropsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ImgRegisterAll();
        GrTestReset();
        m_device = GrTestDeviceCreate();
        PropsTestModelsBegin();
        PropsSetDetail(1);
    }
    void TearDown() override {
        if (m_props)
            PropsDestroy(m_props);
        m_props = nullptr;
        EXPECT_EQ(PropsTestLiveModels(), 0u);
        PropsTestModelsEnd();
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        GrTestReset();
        PropsSetDetail(1);
    }

    static std::u16string Name(uint32_t k) { return PropsTestArchiveName(0x1000 + k); }

    // Names 0.. of the models given, in order.
    void SetNames(const std::vector<std::u16string>& names) { m_names = PropsTestNames(names); }

    // The Bloated payload of a Stripped chunk; empty when the bloat failed.
    std::vector<uint8_t> Bloat(const PropsTestChunk& chunk) {
        const std::vector<uint8_t> stripped = PropsWriteStripped(chunk);
        TArray<uint8_t> out(1024);
        MsProgress progress;
        if (!PropsBloat(uint32_t(stripped.size()), stripped.data(), m_names.c_str(), &progress, &out))
            return {};
        return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
    }

    Props* Import(const std::vector<uint8_t>& bloated, bool keep = true) {
        if (bloated.empty())
            return nullptr;
        return PropsImport(m_rect, uint32_t(bloated.size()), bloated.data(), m_names.c_str(), keep);
    }

    // Bloats and imports into m_props.
    bool Load(const PropsTestChunk& chunk) {
        m_props = Import(Bloat(chunk));
        return m_props != nullptr;
    }

    // An update that sees every cell.
    void UpdateAll(const CVector3& eye, const CVector3& target) {
        PropsUpdate(m_props, eye, target, 1e9f, PropsVisGrid{});
    }

    HGrDevice m_device = nullptr;
    Props* m_props = nullptr;
    CRect m_rect = {0, 0, 6144, 6144};
    std::u16string m_names;
};
