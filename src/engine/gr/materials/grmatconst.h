// Named material constants.
//
// Shader constants that game code sets by name and that material files
// declare ("waterFresnel", "lightAmbient"...) are known everywhere by a
// small id: one per distinct name (case-sensitive), handed out 0, 1, 2... in
// order of first registration and never reused, with the number of constant
// registers the name occupies. The back end registers the names it finds in
// compiled shaders through the accessor table (slots 24 and 25).
//
// No lock: every caller runs on the game context's thread.
#pragma once

#include <cstdint>

// The name's id. A name already known with another register count logs the
// conflict and keeps the smaller count.
uint32_t GrMatConstRegister(const char* name, uint32_t registerCount);
// GrMatConstRegister (name, 1).
uint32_t GrMatConstGetId(const char* name);
// The name of an id, "" for an id never handed out.
const char* IGrMatConstGetName(uint32_t id);
