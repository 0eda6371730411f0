// The map tests' archive: one for the process, since the default archive
// cannot be unset and the file system starts once. Each test uses file ids
// of its own.
#pragma once

#include "base/file/file.h"
#include "base/os/exe/exeapi.h"

#include "testing/zv_test.h"

#include <string>

inline void MapTestEnsureArchive() {
    static HArchive s_archive = [] {
        IoApiInit();
        const std::string dir = ZvTestTempDir() + "/content.dat";
        std::u16string path(dir.begin(), dir.end());
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(archive);
        return archive;
    }();
    ASSERT_TRUE(s_archive);
}
