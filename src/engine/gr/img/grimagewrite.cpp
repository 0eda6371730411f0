// Writing images in the file format the file name's extension names.
#include "engine/gr/img/grimage.h"

#include "base/file/file.h"
#include "base/os/oserror.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmtex.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"
#include "sys/fs/fs.h"

namespace {

// Tried in this order; the writers come with the file formats.
const ImgFileWriter s_builtInWriters[] = {
    {u"mtex", ImgMtexWrite}, {u"mttx", ImgMttxWrite}, {u"bmp", ImgBmpWrite},   {u"dcx", ImgDcxWrite},
    {u"dds", ImgDdsWrite},   {u"jpg", ImgJpegWrite},  {u"pcx", ImgPcxWrite},   {u"psd", ImgPsdWrite},
    {u"raw", ImgRawWrite},   {u"rle", ImgBmpWriteRle}, {u"tga", ImgTgaWrite},
};

const ImgFileWriter* s_writers = s_builtInWriters;
uint32_t s_writerCount = sizeof(s_builtInWriters) / sizeof(s_builtInWriters[0]);

constexpr uint32_t WRITE_CHUNK = 65536;

// The extension of the file-name part without its dot; a name without one
// is its own extension.
void GetExtension(const char16_t* fileName, char16_t* ext) {
    char16_t fname[PATH_MAX_NAME];
    char16_t dotExt[PATH_MAX_NAME];
    PathSplit(fileName, nullptr, nullptr, fname, dotExt);
    const char16_t* source = dotExt[0] ? dotExt : fname;
    if (source[0] == u'.')
        ++source;
    StrCopy(ext, source, PATH_MAX_NAME);
}

// The bytes as the whole content of a disk file, made durable; false (the
// failure logged, the incomplete file removed) when any step fails, a full
// disk among them.
bool WriteDiskFile(const char16_t* fileName, const uint8_t* data, uint32_t bytes) {
    SysFile* file = SysCreateFile(fileName, SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_NONE, SYS_CREATE_ALWAYS, 0);
    if (!file)
        return OS_FAILED(LOG_SEVERITY_WARNING, SysCreateFile, fileName, false);
    bool ok = true;
    uint32_t written = 0;
    if (bytes && (!SysWriteFile(file, 0, data, bytes, &written) || written != bytes))
        ok = OS_FAILED(LOG_SEVERITY_WARNING, SysWriteFile, fileName, false);
    else if (!SysSetFileSize(file, bytes))
        ok = OS_FAILED(LOG_SEVERITY_WARNING, SysSetFileSize, fileName, false);
    else if (!SysFlushFileBuffers(file))
        ok = OS_FAILED(LOG_SEVERITY_WARNING, SysFlushFileBuffers, fileName, false);
    if (!SysCloseFile(file))
        ok = OS_FAILED(LOG_SEVERITY_WARNING, SysCloseFile, fileName, false);
    if (!ok)
        SysDeleteFile(fileName);
    return ok;
}

}  // namespace

uint32_t GrImageWrite(TArray<uint8_t>* fileData, const char16_t* fileName, void* const* bits,
                      const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t maxLevels) {
    ASSERT(fileData);
    ASSERT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    uint32_t levels = ImgCalcLevelCount(dims);
    if (maxLevels && maxLevels < levels)
        levels = maxLevels;
    char16_t ext[PATH_MAX_NAME];
    GetExtension(fileName, ext);
    for (uint32_t i = 0; i < s_writerCount; ++i) {
        if (StrCmpI(ext, s_writers[i].extension))
            continue;
        fileData->SetChunk(WRITE_CHUNK);
        fileData->SetCount(0);
        if (!s_writers[i].write) {
            LogMsg(LOG_SEVERITY_WARNING, u"Image: no writer for \"%s\" files", s_writers[i].extension);
            return 0;
        }
        return s_writers[i].write(bits, palette, format, dims, levels, fileData);
    }
    return 0;
}

uint32_t GrImageWriteFile(const char16_t* fileName, void* const* bits, const uint32_t* palette, uint32_t format,
                          Coord2u dims, uint32_t maxLevels) {
    ASSERT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    TArray<uint8_t> data;
    if (!GrImageWrite(&data, fileName, bits, palette, format, dims, maxLevels))
        return 0;
    if (!ExtractArchiveFileId(fileName)) {
        // Disk files are written here, not through the file layer: its
        // writes are not waited for, and a full disk there ends the program.
        return WriteDiskFile(fileName, data.Ptr(), data.Count()) ? 1 : 0;
    }
    HFile file = FileOpen(fileName, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return 0;
    FileWrite(file, data.Ptr(), data.Count());
    HandleClose(file);
    return 1;
}

const ImgFileWriter* GrImageSetWriters(const ImgFileWriter* writers, uint32_t count, uint32_t* oldCount) {
    const ImgFileWriter* old = s_writers;
    if (oldCount)
        *oldCount = s_writerCount;
    s_writers = writers;
    s_writerCount = count;
    return old;
}
