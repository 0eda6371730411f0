// Shared by the frame benchmarks.
#pragma once

// The frame system on a game context run by hand, made once per process.
void BenchStartFrames();
