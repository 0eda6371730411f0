// The tools as a user runs them, for their tests (zv_tool_test): a separate
// process, its exit code, and what it printed and left on disk.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The file's bytes; empty when it cannot be read. Copied through the
// stream's buffer a block at a time: a character iterator over the content
// archives the UI tests write cost seconds a file in the sanitizer build.
inline std::string ZvReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Runs "<tool> <args>" through the shell as it stands (no options added),
// its standard output and error into dir's files "out" and "err" and then
// into *out and *err, and kills it after limitSeconds: a tool that should
// have refused and started serving instead must not hang the test. The exit
// code, or -1 when it did not end by itself.
inline int ZvRunTool(const std::string& tool, const std::string& args, const std::string& dir, int limitSeconds,
                     std::string* out, std::string* err) {
    const std::string command = "timeout -s KILL " + std::to_string(limitSeconds) + " " + tool + " " + args + " > " +
                                dir + "/out 2> " + dir + "/err";
    const int status = std::system(command.c_str());
    *out = ZvReadFile(dir + "/out");
    *err = ZvReadFile(dir + "/err");
    // 137: timeout's own code for a tool it had to kill.
    return WIFEXITED(status) && WEXITSTATUS(status) != 137 ? WEXITSTATUS(status) : -1;
}
