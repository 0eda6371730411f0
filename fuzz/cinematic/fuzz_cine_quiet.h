// The cinematic client's services answering as a world without views,
// sounds or map, for the fuzz targets: the client's own do-nothing table,
// with views at points for even agents (so that bound characters take part)
// and sounds with handles (so that stopping and lip sync run).
#pragma once

#include "game/cinematic/cinematicservices.h"

inline const CinematicCliServices& CineQuietServices() {
    static const CinematicCliServices s_quiet = [] {
        CinematicCliServices services = CinematicCliDefaultServices();
        services.viewGetPosition = [](uint32_t agent, float out[3]) {
            out[0] = float(agent);
            out[1] = 0;
            out[2] = 0;
            return agent % 2 == 0;
        };
        services.viewGetHeight = [](uint32_t) { return 40.0f; };
        services.soundPlay = [](uint32_t fileId, uint32_t, const float*) { return uintptr_t(fileId); };
        return services;
    }();
    return s_quiet;
}
