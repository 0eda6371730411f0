/*
 * Puts a table of its own between the file layer and the real calls, to fail chosen calls and to
 * act out a crash. Most operations first ask the fault plan and either return the negated errno or
 * pass the call to the table that was replaced. While recording, writes and size changes log what
 * they overwrote, a successful flush forgets the entries of its file, and Crash undoes the log and
 * replays the part that survives. Creates, deletes and moves are not logged, so a crash leaves
 * them as they are.
 */
#include "sys/fs/fs_fault_testing.h"

#include "sys/fs/fs_ops.h"
#include "testing/fault_plan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr size_t KIND_COUNT = size_t(SysFsCall::COUNT);

using FileKey = std::pair<uint64_t, uint64_t>;   // device, inode

// One write or size change that no flush has made durable.
struct PendingOp {
    FileKey file;
    bool isWrite;            // else a size change
    uint64_t offset;         // write: where; size change: the new size
    std::string data;        // write: the bytes that went to the file
    std::string before;      // the bytes it overwrote or cut off
    // The size just before this operation, which may itself be unflushed; only undoing newest
    // first leads back to the flushed size.
    uint64_t sizeBefore;
};

}  // namespace

// Hit and Dead take the lock themselves, so calling them with it held would deadlock. Restorer,
// Forget and Crash expect the caller to hold it.
struct SysFsFaultShim::State {
    mutable std::mutex lock;
    // Set before the shim is installed and not changed afterwards, so it is read without the lock.
    const SysFsOps* previous = nullptr;
    ZvFaultPlan<SysFsCall, KIND_COUNT> plan;
    bool recording = false;
    std::vector<PendingOp> pending;       // in issue order
    // While one of these is open the inode cannot be reused, so a key in the log cannot come to
    // mean another file.
    std::map<FileKey, int> restoreFds;    // a private description per recorded file
    // Only opens that went through this shim are here. A file opened before it was made is not
    // marked dead by a crash.
    std::set<int> openFds;                // descriptors the workload holds
    // Needed because a descriptor leaves openFds before its real close has run.
    uint32_t closing = 0;                 // closes under way
    std::condition_variable closed;       // signalled when a close is done
    std::set<int> deadFds;                // held across a crash

    // Counts the call and returns the errno to fail it with, or 0.
    int Hit(SysFsCall call) {
        std::lock_guard<std::mutex> guard(lock);
        return plan.Hit(call, SysFsCall::ANY);
    }

    const SysFsOps& Prev() const { return *previous; }

    // Goes to the replaced table directly, so looking up a file is neither counted nor failed.
    // False for anything but a regular file, whose writes then pass unrecorded.
    bool Key(int fd, FileKey* key, uint64_t* size) {
        SysFsStat st;
        if (Prev().fstat(fd, &st) < 0 || st.type != SYS_FS_TYPE_FILE)
            return false;
        *key = {st.device, st.inode};
        *size = st.size;
        return true;
    }

    void Restorer(const FileKey& key, int fd) {
        // One descriptor serves all entries of a file, whichever handle wrote them.
        if (restoreFds.count(key))
            return;
        // This path leads to the open file itself, so it works even if the file has been renamed
        // since it was opened.
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
        // A description of our own: a copy of the workload's would keep its
        // share locks alive after the workload closed the file.
        int own = ::open(path, O_RDWR | O_CLOEXEC);
        if (own < 0) {
            std::fprintf(stderr, "SysFsFaultShim: cannot reopen a recorded file\n");
            std::abort();
        }
        restoreFds[key] = own;
    }

    std::string ReadRange(int fd, uint64_t offset, uint64_t end) {
        std::string bytes;
        // The case for a write starting at or past the end and for a size change that grows the
        // file: there are no old bytes to save.
        if (end <= offset)
            return bytes;
        bytes.resize(size_t(end - offset));
        int64_t n = Prev().pread(fd, bytes.data(), bytes.size(), offset);
        bytes.resize(n > 0 ? size_t(n) : 0);
        return bytes;
    }

