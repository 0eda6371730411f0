// Map manifests through the recording download layer, and the content
// store written and read back.
#include "game/mission/mission_test_util.h"

#include <algorithm>

#include "base/rtl/context/clienttime.h"
#include "game/mission/missionmanifest.h"
#include "testing/zv_test.h"

namespace {

using namespace missiontest;

using IdBytes = std::vector<uint8_t>;

// The count and first id are written low byte first, and the deltas are taken as raw bytes.
// Nothing checks that the count fits the deltas, which lets the cases build lists that disagree
// with themselves.
IdBytes IdList(uint16_t count, uint32_t first, const IdBytes& deltas) {
    // Sized once, then filled: GCC 12 at -O2 takes an insert after a short
    // initialiser list for an overflow and fails the release build.
    IdBytes out(6 + deltas.size());
    const uint8_t head[6] = {uint8_t(count), uint8_t(count >> 8), uint8_t(first), uint8_t(first >> 8),
                             uint8_t(first >> 16), uint8_t(first >> 24)};
    std::copy(head, head + 6, out.begin());
    std::copy(deltas.begin(), deltas.end(), out.begin() + 6);
    return out;
}

// Covers each delta form and a cut at each length check. Worked through: 1000 + 1 + 254 = 1255; 5
// + 10 + 255 = 270; and 0x00011170 is 70000, which gives 70005. In the last case ids 5 and 6
// decode before the cut, yet neither may reach the output.
TEST(MissionIdList, DeltasAndMalformedLists) {
    struct Case {
        const char* what;
        IdBytes bytes;
        bool ok;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"small deltas", IdList(3, 1000, {0, 253}), true, {1000, 1001, 1255}},
        {"u16 delta", IdList(2, 5, {254, 10, 0}), true, {5, 270}},
        {"u32 delta", IdList(2, 5, {255, 0x70, 0x11, 0x01, 0}), true, {5, 70005}},
        {"one id", IdList(1, 0xFFFFFFFF, {}), true, {0xFFFFFFFF}},
        {"the count only reserves", IdList(1, 1, {0, 0, 0}), true, {1, 2, 3, 4}},
        {"empty", {}, true, {}},
        {"count 0", {0, 0, 9, 9}, true, {}},
        {"one byte", {1}, false, {}},
        {"short first id", {1, 0, 1, 2, 3}, false, {}},
        {"cut u16 delta", IdList(2, 5, {254, 10}), false, {}},
        {"cut u32 delta", IdList(2, 5, {255, 1, 2, 3}), false, {}},
        {"cut after good ids", IdList(3, 5, {0, 255}), false, {}},
    };
    for (const Case& c : cases) {
        // The 42 shows both that good lists append and that refused ones leave the vector alone.
        std::vector<uint32_t> ids{42};   // what was there stays
        EXPECT_EQ(MissionCliDecodeIdList(c.bytes.data(), uint32_t(c.bytes.size()), &ids), c.ok) << c.what;
        std::vector<uint32_t> expected{42};
        expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(ids, expected) << c.what;
    }
}

// Value k is k times 0x01010101, so small missions have four equal bytes, such as 0x02020202 for
// mission 2, and larger ones wrap.
MissionStoreImage SampleImage(uint64_t timeStamp) {
    MissionStoreImage image{};
    image.timeStamp = timeStamp;
    for (uint32_t k = 0; k < MISSIONS_STORED; ++k)
        image.values[k] = k * 0x01010101u;
    // Bits 0 and 7: missions 0 and 7 are complete.
    image.mask[0] = 0x81;
    image.mask[MISSION_MASK_BYTES - 1] = 0x10;   // mission 876
    return image;
}

