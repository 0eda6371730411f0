// The server layer's receive path fed bytes directly: message framing,
// sequences, lengths, file headers and data, in any split.
#include "net/filecli/fcsrv.h"
#include "net/filecli/fcsrv_internal.h"

#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace {

// The length is computed from the contents and written low byte first: 1456 extra bytes give 1460,
// stored as B4 05.
std::vector<uint8_t> Msg(uint8_t seq, uint8_t type, std::vector<uint32_t> words, uint32_t extraBytes = 0) {
    uint32_t length = uint32_t(4 + 4 * words.size() + extraBytes);
    std::vector<uint8_t> m{seq, type, uint8_t(length), uint8_t(length >> 8)};
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            m.push_back(uint8_t(w >> (8 * i)));
    // Pads the extra bytes with a filler; without any, the size is already right.
    m.resize(length, 0xAB);
    return m;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds bytes in pieces of at most split, keeping what is not consumed the
// way the socket layer does. True when no protocol error came.
bool Feed(const std::vector<uint8_t>& bytes, size_t split) {
    std::vector<uint8_t> buffer;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t n = std::min(split, bytes.size() - pos);
        buffer.insert(buffer.end(), bytes.begin() + pos, bytes.begin() + pos + n);
        pos += n;
        int64_t consumed = FileSrvStreamFeed(buffer.data(), uint32_t(buffer.size()));
        if (consumed < 0)
            return false;
        // What was not consumed stays in front of the next piece, so a message cut anywhere is
        // offered again from its start with more bytes behind it.
        buffer.erase(buffer.begin(), buffer.begin() + consumed);
    }
    // Bytes left over at the end are no error: an incomplete last message also gives true.
    return true;
}

struct StreamCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool accepted;
};

// Gives a test a ready current server with fixed program and dependency list ids, and ends the
// stream afterwards.
class Stream : public ::testing::Test {
protected:
    void SetUp() override { FileSrvStreamBegin(0x5006, 0x5001); }
    void TearDown() override { FileSrvStreamEnd(); }
};

// Each case runs in three splits and must give the same verdict in all of them, so neither framing
// nor checks may depend on how the bytes arrive.
TEST_F(Stream, MessagesAreFramedCheckedAndRefusedAsTheProtocolSays) {
    const uint8_t F1 = 0xF1;
    // Many cases stand in pairs around a limit. A hello reply needs 4 + 7 * 4 = 32 bytes, so six
    // words are refused and seven accepted; 32772 bytes pass and 32773 do not.
    const StreamCase cases[] = {
        {"ignored types", Join({Msg(F1, 1, {0}), Msg(F1, 9, {})}), true},
        {"type 1 too short", Msg(F1, 1, {}), false},
        {"sequence one ahead", Msg(0xF2, 9, {}), true},
        {"sequence two ahead", Msg(0xF3, 9, {}), false},
        {"sequence behind", Msg(0xF0, 9, {}), false},
        {"length below 4", {F1, 9, 3, 0}, false},
        {"1460 bytes in place", Msg(F1, 1, {}, 1456), true},
        {"1461 bytes collected", Msg(F1, 1, {}, 1457), true},
        {"32772 bytes collected", Msg(F1, 1, {}, 32768), true},
        {"32773 bytes", Msg(F1, 1, {}, 32769), false},
        {"unknown type", Msg(F1, 11, {0}), false},
        {"type 16 or above", Msg(F1, 16, {0, 0}), false},
        {"hello reply too short", Msg(F1, 2, {0, 1, 2, 3, 4, 5}), false},
        {"hello reply", Msg(F1, 2, {0, 1, 2, 3, 4, 5, 6}), true},
        {"hello reply naming an old-version id", Msg(F1, 2, {0, 0x80000001u, 2, 3, 4, 5, 6}), false},
        {"file header of 0 bytes", Msg(F1, 5, {0x100, 0, 0, 0}), false},
        {"file header above the limit", Msg(F1, 5, {0x100, 66060289, 10, 0}), false},
        {"compressed larger than output", Msg(F1, 5, {0x100, 10, 11, 0}), false},
        {"file id with bit 31", Msg(F1, 5, {0x80000100u, 10, 10, 0}), false},
        {"file id 0", Msg(F1, 5, {0, 10, 10, 0}), false},
        {"second file header", Join({Msg(F1, 5, {0x100, 10, 10, 0}), Msg(F1, 5, {0x101, 10, 10, 0})}), false},
        {"data without a header", Msg(F1, 6, {1}), false},
        {"empty data", Join({Msg(F1, 5, {0x100, 10, 10, 0}), Msg(F1, 6, {})}), false},
        {"data past the size", Join({Msg(F1, 5, {0x100, 10, 6, 0}), Msg(F1, 6, {1, 2})}), false},
        {"data in parts", Join({Msg(F1, 5, {0x100, 100, 20, 0}), Msg(F1, 6, {1}), Msg(F1, 6, {2, 3})}), true},
        // Complete, but nobody asked for the file.
        {"a whole file nobody asked for", Join({Msg(F1, 5, {0x100, 100, 8, 0}), Msg(F1, 6, {1, 2})}), false},
        {"cancel reply too short", Msg(F1, 15, {}), false},
    };
    for (const StreamCase& c : cases) {
        // Single bytes cut even the header apart, 7 falls across field boundaries, and 100000
        // exceeds the longest case, so everything comes in one piece.
        for (size_t split : {size_t(1), size_t(7), size_t(100000)}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(split));
            // SetUp or the previous case left a stream open. Starting afresh keeps a refused
            // message or a half-received file from affecting this case.
            FileSrvStreamEnd();
            FileSrvStreamBegin(0x5006, 0x5001);
            EXPECT_EQ(Feed(c.bytes, split), c.accepted);
        }
    }
}

