// Hive files are read from the user's disk, where anything may have been
// written to them. Whatever the bytes: no crash, and what was read (the
// whole hive or its valid prefix) writes out as a file that reads back
// whole and unchanged.
#include "sys/registry/hive.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SysRegHive hive;
    SysRegHiveParse(reinterpret_cast<const char*>(data), size, &hive);
    std::string written = SysRegHiveWrite(hive);
    SysRegHive again;
    if (!SysRegHiveParse(written.data(), written.size(), &again) || !(again == hive))
        std::abort();
    if (SysRegHiveWrite(again) != written)
        std::abort();
    return 0;
}
