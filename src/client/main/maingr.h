// The graphics device of a run. The pregame UI makes and configures it when
// it exists; until then the start-up makes it just before the UI would
// start, in the windowed mode, so that every run has the device the rest
// of the client draws with, and presents a cleared frame on each frame of
// the game context so that the game window shows and its input flows.
//
// The device draws through the graphics stand-in's "gl" back end when this
// machine can make an OpenGL context (on the display's window when there is
// one, headless otherwise), and through its "null" back end when it cannot.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

// Registers the stand-in's libraries and back ends and chooses one. Once,
// before the first device.
void MainGrChooseBackEnd();
// False when the back end refused the device (logged).
bool MainGrCreateDevice();
// The device made (null before MainGrCreateDevice); the start-up keeps its
// reference until MainGrDestroyDevice.
HGrDevice MainGrGetDevice();
// The UI draws the frames from now on.
void MainGrStopFrames();
// The frames presented by the start-up so far.
uint32_t MainGrFramesPresented();
// Nothing when there is none.
void MainGrDestroyDevice();