TEST(MissionStoreFile, WrittenAndReadBackByteForByte) {
    const MissionStoreImage image = SampleImage(0x0123456789ABCDEFull);
    const std::vector<uint8_t> bytes = MissionCliWriteStore(image);
    // "ffwm", type 4, then chunks 0, 1 and 2 of 12, 112 and 3508 bytes.
    ASSERT_EQ(bytes.size(), 5u + 3 * 8 + 12 + 112 + 3508);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ffwm");
    EXPECT_EQ(bytes[4], 4);
    // The first chunk's length follows its four-byte id, and its data begins at 5 + 8. 0xEF is the
    // lowest byte of the time stamp, so the file is little-endian.
    EXPECT_EQ(bytes[5 + 4], 12);
    EXPECT_EQ(bytes[5 + 8], 0xEF);
    MissionStoreImage back{};
    ASSERT_TRUE(MissionCliReadStore(bytes.data(), uint32_t(bytes.size()), &back));
    EXPECT_EQ(back.timeStamp, image.timeStamp);
    EXPECT_EQ(std::memcmp(back.mask, image.mask, sizeof image.mask), 0);
    EXPECT_EQ(std::memcmp(back.values, image.values, sizeof image.values), 0);
    // Writing the image that was read must give the same file again.
    EXPECT_EQ(MissionCliWriteStore(back), bytes);

    // Each edit starts from a fresh copy of the good file and breaks one thing. The mission count
    // 877 is 0x36D, so 0x6E in its low byte makes 878. A first chunk of 13 bytes fails the exact
    // size check, and 0xFF in the top byte of a length points far past the end.
    struct Bad {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
    } bad[] = {
        {"cut", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(5); }},
        {"other type", [](std::vector<uint8_t>& b) { b[4] = 3; }},
        {"other signature", [](std::vector<uint8_t>& b) { b[0] = 'g'; }},
        {"other mission count", [](std::vector<uint8_t>& b) { b[5 + 8 + 8] = 0x6E; }},
        {"a longer first chunk", [](std::vector<uint8_t>& b) { b[5 + 4] = 13; }},
        {"a chunk length past the end", [](std::vector<uint8_t>& b) { b[5 + 4 + 3] = 0xFF; }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
    };
    for (const Bad& c : bad) {
        std::vector<uint8_t> copy = bytes;
        c.edit(copy);
        EXPECT_FALSE(MissionCliReadStore(copy.data(), uint32_t(copy.size()), &back)) << c.what;
    }
}

