// For the tests of code that draws through the graphics stand-in.
#pragma once

#include "sys/d3d9/d3d9_config.h"

// Starts a test over: this configuration (the default profile when null,
// whose strict checks fail the running test on misuse), the recording back
// end with an empty log, no misuse counted, and "d3d9.dll" present.
void SysD3d9TestingStart(const SysD3d9Config* config = nullptr);

// A windowed 16 x 16 device on the back end that draws nothing, with the
// default profile's checks not strict, for programs that need a device to
// create shaders and states on (benchmarks, fuzz targets); null when none
// can be made. The object that made it stays alive with it.
class SysD3d9Device;
SysD3d9Device* SysD3d9TestingNullDevice(uint32_t behaviourFlags);
