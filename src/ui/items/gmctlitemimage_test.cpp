// The item image control on the frame system: what each state draws (cells,
// layers, tint, key glyph, count digits for counts up to past four digits),
// the three kinds of id, the stack override, and the thumbnail that covers
// an icon until the item's file is in the archive and then fades in.
#include "ui/items/gmctlitemimage.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "download/dnarchive.h"
#include "download/download.h"
#include "base/rtl/log/log_testing.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"
#include "game/const/item.h"
#include "game/item/itemcli.h"
#include "game/item/itemui.h"
#include "ui/icons/uicomposite.h"
#include "ui/icons/uiicon.h"
#include "ui/items/uiitemimage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

struct FakeItem {
    ItemCliData data;
    uint32_t quantity;
};
std::map<uint32_t, FakeItem>* s_items = nullptr;

const ItemCliFake s_itemFake = {
    .validate = [](uint32_t id) { return s_items->count(id) != 0; },
    .getQuantity = [](uint32_t id) -> uint32_t { return s_items->count(id) ? s_items->at(id).quantity : 0; },
    .getData =
        [](uint32_t id, ItemCliData* data) {
            if (!s_items->count(id))
                return false;
            *data = s_items->at(id).data;
            return true;
        },
};

uint32_t TranslateFile(uint32_t fileId) { return fileId + 1000; }

HGrDevice s_device = nullptr;
std::vector<std::function<void()>> s_inTurn;

void RunInTurn(const EventInfo*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_inTurn);
    for (auto& fn : work)
        fn();
}

void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunInTurn, 1000);
    FrameInitialize(s_device);
}

// The frame system on the real graphics front end over the recording back
// end, in manual turns on a fake clock, with an archive in the test's own
// folder and the item client's fake.
class ItemImageTest : public ::testing::Test {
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
        std::u16string folder;
        for (char c : ZvTestTempDir())
            folder += c == '/' ? u'\\' : char16_t(uint8_t(c));
        DnArchiveSetFolder(folder.c_str());
        ASSERT_TRUE(DnArchiveOpen(true));
        s_items = &m_items;
        ItemCliSetFake(&s_itemFake);
        UiCompositeCalls calls;
        calls.translateFileId = TranslateFile;
        UiSetCompositeCalls(&calls);
        m_log = std::make_unique<LogCapture>();
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        m_device = GrTestDeviceCreate();
        m_window = EventTestCreateGameWindow(1024, 768);
        s_device = m_device;
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        InTurn([] { UiIconInit(); });
        Step();
    }
    void TearDown() override {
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
        m_log.reset();
        GrTestReset();
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        DnArchiveRelease();
        DnArchiveSetFolder(u"");
        DownloadSetEnabled(true);
        UiSetCompositeCalls(nullptr);
        ItemCliSetFake(nullptr);
        PrefTestingReset();
        s_items = nullptr;
    }
    void Step(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
        FrameCheckInvariants();
    }
    void InTurn(std::function<void()> fn) { s_inTurn.push_back(std::move(fn)); }

    FrameId Image(uint32_t flags, uint32_t itemId, uint32_t kind = UI_ITEM_KIND_CLIENT) {
        FrameId image = 0;
        InTurn([&] {
            const GmCtlItemImageCreate create{flags, 0, itemId, kind};
            image = FrameCreate(0, 0, int32_t(100 + m_frames.size()), GmCtlItemImageProc,
                                reinterpret_cast<uintptr_t>(&create), nullptr);
            FrameSetRect(image, {100, 100}, {45, 54});
        });
        Step();
        m_frames.push_back(image);
        return image;
    }
    void Send(FrameId image, uint32_t msgId, uintptr_t value) {
        InTurn([=] { FrameSendMsg(image, msgId, reinterpret_cast<void*>(value), nullptr); });
        Step();
    }
    void SetTintPref(uint32_t on) {
        InTurn([=] { PrefSetFlag(88, on); });
        Step();
    }
    GmCtlItemImageState State(FrameId image) {
        GmCtlItemImageState state{};
        InTurn([&] { EXPECT_TRUE(GmCtlItemImageGetState(image, &state)); });
        Step(0);
        return state;
    }
    void WriteFile(uint32_t fileId) {
        HFile out = ArchiveFileOpen(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(out, nullptr);
        const char bytes[4] = {1, 2, 3, 4};
        FileWrite(out, bytes, sizeof(bytes));
        HandleClose(out);
    }

    std::map<uint32_t, FakeItem> m_items;
    std::vector<FrameId> m_frames;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    HGrDevice m_device = nullptr;
    SysHwnd m_window = nullptr;
};

