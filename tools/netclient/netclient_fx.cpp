/*
 * Sits between the character views and the sound engine: while installed, each 3D play that has a
 * path is noted and then passed on with its arguments unchanged. Installing empties the notes and
 * the total, while removing leaves both, so the sounds can still be printed afterwards. The
 * footprint answer keeps nothing here and asks the view anew.
 */
#include "netclient_fx.h"
#include "netclient_json.h"

#include "engine/agentview/agentview.h"
#include "engine/agentview/charfx/avcharfx.h"
#include "engine/agentview/footprint/avfootprint.h"
#include "engine/agentview/sound/avsound.h"
#include "engine/sound/sndmain.h"

#include <cstdio>
#include <vector>

namespace {

struct HeardSound {
    std::string path;
    CVector3 at;
};
constexpr size_t HEARD_KEPT = 64;
std::vector<HeardSound> s_heard;
uint64_t s_heardTotal = 0;

// The views' plays go on to the sound engine; each is noted on the way.
HSound HeardPlay3d(const char16_t* path, uint32_t flags, const CVector3* at, float distanceFactor) {
    if (path) {
        ++s_heardTotal;
        // The oldest goes first: after 70 plays the list holds plays 7 to 70, while the total says
        // 70.
        if (s_heard.size() == HEARD_KEPT)
            s_heard.erase(s_heard.begin());
        s_heard.push_back({NetJson(path), at ? *at : CVector3{}});
    }
    return SndPlay3d(path, flags, at, distanceFactor);
}

}  // namespace

void NetFxInstall() {
    AvCharFxInstall();
    // Static, because its address is handed over and must outlive this call.
    static const AvSoundCalls s_calls{HeardPlay3d, nullptr};
    AvSoundSetCalls(&s_calls);
    s_heard.clear();
    s_heardTotal = 0;
}

void NetFxRemove() {
    AvCharFxRemove();
    AvSoundSetCalls(nullptr);
}

std::string NetFxSounds() {
    std::string plays;
    for (const HeardSound& h : s_heard) {
        char at[96];
        std::snprintf(at, sizeof at, "\"at\":[%.9g,%.9g,%.9g]", double(h.at.x), double(h.at.y), double(h.at.z));
        plays += std::string(plays.empty() ? "" : ",") + "{\"sound\":\"" + h.path + "\"," + at + "}";
    }
    return "\"count\":" + std::to_string(s_heardTotal) + ",\"newest\":[" + plays + "]";
}

std::string NetFxFootprints() {
    float at[3] = {};
    // Without a controlled agent the point stays at zero, and the cell at the origin is asked.
    if (const uint32_t player = AvGetControlledAgent())
        AvGetPosition(at, player);
    FootprintCellInfo cell{};
    const bool here = AvFootprintCellAt(at[0], at[1], &cell);
    return "\"cells\":" + std::to_string(AvFootprintCellCount()) +
           ",\"here\":" + std::to_string(here ? cell.footprints : 0);
}
