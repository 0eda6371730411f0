// The local archive's opening, its users and its archive interface.
#include "download/dnarchive.h"

#include "base/file/file.h"
#include "base/os/install/install.h"
#include "base/os/osservice.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/path.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "base/services/profile.h"
#include "core/error/error.h"
#include "sys/fs/fs.h"
#include "sys/time/sysclock.h"
#include "sys/time/processclock.h"

#include <atomic>

namespace {

// Keeps one archive handle for the whole process, shared by counted users, and copies disc content
// into it. The first DnArchiveOpen that asks for the archive opens it, makes it the default and
// fills the interface struct; the last DnArchiveRelease closes it and empties that struct. The
// port callbacks find the settings file through that default archive. DnDiscInstall needs the
// archive open beforehand and reports its copy through DnDiscCopyProgress. Windows are reached
// through the table in s_windows, whose entries are checked for null before a call.
constexpr uint32_t OPEN_TRIES = 10;
constexpr uint32_t OPEN_RETRY_MS = 500;
constexpr uint32_t PATH_CHARS = 260;
constexpr uint32_t SETTINGS_FILE_ID = 1;

// Built-in text 10.
constexpr char16_t TEXT_CANNOT_OPEN[] =
    u"Unable To Open Archive File\n\nZavrenne cannot open its archive file %s. Check that the file can be read "
    u"and written and that no other program has it open.";

HArchive s_archive = nullptr;
FileCliArchive s_archiveInterface{};
bool s_hasInterface = false;
uint32_t s_archiveRefCount = 0;
char16_t s_folder[PATH_CHARS] = {};
std::atomic<const DnWindowOps*> s_windows{nullptr};

void SettingsPath(char16_t path[3]) { FormatArchiveFileId(SETTINGS_FILE_ID, path); }

// Answers 0 both when the settings file does not exist yet and when it cannot be read, so a caller
// cannot tell these from a stored 0.
uint32_t GetClientPort(void*) {
    char16_t path[3];
    SettingsPath(path);
    if (!ArchiveFileExists(nullptr, SETTINGS_FILE_ID, 0))
        return 0;
    HProfile profile = ProfileCreate();
    uint32_t port = 0;
    if (ProfileAddFile(profile, path))
        port = ProfileGetUnsigned(profile, u"File", u"ClientPort", 0, 0);
    HandleClose(profile);
    return port;
}

void SaveClientPort(void*, uint32_t port) {
    char16_t path[3];
    SettingsPath(path);
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"File", u"ClientPort", port, 0);
    if (!ProfileSave(profile, path))
        LogMsg(LOG_SEVERITY_WARNING, "The client port could not be saved");
    HandleClose(profile);
}

void RepairProgress(uint32_t done, uint32_t total) {
    // The pointer is loaded once into w, so a DnSetWindowOps call on another thread cannot change
    // it between the test and the call.
    if (const DnWindowOps* w = s_windows.load(); w && w->repairProgress)
        w->repairProgress(done, total);
    else if (done == total)
        LogMsg(LOG_SEVERITY_INFO, "Archive repaired");
}

}  // namespace

void DnErrorShow(const char16_t* text) {
    if (const DnWindowOps* w = s_windows.load(); w && w->errorShow)
        w->errorShow(text);
    else
        LogMsg(LOG_SEVERITY_ERROR, u"%s", text);
}

// Only the pointer is kept: the struct has to outlive its registration. Null goes back to running
// without windows.
void DnSetWindowOps(const DnWindowOps* ops) { s_windows = ops; }

// The text is copied, so the caller's buffer may go away. An archive that is already open stays
// where it is; the folder counts at the next opening.
void DnArchiveSetFolder(const char16_t* folder) { StrCopy(s_folder, folder ? folder : u"", PATH_CHARS); }

