// The archive store over a real file through the file stand-in (tests
// only): reads, writes and flushes happen at once, and their completions
// wait in a queue for the test to deliver, as the file layer's worker would
// report them. With the file stand-in's fault shim this puts the store on
// failing and crashing files.
#pragma once

#include "base/rtl/archive/arcmgr.h"

#include <cstdint>
#include <deque>
#include <string>

struct SysFile;

class CArcFileDisk {
public:
    explicit CArcFileDisk(std::string path) : m_path(std::move(path)) {}
    ~CArcFileDisk();
    CArcFileDisk(const CArcFileDisk&) = delete;
    CArcFileDisk& operator=(const CArcFileDisk&) = delete;

    // Opens the file (created when writable and missing) and the store on
    // it; ARCHIVE_OPEN_IO_ERROR when the file does not open.
    uint32_t Open(bool writable);
    CArchiveMgr* Archive() const { return m_archive; }
    void DeliverAll();
    // Delivers what is queued, closes the store, cuts the file at the
    // allocation end when that is shorter, and closes the file.
    void Close();
    // Closes the file and hands over the store without closing it, as a
    // process that died would leave things.
    CArchiveMgr* Abandon();

private:
    static void CbFlush(void* user);
    static void CbBarrier(void* user);
    static bool CbRead(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    static bool CbAsyncRead(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    static bool CbWrite(void* user, uint64_t offset, const void* data, uint32_t bytes);
    static bool CbSyncWrite(void* user, uint64_t offset, const void* data, uint32_t bytes);

    struct Notice {
        uint32_t code;
        bool ok;
    };

    std::string m_path;
    SysFile* m_file = nullptr;
    CArchiveMgr* m_archive = nullptr;
    std::deque<Notice> m_notices;
};
