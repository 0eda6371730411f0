// The hero and pet panels' world over the character client, and the skill
// controls the skill dialogs are made of in the game view's registry (the
// program's start-up installs both).
#pragma once

void GmHeroUseLiveWorld();
