/*
 * Stands in for the disk under an archive store. The callbacks given to the store act on a byte
 * vector at once, log writes, flushes and barriers, and, except for plain and synchronous calls,
 * queue a completion that the store hears of on delivery. Crash images come from replaying the
 * log's successful writes over a copy of the base image. A FLUSH_DONE event points back to its
 * FLUSH event, and that position divides the writes sure to survive a power loss from the doubtful
 * ones.
 */
#include "base/rtl/archive/arcdisk_testing.h"

#include "core/error/error.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

constexpr uint64_t SECTOR_BYTES = 512;

}  // namespace

CArcMemDisk::CArcMemDisk(std::vector<uint8_t> image) : m_image(std::move(image)) {}

CArcMemDisk::~CArcMemDisk() {
    // Completions still queued are dropped and the image is not cut. After Detach the pointer is
    // null, so a store handed over is not closed here.
    if (m_archive)
        ArchiveMgrClose(m_archive, nullptr);
}

uint32_t CArcMemDisk::Open(bool writable, ArcProgressFn progress) {
    ASSERT(!m_archive);
    // Completions left from an earlier store must not reach the new one. The log and the fault
    // counters carry on across opens.
    m_notices.clear();
    if (writable)
        return ArchiveMgrOpen(m_image.size(), true, CbFlush, CbAsyncRead, CbRead, progress, CbBarrier, CbWrite,
                              CbSyncWrite, this, &m_archive);
    return ArchiveMgrOpen(m_image.size(), false, nullptr, CbAsyncRead, CbRead, progress, nullptr, nullptr,
                          nullptr, this, &m_archive);
}

bool CArcMemDisk::Close(uint64_t* allocationEnd) {
    if (!m_archive)
        return false;
    // Comes before the close because the completions need an open store, and one may make it write
    // more.
    DeliverAll();
    uint64_t end = 0;
    ArchiveMgrClose(m_archive, &end);
    m_archive = nullptr;
    // The owner cuts the file at the allocation end only after writes, as
    // the file layer does; a smaller file is left as it is.
    if (end < m_image.size())
        m_image.resize(end);
    if (allocationEnd)
        *allocationEnd = end;
    return true;
}

// The store still has this disk as its callback argument, so the disk must outlive it.
CArchiveMgr* CArcMemDisk::Detach() {
    CArchiveMgr* archive = m_archive;
    m_archive = nullptr;
    m_notices.clear();
    return archive;
}

bool CArcMemDisk::DeliverOne() {
    if (m_notices.empty())
        return false;
    Notice notice = m_notices.front();
    // Popped before the store is told: the notification may queue more, and in immediate mode
    // deliver them from within.
    m_notices.pop_front();
    // For FLUSH_DONE the offset field holds the log index of the FLUSH event, not a file position.
    // Logging precedes the notification, so writes the store issues in reply come later in the
    // log.
    if (notice.code == ARCHIVE_NOTIFY_FLUSH)
        m_log.push_back(Event{Op::FLUSH_DONE, notice.ok, notice.flushEvent, {}});
    else if (notice.code == ARCHIVE_NOTIFY_BARRIER)
        m_log.push_back(Event{Op::BARRIER_DONE, notice.ok, 0, {}});
    if (m_archive)
        ArchiveMgrNotify(m_archive, notice.code, notice.ok);
    return true;
}

void CArcMemDisk::Queue(const Notice& notice) {
    m_notices.push_back(notice);
    // Immediate mode delivers from inside the store's call, so the store
    // sees completions while it is still in the call that queued them.
    if (m_immediate && m_archive)
        DeliverAll();
}

void CArcMemDisk::DeliverAll() {
    while (DeliverOne()) {
    }
}

void CArcMemDisk::ClearLog() {
    // Call with no flush pending: its notice holds an index into the log being dropped.
    m_log.clear();
    m_base = m_image;
}

// A write past the end fills the gap with zeros: 10 bytes at 200 in a 100-byte image grow it to
// 210, with 100 to 199 zero. An empty write does not grow it.
void CArcMemDisk::Apply(std::vector<uint8_t>* image, uint64_t offset, const uint8_t* data, size_t bytes) {
    if (!bytes)
        return;
    if (image->size() < offset + bytes)
        image->resize(offset + bytes, 0);
    std::memcpy(image->data() + offset, data, bytes);
}

