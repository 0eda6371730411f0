/*
 * Keeps running totals of the drawing counters, a short history of them by frame, and graphs whose
 * samples are sent to a device. Counting adds to the totals, GrPerfEndFrame copies them into a new
 * record, and GrPerfGetCounter answers most periods by subtracting one record from another. The
 * totals and the history are one static state shared by all devices. Graphs stand apart from it:
 * users hold them by handle, and the back end reaches them by id to read their names, colours and
 * toggles.
 */
#include "engine/gr/device/grperf.h"

#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "engine/gr/device/grqueue.h"

#include <deque>
#include <string>
#include <vector>

namespace {

// Holds the totals as they stood at a frame end, not the amounts of that frame.
struct FrameRecord {
    uint32_t counter[GR_COUNTERS];
    uint32_t ms;
};

// The counters are never cleared at a frame end. Differences are taken in unsigned arithmetic, so
// they stay right when a total wraps past 32 bits.
struct PerfState {
    uint32_t counter[GR_COUNTERS] = {};
    // Oldest first; never empty.
    std::deque<FrameRecord> frames;

    // The zero record gives the first frame something to be subtracted from and keeps front() and
    // back() valid.
    PerfState() { frames.push_back(FrameRecord{{}, TimeGetMs()}); }
};

PerfState& Perf() {
    // Built at first use, which is also the time stamped on the first record.
    static PerfState s_perf;
    return s_perf;
}

constexpr uint32_t GRAPH_TAG = HandleTag("grpg");

}  // namespace

class CGrPerfGraph : public CGrIdObject {
public:
    CGrPerfGraph() : CGrIdObject(DDI_ID_PERF_GRAPH) {}

    std::u16string m_title;
    std::vector<std::u16string> m_seriesNameText;
    // Points into the strings of m_seriesNameText, which must not change once these are taken. The
    // toggle names work the same way.
    std::vector<const char16_t*> m_seriesNames;
    std::vector<uint32_t> m_seriesColors;
    GrPerfRange m_range{};
    std::vector<std::u16string> m_toggleNameText;
    std::vector<const char16_t*> m_toggleNames;
    // All toggles start switched on.
    uint32_t m_toggleBits = 0xFFFFFFFFu;
    // The latest value of each series. Its length is set at creation and does not change, so
    // packets can refer to its data.
    std::vector<float> m_samples;
};

// Users may add to these seven counters only. The frame counter is not among them, as
// GrPerfEndFrame relies on being the one to advance it.
void GrPerfAddCounter(uint32_t counter, uint32_t value) {
    ASSERT_MSG(counter == GR_COUNTER_DRAW_CALLS || counter == GR_COUNTER_MATERIALS ||
                   counter == GR_COUNTER_MATERIAL_PASSES || counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM ||
                   counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM || counter == GR_COUNTER_VIDMEM_RESOURCES ||
                   counter == GR_COUNTER_VIDMEM_TOTAL,
               "(counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) || "
               "(counter == GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || "
               "(counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == GR_COUNTER_VIDMEM_RESOURCES) || "
               "(counter == GR_COUNTER_VIDMEM_TOTAL)");
    Perf().counter[counter] += value;
}

// Takes any counter in range, but adding to GR_COUNTER_FRAMES here would trip the assertion in
// GrPerfEndFrame.
void IGrPerfCount(uint32_t counter, uint32_t value) {
    ASSERT(counter < GR_COUNTERS);
    Perf().counter[counter] += value;
}

uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period) {
    if (!ALWAYS(counter < GR_COUNTERS) || !ALWAYS(period < GR_PERIODS))
        return 0;
    const PerfState& perf = Perf();
    const FrameRecord& head = perf.frames.front();
    const FrameRecord& tail = perf.frames.back();
    switch (period) {
    case GR_PERIOD_FRAME_AVERAGE: {
        // Before the first frame end the window holds one record and there
        // are no frames to divide by.
        uint32_t frames = tail.counter[GR_COUNTER_FRAMES] - head.counter[GR_COUNTER_FRAMES];
        if (!frames)
            return 0;
        // Adding half the divisor rounds to the nearest whole number: 10 calls over 4 frames give
        // (10 + 2) / 4 = 3, and 9 calls give 2.
        return (tail.counter[counter] - head.counter[counter] + frames / 2) / frames;
    }
    case GR_PERIOD_CURRENT:
        // What has been counted since the last frame end.
        return perf.counter[counter] - tail.counter[counter];
    case GR_PERIOD_LAST_FRAME:
        // A single record means there is no earlier one to subtract.
        if (perf.frames.size() < 2)
            return 0;
        return tail.counter[counter] - perf.frames[perf.frames.size() - 2].counter[counter];
    case GR_PERIOD_WINDOW:
        return tail.counter[counter] - head.counter[counter];
    default:
        // Any other period gets the total up to the last frame end, without the frame in progress.
        return tail.counter[counter];
    }
}

void GrPerfEndFrame() {
    PerfState& perf = Perf();
    ++perf.counter[GR_COUNTER_FRAMES];
    ASSERT(perf.counter[GR_COUNTER_FRAMES] == perf.frames.back().counter[GR_COUNTER_FRAMES] + 1);
    FrameRecord record;
    std::copy(std::begin(perf.counter), std::end(perf.counter), record.counter);
    record.ms = TimeGetMs();
    // With a window of 1000 ms and records at 0, 400 and 900, a new one at 1450 drops the record
    // at 0, because the one at 400 is already 1050 ms old. The one at 900 is only 550 ms old, so
    // 400 stays as the head.
    perf.frames.push_back(record);
    // Keep the newest record that is at least a second old as the head.
    while (perf.frames.size() >= 2 && record.ms - perf.frames[1].ms >= GR_PERF_WINDOW_MS)
        perf.frames.pop_front();
}

void GrPerfReportBlit(const char*, int, const char*, uint32_t, uint32_t, uint32_t) {}

// Totals go back to zero, and the history to a single record stamped with the present time.
void IGrPerfReset() { Perf() = PerfState(); }

// Returns a graph with one reference that the caller must release, or null for bad arguments.
// Everything is checked before the graph is created, so a refusal leaves nothing to undo.
CGrPerfGraph* IGrPerfGraphCreateObject(const char16_t* title, uint32_t seriesCount,
                                       const char16_t* const* seriesNames, const uint32_t* seriesColors,
                                       const GrPerfRange* range, uint32_t toggleCount,
                                       const char16_t* const* toggleNames) {
    if (!ALWAYS(title) || !ALWAYS(seriesCount) || !ALWAYS(seriesNames) || !ALWAYS(seriesColors) ||
        !ALWAYS(range) || !ALWAYS(toggleCount <= GR_PERF_TOGGLES) || !ALWAYS(!toggleCount || toggleNames))
        return nullptr;
    // A string cannot be built from a null pointer, so each name is checked before the texts are
    // copied.
    for (uint32_t i = 0; i < seriesCount; ++i)
        if (!ALWAYS(seriesNames[i]))
            return nullptr;
    for (uint32_t i = 0; i < toggleCount; ++i)
        if (!ALWAYS(toggleNames[i]))
            return nullptr;
    auto* graph = new CGrPerfGraph;
    graph->AddRef();
    graph->m_title = title;
    graph->m_seriesNameText.assign(seriesNames, seriesNames + seriesCount);
    // The pointers are taken only once all the texts are in place, since a growing vector would
    // move the strings and their characters with them.
    for (const std::u16string& name : graph->m_seriesNameText)
        graph->m_seriesNames.push_back(name.c_str());
    graph->m_seriesColors.assign(seriesColors, seriesColors + seriesCount);
    graph->m_range = *range;
    graph->m_toggleNameText.assign(toggleNames, toggleNames + toggleCount);
    for (const std::u16string& name : graph->m_toggleNameText)
        graph->m_toggleNames.push_back(name.c_str());
    // This length also decides how many values each later sample must supply.
    graph->m_samples.assign(seriesCount, 0.0f);
    return graph;
}

