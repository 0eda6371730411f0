// The start-up's half of the heads-up windows: their world's live answers
// (ui_game_target_live, which brings the agent views and the character
// client along).
#pragma once

void GmTargetUseLiveWorld();
