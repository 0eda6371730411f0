// The environment's test fixture: a device of the recording graphics back
// end, a map rectangle and helpers to load written chunks.
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/env/env.h"
#include "engine/map/env/envwrite_testing.h"
#include "engine/map/water/water.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

// Each test starts and ends with the recording device and the process-wide environment and water
// state reset, so no haze scale or clock leaks into the next. A test that wants water sets m_water
// before it loads, because the environment takes the pointer then.
class EnvFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ImgRegisterAll();
        GrTestReset();
        m_device = GrTestDeviceCreate();
        EnvResetProcessState();
        WaterResetProcessState();
    }
    // The environment goes before the water it points to. The light count is read after that and
    // before GrTestReset, so it shows whether the environment gave its lights back.
    void TearDown() override {
        EnvDestroy(m_env);
        m_env = nullptr;
        WaterDestroy(m_water);
        m_water = nullptr;
        EXPECT_EQ(GrTestLiveCount(GR_TEST_LIGHT), 0u);
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        GrTestReset();
        EnvResetProcessState();
        WaterResetProcessState();
    }

    // The caller owns the result, which is null for a chunk the import refuses.
    MapEnvironment* Load(const EnvWriteChunkSpec& spec) {
        const std::vector<uint8_t> bytes = EnvWriteChunk(spec);
        return EnvLoad(uint32_t(bytes.size()), bytes.data(), m_names.c_str(), m_rect, nullptr, m_water);
    }
    // Loads into m_env (which the fixture destroys).
    void Use(const EnvWriteChunkSpec& spec) {
        m_env = Load(spec);
        ASSERT_TRUE(m_env);
    }
    // The view direction has unit length: 0.36 + 0.64 = 1.
    void Update(float x, float y, float elapsed = 1 / 30.0f) {
        EnvUpdate(m_env, elapsed, {x, y, 0}, {0.6f, 0.8f, 0});
    }

    HGrDevice m_device = nullptr;
    MapEnvironment* m_env = nullptr;
    MapWater* m_water = nullptr;
    CRect m_rect = {0, 0, 12288, 12288};
    std::u16string m_names = EnvWriteNames({u"a.tex", u"b.tex", u"c.tex", u"d.tex"});
};
