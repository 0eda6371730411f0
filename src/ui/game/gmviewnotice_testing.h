// The layouts of the notices the game view subscribes to, for the random
// notice drivers of its property test and its fuzz target (ui_game_testing).
#pragma once

#include "ui/game/uirandom_testing.h"

#include <cstdint>
#include <vector>

// Every notice of the view with its record's fields (UiRandomNotices'
// kinds), beside those UiRandomNotices knows already. The record that
// points at a whole structure (a buff) is the drivers' own.
void GmViewNoticeAddRandom(UiRandomNotices* notices);

struct GmViewNoticeLayout {
    uint32_t msgId;
    bool value;  // one value in place of a record
    std::vector<UiRandomNotices::Field> fields;
};
// The same notices, and those of ui/uimsg.h the view handles too.
const std::vector<GmViewNoticeLayout>& GmViewNoticeLayouts();
