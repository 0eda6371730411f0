// The cinematic client's services in the world (the map, the agent views,
// the sound engine, the post-processing, the downloads), which the game
// modules' start-up installs with CinematicCliSetServices.
#pragma once

#include "game/cinematic/cinematicservices.h"

const CinematicCliServices& CinematicWorldServices();
