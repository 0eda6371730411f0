// The mission clock, feat boards, server settings and progress bars, on the
// fake clock started just short of the tick's wrap.
#include "game/mission/mission_test_util.h"

#include "base/rtl/context/clienttime.h"
#include "game/mission/missionclock.h"
#include "testing/zv_test.h"

#include <bit>

namespace {

using namespace missiontest;

// Fixture for all tests here: it stops the time, so that ticks pass only through Wait and the
// expected milliseconds can be exact.
class MissionClockTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        // The tick wraps within the first seconds of every test.
        StopTime();
        m_start = Get(TimeGetMs);
    }
    uint32_t Clock(bool* exists = nullptr) {
        // A value the client would not give by chance, so a result of 0 without a clock proves
        // that the call wrote it.
        uint32_t value = 1234;
        const bool ok = Get([&] { return MissionCliGetClockTime(&value); });
        if (exists)
            *exists = ok;
        return value;
    }
    // Elapsed is the time already run at delivery; a duration of 0 makes a clock that counts up.
    void StartClock(const std::u16string& text, uint32_t flags, uint32_t elapsed, uint32_t duration) {
        MissionRecvClockStart start{};
        PutText(start.text, text);
        start.flags = flags;
        start.elapsed = elapsed;
        start.duration = duration;
        Deliver(start);
    }
    uint32_t m_start = 0;
};

// Guards the premise of the other tests. The start lies within 4096 ms of the wrap, so 5000 ms are
// sure to cross it and leave a small tick.
TEST_F(MissionClockTest, TheTestsRunAcrossTheTicksWrap) {
    EXPECT_GE(m_start, 0xFFFFF000u);
    Wait(5000);
    EXPECT_LT(Get(TimeGetMs), 0x10000u);
}

TEST_F(MissionClockTest, CountUpAndCountdownAcrossTheWrap) {
    bool exists = true;
    EXPECT_EQ(Clock(&exists), 0u);
    EXPECT_FALSE(exists);

    StartClock(u"Time", 3, 1000, 0);   // counts up, a second run already
    ASSERT_EQ(s_broadcasts.size(), 1u);
    const auto start = As<UiMsgMissionCountdownStart>(s_broadcasts[0].record);
    EXPECT_EQ(start.flag0, 1u);
    EXPECT_EQ(start.flag1, 1u);
    EXPECT_EQ(s_broadcasts[0].texts[0], u"Time");
    Wait(5000);   // across the wrap
    // 1000 ms at the start plus the 5000 waited.
    EXPECT_EQ(Clock(&exists), 6000u);
    EXPECT_TRUE(exists);

    // A new start replaces the clock: the old one is cleared first.
    s_broadcasts.clear();
    StartClock(u"Left", 0, 0, 10000);
    ASSERT_EQ(s_broadcasts.size(), 2u);
    EXPECT_EQ(s_broadcasts[0].id, UI_MSG_MISSION_COUNTDOWN_CLEAR);
    EXPECT_EQ(s_broadcasts[1].id, UI_MSG_MISSION_COUNTDOWN_START);
    Wait(4000);
    // A countdown gives the time left: 10000 less 4000.
    EXPECT_EQ(Clock(), 6000u);
    // 11000 ms have now run on a 10000 ms countdown, so an unclamped subtraction would wrap.
    Wait(7000);
    EXPECT_EQ(Clock(), 0u) << "an expired countdown stays at 0";

    s_broadcasts.clear();
    Deliver(MissionRecvClockRemove{});
    EXPECT_EQ(s_broadcasts.at(0).id, UI_MSG_MISSION_COUNTDOWN_CLEAR);
    EXPECT_EQ(Clock(&exists), 0u);
    EXPECT_FALSE(exists);
    s_broadcasts.clear();
    // The clock is already gone, so a second remove must not repeat the clear.
    Deliver(MissionRecvClockRemove{});
    Deliver(MissionRecvClockStop{});
    Deliver(MissionRecvClockSync{});
    Deliver(MissionRecvClockText{});
    EXPECT_TRUE(s_broadcasts.empty()) << "clock messages without a clock are ignored";
}

