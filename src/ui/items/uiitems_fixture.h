// The items' test fixture: the frame system on the real graphics front end
// over the recording back end, in manual turns on a fake clock, with an
// archive in the test's own folder, the icon caches, fake string texts and
// the item client's fake answering from a table of items.
#pragma once

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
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
#include "game/item/itemcli.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"
#include "ui/icons/uicomposite.h"
#include "ui/icons/uiicon.h"
#include "ui/items/gmctlitemimage.h"
#include "ui/items/uiitemimage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace uiitemstest {

// An item of the fake item client; its title is string 5000 + id and its
// body string 6000 + id (with the quantity asked for as the number), its
// name string 7000 + id.
struct FakeItem {
    ItemCliData data;
    // What getQuantity answers. buildName ignores it and encodes the quantity its caller passes,
    // so the two can be told apart in a test.
    uint32_t quantity;
};
// Counts the calls of the fake's buildName, including those for ids it does not know, so a test
// can tell whether texts were built again. TearDown sets it back to 0.
inline uint32_t s_buildCalls = 0;
// Points at the running test's m_items, because the fake's callbacks are lambdas without captures
// and cannot hold the fixture. They use it unchecked, so SetUp sets it before installing the fake
// and TearDown removes the fake before clearing it.
inline std::map<uint32_t, FakeItem>* s_items = nullptr;

inline const ItemCliFake s_itemFake = {
    .validate = [](uint32_t id) { return s_items->count(id) != 0; },
    .getName = [](uint32_t id, uint32_t, uint32_t) -> const char16_t* {
        return s_items->count(id) ? TextEncodeId(7000 + id) : nullptr;
    },
    .getQuantity = [](uint32_t id) -> uint32_t { return s_items->count(id) ? s_items->at(id).quantity : 0; },
    .getData =
        [](uint32_t id, ItemCliData* data) {
            if (!s_items->count(id))
                return false;
            *data = s_items->at(id).data;
            return true;
        },
    .buildName =
        [](uint32_t id, uint32_t, uint32_t quantity, uint32_t, const char16_t** body, const char16_t** title) {
            ++s_buildCalls;
            // An unknown id returns false and leaves both output pointers as they were.
            if (!s_items->count(id))
                return false;
            *title = TextEncodeId(5000 + id);
            *body = TextEncode(6000 + id, TEXT_PARAM_NUMBER_FIRST, quantity, 0);
            return true;
        },
    // A PvP row below 340: title string 8000 + row, body string 8500 + row
    // with the flags as the number.
    .buildPvpDescription =
        [](uint32_t row, uint32_t flags, const char16_t** body, const char16_t** title) {
            if (row >= 340)
                return false;
            *title = TextEncodeId(8000 + row);
            *body = TextEncode(8500 + row, TEXT_PARAM_NUMBER_FIRST, flags, 0);
            return true;
        },
};

// The shift makes a translated id differ from the one passed in: file 5 becomes 1005.
inline uint32_t TranslateFile(uint32_t fileId) { return fileId + 1000; }

// OnStart is a plain function and takes the device from here, so SetUp must fill it before the
// event context starts.
inline HGrDevice s_device = nullptr;
inline std::vector<std::function<void()>> s_inTurn;

inline void RunInTurn(const EventInfo*, const void*) {
    std::vector<std::function<void()>> work;
    // Swapping the queue out first means that work queued by a running function waits for the next
    // tick, and that the list being walked does not change underneath the loop.
    work.swap(s_inTurn);
    for (auto& fn : work)
        fn();
}

inline void OnStart(const EventInfo*, const void*) {
    // From here on, ticks serve the InTurn queue; work queued before the context has started just
    // waits.
    EventAddHandler(EVENT_TICK, RunInTurn, 1000);
    FrameInitialize(s_device);
}

