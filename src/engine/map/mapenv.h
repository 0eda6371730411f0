// The facade's calls on the environment and the water: the fades and
// fireworks of the game-feature clients, the light and water the agent
// views ask for, and the light zone of a render pass.
#pragma once

#include "engine/map/env/env.h"

#include <cstdint>

// The environment tagged toTag replaces the one tagged fromTag (see
// EnvFade).
void MapEnvFade(uint32_t fromTag, uint32_t toTag, float seconds);
// The fireworks' night look over the map, and back. The textures, sound and
// colour set name the fireworks' own look.
void MapStartFireworks(const char16_t* const textures[4], const char16_t* skyTexture, const char16_t* sound,
                       uint32_t colourSet);
void MapStopFireworks();
// 0: the light of the last blended environment; 1: the global record's.
// Another value asserts and answers as 1.
void MapGetEnvLighting(uint32_t type, EnvLighting* lighting);
// What the agent views choose water-entry effects by.
uint32_t MapGetEnvWaterKind();
// The z of the water's surface, waves included (up is -z).
float MapGetWaterLevel();
// 0 the default light zone, 1 the camera light's, 2 the sky's.
void MapSetEnvLightPass(uint32_t zone);
