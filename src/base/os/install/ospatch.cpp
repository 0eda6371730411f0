#include "base/os/install/ospatch.h"

#include "core/error/error.h"
#include "base/os/install/install_internal.h"
#include "base/os/install/ospatchsign.h"
#include "base/os/install/osrelaunch.h"
#include "base/os/oserror.h"
#include "base/os/ospath.h"
#include "base/os/osservice.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/program/path.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "sys/fs/fs.h"
#include "sys/fs/fs_path.h"
#include "sys/kernel/mutex.h"
#include "sys/kernel/process.h"
#include "sys/kernel/sync.h"
#include "sys/time/sysclock.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t PATCH_PIECE_BYTES = 0x10000;
constexpr uint32_t PATCH_SHARING_STEP_MS = 50;
constexpr uint32_t PATCH_MUTEX_RETRY_MS = 100;
constexpr uint32_t PATCH_REPLACE_WAIT_MS = 2000;   // the process being replaced may still be closing
constexpr unsigned PATCH_MOVE_NAMES = 100;          // where a file in the way is moved
constexpr unsigned PATCH_IMAGE_NAMES = 1000;        // where an image may be written
constexpr unsigned PATCH_LEFTOVER_NAMES = 100;      // what the updated program cleans up

SysMutex* s_mutex;

void TakePatchMutex() {
    if (s_mutex)
        return;
    s_mutex = SysCreateMutex(OS_PATCH_MUTEX_NAME, true);
    ASSERT(s_mutex);
    if (SysGetLastError() != SYS_ERROR_ALREADY_EXISTS)
        return;
    uint32_t result = SysWaitForMutex(s_mutex, SYS_INFINITE);
    if (result == SYS_WAIT_FAILED) {
        // Nothing to hold: go on as the only patch, as is most likely.
        OS_LOG_FAILURE(LOG_SEVERITY_ERROR, SysWaitForMutex, nullptr);
        SysCloseMutex(s_mutex);
        s_mutex = nullptr;
        return;
    }
    if (result != SYS_WAIT_ABANDONED)
        return;
    // The previous patch step ended while holding it: start over with a
    // mutex of our own once every other handle to the old one is gone.
    for (;;) {
        SysCloseMutex(s_mutex);
        s_mutex = SysCreateMutex(OS_PATCH_MUTEX_NAME, true);
        ASSERT(s_mutex);
        if (SysGetLastError() != SYS_ERROR_ALREADY_EXISTS)
            return;
        SysSleep(PATCH_MUTEX_RETRY_MS);
    }
}

void ReleasePatchMutex() {
    if (!s_mutex)
        return;
    bool result = SysReleaseMutex(s_mutex);
    ASSERT(result);
    SysCloseMutex(s_mutex);
    s_mutex = nullptr;
}

void NumberedName(char16_t* dst, const char16_t* path, unsigned number) {
    char16_t ext[8];
    StrPrintf(ext, 8, u".%03u", number);
    PathSetExt(dst, path, ext, SYS_MAX_PATH);
}

SysFile* OpenForPatch(const char16_t* path, bool forWriting, uint32_t waitMs) {
    bool moved = false;
    for (;;) {
        SysFile* file = forWriting
                            ? SysCreateFile(path, SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_NONE, SYS_OPEN_ALWAYS, 0)
                            : SysCreateFile(path, SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING, 0);
        if (file)
            return file;
        uint32_t error = SysGetLastError();
        // A file that cannot be opened for writing (a running program here,
        // or one held open) can still be renamed. A file to be read is
        // never moved: that would lose it.
        if (forWriting && !moved) {
            moved = true;
            OsPatchMoveAside(path, PATCH_MOVE_NAMES);
            continue;
        }
        if (error != SYS_ERROR_SHARING_VIOLATION || !waitMs)
            return nullptr;
        uint32_t step = waitMs < PATCH_SHARING_STEP_MS ? waitMs : PATCH_SHARING_STEP_MS;
        SysSleep(step);
        waitMs -= step;
        SysSetLastError(error);
    }
}

