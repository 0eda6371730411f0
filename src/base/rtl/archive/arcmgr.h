// The archive store: one open archive file (format in arcformat.h) held in
// memory as its file table, its directory and its free space, with the
// stream operations on top, and the open, repair and commit that keep the
// file readable whatever moment the program or the machine stops.
//
// The store does no I/O of its own. Its owner hands it a disk as callbacks
// at open: reads, queued writes, a flush and a barrier, whose completions
// the owner reports back through ArchiveMgrNotify in the order they were
// queued. A change is durable once a commit has written the new directory
// and file table into free blocks, flushed, rewritten the 16-byte header
// tail, and flushed again; space that a change frees is not reused before
// that point, so the header in force never names overwritten data.
//
// Failures of the disk are not corruption. A read that fails makes the open
// fail with ARCHIVE_OPEN_IO_ERROR and leaves the file as it is (no repair, no
// new archive over it); a stream the repair cannot read stays. A write or a
// flush that fails stops all commits of this store: the file keeps its last
// durable state, and the failure shows in ArchiveMgrGetStatus and the log.
//
// Not thread-safe: the owner calls it under its own lock.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

struct CArchiveMgr;

// The disk. Each is called with the user value given at open. Reads and
// writes return false when they fail (a read that fails is not retried by
// the store); the write callback keeps what it needs of data before it
// returns.
using ArcFlushFn = void (*)(void* user);      // queue a flush; notice ARCHIVE_NOTIFY_FLUSH
using ArcBarrierFn = void (*)(void* user);    // queue a marker; notice ARCHIVE_NOTIFY_BARRIER
using ArcReadFn = bool (*)(void* user, uint64_t offset, void* buffer, uint32_t bytes);
using ArcWriteFn = bool (*)(void* user, uint64_t offset, const void* data, uint32_t bytes);
using ArcProgressFn = void (*)(uint32_t numerator, uint32_t denominator);

// Completion codes of ArchiveMgrNotify.
constexpr uint32_t ARCHIVE_NOTIFY_FLUSH = 0;
constexpr uint32_t ARCHIVE_NOTIFY_READ = 1;
constexpr uint32_t ARCHIVE_NOTIFY_BARRIER = 2;
constexpr uint32_t ARCHIVE_NOTIFY_WRITE = 3;

// Results of ArchiveMgrOpen.
constexpr uint32_t ARCHIVE_OPEN_FAILED = 0;     // not a usable archive and not writable
constexpr uint32_t ARCHIVE_OPEN_OK = 1;         // loaded, repaired or created
constexpr uint32_t ARCHIVE_OPEN_IO_ERROR = 2;   // a read failed (the file is left alone), or a new
                                                // archive's header could not be written

// Commit progress.
constexpr uint32_t ARCHIVE_STATE_READY = 0;
constexpr uint32_t ARCHIVE_STATE_WAIT_FLUSH = 1;     // tables written, waiting for the first flush
constexpr uint32_t ARCHIVE_STATE_WAIT_BARRIER = 2;   // header tail written, waiting for the barrier

// Opens the archive in a file of fileSize bytes. A writable store gets all
// callbacks; a read-only one gets null for flush, barrier, write and
// synchronous write and never writes. Loading validates the file; when it
// fails, or a repair was requested, the store repairs from the newest valid
// file table in the file and deletes files whose data is damaged; when no
// table is found a writable file becomes a new, empty archive. Progress
// (may be null) sees (numerator, denominator) during a repair, ending with
// (denominator, denominator). *archive is the open store, or null when the
// result is not ARCHIVE_OPEN_OK. Commits started here (after a repair or a
// creation) complete through ArchiveMgrNotify like any other.
uint32_t ArchiveMgrOpen(uint64_t fileSize, bool writable, ArcFlushFn flush, ArcReadFn asyncRead,
                        ArcReadFn syncRead, ArcProgressFn progress, ArcBarrierFn barrier,
                        ArcWriteFn write, ArcWriteFn syncWrite, void* user, CArchiveMgr** archive);
// Gives out the allocation end (the file may be cut there once every queued
// write is done) and destroys the store.
void ArchiveMgrClose(CArchiveMgr* archive, uint64_t* allocationEnd);

