// Several producers post events while one consumer drains them (and
// yields when it found nothing): the event queue (one lock per post,
// records packed into reused chunks, a drain that takes every chunk at
// once) against a mutex around a std::deque of records that own their
// payloads (the consumer swaps the whole deque out).
//
// A pass's time runs from the first post to the last record read. Starting
// the producer threads is left out of it: on a busy machine a new thread
// may wait several time slices for its first turn on a processor, and that
// wait, the same for both sides but different in every pass, was most of
// what a single producer's pass measured.
#include "engine/event/evtqueue.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

enum Side { OURS, PEER };

constexpr uint32_t EACH = 50000;   // posts per producer and pass

// Payload sizes: mostly input-sized records, now and then a larger message.
uint32_t SizeOf(uint32_t i, uint32_t payload) { return payload ? payload : (i % 16 == 0 ? 200 : 12 + 4 * (i % 4)); }

struct PeerRecord {
    uint16_t id;
    std::vector<uint8_t> payload;
};

struct PeerQueue {
    std::mutex lock;
    std::deque<PeerRecord> records;
};

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// When the first producer of an iteration began to post.
struct FirstPost {
    std::atomic<int64_t> at{INT64_MAX};
    void Mark() {
        const int64_t now = NowNs();
        int64_t seen = at.load(std::memory_order_relaxed);
        while (now < seen && !at.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
        }
    }
};

template <class Post>
void Produce(Post post, uint32_t producer, uint32_t payload, FirstPost* first) {
    first->Mark();
    uint8_t bytes[256];
    std::memset(bytes, int(producer), sizeof(bytes));
    for (uint32_t i = 0; i < EACH; ++i) {
        std::memcpy(bytes, &i, sizeof(i));
        post(35, bytes, SizeOf(i, payload));
    }
}

// One pass: the producers post, the consumer drains until it has read
// every record. The time runs from the first post to the last record read.
template <class Post, class Drain>
double Pass(uint32_t producers, uint32_t payload, Post post, Drain drain) {
    std::vector<std::thread> threads;
    FirstPost first;
    for (uint32_t p = 0; p < producers; ++p)
        threads.emplace_back([&post, &first, p, payload] { Produce(post, p, payload, &first); });
    drain(uint64_t(producers) * EACH);
    const int64_t ended = NowNs();
    for (std::thread& t : threads)
        t.join();
    return double(ended - first.at.load()) / 1e9;
}

double OursPass(uint32_t producers, uint32_t payload, uint64_t* checksum) {
    CEventQueue queue;
    return Pass(
        producers, payload,
        [&queue](uint32_t id, const uint8_t* data, uint32_t bytes) { queue.Post(id, bytes, data); },
        [&](uint64_t total) {
            uint64_t seen = 0;
            while (seen < total) {
                const uint64_t before = seen;
                CEventReader reader;
                reader.Begin(&queue);
                EventRecord record;
                while (reader.Next(&record)) {
                    *checksum += record.bytes + static_cast<const uint8_t*>(record.payload)[0];
                    ++seen;
                }
                reader.End();
                if (seen == before)
                    std::this_thread::yield();
            }
        });
}

double PeerPass(uint32_t producers, uint32_t payload, uint64_t* checksum) {
    PeerQueue queue;
    return Pass(
        producers, payload,
        [&queue](uint32_t id, const uint8_t* data, uint32_t bytes) {
            PeerRecord record{uint16_t(id), std::vector<uint8_t>(data, data + bytes)};
            std::lock_guard<std::mutex> hold(queue.lock);
            queue.records.push_back(std::move(record));
        },
        [&](uint64_t total) {
            uint64_t seen = 0;
            std::deque<PeerRecord> taken;
            while (seen < total) {
                {
                    std::lock_guard<std::mutex> hold(queue.lock);
                    taken.swap(queue.records);
                }
                if (taken.empty())
                    std::this_thread::yield();
                for (const PeerRecord& record : taken) {
                    *checksum += record.payload.size() + record.payload[0];
                    ++seen;
                }
                taken.clear();
            }
        });
}

// Both sides by turns (see ZvTakeTurns): a pass of ours next to a pass of
// the peer, so that the load the other programs put on the machine falls on
// both; each side's figure is its median pass, its spread printed beside it.
void PostAndDrain(benchmark::State& state, Side side, uint32_t payload) {
    const uint32_t producers = uint32_t(state.range(0));
    uint64_t checksum = 0;
    const std::string key = std::to_string(payload) + "/" + std::to_string(producers);
    ZvTakeTurns(
        state, key, side == OURS, double(producers) * EACH, ZvClock::Wall,
        [&] { return OursPass(producers, payload, &checksum); },
        [&] { return PeerPass(producers, payload, &checksum); });
    benchmark::DoNotOptimize(checksum);
}
// The argument is the number of producers.
BENCHMARK_CAPTURE(PostAndDrain, ours/mixed, OURS, 0)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostAndDrain, peer/mixed, PEER, 0)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostAndDrain, ours/input24, OURS, 24)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostAndDrain, peer/input24, PEER, 24)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace
