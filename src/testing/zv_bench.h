// What the benchmark driver (bench_main.cpp) offers the benchmarks.
#pragma once

// Runs cleanup once every case has run and the ratios are printed, while the
// program's state is still whole (unlike an exit handler, which may run after
// the statics it reads are gone). A benchmark that makes files or folders
// removes them here. Cleanups run newest first.
void ZvBenchAtEnd(void (*cleanup)());
