// Install texts, registered values, the administrator test and the
// relaunches at shutdown.
#include "base/os/install/install.h"

#include "core/error/error.h"
#include "base/os/install/install_internal.h"
#include "base/os/install/osrelaunch.h"
#include "base/os/ospath.h"
#include "base/os/osreg.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/program/path.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/process.h"
#include "sys/shell/shell.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/user/dialog.h"

#include <string>
#include <vector>

namespace {

// Holds what one installation needs to know about itself and works on the values it registered.
// InstallSetRegistryFolder must run first, because every lookup goes through OpenValueKey, which
// asserts that the folder is set. Writes need a valid "Path" and go to the hive where it was
// found. InstallIsAdmin and OsRunElevated share s_elevate: the first sets it when a restart with
// more rights is worth trying, the second acts on it at shutdown.
char* s_installStrings[INSTALL_TEXT_COUNT];
char16_t s_gameName[SYS_MAX_PATH];
SysGuid s_game;
char16_t s_registryFolder[SYS_MAX_PATH];
bool s_elevate;

const char16_t POLICY_KEY[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

void AssertFolderSet() { ASSERT(s_registryFolder[0]); }

// The registry folder of the hive that holds the value name, user hive
// first; null when neither does. The key is open for reading.
SysKey* OpenValueKey(const char16_t* name, SysKey** root) {
    AssertFolderSet();
    SysKey* const roots[] = {SYS_HKEY_CURRENT_USER, SYS_HKEY_LOCAL_MACHINE};
    for (SysKey* candidate : roots) {
        SysKey* key = OsRegOpenKey(candidate, s_registryFolder, SYS_KEY_READ);
        if (!key)
            continue;
        // Asks without a buffer, so only the value's existence counts, whatever its type or
        // content. A hive whose folder exists but lacks the value is passed over.
        uint32_t bytes = 0;
        if (SysRegQueryValueEx(key, name, nullptr, nullptr, &bytes) == SYS_REG_SUCCESS) {
            if (root)
                *root = candidate;
            return key;
        }
        OsRegCloseKey(key);
    }
    return nullptr;
}

}  // namespace

// root may be set even when the result is false, because the hive is known before the value turns
// out empty or no valid path. Callers must go by the result.
bool InstallFindRegisteredPath(char16_t* path, uint32_t chars, SysKey** root) {
    path[0] = 0;
    SysKey* key = OpenValueKey(u"Path", root);
    if (!key)
        return false;
    char16_t value[SYS_MAX_PATH];
    OsRegReadString(key, u"Path", SYS_MAX_PATH, value);
    OsRegCloseKey(key);
    return value[0] && PathFromString(path, value, chars);
}

namespace {

// One registry action done and dropped, in the hive that holds "Path".
void WriteRegistered(InstallAction* (*make)(SysKey* root, const char16_t* name, const void* value),
                     const char16_t* name, const void* value) {
    // The path is read only to make sure the registration is valid; what the write needs is root.
    char16_t path[SYS_MAX_PATH];
    SysKey* root = nullptr;
    if (!InstallFindRegisteredPath(path, SYS_MAX_PATH, &root))
        return;
    InstallAction* action = make(root, name, value);
    action->Do();
    delete action;
}

bool VersionAtLeast(const SysOsVersion& version, uint32_t major, uint32_t minor) {
    return version.major > major || (version.major == major && version.minor >= minor);
}

}  // namespace

// ---- Texts ----

void InstallSetRegistryFolder(const char* const texts[INSTALL_TEXT_COUNT], const SysGuid* game) {
    ASSERT(!s_registryFolder[0]);
    ASSERT(texts);
    ASSERT(game);
    for (uint32_t i = 0; i < INSTALL_TEXT_COUNT; ++i) {
        ASSERT(texts[i]);
        // Copies, so the caller's array need not outlive the call; InstallResetForTest frees them.
        s_installStrings[i] = StrDup(texts[i]);
    }
    StrFromUtf8(s_gameName, texts[INSTALL_TEXT_PRODUCT], SYS_MAX_PATH);
    s_game = *game;
    StrPrintf(s_registryFolder, SYS_MAX_PATH, u"Software\\Morwick\\%s", ProgramGetName());
}

const char16_t* IInStrGetLocalizedGameName() { return s_gameName; }

const char* InstallGetText(uint32_t index) {
    ASSERT_MSG(index < INSTALL_TEXT_COUNT, "index < arrsize(s_installStrings)");
    // A text that is not set reads as empty, so callers get a string and not null.
    return s_installStrings[index] ? s_installStrings[index] : "";
}

void InstallGetTextWide(uint32_t index, uint32_t chars, char16_t* buffer) {
    ASSERT(buffer);
    ASSERT(chars);
    StrFromUtf8(buffer, InstallGetText(index), chars);
}

// ---- Registered values ----

bool InstallGetRegistryPath(uint32_t chars, char16_t* path) {
    ASSERT(path);
    ASSERT(chars);
    return InstallFindRegisteredPath(path, chars, nullptr);
}

void InstallGetDiscPath(char16_t* path, uint32_t chars) {
    ASSERT(path);
    ASSERT(chars);
    path[0] = 0;
    // The lookup goes by value name, so the disc path may come from another hive than "Path".
    SysKey* key = OpenValueKey(u"CD", nullptr);
    OsRegReadString(key, u"CD", chars, path);
    OsRegCloseKey(key);
}

int32_t InstallGetTerritory() {
    SysKey* key = OpenValueKey(u"Territory", nullptr);
    uint32_t value = 0;
    bool found = OsRegReadDword(key, u"Territory", &value);
    OsRegCloseKey(key);
    // The flag decides, not the number: a stored 0 comes back as 0 and not as missing.
    return found ? int32_t(value) : -1;
}

// The lambda captures nothing, as a plain function pointer requires, so the number travels as a
// pointer to the parameter and is read before this call returns.
void InstallSetTerritory(uint32_t territory) {
    WriteRegistered(
        [](SysKey* root, const char16_t* name, const void* value) {
            return InstallNewRegNumberAction(0, root, s_registryFolder, name, *static_cast<const uint32_t*>(value));
        },
        u"Territory", &territory);
}

// Each chapter gets a value of its own: chapter 3 writes "Chapter 3" and leaves the others as they
// are. The lambda ignores its value pointer, hence the null.
void InstallSetChapter(uint32_t chapter) {
    char16_t name[32];
    StrPrintf(name, 32, u"%s %d", u"Chapter", int(chapter));
    WriteRegistered(
        [](SysKey* root, const char16_t* valueName, const void*) {
            return InstallNewRegStringAction(0, root, s_registryFolder, valueName, u"1");
        },
        name, nullptr);
}

void InstallGetUserDataPath(char16_t* path, uint32_t chars) {
    ASSERT_MSG(path, "userDataPath");
    ASSERT(chars);
    SysOsVersion version;
    SysGetOsVersion(&version);
    if (version.major < 6) {
        PathGetProgramDir(path, chars);
        return;
    }
    char16_t documents[SYS_MAX_PATH];
    if (!PathGetPersonalDir(documents, SYS_MAX_PATH)) {
        path[0] = 0;
        return;
    }
    PathCombine(path, documents, s_gameName, chars);
}

bool InstallGetSpecialFolder(uint32_t folder, uint32_t chars, char16_t* path) {
    ASSERT(path);
    ASSERT(chars);
    if (SysShellGetFolderPath(folder, path, chars))
        return true;
    path[0] = 0;
    return false;
}

// ---- Rights and relaunches ----

bool InstallIsAdmin() {
    SysOsVersion version;
    SysGetOsVersion(&version);
    if (version.major < 6)
        return true;

    // The administrators' group here: whoever may write the machine-wide
    // hive, which is where a machine-wide installation registers.
    SysKey* machine = nullptr;
    // Opening the hive's root for writing is the whole test; nothing is written. Refused access is
    // an expected answer, so only other errors are logged, and both go on to the elevation check.
    uint32_t result = SysRegOpenKeyEx(SYS_HKEY_LOCAL_MACHINE, u"", SYS_KEY_SET_VALUE, &machine);
    if (result == SYS_REG_SUCCESS) {
        SysRegCloseKey(machine);
        return true;
    }
    if (result != SYS_REG_ACCESS_DENIED)
        LogMsg(LOG_SEVERITY_ERROR, "Failed to check if member of the Administrators group: %#x", result);

    uint32_t enableLua = 0;
    SysKey* policy = nullptr;
    result = SysRegOpenKeyEx(SYS_HKEY_LOCAL_MACHINE, POLICY_KEY, SYS_KEY_READ, &policy);
    if (result != SYS_REG_SUCCESS) {
        LogMsg(LOG_SEVERITY_INFO, u"Failed to open registry key (%u): %s", result, POLICY_KEY);
    } else {
        uint32_t type = 0;
        uint32_t bytes = sizeof(enableLua);
        result = SysRegQueryValueEx(policy, u"EnableLUA", &type, &enableLua, &bytes);
        if (result != SYS_REG_SUCCESS || type != SYS_REG_DWORD) {
            LogMsg(LOG_SEVERITY_INFO, u"Failed to read registry value(%u): %s", result, u"EnableLUA");
            // The query may have stored bytes of another type, so the value goes back to 0, the
            // same as when the policy key cannot be opened.
            enableLua = 0;
        }
        SysRegCloseKey(policy);
    }

    // Both outcomes return false. On 6.1 with EnableLUA 0 the user gets the message box; with
    // EnableLUA 1, or on 10.0 with either value, the flag is set instead. An empty program path,
    // or one without PROGRAM_EXT, also ends in the box.
    char16_t program[SYS_MAX_PATH];
    PathGetProgramPath(program, SYS_MAX_PATH);
    // Versions compare as (major, minor) pairs: 10.0 is later than 6.2.
    if ((enableLua || VersionAtLeast(version, 6, 2)) && program[0] && !StrCmpI(PathGetExt(program), PROGRAM_EXT)) {
        s_elevate = true;
        return false;
    }
    SysMessageBox(nullptr, InstallGetText(INSTALL_TEXT_CANNOT_CREATE), InstallGetText(INSTALL_TEXT_PRODUCT), SYS_MB_OK | SYS_MB_ICONERROR);
    return false;
}

void OsRunElevated() {
    if (!s_elevate)
        return;
    char16_t program[SYS_MAX_PATH];
    PathGetProgramPath(program, SYS_MAX_PATH);
    if (!program[0])
        return;
    // The arguments, quoted as a command line, after a placeholder program
    // name that is cut off again.
    std::vector<std::string> arguments;
    OsGetRelaunchArguments(&arguments);
    // These pointers reach into the strings of arguments, which must stay unchanged until the line
    // is built.
    std::vector<const char*> argv{"p"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // The first call only measures, terminator included; the second fills, and resize drops the
    // terminator. A single argument with a space, a b, gives p "a b", and skipping the p and the
    // spaces leaves "a b".
    size_t need = SysArgvToCommandLine(int(argv.size()), argv.data(), nullptr, 0);
    std::string line(need, '\0');
    SysArgvToCommandLine(int(argv.size()), argv.data(), line.data(), need);
    line.resize(need - 1);
    const char* rest = line.c_str() + 1;
    while (*rest == ' ')
        ++rest;
    // UTF-16 never takes more units than UTF-8 takes bytes, so the byte length plus a terminator
    // is enough: a 4-byte character needs 2 units.
    char16_t* parameters = static_cast<char16_t*>(MEM_ALLOC((StrLen(rest) + 1) * sizeof(char16_t)));
    StrFromUtf8(parameters, rest, StrLen(rest) + 1);
    SysShellExecute(u"runas", program, parameters, nullptr, SYS_SW_SHOWNORMAL);
    MemFree(parameters);
}

void OsRunMediaCenter() {
    if (!SysShellIsMediaCenter())
        return;
    char16_t shell[SYS_MAX_PATH];
    // The result counts the terminator, so exactly SYS_MAX_PATH still fits; 0 is a failure, and
    // more means the buffer was too small.
    uint32_t units = SysExpandEnvironmentStrings(u"%SystemRoot%\\ehome\\ehshell.exe", shell, SYS_MAX_PATH);
    if (units && units <= SYS_MAX_PATH && PathIsFile(shell))
        SysShellExecute(u"open", shell, nullptr, nullptr, SYS_SW_SHOWNORMAL);
}

// ---- For tests ----

void InstallResetForTest() {
    // Brings the statics back to their unset state, so that the assertion in
    // InstallSetRegistryFolder lets it run again. Pointers handed out by InstallGetText are no
    // longer valid after this.
    for (char*& text : s_installStrings) {
        MemFree(text);
        text = nullptr;
    }
    s_gameName[0] = 0;
    s_game = SysGuid{};
    s_registryFolder[0] = 0;
    s_elevate = false;
}

bool InstallElevationRequestedForTest() { return s_elevate; }
const SysGuid& InstallGetGameId() { return s_game; }
const char16_t* InstallGetRegistryFolder() {
    AssertFolderSet();
    return s_registryFolder;
}