TEST_F(Stream, ProgressFollowsTheFileInReceptionWithoutTrustingItsHeader) {
    // A header may announce up to 66,060,288 bytes: only what arrives counts.
    ASSERT_TRUE(Feed(Join({Msg(0xF1, 5, {0x100, 66060288, 66060288, 0}), Msg(0xF1, 6, {7, 7, 7})}), 4096));
    FileCliProgress progress{};
    FileSrvGetProgress(&progress);
    // Three words of data are 12 bytes, while the expected size is the compressed size the header
    // announced.
    EXPECT_EQ(progress.bytesReceived, 12u);
    EXPECT_EQ(progress.bytesExpected, 66060288u);
}

// Window messages (type 16) in what the client sent: their window values.
std::vector<uint32_t> WindowsSent() {
    // Taking the sent bytes empties the record, so a second call sees only what was sent since.
    std::vector<uint8_t> sent = FileSrvStreamTakeSent();
    std::vector<uint32_t> windows;
    // Steps from message to message by the length in each header; the bound makes sure a whole
    // header is there to read.
    for (size_t pos = 0; pos + 4 <= sent.size();) {
        uint32_t length = sent[pos + 2] | sent[pos + 3] << 8;
        // The window is the last of the message's three 4-byte parts, at bytes 8 to 11. The top
        // byte is widened before the shift so that it can't run into the sign of an int.
        if (sent[pos + 1] == 16 && length == 12)
            windows.push_back(sent[pos + 8] | sent[pos + 9] << 8 | sent[pos + 10] << 16 | uint32_t(sent[pos + 11]) << 24);
        pos += length;
    }
    return windows;
}

struct WindowCase {
    const char* name;
    uint32_t speedClass;
    std::vector<uint32_t> roundTripsMs;
    std::vector<uint32_t> windows;   // window messages sent, in order
};

// Simulates round trips with a fake clock and compares the window messages they cause. In class 0,
// 10000 ms still counts as fast, 20000 as slow and 15000 as neither. From the starting 16384, four
// slow ones give 8192 and four fast ones 32768.
TEST(StreamWindow, FourRoundTripsInARowHalveOrDoubleTheWindowWithinItsBounds) {
    const WindowCase cases[] = {
        {"four slow halve", 0, {20000, 20000, 20000, 20000}, {8192}},
        {"three slow change nothing", 0, {20000, 20000, 20000}, {}},
        {"four fast double", 0, {10000, 0, 5, 10000}, {32768}},
        {"eight fast: the bound keeps 32768, no second message", 0, {0, 0, 0, 0, 0, 0, 0, 0}, {32768}},
        {"a fast one resets the slow run", 0, {20000, 20000, 20000, 1, 20000, 20000, 20000, 20000}, {8192}},
        {"in between resets", 0, {20000, 20000, 15000, 20000, 20000, 20000}, {}},
        {"class 1 measures against 500 ms", 1, {1000, 1000, 1000, 1000}, {512}},
        {"class 1 doubles from 512", 1, {500, 500, 500, 500}, {1024}},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        SysFakeClock clock;
        // Set before the stream begins, so the server is measured in this class from its first
        // message.
        FileSrvSetClass(c.speedClass);
        FileSrvStreamBegin(0x5006, 0x5001);
        // Drops whatever the start itself sent, so the comparison below covers the round trips
        // alone.
        FileSrvStreamTakeSent();
        uint8_t seq = 0xF1;
        std::vector<uint32_t> windows;
        for (uint32_t ms : c.roundTripsMs) {
            const uint32_t entry[2] = {0x100, 0};
            FileSrvSendRequest(1, entry);   // the out sequence moves and its time is taken
            clock.AdvanceMs(ms);
            // Follows the client's own sequence, which moves by one per request. Eight rounds at
            // most reach 0xF9, so the byte does not wrap.
            ++seq;
            ASSERT_TRUE(Feed(Msg(seq, 9, {}), 100));   // the server echoes it
        }
        EXPECT_EQ(WindowsSent(), c.windows);
        FileSrvStreamEnd();
        // The class belongs to the layer and not to the stream, so it is put back for the tests
        // that follow.
        FileSrvSetClass(0);
    }
}

}  // namespace
