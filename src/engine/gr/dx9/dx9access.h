// The back end's copy of the front end's accessor table (ddiaccess.h).
//
// The create command hands the front end's table over by address; the back
// end copies it and reads front-end objects through its copy from then on.
// The copy is written by every create command and kept for the process.
#pragma once

#include "engine/gr/device/ddiaccess.h"

// Copies the table a create command carried.
void Dx9AccessSet(const GrDdiAccessors* table);
// The back end's copy: every slot null until the first create command.
const GrDdiAccessors& Dx9Access();
