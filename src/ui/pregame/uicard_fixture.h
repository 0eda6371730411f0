// The card screens' tests: the frame system on the real graphics front end
// over the recording back end, in manual turns on a fake clock, a host
// frame that keeps what its children tell it, and the sounds the carousel
// plays.
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"
#include "ui/pregame/uicardselect.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uicardtest {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;

inline HGrDevice s_device = nullptr;
inline std::vector<std::function<void()>> s_inTurn;

struct Heard {
    int32_t child;
    uint32_t notifyId;
    uint32_t a, b;   // the record's two words (or the param and 0)
};
inline std::vector<Heard> s_heard;
inline std::vector<uint32_t> s_sounds;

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

inline void HearSound(uint32_t fileId) { s_sounds.push_back(fileId); }

// How the host reads its children's records: the carousel's two words,
// the selector's {name, activate, index}, or values.
enum class HostReads { CARDS, SELECTOR, VALUES };
inline HostReads s_hostReads = HostReads::CARDS;
inline std::vector<std::u16string> s_heardNames;

struct SelectorRecord {
    const char16_t* name;
    uint32_t activate;
    uint32_t index;
};

inline int32_t HostProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->notifyId < FRAME_NOTIFY_EX)
            return 0;
        Heard heard{notify->childCode, notify->notifyId, uint32_t(notify->param), 0};
        const bool record = notify->notifyId == CARD_SELECT_NOTIFY_HOVER || notify->notifyId == CARD_SELECT_NOTIFY_CHOSEN;
        if (record && notify->param && s_hostReads == HostReads::CARDS) {
            const auto* words = reinterpret_cast<const uint32_t*>(notify->param);
            heard.a = words[0];
            heard.b = words[1];
        } else if (record && notify->param && s_hostReads == HostReads::SELECTOR) {
            const auto* chosen = reinterpret_cast<const SelectorRecord*>(notify->param);
            heard.a = chosen->activate;
            heard.b = chosen->index;
            s_heardNames.push_back(chosen->name ? std::u16string(chosen->name) : u"(none)");
        }
        s_heard.push_back(heard);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT || hdr->msgId == FRAME_MSG_PAINT_LAYERS)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

class UiCardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SysUserTestReset(), 0u) << "windows left by an earlier test";
        GrRegisterAll();
        ImgRegisterAll();
        GrTestReset();
        if (m_caps != KEEP_CAPS)
            GrTestSetCaps(m_caps);
        GrTestingStartFileLayer();
        // The art is looked for in an archive of the test's own (and not found).
        m_archive = std::make_unique<CMdlTestArchive>(ZvTestTempDir());
        ASSERT_TRUE(m_archive->IsOpen()) << m_archive->Error();
        s_heard.clear();
        s_heardNames.clear();
        s_hostReads = HostReads::CARDS;
        s_sounds.clear();
        CardSelectSetSoundProc(HearSound);
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        m_device = GrTestDeviceCreate();
        m_window = EventTestCreateGameWindow(int32_t(SCREEN_W), int32_t(SCREEN_H));
        s_device = m_device;
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Card");
        s_inTurn.push_back([this] {
            m_turnStrings = std::make_unique<CTextSourceFake>();
            m_turnStrings->SetFallback(u"Card");
        });
        // The screens draw on the current device, as the program's one device is.
        s_inTurn.push_back([this] { GrDeviceSetCurrent(m_device); });
        s_inTurn.push_back([this] { m_host = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, HostProc, 0, u"Host"); });
        Step();
    }
    void TearDown() override {
        s_inTurn.push_back([this] {
            if (m_host)
                FrameDestroy(m_host);
        });
        Step();
        s_inTurn.push_back([this] {
            m_turnStrings.reset();
            FrameShutdown();
        });
        Step();
        TextReleaseBuffers();
        m_strings.reset();
        s_inTurn.clear();
        if (m_window && SysIsWindow(m_window))
            SysDestroyWindow(m_window);
        m_mode.reset();
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        HandleClose(m_device);
        s_device = nullptr;
        m_clock.reset();
        CardSelectSetSoundProc(nullptr);
        GrTestReset();
        m_archive.reset();
    }
    void Step(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
        FrameCheckInvariants();
    }
    void Do(std::function<void()> fn, uint32_t ms = 16) {
        s_inTurn.push_back(std::move(fn));
        Step(ms);
    }
    // The OS's input: a carousel key (28 to 31, the arrow keys) pressed and
    // released; a click at a point of the screen, -1..1 each way, y up.
    void PressKey(uint32_t key) {
        static constexpr uint32_t VK[4] = {SYS_VK_DOWN, SYS_VK_LEFT, SYS_VK_RIGHT, SYS_VK_UP};
        const uint32_t vk = VK[(key - 28) & 3];
        SysUserOsKey(vk, true);
        Step();
        SysUserOsKey(vk, false);
        Step();
    }
    void MouseTo(float x, float y) {
        SysPoint point{int32_t((x + 1) * 0.5f * SCREEN_W), int32_t((1 - y) * 0.5f * SCREEN_H)};
        SysClientToScreen(m_window, &point);
        SysUserOsMouseMove(point.x, point.y);
        Step();
    }
    void ClickAt(float x, float y, bool doubleClick = false) {
        MouseTo(x, y);
        for (int i = 0; i < (doubleClick ? 2 : 1); ++i) {
            SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, true);
            Step();
            SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, false);
            Step();
        }
    }
    // Where no card stands: above the middle of the screen.
    void MouseAway() { MouseTo(0.0f, 0.95f); }
    void Settle(uint32_t turns = 150) {
        for (uint32_t i = 0; i < turns; ++i)
            Step();
    }
    std::vector<Heard> HeardOf(uint32_t notifyId) const {
        std::vector<Heard> out;
        for (const Heard& h : s_heard)
            if (h.notifyId == notifyId)
                out.push_back(h);
        return out;
    }

    static constexpr uint32_t KEEP_CAPS = ~0u;
    uint32_t m_caps = KEEP_CAPS;   // the device's capability flags, set before it is made
    std::unique_ptr<CMdlTestArchive> m_archive;
    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_turnStrings;
    HGrDevice m_device = nullptr;
    SysHwnd m_window = nullptr;
    FrameId m_host = 0;
    uint32_t m_mouse = 0;
};

}  // namespace uicardtest