TEST_F(ItemImageTest, EachPartGoesToItsLayerWithItsCell) {
    m_items[7] = {{500, 1, 0, 0}, 25};
    WriteFile(500);
    const FrameId image = Image(UI_ITEM_FLAG_COUNT | UI_ITEM_FLAG_MARK4, 7);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, '3');
    const GmCtlItemImageState state = State(image);
    struct Row {
        uint32_t model;
        bool shown;
        uint32_t layer;
        int32_t cell;
    };
    const Row rows[] = {
        {UI_ITEM_MODEL_FRAME, true, 1, 0},   {UI_ITEM_MODEL_KEY, true, 5, 2},      {UI_ITEM_MODEL_ICON, true, 2, -1},
        {UI_ITEM_MODEL_OVERLAY, true, 4, 0}, {UI_ITEM_MODEL_MARK4, true, 5, -1},   {UI_ITEM_MODEL_MARK5, false, 0, -1},
        {6, true, 6, 2},                     {7, true, 6, 5},                      {8, false, 0, -1},
        {9, false, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        EXPECT_EQ(state.models[row.model].shown, row.shown);
        if (!row.shown)
            continue;
        EXPECT_EQ(state.models[row.model].layer, row.layer);
        EXPECT_EQ(state.models[row.model].cell, row.cell);
    }
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_THUMB));
}

TEST_F(ItemImageTest, CountsShowTheirDigitsAndHugeCountsStayInFour) {
    struct Row {
        uint32_t quantity;
        std::vector<int32_t> digits;
    };
    const Row rows[] = {
        {0, {}}, {1, {}}, {25, {2, 5}}, {250, {2, 5, 0}}, {9999, {9, 9, 9, 9}}, {10000, {9, 9, 9, 9}},
        {4000000000u, {9, 9, 9, 9}},
    };
    m_items[7] = {{500, 1, 0, 0}, 0};
    WriteFile(500);
    const FrameId image = Image(UI_ITEM_FLAG_COUNT, 7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quantity);
        m_items[7].quantity = row.quantity;
        Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UI_ITEM_FLAG_COUNT);
        const GmCtlItemImageState state = State(image);
        std::vector<int32_t> digits;
        for (uint32_t i = 0; i < UI_ITEM_DIGITS; ++i)
            if (state.models[UI_ITEM_MODEL_DIGIT0 + i].shown)
                digits.push_back(state.models[UI_ITEM_MODEL_DIGIT0 + i].cell);
        EXPECT_EQ(digits, row.digits);
    }
}

TEST_F(ItemImageTest, TheOverrideWinsOverTheItemsCountAndIsHeldToAStack) {
    m_items[7] = {{500, 1, 0, 0}, 40};
    const FrameId image = Image(UI_ITEM_FLAG_COUNT, 7);
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 40); });
    Step();
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 12);
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 12); });
    Step();
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_DIGIT0].cell, 1);
    // A window that passes a server count past a stack gets a full stack.
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 5000);
    EXPECT_EQ(State(image).stackOverride, UI_ITEM_STACK_SIZE_MAX);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, UI_ITEM_STACK_NONE);
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 40); });
    Step();
}

TEST_F(ItemImageTest, TheFrameIsTintedByTheItemFlagsWhenThePlayerWantsIt) {
    m_items[7] = {{500, 1, 0x400000, 0}, 1};
    SetTintPref(1);
    const FrameId image = Image(0, 7);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].argb, 0xFFAF78FFu);
    SetTintPref(0);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, 0);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].argb, 0xFFFFFFFFu);
    // A frame of another cell keeps its art's colour.
    SetTintPref(1);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UI_ITEM_FLAG_FRAME2);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].cell, 2);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].argb, 0xFFFFFFFFu);
}

