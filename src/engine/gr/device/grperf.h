// Performance counters and graphs.
//
// The front end keeps GR_COUNTERS cumulative counters of its own work and of
// its back end's (draw calls, materials, vertices, video memory, frames),
// each a u32 that only grows (wrapping). Every frame end snapshots them into
// a window of about one second, and a counter is read back over one of five
// periods. Interface screens show frame rates and load from them.
//
// Performance graphs (HGrPerfGraph) are series of samples that the front
// end's users, and the device for its frame time, send to the back end,
// whose performance overlay draws them. A graph holds DDI id type 6; its
// release tells every device whose overlay made a display for it.
//
// All of it runs on the game context's thread, which is also the back
// end's; nothing locks.
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/gr/device/grid.h"

#include <cstdint>

constexpr uint32_t GR_COUNTERS = 18;
constexpr uint32_t GR_COUNTER_RENDER_CALLS = 0;           // calls of GrDeviceRenderModels
constexpr uint32_t GR_COUNTER_MODELS_QUEUED = 1;          // the model layer, per queued model
constexpr uint32_t GR_COUNTER_DRAW_CALLS = 2;             // back end
constexpr uint32_t GR_COUNTER_FONT = 3;                   // the font layer, at its frame end
constexpr uint32_t GR_COUNTER_FRAMES = 4;                 // frames ended
constexpr uint32_t GR_COUNTER_LIGHTS = 5;                 // the light layer, once per frame
constexpr uint32_t GR_COUNTER_MATERIALS = 6;              // back end
constexpr uint32_t GR_COUNTER_MATERIAL_PASSES = 7;        // back end
constexpr uint32_t GR_COUNTER_MODELS_RENDERED = 8;        // models passed to GrDeviceRenderModels
constexpr uint32_t GR_COUNTER_EFFECTS = 9;                // the effect code
constexpr uint32_t GR_COUNTER_SUBMODELS = 10;             // submodels of the models queued for drawing
constexpr uint32_t GR_COUNTER_SUBMODELS_QUEUED = 11;      // submodels actually queued
constexpr uint32_t GR_COUNTER_TRIANGLES = 12;             // triangles queued
constexpr uint32_t GR_COUNTER_VERTICES = 13;              // vertices queued
constexpr uint32_t GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14;   // back end
constexpr uint32_t GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15;   // back end
constexpr uint32_t GR_COUNTER_VIDMEM_RESOURCES = 16;      // back end, per present
constexpr uint32_t GR_COUNTER_VIDMEM_TOTAL = 17;          // back end, per present

// Periods, over the window of frame records (head the oldest, tail the
// newest, taken at the last frame end).
constexpr uint32_t GR_PERIODS = 5;
constexpr uint32_t GR_PERIOD_FRAME_AVERAGE = 0;   // per frame over the window, rounded
constexpr uint32_t GR_PERIOD_CURRENT = 1;         // the frame running now, so far
constexpr uint32_t GR_PERIOD_LAST_FRAME = 2;      // the last whole frame
constexpr uint32_t GR_PERIOD_WINDOW = 3;          // about the last second (frames: the frame rate)
constexpr uint32_t GR_PERIOD_TOTAL = 4;           // cumulative at the last frame end

constexpr uint32_t GR_PERF_WINDOW_MS = 1000;
constexpr uint32_t GR_PERF_TOGGLES = 32;

// Adds to one of the counters a back end feeds (2, 6, 7, 14 to 17; any
// other asserts). Also accessor slot 20.
void GrPerfAddCounter(uint32_t counter, uint32_t value);
// Adds to any counter: for the front end's own code that feeds its counters.
void IGrPerfCount(uint32_t counter, uint32_t value);
// A counter over a period; 0 for a counter or period out of range (a
// defensive check fires), and for the per-frame average before the first
// frame end.
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);
// Called by GrDeviceEndFrame: counts the frame, snapshots the counters and
// trims the window to the newest record at least a second old.
void GrPerfEndFrame();
// The hook blitters call when a pixel conversion took more than one pass;
// it produces no output.
void GrPerfReportBlit(const char* file, int line, const char* label, uint32_t sourceFormat, uint32_t destFormat,
                      uint32_t flags);
// Tests: every counter 0 and the window one record of now, as at start-up.
void IGrPerfReset();

using HGrPerfGraph = HHandle;

struct GrPerfRange {
    float min, max;
};

// title, seriesCount, every series name and colour are required and at most
// GR_PERF_TOGGLES toggles are allowed: otherwise a defensive check fires
// and the result is null. Every string and array is copied.
HGrPerfGraph GrPerfGraphCreate(const char16_t* title, uint32_t seriesCount, const char16_t* const* seriesNames,
                               const uint32_t* seriesColors, const GrPerfRange* range, uint32_t toggleCount,
                               const char16_t* const* toggleNames);
// Copies one value per series into the graph and sends them (command 30) in
// queue 2 of the current device. The packet carries the graph's own array:
// a later sample overwrites what an earlier packet still queued shows.
void GrPerfGraphAddSample(HGrPerfGraph graph, const float* values);

class CGrPerfGraph;
// The graph object of a handle (asserts for a handle of another kind).
CGrPerfGraph* IGrPerfGraphGet(HGrPerfGraph graph);
// The object form, for a graph the device owns (its frame time): one
// reference for the caller, null as GrPerfGraphCreate.
CGrPerfGraph* IGrPerfGraphCreateObject(const char16_t* title, uint32_t seriesCount,
                                       const char16_t* const* seriesNames, const uint32_t* seriesColors,
                                       const GrPerfRange* range, uint32_t toggleCount,
                                       const char16_t* const* toggleNames);
// Stores a sample in the graph and sends it to a device (by DDI id).
void IGrPerfGraphObjectAddSample(CGrPerfGraph* graph, uint32_t deviceId, const float* values);
// Gives back the reference IGrPerfGraphCreateObject gave.
void IGrPerfGraphRelease(CGrPerfGraph* graph);
uint32_t IGrPerfGraphGetId(const CGrPerfGraph* graph);
// The overlay's toggle bits (all set when the graph is made).
uint32_t IGrPerfGraphGetToggles(const CGrPerfGraph* graph);

// Accessor slots 21 and 22.
void IGrPerfGraphGetInfo(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                         const char16_t* const** seriesNames, const uint32_t** seriesColors, float* rangeMin,
                         float* rangeMax, uint32_t* toggleCount, const char16_t* const** toggleNames,
                         uint32_t* toggleBits);
void IGrPerfGraphSetToggles(uint32_t graphId, uint32_t bits);
