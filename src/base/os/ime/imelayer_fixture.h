// A game window whose procedure hands every message to the input-method
// layer, as the OS input queue does (filter first, then translation into
// records), and an input method played by the fake; shared by the layer's
// session tests.
#pragma once

#include "base/os/ime/imelayer.h"

#include "base/rtl/mem/mem.h"
#include "sys/ime/ime_testing.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace imetest {

// The low word is the language that ImeLangFromLayout reads: 0x0804 splits into primary 0x04 and
// sublanguage 2, simplified Chinese, while 0x0404 has sublanguage 1, traditional.
constexpr SysHkl JAPANESE = 0xE0010411;
constexpr SysHkl KOREAN = 0xE0010412;
constexpr SysHkl SIMPLIFIED = 0xE00E0804;
constexpr SysHkl TRADITIONAL = 0xE0080404;

// One input record with its block copied out, so that a test can keep it after Decode has freed
// the block. head holds the block's leading words, eight or four by type; it stays empty when the
// record has no block.
struct Out {
    uint32_t type;
    uint32_t code;
    uint32_t extra;
    std::vector<uint32_t> head;
    std::u16string text;
    std::vector<uint32_t> tail;   // clause words
};

// Filtered window messages and the layer's posted program messages share this one queue, so Drain
// sees them in the order they arose.
inline std::vector<ImeMsgRecord> s_queue;

inline void Enqueue(const ImeMsgRecord* record) { s_queue.push_back(*record); }

inline intptr_t Proc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    ImeMsgRecord record = {window, message, uint32_t(wParam), uint32_t(lParam), 0};
    const uint32_t handled = ImeFilterMessage(&record);
    // Queued only after the filter has run, because the filter gets the record by pointer and may
    // change it. A handled message is queued as well; it only skips the default processing below.
    s_queue.push_back(record);
    if (handled)
        return 0;
    intptr_t result = 0;
    if (SysImeDefWindowProc(window, message, wParam, lParam, &result))
        return result;
    return SysDefWindowProc(window, message, wParam, lParam);
}

// Takes over the block in data and frees it, so a record can be decoded only once.
inline Out Decode(const ImeInputRecord& r) {
    Out out{r.type, r.code, r.extra, {}, {}, {}};
    auto* block = reinterpret_cast<uint32_t*>(r.data);
    if (!block)
        return out;
    if (r.type == IME_INPUT_COMPOSITION) {
        out.head.assign(block, block + 8);
        // The byte count includes the terminator, which is dropped here: "axyzb" is 12 bytes, so
        // 12 / 2 - 1 = 5 units. Candidate and reading texts below keep their terminators, since
        // those separate the strings.
        out.text.assign(reinterpret_cast<const char16_t*>(block + 8), block[6] / 2 - 1);
        const auto* clauses = reinterpret_cast<const uint8_t*>(block + 8) + block[6];
        out.tail.resize(block[7] / 4);
        if (block[7])
            std::memcpy(out.tail.data(), clauses, block[7]);
    } else if (r.type == IME_INPUT_CANDIDATES_OPEN || r.type == IME_INPUT_CANDIDATES_CHANGE) {
        out.head.assign(block, block + 8);
        out.text.assign(reinterpret_cast<const char16_t*>(block + 8), block[7] / 2);
    } else if (r.type == IME_INPUT_READING) {
        out.head.assign(block, block + 4);
        out.text.assign(reinterpret_cast<const char16_t*>(block + 4), block[3] / 2);
    }
    MemFree(block);
    return out;
}

class ImeLayerSession : public ::testing::Test {
protected:
    void SetUp() override {
        // A static, so the window class is registered once per process however many tests run
        // SetUp.
        static const uint16_t s_class = [] {
            SysWndClass c = {0, &Proc, 0, 0, nullptr, "ImeLayerTestWindow"};
            return SysRegisterClass(&c);
        }();
        ASSERT_NE(s_class, 0);
        s_queue.clear();
        ImeSetPoster(Enqueue);
    }
    void TearDown() override {
        if (window) {
            ImeShutdown(window);
            SysDestroyWindow(window);
        }
        // Shutting down and destroying the window can queue further messages, so the queue is
        // emptied after both; this also frees the blocks they carry. The poster goes only then.
        Drain();
        ImeSetPoster(nullptr);
        ime.reset();
        EXPECT_EQ(SysUserTestReset(), 0u);
    }

    // The layer started, the game window made, attached, focused and
    // enabled, as the game starts.
    void OpenWindow() {
        ImeInit();
        window = SysCreateWindowEx(0, "ImeLayerTestWindow", u"", SYS_WS_POPUP | SYS_WS_VISIBLE, 0, 0, 640, 480,
                                   nullptr, 0, nullptr);
        ASSERT_NE(window, nullptr);
        ImeAttachWindow(window);
        SysSetFocus(window);
        SysImeFocusChanged(nullptr, window);
        ImeEnable(window);
    }

    void Start(SysHkl layout, const char* file) {
        SysFakeLayout l;
        l.layout = layout;
        l.fileName = file;
        Start(l);
    }

    // The layout is installed before the layer starts and activated once the window has focus, so
    // the activation reaches the layer as messages. The tests thus begin with an open input method
    // in native mode and status records waiting in the queue.
    void Start(const SysFakeLayout& l) {
        const SysHkl layout = l.layout;
        ime = std::make_unique<SysFakeInputMethod>();
        ASSERT_TRUE(ime->InstallLayout(l));
        OpenWindow();
        SysImeActivateKeyboardLayout(layout, 0);
        ime->SetOpen(true);
        ime->SetConversion(SYS_IME_CMODE_NATIVE);
    }

    // Everything queued so far as the records the controls would get.
    std::vector<Out> Drain() {
        std::vector<Out> out;
        // The size is read again on each round and the message is copied, because a translation
        // that posts appends to this same vector and may move its storage.
        for (size_t i = 0; i < s_queue.size(); ++i) {
            const ImeMsgRecord m = s_queue[i];
            ImeInputRecord r = {};
            uint32_t got = 0;
            // The range runs from 0x8004 to 0x800A. IME_MSG_READING and IME_MSG_POSTED_CHAR lie
            // below it and go through ImeTranslateMessage.
            if (m.message >= IME_MSG_RECORD && m.message <= IME_MSG_READING_CLOSE)
                got = ImeTranslateProgramMessage(&m, &r);
            else
                got = ImeTranslateMessage(&m, &r);
            // A produced record passes its block to Decode; when there is none, the message still
            // owns its block and it is freed here.
            if (got)
                out.push_back(Decode(r));
            else if (m.data)
                MemFree(reinterpret_cast<void*>(m.data));
        }
        s_queue.clear();
        return out;
    }

    // Empties the whole queue: records of other types are dropped, and a second call sees only
    // what came later.
    std::vector<Out> OfType(uint32_t type) {
        std::vector<Out> all = Drain(), out;
        for (auto& o : all)
            if (o.type == type)
                out.push_back(o);
        return out;
    }

    std::unique_ptr<SysFakeInputMethod> ime;
    SysHwnd window = nullptr;
};

}  // namespace imetest
