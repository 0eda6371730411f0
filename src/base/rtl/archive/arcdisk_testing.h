// An in-memory disk for the archive store (tests and fuzz targets only).
//
// The disk holds the file's bytes as a process would see them (every write
// applied at once) and keeps a log of what reached it: writes, flushes and
// barriers as they are queued, and the completions as they are delivered to
// the store. Completions wait in a queue until the test delivers them, in
// queued order, so a test decides when each flush and barrier completes and
// can change the archive meanwhile.
//
// From the log it builds the images a crash would leave at any point:
// - KillImage: the process was killed, so every write queued so far landed;
// - PowerLossImage: the machine lost power, so only the writes before the
//   last completed flush are sure to be there; each later write landed or
//   not, and one of them may be torn (some of its sectors landed, one of
//   them partly).
//
// Faults: the nth read, write or flush (counted from the disk's creation,
// 1 = the first) can fail, once or for good.
#pragma once

#include "base/rtl/archive/arcmgr.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class CArcMemDisk {
public:
    enum class Op : uint8_t {
        WRITE,          // queued write (also the synchronous one)
        FLUSH,          // flush queued
        FLUSH_DONE,     // its completion delivered (ok tells the result)
        BARRIER,
        BARRIER_DONE,
    };
    struct Event {
        Op op;
        bool ok;
        uint64_t offset;
        std::vector<uint8_t> data;
    };

    explicit CArcMemDisk(std::vector<uint8_t> image = {});
    ~CArcMemDisk();
    CArcMemDisk(const CArcMemDisk&) = delete;
    CArcMemDisk& operator=(const CArcMemDisk&) = delete;

    // Opens the store on this disk (read-only stores get no write callbacks).
    // The store stays the disk's until Close.
    uint32_t Open(bool writable, ArcProgressFn progress = nullptr);
    CArchiveMgr* Archive() const { return m_archive; }
    // Closes the store and cuts the image at its allocation end, as the
    // owner does, once every queued completion is delivered. False when no
    // store is open.
    bool Close(uint64_t* allocationEnd = nullptr);
    // Forgets the store without closing it (after a simulated crash the test
    // closes it itself).
    CArchiveMgr* Detach();

    // Completions. In immediate mode each is delivered from inside the
    // call that queued it, as a disk that finishes at once might do.
    void SetImmediate(bool immediate) { m_immediate = immediate; }
    size_t PendingNotices() const { return m_notices.size(); }
    // Delivers the oldest queued completion; false when none is queued.
    bool DeliverOne();
    // Delivers completions, including those they cause, until none is left.
    void DeliverAll();

    const std::vector<uint8_t>& Image() const { return m_image; }
    std::vector<uint8_t>& MutableImage() { return m_image; }

    // The log, from the disk's creation (or the last ClearLog).
    const std::vector<Event>& Log() const { return m_log; }
    // Forgets the log and takes the current image as the base of the crash
    // images: everything so far counts as durable. Crash images need it
    // called once before the workload (the disk keeps no copy otherwise).
    void ClearLog();
    // The file after a kill once the first prefix events of the log had
    // happened.
    std::vector<uint8_t> KillImage(size_t prefix) const;
    // The file after a power loss at the same point; the seed decides which
    // unsure writes land and how one is torn.
    std::vector<uint8_t> PowerLossImage(size_t prefix, uint64_t seed) const;
    // The index in the log of the FLUSH_DONE of the last successful flush
    // before prefix, or SIZE_MAX.
    size_t LastDurablePoint(size_t prefix) const;

    // Faults, counted from the disk's creation.
    void FailRead(uint32_t nth, bool forGood = false);
    void FailWrite(uint32_t nth, bool forGood = false);
    void FailFlush(uint32_t nth, bool forGood = false);
    uint32_t Reads() const { return m_reads; }
    uint32_t Writes() const { return m_writes; }
    uint32_t Flushes() const { return m_flushes; }

    // Applies the log's write event at index to image.
    void ApplyEvent(std::vector<uint8_t>* image, size_t index) const;
    const std::vector<uint8_t>& Base() const { return m_base; }

private:
    struct Notice {
        uint32_t code;
        bool ok;
        size_t flushEvent;   // for a flush: its FLUSH event in the log
    };
    struct Fault {
        uint32_t nth = 0;
        bool forGood = false;
        bool Hits(uint32_t n) const { return nth && (n == nth || (forGood && n > nth)); }
    };

    static void CbFlush(void* user);
    static void CbBarrier(void* user);
    static bool CbRead(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    static bool CbAsyncRead(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    static bool CbWrite(void* user, uint64_t offset, const void* data, uint32_t bytes);
    static bool CbSyncWrite(void* user, uint64_t offset, const void* data, uint32_t bytes);

    bool Read(uint64_t offset, void* buffer, uint32_t bytes);
    void Queue(const Notice& notice);
    bool DoWrite(uint64_t offset, const void* data, uint32_t bytes, bool sync);
    static void Apply(std::vector<uint8_t>* image, uint64_t offset, const uint8_t* data, size_t bytes);

    std::vector<uint8_t> m_image;
    std::vector<uint8_t> m_base;
    std::vector<Event> m_log;
    std::deque<Notice> m_notices;
    CArchiveMgr* m_archive = nullptr;
    bool m_immediate = false;
    uint32_t m_reads = 0;
    uint32_t m_writes = 0;
    uint32_t m_flushes = 0;
    Fault m_readFault;
    Fault m_writeFault;
    Fault m_flushFault;
};

// The crash images of every prefix of a disk's log, built step by step:
// each prefix costs the events it adds, not the whole log again.
class CArcCrashImages {
public:
    explicit CArcCrashImages(const CArcMemDisk& disk);

    // The log's length: prefixes run from 0 to this.
    size_t Prefixes() const { return m_disk.Log().size(); }
    size_t Prefix() const { return m_prefix; }
    // Moves to the next prefix; false past the whole log.
    bool Next();
    const std::vector<uint8_t>& Kill() const { return m_kill; }
    std::vector<uint8_t> PowerLoss(uint64_t seed) const;

private:
    const CArcMemDisk& m_disk;
    size_t m_prefix = 0;
    std::vector<uint8_t> m_kill;
    std::vector<uint8_t> m_durable;   // the writes before m_durableEnd
    size_t m_durableEnd = 0;
};