class MissionManifestTest : public MissionTest {
protected:
    // Sets the place directly, without a connection. The map kind is what the manifest code
    // branches on; the mission stays 1 because the manifests name their own.
    void Place(uint32_t mapKind, uint32_t flags = PLAYER_FLAG_CONNECTED) {
        Now([=] {
            MissionCliTestPlace place;
            place.mapKind = mapKind;
            place.mission = 1;
            place.playerFlags = flags;
            MissionCliTestSetPlace(place);
        });
    }
    // Opens a phase and feeds its bytes; 3000 bytes go as 1024, 1024 and 952. Empty data sends the
    // phase message alone, which still clears what an earlier manifest left in that list.
    void Phase(uint32_t phase, const IdBytes& data) {
        MissionRecvManifestPhase p{};
        p.phase = phase;
        Deliver(p);
        // In pieces of at most 1024 bytes, as the server sends them.
        for (size_t at = 0; at < data.size(); at += 1024) {
            MissionRecvManifestData d{};
            d.dataCount = uint32_t(std::min<size_t>(1024, data.size() - at));
            std::memcpy(d.data, data.data() + at, d.dataCount);
            Deliver(d);
        }
    }
    // Sends a whole manifest in the order the handlers need: both lists first, then the start
    // message that decodes them.
    void Start(uint32_t type, uint32_t mission, uint32_t value, const IdBytes& files, const IdBytes& composites = {}) {
        Phase(1, files);
        Phase(0, composites);
        MissionRecvManifestStart s{};
        s.type = type;
        s.mission = mission;
        s.value = value;
        Deliver(s);
    }
    void Done() {
        ASSERT_NE(s_doneCallback, nullptr);
        auto callback = s_doneCallback;
        // Cleared before the call, so a second Done without a newly registered callback fails the
        // assertion above instead of running the old one again.
        s_doneCallback = nullptr;
        Now([&] { callback(); });
    }
    std::vector<uint8_t> StoreFile() {
        std::vector<uint8_t> out;
        Now([&] {
            HFile file = ArchiveFileOpen(nullptr, MISSION_STORE_FILE_ID, 0, FILE_OPEN_READ, nullptr);
            // Leaves the lambda only; StoreFile then answers an empty vector, which the tests read
            // as no file.
            if (!file)
                return;
            uint32_t bytes = 0;
            const void* data = FileLock(file, &bytes);
            const auto* p = static_cast<const uint8_t*>(data);
            // Copied while the file is still locked.
            out.assign(p, p + bytes);
            FileUnlock(file, data);
            HandleClose(file);
        });
        return out;
    }
    // Changes the file behind the store's back. A store already loaded does not notice, so tests
    // that have used it must make it forget its contents first.
    void WriteStoreFile(const std::vector<uint8_t>& bytes) {
        Now([&] {
            HFile file = ArchiveFileOpen(nullptr, MISSION_STORE_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
            // Inside the lambda a failed assertion returns from the lambda, not from the test.
            ASSERT_NE(file, nullptr);
            FileWrite(file, bytes.data(), uint32_t(bytes.size()));
            HandleClose(file);
        });
    }
    MissionStoreImage StoreImage() {
        const std::vector<uint8_t> bytes = StoreFile();
        MissionStoreImage image{};
        // An unreadable file fails the test here but does not stop it; the image is then all
        // zeros.
        EXPECT_TRUE(MissionCliReadStore(bytes.data(), uint32_t(bytes.size()), &image));
        return image;
    }
};

TEST_F(MissionManifestTest, TheMapsOwnContentOnAGameMap) {
    Place(MISSION_MAP_GAME);
    // The player's skills' icons: those of the list are reported at the end.
    const uint32_t icon = 123456;
    // Set by hand in place of the skill table, and sorted, because the handler searches it by
    // halves.
    Now([] { MissionCliGetContext()->services.manifest.skillFileIds = {5, 123456, 200000}; });
    // The bytes 0x10, 0x27 are 10000, so the second id is 123456 + 10000 + 255 = 133711. The
    // composite list adds a third file.
    Start(0, 876, 0xFFFFFFFF, IdList(2, icon, {254, 0x10, 0x27}), IdList(1, 7, {}));
    EXPECT_EQ(s_calls, (std::vector<std::string>{
                           "download " + std::to_string(icon) + "," + std::to_string(icon + 10000 + 255) +
                               ",1000007 flags 3",
                           "when done written"}));
    // The server hears nothing until the download has finished.
    EXPECT_TRUE(s_sent.empty());
    Done();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_CONTENT_DONE});
    const auto ready = BroadcastsOf(UI_MSG_MISSION_CONTENT_READY);
    ASSERT_EQ(ready.size(), 1u);
    // One id: 123456 is the only skill file that is also in the manifest, while 5 and 200000 are
    // not in it.
    EXPECT_EQ(As<UiMsgMissionContentReady>(ready[0].record).count, 1u);
    uint32_t reported = 0;
    // The recorded broadcast holds the ids right behind the message's fixed part.
    std::memcpy(&reported, ready[0].record.data() + sizeof(UiMsgMissionContentReady), 4);
    EXPECT_EQ(reported, icon);
    EXPECT_TRUE(Get([] { return MissionCliIsContentComplete(876); }));
    const MissionStoreImage image = StoreImage();
    EXPECT_EQ(image.values[876], 0xFFFFFFFFu);
    // 876 = 109 * 8 + 4, so it is bit 4 of byte 109.
    EXPECT_EQ(image.mask[109], 0x10);
    // Back to no manifest running, so the next one meets no priority check.
    EXPECT_EQ(Get([] { return MissionCliGetContext()->services.manifest.type; }), MANIFEST_TYPES);
}

// In a town the files of composites in use join the list, the server gets its answer, and neither
// the store nor the skill broadcast is touched.
TEST_F(MissionManifestTest, TheMapsOwnContentInATownLeavesTheStore) {
    Place(MISSION_MAP_OUTPOST);
    s_compositeFiles = {900, 901};
    Start(0, 3, 5, IdList(1, 10, {}));
    EXPECT_EQ(s_calls.at(0), "download 10,900,901 flags 3");
    Done();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_CONTENT_DONE});
    EXPECT_TRUE(BroadcastsOf(UI_MSG_MISSION_CONTENT_READY).empty());
    EXPECT_FALSE(Get([] { return MissionCliIsContentComplete(3); }));
    // The question above loaded an empty store and marked it changed, but nothing has asked for a
    // save yet.
    EXPECT_TRUE(StoreFile().empty()) << "nothing written";
}

