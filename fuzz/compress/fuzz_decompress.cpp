// Plain streams: any input either fails cleanly or fills exactly the
// announced output, and agrees with the reference decoder.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_compress::Check(data, size, nullptr, 0);
    return 0;
}