// Walks one clock through sync, stop and text, as the rule for taking a sync differs between a
// running and a stopped clock.
TEST_F(MissionClockTest, SyncOnlyMovesBackStopFreezesTextReplaces) {
    StartClock(u"", 0, 0, 0);
    Wait(10000);
    const uint32_t before = Clock();
    s_broadcasts.clear();
    MissionRecvClockSync sync{};
    sync.elapsed = before + 500;   // ahead of the client: ignored
    Deliver(sync);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Clock(), before);
    // 9300 against the client's 10000: less elapsed time is accepted, and the changed clock is
    // broadcast again as a start.
    sync.elapsed = before - 700;
    Deliver(sync);
    EXPECT_EQ(Clock(), before - 700);
    EXPECT_EQ(BroadcastsOf(UI_MSG_MISSION_COUNTDOWN_START).size(), 1u);

    s_broadcasts.clear();
    MissionRecvClockStop stop{};
    stop.elapsed = 4242;
    Deliver(stop);
    EXPECT_TRUE(s_broadcasts.empty()) << "a stop says nothing";
    // The 3000 ms must not count, since the stop replaced the start tick with a plain elapsed
    // time.
    Wait(3000);
    EXPECT_EQ(Clock(), 4242u);
    sync.elapsed = 4242;
    Deliver(sync);
    EXPECT_TRUE(s_broadcasts.empty()) << "the same stopped time";
    // Forwards from 4242 is fine here; only a running clock refuses to jump ahead.
    sync.elapsed = 9000;
    Deliver(sync);
    EXPECT_EQ(Clock(), 9000u);
    EXPECT_EQ(s_broadcasts.size(), 1u);

    s_broadcasts.clear();
    MissionRecvClockText text{};
    // Longer than the field: of its 122 units one is the ending zero, which leaves the 121
    // characters expected below.
    PutText(text.text, std::u16string(200, u'z'));
    text.flag = 1;
    Deliver(text);
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(As<UiMsgMissionCountdownStart>(s_broadcasts[0].record).flag0, 1u);
    EXPECT_EQ(s_broadcasts[0].texts[0], std::u16string(121, u'z'));
}

TEST_F(MissionClockTest, SettingsKeepTheirValuesAcrossGames) {
    // Nothing has been sent yet, so the default comes back.
    EXPECT_EQ(Get([] { return MissionCliGetConfig("MsgQueueFlushMs", 16); }), 16u);
    MissionRecvConfig config{};
    PutText(config.name, u"MsgQueueFlushMs");
    config.value = 40;
    Deliver(config);
    // The largest value must come back as it is and not be taken for a missing one.
    config.value = 0xFFFFFFFF;
    PutText(config.name, std::u16string(200, u'k'));   // cut to 127 characters
    Deliver(config);
    MissionRecvSetting setting{};
    PutText(setting.name, u"CostumeRefreshFix");
    // If the tables were shared, the query below would give this 0 and not its default of 1.
    setting.value = 0;
    Deliver(setting);   // another table: MissionCliGetConfig does not read it
    MissionRecvSettingText text{};
    PutText(text.name, u"Motd");
    // Longer than the 256 units the client reads; the test has no getter to check the stored text
    // with.
    PutText(text.value, std::u16string(300, u'm'));
    Deliver(text);
    EXPECT_EQ(Get([] { return MissionCliGetConfig("MsgQueueFlushMs", 16); }), 40u);
    EXPECT_EQ(Get([] { return MissionCliGetConfig("CostumeRefreshFix", 1); }), 1u);
    EXPECT_EQ(Get([] { return MissionCliGetConfig(std::string(127, 'k').c_str(), 5); }), 0xFFFFFFFFu);
    EXPECT_EQ(Get([] { return MissionCliGetConfig("msgqueueflushms", 16); }), 16u) << "names compare exactly";
    config.value = 8;
    // The name has to be put back, as the record still holds the long one. The new value 8
    // replaces 40, and the reset that follows must not drop it.
    PutText(config.name, u"MsgQueueFlushMs");
    Deliver(config);
    Now([] { MissionCliResetContext(MissionCliGetContext()); });
    EXPECT_EQ(Get([] { return MissionCliGetConfig("MsgQueueFlushMs", 16); }), 8u);
    EXPECT_TRUE(s_broadcasts.empty());
}

// Builds one feat entry message. The arguments are written without a limit, so a caller must not
// pass more than the record has room for.
MissionRecvFeat Feat(uint32_t category, uint32_t board, uint32_t index, const std::u16string& text,
                     std::vector<std::u16string> arguments) {
    MissionRecvFeat f{};
    f.category = category;
    f.board = board;
    f.index = index;
    f.value = 7;
    f.value2 = 0xFFFFFFFF;
    PutText(f.text, text);
    f.argumentsCount = uint32_t(arguments.size());
    for (size_t k = 0; k < arguments.size(); ++k)
        PutText(f.arguments[k].argument, arguments[k]);
    return f;
}

