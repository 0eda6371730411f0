// For the start-up's tests: a step made to fail, and a clean slate between
// start-ups in one process. Linked as client_main_testing; never in the
// product.
#pragma once

#include "client/main/main_internal.h"

// The step that fails in the next start-ups (MAIN_STEP_NONE: none).
void MainTestingFailStep(MainStep step);
// Forgets what a finished run left: the start-up's own state, the switches,
// the preferences and the install services' texts.
void MainTestingReset();
