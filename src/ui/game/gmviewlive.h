// The game view's live world: the agent views, the current map and the
// post-processing passes, as the program's start-up installs them
// (GmViewSetWorldCalls).
#pragma once

#include "ui/game/gmview.h"

const GmViewWorldCalls* GmViewLiveWorldCalls();
// Where the view starts, from the mission and character clients and the
// command line (GmViewSetPlaceQuery).
GmViewPlace GmViewLivePlace();
// The character client's word on the controlled player's PvP items.
bool GmViewLiveControlledMakesPvpItems();
