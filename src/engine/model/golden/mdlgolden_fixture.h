// The fixture of the model engine's golden images: the back end's golden
// fixture with a hidden device of the front end's open at the highest
// shader quality, whose first frame has published the back end's
// capabilities (render targets among them).
#pragma once

#include "engine/gr/dx9/dx9golden_fixture.h"
#include "engine/gr/device/grdevice.h"

class MdlGoldenSceneTest : public Dx9GoldenSceneTest {
protected:
    void SetUp() override {
        Dx9GoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GrDeviceSetModeMetric(m_gr, MODE_HIDDEN, GR_METRIC_SHADER_QUALITY, 3);
        const uint32_t black = 0xFF000000;
        GrDeviceClear(m_gr, 3, &black);
        GrDeviceEndFrame(m_gr);
    }
};
