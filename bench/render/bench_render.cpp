// Drawing a UI of 40 windows with 25 buttons each (a background quad in
// layer 0 and a label quad in layer 5 per button) on the graphics front end
// over the recording back end.
//
// ours: the render cache. "rebuild" drops the hit list first, so the run
// covers the hit list, the batched command list and its execution; "steady"
// executes the kept command list, as most frames do.
// peer: the simplest equivalent, a walk of the frame tree in depth order
// that draws each frame's non-empty layers one call each.
// The device's frame is ended after every run on both sides.
#include "base/os/exe/exeapi.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame_record.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t WINDOWS = 40;
constexpr uint32_t BUTTONS = 25;

HGrDevice s_device = nullptr;
HGrMaterial s_material = nullptr;

}  // namespace

// Kept where the leak check finds it: the context is never ended.
EventManualMode* g_renderBenchMode = nullptr;

namespace {

int32_t Button(const FrameMsgHdr* hdr, void* msg, void*) {
    if (hdr->msgId != FRAME_MSG_PAINT_LAYERS)
        return 0;
    auto* paint = static_cast<FrameMsgPaintLayers*>(msg);
    if (paint->layers & 1)
        FrameSetContentMaterial(hdr->frameId, &paint->outer, s_material, {1, 1}, {0, 0}, 0, nullptr);
    if (paint->layers & 1u << 5) {
        FrameRect label{2, 2, paint->width - 2, paint->height - 2};
        FrameSetContentMaterial(hdr->frameId, &label, s_material, {1, 1}, {0, 0}, 5, nullptr);
    }
    return 0;
}

int32_t Window(const FrameMsgHdr*, void*, void*) { return 0; }

void OnStart(const EventInfo*, const void*) { FrameInitialize(s_device); }

// The UI, made and painted once.
void StartUi() {
    static bool s_started = [] {
        // Never ended: at exit the thread's message queue is gone before
        // static destructors would run the context's last turn.
        g_renderBenchMode = new EventManualMode;
        IoApiInit();
        ImgRegisterAll();
        s_device = GrTestDeviceCreate();
        uint32_t color = 0xff404040;
        s_material = GrMaterialCreateSolid(&color, 0, 0);
        EventContextCreate(OnStart, 0, nullptr);
        EventTestRunTurn();
        for (uint32_t w = 0; w < WINDOWS; ++w) {
            FrameId window = FrameCreate(0, 0, 0, Window, 0, nullptr);
            FrameSetRect(window, {float(w % 8) * 120, float(w / 8) * 140}, {120, 140});
            for (uint32_t b = 0; b < BUTTONS; ++b) {
                FrameId button = FrameCreate(window, 0, 0, Button, 0, nullptr);
                FrameSetRect(button, {float(b % 5) * 24, float(b / 5) * 28}, {22, 26});
            }
        }
        FrameUpdateLayout();
        FrameContentTick(0.016f);
        return true;
    }();
    (void)s_started;
}

void Ours(benchmark::State& state, bool rebuild) {
    StartUi();
    for (auto _ : state) {
        if (rebuild)
            FrameRenderInvalidateHitList();
        FrameRenderDraw(0.016f);
        GrDeviceEndFrame(s_device);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * WINDOWS * BUTTONS);
}

void DrawTree(Frame* frame) {
    if (frame->state & FRAME_STATE_HIDE_MASK)
        return;
    const FrameContentPart& content = frame->content;
    for (uint32_t layer = 0; layer < content.layerCount; ++layer)
        if (content.layers[layer].Count())
            GrDeviceRenderModels(s_device, content.layers[layer].Count(), content.layers[layer].Ptr(), 1);
    TList<FrameRelation>& depth = frame->relation.m_depthList;
    for (FrameRelation* node = depth.Head(); node; node = depth.Next(node))
        if (node->m_frame)
            DrawTree(node->m_frame);
}

void Peer(benchmark::State& state) {
    StartUi();
    for (auto _ : state) {
        DrawTree(FrameGetRoot());
        GrDeviceEndFrame(s_device);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * WINDOWS * BUTTONS);
}

// Named <case>/ours and <case>/peer, so that the ratio lines read
// "ratio render_rebuild <x>" and "ratio render_steady <x>".
const bool s_registered = [] {
    benchmark::RegisterBenchmark("render_rebuild/ours", Ours, true);
    benchmark::RegisterBenchmark("render_rebuild/peer", Peer);
    benchmark::RegisterBenchmark("render_steady/ours", Ours, false);
    benchmark::RegisterBenchmark("render_steady/peer", Peer);
    return true;
}();

}  // namespace
