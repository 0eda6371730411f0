// The game modules' start-up: what each module that runs on the game
// connection contributes before the first game connection is made — its
// messages on the game channel (with the connection handed to it when one
// opens) and the agent kinds it makes. A module's property-context slot
// joins when its context is first asked for.
//
// Start-up thread, before the game connection exists; a second call
// changes nothing.
#pragma once

void GameModulesRegister();