// Reads the whole file; false when it cannot be opened or read, or holds
// more than one block can.
bool ReadWholeFile(const char16_t* path, std::vector<uint8_t>* data) {
    SysFile* file = OpenForPatch(path, false, 0);
    if (!file)
        return false;
    uint64_t size = 0;
    bool ok = SysGetFileSize(file, &size) && size < 0x80000000u;
    if (ok) {
        data->resize(size_t(size));
        uint32_t got = 0;
        ok = size == 0 || (SysReadFile(file, 0, data->data(), uint32_t(size), &got) && got == size);
    }
    SysCloseFile(file);
    return ok;
}

// A process whose own file carries the temporary or a numbered extension
// is a patch image. The program's own file has PROGRAM_EXT, which on this
// system is no extension at all, so testing "not the program's extension"
// alone would take any program whose name holds a dot for an image.
bool IsPatchImage(const char16_t* self) {
    const char16_t* ext = PathGetExt(self);
    if (!StrCmpI(ext, PROGRAM_EXT))
        return false;
    if (!StrCmpI(ext, u".tmp"))
        return true;
    return ext[0] == u'.' && ext[1] >= u'0' && ext[1] <= u'9' && ext[2] >= u'0' && ext[2] <= u'9' &&
           ext[3] >= u'0' && ext[3] <= u'9' && !ext[4];
}

[[noreturn]] void PatchFatal(const char* format, const char16_t* path) {
    static char message[SYS_MAX_PATH * 3 + 64];
    StrPrintf(message, sizeof(message), format, path);
    ErrorAssert(message, __FILE__, __LINE__);
}

}  // namespace

void OsPatchMoveAside(const char16_t* path, unsigned names) {
    char16_t moved[SYS_MAX_PATH];
    for (unsigned i = 0; i < names; ++i) {
        NumberedName(moved, path, i);
        SysDeleteFile(moved);
        if (SysMoveFile(path, moved))
            return;
    }
}

bool OsPatch(const char16_t* path, const void* data, uint32_t bytes, uint32_t waitMs) {
    ASSERT(path);
    ASSERT(data || !bytes);
    uint32_t attributes = SysGetFileAttributes(path);
    if (attributes != SYS_INVALID_FILE_ATTRIBUTES && (attributes & SYS_FILE_ATTRIBUTE_READONLY))
        SysSetFileAttributes(path, attributes & ~SYS_FILE_ATTRIBUTE_READONLY);

    SysFile* file = OpenForPatch(path, true, waitMs);
    if (!file)
        return false;
    const uint8_t* bytesIn = static_cast<const uint8_t*>(data);
    uint64_t offset = 0;
    bool ok = true;
    while (offset < bytes) {
        uint32_t piece = bytes - offset < PATCH_PIECE_BYTES ? uint32_t(bytes - offset) : PATCH_PIECE_BYTES;
        uint32_t written = 0;
        if (!SysWriteFile(file, offset, bytesIn + offset, piece, &written) || written != piece) {
            LogMsg(LOG_SEVERITY_ERROR, "OsPatch: write failed [%u]", SysGetLastError());
            ok = false;
            break;
        }
        offset += piece;
    }
    if (ok && !SysSetFileSize(file, offset))
        ok = OS_FAILED(LOG_SEVERITY_ERROR, SysSetFileSize, nullptr, false);
    if (!SysCloseFile(file)) {
        LogMsg(LOG_SEVERITY_ERROR, "OsPatch: close failed [%u]", SysGetLastError());
        ok = false;
    }
    if (!ok)
        return false;
    OsSetFileAccessAll(path);
    InstallSetCreatedMode(path, INSTALL_MODE_PROGRAM);
    return true;
}

