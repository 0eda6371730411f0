// Several producers post events while one consumer drains them (and
// yields when it found nothing): the event queue (one lock per post, records packed into reused chunks, a drain that
// takes every chunk at once) against a mutex around a std::deque of records
// that own their payloads (the consumer swaps the whole deque out).
#include "engine/event/evtqueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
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

template <class Post>
void Produce(Post post, uint32_t producer, uint32_t payload) {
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
    for (auto _ : state) {
        const uint64_t total = uint64_t(PRODUCERS) * EACH;
        uint64_t seen = 0;
        std::vector<std::thread> producers;
        if (side == OURS) {
            CEventQueue queue;
            for (uint32_t p = 0; p < PRODUCERS; ++p)
                producers.emplace_back([&queue, p, payload] {
                    Produce([&queue](uint32_t id, const uint8_t* data, uint32_t bytes) { queue.Post(id, bytes, data); },
                            p, payload);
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
                producers.emplace_back([&queue, p, payload] {
                    Produce(
                        [&queue](uint32_t id, const uint8_t* data, uint32_t bytes) {
                            PeerRecord record{uint16_t(id), std::vector<uint8_t>(data, data + bytes)};
                            std::lock_guard<std::mutex> hold(queue.lock);
                            queue.records.push_back(std::move(record));
                        },
                        p, payload);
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
        for (std::thread& t : producers)
            t.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(int64_t(state.iterations()) * PRODUCERS * EACH);
}

// The argument is the number of producers.
BENCHMARK_CAPTURE(PostAndDrain, ours/mixed, OURS, 0)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostAndDrain, peer/mixed, PEER, 0)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostAndDrain, ours/input24, OURS, 24)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostAndDrain, peer/input24, PEER, 24)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