std::vector<uint8_t> CArcMemDisk::KillImage(size_t prefix) const {
    std::vector<uint8_t> image = m_base;
    for (size_t i = 0; i < prefix && i < m_log.size(); ++i)
        ApplyEvent(&image, i);
    return image;
}

size_t CArcMemDisk::LastDurablePoint(size_t prefix) const {
    // Tests i, then lowers it, so the scan runs from prefix - 1 down to 0, and prefix 0 finds
    // nothing.
    for (size_t i = std::min(prefix, m_log.size()); i--;) {
        if (m_log[i].op == Op::FLUSH_DONE && m_log[i].ok)
            return i;
    }
    return SIZE_MAX;
}

// The unsure writes (queued at or after durableEnd, before prefix) land,
// do not, or one of them tears, on top of the durable image.
static void LandUnsure(const CArcMemDisk& disk, std::vector<uint8_t>* image, size_t durableEnd, size_t prefix,
                       uint64_t seed) {
    const auto& log = disk.Log();
    std::vector<size_t> unsure;
    // Starts at the FLUSH, not its completion. With WRITE, FLUSH, WRITE, FLUSH_DONE, durableEnd is
    // 1 and the second write stays unsure. Barriers settle nothing here.
    for (size_t i = durableEnd; i < prefix; ++i) {
        if (log[i].op == CArcMemDisk::Op::WRITE && log[i].ok)
            unsure.push_back(i);
    }
    if (unsure.empty())
        return;
    std::mt19937_64 random(seed);
    // One share per image, from 0 (no untorn write lands) to 100 (all do), so images vary from
    // nearly bare to nearly complete.
    uint32_t landPercent = uint32_t(random() % 101);
    size_t torn = unsure[random() % unsure.size()];
    for (size_t i : unsure) {
        const CArcMemDisk::Event& e = log[i];
        if (i != torn) {
            if (random() % 100 < landPercent)
                disk.ApplyEvent(image, i);
            continue;
        }
        // Sector by sector: each lands whole, not at all, or its first part.
        uint64_t end = e.offset + e.data.size();
        for (uint64_t at = e.offset; at < end;) {
            // Pieces follow sector bounds in the file, not the write's start: 600 bytes at 500
            // split into 12, 512 and 76.
            uint64_t sectorEnd = std::min(end, (at / SECTOR_BYTES + 1) * SECTOR_BYTES);
            uint64_t bytes = sectorEnd - at;
            uint64_t keep = 0;
            switch (random() % 3) {
            case 0:
                keep = bytes;
                break;
            case 1:
                break;
            default:
                // From 0 to bytes - 1; bytes is at least 1 because at < end.
                keep = random() % bytes;
                break;
            }
            if (keep) {
                if (image->size() < at + keep)
                    image->resize(at + keep, 0);
                std::memcpy(image->data() + at, e.data.data() + (at - e.offset), keep);
            }
            at = sectorEnd;
        }
    }
}

std::vector<uint8_t> CArcMemDisk::PowerLossImage(size_t prefix, uint64_t seed) const {
    prefix = std::min(prefix, m_log.size());
    size_t done = LastDurablePoint(prefix);
    // Writes queued before the completed flush are on disk.
    size_t durableEnd = done == SIZE_MAX ? 0 : size_t(m_log[done].offset);
    std::vector<uint8_t> image = m_base;
    for (size_t i = 0; i < durableEnd; ++i)
        ApplyEvent(&image, i);
    LandUnsure(*this, &image, durableEnd, prefix, seed);
    return image;
}

void CArcMemDisk::ApplyEvent(std::vector<uint8_t>* image, size_t index) const {
    const Event& e = m_log[index];
    if (e.op == Op::WRITE && e.ok)
        Apply(image, e.offset, e.data.data(), e.data.size());
}

CArcCrashImages::CArcCrashImages(const CArcMemDisk& disk)
    : m_disk(disk), m_kill(disk.Base()), m_durable(disk.Base()) {}

