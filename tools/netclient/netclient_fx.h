// What the character views show and sound beside their figures, in the
// game UI of "play ... ui": their footsteps, prints, voices and fight
// sounds installed as the client installs them, and the answers of the
// "sounds" and "footprints" commands.
#pragma once

#include <string>

void NetFxInstall();
void NetFxRemove();
// The JSON fields: how many sounds the views played and the newest 64
// with their places.
std::string NetFxSounds();
// The JSON fields: how many map cells hold footprints, and the prints in
// the cell under the player's character.
std::string NetFxFootprints();
