// The decoder's shared tables, built once by Mp3Startup and only read after.
#pragma once

#include <cstdint>

struct Mp3Tables {
    float power[8208];               // i^(4/3)
    float gainHalf[256];             // 2^(-k/2)
    float gainQuarter[256];          // 2^(-2k)
};

extern Mp3Tables g_mp3;

void Mp3BuildTables();
void Mp3FreeTables();
bool Mp3TablesBuilt();
