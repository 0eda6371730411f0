// The content download's transfer-tracking record, which the program's
// start-up sequence fills before the main function runs.
#pragma once

#include <cstdint>

struct DownloadTrackerCounters {
    uint32_t rate;          // copied from the download settings
    uint32_t startTimeMs;   // process clock (ExeTimeGetMs)
    uint32_t counter[3];
};

extern DownloadTrackerCounters g_downloadTrackerCounters;

// Start time now and the counters at 0; the rate stays. At start-up, and
// when the download front end starts a transfer.
void DownloadTrackerReset(DownloadTrackerCounters* counters);
