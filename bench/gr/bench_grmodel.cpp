// Queueing and batching 10,000 submodels a frame: ours appends each draw
// record to its sort group, sorts the groups by their sort types and writes
// the draw batches with their shader and collage selections into a device
// queue (flushed to the stub back end, which reads nothing); the peer is a
// plain loop that builds the same 48-byte draw items and orders them with
// std::sort by group, shader, collage and view. A frame's records come from
// 300 shaders, 800 collages and 4 views spread over every sort group, as a
// scene of props, terrain, effects and interface does.
#include "engine/gr/models/grbatch.h"
#include "engine/gr/device/grqueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

namespace {

constexpr uint32_t RECORDS = 10000;

std::deque<GrSubmodel>& Records() {
    static std::deque<GrSubmodel> s_records = [] {
        std::deque<GrSubmodel> records;
        std::mt19937 rng(7);
        // Most draws are opaque state-ordered groups; fewer are sorted by
        // distance or by nearest material.
        const uint32_t groups[] = {4, 4, 4, 5, 5, 6, 7, 8, 9, 10, 11, 15, 1, 2, 3, 12, 13, 14};
        for (uint32_t i = 0; i < RECORDS; ++i) {
            GrSubmodel& r = records.emplace_back();
            r.modelId = 1 + i / 4;
            r.submodelIndex = i % 4;
            r.dynasetId = -1;
            r.geosetId = int32_t(1 + rng() % 2000);
            r.sortOrder = groups[rng() % std::size(groups)];
            r.depth = float(rng() % 100000) / 10;
            r.shaderId = rng() % 300;
            r.collageId = rng() % 800;
            r.viewId = int32_t(rng() % 4);
            r.color = 0xFFFFFFFF;
            r.visible = 1;
        }
        return records;
    }();
    return s_records;
}

void draw_10k(benchmark::State& state, bool ours) {
    std::deque<GrSubmodel>& records = Records();
    if (ours) {
        // The stub back end takes the queue whole and reads nothing.
        auto* device = new CGrDeviceBase(GR_INTERFACE_STUB);
        device->AddRef();
        auto frame = [&] {
            IGrBatchBegin();
            for (GrSubmodel& r : records)
                IGrBatchAdd(&r);
            IGrBatchEmit(device->Id(), 0, nullptr);
            benchmark::DoNotOptimize(device->QueueBytes(GR_QUEUE_DRAW));
            device->Flush();
        };
        // The groups, tables and queue grow in the first frame only, as in
        // the game: a steady frame allocates nothing.
        frame();
        for (auto _ : state)
            frame();
        device->Release();
    } else {
        struct Item {
            uint32_t group, shader, collage, view;
            DdiDrawItem item;
        };
        std::vector<Item> items;
        items.reserve(RECORDS);
        for (auto _ : state) {
            items.clear();
            for (const GrSubmodel& r : records) {
                Item& it = items.emplace_back();
                it.group = r.sortOrder;
                it.shader = r.shaderId;
                it.collage = r.collageId;
                it.view = uint32_t(r.viewId);
                it.item.header = {sizeof(DdiDrawItem), DDI_CMD_DRAW_STATIC};
                it.item.modelId = r.modelId;
                it.item.submodel = r.submodelIndex;
                it.item.geometryId = uint32_t(r.geosetId);
                it.item.viewId = uint32_t(r.viewId);
                it.item.materialFlags = r.materialFlags;
                it.item.argb = r.color;
                it.item.order = 0;
                it.item.lightMask = 0;
                it.item.constants.Set(nullptr);
                it.item.constantCount = 0;
            }
            std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
                if (a.group != b.group)
                    return a.group < b.group;
                if (a.shader != b.shader)
                    return a.shader < b.shader;
                if (a.collage != b.collage)
                    return a.collage < b.collage;
                return a.view < b.view;
            });
            benchmark::DoNotOptimize(items.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * RECORDS));
}

BENCHMARK_CAPTURE(draw_10k, ours, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(draw_10k, peer, false)->Unit(benchmark::kMillisecond);

}  // namespace
