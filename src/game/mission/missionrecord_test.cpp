/*
 * Tests the reconnect record twice over: first as plain bytes through the write and read
 * functions, then as the file the mission client keeps while it plays. The second half plays
 * server messages and client events into the client, moves the clock, and looks at the archive
 * file that results. It also plants damaged files and checks that a reconnect refuses and deletes
 * them. Time matters throughout, since the record is rewritten each minute in a town and goes
 * stale after ten.
 */
#include "game/mission/missionrecord.h"

#include "game/mission/mission_test_util.h"

#include "base/rtl/program/program.h"
#include "core/endian/endian.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

using namespace missiontest;

// The address bytes run from 1 to 24 and the key from 0xC0 to 0xCF, so a shifted or swapped field
// shows up in the bytes. The build, 500, is the one the read calls must name.
MissionReconnectRecord SampleRecord(uint32_t minutes) {
    MissionReconnectRecord r{};
    r.build = 500;
    r.server = 7;
    r.mission = 123;
    r.outpost = 1;
    for (uint8_t k = 0; k < 24; ++k)
        r.address[k] = uint8_t(k + 1);
    r.value = 99;
    r.creationFlag = 0;
    for (uint8_t k = 0; k < 16; ++k)
        r.characterKey[k] = uint8_t(0xC0 + k);
    r.minutes = minutes;
    return r;
}

std::vector<uint8_t> Bytes73(const MissionReconnectRecord& r) {
    std::vector<uint8_t> out(MISSION_RECORD_BYTES);
    MissionReconnectRecordWrite(r, out.data());
    return out;
}

TEST(MissionRecord, LayoutAndRoundTrip) {
    const std::vector<uint8_t> b = Bytes73(SampleRecord(1000));
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(EndianLoad32(&b[1]), 500u);
    EXPECT_EQ(EndianLoad32(&b[9]), 123u);
    EXPECT_EQ(b[17], 1);
    EXPECT_EQ(b[49], 0xC0);
    EXPECT_EQ(EndianLoad32(&b[65]), 1000u);
    MissionReconnectRecord back;
    // An assert rather than an expectation: back holds nothing until the read succeeds, and the
    // next line uses it.
    ASSERT_EQ(MissionReconnectRecordRead(b.data(), 73, 500, 1000, &back), MISSION_RECORD_VALID);
    // Writing the record again and comparing all 73 bytes covers every field at once, the checksum
    // too.
    EXPECT_EQ(Bytes73(back), b);
}

TEST(MissionRecord, RefusedWhenDamagedOfAnotherBuildOrStale) {
    const std::vector<uint8_t> good = Bytes73(SampleRecord(1000));
    std::vector<uint8_t> crc = good, format = good, longer = good;
    // Byte 30 lies in the server address (17 to 40), which no other check looks at, so only the
    // checksum can catch it.
    crc[30] ^= 1;
    // This spoils the checksum as well, but the format is looked at first and so names the reason.
    format[0] = 2;
    longer.push_back(0);
    // The count is separate from the bytes, so the truncated and empty cases can pass the good
    // buffer with a smaller count. For the age, 1010 - 1000 = 10 is still inside the window, 1011
    // gives 11, and 999 wraps to 0xFFFFFFFF.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t count;
        uint32_t build, now;
        MissionRecordCheck check;
    } cases[] = {
        {"fresh", good, 73, 500, 1000, MISSION_RECORD_VALID},
        {"ten minutes on", good, 73, 500, 1010, MISSION_RECORD_VALID},
        {"eleven minutes on", good, 73, 500, 1011, MISSION_RECORD_STALE},
        {"a minute before", good, 73, 500, 999, MISSION_RECORD_STALE},
        {"another build", good, 73, 501, 1000, MISSION_RECORD_OTHER_BUILD},
        {"truncated", good, 72, 500, 1000, MISSION_RECORD_BAD_SIZE},
        {"longer", longer, 74, 500, 1000, MISSION_RECORD_BAD_SIZE},
        {"empty", good, 0, 500, 1000, MISSION_RECORD_BAD_SIZE},
        {"bad CRC", crc, 73, 500, 1000, MISSION_RECORD_BAD_CRC},
        {"another format", format, 73, 500, 1000, MISSION_RECORD_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        MissionReconnectRecord r;
        EXPECT_EQ(MissionReconnectRecordRead(c.bytes.data(), c.count, c.build, c.now, &r), c.check) << c.what;
    }
}