HGrPerfGraph GrPerfGraphCreate(const char16_t* title, uint32_t seriesCount, const char16_t* const* seriesNames,
                               const uint32_t* seriesColors, const GrPerfRange* range, uint32_t toggleCount,
                               const char16_t* const* toggleNames) {
    CGrPerfGraph* graph =
        IGrPerfGraphCreateObject(title, seriesCount, seriesNames, seriesColors, range, toggleCount, toggleNames);
    if (!graph)
        return nullptr;
    HGrPerfGraph handle = HandleCreate(graph, "HGrPerfGraph", GRAPH_TAG, nullptr, nullptr);
    graph->Release();   // the handle holds it now
    return handle;
}

CGrPerfGraph* IGrPerfGraphGet(HGrPerfGraph graph) {
    return static_cast<CGrPerfGraph*>(HandleGetObject(graph, GRAPH_TAG));
}

void IGrPerfGraphObjectAddSample(CGrPerfGraph* graph, uint32_t deviceId, const float* values) {
    ASSERT(graph && values);
    // The sample is stored even when there is no device to send it to.
    std::copy(values, values + graph->m_samples.size(), graph->m_samples.begin());
    if (deviceId == DDI_INVALID_ID)
        return;
    auto* packet = IGrDeviceAppendPacket<DdiCmdPerfSample>(deviceId);
    packet->graphId = graph->Id();
    // The packet is given the graph's own array, so the caller's values may be a local, as they
    // are in the device's frame sampling.
    packet->values.Set(graph->m_samples.data());
}

void GrPerfGraphAddSample(HGrPerfGraph graph, const float* values) {
    CGrPerfGraph* object = IGrPerfGraphGet(graph);
    ASSERT(object);
    // The sample goes to the current device.
    IGrPerfGraphObjectAddSample(object, IGrDeviceGetCurrentId(), values);
}

void IGrPerfGraphRelease(CGrPerfGraph* graph) {
    if (graph)
        graph->Release();
}

uint32_t IGrPerfGraphGetId(const CGrPerfGraph* graph) { return graph->Id(); }

uint32_t IGrPerfGraphGetToggles(const CGrPerfGraph* graph) { return graph->m_toggleBits; }

void IGrPerfGraphGetInfo(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                         const char16_t* const** seriesNames, const uint32_t** seriesColors, float* rangeMin,
                         float* rangeMax, uint32_t* toggleCount, const char16_t* const** toggleNames,
                         uint32_t* toggleBits) {
    // An id that names no graph is an ordinary case here, so it is tested before GrIdGet, which
    // would assert. Only the two counts are written then. A real graph has at least one series, so
    // a series count of 0 tells callers not to read the rest.
    if (!GrIdMgr(DDI_ID_PERF_GRAPH)->IsValid(graphId)) {
        *seriesCount = 0;
        *toggleCount = 0;
        return;
    }
    // The names, colours and title handed out belong to the graph and last no longer than it does.
    const auto* graph = static_cast<const CGrPerfGraph*>(GrIdGet(DDI_ID_PERF_GRAPH, graphId));
    *title = graph->m_title.c_str();
    *seriesCount = uint32_t(graph->m_seriesNames.size());
    *seriesNames = graph->m_seriesNames.data();
    *seriesColors = graph->m_seriesColors.data();
    *rangeMin = graph->m_range.min;
    *rangeMax = graph->m_range.max;
    *toggleCount = uint32_t(graph->m_toggleNames.size());
    *toggleNames = graph->m_toggleNames.data();
    *toggleBits = graph->m_toggleBits;
}

// Unlike IGrPerfGraphGetInfo, this needs an id that names a live graph; GrIdGet asserts otherwise.
void IGrPerfGraphSetToggles(uint32_t graphId, uint32_t bits) {
    static_cast<CGrPerfGraph*>(GrIdGet(DDI_ID_PERF_GRAPH, graphId))->m_toggleBits = bits;
}
