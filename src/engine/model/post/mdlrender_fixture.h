// The fixture of the tests of what the model engine draws by itself
// (post-processing passes, impostor pictures): the device fixture's
// windowed device on the recording back end, with metrics a test sets, and
// the transform stacks and views started afresh.
#pragma once

#include "engine/gr/device/grdevice.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/gr/transform/grview.h"
#include "engine/model/inst/mdldevice_fixture.h"

class MdlRenderTest : public MdlDeviceModelTest {
protected:
    static constexpr uint32_t MODE = 2;

    void SetUp() override {
        MdlDeviceModelTest::SetUp();
        IGrTransformResetAll();
        GrDeviceGetMetric(m_gr, GR_METRIC_CAPS);   // sends the settings
    }
    // After the test's own objects are gone.
    void TearDown() override {
        // The fixture's other device outlives this one: the spare views go
        // here.
        IGrViewShutdown();
        MdlDeviceModelTest::TearDown();
        IGrTransformResetAll();
    }

    void SetMetric(uint32_t metric, uint32_t value) {
        IGrDeviceSetModeMetric(IGrDeviceGet(m_gr)->Id(), MODE, metric, value, 0);
    }
};
