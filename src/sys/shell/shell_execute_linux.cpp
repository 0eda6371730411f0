// "open" through the user's preferred application (xdg-open), for web
// addresses and documents only, and every other verb refused.
//
// What "open" is given may come from other players or servers (links in
// chat, addresses in messages), and a launcher starts whatever handler a
// scheme or file type names. So only http(s) addresses and plain documents
// reach it: no other scheme, no program, no desktop entry (which names a
// program to run), and never text that could pass for an option.
#include "sys/shell/shell.h"

#include "core/error/error.h"
#include "sys/fs/fs_path.h"
#include "sys/text/utf.h"
#include "sys/kernel/process.h"
#include "sys/shell/shell_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

enum class Launcher { Auto, Record, Run };

std::mutex s_lock;
Launcher s_launcher = Launcher::Auto;
std::string s_program;   // empty: "xdg-open"

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Files that the user's applications would run rather than show, whatever
// their permissions: desktop entries name a program, and the other
// platform's programs and scripts run through compatibility layers.
bool IsProgramByName(std::u16string_view path) {
    static const char16_t* const EXTENSIONS[] = {
        u".desktop", u".exe", u".com", u".bat", u".cmd", u".msi", u".scr", u".pif",
        u".vbs", u".js", u".jar", u".sh", u".appimage", u".run",
    };
    for (const char16_t* extension : EXTENSIONS)
        if (EndsWithNoCase(path, extension))
            return true;
    return false;
}

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && x11[0]) || (wayland && wayland[0]);
}

bool IsAbsolute(const char16_t* path) {
    bool drive = ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z')) &&
                 path[1] == u':';
    const char16_t* rest = drive ? path + 2 : path;
    return rest[0] == u'\\' || rest[0] == u'/';
}

// Starts the launcher with one argument. 0 or the error.
uint32_t Launch(const std::string& program, const std::string& target) {
    const char* argv[] = {program.c_str(), target.c_str()};
    size_t bytes = SysArgvToCommandLine(2, argv, nullptr, 0);
    if (bytes == 0)
        return SYS_ERROR_INVALID_PARAMETER;
    std::vector<char> line(bytes);
    SysArgvToCommandLine(2, argv, line.data(), bytes);
    SysProcess* process = SysCreateProcess(nullptr, line.data(), nullptr);
    if (!process)
        return SysGetLastError();
    SysCloseProcess(process);
    return 0;
}

struct Call {
    std::u16string verb;
    const char16_t* file;
    const char16_t* parameters;
    const char16_t* directory;
    int show;

    bool Finish(uint32_t error, bool launched) const {
        SysShellAddRecord(SYS_SHELL_RECORD_EXECUTE, error, uint32_t(show), launched, verb, file,
                          parameters, directory);
        if (error) {
            SysSetLastError(error);
            return false;
        }
        return true;
    }

    bool Refuse(uint32_t error, const char* why) const {
        SysShellLog("SysShellExecute: refused \"" + SysShellLossyUtf8(verb) + "\" of \"" +
                    SysShellLossyUtf8(file) + "\": " + why);
        return Finish(error, false);
    }
};

