// What the framework engine's tests share: the program messages the engine
// posts, read back from their blocks, and a game window with the engine
// started on it while the fake plays a text input processor.
#pragma once

#include "base/os/ime/imelayer.h"
#include "base/os/ime/imetsf.h"
#include "base/os/ime/imetsf_internal.h"
#include "base/rtl/mem/mem.h"
#include "sys/ime/ime_testing.h"
#include "sys/user/user_testing.h"
#include "sys/ime/tsf_test_object.h"
#include "testing/zv_test.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A program message as the edit controls would read it.
struct TsfPosted {
    uint32_t message = 0;
    ImeInputRecord record = {};       // 0x8004
    std::vector<uint32_t> head;       // the block's words before its text
    std::u16string text;              // composition text; reading characters
    std::vector<uint32_t> clauses;    // composition clauses, three words each
    std::vector<std::u16string> strings;   // candidates
};

// One queue serves every file that includes this header, since a static inside an inline function
// is a single object. The records keep their block pointers here until TsfDecode frees the blocks.
inline std::vector<ImeMsgRecord>& TsfQueue() {
    static std::vector<ImeMsgRecord> queue;
    return queue;
}

// Installed with ImeSetPoster in place of the real poster. It copies the record but not the block
// behind its data, so each captured record must be decoded exactly once.
inline void TsfCapture(const ImeMsgRecord* record) { TsfQueue().push_back(*record); }

// Copies a block out into plain fields, checks that its byte counts agree with its contents, then
// frees it. The pointer in m dangles afterwards, so the same record must not be decoded again.
inline TsfPosted TsfDecode(const ImeMsgRecord& m) {
    TsfPosted p;
    p.message = m.message;
    auto* block = reinterpret_cast<uint32_t*>(m.data);
    // Messages such as the closing ones may come without a block; only the message number is
    // filled in then.
    if (!block)
        return p;
    switch (m.message) {
    case IME_MSG_RECORD:
        std::memcpy(&p.record, block, sizeof(p.record));
        break;
    case IME_MSG_COMPOSITION: {
        p.head.assign(block, block + 8);
        const auto* text = reinterpret_cast<const char16_t*>(block + 8);
        // Word 6 is the text's size in bytes with its final 0. For "abにほんごcd" that is 18, and 18 /
        // 2 - 1 gives 8 units.
        p.text.assign(text, block[6] / 2 - 1);
        EXPECT_EQ(text[block[6] / 2 - 1], 0) << "the text ends in 0";
        p.clauses.resize(block[7] / 4);
        // The clauses follow the text directly with no padding, so they can start off a four-byte
        // boundary, as after 18 bytes of text. That is why they are copied bytewise instead of
        // read through a uint32_t pointer.
        if (block[7])
            std::memcpy(p.clauses.data(), reinterpret_cast<const uint8_t*>(block + 8) + block[6], block[7]);
        // Word 5 counts the clauses and each takes 12 bytes: two clauses make word 7 equal 24.
        EXPECT_EQ(block[7], 12 * block[5]);
        break;
    }
    case IME_MSG_CANDIDATES_CHANGE:
    case IME_MSG_CANDIDATES_OPEN: {
        p.head.assign(block, block + 8);
        const auto* s = reinterpret_cast<const char16_t*>(block + 8);
        uint32_t at = 0;
        // Word 6 is the number of strings in the block, which is only the shown page and not the
        // whole list. They lie one after another, each ended by 0: "wK" and "wL" take 6 units, so
        // word 7 must be 12.
        for (uint32_t i = 0; i < block[6]; ++i) {
            p.strings.emplace_back(s + at);
            at += uint32_t(p.strings.back().size()) + 1;
        }
        EXPECT_EQ(block[7], 2 * at);
        break;
    }
    case IME_MSG_READING_OPEN: {
        p.head.assign(block, block + 4);
        const auto* s = reinterpret_cast<const char16_t*>(block + 4);
        // Each reading character takes two units, itself and a 0, hence the step of two and 4
        // bytes a character: "zhong" gives 5 in word 1 and 20 in word 3.
        for (uint32_t i = 0; i < block[1]; ++i) {
            p.text.push_back(s[2 * i]);
            EXPECT_EQ(s[2 * i + 1], 0);
        }
        EXPECT_EQ(block[3], 4 * block[1]);
        break;
    }
    default:
        break;
    }
    MemFree(block);
    return p;
}

// Everything posted since the last call, blocks freed.
inline std::vector<TsfPosted> TsfTake() {
    std::vector<TsfPosted> out;
    for (const ImeMsgRecord& m : TsfQueue())
        out.push_back(TsfDecode(m));
    TsfQueue().clear();
    return out;
}