bool DnArchiveOpen(bool open) {
    // Counted before the outcome is known: a call that opens nothing, or fails to open, raises the
    // count as well.
    ++s_archiveRefCount;
    if (!open || s_archive)
        return true;
    char16_t dir[PATH_CHARS];
    if (s_folder[0])
        StrCopy(dir, s_folder, PATH_CHARS);
    else
        PathGetProgramDir(dir, PATH_CHARS);
    char16_t name[PATH_CHARS];
    StrPrintf(name, PATH_CHARS, u"%s.dat", ProgramGetShortName());
    char16_t path[PATH_CHARS];
    PathCombine(path, dir, name, PATH_CHARS);
    HArchive archive = nullptr;
    uint32_t error = 0;
    bool noFile = false;
    for (uint32_t attempt = 0; attempt < OPEN_TRIES && !archive; ++attempt) {
        archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, RepairProgress);
        if (archive)
            break;
        // A folder or a device under the archive's name stays what it is
        // however often the open is tried: said at once, and not tried again.
        const uint32_t attributes = SysGetFileAttributes(path);
        noFile = attributes != SYS_INVALID_FILE_ATTRIBUTES &&
                 (attributes & (SYS_FILE_ATTRIBUTE_DIRECTORY | SYS_FILE_ATTRIBUTE_SYSTEM));
        if (noFile) {
            LogMsg(LOG_SEVERITY_ERROR, u"The archive %s is %s, not a file: it cannot be opened. Move it away, and "
                                       u"the archive is made again",
                   path, (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY) ? u"a folder" : u"a device or a pipe");
        } else if (attempt == 0) {
            LogMsg(LOG_SEVERITY_WARNING, u"ArchiveOpen %s failed (%#x)", path, error);
        }
        // Without administrator rights the first failure is final; the retries below are for
        // administrators only.
        if (attempt == 0 && !InstallIsAdmin())
            return false;
        if (noFile)
            break;
        if (attempt + 1 < OPEN_TRIES)
            SysSleep(OPEN_RETRY_MS);
    }
    if (!archive) {
        // The folder or device case was already logged inside the loop.
        if (!noFile)
            LogMsg(LOG_SEVERITY_ERROR, u"The archive %s could not be opened (%#x)", path, error);
        char16_t text[520];
        StrPrintf(text, 520, TEXT_CANNOT_OPEN, path);
        DnErrorShow(text);
        return false;
    }
    OsSetFileAccessAll(path);
    // The port callbacks pass a null archive or a bare file id path, so the default has to be set
    // before the interface is handed out.
    ArchiveSetDefault(archive);
    FileInstallStrFileOps();
    s_archive = archive;
    FileCliArchiveInitExe(&s_archiveInterface, static_cast<CExeArchive*>(FileGetExeObject(archive)));
    // Set after the init call, which receives the whole struct and could otherwise overwrite them.
    s_archiveInterface.getClientPort = GetClientPort;
    s_archiveInterface.saveClientPort = SaveClientPort;
    s_hasInterface = true;
    return true;
}

void DnArchiveRelease() {
    ASSERT_MSG(s_archiveRefCount, "s_archiveRefCount");
    // The count can reach zero with no archive open, when the users only counted themselves or the
    // open failed; then there is nothing to close.
    if (--s_archiveRefCount || !s_archive)
        return;
    // Turning auto-commit on also commits what is pending, so this has to come before the handle
    // is closed.
    ArchiveSetAutoCommit(s_archive, true);
    HandleClose(s_archive);
    s_archive = nullptr;
    s_hasInterface = false;
    s_archiveInterface = FileCliArchive{};
}

void DnArchiveSetAutoCommit(bool on) {
    // Being counted is not enough here: a user that called DnArchiveOpen(false) while nobody
    // opened the archive stops at this assertion.
    ASSERT_MSG(s_archive, "s_archive");
    ASSERT_MSG(s_archiveRefCount, "s_archiveRefCount");
    ArchiveSetAutoCommit(s_archive, on);
}

HArchive DnArchiveGet() { return s_archive; }

// Returns the address of static storage, the same for every user. After the last release the
// struct behind it is emptied, so the pointer must not be used beyond the caller's own release.
const FileCliArchive* DnArchiveGetInterface() {
    ASSERT_MSG(s_hasInterface, "s_archiveInterface");
    ASSERT_MSG(s_archiveRefCount, "s_archiveRefCount");
    return &s_archiveInterface;
}

// --- Disc install ---------------------------------------------------------------

uint32_t DnDiscPercent(const DnDiscProgress& p, uint64_t done, uint64_t total) {
    if (!total || !p.seriesBytes)
        return 0;
    const float series = float(p.seriesBytes);
    // The disc's own fraction is scaled to its share of the series, then the discs before it are
    // added. With 600 of 1000 bytes done before, a 400 byte disc and 200 of 400 copied: 0.5 * 400
    // / 1000 + 0.6 = 0.8, so 80.
    const float percent =
        (float(done) / float(total) * float(p.discBytes) / series + float(p.sectionByteStart) / series) * 100.0f;
    // The fraction is cut off, not rounded. A disc that copies more than it declared would pass
    // 100 and is held there.
    return percent >= 100.0f ? 100 : uint32_t(percent);
}

bool DnDiscCopyProgress(DnDiscProgress* progress, uint64_t done, uint64_t total) {
    const DnWindowOps* w = s_windows.load();
    const uint32_t now = SysProcessClockGetMs();
    bool exists = true;
    // The signed difference survives the wrap of the millisecond counter: from 0xFFFFFF00 to 100
    // it gives 356, not a huge or negative step.
    if (int32_t(now - progress->lastDisplayMs) > 500) {
        if (w && w->installSetPercent)
            exists = w->installSetPercent(progress->window, DnDiscPercent(*progress, done, total));
        progress->lastDisplayMs = now;
    }
    // Runs on every call, not just when the percent is shown, so the window keeps responding
    // between displays. It is skipped once the window is known to be gone.
    if (exists && w && w->installPump)
        exists = w->installPump(progress->window);
    return exists;
}

