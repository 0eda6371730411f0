// What the facade's files share.
#pragma once

#include <cstdint>

// The first caller's thread becomes the map's; any other thread asserts.
void IMapCheckThread();
void IMapResetThread();
void IMapResetPrefs();
