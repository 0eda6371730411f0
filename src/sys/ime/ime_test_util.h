// What the tests of this folder share: windows of the window system whose
// procedure records the input-method messages, and readers of what the
// input method manager gives.
#pragma once

#include "core/endian/endian.h"
#include "sys/ime/ime.h"
#include "sys/user/user_testing.h"

#include "testing/zv_test.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct ImeMessage {
    SysHwnd window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool posted;

    bool operator==(const ImeMessage& o) const {
        return window == o.window && message == o.message && wParam == o.wParam && lParam == o.lParam &&
               posted == o.posted;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ImeMessage& m) {
    return out << (m.posted ? "post " : "send ") << m.window << " 0x" << std::hex << m.message << " " << m.wParam
               << " " << m.lParam << std::dec;
}

inline ImeMessage Sent(SysHwnd window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return {window, message, wParam, lParam, false};
}
inline ImeMessage Posted(SysHwnd window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return {window, message, wParam, lParam, true};
}

// Makes windows on the calling thread and records, for its life, the
// input-method messages they get: the sent ones as their procedure runs,
// the posted character and key messages when taken from the queue. A
// window procedure may be played by onSend (true: handled); otherwise, when
// passToDefault is set, the input method's default processing gets the
// message.
class ImeMessageLog {
public:
    ImeMessageLog() {
        s_log = this;
        static const uint16_t s_class = [] {
            SysWndClass c = {0, &Proc, 0, 0, nullptr, "ImeTestWindow"};
            return SysRegisterClass(&c);
        }();
        EXPECT_NE(s_class, 0);
    }
    ~ImeMessageLog() {
        for (SysHwnd w : m_windows)
            SysDestroyWindow(w);
        EXPECT_EQ(SysUserTestReset(), 0u);
        s_log = nullptr;
    }
    ImeMessageLog(const ImeMessageLog&) = delete;
    ImeMessageLog& operator=(const ImeMessageLog&) = delete;

    SysHwnd Window() {
        SysHwnd w = SysCreateWindowEx(0, "ImeTestWindow", u"", SYS_WS_POPUP | SYS_WS_VISIBLE, 0, 0, 640, 480,
                                      nullptr, 0, nullptr);
        EXPECT_NE(w, nullptr);
        m_windows.push_back(w);
        return w;
    }

    // Moves the keyboard focus, telling the input method as the window
    // system would.
    void Focus(SysHwnd window) {
        SysHwnd previous = SysGetFocus();
        SysSetFocus(window);
        SysImeFocusChanged(previous, SysGetFocus());
    }

    std::vector<ImeMessage> Take() {
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, SYS_WM_KEYDOWN, SYS_WM_CHAR, SYS_PM_REMOVE))
            messages.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam, true});
        std::vector<ImeMessage> out;
        out.swap(messages);
        return out;
    }

    std::vector<ImeMessage> messages;
    std::function<bool(const ImeMessage&)> onSend;
    bool passToDefault = false;

private:
    static bool Recorded(uint32_t message) {
        return message == SYS_WM_INPUTLANGCHANGE || (message >= SYS_WM_KEYDOWN && message <= SYS_WM_CHAR) ||
               (message >= SYS_WM_IME_STARTCOMPOSITION && message <= SYS_WM_IME_COMPOSITION) ||
               (message >= SYS_WM_IME_SETCONTEXT && message <= SYS_WM_IME_KEYUP);
    }

    static intptr_t Proc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (s_log && Recorded(message)) {
            ImeMessage m = {window, message, wParam, lParam, false};
            s_log->messages.push_back(m);
            if (s_log->onSend && s_log->onSend(m))
                return 0;
            intptr_t result = 0;
            if (s_log->passToDefault && SysImeDefWindowProc(window, message, wParam, lParam, &result))
                return result;
            if (message >= SYS_WM_IME_STARTCOMPOSITION)
                return 0;   // the tests leave the rest of the input-method messages alone
        }
        return SysDefWindowProc(window, message, wParam, lParam);
    }

    std::vector<SysHwnd> m_windows;
    static inline ImeMessageLog* s_log = nullptr;
};

// The composition parts as a window procedure would read them.
inline std::u16string ReadString(SysHimc context, uint32_t index) {
    int32_t bytes = SysImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0)
        return u"";
    std::u16string s(size_t(bytes) / 2, u'\0');
    int32_t got = SysImmGetCompositionStringW(context, index, s.data(), uint32_t(bytes));
    s.resize(size_t(got > 0 ? got : 0) / 2);
    return s;
}

inline std::vector<uint8_t> ReadAttributes(SysHimc context) {
    int32_t bytes = SysImmGetCompositionStringW(context, SYS_GCS_COMPATTR, nullptr, 0);
    std::vector<uint8_t> a(size_t(bytes > 0 ? bytes : 0));
    if (!a.empty())
        SysImmGetCompositionStringW(context, SYS_GCS_COMPATTR, a.data(), uint32_t(a.size()));
    return a;
}

inline std::vector<uint32_t> ReadClauses(SysHimc context) {
    int32_t bytes = SysImmGetCompositionStringW(context, SYS_GCS_COMPCLAUSE, nullptr, 0);
    std::vector<uint32_t> c(size_t(bytes > 0 ? bytes : 0) / 4);
    if (!c.empty())
        SysImmGetCompositionStringW(context, SYS_GCS_COMPCLAUSE, c.data(), uint32_t(c.size() * 4));
    return c;
}

struct ReadList {
    SysCandidateList head;
    std::vector<std::u16string> strings;
};

// Candidate list index of the context, or false when there is none.
inline bool ReadCandidates(SysHimc context, uint32_t index, ReadList* out) {
    uint32_t bytes = SysImmGetCandidateListW(context, index, nullptr, 0);
    if (bytes == 0)
        return false;
    std::vector<uint32_t> block((bytes + 3) / 4);
    SysCandidateList* list = reinterpret_cast<SysCandidateList*>(block.data());
    if (SysImmGetCandidateListW(context, index, list, bytes) != bytes)
        return false;
    out->head = *list;
    out->strings.clear();
    const uint8_t* base = reinterpret_cast<const uint8_t*>(list);
    for (uint32_t i = 0; i < list->count; ++i) {
        const uint8_t* p = base + SysCandidateOffset(list, i);
        std::u16string s;
        for (;; p += 2) {
            char16_t unit = char16_t(EndianLoad16(p));
            if (!unit)
                break;
            s += unit;
        }
        out->strings.push_back(s);
    }
    return true;
}
