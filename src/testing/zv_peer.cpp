/*
 * Runs a helper program as a child process for a test, and hands back what the child writes to
 * files. The constructor spawns it with paths in one temporary folder, then polls for the ports
 * file and keeps its lines as addresses. Stop writes the stop file and polls for the exit. A
 * nonzero m_pid means there is a child still to be reaped, so each path that reaps it clears the
 * field. Log queries reopen the file on each call, so they can be made while the child is still
 * running.
 */
#include "testing/zv_peer.h"

#include "testing/zv_test.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a peer on a loaded machine under a sanitizer; a peer that
// takes longer has hung.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kStopLimit = std::chrono::seconds(30);

// A block at a time: a peer's log is read again for every count a test
// makes of it.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    return std::move(bytes).str();
}

// True when the child has ended; its status is kept.
bool Reaped(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

}  // namespace

ZvPeer::ZvPeer(const std::string& program, const std::vector<std::string>& args) : m_dir(ZvTestTempDir()) {
    const std::string ports = m_dir + "/ports";
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    for (const char* file : {"ports", "log", "stop"}) {
        argv.push_back(std::string("--") + file);
        argv.push_back(m_dir + "/" + file);
    }
    std::vector<char*> pointers;
    // The pointers are taken once argv has stopped growing, because a reallocation would move the
    // strings and leave them dangling.
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    // posix_spawn returns an error number instead of setting errno, and it takes program as a
    // path, without a PATH search.
    if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, pointers.data(), environ) != 0) {
        m_pid = 0;
        ADD_FAILURE() << "cannot start " << program;
        return;
    }
    // The peers write the file under another name and rename it, so a file
    // that exists is whole.
    const auto limit = Clock::now() + kStartLimit;
    while (!std::filesystem::exists(ports)) {
        // A child that dies early is noticed here at once, instead of after the 60 seconds.
        if (Reaped(m_pid, &m_status)) {
            m_pid = 0;
            ADD_FAILURE() << program << " ended before it listened (status " << m_status << ")";
            return;
        }
        if (Clock::now() > limit) {
            // m_pid stays set here, so the destructor's Stop still ends and reaps the hung child.
            ADD_FAILURE() << program << " did not listen within the limit";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::ifstream in(ports);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            m_addresses.push_back(line);
    }
    // Port() is 0 both when no line was read and when the first has no colon.
    EXPECT_NE(Port(), 0u) << program << " wrote no address";
}

ZvPeer::~ZvPeer() { Stop(); }

// A second call, or one after a failed start, finds m_pid 0 and returns the stored status.
int ZvPeer::Stop() {
    if (!m_pid)
        return m_status;
    // The temporary stream closes at the end of this statement, so the text is on its way before
    // the wait begins.
    std::ofstream(m_dir + "/stop") << "stop";
    const auto limit = Clock::now() + kStopLimit;
    while (!Reaped(m_pid, &m_status)) {
        if (Clock::now() > limit) {
            ADD_FAILURE() << "the peer did not stop: killed";
            kill(m_pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait may block; it fills in the status and leaves
            // no zombie.
            waitpid(m_pid, &m_status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_pid = 0;
    return m_status;
}

std::string ZvPeer::Address(size_t listener) const {
    return listener < m_addresses.size() ? m_addresses[listener] : std::string();
}

uint32_t ZvPeer::Port(size_t listener) const {
    const std::string address = Address(listener);
    const size_t colon = address.rfind(':');
    return colon == std::string::npos ? 0 : uint32_t(std::strtoul(address.c_str() + colon + 1, nullptr, 10));
}

std::vector<std::string> ZvPeer::Log() const {
    std::ifstream in(m_dir + "/log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> ZvPeer::Lines(std::initializer_list<const char*> fragments) const {
    std::vector<std::string> out;
    for (std::string& line : Log()) {
        // An empty fragment list leaves this true, so Count({}) is the number of lines in the log.
        bool all = true;
        for (const char* f : fragments)
            all = all && line.find(f) != std::string::npos;
        if (all)
            out.push_back(std::move(line));
    }
    return out;
}

size_t ZvPeer::Count(std::initializer_list<const char*> fragments) const { return Lines(fragments).size(); }

std::string ZvPeer::Text() const { return ReadAll(m_dir + "/log"); }

std::string ZvAccountScenario(const std::string& scenarioPath, const std::string& accountLine) {
    std::ifstream file(scenarioPath, std::ios::binary);
    // A missing scenario fails the test but does not stop here; the new file then holds just the
    // account line.
    EXPECT_TRUE(file) << "no scenario " << scenarioPath;
    const std::string text =
        accountLine + "\n" + std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // The file name is kept but the folder is new, so the original scenario is not overwritten.
    const std::string path = ZvTestTempDir() + "/" + std::filesystem::path(scenarioPath).filename().string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
