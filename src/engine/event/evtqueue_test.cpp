#include "engine/event/evtqueue.h"

#include "engine/event/event.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Model {
    uint32_t id;
    bool source;
    std::vector<uint8_t> payload;
};

std::vector<Model> DrainAll(CEventQueue* queue) {
    std::vector<Model> out;
    CEventReader reader;
    reader.Begin(queue);
    EventRecord record;
    while (reader.Next(&record)) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record.payload) % 4, 0u) << "payloads are 4-byte aligned";
        const uint8_t* bytes = static_cast<const uint8_t*>(record.payload);
        out.push_back({record.id, record.source, std::vector<uint8_t>(bytes, bytes + record.bytes)});
    }
    reader.End();
    return out;
}

std::vector<uint8_t> Bytes(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// Random posts (one or two parts, sizes from empty to beyond a chunk) and
// drains, some of which post while they read or stop half-way, against a
// std::deque of what must come out and in which order.
TEST(EventQueue, MatchesADequeThroughRandomPostsAndDrains) {
    std::mt19937 random(12345);
    CEventQueue queue;
    std::deque<Model> model;
    auto post = [&](uint32_t id) {
        if (id == EVENT_CLOSE)   // it would close the queue
            ++id;
        const uint32_t kind = random() % 10;
        uint32_t size = kind < 6 ? random() % 40 : kind < 9 ? random() % 3000 : 8000 + random() % 12000;
        std::vector<uint8_t> payload = Bytes(size, uint8_t(random()));
        const uint32_t split = size ? uint32_t(random() % (size + 1)) : 0;
        ASSERT_EQ(queue.Post(id, split, payload.data(), size - split, payload.data() + split), 1u);
        model.push_back({id, false, payload});
    };
    for (int round = 0; round < 300; ++round) {
        const uint32_t posts = random() % 12;
        for (uint32_t i = 0; i < posts; ++i)
            post(1 + random() % 38);
        const uint32_t how = random() % 4;
        CEventReader reader;
        reader.Begin(&queue);
        std::deque<Model> expected = model;
        model.clear();
        std::deque<Model> later;
        EventRecord record;
        size_t read = 0;
        const size_t stopAt = how == 3 ? random() % (expected.size() + 1) : SIZE_MAX;
        while (read < stopAt && reader.Next(&record)) {
            ASSERT_FALSE(expected.empty());
            const Model& want = expected.front();
            ASSERT_EQ(record.id, want.id);
            ASSERT_EQ(record.bytes, want.payload.size());
            const uint8_t* bytes = static_cast<const uint8_t*>(record.payload);
            ASSERT_EQ(std::vector<uint8_t>(bytes, bytes + record.bytes), want.payload);
            expected.pop_front();
            ++read;
            if (how == 2 && random() % 3 == 0) {
                // Posted during the drain: after everything unread.
                post(1 + random() % 38);
                later.push_back(model.back());
                model.pop_back();
            }
        }
        reader.End();
        // Unread records stay ahead of those posted meanwhile.
        model = expected;
        for (Model& m : later)
            model.push_back(m);
    }
    std::vector<Model> rest = DrainAll(&queue);
    ASSERT_EQ(rest.size(), model.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        EXPECT_EQ(rest[i].id, model[i].id);
        EXPECT_EQ(rest[i].payload, model[i].payload);
    }
    EXPECT_TRUE(DrainAll(&queue).empty());
}

TEST(EventQueue, ChunksFitTheirRecords) {
    CEventQueue queue;
    std::vector<uint8_t> big = Bytes(9000 - 4, 1);   // a 9000-byte record
    ASSERT_EQ(queue.Post(35, uint32_t(big.size()), big.data()), 1u);
    EXPECT_EQ(queue.Stats().lastChunkBytes, 9216u);
    std::vector<uint8_t> more = Bytes(300, 2);   // 216 bytes are left: too few
    EXPECT_EQ(queue.Post(35, uint32_t(more.size()), more.data()), 1u);
    EXPECT_EQ(queue.Stats().unreadChunks, 2u);
    EXPECT_EQ(queue.Stats().lastChunkBytes, uint32_t(EVENT_CHUNK_BYTES));
    EXPECT_EQ(DrainAll(&queue).size(), 2u);
    EXPECT_EQ(queue.Stats().spareChunks, 2u);
}

// Read chunks are kept for the posts that follow; once new records have
// chunks of their own, a drain lets the kept ones go but one of the usual
// size, so a burst does not hold its memory for good.
TEST(EventQueue, SpareChunksAreReusedAndABurstsExtraChunksFreed) {
    CEventQueue queue;
    std::vector<uint8_t> record = Bytes(5000, 3);
    for (int i = 0; i < 3; ++i)
        queue.Post(35, uint32_t(record.size()), record.data());
    std::vector<uint8_t> huge = Bytes(20000, 4);
    queue.Post(35, uint32_t(huge.size()), huge.data());
    EXPECT_EQ(queue.Stats().unreadChunks, 4u);
    EXPECT_EQ(DrainAll(&queue).size(), 4u);
    EXPECT_EQ(queue.Stats().spareChunks, 4u);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(queue.Post(1, 4, "abcd"), 1u);   // takes a spare chunk
        EventQueueStats stats = queue.Stats();
        EXPECT_EQ(stats.unreadChunks, 1u);
        EXPECT_EQ(stats.lastChunkBytes, uint32_t(EVENT_CHUNK_BYTES));
        EXPECT_EQ(DrainAll(&queue).size(), 1u);
        // The one kept, and the one just read.
        EXPECT_EQ(queue.Stats().spareChunks, 2u);
    }
}

