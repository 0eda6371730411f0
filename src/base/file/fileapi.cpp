// Handles over standalone files and archive streams.
#include "base/file/file.h"

#include "core/error/error.h"
#include "base/os/ospath.h"
#include "base/file/exefile_internal.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/str/strfile.h"

#include <atomic>
#include <cstdio>

namespace {

// HFile and HArchive handles share this one tag, so a tag lookup alone can't tell a file from an
// archive. The functions look at m_archive and m_fileId for that.
constexpr uint32_t FILE_TAG = HandleTag("file");
// The number of char16_t values from 256 to 65535. A low digit is at most 65279, and 65279 + 256 =
// 65535 still fits one character.
constexpr uint32_t ARCHIVE_PATH_SPAN = 65280;
constexpr uint32_t PATH_CHARS = 260;

// One object serves three kinds of handle. An archive has m_archive and a zero m_fileId, a file
// inside an archive has m_archive and a nonzero m_fileId, and a standalone file has m_standalone.
// Exactly one of the two pointers is set, which Get checks.
class CFileHandle final : public CRefObject {
public:
    ~CFileHandle() override;

    CExeArchive* m_archive = nullptr;
    CExeFile* m_standalone = nullptr;
    uint32_t m_fileId = 0;
    uint32_t stream = 0;
    uint32_t m_flags = 0;
    // Nonzero while the handle holds an open of its stream, and that open keeps the archive. Zero
    // on a file handle means it holds a plain archive reference instead. The destructor picks what
    // to give back from this.
    uint32_t opened = 0;
    // FileLock calls not yet matched by FileUnlock. It must be back at zero before the handle goes
    // away.
    uint32_t m_lockCount = 0;
};

// Stands in wherever a caller names no archive. Setting it takes no reference here, so the
// destructor of the object it points to has to clear it.
std::atomic<CFileHandle*> s_defaultArchive{nullptr};

CFileHandle::~CFileHandle() {
    ASSERT(!m_lockCount);
    if (s_defaultArchive.load() == this) {
        ASSERT(PropIsDefault());
        s_defaultArchive = nullptr;
    }
    // A file handle gives back either its stream open or its archive reference, not both. Doing
    // both would drop a reference that belongs to someone else.
    if (m_archive && m_fileId) {
        if (opened)
            ExeArchiveFileClose(m_archive, m_fileId, stream, &opened);
        else
            ExeArchiveRelease(m_archive);
    }
    else if (m_archive)
        ExeArchiveRelease(m_archive);
    else if (m_standalone)
        ExeFileRelease(m_standalone);
}

// Accepts archive handles as well as file handles, so callers that need a file within the archive
// check m_fileId themselves.
CFileHandle* Get(HHandle handle) {
    auto* file = static_cast<CFileHandle*>(HandleGetObject(handle, FILE_TAG));
    ASSERT_MSG(file, "filePtr");
    ASSERT_MSG((file->m_archive != nullptr) != (file->m_standalone != nullptr),
               "(m_archive != NULL) != (m_standalone != NULL)");
    return file;
}

// A null handle selects the default archive. The result is null when there is no default, so
// callers must test or assert it.
CFileHandle* GetArchive(HArchive archive) {
    CFileHandle* file = archive ? static_cast<CFileHandle*>(HandleGetObject(archive, FILE_TAG))
                                : s_defaultArchive.load();
    return file;
}

HFile MakeHandle(CFileHandle* file, const char* name) {
    HHandle handle = HandleCreate(file, name, FILE_TAG, nullptr, nullptr);
    return handle;
}

void SetError(uint32_t* error, uint32_t value) {
    if (error)
        *error = value;
}

// FileOpen, FileOpenById and ArchiveFileOpen all reach archive files through here. The new handle
// takes its own hold on the archive, so it may outlive the archive handle it was opened through.
HFile OpenInArchive(CFileHandle* source, uint32_t fileId, uint32_t stream, uint32_t flags, uint32_t* error) {
    ASSERT_MSG(source, "archivePtr");
    ASSERT(fileId);
    ASSERT_MSG(source->m_archive, "m_archive");
    // Leaves the access bits that are requested but that the archive itself was not opened with.
    // Asking for write on an archive opened only for reading trips this.
    ASSERT_MSG(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags),
               "!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags)");
    // May still be zero after a successful open, so success is judged by the return value alone.
    uint32_t opened = 0;
    if (!ExeArchiveFileOpen(source->m_archive, fileId, stream, flags, &opened)) {
        SetError(error, FILE_ERROR_NOT_FOUND);
        return nullptr;
    }
    auto* file = new CFileHandle;
    file->m_archive = source->m_archive;
    file->m_fileId = fileId;
    file->stream = stream;
    file->m_flags = flags;
    file->opened = opened;
    // A handle that holds no open of its stream still keeps the archive.
    if (!opened)
        ExeArchiveAddRef(source->m_archive);
    SetError(error, FILE_SUCCESS);
    return MakeHandle(file, "HFile");
}

