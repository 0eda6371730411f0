#include "sys/kernel/process.h"

#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/kernel/wait_linux.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct SysProcess {
    pid_t pid;
    int pidfd;            // readable once the process has ended; -1 without one
    std::mutex lock;      // one thread reaps
    bool ended = false;
    uint32_t exitCode = SYS_STILL_ACTIVE;
};

namespace {

// Processes whose handle was closed while they ran; reaped when next seen
// ended, so that they do not stay as zombies.
std::mutex s_orphanLock;
std::vector<pid_t> s_orphans;

void ReapOrphans() {
    std::lock_guard<std::mutex> hold(s_orphanLock);
    for (size_t i = 0; i < s_orphans.size();) {
        pid_t done = waitpid(s_orphans[i], nullptr, WNOHANG);
        if (done == s_orphans[i] || (done < 0 && errno == ECHILD)) {
            s_orphans[i] = s_orphans.back();
            s_orphans.pop_back();
        } else {
            ++i;
        }
    }
}

uint32_t ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return uint32_t(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 128u + uint32_t(WTERMSIG(status));
    return SYS_ERROR_GEN_FAILURE;
}

// True once the process has ended and its status is known.
bool TryReap(SysProcess* process) {
    std::lock_guard<std::mutex> hold(process->lock);
    if (process->ended)
        return true;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(process->pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == process->pid) {
        process->exitCode = ExitCodeOf(status);
        process->ended = true;
    } else if (done < 0) {
        // Someone else reaped it; what it gave is lost.
        process->exitCode = SYS_ERROR_GEN_FAILURE;
        process->ended = true;
    }
    return process->ended;
}

bool CheckProcess(SysProcess* process) {
    if (process)
        return true;
    SysSetLastError(SYS_ERROR_INVALID_HANDLE);
    return false;
}

std::string BuildOwnCommandLine() {
    std::string raw;
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0)
                raw.append(buffer, size_t(got));
        }
        close(fd);
    }
    std::vector<std::string> args;
    for (size_t start = 0; start < raw.size();) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        args.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    // A program name with a quote cannot be written; without its quotes it
    // still names the program for anyone who reads the line.
    if (!args.empty())
        std::erase(args[0], '"');
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    std::string line(SysArgvToCommandLine(int(argv.size()), argv.data(), nullptr, 0), '\0');
    SysArgvToCommandLine(int(argv.size()), argv.data(), line.data(), line.size());
    line.pop_back();
    return line;
}

}  // namespace

const char* SysGetCommandLine() {
    static const std::string s_line = BuildOwnCommandLine();
    return s_line.c_str();
}

SysProcess* SysCreateProcess(const char* applicationPath, const char* commandLine,
                             uint32_t* processId) {
    ReapOrphans();
    int argc = 0;
    char** argv = SysCommandLineToArgv(commandLine, &argc);
    if (!argv)
        return nullptr;
    char* onlyProgram[2] = {const_cast<char*>(applicationPath), nullptr};
    char** childArgv = argc > 0 ? argv : onlyProgram;
    const char* program = applicationPath ? applicationPath : argv[0];
    if (!program || !*program) {
        SysFreeArgv(argv);
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    // Nothing but standard input and output reaches the child, even a
    // descriptor some library opened without close-on-exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts as a new program would: no blocked signals, and none
    // ignored (the socket layer ignores SIGPIPE in this process).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int result = std::strchr(program, '/')
                     ? posix_spawn(&pid, program, &actions, &attributes, childArgv, environ)
                     : posix_spawnp(&pid, program, &actions, &attributes, childArgv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        SysSetLastErrorFromErrno(result, program);
        SysFreeArgv(argv);
        return nullptr;
    }
    SysFreeArgv(argv);

    SysProcess* process = new (std::nothrow) SysProcess;
    if (!process) {
        // Started but unwatched: let the orphan list reap it.
        std::lock_guard<std::mutex> hold(s_orphanLock);
        s_orphans.push_back(pid);
        SysSetLastError(SYS_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    process->pid = pid;
    // Until it is reaped the child keeps its pid, so this cannot name another
    // process. Without pidfds the waits poll instead.
    // (Through syscall: this C library's header for it lacks C linkage.)
    process->pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (processId)
        *processId = uint32_t(pid);
    return process;
}

uint32_t SysWaitForProcess(SysProcess* process, uint32_t ms) {
    if (!CheckProcess(process))
        return SYS_WAIT_FAILED;
    const KernelDeadline deadline = KernelDeadlineFromMs(ms);
    for (;;) {
        if (TryReap(process))
            return SYS_WAIT_OBJECT_0;
        const int64_t slice = KernelDeadlineSlice(deadline);
        if (slice == 0)
            return SYS_WAIT_TIMEOUT;
        if (process->pidfd >= 0) {
            KernelPollReadable(process->pidfd, slice);
        } else {
            const int64_t step = slice < 0 || slice > 1'000'000 ? 1'000'000 : slice;
            timespec pause{0, long(step)};
            nanosleep(&pause, nullptr);
        }
    }
}

bool SysGetExitCodeProcess(SysProcess* process, uint32_t* exitCode) {
    if (!CheckProcess(process))
        return false;
    if (!exitCode) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    TryReap(process);
    std::lock_guard<std::mutex> hold(process->lock);
    *exitCode = process->exitCode;
    return true;
}

bool SysCloseProcess(SysProcess* process) {
    if (!CheckProcess(process))
        return false;
    if (!TryReap(process)) {
        std::lock_guard<std::mutex> hold(s_orphanLock);
        s_orphans.push_back(process->pid);
    }
    if (process->pidfd >= 0)
        close(process->pidfd);
    delete process;
    ReapOrphans();
    return true;
}

uint32_t SysGetProcessId(SysProcess* process) {
    if (!CheckProcess(process))
        return 0;
    return uint32_t(process->pid);
}

uint32_t SysGetCurrentProcessId() { return uint32_t(getpid()); }

size_t SysGetProgramPath(char* dst, size_t dstChars) {
    if (!dstChars) {
        SysSetLastError(SYS_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    ssize_t bytes = readlink("/proc/self/exe", dst, dstChars);
    if (bytes < 0) {
        SysSetLastErrorFromErrno(errno);
        dst[0] = 0;
        return 0;
    }
    // readlink cuts a long path without saying so: a full buffer may be cut.
    if (size_t(bytes) >= dstChars) {
        SysSetLastError(SYS_ERROR_INSUFFICIENT_BUFFER);
        dst[0] = 0;
        return 0;
    }
    dst[bytes] = 0;
    return size_t(bytes);
}
