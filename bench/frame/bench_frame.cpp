// A broadcast on the UI message bus to 1, 10, 100 and 1000 subscribed frames
// against Boost.Signals2 emitting to as many slots. Both sides do the same
// work per receiver: one call that adds the record's value to a sum. The
// bus finds the id's list, relinks each subscription and dispatches to the
// frame's topmost class; the signal walks its slot list under its mutex.
#include "base/os/exe/exeapi.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/fnt/grfontfixed_testing.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "testing/zv_bench.h"
#include "bench_frame.h"

#include <benchmark/benchmark.h>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t MSG = 0x10000001;

uint64_t s_sum = 0;

int32_t Receiver(const FrameMsgHdr* hdr, void* msg, void*) {
    if (hdr->msgId == MSG)
        s_sum += *static_cast<const uint32_t*>(msg);
    return 0;
}

HGrDevice s_device = nullptr;

}  // namespace

EventManualMode* g_benchMode = nullptr;

namespace {

bool s_shutdown = false;

// The frame system goes inside a turn: its teardown sends messages that
// need the context current.
void RunShutdown(const EventInfo*, const void*) {
    if (s_shutdown)
        FrameShutdown();
    s_shutdown = false;
}

void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunShutdown, 100);
    FrameInitialize(s_device);
}

// Once every case has run, the frames, the context and the device go: the
// front end frees the views it keeps for reuse when its last device goes,
// and the leak check at exit would find them otherwise.
void EndFrames() {
    s_shutdown = true;
    EventTestRunTurn();
    delete g_benchMode;
    g_benchMode = nullptr;
    HandleClose(s_device);
    s_device = nullptr;
}

}  // namespace

void BenchStartFrames() {
    static bool s_started = [] {
        // Ended by EndFrames, not at exit: by then the thread's message
        // queue is gone before static destructors would run the context's
        // last turn.
        g_benchMode = new EventManualMode;
        IoApiInit();
        ImgRegisterAll();
        GrFontFixedRegister();
        GrFontSelectSource("fixed");
        s_device = GrTestDeviceCreate();
        ZvBenchAtEnd(EndFrames);
        EventContextCreate(OnStart, 0, nullptr);
        EventTestRunTurn();
        return true;
    }();
    (void)s_started;
}

namespace {

void Bus(benchmark::State& state, uint32_t subscribers) {
    BenchStartFrames();
    std::vector<FrameId> frames;
    for (uint32_t i = 0; i < subscribers; ++i) {
        FrameId id = FrameCreate(0, 0, 0, Receiver, 0, nullptr);
        FrameSubscribeMsg(id, MSG);
        frames.push_back(id);
    }
    uint32_t value = 1;
    for (auto _ : state) {
        FrameBroadcastMsg(MSG, &value, nullptr);
        benchmark::DoNotOptimize(s_sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * subscribers);
    for (FrameId id : frames)
        FrameDestroy(id);
}

void Signals(benchmark::State& state, uint32_t subscribers) {
    boost::signals2::signal<void(void*, void*)> signal;
    for (uint32_t i = 0; i < subscribers; ++i)
        signal.connect([](void* msg, void*) { s_sum += *static_cast<const uint32_t*>(msg); });
    uint32_t value = 1;
    for (auto _ : state) {
        signal(&value, nullptr);
        benchmark::DoNotOptimize(s_sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * subscribers);
}

// Named bus_<n>/ours and bus_<n>/peer, so that the ratio lines read
// "ratio bus_<n> <x>".
const bool s_registered = [] {
    for (uint32_t n : {1u, 10u, 100u, 1000u}) {
        std::string name = "bus_" + std::to_string(n);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), Bus, n);
        benchmark::RegisterBenchmark((name + "/peer").c_str(), Signals, n);
    }
    return true;
}();

}  // namespace