// The buffer behind full must hold PATH_CHARS characters.
bool FullPath(const char16_t* path, char16_t* full, uint32_t* error) {
    if (!PathFromString(full, path, PATH_CHARS)) {
        SetError(error, FILE_ERROR_BAD_PATH);
        return false;
    }
    return true;
}

}  // namespace

// Writes fileId - 1 as two base-65280 digits, low digit first, each raised by 256 so that neither
// looks like a terminator or a plain ASCII character. Id 1 gives 256, 256 and id 65281 gives 256,
// 257.
void FormatArchiveFileId(uint32_t fileId, char16_t chars[3]) {
    ASSERT(fileId);
    chars[0] = char16_t((fileId - 1) % ARCHIVE_PATH_SPAN + 256);
    chars[1] = char16_t((fileId - 1) / ARCHIVE_PATH_SPAN + 256);
    chars[2] = 0;
}

void FormatArchiveFileIdStream(uint32_t fileId, uint32_t stream, char16_t chars[4]) {
    FormatArchiveFileId(fileId, chars);
    chars[3] = 0;
    // Stream 0 adds no character, so the result equals the plain id form. Otherwise the low eight
    // bits are kept and 0x100 lifts the character to the range ExtractArchiveFileId accepts:
    // stream 5 becomes 0x105.
    if (stream & 0xFF)
        chars[2] = char16_t(0x100 | (stream & 0xFF));
}

// Reverses the two Format functions and returns 0 for an ordinary path. Only a string of two or
// three characters, all 256 or above, counts as an id.
uint32_t ExtractArchiveFileId(const char16_t* path, uint32_t* stream) {
    ASSERT_MSG(path, "data");
    if (stream)
        *stream = 0;
    // The order matters: a terminator is below 256, so an empty or one-character path stops here
    // before anything past its end is read.
    if (path[0] < 256 || path[1] < 256)
        return 0;
    uint32_t streamNumber = 0;
    if (path[2]) {
        if (path[2] < 256 || path[3])
            return 0;
        streamNumber = path[2] & 0xFF;
    }
    // The characters 256, 257 give 0 + 1 * 65280 + 1 = 65281. The largest pair gives 65280 * 65280
    // = 4261478400, which fits the 32-bit result.
    uint64_t id = uint64_t(path[0] - 256) + uint64_t(path[1] - 256) * ARCHIVE_PATH_SPAN + 1;
    if (stream)
        *stream = streamNumber;
    return uint32_t(id);
}

// Gives a printable name for either kind of path. The stream number is not part of the text.
std::u16string FileRefFromPath(const char16_t* path) {
    ASSERT(path);
    const uint32_t fileId = ExtractArchiveFileId(path);
    if (!fileId)
        return path;
    char text[16];
    // The width of 8 includes the 0x, so id 1 prints as 0x000001. Larger ids take up to ten
    // characters, which fit the buffer.
    const int chars = std::snprintf(text, sizeof text, "%#08x", fileId);
    return std::u16string(text, text + chars);
}

// An encoded id is tried first and goes to the default archive, which must then be set. Everything
// else is opened as a file on disk.
HFile FileOpen(const char16_t* path, uint32_t flags, uint32_t* error) {
    ASSERT(path);
    uint32_t stream = 0;
    if (uint32_t fileId = ExtractArchiveFileId(path, &stream))
        return OpenInArchive(s_defaultArchive.load(), fileId, stream, flags, error);
    char16_t full[PATH_CHARS];
    if (!FullPath(path, full, error))
        return nullptr;
    uint32_t ignored = 0;
    // The caller may pass a null error, but the call below is given a real variable either way.
    CExeFile* exe = ExeFileOpen(full, flags, error ? error : &ignored);
    if (!exe)
        return nullptr;
    auto* file = new CFileHandle;
    file->m_standalone = exe;
    file->m_flags = flags;
    return MakeHandle(file, "HFile");
}

