// The model views: where the viewer stands, which the level of detail,
// billboards and impostors measure against (ModelViewSet, ModelViewPush and
// ModelViewPop in model.h).
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

struct CModelView {
    GrVector3 eye;
    // The billboards' rotations: three rows of four, the fourth 0. The
    // spherical one faces the viewer, the vertical one turns about the
    // vertical axis only.
    float spherical[3][4];
    float vertical[3][4];
};

// The top entry of the stack.
const CModelView& ModelViewTop();
// Entries on the stack (1 at least).
uint32_t ModelViewCount();
// The stack back to its one start-up entry: for test programs that share
// one process.
void IModelViewReset();
