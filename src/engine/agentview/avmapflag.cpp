/*
 * Keeps one ground marker per flag number in a table indexed by that number. Setting a valid flag
 * clears its old marker first and creates a new one only while the views are shown. The lookup and
 * the clear both check the table's length, because the table grows on demand.
 */
#include "engine/agentview/avmapflag.h"

#include "base/file/file.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/avghost.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avview.h"

#include <limits>

namespace {

// Grows to the highest flag set so far; entries without a marker are null.
TArray<CGhost*> s_flagGhostArray;

}  // namespace

uint32_t AvFlagModelFile(uint32_t flag) {
    switch (flag) {
    case 0: return 254690;
    case 2: return 254696;
    case 3: return 254697;
    default: return 254695;
    }
}

void AvFlagSet(uint32_t flag, float x, float y, uint32_t plane) {
    if (flag >= AV_FLAGS) {
        AvLog(2, "Map flag %u is not a flag", flag);
        return;
    }
    AvFlagClear(flag);
    if (!ManagerIsShown())
        return;
    // Setting flag 3 on an empty table adds four null entries, 0 to 3, so that the index below
    // exists.
    while (s_flagGhostArray.Count() <= flag)
        s_flagGhostArray.Add(nullptr);
    char16_t name[16];
    FormatArchiveFileId(AvFlagModelFile(flag), name);
    const float at[3] = {x, y, AvGroundAltitude({x, y, plane, PATH_NO_TRAPEZOID}, 0)};
    s_flagGhostArray[flag] =
        GhostCreateFromFile(name, 0, std::numeric_limits<float>::infinity(), at, GHOST_FLAG_LOAD_NOW);
}

void AvFlagClear(uint32_t flag) {
    if (flag >= s_flagGhostArray.Count() || !s_flagGhostArray[flag])
        return;
    GhostDestroy(s_flagGhostArray[flag]);
    s_flagGhostArray[flag] = nullptr;
}

CGhost* AvFlagGhost(uint32_t flag) { return flag < s_flagGhostArray.Count() ? s_flagGhostArray[flag] : nullptr; }

void AvFlagShutdown() { s_flagGhostArray.Free(); }
