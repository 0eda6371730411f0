// The start-up's half of the skill controls: their world's live answers
// (ui_game_skills_live, which brings the character client, the agent views
// and the item client along).
#pragma once

void GmSkillUseLiveWorld();