namespace {

bool CopyProgress(void* user, uint64_t done, uint64_t total) {
    return DnDiscCopyProgress(static_cast<DnDiscProgress*>(user), done, total);
}

// Asks for disc n; false when the user gave up (or nobody can be asked).
bool Prompt(void* window, uint32_t disc) {
    const DnWindowOps* w = s_windows.load();
    if (!w || !w->discPrompt) {
        LogMsg(LOG_SEVERITY_WARNING, "Disc %u is needed and no one can be asked for it", disc);
        return false;
    }
    return w->discPrompt(window, disc);
}

struct DiscInfo {
    uint32_t discBytes, seriesBytes, disc, lastDisc, chapter;
};

bool ReadDiscInfo(const char16_t* discPath, DiscInfo* info) {
    char16_t iniPath[PATH_CHARS];
    // The ini file lies one folder above the disc path, not beside the archive.
    PathCombine(iniPath, discPath, u"..\\CDROM.ini", PATH_CHARS);
    HProfile profile = ProfileCreate();
    bool read = ProfileAddFile(profile, iniPath) != 0;
    if (read) {
        // The last argument picks one of two values under the same key: 0 for this disc, 1 for the
        // whole series.
        info->discBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 0);
        info->seriesBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 1);
        info->disc = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 0);
        info->lastDisc = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 1);
        info->chapter = ProfileGetUnsigned(profile, u"CDROM", u"Chapter", 0, 0);
        // Touch the file to know it was there: a profile parses lazily.
        read &= ProfileGetString(profile, u"CDROM", u"Disc", nullptr, 0) != nullptr;
    }
    HandleClose(profile);
    return read;
}

}  // namespace

bool DnDiscInstall() {
    ASSERT_MSG(s_archive, "s_archive");
    char16_t discPath[PATH_CHARS];
    InstallGetDiscPath(discPath, PATH_CHARS);
    if (!discPath[0])
        return true;
    const DnWindowOps* w = s_windows.load();
    DnDiscProgress progress{};
    progress.window = w && w->installCreate ? w->installCreate() : nullptr;
    // Set back 501 ms so that the first progress call already passes the 500 ms test and shows a
    // figure at once.
    progress.lastDisplayMs = SysProcessClockGetMs() - 501;
    bool canceled = false;
    uint32_t lastDisc = 1, chapter = 0;
    bool first = true;
    for (uint32_t n = 1; !canceled; ++n) {
        DiscInfo info{};
        for (;;) {
            if (ReadDiscInfo(discPath, &info)) {
                // The first disc that can be read fixes the series size, the last disc and the
                // chapter, even if it is not disc 1. Later discs are held to that chapter.
                if (first) {
                    progress.seriesBytes = info.seriesBytes;
                    lastDisc = info.lastDisc;
                    chapter = info.chapter;
                    first = false;
                }
                // A readable disc with the wrong number or chapter leads to the same prompt as a
                // missing one; a yes reads the ini file again.
                if (info.disc == n && info.chapter == chapter)
                    break;
            }
            if (!Prompt(progress.window, n)) {
                canceled = true;
                break;
            }
        }
        if (canceled)
            break;
        char16_t name[PATH_CHARS];
        // Disc 1 carries the plain name and later ones their number: for the short name Zv, Zv.dat
        // and then Zv2.dat.
        if (n == 1)
            StrPrintf(name, PATH_CHARS, u"%s.dat", ProgramGetShortName());
        else
            StrPrintf(name, PATH_CHARS, u"%s%u.dat", ProgramGetShortName(), n);
        char16_t path[PATH_CHARS];
        PathCombine(path, discPath, name, PATH_CHARS);
        HArchive disc = nullptr;
        // The ini file may be readable while the archive is not, so this asks again until the
        // archive opens or the user gives up. On giving up, disc is still null and needs no
        // closing.
        while (!disc) {
            uint32_t error = 0;
            disc = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, &error, nullptr);
            if (!disc && !Prompt(progress.window, n)) {
                canceled = true;
                break;
            }
        }
        if (canceled)
            break;
        // A series whose sizes do not add up is the disc's error, not ours.
        if (progress.sectionByteStart >= progress.seriesBytes)
            progress.seriesBytes = progress.sectionByteStart + info.discBytes;
        progress.discBytes = info.discBytes;
        CExeArchive* source = static_cast<CExeArchive*>(FileGetExeObject(disc));
        TArray<ArchiveMgrEnumRecord> records;
        ExeArchiveEnumFiles(source, &records);
        // A disc without files is not an error: it is passed over and counts as copied.
        if (records.Count())
            ExeArchiveCopy(source, static_cast<CExeArchive*>(FileGetExeObject(s_archive)), &records, CopyProgress,
                           &progress, &canceled);
        HandleClose(disc);
        // The chapter is recorded only after the last disc was copied in full. A cancel on an
        // earlier disc ends the outer loop through its condition.
        if (n >= lastDisc) {
            if (!canceled)
                InstallSetChapter(chapter);
            break;
        }
        // Moves the base for the next disc: after a 600 byte disc in a series of 1000, the second
        // starts at 60 percent.
        progress.sectionByteStart += info.discBytes;
    }
    // Every way out of the loop, finished or canceled, comes through here, so the window is
    // destroyed once.
    if (progress.window && w && w->installDestroy)
        w->installDestroy(progress.window);
    return !canceled;
}
