// The explored map's bands and marks and the progress bit sets: the band
// coding's runs, maps and byte counts past the client's bounds (which once
// wrapped a 32-bit size and wrote past the bits), and the bit pairs the
// map's location tags read.
#include "game/char/char_fixture.h"
#include "game/char/charexplored.h"
#include "game/char/charmsg.h"
#include "game/char/charmsgs.h"
#include "game/char/charworldmsg.h"
#include "game/char/charworldcli.h"

#include <vector>

namespace {

using namespace CharWorldUi;

// Takes the bytes by value so that a case can pass a braced list straight in.
std::vector<uint32_t> Decode(uint32_t x, uint32_t y, std::vector<uint8_t> bytes) {
    return CharExploredDecode(x, y, bytes.data(), bytes.size());
}

TEST(CharExploredBands, RunsFillTheBandsBitsInOrder) {
    struct Case {
        const char* what;
        uint32_t x, y;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> expect;
    };
    // A 32 x 16 map has 512 cells, so a single band fills these 16 words.
    const std::vector<uint32_t> zero16(16, 0);
    // A copy of the empty map with only the first word changed, so a case also checks that the
    // other 15 words stay zero.
    auto withFirst = [&](uint32_t w) {
        std::vector<uint32_t> v = zero16;
        v[0] = w;
        return v;
    };
    // Runs 10, 3, 0, 17 mean 10 unexplored, 4 explored, 1 unexplored and 18 explored cells: bits
    // 10 to 13 (0x3C00) and 15 to 31 (0xFFFF8000). The 33rd cell falls into the second word, which
    // is never completed and stays zero. The cut band announces 50 bytes and still uses the two it
    // has.
    const Case cases[] = {
        {"runs 5 and 1 + 26", 32, 16, {2, 0, 5, 0x1A}, withFirst(0xFFFFFFE0)},
        {"nine cells complete no word", 32, 16, {2, 0, 5, 3}, zero16},
        {"a first run of 0 starts explored", 32, 16, {2, 0, 0, 31}, withFirst(0xFFFFFFFF)},
        {"runs 10 and 1 + 3", 32, 16, {4, 0, 10, 3, 0, 17}, withFirst(0x3C00 | 0xFFFF8000)},
        {"255 continues a run", 32, 16, {3, 0, 255, 255, 2}, zero16},
        {"no bytes", 32, 16, {}, zero16},
        {"a cut count", 32, 16, {1}, zero16},
        {"a band cut by the end", 32, 16, {50, 0, 0, 31}, withFirst(0xFFFFFFFF)},
        {"rows past the last band", 32, 8, {2, 0, 0, 31}, std::vector<uint32_t>(8, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.x, c.y, c.bytes), c.expect) << c.what;
    // 255, 255, 2 then 1 + 31: 512 unexplored cells, then a word explored.
    std::vector<uint8_t> long_ = {4, 0, 255, 255, 2, 31};
    // The 512 unexplored cells fill words 0 to 15, so the first explored word is 16.
    const auto bits = Decode(64, 16, long_);
    EXPECT_EQ(bits[15], 0u);
    EXPECT_EQ(bits[16], 0xFFFFFFFFu);
    // Runs past the band's end are read and ignored: band 1 starts clean.
    std::vector<uint8_t> two = {4, 0, 0, 255, 255, 255, 2, 0, 0, 31};
    // Band 0 has an empty first run and then 1 + 765 explored cells, of which 512 fit and 254 are
    // dropped. Band 1 explores 32 cells, so word 16 is full and word 17 must still be zero.
    const auto both = Decode(32, 32, two);
    EXPECT_EQ(both[15], 0xFFFFFFFFu);
    EXPECT_EQ(both[16], 0xFFFFFFFFu);
    EXPECT_EQ(both[17], 0u);
}

TEST(CharExploredBands, DimsAndByteCountsAreBoundedInSixtyFourBits) {
    EXPECT_TRUE(CharExploredDimsOk(32, 16));
    EXPECT_FALSE(CharExploredDimsOk(33, 16));
    EXPECT_FALSE(CharExploredDimsOk(0, 16));
    EXPECT_FALSE(CharExploredDimsOk(32, 0));
    // 2^16 x 2^16 / 32 wraps to 0 words in 32 bits.
    EXPECT_FALSE(CharExploredDimsOk(0x10000, 0x10000));
    // Again a product of 2^32, this time from a large width and only two rows.
    EXPECT_FALSE(CharExploredDimsOk(0x80000000, 2));
    // 4096 x 4096 is exactly the limit and is allowed; one more row is not.
    EXPECT_TRUE(CharExploredDimsOk(4096, 4096));
    EXPECT_FALSE(CharExploredDimsOk(4096, 4097));
    EXPECT_EQ(CharExploredMaxBytes(32, 16), 2u * (32 * 16 + 3));
    EXPECT_EQ(CharExploredMaxBytes(33, 16), 0u);
}

class CharExplored : public CharFixture {
protected:
    // CharCliReset keeps the map and the progress sets, so a test that expects no map relies on
    // the base fixture for a fresh world.
    void TearDown() override {
        CharStateSetBroadcastHook(nullptr);
        CharCliReset();
        CharFixture::TearDown();
    }
    static void Send(std::vector<uint8_t> bytes) {
        // Appends take whole words, so the bytes are padded with zeros: 7 become 8, and the append
        // must ignore the extra one.
        bytes.resize((bytes.size() + 3) / 4 * 4);
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        // In two messages, as a long map comes.
        const uint32_t half = uint32_t(words.size() / 2);
        // A transfer of one word has no first half and goes in a single message.
        if (half) {
            EXPECT_TRUE(CharCliExploredAppend(half, words.data()));
        }
        EXPECT_TRUE(CharCliExploredAppend(uint32_t(words.size()) - half, words.data() + half));
    }
    // Looks the cell up by the current dims. The cell must lie inside a map that exists, as
    // nothing is checked here.
    static uint32_t Cell(uint32_t cx, uint32_t cy) {
        uint32_t dims[2];
        CharCliGetExploredDims(dims);
        const uint32_t bit = cx + cy * dims[0];
        return (CharCliGetExploredBits()[bit / 32] >> (bit % 32)) & 1;
    }
};

TEST_F(CharExplored, ATransferComesInPiecesAndDecodesWhenFull) {
    ASSERT_TRUE(CharCliExploredInit(32, 32, 7));
    // Band 0 holds runs 5 and 27. Band 1 has a single byte, an empty first run, and leaves its 16
    // words at zero.
    Send({2, 0, 5, 0x1A, 1, 0, 0});
    EXPECT_EQ(CharCliGetExploredBits(), (std::vector<uint32_t>{0xFFFFFFE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                0, 0}));
    // The map outlives the game's state; a new empty transfer replaces it.
    CharCliReset();
    EXPECT_EQ(Cell(5, 0), 1u);
    // A map of 64 x 16 also has 32 words, so the zeros show that the old bits were replaced and
    // not just kept at the same size.
    ASSERT_TRUE(CharCliExploredInit(64, 16, 0));
    EXPECT_EQ(CharCliGetExploredBits(), std::vector<uint32_t>(32, 0));
}

TEST_F(CharExplored, BadTransfersAreRefusedAndKeepTheMap) {
    ASSERT_TRUE(CharCliExploredInit(32, 16, 0));
    EXPECT_FALSE(CharCliExploredInit(33, 16, 4));
    EXPECT_FALSE(CharCliExploredInit(0x10000, 0x10000, 4));
    // The dims are good here, and the size alone is refused: the most for 32 x 16 is 1030 bytes.
    EXPECT_FALSE(CharCliExploredInit(32, 16, 0xFFFFFFFF));
    const uint32_t word = 0;
    // The first transfer was empty and finished at once, and the refused ones opened nothing, so
    // no bytes are awaited.
    EXPECT_FALSE(CharCliExploredAppend(1, &word));
    uint32_t dims[2];
    CharCliGetExploredDims(dims);
    EXPECT_EQ(dims[0], 32u);
    EXPECT_EQ(CharCliGetExploredBits().size(), 16u);
}

TEST_F(CharExplored, MarksExploreTheBlockAroundTheCellCutAtTheEdges) {
    EXPECT_FALSE(CharCliExploredMark(0, 0));   // no map yet
    ASSERT_TRUE(CharCliExploredInit(32, 16, 0));
    EXPECT_TRUE(CharCliExploredMark(0, 0));
    // With a width of 32 each row is one word. The corner cell marks columns 0 and 1 of rows 0 and
    // 1, which is 0x3 in the first two words.
    EXPECT_EQ(CharCliGetExploredBits()[0], 0x3u);
    EXPECT_EQ(CharCliGetExploredBits()[1], 0x3u);
    EXPECT_EQ(CharCliGetExploredBits()[2], 0u);
    // The opposite corner marks columns 30 and 31 of rows 14 and 15, the two top bits of the last
    // two words.
    EXPECT_TRUE(CharCliExploredMark(31, 15));
    EXPECT_EQ(CharCliGetExploredBits()[14], 0xC0000000u);
    EXPECT_EQ(CharCliGetExploredBits()[15], 0xC0000000u);
    EXPECT_FALSE(CharCliExploredMark(32, 0));
    EXPECT_FALSE(CharCliExploredMark(0, 16));
}

TEST_F(CharExplored, ProgressBitsPairUpForTheMissionFlags) {
    uint8_t one[4] = {0x01, 0, 0, 0}, none[4] = {};
    // Sets 1, 3 and 4 get bit 0, while 2 and 5 get no bytes. The flags of bit 0 are then 2 * 1 + 0
    // = 2, and the alternate ones 2 * 1 + 1 = 3.
    const uint32_t bytes[5] = {4, 0, 4, 4, 0};
    const uint8_t* const data[5] = {one, none, one, one, none};
    CharCliSetProgressBits(bytes, data);
    EXPECT_EQ(CharCliGetMissionFlags(0), 2u);
    EXPECT_EQ(CharCliGetMissionFlags(1000), 0u);
    EXPECT_EQ(CharCliGetMissionFlagsAlt(0), 3u);
    EXPECT_TRUE(CharCliSetProgressBit(0, 4));   // clears bit 0 of sets 3 and 4
    EXPECT_EQ(CharCliGetMissionFlagsAlt(0), 0u);
    // Clearing the last bit leaves no words at all, not a single zero word.
    EXPECT_TRUE(CharCliGetProgressBits(3).empty());
    // Flags of 2 set the bit in set 2 only, which reads as 1. Bit 70 lies in the third word, hence
    // the size of 3 below.
    EXPECT_TRUE(CharCliSetProgressBit(70, 2));
    EXPECT_EQ(CharCliGetMissionFlags(70), 1u);
    EXPECT_EQ(CharCliGetProgressBits(2).size(), 3u);
    EXPECT_TRUE(CharCliSetProgressBit5(9, 1));
    EXPECT_TRUE(CharCliSetProgressBit6(40, 7, 8));
    // Bit 40 is bit 8 of the second word, 0x100.
    EXPECT_EQ(CharCliGetProgressBits(6), (std::vector<uint32_t>{0, 0x100}));
    EXPECT_FALSE(CharCliSetProgressBit(0x10000, 1));
    CharCliReset();
    EXPECT_EQ(CharCliGetMissionFlags(70), 1u);
}

TEST_F(CharExplored, TheMessagesCarryTheTransfer) {
    CharRecvExploredInit init{};
    init.value = 32;
    init.value2 = 16;
    init.value3 = 4;
    CharMsgHandler(init.id)(&init, nullptr);
    CharRecvExploredAppend append{};
    append.listCount = 1;
    // The word holds the bytes 2, 0, 5, 0x1A, lowest first: a count of 2, then runs of 5 and 27.
    append.list[0] = 0x1A050002;
    CharMsgHandler(append.id)(&append, nullptr);
    EXPECT_EQ(CharCliGetExploredBits()[0], 0xFFFFFFE0u);
    ZvExpectUnexpected expect;
    // A list count of 65 must be dropped and counted as a single unexpected message.
    append.listCount = 65;
    CharMsgHandler(append.id)(&append, nullptr);
    EXPECT_EQ(expect.Count(), 1);
}

}  // namespace
