// The views of world objects that are not characters (items on the ground,
// mannequins), connected to the agent views' frame, the character client's
// mannequin messages and the item client's item agents by AvObjectsInstall,
// which also lets the composites read the item client's records of what
// the bodies wear.
#pragma once

void AvObjectsInstall();
void AvObjectsRemove();
