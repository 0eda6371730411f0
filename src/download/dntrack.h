// The loading-screen tracker: turns the file client's counters into what a
// waiting player sees, a figure from 0 to 4096 that moves only as fast as
// bytes arrive and never ahead of the written files, a phase, the bytes,
// the rate and the files left. While it runs the archive commits at most
// every 5000 ms instead of at every small write. Game context only.
#pragma once

#include "net/filecli/filecli.h"

#include <cstdint>

constexpr uint32_t DN_TRACK_ESTIMATE_MAX = 4096;
constexpr uint32_t DN_TRACK_COMMIT_MS = 5000;

enum EDnTrackPhase : uint32_t {
    DN_TRACK_PHASE_CONNECTING = 0,
    DN_TRACK_PHASE_DOWNLOADING = 2,
    DN_TRACK_PHASE_DECOMPRESSING = 3,
    DN_TRACK_PHASE_LOADING = 4,
    DN_TRACK_PHASE_FAILED = 5,
};

void DnTrackStart(bool hold, bool loadingScreen);
void DnTrackStop();
void DnTrackReleaseHold();
bool ITrackIsLoadingScreenActive();
void DnTrackGetBytes(EFileCliState state, const FileCliProgress& progress, uint32_t* bytes);
// estimate may be null; remaining is -1 while unknown.
void DnTrackCompute(EFileCliState state, const FileCliProgress& progress, uint32_t* key, uint32_t* percent,
                    uint32_t* estimate, uint32_t* phase, uint32_t* bytes, uint32_t* rate, int32_t* remaining);