// Empties the whole queue, not just the messages asked for: the others are decoded, freed and
// dropped. To check the order of different messages, take everything and use TsfMessages.
inline std::vector<TsfPosted> TsfTake(uint32_t message) {
    std::vector<TsfPosted> out;
    for (TsfPosted& p : TsfTake())
        if (p.message == message)
            out.push_back(std::move(p));
    return out;
}

inline std::vector<uint32_t> TsfMessages(const std::vector<TsfPosted>& posted) {
    std::vector<uint32_t> out;
    for (const TsfPosted& p : posted)
        out.push_back(p.message);
    return out;
}

template <class First, class... Rest>
using TsfTestObject = SysTfTestObject<First, Rest...>;

inline bool TsfIs(const SysGuid& a, const SysGuid& b) { return SysIsEqualGuid(a, b); }

constexpr SysGuid TSF_TEST_PROFILE = {0x6E7C1D36, 0x6A7F, 0x4D0C, {0x91, 0x2F, 0x58, 0x21, 0x0B, 0x6A, 0x33, 0x90}};
// Candidate lists shown under this profile carry 0 in the third head word, where those under
// TSF_TEST_PROFILE carry 1.
constexpr SysGuid TSF_TEST_PROFILE_NO_LAYOUT_FLAG = {
    0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};
constexpr SysGuid TSF_TEST_ELEMENT = {0x5C0EB2A7, 0x0C69, 0x4A32, {0x8B, 0x3D, 0x11, 0x7E, 0x6E, 0x30, 0x55, 0x21}};
// With this element a Simplified Chinese list (0x0804) reports vertical 0; for 0x0404 the flag
// stays 1.
constexpr SysGuid TSF_TEST_ELEMENT_HORIZONTAL = {
    0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};

inline SysHwnd TsfTestWindow() {
    // The class is registered on the first call only, so later tests can open further windows of
    // it.
    static const uint16_t s_class = [] {
        SysWndClass c = {0, &SysDefWindowProc, 0, 0, nullptr, "ImeTsfTestWindow"};
        return SysRegisterClass(&c);
    }();
    EXPECT_NE(s_class, 0);
    return SysCreateWindowEx(0, "ImeTsfTestWindow", u"", SYS_WS_POPUP | SYS_WS_VISIBLE, 100, 50, 640, 480, nullptr, 0,
                             nullptr);
}

// The engine started and attached to a game window, an edit control
// focused, with nothing posted yet.
class ImeTsfSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        TsfQueue().clear();
        // The poster goes in before the engine starts, so whatever the start, attach and enable
        // post lands in the queue.
        ImeSetPoster(TsfCapture);
        ime = std::make_unique<SysFakeInputMethod>();
        // Must come before ImeTsfStart, which fails while the fake has no framework to offer.
        ime->SetTsfAvailable(true);
        window = TsfTestWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ImeTsfStart());
        ImeTsfAttach(window);
        ImeTsfEnable();
        // Enabling posts a status record; it is dropped so that a test sees only what it causes
        // itself.
        TsfTake();
    }

    void TearDown() override {
        ImeTsfStop();
        // The queue is read whole, so records a test left untaken fail here too. A test must take
        // what it posted before it ends.
        EXPECT_TRUE(TsfTake().empty()) << "posted during the stop";
        // Both counts are read while the fake still exists: references the engine kept to the
        // fake's objects, then the engine's own objects.
        EXPECT_EQ(ime->TsfLiveObjects(), 0);
        EXPECT_EQ(ImeTsfLiveObjects(), 0);
        ImeSetPoster(nullptr);
        ime.reset();
        SysDestroyWindow(window);
        EXPECT_EQ(SysUserTestReset(), 0u);
    }

    // An input processor of the language, open, the control holding text
    // with the caret at caret.
    void Start(uint16_t langId, const char16_t* text = u"abcd", uint32_t caret = 2,
               const SysGuid& profile = TSF_TEST_PROFILE) {
        ASSERT_TRUE(ime->TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, langId, profile,
                                            SysHkl(0xE0010000u | langId)));
        // An unset compartment counts as closed, so the open state has to be written explicitly.
        ime->TsfSetCompartment(SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, 1);
        ime->TsfSetCompartment(SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE, SYS_IME_CMODE_NATIVE);
        const std::u16string t = text;
        // The length passed includes the final 0: "abcd" is given as 5.
        ImeTsfSetText(t.c_str(), uint32_t(t.size() + 1));
        ImeTsfSetSelection(caret, caret, caret);
        TsfTake();
    }

    std::unique_ptr<SysFakeInputMethod> ime;
    SysHwnd window = nullptr;
};