TEST(MissionRecord, TheWindowHoldsAcrossTheMinuteCountersWrap) {
    // Five minutes before the counter wraps to 0. Read at 0 the age is 5, at 5 it is 10 and still
    // valid, at 6 it is 11 and stale. At 0xFFFFFFFA, a minute before writing, the age wraps to
    // 0xFFFFFFFF.
    const std::vector<uint8_t> b = Bytes73(SampleRecord(0xFFFFFFFB));
    MissionReconnectRecord r;
    struct Case {
        uint32_t now;
        MissionRecordCheck check;
    } cases[] = {{0xFFFFFFFB, MISSION_RECORD_VALID}, {0xFFFFFFFF, MISSION_RECORD_VALID}, {0, MISSION_RECORD_VALID},
                 {5, MISSION_RECORD_VALID},          {6, MISSION_RECORD_STALE},           {0xFFFFFFFA, MISSION_RECORD_STALE}};
    for (const Case& c : cases)
        EXPECT_EQ(MissionReconnectRecordRead(b.data(), 73, 500, c.now, &r), c.check) << c.now;
}

// --- The record kept by the road ----------------------------------------------------

class MissionRecordKept : public MissionTest {
protected:
    // Connected to a town (an outpost order from the server), map entered.
    void EnterTown() {
        MissionRecvConnect order{};
        order.address[0] = 0x66;
        order.server = 6;
        order.mission = 60;
        order.outpost = 1;
        order.value = 16;
        Deliver(order);
        Post(GC_CLIENT_EVENT_PLAY, ConnectAnswer(0, 0x66));
        Deliver(MapAndPlayer(1, 60, MISSION_MAP_OUTPOST));
        // Comes last: this message arms the record timer, and by then the connection and the map
        // must be known.
        Deliver(MissionRecvMapEntered{});
    }
    // The bytes are copied while the file is locked, as the pointer belongs to the lock. No file,
    // or no lock, gives an empty vector.
    std::vector<uint8_t> Stored() {
        std::vector<uint8_t> out;
        Now([&] {
            HFile file = ArchiveFileOpen(nullptr, MISSION_RECORD_FILE_ID, 0, FILE_OPEN_READ, nullptr);
            if (!file)
                return;
            uint32_t bytes = 0;
            const void* data = FileLock(file, &bytes);
            if (data) {
                out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
                FileUnlock(file, data);
            }
            HandleClose(file);
        });
        return out;
    }
    // Writes the bytes as given, past the record writer, so that a damaged record can be planted.
    void Store(const std::vector<uint8_t>& bytes) {
        Now([&] {
            HFile file = ArchiveFileOpen(nullptr, MISSION_RECORD_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
            ASSERT_TRUE(file);
            FileWrite(file, bytes.data(), uint32_t(bytes.size()));
            HandleClose(file);
        });
    }
    bool Exists() { return Get([] { return ArchiveFileExists(nullptr, MISSION_RECORD_FILE_ID, 0); }); }
    // The minute field of the stored record, or ~0u when there is no record of full size.
    uint32_t WrittenAt() {
        const std::vector<uint8_t> b = Stored();
        return b.size() == MISSION_RECORD_BYTES ? EndianLoad32(&b[65]) : ~0u;
    }
};

TEST_F(MissionRecordKept, WrittenOnEnteringATownAndEveryMinuteAfter) {
    Now([] {
        const uint8_t key[16] = {0xC1, 0xC2};
        MissionCliSetCharacter(key);
    });
    m_clock->AdvanceMs(5 * 60000);
    EnterTown();
    ASSERT_EQ(Stored().size(), MISSION_RECORD_BYTES);
    // The first minute is read back rather than assumed, so the loop checks only that each 60000
    // ms step adds one.
    const uint32_t first = WrittenAt();
    for (int minute = 1; minute <= 3; ++minute) {
        Step(60000);
        EXPECT_EQ(WrittenAt(), first + uint32_t(minute)) << minute;
    }
    // Another array with the same bytes as the key set above, so the match has to go by content.
    const uint8_t key[16] = {0xC1, 0xC2};
    EXPECT_TRUE(Get([&] { return MissionCliReconnectRecordMatches(key); }));
    // The 24 address bytes as six words. The first four are 0x66, 0, 0, 0, which is 0x66 as a
    // little-endian word.
    uint32_t address[6] = {};
    Now([&] { MissionCliGetReconnectAddress(address); });
    EXPECT_EQ(address[0], 0x66u);
}

TEST_F(MissionRecordKept, ALossWithCode7KeepsTheRecordAnyOtherDeletesIt) {
    for (uint32_t code : {7u, 1u, 42u}) {
        EnterTown();
        ASSERT_TRUE(Exists());
        Post(GC_CLIENT_EVENT_GAME_CLOSED, code);
        EXPECT_EQ(Exists(), code == 7) << code;
        // The timer is gone with the game.
        const std::vector<uint8_t> kept = Stored();
        // Two timer periods. A timer still running would write a new minute, or bring back a
        // deleted file; for the codes that delete, both sides are empty.
        Step(120000);
        EXPECT_EQ(Stored(), kept) << code;
        // Clears what code 7 left, so in the next round the file can only come from EnterTown.
        Now([] { MissionCliDeleteReconnectRecord(); });
    }
}

TEST_F(MissionRecordKept, AnInstancedGameDeletesTheRecord) {
    EnterTown();
    // Without this, the missing file at the end could mean that it was never written.
    ASSERT_TRUE(Exists());
    // Moved on to a game map: no town to come back to.
    MissionRecvConnect order{};
    order.server = 9;
    order.mission = 61;
    order.outpost = 0;
    Deliver(order);
    Post(GC_CLIENT_EVENT_PLAY, ConnectAnswer(0));
    Deliver(MissionRecvMapEntered{});
    EXPECT_FALSE(Exists());
}

TEST_F(MissionRecordKept, ReconnectHonoursOnlyAFreshRecordOfThisBuild) {
    EnterTown();
    Post(GC_CLIENT_EVENT_GAME_CLOSED, uint32_t(7));
    const std::vector<uint8_t> kept = Stored();
    ASSERT_EQ(kept.size(), MISSION_RECORD_BYTES);

    // Ten minutes later it still holds: the guild client starts over and the
    // connect names the record's server.
    Step(10 * 60000);
    s_calls.clear();
    EXPECT_TRUE(Get(MissionCliReconnect));
    // The town order of EnterTown comes back from the record: server 6, mission 60, first address
    // byte 0x66 = 102, value 16. The guild value and creation flag are 0.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"guild clear", "connect 6 60 102 16 0 0"}));
    const auto connecting = BroadcastsOf(UI_MSG_MISSION_CONNECTING);
    ASSERT_FALSE(connecting.empty());
    EXPECT_EQ(As<UiMsgMissionConnecting>(connecting.back().record).fromServer, 0u);
    // Answers the connect just made before another is tried.
    Post(GC_CLIENT_EVENT_PLAY, ConnectAnswer(5));

    // Eleven minutes: stale, and it goes.
    Step(60000);
    s_calls.clear();
    m_log->Clear();
    EXPECT_FALSE(Get(MissionCliReconnect));
    EXPECT_TRUE(s_calls.empty());
    EXPECT_FALSE(Exists());
    EXPECT_TRUE(m_log->Saw(u"reconnect record is not used"));

    // Damaged ones go too, logged, never asserted.
    std::vector<uint8_t> otherBuild = kept, badCrc = kept, truncated = kept;
    // The checksum is left as it was, but the build is compared first. Byte 20 below is in the
    // address and fails on the checksum; 40 bytes fail on size.
    EndianStore32(&otherBuild[1], ProgramGetBuild() + 1);
    badCrc[20] ^= 0x80;
    truncated.resize(40);
    for (const std::vector<uint8_t>* bytes : {&otherBuild, &badCrc, &truncated}) {
        // Stored anew each round, because the refusal before it deleted the file.
        Store(*bytes);
        EXPECT_FALSE(Get(MissionCliReconnect));
        EXPECT_FALSE(Exists());
    }
    // Starts as ones, so the 0 expected below must be written by the call when no record is left.
    uint32_t address[6] = {1, 1, 1, 1, 1, 1};
    Now([&] { MissionCliGetReconnectAddress(address); });
    EXPECT_EQ(address[0], 0u);
}

}  // namespace