    void Forget(const FileKey& key) {
        // Drops the entries made through other handles too, since a flush covers the file and not
        // the handle. With none left the descriptor goes as well, and the next recorded change
        // opens a new one.
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [&](const PendingOp& op) { return op.file == key; }),
                      pending.end());
        auto it = restoreFds.find(key);
        if (it != restoreFds.end()) {
            ::close(it->second);
            restoreFds.erase(it);
        }
    }

    void WriteAll(int fd, const char* data, size_t bytes, uint64_t offset) {
        while (bytes) {
            int64_t n = Prev().pwrite(fd, data, bytes, offset);
            // Zero counts as failure too, or the loop would never end. A file restored only in
            // part would make the test's result meaningless, so the process stops.
            if (n <= 0) {
                std::fprintf(stderr, "SysFsFaultShim: cannot restore a recorded file\n");
                std::abort();
            }
            data += n;
            bytes -= size_t(n);
            offset += uint64_t(n);
        }
    }

    // Bytes of op that land: whole, none, or torn.
    static uint64_t Next(uint64_t* seed) {
        // A SplitMix64 step: the same seed and log give the same crash again, while neighbouring
        // seeds give unrelated choices.
        uint64_t z = (*seed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    static size_t TearPoint(const PendingOp& op, uint64_t* seed) {
        size_t bytes = op.data.size();
        // Fewer than two bytes cannot be split, so the write is lost.
        if (bytes < 2)
            return 0;
        // Disks tear at sector boundaries; a write inside one sector tears
        // anywhere.
        std::vector<size_t> cuts;
        // For 2000 bytes at 3000 the first boundary is (5 + 1) * 512 = 3072, and the cuts are 72,
        // 584, 1096 and 1608 bytes into the write.
        for (uint64_t at = (op.offset / 512 + 1) * 512; at < op.offset + bytes; at += 512)
            cuts.push_back(size_t(at - op.offset));
        // Between 1 and bytes - 1, so that some of the write lands and some does not.
        if (cuts.empty())
            return 1 + size_t(Next(seed) % (bytes - 1));
        return cuts[size_t(Next(seed) % cuts.size())];
    }

    // Decides what survives, takes every pending change back, then replays the survivors in issue
    // order. Undoing just the lost ones would not do: the old bytes of a lost write could
    // overwrite a later write that is to be kept.
    void Crash(SysFsCrash how, uint64_t seed) {
        std::vector<size_t> keep(pending.size());
        for (size_t i = 0; i < pending.size(); ++i) {
            const PendingOp& op = pending[i];
            // A size change happens or does not, so for it 1 merely means kept.
            size_t whole = op.isWrite ? op.data.size() : 1;
            switch (how) {
            case SysFsCrash::KEEP: keep[i] = whole; break;
            case SysFsCrash::DROP: keep[i] = 0; break;
            case SysFsCrash::TEAR_LAST:
                // All but the last operation land. A last write of 2000 bytes keeps 1000, and a
                // last size change is lost.
                keep[i] = i + 1 < pending.size() ? whole : op.isWrite ? whole / 2 : 0;
                break;
            case SysFsCrash::RANDOM:
                // Each operation is decided by itself, so a later one may survive an earlier one
                // that is lost, as unflushed writes reach a disk in no promised order.
                switch (Next(&seed) % 3) {
                case 0: keep[i] = whole; break;
                case 1: keep[i] = 0; break;
                default: keep[i] = op.isWrite ? TearPoint(op, &seed) : whole; break;
                }
                break;
            default: std::abort();
            }
        }
        // Back to what the last flush left, newest change first...
        for (size_t i = pending.size(); i-- > 0;) {
            const PendingOp& op = pending[i];
            int fd = restoreFds.at(op.file);
            if (op.isWrite) {
                // The old bytes end at the old size at the latest. For 2000 bytes at 3000 in a
                // file of 4096, 1096 bytes go back and the cut from 5000 to 4096 removes the rest.
                WriteAll(fd, op.before.data(), op.before.size(), op.offset);
                Prev().truncate(fd, op.sizeBefore);
            } else {
                // After a cut from 10 to 4 bytes, this makes the file 10 long again with zeros at
                // the end, which the six saved bytes then fill.
                Prev().truncate(fd, op.sizeBefore);
                WriteAll(fd, op.before.data(), op.before.size(), op.offset);
            }
        }
        // ...then forward again with what survives.
        for (size_t i = 0; i < pending.size(); ++i) {
            const PendingOp& op = pending[i];
            int fd = restoreFds.at(op.file);
            if (!keep[i])
                continue;
            if (op.isWrite)
                WriteAll(fd, op.data.data(), keep[i], op.offset);
            else
                Prev().truncate(fd, op.offset);
        }
        for (auto& entry : restoreFds)
            ::close(entry.second);
        restoreFds.clear();
        pending.clear();
        // Writes, size changes, flushes and time changes through these fail with EIO until the
        // number is closed or opened anew.
        deadFds.insert(openFds.begin(), openFds.end());
    }

    bool Dead(int fd) {
        std::lock_guard<std::mutex> guard(lock);
        return deadFds.count(fd) != 0;
    }
};

namespace {

// The shim of the moment, or the last one once it is gone: a worker may
// have picked the shim's table just before the shim went away (closing a
// file whose last reference it dropped after its task was waited for), and
// finishes that call on the old state, which passes it on to the table the
// shim replaced. So states are kept, never freed.
std::atomic<SysFsFaultShim::State*> s_state{nullptr};
// A plain flag, so shims must be made and destroyed on one thread or with other ordering between
// them.
bool s_installed = false;

// The acquire pairs with the release in the constructor: a thread that sees the new state also
// sees its previous table.
SysFsFaultShim::State& S() { return *s_state.load(std::memory_order_acquire); }

std::mutex s_retiredLock;
std::vector<std::unique_ptr<SysFsFaultShim::State>> s_retired;

int ShimOpen(const char* path, int flags, uint32_t mode) {
    if (int err = S().Hit(SysFsCall::OPEN))
        return -err;
    int fd = S().Prev().open(path, flags, mode);
    if (fd >= 0) {
        std::lock_guard<std::mutex> guard(S().lock);
        S().openFds.insert(fd);
        // The system hands out freed numbers again, and a new open must not inherit the dead mark
        // of an old one.
        S().deadFds.erase(fd);
    }
    return fd;
}

int ShimClose(int fd) {
    // Taken once, so that closing goes up and down on the same state even if the shim is replaced
    // during the real close.
    SysFsFaultShim::State& s = S();
    // An injected error is held back until the descriptor is really closed, or each failed close
    // would leak one.
    int err = s.Hit(SysFsCall::CLOSE);
    {
        // Forgotten before the number is free again for another open.
        std::lock_guard<std::mutex> guard(s.lock);
        s.openFds.erase(fd);
        s.deadFds.erase(fd);
        ++s.closing;
    }
    int result = s.Prev().close(fd);   // released even when the call "fails"
    {
        // The last touch of the shim: a waiter may destroy it once this ends.
        std::lock_guard<std::mutex> guard(s.lock);
        --s.closing;
        s.closed.notify_all();
    }
    return err ? -err : result;
}

int64_t ShimPread(int fd, void* buffer, size_t bytes, uint64_t offset) {
    if (int err = S().Hit(SysFsCall::READ))
        return -err;
    return S().Prev().pread(fd, buffer, bytes, offset);
}

int64_t ShimPreadCached(int fd, void* buffer, size_t bytes, uint64_t offset) {
    // Counted as READ like the plain read, so a fault on the n-th read hits whichever of the two
    // comes n-th.
    if (int err = S().Hit(SysFsCall::READ))
        return -err;
    return S().Prev().preadCached(fd, buffer, bytes, offset);
}

// A hint reads nothing the caller sees, so no fault is injected into it.
int ShimPrefetch(int fd, uint64_t offset, uint64_t bytes) { return S().Prev().prefetch(fd, offset, bytes); }

int64_t ShimPwrite(int fd, const void* buffer, size_t bytes, uint64_t offset) {
    if (int err = S().Hit(SysFsCall::WRITE))
        return -err;
    SysFsFaultShim::State& s = S();
    // Held across the size lookup, the write and the log entry. If two threads could mix these
    // steps, the log's order and sizes would not match the file.
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.deadFds.count(fd))
        return -EIO;
    FileKey key;
    uint64_t size;
    if (!s.recording || !s.Key(fd, &key, &size))
        return s.Prev().pwrite(fd, buffer, bytes, offset);
    // Must be read before the write destroys it, and stops at the end of the file, past which
    // there is nothing to put back.
    std::string before = s.ReadRange(fd, offset, std::min<uint64_t>(offset + bytes, size));
    int64_t n = s.Prev().pwrite(fd, buffer, bytes, offset);
    if (n > 0) {
        s.Restorer(key, fd);
        // A short write changed only its first n bytes, so only that many old ones belong to the
        // entry. A write that failed leaves no entry.
        before.resize(std::min<size_t>(before.size(), size_t(n)));
        s.pending.push_back({key, true, offset,
                             std::string(static_cast<const char*>(buffer), size_t(n)),
                             std::move(before), size});
    }
    return n;
}

int ShimTruncate(int fd, uint64_t newSize) {
    if (int err = S().Hit(SysFsCall::TRUNCATE))
        return -err;
    SysFsFaultShim::State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.deadFds.count(fd))
        return -EIO;
    FileKey key;
    uint64_t size;
    if (!s.recording || !s.Key(fd, &key, &size))
        return s.Prev().truncate(fd, newSize);
    // Saved before the cut, as these bytes are gone after it; empty when the file grows.
    std::string cut = s.ReadRange(fd, newSize, size);
    int result = s.Prev().truncate(fd, newSize);
    if (result == 0) {
        s.Restorer(key, fd);
        s.pending.push_back({key, false, newSize, std::string(), std::move(cut), size});
    }
    return result;
}

