// Crash dumps come back from users' machines: the reader and the viewer's
// text must take any bytes.
#include "sys/debug/dump.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SysDump dump;
    std::string error;
    if (SysDumpRead(data, size, &dump, &error))
        (void)SysDumpFormat(dump);
    return 0;
}
