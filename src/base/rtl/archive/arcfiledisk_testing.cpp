/*
 * Performs the store's file operations at the moment they are asked for, and holds back the news
 * of their completion. Open hands the store a set of static callbacks with this object as their
 * user pointer. Flushes, barriers and asynchronous reads and writes queue a notice that DeliverAll
 * passes on, while the synchronous read and write answer through their return value.
 */
#include "base/rtl/archive/arcfiledisk_testing.h"

#include "sys/fs/fs.h"

// The store is closed before the file, because its callbacks use m_file. Notices still queued are
// dropped.
CArcFileDisk::~CArcFileDisk() {
    if (m_archive)
        ArchiveMgrClose(m_archive, nullptr);
    if (m_file)
        SysCloseFile(m_file);
}

uint32_t CArcFileDisk::Open(bool writable) {
    m_notices.clear();
    m_file = SysCreateFile(m_path.c_str(), writable ? SYS_FILE_ACCESS_READ_WRITE : SYS_FILE_ACCESS_READ,
                           writable ? SYS_FILE_SHARE_NONE : SYS_FILE_SHARE_READ,
                           writable ? SYS_OPEN_ALWAYS : SYS_OPEN_EXISTING, 0);
    uint64_t size = 0;
    if (!m_file || !SysGetFileSize(m_file, &size)) {
        if (m_file)
            SysCloseFile(m_file);
        m_file = nullptr;
        return ARCHIVE_OPEN_IO_ERROR;
    }
    uint32_t result;
    if (writable)
        result = ArchiveMgrOpen(size, true, CbFlush, CbAsyncRead, CbRead, nullptr, CbBarrier, CbWrite,
                                CbSyncWrite, this, &m_archive);
    else
        result = ArchiveMgrOpen(size, false, nullptr, CbAsyncRead, CbRead, nullptr, nullptr, nullptr, nullptr,
                                this, &m_archive);
    if (result != ARCHIVE_OPEN_OK) {
        SysCloseFile(m_file);
        m_file = nullptr;
    }
    return result;
}

void CArcFileDisk::DeliverAll() {
    while (!m_notices.empty()) {
        // The notice is taken off the queue before the store hears of it. The store may call back
        // and queue more, which this same loop then delivers.
        Notice notice = m_notices.front();
        m_notices.pop_front();
        if (m_archive)
            ArchiveMgrNotify(m_archive, notice.code, notice.ok);
    }
}

void CArcFileDisk::Close() {
    DeliverAll();
    if (m_archive) {
        uint64_t end = 0;
        ArchiveMgrClose(m_archive, &end);
        m_archive = nullptr;
        uint64_t size = 0;
        // The file is only ever shortened here, and only after the store has closed and reported
        // its end.
        if (m_file && SysGetFileSize(m_file, &size) && end < size)
            SysSetFileSize(m_file, end);
    }
    if (m_file)
        SysCloseFile(m_file);
    m_file = nullptr;
}

CArchiveMgr* CArcFileDisk::Abandon() {
    CArchiveMgr* archive = m_archive;
    m_archive = nullptr;
    m_notices.clear();
    if (m_file)
        SysCloseFile(m_file);
    m_file = nullptr;
    return archive;
}

void CArcFileDisk::CbFlush(void* user) {
    auto* disk = static_cast<CArcFileDisk*>(user);
    // The flush runs now and its result is stored, so the store learns of a failure only at
    // delivery.
    disk->m_notices.push_back(Notice{ARCHIVE_NOTIFY_FLUSH, SysFlushFileBuffers(disk->m_file)});
}

void CArcFileDisk::CbBarrier(void* user) {
    static_cast<CArcFileDisk*>(user)->m_notices.push_back(Notice{ARCHIVE_NOTIFY_BARRIER, true});
}

bool CArcFileDisk::CbRead(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    return SysReadFile(static_cast<CArcFileDisk*>(user)->m_file, offset, buffer, bytes, nullptr);
}

bool CArcFileDisk::CbAsyncRead(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    auto* disk = static_cast<CArcFileDisk*>(user);
    // A failed read still returns true, as the request was accepted; the failure travels in the
    // notice. CbWrite does the same.
    disk->m_notices.push_back(Notice{ARCHIVE_NOTIFY_READ, CbRead(user, offset, buffer, bytes)});
    return true;
}

bool CArcFileDisk::CbWrite(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    auto* disk = static_cast<CArcFileDisk*>(user);
    disk->m_notices.push_back(Notice{ARCHIVE_NOTIFY_WRITE, SysWriteFile(disk->m_file, offset, data, bytes, nullptr)});
    return true;
}

bool CArcFileDisk::CbSyncWrite(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    return SysWriteFile(static_cast<CArcFileDisk*>(user)->m_file, offset, data, bytes, nullptr);
}
