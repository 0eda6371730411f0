// The agent views' fixture with a graphics device: the views' fixture
// with a device of the recording back end, current and in the mode the
// views draw in, and a test archive for the model files the views load.
// A test that adds its own set-up calls SetUp first and ends its TearDown
// with this one, which shuts the views and the model engine down before the
// device goes.
#pragma once

#include "engine/agentview/avview_fixture.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/model.h"
#include "testing/zv_test.h"

// The device the views' tests draw on; null where the back end refused.
inline HGrDevice AvTestDeviceOpen() {
    GrRegisterAll();
    ImgRegisterAll();
    HGrDevice gr = GrDeviceCreate(0, 0, nullptr);
    if (gr) {
        GrDeviceSetCurrent(gr);
        GrDeviceSetMode(gr, 2);
    }
    return gr;
}

// Lets the device finish its frame's work and closes it (null: nothing).
inline void AvTestDeviceClose(HGrDevice* gr) {
    if (!*gr)
        return;
    GrDeviceFlush(*gr);
    HandleClose(*gr);
    *gr = nullptr;
}

class AvDeviceFixture : public AvViewFixture {
protected:
    void SetUp() override {
        AvViewFixture::SetUp();
        ASSERT_TRUE(m_archive.IsOpen());
        m_gr = AvTestDeviceOpen();
        ASSERT_TRUE(m_gr);
    }
    void TearDown() override {
        AvShutdown();
        ModelShutdown();
        AvTestDeviceClose(&m_gr);
        AvViewFixture::TearDown();
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    HGrDevice m_gr = nullptr;
};
