// For the frame tests of a module that owns the frame system's start-up
// (the UI's): what FrameTest runs in the game context's start instead of
// FrameInitialize, and in its shutdown instead of FrameShutdown. Null puts
// the frame system's own back. Set before SetUp; a fixture that sets it
// puts it back in its TearDown.
#pragma once

#include "engine/gr/gr.h"

namespace frametest {

void FrameTestSetStartUp(void (*start)(HGrDevice), void (*stop)());

}  // namespace frametest