int ShimFlush(int fd) {
    if (int err = S().Hit(SysFsCall::FLUSH))
        return -err;
    SysFsFaultShim::State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.deadFds.count(fd))
        return -EIO;
    int result = s.Prev().flush(fd);
    FileKey key;
    uint64_t size;
    // A flush that failed has made nothing durable, so its entries stay pending.
    if (result == 0 && s.recording && s.Key(fd, &key, &size))
        s.Forget(key);
    return result;
}

int ShimFstat(int fd, SysFsStat* out) {
    if (int err = S().Hit(SysFsCall::STAT))
        return -err;
    return S().Prev().fstat(fd, out);
}

int ShimStat(const char* path, bool followLinks, SysFsStat* out) {
    if (int err = S().Hit(SysFsCall::STAT))
        return -err;
    return S().Prev().stat(path, followLinks, out);
}

int ShimLock(int fd, int op, uint64_t start, uint64_t length) {
    if (int err = S().Hit(SysFsCall::LOCK))
        return -err;
    return S().Prev().lock(fd, op, start, length);
}

int ShimUnlink(const char* path) {
    if (int err = S().Hit(SysFsCall::DELETE))
        return -err;
    return S().Prev().unlink(path);
}

int ShimRename(const char* from, const char* to, bool noReplace) {
    // Shares its kind with ShimLink, so a test can fail either step of a move by number: the
    // rename first, then the link that stands in for it.
    if (int err = S().Hit(SysFsCall::MOVE))
        return -err;
    return S().Prev().rename(from, to, noReplace);
}