// The priorities behind the cases are 3, 2, 3 and 1 for types 0 to 3. An empty call list means
// that the manifest was dropped before it reached the download layer.
TEST_F(MissionManifestTest, PrioritiesDecideBetweenManifests) {
    Place(MISSION_MAP_OUTPOST);
    struct Step {
        uint32_t type;
        std::vector<std::string> calls;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a type 1 cancels a type 3",
         {{3, {"download 1 flags 9", "when done arrived"}},
          {1, {"cancel callback", "cancel downloads", "download 1 flags 17", "when done written"}}}},
        {"a type 3 during a type 0 is dropped",
         {{0, {"download 1 flags 3", "when done written"}}, {3, {}}}},
        {"a second type 0 goes on without cancelling",
         {{0, {"download 1 flags 3", "when done written"}}, {0, {"download 1 flags 3", "when done written"}}}},
        {"a type 2 has no callback", {{2, {"download 1 flags 1"}}}},
    };
    for (const Case& c : cases) {
        // Each case starts with nothing running. Otherwise the type 1 left by the first case would
        // be cancelled by the next one's type 0, and the calls would not match.
        Now([] { MissionCliGetContext()->services.manifest.type = MANIFEST_TYPES; });
        for (const Step& step : c.steps) {
            s_calls.clear();
            Start(step.type, 4, 1, IdList(1, 1, {}));
            EXPECT_EQ(s_calls, step.calls) << c.what << " type " << step.type;
        }
    }
    // A background manifest while the loading screen shows is dropped.
    Now([] { MissionCliGetContext()->services.manifest.type = MANIFEST_TYPES; });
    // Needs no running manifest: the low-priority flag of type 3 is enough for the refusal.
    s_loadingScreen = true;
    s_calls.clear();
    Start(3, 4, 1, IdList(1, 1, {}));
    EXPECT_TRUE(s_calls.empty());
    s_loadingScreen = false;
    // No bytes at all decode to no ids, and the request still goes out, with nothing between the
    // two spaces.
    Start(1, 4, 1, {});   // an empty list is still a request
    EXPECT_EQ(s_calls.at(0), "download  flags 17");
}

// Follows the whole chain: the values message sorts the missions into known and queued, each
// finished background manifest asks for the next, and the mask closes the round.
TEST_F(MissionManifestTest, TheBackgroundPrefetchWalksTheChangedMissions) {
    Place(MISSION_MAP_OUTPOST);
    MissionRecvManifestValues values{};
    values.valuesCount = 3;
    values.values[0] = {0, 0};        // matches the empty store
    values.values[1] = {876, 9};
    values.values[2] = {12, 13};
    Deliver(values);
    ASSERT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_MANIFEST});
    // 876 comes before 12 because the queue keeps the order of the message, not of the mission
    // numbers.
    EXPECT_EQ(As<MissionSendManifest>(s_sent[0]).mission, 876u);
    s_sent.clear();
    Start(3, 876, 9, IdList(1, 50, {}));
    Done();
    ASSERT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_MANIFEST});
    EXPECT_EQ(As<MissionSendManifest>(s_sent[0]).mission, 12u);
    s_sent.clear();
    Start(3, 12, 13, IdList(1, 51, {}));
    Done();
    ASSERT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_CONTENT_MASK});
    const auto mask = As<MissionSendContentMask>(s_sent[0]);
    EXPECT_EQ(mask.maskCount, MISSION_MASK_BYTES);
    // Bit 0 of byte 0 is mission 0, complete through its matching value without any download.
    // Mission 12 is 1 * 8 + 4, bit 4 of byte 1.
    EXPECT_EQ(mask.mask[0], 0x01);
    EXPECT_EQ(mask.mask[1], 0x10);
    EXPECT_EQ(mask.mask[109], 0x10);
    const MissionStoreImage image = StoreImage();
    EXPECT_EQ(image.values[12], 13u);
    EXPECT_EQ(image.values[876], 9u);

    // All values match: the mask goes at once; 403 in a town does the same.
    s_sent.clear();
    values.valuesCount = 1;
    // The value 13 was stored when mission 12 finished, so it matches now and nothing is queued.
    values.values[0] = {12, 13};
    Deliver(values);
    Deliver(MissionRecvMapEntered{});
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{MISSION_SEND_CONTENT_MASK, MISSION_SEND_CONTENT_MASK}));
    // Observing: 403 asks for nothing.
    Place(MISSION_MAP_OUTPOST, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER);
    s_sent.clear();
    Deliver(MissionRecvMapEntered{});
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(MissionManifestTest, TheMaskLivesADayTheValuesLonger) {
    Place(MISSION_MAP_OUTPOST);
    const uint64_t now = Get(TimeGetFileTime);
    // 3600 seconds of ten million 100-ns units each.
    const uint64_t hour = 36000000000ull;
    // One hour on either side of the one-day limit.
    for (auto [age, kept] : {std::pair{23 * hour, true}, {25 * hour, false}}) {
        // Must come before the file is written: the save could overwrite the new file, and a store
        // still in memory would keep it from being read.
        Now([] { MissionCliManifestCancelAndSave(); });   // save and forget the store in memory
        WriteStoreFile(MissionCliWriteStore(SampleImage(now - age)));
        EXPECT_EQ(Get([] { return MissionCliIsContentComplete(0); }), kept) << age / hour;
        // The value is there for both ages; only the mask expires.
        EXPECT_EQ(Get([] { return MissionCliGetContentValue(2); }), 0x02020202u) << age / hour;
    }
    // A damaged store starts empty.
    Now([] { MissionCliManifestCancelAndSave(); });
    // Three bytes cannot hold the container's signature and type, so the value falls back to 0.
    WriteStoreFile({1, 2, 3});
    EXPECT_EQ(Get([] { return MissionCliGetContentValue(2); }), 0u);
    // A language change forgets the mask and saves at once.
    Now([] { MissionCliManifestCancelAndSave(); });
    WriteStoreFile(MissionCliWriteStore(SampleImage(now)));
    Now([] { MissionCliSetLanguageText(2); });
    // Read from the file and not from memory, which shows that the change was saved without
    // leaving the game.
    const MissionStoreImage image = StoreImage();
    EXPECT_EQ(image.mask[0], 0);
    EXPECT_EQ(image.values[2], 0x02020202u);
}

