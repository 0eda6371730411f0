#include "engine/agentview/agentview.h"

#include "core/error/error.h"

namespace {

// Nesting count of AvHideAll: the views stay hidden until every hide has
// been answered by a show.
uint32_t s_hideCount = 0;

}  // namespace

void AvHideAll() { ++s_hideCount; }

void AvShowAll() {
    ASSERT_MSG(s_hideCount, "s_hideCount");
    --s_hideCount;
}

bool AvAreAllHidden() { return s_hideCount != 0; }
