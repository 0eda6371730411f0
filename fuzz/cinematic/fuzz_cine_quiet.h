// The cinematic client's services answering as a world without views,
// sounds or map, for the fuzz targets.
#pragma once

#include "game/cinematic/cinematicservices.h"

inline const CinematicCliServices kCineQuiet = {
    [] {},
    [] {},
    [] { return 0u; },
    [](float, float) { return 0.0f; },
    [](uint32_t, uint32_t, float) {},
    [](uint32_t) {},
    [] {},
    [] {},
    [](uint32_t agent, float out[3]) {
        out[0] = float(agent);
        out[1] = 0;
        out[2] = 0;
        return agent % 2 == 0;
    },
    [](uint32_t) { return 40.0f; },
    [](uint32_t, float, uint32_t) {},
    [](uint32_t, uintptr_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, float) {},
    [](uint32_t) { return 1.0f; },
    [](uint32_t, float) {},
    [](uint32_t, float, uint32_t) {},
    [](uint32_t fileId, uint32_t, const float*) { return uintptr_t(fileId); },
    [](uintptr_t, float) {},
    [](uintptr_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](void (*)(uintptr_t), uint32_t) {},
    [](uint32_t) {},
    [](float) {},
    [](float) {},
    [](float) {},
    [](float, float) {},
    [](float, uint32_t, float) {},
    [](bool) {},
    [](uint32_t, AgentClassFactoryFunc) {},
};