// The completion of an operation the store queued, with its result, in the
// order the operations were queued.
void ArchiveMgrNotify(CArchiveMgr* archive, uint32_t code, bool succeeded);
// Marks the archive for a repair at the next open (a stream failed its
// checksum). Only for data that was read and found wrong, never for a read
// that failed.
void ArchiveMgrRequestRepair(CArchiveMgr* archive);

// Streams. An entry index is a stream's unique stream id while the archive
// is open.
bool ArchiveMgrFind(CArchiveMgr* archive, uint32_t fileId, uint32_t stream, uint32_t* entryIndex);
bool ArchiveMgrOpenStream(CArchiveMgr* archive, uint32_t fileId, uint32_t stream, uint32_t* entryIndex,
                          uint32_t* size, uint32_t* trailerLength);
// Gives the entry's checksum and starts reading its stored bytes into buffer
// through the asynchronous read callback, whose result it returns. Only for
// entries of nonzero size.
bool ArchiveMgrReadStream(CArchiveMgr* archive, uint32_t entryIndex, void* buffer, uint32_t* crc);
// Writes one stream of size stored bytes, of which the last trailerLength
// are its trailer, creating the file or the stream as needed.
void ArchiveMgrWriteStream(CArchiveMgr* archive, uint32_t fileId, uint32_t stream, uint32_t* entryIndex,
                           const void* data, uint32_t size, uint32_t trailerLength);
// Removes the id; the streams go when no other id names them. False when
// the id was absent.
bool ArchiveMgrDelete(CArchiveMgr* archive, uint32_t fileId);
// Makes linkFileId name the streams of existingFileId (dropping what it
// named before). False when existingFileId is absent.
bool ArchiveMgrLink(CArchiveMgr* archive, uint32_t linkFileId, uint32_t existingFileId);
// The lowest and highest id naming the same streams as fileId.
bool ArchiveMgrGetLinkedRange(CArchiveMgr* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
// Appends every id naming the same streams as fileId (fileId among them),
// in no particular order; false, appending nothing, when fileId is absent.
// The linked range alone does not say which ids between its ends are linked.
bool ArchiveMgrGetLinkedIds(CArchiveMgr* archive, uint32_t fileId, TArray<uint32_t>* ids);
// Auto-commit (on at open) commits after every change. Setting it either
// way commits pending changes when no commit is in flight.
void ArchiveMgrSetAutoCommit(CArchiveMgr* archive, bool on);

struct ArchiveMgrEnumRecord {
    uint64_t offset;      // the stream's offset in the archive
    uint32_t size;        // stored size plus trailer length
    uint8_t stream;
    uint8_t flags;        // 0 here; the archive copy marks records with it
    uint16_t reserved;
    uint32_t lowestId;    // of the ids naming the file
    uint32_t highestId;
};
// Appends one record per stream, the streams of a file together in chain
// order.
void ArchiveMgrEnumFiles(CArchiveMgr* archive, TArray<ArchiveMgrEnumRecord>* records);

// What the store did and where its commits stand: for the owner's reports
// and for tests that check what is durable.
struct ArchiveMgrStatus {
    uint32_t generation;           // of the table in memory (the last commit begun)
    uint32_t committedGeneration;  // of the last table known durable (0: none yet)
    uint32_t writeState;           // ARCHIVE_STATE_*
    bool dirty;                    // changes no commit has taken up
    bool ioFailed;                 // a write or flush failed: commits have stopped
    uint32_t commitsDurable;
    uint32_t commitsFailed;
    uint64_t allocationEnd;
    uint32_t entryCount;
    // The open.
    bool created;                  // a new archive was made
    bool scanned;                  // the file was searched for a file table
    bool fileChecked;              // every stream's checksum was checked
    bool repairIncomplete;         // streams the check could not read; it runs again next open
    uint32_t filesDeleted;         // by the check
    uint32_t corrections;          // inconsistencies mended while loading
};
void ArchiveMgrGetStatus(CArchiveMgr* archive, ArchiveMgrStatus* status);

// Checks every invariant of the tables, the directory and the free space
// (chains, extents covering the file exactly once, the hash agreeing with
// the slots). False with a short reason when one fails; for tests and fuzz
// targets.
bool ArchiveMgrVerify(CArchiveMgr* archive, const char** reason);
