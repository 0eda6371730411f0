// The scene of the installation tests (install_fixture.h).
#include "base/os/install/install_fixture.h"
#include "sys/kernel/mutex.h"
#include "sys/shell/shell.h"

// Gives each installation test its own folders for the registry hives, the shell root and the
// mutexes. SetUp makes the folders under m_dir before it points the settings at them, and TearDown
// passes null for the same settings so that nothing carries over to the next test.
const SysGuid& TestGameId() {
    static const SysGuid game = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    return game;
}

void InstallScene::SetUp() {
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

void InstallScene::TearDown() {
    // Makes the folder writable again in case a test took that permission away.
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
