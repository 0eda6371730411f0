/*
 * Runs the installed hooks end to end: one test posts program messages by hand, the other drives a
 * fake input method and checks what the queue gives back. The queue's state and the hook table are
 * shared by the whole process, so each test resets and installs at its start and undoes both at
 * its end.
 */
#include "engine/event/imeglue.h"

#include "base/os/ime/imelayer.h"
#include "base/rtl/mem/mem.h"
#include "engine/event/osinput.h"
#include "engine/event/osinput_internal.h"
#include "sys/ime/ime_testing.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

TEST(ImeGlue, TheLayersProgramMessagesComeBackAsRecords) {
    OsInputResetState();
    ImeInstall();
    OsMessageRecord close = {nullptr, 0x8008, 0, 0, 0};
    OsInputPostRecord(&close);
    auto* inner = static_cast<OsInputRecord*>(MEM_ALLOC(sizeof(OsInputRecord)));
    *inner = {OS_INPUT_IME_SELECTION, 4, 0, 2, 6, 0};
    // The block travels in the message's data, and its values are expected back in the record's
    // own fields: 4 in x, 2 in code and 6 in extra.
    OsMessageRecord selection = {nullptr, 0x8004, 0, 0, uintptr_t(inner)};
    OsInputPostRecord(&selection);

    OsInputRecord record;
    ASSERT_EQ(OsInputGetRecord(&record), 1u);
    EXPECT_EQ(record.type, uint32_t(OS_INPUT_IME_CANDIDATES_CLOSE));
    ASSERT_EQ(OsInputGetRecord(&record), 1u);
    EXPECT_EQ(record.type, uint32_t(OS_INPUT_IME_SELECTION));
    EXPECT_EQ(record.x, 4);
    EXPECT_EQ(record.code, 2u);
    EXPECT_EQ(record.extra, 6u);
    // Each message gave exactly one record, so nothing may be left.
    EXPECT_EQ(OsInputGetRecord(&record), 0u);
    ImeUninstall();
    OsInputResetState();
}

// Everything the queue gives now, blocks freed.
std::vector<OsInputRecord> TakeRecords() {
    std::vector<OsInputRecord> out;
    OsInputRecord record;
    while (OsInputGetRecord(&record)) {
        out.push_back(record);
        MemFree(reinterpret_cast<void*>(record.data));
        // The block is freed by now, so the pointer is replaced by 1 or 0, which tells only
        // whether there was a block. Has compares against that value.
        out.back().data = record.data != 0;
    }
    return out;
}

bool Has(const std::vector<OsInputRecord>& records, uint32_t type, bool block) {
    for (const OsInputRecord& r : records)
        if (r.type == type && r.data == uintptr_t(block))
            return true;
    return false;
}

// A framework session in full screen: every record the edit controls get
// arrives through the queue as the program messages' records.
TEST(ImeGlue, AFrameworkSessionReachesTheQueue) {
    OsInputResetState();
    ImeInstall();
    {
        // The inner scope destroys the fake before SysUserTestReset runs below.
        SysFakeInputMethod ime;
        ime.SetTsfAvailable(true);
        ImeInit();
        // The static initialiser registers the window class once per process, even when the test
        // is repeated.
        static const uint16_t s_class = [] {
            SysWndClass c = {0, &SysDefWindowProc, 0, 0, nullptr, "ImeGlueWindow"};
            return SysRegisterClass(&c);
        }();
        ASSERT_NE(s_class, 0);
        SysHwnd window = SysCreateWindowEx(0, "ImeGlueWindow", u"", SYS_WS_POPUP | SYS_WS_VISIBLE, 0, 0, 640, 480,
                                           nullptr, 0, nullptr);
        ImeAttachWindow(window);
        ImeSetFullscreen(true);
        ImeEnable(window);
        ASSERT_TRUE(ime.TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0804,
                                           {0x12, 0x34, 0x56, {1, 1, 1, 1, 1, 1, 1, 1}}, 0x08040804));
        ime.TsfSetCompartment(SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, 1);
        // Emptying the queue here keeps the records of the activation apart from those of the
        // composition checked later.
        std::vector<OsInputRecord> records = TakeRecords();
        bool status = false;
        // Has compares only the type and the block, so the status fields need their own loop.
        for (const OsInputRecord& r : records)
            status = status || (r.type == OS_INPUT_IME_STATUS && r.x == 1 && r.code == 1 && r.extra == 3);
        EXPECT_TRUE(status);

        const std::u16string text = u"x";
        // The count of 2 takes in the terminator after the single x.
        ImeSetText(text.c_str(), 2);
        ImeSetSelection(1, 1, 1);
        ASSERT_TRUE(ime.TsfShowReading(u"ni", -1, false));
        ASSERT_TRUE(ime.TsfCompose(u"你"));
        const char16_t* strings[] = {u"你", u"尼"};
        const SysGuid element = {0x77, 0x1, 0x2, {0, 0, 0, 0, 0, 0, 0, 2}};
        ASSERT_TRUE(ime.TsfShowCandidates(strings, 2, 0, 9, element));
        ASSERT_TRUE(ime.TsfShowCandidates(strings, 2, 1, 9, element));
        ASSERT_TRUE(ime.TsfEndCandidates());
        ASSERT_TRUE(ime.TsfEndReading());
        ASSERT_TRUE(ime.TsfCommit());
        records = TakeRecords();
        EXPECT_TRUE(Has(records, OS_INPUT_IME_READING, true));
        EXPECT_TRUE(Has(records, OS_INPUT_IME_COMPOSITION, true));
        EXPECT_TRUE(Has(records, OS_INPUT_IME_CANDIDATES_CHANGE, true));   // the list's first record
        EXPECT_TRUE(Has(records, OS_INPUT_IME_CANDIDATES_OPEN, true));     // and the next
        EXPECT_TRUE(Has(records, OS_INPUT_IME_CANDIDATES_CLOSE, false));
        EXPECT_TRUE(Has(records, OS_INPUT_IME_READING_CLOSE, false));
        ImeShutdown(window);
        SysDestroyWindow(window);
        // Drains whatever the shutdown and the window's destruction queued, so that attached
        // blocks are freed before the queue is reset.
        TakeRecords();
    }
    EXPECT_EQ(SysUserTestReset(), 0u);
    ImeUninstall();
    OsInputResetState();
}

}  // namespace
