// Whether a capture read a picture: GrDeviceCapture zero-fills (or leaves)
// what the back end cannot read back (a lost device, a target it cannot
// lock), which a caller cannot tell from a black frame by the pixels alone.
#pragma once

// True when the last GrDeviceCapture read pixels back into bits; asking
// forgets the answer.
bool GrDeviceCaptureWasRead(const void* bits);
// The capture's start: no picture read yet.
void IGrDeviceCaptureForget();
