// A model archive on disk for tests: a fresh archive in a folder of the
// test's (ZvTestTempDir), made the default archive while it exists, with the stream and
// loose-file helpers the model tests use. Never in the product.
#pragma once

#include "base/rtl/shared/handle.h"

#include <cstdint>
#include <string>
#include <vector>

class CMdlTestArchive {
public:
    explicit CMdlTestArchive(const std::string& dir);
    ~CMdlTestArchive();
    CMdlTestArchive(const CMdlTestArchive&) = delete;
    CMdlTestArchive& operator=(const CMdlTestArchive&) = delete;

    // Null when the archive could not be made: the error code.
    uint32_t Error() const { return m_error; }
    bool IsOpen() const { return m_archive != nullptr; }
    // Writes a stream of fileId in the default archive.
    bool Put(uint32_t fileId, uint32_t stream, const std::vector<uint8_t>& bytes);
    // Closes the archive and opens it again, for reading only: every write
    // has landed, nothing of its streams is kept in memory (a stream opened
    // now is read from the disk), and nothing is written to it any more.
    bool ReopenReadOnly();
    // A stream's bytes; empty when it is missing.
    std::vector<uint8_t> Get(uint32_t fileId, uint32_t stream);
    // A loose file in the test's folder; its name as the program writes it.
    std::u16string PutLoose(const std::string& name, const std::vector<uint8_t>& bytes);
    const std::string& Dir() const { return m_dir; }

private:
    bool Open(uint32_t flags);

    std::string m_dir;
    HHandle m_archive = nullptr;
    uint32_t m_error = 0;
};

// A Linux path as the program writes paths.
std::u16string MdlProgramPath(const std::string& linuxPath);
