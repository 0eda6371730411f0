// The mute sound device: takes every sound, plays none of them.
//
// It accepts everything the engine does with sounds (creating, decoding and
// writing data, playing, streaming) and keeps each sound's play position
// moving with time, so that timed and streamed sounds end and refill as on a
// real device; the data written is thrown away. The "mute" switch and the
// device preference 3 choose it.
//
// Positions move with the program's clock (sys/time), brought up to date at
// each engine step (FrameWork): a sound's position is the bytes its format's
// average rate gives for the time since it was played. A one-shot stops at
// its end with its position on its last byte (0 when it has none); a loop
// wraps. Duplicates are the same sound with one more reference: they share
// one play state.
//
// Lock hands out one shared scratch buffer (the data is never kept), one
// lock at a time: locking twice asserts "!s_bufferLocked", unlocking
// without a lock asserts "s_bufferLocked".
#pragma once

#include "engine/sound/snddevice.h"

#include <cstddef>

CSndDevice* SndMuteDevice();

// The scratch buffer's size in bytes, for tests.
size_t SndMuteScratchBytes();
