#include "sys/proc/proc.h"

#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/time/sysclock.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Reader {
    int fd = -1;
    uint32_t stream = 0;
    int stopFd = -1;               // readable: stop reading
    SysProcOutputProc proc = nullptr;
    void* argument = nullptr;
    SysEvent* done = nullptr;      // set when the last reader ends
    volatile uint32_t* running = nullptr;
};

struct Waiter {
    pid_t pid = 0;
    SysEvent* ended = nullptr;
};

void CloseFd(int* fd) {
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

uint32_t ReaderMain(void* argument) {
    Reader* reader = static_cast<Reader*>(argument);
    char buffer[SYS_PROC_READ_BYTES];
    for (;;) {
        pollfd fds[2] = {{reader->fd, POLLIN, 0}, {reader->stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        const ssize_t got = read(reader->fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        reader->proc(reader->argument, reader->stream, buffer, uint32_t(got));
    }
    if (SysInterlockedDecrement(reader->running) == 0)
        SysSetEvent(reader->done);
    return 0;
}

// Waits for the child's end without reaping it: until it is reaped its pid
// and its process group cannot name another process, so a late kill of the
// group is safe.
uint32_t WaiterMain(void* argument) {
    Waiter* waiter = static_cast<Waiter*>(argument);
    siginfo_t info;
    while (waitid(P_PID, id_t(waiter->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    SysSetEvent(waiter->ended);
    return 0;
}

int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// What is left of the limit: SYS_INFINITE without one.
uint32_t Remaining(uint32_t timeoutMs, uint32_t startMs) {
    if (timeoutMs == SYS_INFINITE)
        return SYS_INFINITE;
    const uint32_t spent = SysTimeGetTime() - startMs;
    return spent >= timeoutMs ? 0 : timeoutMs - spent;
}

// Waits for ready, or the cancel event, until the limit: SYS_PROC_EXITED
// when ready came.
uint32_t WaitUntil(SysEvent* ready, SysEvent* cancel, uint32_t ms) {
    SysEvent* events[2] = {ready, cancel};
    const uint32_t got = SysWaitForEvents(cancel ? 2 : 1, events, ms);
    if (got == SYS_WAIT_OBJECT_0)
        return SYS_PROC_EXITED;
    return got == SYS_WAIT_OBJECT_0 + 1 ? SYS_PROC_CANCELLED : SYS_PROC_TIMED_OUT;
}

bool Fail(SysProcResult* result, const char* call, uint32_t error) {
    result->end = SYS_PROC_NOT_STARTED;
    result->failedCall = call;
    result->error = error;
    SysSetLastError(error);
    return false;
}

}  // namespace

bool SysProcRun(const char* const* argv, SysEvent* cancel, uint32_t timeoutMs, SysProcOutputProc outputProc,
                void* argument, SysProcResult* result) {
    *result = {SYS_PROC_NOT_STARTED, 0, 0, nullptr};
    if (!argv || !argv[0] || !*argv[0] || !outputProc)
        return Fail(result, "Exec", SYS_ERROR_INVALID_PARAMETER);
    const uint32_t startMs = SysTimeGetTime();

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        const uint32_t error = SysErrorFromErrno(errno);
        CloseFd(&out[0]), CloseFd(&out[1]), CloseFd(&err[0]), CloseFd(&err[1]);
        return Fail(result, "CreatePipe", error);
    }

    // The child gets the pipes as its output and error, an empty input and
    // nothing else of this process; it leads a process group of its own so
    // that a kill reaches what it started too; it starts with no signal
    // blocked or ignored, as a new program would.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    char* const* childArgv = const_cast<char* const*>(argv);
    const int spawned = std::strchr(argv[0], '/')
                            ? posix_spawn(&pid, argv[0], &actions, &attributes, childArgv, environ)
                            : posix_spawnp(&pid, argv[0], &actions, &attributes, childArgv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    CloseFd(&out[1]);
    CloseFd(&err[1]);
    if (spawned != 0) {
        CloseFd(&out[0]);
        CloseFd(&err[0]);
        return Fail(result, "Exec", SysErrorFromErrno(spawned, argv[0]));
    }

    // From here the child runs: every path below waits for it.
    Waiter waiter;
    waiter.pid = pid;
    waiter.ended = SysCreateEvent(true, false);
    SysEvent* readersDone = SysCreateEvent(true, false);
    int stopFd = eventfd(0, EFD_CLOEXEC);
    volatile uint32_t running = 2;
    Reader readers[2];
    readers[0] = {out[0], SYS_PROC_STDOUT, stopFd, outputProc, argument, readersDone, &running};
    readers[1] = {err[0], SYS_PROC_STDERR, stopFd, outputProc, argument, readersDone, &running};
    SysThread* threads[3] = {};
    if (waiter.ended && readersDone && stopFd >= 0) {
        threads[0] = SysCreateThread(WaiterMain, &waiter, 0, nullptr);
        if (threads[0]) {
            threads[1] = SysCreateThread(ReaderMain, &readers[0], SYS_CREATE_SUSPENDED, nullptr);
            threads[2] = SysCreateThread(ReaderMain, &readers[1], SYS_CREATE_SUSPENDED, nullptr);
        }
    }
    if (!threads[0] || !threads[1] || !threads[2]) {
        const uint32_t error = SysGetLastError() ? SysGetLastError() : SYS_ERROR_NOT_ENOUGH_MEMORY;
        kill(-pid, SIGKILL);
        if (threads[0]) {
            SysWaitForThread(threads[0], SYS_INFINITE);
            SysCloseThread(threads[0]);
        }
        Reap(pid);
        // A reader that was made but never resumed is let go unrun.
        for (int i = 1; i < 3; ++i)
            if (threads[i]) {
                if (stopFd >= 0)
                    eventfd_write(stopFd, 1);
                SysResumeThread(threads[i]);
                SysWaitForThread(threads[i], SYS_INFINITE);
                SysCloseThread(threads[i]);
            }
        if (waiter.ended)
            SysCloseEvent(waiter.ended);
        if (readersDone)
            SysCloseEvent(readersDone);
        CloseFd(&stopFd);
        CloseFd(&out[0]);
        CloseFd(&err[0]);
        return Fail(result, "ThreadCreate", error);
    }
    SysSetThreadName(threads[1], "Reader");
    SysSetThreadName(threads[2], "Reader");
    SysSetThreadName(threads[0], "ProcWait");
    SysResumeThread(threads[1]);
    SysResumeThread(threads[2]);

    // The child first, then its output: a child that ended may have left a
    // descendant holding the pipes, and the limit covers that wait too.
    uint32_t end = WaitUntil(waiter.ended, cancel, Remaining(timeoutMs, startMs));
    if (end == SYS_PROC_EXITED)
        end = WaitUntil(readersDone, cancel, Remaining(timeoutMs, startMs));
    if (end != SYS_PROC_EXITED) {
        kill(-pid, SIGKILL);
        eventfd_write(stopFd, 1);
    }
    SysWaitForEvent(waiter.ended, SYS_INFINITE);
    for (SysThread* thread : threads) {
        SysWaitForThread(thread, SYS_INFINITE);
        SysCloseThread(thread);
    }
    const int status = Reap(pid);
    SysCloseEvent(waiter.ended);
    SysCloseEvent(readersDone);
    CloseFd(&stopFd);
    CloseFd(&out[0]);
    CloseFd(&err[0]);

    result->end = end;
    if (WIFEXITED(status))
        result->exitCode = uint32_t(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        result->exitCode = 128 + uint32_t(WTERMSIG(status));
    return true;
}
