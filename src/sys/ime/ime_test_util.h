// What the tests of this folder share: windows that are only handles, and a
// recorder standing where the window system connects.
#pragma once

#include "sys/ime/ime.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

inline SysHwnd TestWindow(uintptr_t n) { return reinterpret_cast<SysHwnd>(0x1000 * n); }

constexpr uint32_t WM_INPUTLANGCHANGE = 0x0051;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;
constexpr uint32_t WM_IME_CHAR = 0x0286;
constexpr uint32_t WM_IME_KEYDOWN = 0x0290;
constexpr uint32_t WM_IME_KEYUP = 0x0291;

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

// Connected for its life. A window procedure may be played by onSend (it
// runs inside the send, as the window's procedure would); otherwise, or
// when it returns false, the default procedure gets the message when
// passToDefault is set.
class ImeMessageLog {
public:
    ImeMessageLog() {
        s_log = this;
        SysImeMessageSink sink = {&SendHook, &PostHook, nullptr, nullptr};
        SysImeConnect(&sink);
    }
    ~ImeMessageLog() {
        SysImeConnect(nullptr);
        s_log = nullptr;
    }
    ImeMessageLog(const ImeMessageLog&) = delete;
    ImeMessageLog& operator=(const ImeMessageLog&) = delete;

    std::vector<ImeMessage> Take() {
        std::vector<ImeMessage> out;
        out.swap(messages);
        return out;
    }

    std::vector<ImeMessage> messages;
    std::function<bool(const ImeMessage&)> onSend;
    bool passToDefault = false;

private:
    static intptr_t SendHook(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        ImeMessage m = {window, message, wParam, lParam, false};
        s_log->messages.push_back(m);
        bool handled = s_log->onSend && s_log->onSend(m);
        intptr_t result = 0;
        if (!handled && s_log->passToDefault)
            SysImeDefWindowProc(window, message, wParam, lParam, &result);
        return result;
    }
    static bool PostHook(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        s_log->messages.push_back({window, message, wParam, lParam, true});
        return true;
    }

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
            char16_t unit = char16_t(p[0] | p[1] << 8);
            if (!unit)
                break;
            s += unit;
        }
        out->strings.push_back(s);
    }
    return true;
}