int ShimLink(const char* from, const char* to) {
    if (int err = S().Hit(SysFsCall::MOVE))
        return -err;
    return S().Prev().link(from, to);
}

int ShimMkdir(const char* path, uint32_t mode) {
    if (int err = S().Hit(SysFsCall::MKDIR))
        return -err;
    return S().Prev().mkdir(path, mode);
}

int ShimRmdir(const char* path) {
    if (int err = S().Hit(SysFsCall::RMDIR))
        return -err;
    return S().Prev().rmdir(path);
}

int ShimChmod(const char* path, uint32_t permissions) {
    if (int err = S().Hit(SysFsCall::ATTRIBUTES))
        return -err;
    return S().Prev().chmod(path, permissions);
}

int ShimSetWriteTime(int fd, int64_t lastWriteNs) {
    if (int err = S().Hit(SysFsCall::ATTRIBUTES))
        return -err;
    // Checked here because the time is not part of the log: a crash would not take back a change
    // made by a dead handle.
    if (S().Dead(fd))
        return -EIO;
    return S().Prev().setWriteTime(fd, lastWriteNs);
}

int ShimOpenDir(const char* path, void** dir) {
    // Opening, reading and closing a folder all count as FIND, so the n-th FIND call picks a step
    // of one search.
    if (int err = S().Hit(SysFsCall::FIND))
        return -err;
    return S().Prev().openDir(path, dir);
}

int ShimReadDir(void* dir, char* name, size_t capacity) {
    if (int err = S().Hit(SysFsCall::FIND))
        return -err;
    return S().Prev().readDir(dir, name, capacity);
}

