// Tests keep the archive in their own temporary folder, so tests running side
// by side never share one.
#pragma once

#include "download/dnarchive.h"
#include "testing/zv_test.h"

#include <cstdint>
#include <string>

// Points the archive at the test's folder and opens it, made anew.
inline bool DnArchiveTestingOpen() {
    std::u16string folder;
    for (char c : ZvTestTempDir())
        folder += c == '/' ? u'\\' : char16_t(uint8_t(c));
    DnArchiveSetFolder(folder.c_str());
    return DnArchiveOpen(true);
}
