// Finding the first unit below a limit in a run of text, eight units at a
// time where the processor allows.
#pragma once

#include <cstdint>

// The first unit of [p, end) below limit (at least 1), or end when there is
// none.
const char16_t* TextFindBelow(const char16_t* p, const char16_t* end, char16_t limit);
// The first unit of [p, end) below limit or equal to a or b, or end.
const char16_t* TextFindBelowOr(const char16_t* p, const char16_t* end, char16_t limit, char16_t a, char16_t b);
