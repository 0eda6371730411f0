// The Game frame's map loader in the product (UiShellServices::loadMap):
// the world map of a mission's load message becomes current, the agent
// simulation takes its bounds and the agent views start over on it.
#pragma once

struct UiMsgMissionLoadMap;

bool UiMainLoadMap(const UiMsgMissionLoadMap* load);
// The world is left: the agent views end and the map goes.
void UiMainUnloadMap();
