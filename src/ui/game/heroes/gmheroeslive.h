// The hero and pet panels' world over the character client (the program's
// start-up installs it).
#pragma once

void GmHeroUseLiveWorld();