TEST_F(MissionManifestTest, MalformedManifestsAreRefusedWhole) {
    Place(MISSION_MAP_GAME);
    // Stamped with the present time, so the mask does not expire and loading the store changes
    // nothing that would be written back.
    WriteStoreFile(MissionCliWriteStore(SampleImage(Get(TimeGetFileTime))));
    const std::vector<uint8_t> before = StoreFile();
    {
        ZvExpectUnexpected unexpected;
        // Marker 255 needs four bytes and gets one.
        Start(0, 5, 1, IdList(2, 5, {255, 1}));    // a cut delta
        // The file list is good here; the composite list alone must be enough to refuse the
        // manifest.
        Start(0, 5, 1, IdList(1, 5, {}), {1});     // a one-byte composite list
        Start(4, 5, 1, IdList(1, 5, {}));          // no such type
        // One past the last mission, 876.
        Start(0, 877, 1, IdList(1, 5, {}));        // no such mission
        MissionRecvManifestPhase phase{};
        phase.phase = 2;
        Deliver(phase);
        MissionRecvManifestValues values{};
        values.valuesCount = 2;
        // A valid entry before the bad one. Its value differs from the sample's, so applying it
        // would queue mission 3 and send a request; the empty s_sent shows that it was not
        // applied.
        values.values[0] = {3, 1};
        values.values[1] = {0xFFFF, 1};
        Deliver(values);
    }
    EXPECT_TRUE(s_calls.empty());
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(StoreFile(), before);
    // Data before any phase is dropped too.
    Now([] { MissionCliResetContext(MissionCliGetContext()); });
    MissionRecvManifestData data{};
    data.dataCount = 1;
    Deliver(data);
    EXPECT_TRUE(Get([] { return MissionCliGetContext()->services.manifest.phase[0].empty(); }));
}

TEST_F(MissionManifestTest, LeavingCancelsTheDownloadAndSavesTheStore) {
    Place(MISSION_MAP_OUTPOST);
    MissionRecvManifestValues values{};
    values.valuesCount = 1;
    // Matches the empty store, so mission 7 is marked and the file written at once.
    values.values[0] = {7, 0};
    Deliver(values);
    // Left running, so that leaving has something to cancel.
    Start(3, 8, 2, IdList(1, 1, {}));
    s_calls.clear();
    Now([] { MissionCliManifestCancelAndSave(); });
    // The order matters: the callback must be gone before the downloads are cancelled.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"cancel callback", "cancel downloads"}));
    // 0x80 is mission 7 alone; the cancelled mission 8 would have been bit 0 of the next byte.
    EXPECT_EQ(StoreImage().mask[0], 0x80);
}

}  // namespace