TEST_F(MissionClockTest, FeatBoardsAreCachedForAMinute) {
    // Index 3 comes before 0, which leaves 1 and 2 as empty slots. Eight arguments are the most an
    // entry keeps, and the second is too long for its field.
    Deliver(Feat(0xFFFF, 0xFF, 3, u"Third", {u"a", std::u16string(25, u'b'), u"", u"d", u"e", u"f", u"g", u"h"}));
    Deliver(Feat(0xFFFF, 0xFF, 0, std::u16string(70, u't'), {}));
    Now([] {
        const MissionFeat* f = MissionCliGetFeat(0xFFFF, 0xFF, 3);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::u16string(f->text), u"Third");
        EXPECT_EQ(f->argumentCount, 8u);
        // The field has 20 units with the ending zero, so 19 of the 25 characters remain.
        EXPECT_EQ(std::u16string(f->arguments[1]), std::u16string(19, u'b'));
        // An empty argument within the count is an empty string, not null, and the ones after it
        // keep their places.
        EXPECT_EQ(std::u16string(f->arguments[2]), u"");
        EXPECT_EQ(std::u16string(f->arguments[7]), u"h");
        EXPECT_EQ(f->value2, 0xFFFFFFFFu);
        EXPECT_EQ(std::u16string(MissionCliGetFeat(0xFFFF, 0xFF, 0)->text), std::u16string(63, u't'));
        EXPECT_EQ(MissionCliGetFeat(0xFFFF, 0xFF, 1), nullptr) << "a gap";
        EXPECT_EQ(MissionCliGetFeat(0xFFFF, 0xFF, 4), nullptr) << "past the entries";
        EXPECT_EQ(MissionCliGetFeat(1, 0xFF, 0), nullptr) << "no board";
    });

    // Not complete yet: a request asks the server.
    Now([] { MissionCliRequestFeats(0xFFFF, 0xFF); });
    // Having entries is not enough: without the completion message the board may still be partial,
    // so the cache must not answer.
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_FEATS});
    const auto sent = As<MissionSendFeats>(s_sent[0]);
    EXPECT_EQ(sent.category, 0xFFFFu);
    EXPECT_EQ(sent.board, 0xFFu);

    MissionRecvFeatDone done{};
    done.category = 0xFFFF;
    done.board = 0xFF;
    // This completion starts the minute that the waits below measure.
    Deliver(done);
    ASSERT_EQ(BroadcastsOf(UI_MSG_MISSION_FEATS_READY).size(), 1u);
    s_sent.clear();
    s_broadcasts.clear();
    // One millisecond short of the limit; the Wait(1) further down reaches it exactly, so both
    // sides of the comparison are tested.
    Wait(59999);
    Now([] { MissionCliRequestFeats(0xFFFF, 0xFF); });
    EXPECT_TRUE(s_sent.empty()) << "59 999 ms: from the cache";
    const auto ready = As<UiMsgMissionFeatsReady>(BroadcastsOf(UI_MSG_MISSION_FEATS_READY).at(0).record);
    EXPECT_EQ(ready.category, 0xFFFFu);
    EXPECT_EQ(ready.board, 0xFFu);
    Wait(1);
    Now([] { MissionCliRequestFeats(0xFFFF, 0xFF); });
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_FEATS}) << "60 000 ms: asked again";

    // A second completion without new entries leaves the board complete and empty.
    Deliver(done);
    // The expired board was still marked complete, so the repeated completion emptied it and index
    // 0 is now past the end.
    EXPECT_EQ(Get([] { return MissionCliGetFeat(0xFFFF, 0xFF, 0); }), nullptr);
    // A new entry of a complete board starts it afresh.
    Deliver(Feat(0xFFFF, 0xFF, 1, u"New", {}));
    // The new entry clears the complete mark and sits at index 1, with an empty slot before it.
    EXPECT_NE(Get([] { return MissionCliGetFeat(0xFFFF, 0xFF, 1); }), nullptr);
    // Completions of unknown boards are ignored.
    s_broadcasts.clear();
    done.board = 3;
    Deliver(done);
    EXPECT_TRUE(s_broadcasts.empty());
}

// Rate and fill travel as the raw bits of a float. The orientation 0xFF is there to show the sign
// extension to -1.
MissionRecvBarAdd Bar(uint32_t id, float rate, float fill) {
    MissionRecvBarAdd bar{};
    bar.barId = id;
    PutText(bar.text, u"Capture");
    bar.orientation = 0xFF;
    bar.rate = std::bit_cast<uint32_t>(rate);
    bar.fill = std::bit_cast<uint32_t>(fill);
    bar.colour1 = 0x11223344;
    bar.colour2 = 0xFFFFFFFF;
    return bar;
}

