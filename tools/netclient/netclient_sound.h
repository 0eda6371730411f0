// netclient's ears (--sound): the sound engine on the DirectSound device
// over the mixer's capture output, whose virtual clock the drawn frames
// move on by the time each took, and what the mix held since it was last
// asked ("heard"). Without --sound the sound engine is never started, as
// before, and the UI's sounds go nowhere.
#pragma once

#include "sys/user/user.h"

#include <cstdint>
#include <string>

// In the game context, before the UI's first sound. False (said on
// standard error) when the capture output or the device cannot be had.
bool NetSoundStart(SysHwnd window);
bool NetSoundStarted();
// After each drawn frame: the mix of that frame's milliseconds.
void NetSoundRender(uint32_t elapsedMs);
// The mix since the last call: its length, root mean square and largest
// sample, and the mixer's voices alive now, as JSON fields; then it starts
// again.
std::string NetSoundHeard();
void NetSoundStop();
