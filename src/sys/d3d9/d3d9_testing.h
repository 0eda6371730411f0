// For the tests of code that draws through the graphics stand-in.
#pragma once

#include "sys/d3d9/d3d9_config.h"

// Starts a test over: this configuration (the default profile when null,
// whose strict checks fail the running test on misuse), the recording back
// end with an empty log, no misuse counted, and "d3d9.dll" present.
void SysD3d9TestingStart(const SysD3d9Config* config = nullptr);