TEST_F(MissionClockTest, ProgressBarsFillAtTheirRates) {
    // 31 and 0 are the two ends of the range of valid ids.
    Deliver(Bar(31, 0.5f, 0.9f));
    Deliver(Bar(0, -2.0f, 0.5f));
    EXPECT_EQ(BroadcastsOf(UI_MSG_MISSION_PROGRESS_ADDED).size(), 2u);
    MissionCliProgressBar bar{};
    ASSERT_TRUE(Get([&] { return MissionCliGetProgressBar(31, &bar); }));
    EXPECT_EQ(bar.id, 31u);
    EXPECT_EQ(bar.orientation, -1);
    EXPECT_EQ(bar.colour1, 0x11223344u);
    EXPECT_EQ(std::u16string(Get([&] { return (MissionCliGetProgressBar(31, &bar), bar.text); })), u"Capture");
    EXPECT_EQ(Get([&] { return (MissionCliGetProgressBar(31, &bar), bar.tooltip); }), nullptr) << "empty: none";

    // Bar 31 goes from 0.9 to 1.0 and bar 0 from 0.5 to 0.1. The next second would take them to
    // 1.5 and -1.9, so each end of the clamp is reached.
    Now([] { MissionCliUpdateProgressBars(0.2f); });
    Get([&] { return MissionCliGetProgressBar(31, &bar); });
    EXPECT_FLOAT_EQ(bar.fill, 1.0f);
    Now([] { MissionCliUpdateProgressBars(1.0f); });
    Get([&] { return MissionCliGetProgressBar(31, &bar); });
    EXPECT_EQ(bar.fill, 1.0f) << "stays full";
    Get([&] { return MissionCliGetProgressBar(0, &bar); });
    EXPECT_EQ(bar.fill, 0.0f) << "a negative rate stops at 0";

    s_broadcasts.clear();
    MissionRecvBarValues values{};
    values.barId = 0;
    values.orientation = 1;
    // A rate of 0 keeps the fill at the sent 0.25, and the text message after it must not disturb
    // the values.
    values.rate = std::bit_cast<uint32_t>(0.0f);
    values.fill = std::bit_cast<uint32_t>(0.25f);
    Deliver(values);
    MissionRecvBarTexts texts{};
    texts.barId = 0;
    PutText(texts.tooltip, u"Tip");
    Deliver(texts);
    EXPECT_EQ(BroadcastsOf(UI_MSG_MISSION_PROGRESS_CHANGED).size(), 2u);
    Get([&] { return MissionCliGetProgressBar(0, &bar); });
    EXPECT_EQ(bar.fill, 0.25f);
    EXPECT_EQ(bar.orientation, 1);

    s_broadcasts.clear();
    MissionRecvBarRemove remove{};
    remove.barId = 31;
    Deliver(remove);
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(As<UiMsgMissionProgress>(s_broadcasts[0].record).barId, 31u);
    EXPECT_FALSE(Get([&] { return MissionCliGetProgressBar(31, &bar); }));
    // The id alone cannot tell a missing bar, because 0 is a valid id and that bar still exists
    // here. The return value does.
    EXPECT_EQ(bar.id, 0u) << "zeroed";

    // Leaving the game empties the bars and the clock.
    StartClock(u"x", 0, 0, 0);
    // Bar 0 and the new clock are both alive at this point, so the reset has something of each to
    // remove.
    Now([] { MissionCliResetContext(MissionCliGetContext()); });
    EXPECT_FALSE(Get([&] { return MissionCliGetProgressBar(0, &bar); }));
    bool exists = true;
    Clock(&exists);
    EXPECT_FALSE(exists);
}

TEST_F(MissionClockTest, BadBarMessagesAreDropped) {
    Deliver(Bar(5, 0.0f, 0.0f));
    s_broadcasts.clear();
    MissionRecvBarValues nanValues{};
    nanValues.barId = 5;
    // The bits of a NaN; the rate is left at 0, so the fill alone must be enough to refuse the
    // message.
    nanValues.fill = 0x7FC00000;
    MissionRecvBarRemove missing{};
    missing.barId = 6;
    MissionRecvBarTexts outside{};
    outside.barId = 32;
    // In scope for the seven bad deliveries below, each of which fails a server check.
    ZvExpectUnexpected unexpected;
    Deliver(Bar(5, 0.0f, 0.0f));   // twice
    // 32 is the first id past the table, and 255 lies far outside it.
    Deliver(Bar(32, 0.0f, 0.0f));
    Deliver(Bar(255, 0.0f, 0.0f));
    Deliver(Bar(7, std::numeric_limits<float>::infinity(), 0.0f));
    Deliver(nanValues);
    Deliver(missing);
    Deliver(outside);
    EXPECT_TRUE(s_broadcasts.empty());
    MissionCliProgressBar bar{};
    // The refused add must leave no half-made bar behind, while the first bar 5 outlives both its
    // duplicate and the NaN values.
    EXPECT_FALSE(Get([&] { return MissionCliGetProgressBar(7, &bar); }));
    EXPECT_TRUE(Get([&] { return MissionCliGetProgressBar(5, &bar); }));
}

}  // namespace