TEST(EventQueue, SourceFlagAndPadding) {
    CEventQueue queue;
    queue.Post(3, 1, "x");
    queue.SetSourceFlag();
    queue.Post(7, 5, "hello");
    queue.Post(8, 0, nullptr);
    std::vector<Model> out = DrainAll(&queue);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FALSE(out[0].source);
    EXPECT_TRUE(out[1].source);
    EXPECT_EQ(out[1].payload, std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_TRUE(out[2].payload.empty());
}

TEST(EventQueue, TheCloseEventIsTheLastRecord) {
    CEventQueue queue;
    EXPECT_EQ(queue.Post(1, 0, nullptr), 1u);
    EXPECT_EQ(queue.Post(EVENT_CLOSE, 0, nullptr), 1u);
    EXPECT_EQ(queue.Post(EVENT_CLOSE, 0, nullptr), 0u);
    EXPECT_EQ(queue.Post(1, 0, nullptr), 0u);
    std::vector<Model> out = DrainAll(&queue);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].id, uint32_t(EVENT_CLOSE));
}

// The header counts payload bytes in 16 bits: a larger payload would wrap
// it and put every later record in the wrong place. It is refused.
TEST(EventQueue, APayloadBeyondTheSizeFieldIsRefusedAndTheQueueStaysIntact) {
    CEventQueue queue;
    queue.Post(1, 4, "abcd");
    std::vector<uint8_t> huge(EVENT_MAX_PAYLOAD + 1);
    EXPECT_ASSERT(queue.Post(35, uint32_t(huge.size()), huge.data()), "bytes2 <= EVENT_MAX_PAYLOAD");
    EXPECT_ASSERT(queue.Post(35, 40000, huge.data(), 30000, huge.data()), "bytes2 <= EVENT_MAX_PAYLOAD");
    EXPECT_ASSERT(queue.Post(35, 4, huge.data(), 0xFFFFFFFF, huge.data()), "bytes2 <= EVENT_MAX_PAYLOAD");
    queue.Post(2, EVENT_MAX_PAYLOAD, huge.data());   // the largest that fits
    queue.Post(3, 4, "efgh");
    std::vector<Model> out = DrainAll(&queue);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].id, 1u);
    EXPECT_EQ(out[1].payload.size(), size_t(EVENT_MAX_PAYLOAD));
    EXPECT_EQ(out[2].id, 3u);
    EXPECT_EQ(out[2].payload, std::vector<uint8_t>({'e', 'f', 'g', 'h'}));
}

TEST(EventQueue, MisuseAsserts) {
    CEventQueue queue;
    EXPECT_ASSERT(queue.Post(1, 4, nullptr), "!bytes || data");
    EXPECT_ASSERT(queue.Post(1, 0, nullptr, 4, nullptr), "!bytes2 || data2");
    EXPECT_ASSERT(queue.Post(EVENT_SOURCE_FLAG, 0, nullptr), "hdr.id < SOURCE_FLAG");
}

// Several threads post while one drains: every record arrives once, each
// poster's in its order.
TEST(EventQueue, ManyPostersOneReader) {
    constexpr uint32_t POSTERS = 4;
    constexpr uint32_t EACH = 20000;
    CEventQueue queue;
    std::atomic<uint32_t> done{0};
    std::vector<std::thread> posters;
    for (uint32_t p = 0; p < POSTERS; ++p) {
        posters.emplace_back([&, p] {
            for (uint32_t i = 0; i < EACH; ++i) {
                const uint32_t payload[4] = {p, i, p ^ i, ~i};
                EXPECT_EQ(queue.Post(35, (i % 3 + 2) * 4, payload), 1u);
            }
            ++done;
        });
    }
    std::vector<uint32_t> next(POSTERS, 0);
    uint32_t total = 0;
    uint32_t wrong = 0;
    for (;;) {
        const bool last = done.load() == POSTERS;
        CEventReader reader;
        reader.Begin(&queue);
        EventRecord record;
        while (reader.Next(&record)) {
            uint32_t words[4] = {0, 0, 0, 0};
            std::memcpy(words, record.payload, std::min<uint32_t>(record.bytes, sizeof(words)));
            if (words[0] >= POSTERS || words[1] != next[words[0]] || record.bytes != (words[1] % 3 + 2) * 4 ||
                (record.bytes >= 12 && words[2] != (words[0] ^ words[1]))) {
                ++wrong;
                continue;
            }
            ++next[words[0]];
            ++total;
        }
        reader.End();
        if (last)
            break;
    }
    for (std::thread& t : posters)
        t.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(total, POSTERS * EACH);
}

}  // namespace
