// Several producers post events while one consumer drains them (and
// yields when it found nothing): the event queue (one lock per post, records packed into reused chunks, a drain that
// takes every chunk at once) against a mutex around a std::deque of records
// that own their payloads (the consumer swaps the whole deque out).
//
// An iteration's time runs from the first post to the last record read.
// Starting the producer threads is left out of it: on a busy machine a new
// thread may wait several time slices for its first turn on a processor,
// and that wait, the same for both sides but different in every iteration,
// was most of what a single producer's iteration measured. It is reported
// apart, as start_us.
#include "engine/event/evtqueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

enum Side { OURS, PEER };

constexpr uint32_t EACH = 20000;   // posts per producer and batch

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

void PostAndDrain(benchmark::State& state, Side side, uint32_t payload) {
    const uint32_t PRODUCERS = uint32_t(state.range(0));
    uint64_t checksum = 0;
    double startSeconds = 0;
    for (auto _ : state) {
        const uint64_t total = uint64_t(PRODUCERS) * EACH;
        uint64_t seen = 0;
        std::vector<std::thread> producers;
        FirstPost first;
        const int64_t began = NowNs();
        if (side == OURS) {
            CEventQueue queue;
            for (uint32_t p = 0; p < PRODUCERS; ++p)
                producers.emplace_back([&queue, &first, p, payload] {
                    Produce([&queue](uint32_t id, const uint8_t* data, uint32_t bytes) { queue.Post(id, bytes, data); },
                            p, payload, &first);
                });
            while (seen < total) {
                const uint64_t before = seen;
                CEventReader reader;
                reader.Begin(&queue);
                EventRecord record;
                while (reader.Next(&record)) {
                    checksum += record.bytes + static_cast<const uint8_t*>(record.payload)[0];
                    ++seen;
                }
                reader.End();
                if (seen == before)
                    std::this_thread::yield();
            }
        } else {
            PeerQueue queue;
            for (uint32_t p = 0; p < PRODUCERS; ++p)
                producers.emplace_back([&queue, &first, p, payload] {
                    Produce(
                        [&queue](uint32_t id, const uint8_t* data, uint32_t bytes) {
                            PeerRecord record{uint16_t(id), std::vector<uint8_t>(data, data + bytes)};
                            std::lock_guard<std::mutex> hold(queue.lock);
                            queue.records.push_back(std::move(record));
                        },
                        p, payload, &first);
                });
            std::deque<PeerRecord> taken;
            while (seen < total) {
                {
                    std::lock_guard<std::mutex> hold(queue.lock);
                    taken.swap(queue.records);
                }
                if (taken.empty())
                    std::this_thread::yield();
                for (const PeerRecord& record : taken) {
                    checksum += record.payload.size() + record.payload[0];
                    ++seen;
                }
                taken.clear();
            }
        }
        const int64_t ended = NowNs();
        for (std::thread& t : producers)
            t.join();
        const int64_t from = first.at.load();
        state.SetIterationTime(double(ended - from) / 1e9);
        startSeconds += double(from - began) / 1e9;
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(int64_t(state.iterations()) * PRODUCERS * EACH);
    state.counters["start_us"] = benchmark::Counter(startSeconds * 1e6, benchmark::Counter::kAvgIterations);
}

// The argument is the number of producers.
BENCHMARK_CAPTURE(PostAndDrain, ours/mixed, OURS, 0)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostAndDrain, peer/mixed, PEER, 0)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostAndDrain, ours/input24, OURS, 24)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostAndDrain, peer/input24, PEER, 24)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
