/*
 * Restarts a tracking record by stamping the process time and zeroing its counters.
 */
#include "client/main/downloadtracker.h"

#include "base/os/exe/exetime.h"

DownloadTrackerCounters g_downloadTrackerCounters;

void DownloadTrackerReset(DownloadTrackerCounters* counters) {
    counters->startTimeMs = ExeTimeGetMs();
    for (uint32_t& counter : counters->counter)
        counter = 0;
}
