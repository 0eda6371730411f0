// Decoding one frame whose header and side information were read: its main
// data into the reservoir, then each granule to PCM.
#pragma once

#include "engine/sound/mp3/mp3stream.h"

// False when the frame yields no PCM (its main data is cut by the input's
// end or starts before the reservoir's data).
bool Mp3DecodeFrameData(Mp3Stream* mp);
