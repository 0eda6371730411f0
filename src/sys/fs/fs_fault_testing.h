// Fault injection and crash simulation for the file stand-in (tests only:
// link sys_fs_testing).
//
// A SysFsFaultShim puts itself in front of the stand-in's system calls for
// its lifetime. It counts them by kind and can
// - make the nth call of a kind fail with an errno value, once or from then
//   on for good (EIO on reads, ENOSPC on writes, EIO on a flush, ...);
// - record every write and size change that no flush has made durable yet,
//   and on Crash() decide their fate: all land (the process was killed), none
//   lands (power was lost right after the last flush), or some land and some
//   are torn.
//
// The usual loop runs one workload under a fresh shim with the fault at call
// 1, 2, 3, ... until a run ends with Fired() false: by then every call the
// workload makes has failed once.
//
// A crash changes file contents and sizes only: files created, deleted or
// renamed since the last flush keep their names.
//
// Install the shim before the workload opens its files: descriptors opened
// earlier are not tracked. One shim at a time; calls may come from any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

enum class SysFsCall : uint32_t {
    OPEN,        // opening files, folders and lock descriptions
    CLOSE,       // the descriptor is closed all the same
    READ,
    WRITE,
    TRUNCATE,    // setting a file's size
    FLUSH,       // making data durable
    STAT,        // sizes, times, attributes, existence checks
    LOCK,        // share-mode locks
    DELETE,
    MOVE,        // renames and the hard links of the rename fallback
    MKDIR,
    RMDIR,
    ATTRIBUTES,  // permission and time changes
    FIND,        // reading folders
    FOLDER,      // current folder
    SPACE,       // free space
    ANY,         // every call, whatever its kind
    COUNT,
};

enum class SysFsCrash {
    KEEP,       // every pending write lands
    DROP,       // no pending write lands
    TEAR_LAST,  // all land but the last, of which only the first half lands
    RANDOM,     // each lands whole, not at all, or torn, as the seed decides
};

class SysFsFaultShim {
public:
    SysFsFaultShim();
    ~SysFsFaultShim();
    SysFsFaultShim(const SysFsFaultShim&) = delete;
    SysFsFaultShim& operator=(const SysFsFaultShim&) = delete;

    // Fails the nth call of this kind from now on (1 = the next one) with
    // err (an errno value, e.g. EIO, ENOSPC); forGood fails every later call
    // of the kind too. Several faults may be armed at once.
    void FailCall(SysFsCall call, uint32_t nth, int err, bool forGood = false);
    void ClearFaults();
    // Whether an armed fault has failed a call.
    bool Fired() const;
    // Calls of the kind since the shim was installed.
    uint32_t Calls(SysFsCall call) const;
    // Waits until every descriptor opened through the shim is closed, also
    // by another thread (a file layer's worker closes its files after their
    // last request): the shim must outlive those closes. False when that
    // has not happened within timeoutMs.
    bool WaitUntilClosed(uint32_t timeoutMs = 60000) const;

    // Starts recording writes and size changes for Crash(). A file's record
    // is forgotten when a flush of it succeeds.
    void RecordWrites();
    // Writes and size changes recorded and not yet flushed, all files.
    size_t PendingWrites() const;
    // Simulates the end of the process at this point: the files get the
    // contents the chosen fate gives, and every descriptor the workload had
    // open is dead from now on (writes, size changes and flushes fail with
    // EIO; closing works), so that tearing down the workload leaves the
    // files alone. Files opened afterwards work normally.
    void Crash(SysFsCrash how, uint64_t seed = 0);

    struct State;

private:
    std::unique_ptr<State> m_state;
};
