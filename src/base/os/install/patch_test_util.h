// Running the patch helper program (tools/patchhelper) in a test folder and
// reading its journal.
#pragma once

#include "base/os/install/install_test_util.h"
#include "sys/kernel/process.h"
#include "sys/kernel/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

class HelperFolder {
public:
    // A folder for the helper's copies: its lock folder, the test key, and
    // the environment variable that points the copies at it (set while the
    // object lives; copies started from copies inherit it).
    explicit HelperFolder(const std::string& dir) : m_dir(dir) {
        std::filesystem::create_directories(m_dir + "/locks");
        WriteBytes(m_dir + "/key.bin", TestKey().Modulus());
        setenv("ZV_PATCH_TEST_DIR", m_dir.c_str(), 1);
    }
    ~HelperFolder() { unsetenv("ZV_PATCH_TEST_DIR"); }

    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    static const Bytes& HelperBytes() {
        static Bytes bytes = ReadBytes(ZV_PATCH_HELPER);
        return bytes;
    }

    // A copy of the helper under name, executable.
    void Install(const std::string& name) const {
        WriteBytes(Path(name), HelperBytes());
        chmod(Path(name).c_str(), 0755);
    }

    // Starts the copy with these arguments and waits for that process (not
    // for the ones it starts). Returns its exit code.
    uint32_t Run(const std::string& name, const std::vector<std::string>& arguments) const {
        SysProcess* process = Start(name, arguments);
        EXPECT_NE(process, nullptr);
        if (!process)
            return 999;
        EXPECT_EQ(SysWaitForProcess(process, 60000), SYS_WAIT_OBJECT_0);
        uint32_t code = 999;
        SysGetExitCodeProcess(process, &code);
        SysCloseProcess(process);
        return code;
    }

    SysProcess* Start(const std::string& name, const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{Path(name)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<const char*> argv;
        for (const std::string& a : all)
            argv.push_back(a.c_str());
        size_t need = SysArgvToCommandLine(int(argv.size()), argv.data(), nullptr, 0);
        std::string line(need, '\0');
        SysArgvToCommandLine(int(argv.size()), argv.data(), line.data(), need);
        line.resize(need - 1);
        return SysCreateProcess(all[0].c_str(), line.c_str(), nullptr);
    }

    std::vector<std::string> Journal() const {
        std::ifstream in(Path("journal.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    bool JournalHas(const std::string& line) const {
        for (const std::string& l : Journal())
            if (l == line)
                return true;
        return false;
    }

    // Waits (real time: other processes do the work) until the journal
    // holds the line; false after a minute.
    bool WaitFor(const std::string& line) const {
        for (int i = 0; i < 6000; ++i) {
            if (JournalHas(line))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string JournalText() const {
        std::string text;
        for (const std::string& l : Journal())
            text += l + "\n";
        return text;
    }

private:
    std::string m_dir;
};
