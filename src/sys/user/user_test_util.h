// Shared by the tests of sys/user: a window class that records what its
// windows receive, and a fixture that starts every test from a clean state.
#pragma once

#include "sys/kernel/lasterror.h"
#include "sys/user/dialog.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "sys/user/user_testing.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace usertest {

struct Rec {
    SysHwnd window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// One recorder serves any number of windows; each window finds it through
// its user data, set from the creation parameter.
class Recorder {
public:
    using Handler = std::function<std::optional<intptr_t>(SysHwnd, uint32_t, uintptr_t, intptr_t)>;

    void SetHandler(Handler handler) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_handler = std::move(handler);
    }

    intptr_t Receive(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        Handler handler;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_log.push_back({window, message, wParam, lParam});
            handler = m_handler;
        }
        if (handler)
            if (std::optional<intptr_t> result = handler(window, message, wParam, lParam))
                return *result;
        return SysDefWindowProc(window, message, wParam, lParam);
    }

    std::vector<Rec> Log() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_log;
    }

    // The message numbers received, only those listed (all when none is).
    std::vector<uint32_t> Messages(std::initializer_list<uint32_t> only = {}) const {
        std::vector<uint32_t> out;
        for (const Rec& r : Log())
            if (only.size() == 0 || std::find(only.begin(), only.end(), r.message) != only.end())
                out.push_back(r.message);
        return out;
    }

    std::vector<Rec> Of(uint32_t message) const {
        std::vector<Rec> out;
        for (const Rec& r : Log())
            if (r.message == message)
                out.push_back(r);
        return out;
    }

    void Clear() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_log.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<Rec> m_log;
    Handler m_handler;
};

inline intptr_t RecordingProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == SYS_WM_NCCREATE) {
        auto* create = reinterpret_cast<SysCreateStruct*>(lParam);
        SysSetWindowLongPtr(window, SYS_GWLP_USERDATA, reinterpret_cast<intptr_t>(create->createParams));
    }
    auto* recorder = reinterpret_cast<Recorder*>(SysGetWindowLongPtr(window, SYS_GWLP_USERDATA));
    return recorder ? recorder->Receive(window, message, wParam, lParam)
                    : SysDefWindowProc(window, message, wParam, lParam);
}

// Two recording classes: with and without double clicks.
inline void RegisterRecordingClasses() {
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    SysWndClass plain{0, RecordingProc, 0, SysLoadCursor(SYS_IDC_ARROW), nullptr, "Recording"};
    SysRegisterClass(&plain);
    SysWndClass clicks{SYS_CS_DBLCLKS, RecordingProc, 0, 0, nullptr, "RecordingDbl"};
    SysRegisterClass(&clicks);
}

inline SysHwnd MakeWindow(Recorder* recorder, uint32_t style = SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE,
                          SysRect rect = {100, 100, 500, 400}, SysHwnd parent = nullptr, uintptr_t id = 0,
                          const char* className = "Recording", uint32_t exStyle = 0) {
    RegisterRecordingClasses();
    return SysCreateWindowEx(exStyle, className, u"test", style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent, id, recorder);
}

// Takes every waiting message of the calling thread through the usual loop.
inline int Pump() {
    int count = 0;
    SysMsg msg;
    while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        SysTranslateMessage(&msg);
        SysDispatchMessage(&msg);
        ++count;
    }
    return count;
}

// Real-time polling for other threads; generous for sanitizer builds.
template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shown windows are published: into a scratch folder, not the user's.
        m_windowFolder = ZvTestTempDir() + "/windows";
        SysUserSetWindowFolder(m_windowFolder.c_str());
        EXPECT_EQ(SysUserTestReset(), 0u) << "windows left by an earlier test";
    }
    void TearDown() override {
        Pump();
        EXPECT_EQ(SysUserTestReset(), 0u) << "windows left by this test";
    }
    std::string m_windowFolder;
};

}  // namespace usertest
