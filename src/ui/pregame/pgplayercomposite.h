// The pregame's characters as player composites: the factory the pregame
// scene builds its figures with once the composite data is loaded, and the
// update that runs the composites' pending work in the scene's frame.
#pragma once

#include "ui/pregame/pgcomposite.h"

// Installs the player composites as the pregame's figures (and their
// update in the scene's frame); PgCompositeSetFactory (null) puts the
// placeholder back.
void PgPlayerCompositesInstall();
// The factory itself: null (and *body null) when the composite data holds
// no body, so that the placeholder stands in.
CPgComposite* PgPlayerCompositeCreate(uint32_t appearance, const GrVector3* position, HModel* body);
// The composites' start-up (the data file) and shutdown, for the program's
// start-up seam.
void PgPlayerCompositesStartup();
void PgPlayerCompositesShutdown();
