// A test peer (testsrv, filesrv) as its own process on loopback, the way a
// user would run it: started with the caller's arguments plus the files the
// peers share (--ports, --log and --stop in a new folder of the test's),
// ready once it has written the address it listens on, stopped through its
// stop file and reaped when the object goes (killed if it does not end).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class ZvPeer {
public:
    // Starts program with args; returns once the peer listens, or has
    // failed to start (a test failure, and Port() is 0).
    ZvPeer(const std::string& program, const std::vector<std::string>& args);
    ~ZvPeer();
    ZvPeer(const ZvPeer&) = delete;
    ZvPeer& operator=(const ZvPeer&) = delete;

    // The port and "ADDR:PORT" of the listener-th listener, in the order the
    // peer wrote them; 0 and "" when there is none.
    uint32_t Port(size_t listener = 0) const;
    std::string Address(size_t listener = 0) const;
    // The folder of the ports, log and stop files.
    const std::string& Dir() const { return m_dir; }

    // The peer's log: its lines, the lines holding every one of the
    // fragments, how many those are, and the whole text.
    std::vector<std::string> Log() const;
    std::vector<std::string> Lines(std::initializer_list<const char*> fragments) const;
    size_t Count(std::initializer_list<const char*> fragments) const;
    std::string Text() const;

    // Asks the peer to stop and waits for its end (the destructor does this
    // when nobody did); its exit status as waitpid gives it.
    int Stop();

private:
    std::string m_dir;
    std::vector<std::string> m_addresses;
    pid_t m_pid = 0;
    int m_status = 0;
};

// A scenario file of tools/testsrv/scenarios as a test plays it: the line
// of the test's account ("account one@example.com x", whose password the
// test's portal script holds) and then the file's own lines, in a new file
// of the test's temporary folder, whose path is returned.
std::string ZvAccountScenario(const std::string& scenarioPath,
                              const std::string& accountLine = "account one@example.com x");