HFile FileOpenById(uint32_t fileId, uint32_t flags, uint32_t* error) {
    return OpenInArchive(s_defaultArchive.load(), fileId, 0, flags, error);
}

HFile ArchiveFileOpen(HArchive archive, uint32_t fileId, uint32_t stream, uint32_t flags, uint32_t* error) {
    return OpenInArchive(GetArchive(archive), fileId, stream, flags, error);
}

HArchive ArchiveOpen(const char16_t* path, uint32_t flags, uint32_t* error, ArcProgressFn progress) {
    ASSERT(path);
    // An archive is itself a file on disk, so an encoded id makes no sense here.
    ASSERT_MSG(!ExtractArchiveFileId(path, nullptr), "!ExtractArchiveFileId(path, 0)");
    char16_t full[PATH_CHARS];
    if (!FullPath(path, full, error))
        return nullptr;
    uint32_t ignored = 0;
    CExeArchive* exe = ExeArchiveOpen(full, flags, error ? error : &ignored, progress);
    if (!exe)
        return nullptr;
    auto* file = new CFileHandle;
    // m_fileId stays 0, which marks the handle as the archive itself.
    file->m_archive = exe;
    file->m_flags = flags;
    return MakeHandle(file, "HArchive");
}

bool ArchiveHasDefault() { return s_defaultArchive.load() != nullptr; }

void ArchiveSetDefault(HArchive archive) {
    // Looks the handle up directly, because GetArchive would turn null into the current default.
    CFileHandle* file = static_cast<CFileHandle*>(HandleGetObject(archive, FILE_TAG));
    ASSERT_MSG(file, "archivePtr");
    ASSERT_MSG(file->m_archive, "m_archive");
    ASSERT(PropIsDefault());
    s_defaultArchive = file;
}

