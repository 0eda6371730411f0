// The character client and the agent views joined: the character client's
// creations, removals, control and team changes make and tell the views,
// and the views ask the character client for the classes, names, the
// player and the allegiances. Installed once by the program before the
// game starts. Game context only.
#pragma once

void CharViewsInstall();
// Both sides back to their empty tables.
void CharViewsUninstall();
