// The icons' tests run the frame system on the real graphics front end
// over the recording back end, in manual turns on a fake clock, with the
// archive in a folder of the test's own (the art is looked for there and
// not found: textures stay empty, which the tests do not read). Every test
// ends with the leak check: no graphics object may be left.
#pragma once

#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "download/dnarchive.h"
#include "download/dnarchive_testing.h"
#include "download/download.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uiiconstest {

inline HGrDevice s_device = nullptr;
inline std::vector<std::function<void()>> s_inTurn;

inline void RunInTurn(const EventInfo*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_inTurn);
    for (auto& fn : work)
        fn();
}

inline void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunInTurn, 1000);
    FrameInitialize(s_device);
}

class IconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SysUserTestReset(), 0u);
        DownloadSetEnabled(false);
        GrRegisterAll();
        ImgRegisterAll();
        GrTestReset();
        GrTestingStartFileLayer();
        ASSERT_TRUE(DnArchiveTestingOpen());
        m_log = std::make_unique<LogCapture>();
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        m_device = GrTestDeviceCreate();
        m_window = EventTestCreateGameWindow(1024, 768);
        s_device = m_device;
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"text");
        Step();
    }
    void TearDown() override {
        if (!m_mode)
            return;
        BeforeShutdown();
        s_inTurn.push_back([] { FrameShutdown(); });
        Step();
        s_inTurn.clear();
        TextReleaseBuffers();
        m_strings.reset();
        if (m_window && SysIsWindow(m_window))
            SysDestroyWindow(m_window);
        m_mode.reset();
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        HandleClose(m_device);
        s_device = nullptr;
        m_clock.reset();
        m_log.reset();
        GrTestReset();
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        DnArchiveRelease();
        DnArchiveSetFolder(u"");
        DownloadSetEnabled(true);
    }
    // What the test made that lives past its frames.
    virtual void BeforeShutdown() {}

    void Step(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
        FrameCheckInvariants();
    }

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<CTextSourceFake> m_strings;
    HGrDevice m_device = nullptr;
    SysHwnd m_window = nullptr;
};

}  // namespace uiiconstest
