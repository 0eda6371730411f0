// Puts the input-method layer (base/os/ime) behind the OS input queue's
// hooks. The layer lives below this library, so the start-up side installs
// it here once the game window's thread runs.
#pragma once

// Fills the queue's hook table with the layer and lets the layer post its
// program messages into the queue.
void ImeInstall();
// Back to no input method.
void ImeUninstall();