TEST_F(ItemImageTest, WithoutAnItemOnlyTheFrameAndOverlayShow) {
    const FrameId image = Image(UI_ITEM_FLAG_COUNT | UI_ITEM_FLAG_MARK5, 0);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, '1');
    const GmCtlItemImageState state = State(image);
    for (uint32_t i = 0; i < UI_ITEM_MODELS; ++i)
        EXPECT_EQ(state.models[i].shown, i == UI_ITEM_MODEL_FRAME || i == UI_ITEM_MODEL_OVERLAY) << i;
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 0); });
    Step();
    // No frame with either no-frame bit; a faded item is drawn at 192.
    m_items[7] = {{500, 1, 0, 0}, 1};
    const GmCtlItemImageItem item{0, 7, UI_ITEM_KIND_CLIENT};
    InTurn([&] { FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<GmCtlItemImageItem*>(&item), nullptr); });
    Step();
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UI_ITEM_FLAG_NO_FRAME_B | UI_ITEM_FLAG_FADED);
    const GmCtlItemImageState faded = State(image);
    EXPECT_FALSE(faded.models[UI_ITEM_MODEL_FRAME].shown);
    EXPECT_EQ(faded.models[UI_ITEM_MODEL_OVERLAY].cell, 2);
    EXPECT_EQ(faded.models[UI_ITEM_MODEL_ICON].alpha, 192u);
}

TEST_F(ItemImageTest, TheThreeKindsOfIdAndTheirFiles) {
    const ConstItemPvpItem* pvp = ConstItemPvpGetItem(1);
    const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(1);
    ASSERT_NE(pvp, nullptr);
    ASSERT_NE(unlock, nullptr);
    m_items[7] = {{500, 1, 0x4, 0}, 1};   // a composite item: its file is translated
    struct Row {
        uint32_t itemId, kind;
        bool kept;
    };
    const Row rows[] = {
        {7, UI_ITEM_KIND_CLIENT, true},
        {1, UI_ITEM_KIND_PVP, pvp->id != 0},
        {ITEM_PVP_ITEM_COUNT + 5, UI_ITEM_KIND_PVP, false},   // a PvP row that is not there is no item
        {1, UI_ITEM_KIND_UNLOCK, true},
        {7, 9, false},                                        // no such kind
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.itemId << " kind " << row.kind);
        const FrameId image = Image(0, row.itemId, row.kind);
        const GmCtlItemImageState state = State(image);
        EXPECT_EQ(state.itemId, row.kept ? row.itemId : 0u);
        EXPECT_EQ(state.models[UI_ITEM_MODEL_ICON].shown, row.kept);
    }
    EXPECT_FALSE(GmCtlItemFileExists(7, UI_ITEM_KIND_CLIENT));
    WriteFile(1500);
    EXPECT_TRUE(GmCtlItemFileExists(7, UI_ITEM_KIND_CLIENT));
    EXPECT_FALSE(GmCtlItemFileExists(8, UI_ITEM_KIND_CLIENT));
    EXPECT_FALSE(GmCtlItemFileExists(7, UI_ITEM_KINDS));
}

TEST_F(ItemImageTest, TheThumbnailCoversTheIconUntilTheFileArrivesAndFadesIn) {
    m_items[7] = {{600, 1, 0, 0}, 1};
    const FrameId image = Image(0, 7);
    const FrameId thumb = FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_THUMB);
    ASSERT_NE(thumb, 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(thumb), GM_CTL_ITEM_THUMB_START_OPACITY);
    // Nothing yet: it stays dim.
    InTurn([] { FrameBroadcastMsg(UI_MSG_ITEM_FILES_READY, nullptr, nullptr); });
    Step(500);
    EXPECT_FLOAT_EQ(FrameGetOpacity(thumb), GM_CTL_ITEM_THUMB_START_OPACITY);
    WriteFile(600);
    InTurn([] { FrameBroadcastMsg(UI_MSG_ITEM_FILES_READY, nullptr, nullptr); });
    Step(16);
    for (int i = 0; i < 60; ++i)
        Step(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(thumb), 1.0f);
    // A new item drops the old item's thumbnail.
    const GmCtlItemImageItem none{0, 0, UI_ITEM_KINDS};
    InTurn([&] { FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<GmCtlItemImageItem*>(&none), nullptr); });
    Step();
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_THUMB));
}

TEST_F(ItemImageTest, MeasureAnswersTheScale) {
    const FrameId image = Image(0, 0);
    const float scale[2] = {2.0f, 0.5f};
    InTurn([&] { FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_SCALE, const_cast<float*>(scale), nullptr); });
    Step();
    FrameSize size{};
    InTurn([&] { FrameMeasure(&size, image, {100, 100}); });
    Step();
    EXPECT_FLOAT_EQ(size.width, 2.0f);
    EXPECT_FLOAT_EQ(size.height, 0.5f);
}

}  // namespace
