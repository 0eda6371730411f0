// What the program installs for play, for the clients that tests and tools
// run in its place (the end-to-end play test, netclient's game UI): the
// game-UI context, the world map, the game camera over the live world, the
// icon caches, the game view's world calls and place query, the characters' views and
// composites, the game view's notices and windows (uimainwindows.h), the Game frame's map loader
// and screens (the pregame a stand-in) and the play requests. Game
// context; linked as ui_shell_main_testing, never in the product.
#pragma once

void UiMainTestingInstallPlay();
// All of it undone, the map unloaded and the map's process state reset.
void UiMainTestingRemovePlay();
