// The folder the window tests' libraries write a failed frame's pictures
// to, for the fuzz targets that link those libraries without the test
// runner (whose main would be the replay driver's rival).
#include "testing/zv_test.h"

#include <cstdlib>

std::string ZvTestTempDir() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp");
}