// The frame system on the real graphics front end over the recording back
// end, in manual turns on a fake clock, with an archive in the test's own
// folder and the item client's fake.
class ItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SysUserTestReset(), 0u);
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        DownloadSetEnabled(false);
        GrRegisterAll();
        ImgRegisterAll();
        GrTestReset();
        GrTestingStartFileLayer();
        ASSERT_TRUE(DnArchiveTestingOpen());
        s_items = &m_items;
        ItemCliSetFake(&s_itemFake);
        UiCompositeCalls calls;
        calls.translateFileId = TranslateFile;
        UiSetCompositeCalls(&calls);
        m_log = std::make_unique<LogCapture>();
        // The fake clock and the manual mode are in place before the event context is created, so
        // its first turn is already under the test's control.
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        m_device = GrTestDeviceCreate();
        m_window = EventTestCreateGameWindow(1024, 768);
        s_device = m_device;
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        // The strings are the game context's.
        InTurn([this] {
            // A test can give an id its own text with SetString; other ids fall back to "text".
            m_strings = std::make_unique<CTextSourceFake>();
            m_strings->SetFallback(u"text");
            UiIconInit();
        });
        Step();
    }
    void TearDown() override {
        // m_mode is still null when an earlier ASSERT ended SetUp. There is no event context to
        // run a turn in then, so the steps below cannot be used.
        if (!m_mode)
            return;
        InTurn([this] {
            for (FrameId frame : m_frames)
                if (FrameIsValid(frame))
                    FrameDestroy(frame);
            UiIconShutdown();
            FrameShutdown();
        });
        Step();
        // The queue is shared by all tests of the program. A function left in it would run in the
        // next test with captures that no longer exist.
        s_inTurn.clear();
        TextReleaseBuffers();
        m_strings.reset();
        if (m_window && SysIsWindow(m_window))
            SysDestroyWindow(m_window);
        m_mode.reset();
        SysMsg msg;
        // Empties the message queue so that messages left from this test's window do not reach the
        // next test.
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        HandleClose(m_device);
        s_device = nullptr;
        m_clock.reset();
        m_log.reset();
        GrTestReset();
        // Checked after the frames, the icon caches and the device have been released, so what
        // still lives here is a leak; the failure text lists it.
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        DnArchiveRelease();
        DnArchiveSetFolder(u"");
        DownloadSetEnabled(true);
        UiSetCompositeCalls(nullptr);
        ItemCliSetFake(nullptr);
        PrefTestingReset();
        s_items = nullptr;
        s_buildCalls = 0;
    }
    void Step(uint32_t ms = 16) {
        // The clock moves before the turn, so the turn sees the new time. Step(0) runs a turn at
        // an unchanged time.
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
        FrameCheckInvariants();
    }
    // Only queues the function; it runs in the next Step. A lambda that captures locals by
    // reference therefore needs a Step before those locals go out of scope.
    void InTurn(std::function<void()> fn) { s_inTurn.push_back(std::move(fn)); }

    FrameId Image(uint32_t flags, uint32_t itemId, uint32_t kind = UI_ITEM_KIND_CLIENT) {
        FrameId image = 0;
        InTurn([&] {
            const GmCtlItemImageCreate create{flags, 0, itemId, kind};
            image = FrameCreate(0, 0, int32_t(100 + m_frames.size()), GmCtlItemImageProc,
                                reinterpret_cast<uintptr_t>(&create), nullptr);
            // The rectangle is set in the turn that creates the image, so no turn ends with the
            // image unplaced.
            FrameSetRect(image, {100, 100}, {45, 54});
        });
        Step();
        m_frames.push_back(image);
        return image;
    }
    void Send(FrameId image, uint32_t msgId, uintptr_t value) {
        // Captures by value, and the value itself travels in the message pointer, so the receiver
        // must read it as a number and not follow it.
        InTurn([=] { FrameSendMsg(image, msgId, reinterpret_cast<void*>(value), nullptr); });
        Step();
    }
    void SetTintPref(uint32_t on) {
        InTurn([=] { PrefSetFlag(88, on); });
        Step();
    }
    GmCtlItemImageState State(FrameId image) {
        GmCtlItemImageState state{};
        // If the control gives no state, the test is marked as failed and the caller gets the
        // zeroed struct.
        InTurn([&] { EXPECT_TRUE(GmCtlItemImageGetState(image, &state)); });
        Step(0);
        return state;
    }
    void WriteFile(uint32_t fileId) {
        HFile out = ArchiveFileOpen(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        // A failed ASSERT leaves just this helper; the calling test goes on unless it checks for
        // the failure itself.
        ASSERT_NE(out, nullptr);
        const char bytes[4] = {1, 2, 3, 4};
        FileWrite(out, bytes, sizeof(bytes));
        HandleClose(out);
    }

    // The fake reads this table on each call, so an edit shows the next time a control asks;
    // nothing tells the controls about it.
    std::map<uint32_t, FakeItem> m_items;
    std::vector<FrameId> m_frames;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<CTextSourceFake> m_strings;
    HGrDevice m_device = nullptr;
    SysHwnd m_window = nullptr;
};

}  // namespace uiitemstest
