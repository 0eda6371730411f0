// The map tests' archive: one for the process, since the default archive
// cannot be unset and the file system starts once. Each test uses file ids
// of its own.
#pragma once

#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/shared/handle.h"

#include "testing/zv_test.h"

#include <cstdint>
#include <string>
#include <vector>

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

// A stream of a file in the default archive, written whole.
inline void MapTestWriteStream(uint32_t fileId, uint32_t stream, const std::vector<uint8_t>& bytes) {
    HFile file = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

// A stream of a file in the default archive, read whole; empty when it is
// not there.
inline std::vector<uint8_t> MapTestReadStream(uint32_t fileId, uint32_t stream) {
    std::vector<uint8_t> bytes;
    HFile file = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
    if (!file)
        return bytes;
    uint32_t count = 0;
    if (const void* data = FileLock(file, &count)) {
        bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
        FileUnlock(file, data);
    }
    HandleClose(file);
    return bytes;
}
