// The map's start-up and the thread that owns every map of the process.
#include "core/error/error.h"
#include "engine/map/env/env.h"
#include "engine/map/map.h"
#include "engine/map/mapfacade_internal.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trnpref.h"
#include "engine/map/water/water.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<std::thread::id> s_mapThread{};

}  // namespace

void IMapCheckThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id unbound{};
    if (s_mapThread.compare_exchange_strong(unbound, self))
        return;
    ASSERT_MSG(unbound == self, "map work on the game context's thread");
}

void IMapResetThread() { s_mapThread.store(std::thread::id{}); }

void MapStartup() {
    // The terrain's preferences are module state that the facade mirrors:
    // both start from the same values here.
    TrnResetPrefs();
    IMapResetPrefs();
    MapVisInit();
}

void MapResetProcessState() {
    ASSERT(!MapGetCurrent());
    IMapResetThread();
    IMapResetPrefs();
    TrnResetPrefs();
    TrnLodReset();
    MapVisResetProcessState();
    EnvResetProcessState();
    WaterResetProcessState();
}