int ShimCloseDir(void* dir) {
    // As with ShimClose, the folder is released first and the injected error reported after.
    int err = S().Hit(SysFsCall::FIND);
    int result = S().Prev().closeDir(dir);
    return err ? -err : result;
}

int ShimGetCwd(char* buffer, size_t capacity) {
    if (int err = S().Hit(SysFsCall::FOLDER))
        return -err;
    return S().Prev().getCwd(buffer, capacity);
}

int ShimChdir(const char* path) {
    if (int err = S().Hit(SysFsCall::FOLDER))
        return -err;
    return S().Prev().chdir(path);
}

int ShimStatFs(const char* path, uint64_t* availableToCaller, uint64_t* totalBytes,
               uint64_t* freeBytes) {
    if (int err = S().Hit(SysFsCall::SPACE))
        return -err;
    return S().Prev().statFs(path, availableToCaller, totalBytes, freeBytes);
}

// The entries go by position and must follow the order of the fields in SysFsOps. Several share a
// signature, such as ShimUnlink and ShimRmdir, so a swap would compile.
const SysFsOps s_shimOps = {
    ShimOpen,    ShimClose,   ShimPread,  ShimPwrite,       ShimTruncate, ShimFlush,
    ShimFstat,   ShimStat,    ShimLock,   ShimUnlink,       ShimRename,   ShimLink,
    ShimMkdir,   ShimRmdir,   ShimChmod,  ShimSetWriteTime, ShimOpenDir,  ShimReadDir,
    ShimCloseDir, ShimGetCwd, ShimChdir,  ShimStatFs,  ShimPreadCached,
    ShimPrefetch,
};

}  // namespace

SysFsFaultShim::SysFsFaultShim() : m_state(new State) {
    // S() knows one state only. A second shim would take the first one's table as its previous and
    // pass its calls to itself without end.
    if (s_installed) {
        std::fprintf(stderr, "SysFsFaultShim: only one shim at a time\n");
        std::abort();
    }
    // Whole before it is installed: a worker may still be writing for the
    // test before, and its next call comes through the shim at once.
    m_state->previous = &SysFsCurrentOps();
    s_state.store(m_state.get(), std::memory_order_release);
    s_installed = true;
    SysFsInstallOps(&s_shimOps);
}

SysFsFaultShim::~SysFsFaultShim() {
    // The old table goes back first, so that new calls no longer come here while the log is
    // cleared. The previous pointer stays set for calls still under way.
    SysFsInstallOps(m_state->previous == &SysFsRealOps() ? nullptr : m_state->previous);
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        for (auto& entry : m_state->restoreFds)
            ::close(entry.second);
        m_state->restoreFds.clear();
        m_state->pending.clear();
    }
    s_installed = false;
    std::lock_guard<std::mutex> guard(s_retiredLock);
    s_retired.push_back(std::move(m_state));
}

// Several faults can be armed at once, for instance one on MOVE and one on WRITE.
void SysFsFaultShim::FailCall(SysFsCall call, uint32_t nth, int err, bool forGood) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->plan.Add(call, nth, err, forGood);
}

void SysFsFaultShim::ClearFaults() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->plan.Clear();
}

bool SysFsFaultShim::Fired() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->plan.fired;
}

uint32_t SysFsFaultShim::Calls(SysFsCall call) const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Includes the calls that a fault made fail.
    return m_state->plan.calls[size_t(call)];
}

bool SysFsFaultShim::WaitUntilClosed(uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> guard(m_state->lock);
    // The lock is released while waiting, so closes can go on. Returns false if files are still
    // open, or a close is still running, when the time is up.
    return m_state->closed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] {
        return m_state->openFds.empty() && !m_state->closing;
    });
}

void SysFsFaultShim::RecordWrites() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Changes made earlier are not in the log and cannot be undone. Recording stays on as long as
    // the shim lives.
    m_state->recording = true;
}

size_t SysFsFaultShim::PendingWrites() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Size changes count as well as writes.
    return m_state->pending.size();
}

void SysFsFaultShim::Crash(SysFsCrash how, uint64_t seed) {
    // Held for the whole crash, so no recorded write from another thread falls between undoing and
    // replaying. The log is empty afterwards and recording goes on, so files opened later can
    // crash again.
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->Crash(how, seed);
}