bool OsPatchRun(const char16_t* programPath, bool image) {
    ASSERT(programPath);
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    uint32_t error = SysFsPathToLinux(programPath, linuxPath);
    if (error) {
        LogMsg(LOG_SEVERITY_ERROR, "OsPatchRun: not a program path [%u]", error);
        return false;
    }
    std::vector<std::string> arguments;
    OsGetRelaunchArguments(&arguments);
    if (image)
        arguments.push_back("-image");
    std::vector<const char*> argv;
    argv.push_back(linuxPath);
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    size_t need = SysArgvToCommandLine(int(argv.size()), argv.data(), nullptr, 0);
    if (!need) {
        LogMsg(LOG_SEVERITY_ERROR, "OsPatchRun: no command line can name %s", linuxPath);
        return false;
    }
    std::string commandLine(need, '\0');
    SysArgvToCommandLine(int(argv.size()), argv.data(), commandLine.data(), need);
    commandLine.resize(need - 1);

    SysProcess* process = SysCreateProcess(linuxPath, commandLine.c_str(), nullptr);
    if (!process) {
        LogMsg(LOG_SEVERITY_ERROR, "CreateProcess(%s) failed [%u]", commandLine.c_str(), SysGetLastError());
        // Once more, finding the program through the command line alone.
        process = SysCreateProcess(nullptr, commandLine.c_str(), nullptr);
        if (!process) {
            LogMsg(LOG_SEVERITY_ERROR, "WinExec(%s) failed [%u, %u]", commandLine.c_str(), 0u, SysGetLastError());
            return false;
        }
    }
    SysCloseProcess(process);
    return true;
}

bool OsPatchApply(const void* data, uint32_t bytes, const char16_t* path, bool image) {
    const bool withData = data && bytes;
    if (withData && !OsPatchVerifyImage("OsPatchApply", data, bytes))
        return false;
    TakePatchMutex();

    char16_t target[SYS_MAX_PATH];
    if (path && PathIsFile(path))
        StrCopy(target, path, SYS_MAX_PATH);
    else
        PathGetProgramPath(target, SYS_MAX_PATH);

    char16_t run[SYS_MAX_PATH];
    if (withData) {
        PathSetExt(run, target, u".tmp", SYS_MAX_PATH);
        for (unsigned number = 0; !OsPatch(run, data, bytes, 0); ++number) {
            if (!PathIsFile(run) || number == PATCH_IMAGE_NAMES)
                PatchFatal("Unable to write patch file '%S'", run);
            NumberedName(run, target, number);
        }
    } else {
        StrCopy(run, target, SYS_MAX_PATH);
    }
    if (!OsPatchRun(run, image))
        PatchFatal("Unable to execute patch file '%S'", run);
    return true;
}

bool OsPatchUpdateExe() {
    TakePatchMutex();
    char16_t self[SYS_MAX_PATH];
    PathGetProgramPath(self, SYS_MAX_PATH);

    if (self[0] && IsPatchImage(self)) {
        char16_t program[SYS_MAX_PATH];
        PathSetExt(program, self, PROGRAM_EXT, SYS_MAX_PATH);
        std::vector<uint8_t> image;
        if (ReadWholeFile(self, &image) &&
            OsPatch(program, image.data(), uint32_t(image.size()), PATCH_REPLACE_WAIT_MS) &&
            OsPatchRun(program, false))
            return false;   // the mutex stays held until this process ends
        LogMsg(LOG_SEVERITY_ERROR, "OsPatchUpdateExe: the program could not be updated [%u]", SysGetLastError());
    } else if (self[0]) {
        char16_t leftover[SYS_MAX_PATH];
        PathSetExt(leftover, self, u".tmp", SYS_MAX_PATH);
        OsPatch(leftover, nullptr, 0, 0);
        for (unsigned number = 0; number < PATCH_LEFTOVER_NAMES; ++number) {
            NumberedName(leftover, self, number);
            if (!SysDeleteFile(leftover))
                break;
        }
    }
    ReleasePatchMutex();
    return true;
}

void OsPatchReleaseForTest() { ReleasePatchMutex(); }