bool CArcCrashImages::Next() {
    if (m_prefix >= m_disk.Log().size())
        return false;
    // Event m_prefix is applied before the count rises, so prefix n covers events 0 to n - 1.
    m_disk.ApplyEvent(&m_kill, m_prefix);
    ++m_prefix;
    size_t done = m_disk.LastDurablePoint(m_prefix);
    size_t durableEnd = done == SIZE_MAX ? 0 : size_t(m_disk.Log()[done].offset);
    // Completions arrive in queued order, so the bound does not move back and each durable write
    // is applied once.
    for (; m_durableEnd < durableEnd; ++m_durableEnd)
        m_disk.ApplyEvent(&m_durable, m_durableEnd);
    return true;
}

std::vector<uint8_t> CArcCrashImages::PowerLoss(uint64_t seed) const {
    std::vector<uint8_t> image = m_durable;
    // Same bounds and seed as PowerLossImage, hence the same image.
    LandUnsure(m_disk, &image, m_durableEnd, m_prefix, seed);
    return image;
}

// A new call replaces the earlier fault, and nth 0 clears it. To fail the next read, pass Reads()
// + 1.
void CArcMemDisk::FailRead(uint32_t nth, bool forGood) { m_readFault = Fault{nth, forGood}; }
void CArcMemDisk::FailWrite(uint32_t nth, bool forGood) { m_writeFault = Fault{nth, forGood}; }
void CArcMemDisk::FailFlush(uint32_t nth, bool forGood) { m_flushFault = Fault{nth, forGood}; }

bool CArcMemDisk::Read(uint64_t offset, void* buffer, uint32_t bytes) {
    ++m_reads;
    if (m_readFault.Hits(m_reads)) {
        std::memset(buffer, 0, bytes);
        return false;
    }
    // Past the end reads as zeros, as the file stand-in does.
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, bytes);
    if (offset < m_image.size()) {
        uint64_t have = std::min<uint64_t>(bytes, m_image.size() - offset);
        std::memcpy(out, m_image.data() + offset, size_t(have));
    }
    return true;
}

// A queued write reports its result in its completion; a synchronous one
// returns it.
bool CArcMemDisk::DoWrite(uint64_t offset, const void* data, uint32_t bytes, bool sync) {
    ++m_writes;
    bool ok = !m_writeFault.Hits(m_writes);
    auto* p = static_cast<const uint8_t*>(data);
    // A failed write is logged too, but changes neither the disk nor a crash image. Logging comes
    // before Queue, which in immediate mode may start further writes.
    m_log.push_back(Event{Op::WRITE, ok, offset, std::vector<uint8_t>(p, p + bytes)});
    if (ok)
        Apply(&m_image, offset, p, bytes);
    if (sync)
        return ok;
    Queue(Notice{ARCHIVE_NOTIFY_WRITE, ok, 0});
    return true;
}

void CArcMemDisk::CbFlush(void* user) {
    auto* disk = static_cast<CArcMemDisk*>(user);
    ++disk->m_flushes;
    // The result is fixed when the flush is queued, not when its completion is delivered.
    bool ok = !disk->m_flushFault.Hits(disk->m_flushes);
    disk->m_log.push_back(Event{Op::FLUSH, ok, 0, {}});
    disk->Queue(Notice{ARCHIVE_NOTIFY_FLUSH, ok, disk->m_log.size() - 1});
}

void CArcMemDisk::CbBarrier(void* user) {
    auto* disk = static_cast<CArcMemDisk*>(user);
    disk->m_log.push_back(Event{Op::BARRIER, true, 0, {}});
    disk->Queue(Notice{ARCHIVE_NOTIFY_BARRIER, true, 0});
}

bool CArcMemDisk::CbRead(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    return static_cast<CArcMemDisk*>(user)->Read(offset, buffer, bytes);
}

bool CArcMemDisk::CbAsyncRead(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    auto* disk = static_cast<CArcMemDisk*>(user);
    bool ok = disk->Read(offset, buffer, bytes);
    // The buffer is already filled here; a failed read shows in the completion, not in the return
    // value.
    disk->Queue(Notice{ARCHIVE_NOTIFY_READ, ok, 0});
    return true;
}

bool CArcMemDisk::CbWrite(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    return static_cast<CArcMemDisk*>(user)->DoWrite(offset, data, bytes, false);
}

bool CArcMemDisk::CbSyncWrite(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    // Queues no completion, yet its log entry is as unsure as a queued write's until a flush
    // covers it.
    return static_cast<CArcMemDisk*>(user)->DoWrite(offset, data, bytes, true);
}