const void* FileLock(HFile handle, uint32_t* bytes) {
    CFileHandle* file = Get(handle);
    ASSERT(bytes);
    ASSERT_MSG(file->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    // Counted whatever the calls below return, so each FileLock needs its own FileUnlock before
    // the handle is closed.
    ++file->m_lockCount;
    if (file->m_archive) {
        ASSERT_MSG(file->m_fileId, "m_fileId");
        return ExeArchiveFileLock(file->m_archive, file->m_fileId, file->stream, bytes);
    }
    return ExeFileLock(file->m_standalone, bytes);
}

// *bytes first carries the raw size in and then receives the size of the text. Pass the returned
// pointer, not the raw data, to FileUnlock, as StrUnlock does.
const char16_t* FileLockText(HFile handle, uint32_t* bytes) {
    const void* data = FileLock(handle, bytes);
    return ExeFileMakeWideText(data, *bytes, bytes);
}

void FileUnlock(HFile handle, const void* data) {
    CFileHandle* file = Get(handle);
    ASSERT_MSG(file->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    ASSERT_MSG(file->m_lockCount, "m_lockCount");
    --file->m_lockCount;
    ExeFileUnlock(data);
}

bool FileIsReady(HFile handle) {
    CFileHandle* file = Get(handle);
    ASSERT_MSG(file->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    if (file->m_archive) {
        // Opened for reading and writing before the stream existed: nothing
        // to wait for.
        if (!file->opened)
            return true;
        return ExeArchiveFileIsReady(file->m_archive, file->m_fileId, file->stream);
    }
    return ExeFileIsReady(file->m_standalone);
}

// A null buffer is allowed only with zero bytes.
void FileWrite(HFile handle, const void* buffer, uint32_t bytes) {
    CFileHandle* file = Get(handle);
    ASSERT_MSG(buffer || !bytes, "buffer");
    ASSERT_MSG(file->m_flags & FILE_OPEN_WRITE, "m_flags & FILE_OPEN_WRITE");
    if (file->m_archive) {
        ASSERT_MSG(file->m_fileId, "m_fileId");
        // A handle without an open holds an archive reference from OpenInArchive. If this write
        // sets opened, the destructor will take the close branch, so that reference has to be
        // released now or it would leak.
        bool wasOpened = file->opened;
        ExeArchiveFileWrite(file->m_archive, file->m_fileId, file->stream, buffer, bytes, 0, &file->opened);
        // The write's open now keeps the archive.
        if (!wasOpened && file->opened)
            ExeArchiveRelease(file->m_archive);
        return;
    }
    ExeFileWrite(file->m_standalone, buffer, bytes);
}

// A file in an archive reports the time of the whole archive.
uint64_t FileGetTime(HFile handle) {
    CFileHandle* file = Get(handle);
    return file->m_archive ? ExeArchiveGetTime(file->m_archive) : ExeFileGetTime(file->m_standalone);
}

// The caller must know which kind of handle it has in order to cast the result back. No reference
// is added for it.
void* FileGetExeObject(HHandle handle) {
    CFileHandle* file = Get(handle);
    return file->m_archive ? static_cast<void*>(file->m_archive) : static_cast<void*>(file->m_standalone);
}

// Having no default archive or passing id 0 is an ordinary false here, not an assertion.
bool ArchiveFileExists(HArchive archive, uint32_t fileId, uint32_t stream) {
    CFileHandle* file = GetArchive(archive);
    if (!file || !fileId)
        return false;
    return ExeArchiveFileExists(file->m_archive, fileId, stream);
}

bool ArchiveFileExistsPath(HArchive archive, const char16_t* path) {
    uint32_t stream = 0;
    // An ordinary path yields id 0 and so is reported as not existing.
    uint32_t fileId = ExtractArchiveFileId(path, &stream);
    return ArchiveFileExists(archive, fileId, stream);
}

bool ArchiveFileDelete(HArchive archive, uint32_t fileId) {
    CFileHandle* file = GetArchive(archive);
    if (!file || !fileId)
        return false;
    return ExeArchiveFileDelete(file->m_archive, fileId);
}

bool ArchiveFileGetLinkedRange(HArchive archive, uint32_t fileId, uint32_t* lowestFileId, uint32_t* highestFileId) {
    ASSERT(lowestFileId);
    ASSERT(highestFileId);
    *lowestFileId = *highestFileId = 0;
    CFileHandle* file = GetArchive(archive);
    if (!file || !fileId)
        return false;
    // On failure both ends are zeroed again, so a false return never leaves a partial range
    // behind.
    if (ExeArchiveGetLinkedRange(file->m_archive, fileId, lowestFileId, highestFileId))
        return true;
    *lowestFileId = *highestFileId = 0;
    return false;
}

void ArchiveSetAutoCommit(HArchive archive, bool on) {
    if (CFileHandle* file = GetArchive(archive))
        ExeArchiveSetAutoCommit(file->m_archive, on);
}

bool FileDelete(const char16_t* path, uint32_t* error) {
    ASSERT(path);
    // Unlike ArchiveFileDelete, an id path without a default archive is an assertion.
    if (uint32_t fileId = ExtractArchiveFileId(path, nullptr)) {
        CFileHandle* archive = s_defaultArchive.load();
        ASSERT_MSG(archive, "archivePtr");
        if (!ExeArchiveFileDelete(archive->m_archive, fileId)) {
            SetError(error, FILE_ERROR_NOT_FOUND);
            return false;
        }
        return true;
    }
    char16_t full[PATH_CHARS];
    if (!FullPath(path, full, error))
        return false;
    return ExeFileDelete(full, error);
}

// ---------------------------------------------------------------------------
// Whole text files

namespace {

// These adapters carry an HFile as the void* of the string-file layer. Open errors are not passed
// on, only a null result.
void* StrOpenRead(const char16_t* path) { return FileOpen(path, FILE_OPEN_READ, nullptr); }
void* StrOpenWrite(const char16_t* path) { return FileOpen(path, FILE_OPEN_WRITE, nullptr); }
const char16_t* StrLockText(void* file, unsigned* bytes) {
    uint32_t count = 0;
    const char16_t* text = FileLockText(static_cast<HFile>(file), &count);
    *bytes = count;
    return text;
}
void StrUnlock(void* file, const char16_t* text) { FileUnlock(static_cast<HFile>(file), text); }
bool StrWrite(void* file, const void* data, unsigned bytes) {
    FileWrite(static_cast<HFile>(file), data, bytes);
    // FileWrite returns no status, so there is no failure to report.
    return true;
}
void StrClose(void* file) { HandleClose(static_cast<HFile>(file)); }

// The entries are positional and must follow the field order of StrFileOps.
const StrFileOps s_strFileOps = {StrOpenRead, StrOpenWrite, StrLockText, StrUnlock, StrWrite, StrClose};

}  // namespace

void FileInstallStrFileOps() { StrFileSetOps(&s_strFileOps); }
