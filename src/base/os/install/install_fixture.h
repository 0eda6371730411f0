// The scene of an installation test: a scratch folder holding both registry
// hives, the shell's folders, the lock folder and the target, on disks with
// room to spare; the English install texts; this test's key in place of the
// build's.
#pragma once

#include "base/os/install/install.h"
#include "base/os/install/install_test_util.h"
#include "base/os/install/install_testing.h"
#include "base/os/osreg.h"
#include "sys/fs/fs_ops.h"
#include "sys/kernel/mutex.h"
#include "sys/registry/registry.h"
#include "sys/shell/shell.h"
#include "sys/sysinfo/sysinfo.h"
#include "testing/zv_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>

inline const char* const* EnglishInstallTexts() {
    static const char* const texts[INSTALL_TEXT_COUNT] = {
        "Zavrenne",
        "&Location",
        "&Folders",
        "Select installation folder",
        "Invalid folder name",
        "Error: unable to create folder.",
        "OK",
        "Cancel",
        "C:\\Program Files",
        "Zavrenne Web Site",
        "Zavrenne Support Web Site",
        "https://www.zavrenne.example/",
        "https://support.zavrenne.example/",
        "The chosen installation folder is on a disk without enough free space.\n"
        "    Required:  %u MB\n"
        "    Available: %u MB\n"
        "\n"
        "Choose another folder or free some disk space to go on with the installation.",
        "Uninstall Successful",
    };
    return texts;
}

// {12345678-9ABC-DEF0-0123-456789ABCDEF}
inline const SysGuid& TestGameId() {
    static const SysGuid game = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    return game;
}

// The free space every disk reports while it lives, whatever the machine's
// disks hold. Nested ones say what the disks hold until they go. The
// outermost puts itself in front of the real calls; its table is made once
// and stays, since the I/O threads may still read it after a test.
class FreeSpace {
public:
    explicit FreeSpace(uint64_t bytes) : m_outer(s_bytes.exchange(bytes)) {
        if (s_depth++ == 0) {
            EXPECT_EQ(&SysFsCurrentOps(), &SysFsRealOps()) << "the free space goes in front of the real calls";
            SysFsInstallOps(&Table());
        }
    }
    ~FreeSpace() {
        if (--s_depth == 0)
            SysFsInstallOps(nullptr);
        s_bytes = m_outer;
    }
    FreeSpace(const FreeSpace&) = delete;
    FreeSpace& operator=(const FreeSpace&) = delete;

private:
    static const SysFsOps& Table() {
        static const SysFsOps s_ops = [] {
            SysFsOps ops = SysFsRealOps();
            ops.statFs = [](const char*, uint64_t* available, uint64_t* total, uint64_t* free) {
                const uint64_t bytes = s_bytes.load();
                if (available)
                    *available = bytes;
                if (total)
                    *total = bytes * 2;
                if (free)
                    *free = bytes;
                return 0;
            };
            return ops;
        }();
        return s_ops;
    }

    static inline std::atomic<uint64_t> s_bytes{0};
    static inline uint32_t s_depth = 0;
    uint64_t m_outer;
};

class InstallScene : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"user-reg", "machine-reg", "root", "locks"})
            std::filesystem::create_directories(m_dir + "/" + folder);
        SysRegSetHiveFolders((m_dir + "/user-reg").c_str(), (m_dir + "/machine-reg").c_str());
        SysShellSetRoot((m_dir + "/root").c_str());
        SysShellClearRecord();
        SysMutexSetFolder((m_dir + "/locks").c_str());
        SysSetOsVersion(nullptr);
        InstallTestReset();
        InstallSetRegistryFolder(EnglishInstallTexts(), &TestGameId());
        OsPatchTestUseKey(TestKey().Modulus().data(), uint32_t(TestKey().Modulus().size()), 65537);
    }

    void TearDown() override {
        chmod((m_dir + "/machine-reg").c_str(), 0755);
        OsPatchTestReleaseMutex();
        OsPatchTestUseBuildKey();
        InstallTestReset();
        SysSetOsVersion(nullptr);
        SysMutexSetFolder(nullptr);
        SysShellSetRoot(nullptr);
        SysShellClearRecord();
        SysRegSetHiveFolders(nullptr, nullptr);
    }

    // The administrator's hive becomes read-only to this user.
    void LockMachineHive() { ASSERT_EQ(chmod((m_dir + "/machine-reg").c_str(), 0555), 0); }

    void SetVersion(uint32_t major, uint32_t minor, uint32_t platform = SYS_VER_PLATFORM_WIN32_NT) {
        SysOsVersion version{major, minor, 0, platform};
        SysSetOsVersion(&version);
    }

    std::string Root(const std::string& path = "") const { return m_dir + "/root" + path; }

    static std::u16string ReadString(SysKey* root, const std::u16string& key, const std::u16string& name) {
        SysKey* opened = OsRegOpenKey(root, key.c_str(), SYS_KEY_READ);
        char16_t value[1024];
        value[0] = 0;
        OsRegReadString(opened, name.c_str(), 1024, value);
        OsRegCloseKey(opened);
        return value;
    }

    static bool KeyExists(SysKey* root, const std::u16string& key) {
        SysKey* opened = OsRegOpenKey(root, key.c_str(), SYS_KEY_READ);
        OsRegCloseKey(opened);
        return opened != nullptr;
    }

    std::string m_dir = ZvTestTempDir();
    // The scene's disks have room for an installation, however full the
    // machine's disk is: only the tests of the space check say otherwise.
    FreeSpace m_room{uint64_t(1) << 40};
};

inline const std::u16string REGISTRY_FOLDER = u"Software\\Morwick\\Zavrenne";
inline const std::u16string UNINSTALL_ENTRY = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zavrenne";