// The address or Linux path that "open" hands on, or a refusal.
bool OpenTarget(const Call& call, std::string* target) {
    const char16_t* file = call.file;
    std::string utf8;
    if (!SysUtf16ToUtf8(file, std::char_traits<char16_t>::length(file), &utf8))
        return call.Refuse(SYS_ERROR_INVALID_PARAMETER, "broken text");
    if (SysShellIsWebAddress(utf8)) {
        *target = utf8;
        return true;
    }
    if (SysShellHasScheme(file))
        return call.Refuse(SYS_ERROR_ACCESS_DENIED, "only well-formed http and https addresses are opened");
    if (!file[0])
        return call.Finish(SYS_ERROR_FILE_NOT_FOUND, false);

    std::u16string path = file;
    if (!IsAbsolute(file) && call.directory[0])
        path = std::u16string(call.directory) + u"\\" + path;
    char16_t full[SYS_MAX_PATH];
    uint32_t length = SysGetFullPathName(path.c_str(), full, SYS_MAX_PATH, nullptr);
    if (length == 0)
        return call.Finish(SysGetLastError(), false);
    if (length >= SYS_MAX_PATH)
        return call.Finish(SYS_ERROR_FILENAME_EXCED_RANGE, false);
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (uint32_t error = SysFsPathToLinux(full, linuxPath))
        return call.Finish(error, false);
    struct stat st;
    if (stat(linuxPath, &st) != 0)
        return call.Finish(SysErrorFromErrno(errno, linuxPath), false);
    if (!S_ISREG(st.st_mode))
        return call.Refuse(SYS_ERROR_ACCESS_DENIED, "not a document");
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return call.Refuse(SYS_ERROR_ACCESS_DENIED, "a program is not opened");
    if (IsProgramByName(full))
        return call.Refuse(SYS_ERROR_ACCESS_DENIED, "a program or launcher is not opened");
    *target = linuxPath;
    return true;
}

}  // namespace

bool SysShellExecute(const char16_t* verb, const char16_t* file, const char16_t* parameters,
                     const char16_t* directory, int show) {
    ASSERT(file);
    Call call{verb && verb[0] ? verb : u"open", file, parameters ? parameters : u"",
              directory ? directory : u"", show};
    if (EqualsNoCase(call.verb, u"runas"))
        return call.Refuse(SYS_ERROR_ACCESS_DENIED, "there is no elevated relaunch on this system");
    if (!EqualsNoCase(call.verb, u"open"))
        return call.Refuse(SYS_ERROR_ACCESS_DENIED, "only \"open\" is supported");

    std::string target;
    if (!OpenTarget(call, &target))
        return false;

    Launcher launcher;
    std::string program;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        launcher = s_launcher;
        program = s_program.empty() ? std::string("xdg-open") : s_program;
    }
    bool run = launcher == Launcher::Run || (launcher == Launcher::Auto && HasDisplay());
    if (!run)
        return call.Finish(0, false);
    if (uint32_t error = Launch(program, target)) {
        SysShellLog("SysShellExecute: could not start " + program + " [" + std::to_string(error) + "]");
        return call.Finish(error, false);
    }
    return call.Finish(0, true);
}

bool SysShellExecute(const char* verb, const char* file, const char* parameters, const char* directory,
                     int show) {
    ASSERT(file);
    const char* texts[] = {verb ? verb : "", file, parameters ? parameters : "", directory ? directory : ""};
    std::u16string wide[4];
    bool broken = false;
    for (int i = 0; i < 4; ++i) {
        if (!SysUtf8ToUtf16(texts[i], std::strlen(texts[i]), &wide[i])) {
            broken = true;
            wide[i] = SysShellLossyWide(texts[i]);
        }
    }
    if (broken) {
        Call call{wide[0].empty() ? u"open" : wide[0], wide[1].c_str(), wide[2].c_str(), wide[3].c_str(),
                  show};
        return call.Refuse(SYS_ERROR_INVALID_PARAMETER, "broken text");
    }
    return SysShellExecute(wide[0].c_str(), wide[1].c_str(), wide[2].c_str(), wide[3].c_str(), show);
}

bool SysShellUseLauncher(const char* name) {
    Launcher launcher;
    if (!name || !std::strcmp(name, "auto"))
        launcher = Launcher::Auto;
    else if (!std::strcmp(name, "record"))
        launcher = Launcher::Record;
    else if (!std::strcmp(name, "xdg-open"))
        launcher = Launcher::Run;
    else
        return false;
    std::lock_guard<std::mutex> hold(s_lock);
    s_launcher = launcher;
    return true;
}

void SysShellSetLauncherProgram(const char* program) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_program = program ? program : "";
}
