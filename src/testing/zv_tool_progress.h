// A tool's long run for its tests, watched by its progress rather than by
// the clock (see zv_tool.h for the plain run).
#pragma once

#include "testing/zv_tool.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

// As ZvRunTool, for a long run that reports as it goes: the tool is killed
// only once its standard output and error together have not grown for
// idleSeconds. However slowly a loaded machine lets it run, a tool that
// keeps answering is let finish; one that stalls still ends. The tool runs
// in a process group of its own, which the kill ends whole.
inline int ZvRunToolWhileProgressing(const std::string& tool, const std::string& args, const std::string& dir,
                                     int idleSeconds, std::string* out, std::string* err) {
    const std::string outPath = dir + "/out", errPath = dir + "/err";
    const std::string command = "exec " + tool + " " + args + " > " + outPath + " 2> " + errPath;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0)
        return -1;
    ::setpgid(pid, pid);
    auto bytes = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0LL;
    };
    int status = 0;
    bool ended = false;
    long long seen = -1;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ended = true;
            break;
        }
        if (done < 0 && errno != EINTR)
            break;
        const long long now = bytes(outPath) + bytes(errPath);
        if (now != seen) {
            seen = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(idleSeconds)) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    *out = ZvReadFile(outPath);
    *err = ZvReadFile(errPath);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
