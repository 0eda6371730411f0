// The character client and the agent views joined: the character client's
// creations, removals, control and team changes make and tell the views,
// and the views ask the character client for the classes, names, the
// player and the allegiances. Installed once by the program before the
// game starts. Game context only.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

void CharViewsInstall();
// Both sides back to their empty tables.
void CharViewsUninstall();

// The characters' models come from a library above this one (composites),
// which the program names here; without it the views stand without models.
struct CharViewModels {
    HModel (*create)(uint32_t agent, uint32_t classId, uint32_t playerId, bool ownPlayer, float* scale) = nullptr;
    void (*release)(uint32_t agent) = nullptr;   // after the agent's view went
};
// Copied; null forgets them.
void CharViewsSetModels(const CharViewModels* models);
