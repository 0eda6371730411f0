// The score history inside the module: the writers the server's messages
// call. Each logs and drops what does not fit (false).
#pragma once

#include <cstdint>

bool CharScoreAppend(const uint32_t* words, uint32_t count);
bool CharScoreSetAll(uint32_t sliceCount, uint32_t mask);
bool CharScoreAddSlice(uint32_t slice, uint32_t mask);
