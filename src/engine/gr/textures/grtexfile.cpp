// Texture files: sharing, asynchronous loading and the per-frame poll.
#include "engine/gr/textures/grtexfile.h"

#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/img/grimage.h"

#include <cstring>
#include <string>
#include <vector>

// The mip key is 0 or 1, so the two requests for one name differ in the lowest bit of the hash.
uint32_t CIGrTexFileKey::GetHash() const { return StrHash(m_name) ^ m_mipKey; }

// Names compare without regard to case, but the mip choice must match exactly.
bool CIGrTexFileKey::operator==(const CIGrTexFileKey& other) const {
    return m_mipKey == other.m_mipKey && !StrCmpI(m_name, other.m_name);
}

CIGrTextureFile::CIGrTextureFile(const char16_t* name, uint32_t mipKey, CIGrTextureData* data, CIGrTexFileSet* set)
    : m_data(data), m_set(set) {
    // The terminator is counted in, so a name of 8 units takes 18 bytes. The copy is needed
    // because callers may pass a buffer that ends with their call.
    const unsigned chars = StrLen(name) + 1;
    auto* copy = static_cast<char16_t*>(MEM_ALLOC(chars * sizeof(char16_t)));
    std::memcpy(copy, name, chars * sizeof(char16_t));
    m_name = copy;
    m_mipKey = mipKey;
}

// Unlinks first, so neither Find nor Poll can meet a dying request. The disk file is still open
// only if its read was never finished. m_data is left alone, as it is not counted.
CIGrTextureFile::~CIGrTextureFile() {
    m_pendingLink.Unlink();
    m_cacheLink.Unlink();
    if (m_file)
        HandleClose(m_file);
    MemFree(const_cast<char16_t*>(m_name));
}

CIGrTexFileSet::CIGrTexFileSet(const CIGrTexFileOps* ops)
    : m_ops(ops), m_cache(&CIGrTextureFile::m_cacheLink), m_pending(&CIGrTextureFile::m_pendingLink) {}

// The requests belong to their data objects, which outlive no set.
CIGrTexFileSet::~CIGrTexFileSet() = default;

CIGrTextureFile* CIGrTexFileSet::Find(const char16_t* name, uint32_t mipKey) const {
    CIGrTexFileKey key;
    key.m_name = name;
    key.m_mipKey = mipKey;
    return m_cache.Find(key);
}

CIGrTextureFile* CIGrTexFileSet::Add(const char16_t* name, uint32_t mipKey, CIGrTextureData* data) {
    auto* file = new CIGrTextureFile(name, mipKey, data, this);
    // Cached before anything is read, so a second creation from the same file joins this request
    // even while it waits.
    m_cache.Add(file, file->GetHash());
    // Counts as looked at now: a request added in frame 5 is first polled in frame 15.
    file->m_lastPoll = m_frame;
    m_pending.Link(file, LIST_LINK_BEFORE);
    return file;
}

// m_lastPoll keeps its old value, so a request put back after a long time is due as soon as it
// reaches the head of the list.
void CIGrTexFileSet::AppendPending(CIGrTextureFile* file) { m_pending.Link(file, LIST_LINK_BEFORE); }

uint32_t CIGrTexFileSet::PendingCount() const {
    uint32_t count = 0;
    for (CIGrTextureFile* file = m_pending.Head(); file; file = m_pending.Next(file))
        ++count;
    return count;
}

// Serves missing files and undecodable ones alike. message must hold exactly one %s, and the
// placeholder leaves the data usable after the failure.
void CIGrTexFileSet::Report(CIGrTextureFile* file, const char* message) {
    const std::u16string ref = FileRefFromPath(file->m_name);
    std::vector<char> shown(StrUtf8Bytes(ref.c_str()));
    StrToUtf8(shown.data(), ref.c_str(), unsigned(shown.size()));
    LogMsg(LOG_SEVERITY_ERROR, message, shown.data());
    m_ops->placeholder(file->m_data);
}

uint32_t CIGrTexFileSet::LoadStep(CIGrTextureFile* file, bool forced, uint32_t* bytes) {
    // Off the list means finished, so repeated forced calls do nothing.
    if (!file->m_pendingLink.IsLinked())
        return 1;
    if (!file->m_file) {
        file->m_file = FileOpen(file->m_name, FILE_OPEN_READ, nullptr);
        if (!file->m_file) {
            // Content named by archive id may still be downloading.
            if (ExtractArchiveFileId(file->m_name))
                return 1;
            // The request leaves the list, so that a file deleted under a
            // released texture is reported once and never retried (the data
            // is no longer valid, and would get the placeholder twice).
            file->m_pendingLink.Unlink();
            Report(file, m_ops->missing);
            return 0;
        }
        m_pending.Link(file, LIST_LINK_BEFORE);
    }
    // Without force an unfinished read is left for a later poll. With force the step goes on to
    // FileLock, which waits for the bytes.
    if (!forced && !FileIsReady(file->m_file))
        return 1;
    uint32_t count = 0;
    const void* data = FileLock(file->m_file, &count);
    // Only Poll passes a counter, so forced and first loads do not use up the frame's budget.
    if (bytes)
        *bytes += count;
    // The request is done before it is decoded, so that what the decoding
    // starts (the data's queued modifications) sees a finished file. That
    // work may drop the last other hold on the texture data, and the data
    // takes its request with it: the data is held until the file is
    // unlocked and closed, and may go only then.
    CIGrTextureData* held = file->m_data;
    held->AddRef();
    file->m_pendingLink.Unlink();
    m_ops->decode(file, data, count);
    FileUnlock(file->m_file, data);
    HandleClose(file->m_file);
    // Cleared so that the destructor does not close it again and a reload opens the file anew.
    file->m_file = nullptr;
    // May destroy the data and the request with it, so file must not be touched after this.
    held->Release();
    return 1;
}

void CIGrTexFileSet::Poll() {
    ++m_frame;
    uint32_t bytes = 0;
    while (CIGrTextureFile* file = m_pending.Head()) {
        // The list runs from the longest unseen request to the latest, so the first one not yet
        // due normally ends the poll. In frame 30 a request last seen in 20 is due, one seen in 21
        // is not. The unsigned difference stays right when the counter wraps.
        if (m_frame - file->m_lastPoll < GR_TEXTURE_POLL_FRAMES)
            break;
        // Stamped and moved to the tail before the step, since the step may unlink or destroy the
        // request. The new stamp also keeps it from coming up twice in one frame, which ends the
        // loop.
        file->m_lastPoll = m_frame;
        m_pending.Link(file, LIST_LINK_BEFORE);
        LoadStep(file, false, &bytes);
        // Tested after the load, so one file above 65535 bytes still gets through. Files of 40000
        // and 30000 bytes make 70000, and the poll stops after the second.
        if (bytes > GR_TEXTURE_POLL_BYTES)
            break;
    }
}

// ---------------------------------------------------------------------------
// The 2-D set

namespace {

void Placeholder2d(CIGrTextureData* data) {
    auto* data2d = static_cast<CIGrTexture2dData*>(data);
    data2d->m_valid = false;
    // Not a transfer: the placeholder's levels are shared with other users and must be neither
    // adopted nor freed.
    data2d->SetBits(const_cast<void**>(IGrTexturePlaceholder()), GR_FORMAT_DXT1, {4, 4}, 1, 0, false, nullptr);
}

void Decode2d(CIGrTextureFile* file, const void* bytes, uint32_t count) {
    void** bits = nullptr;
    uint32_t format = GR_FORMAT_NONE, levels = 0;
    Coord2u dims{0, 0};
    const uint32_t result = GrImageRead(count, bytes, &bits, nullptr, &format, &dims, &levels);
    ASSERT_MSG(result == (bits != nullptr), "result == (bits != NULL)");
    CIGrTexFileSet* set = file->m_set;
    if (!bits) {
        set->Report(file, "Texture '%s' format unrecognized");
        return;
    }
    if (const char* problem = IGrTextureFileDimsFault(set->Ops(), dims)) {
        // Nobody has taken the reader's block yet, so it is freed here before the report.
        MemFree(bits);
        set->Report(file, problem);
        return;
    }
    // The reader's block holds the full chain: the data adopts it when its
    // own level count is that, and copies it otherwise.
    static_cast<CIGrTexture2dData*>(file->m_data)->SetBits(bits, format, dims, levels, levels, true, nullptr);
}

const CIGrTexFileOps s_ops2d = {"Texture '%s' file not found", Decode2d, Placeholder2d, "Texture '%s' dimensions too small",
                                "Texture '%s' dimensions not a power of two"};

CIGrTexFileSet& Set2d() {
    static CIGrTexFileSet s_set(&s_ops2d);
    return s_set;
}

// Adds a new caller's flags to shared data. If the data was allowed to drop its pixels and the
// caller needs them for blits or modification, that permission is withdrawn. When they are already
// gone, the request goes back on the pending list to read them again, which is why a file is
// required.
void MergeFlags(CIGrTexture2dData* data, uint32_t flags) {
    if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
        (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
        if (data->m_valid && !data->m_bits) {
            ASSERT_MSG(data->m_file, "m_file");
            data->m_ready = false;
            Set2d().AppendPending(data->m_file);
        }
        data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
    }
    data->m_flags |= IGrTextureNormalizeFlags(flags);
}

}  // namespace

CIGrTexture* IGrTextureCreateFromFile(const char16_t* fileName, uint32_t flags) {
    ASSERT_MSG(fileName, "filename");
    ASSERT_MSG(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    CIGrTexFileSet& set = Set2d();
    const uint32_t mipKey = flags & GR_TEXTURE_NO_MIPS ? 0 : 1;
    CIGrTextureFile* file = set.Find(fileName, mipKey);
    CIGrTexture2dData* data;
    const bool created = !file;
    if (file) {
        data = static_cast<CIGrTexture2dData*>(file->m_data);
        MergeFlags(data, flags);
    } else {
        data = new CIGrTexture2dData(flags);
        file = set.Add(fileName, mipKey, data);
    }
    const bool modifiable = flags & GR_TEXTURE_ENABLE_MODIFICATION;
    // Read-only callers share one texture object, while each modifying caller gets its own over
    // the same data.
    CIGrTexture* texture = !modifiable && data->m_readOnlyTexture ? data->m_readOnlyTexture
                                                                  : IGrTextureObjectCreate(data, !modifiable);
    // This hold is the one returned to the caller. It is taken before the load step, which drops a
    // hold on the data.
    texture->AddRef();
    if (created)
        set.FirstLoadStep(file, &data->m_file);
    return texture;
}

void CIGrTexFileSet::FirstLoadStep(CIGrTextureFile* file, CIGrTextureFile** dataFile) {
    if (!LoadStep(file, false, nullptr)) {
        // Deleting the request also uncaches it, so the next creation by this name tries the disk
        // again. The data keeps its placeholder and a null file.
        delete file;
        return;
    }
    ASSERT_MSG(!*dataFile, "!m_file");
    *dataFile = file;
}

void IGrTextureFileFinish(CIGrTextureFile* file) { file->m_set->LoadStep(file, true, nullptr); }

void IGrTextureFileDestroy(CIGrTextureFile* file) { delete file; }

// True for failed requests too; a reload makes it false again.
bool IGrTextureFileIsDone(const CIGrTextureFile* file) { return !file->m_pendingLink.IsLinked(); }

// Later creations by this name start a new request, while this one goes on serving its own data.
void IGrTextureFileUncache(CIGrTextureFile* file) { file->m_cacheLink.Unlink(); }

const char16_t* IGrTextureFileName(const CIGrTextureFile* file) { return file->m_name; }

const char* IGrTextureFileDimsFault(const CIGrTexFileOps* ops, Coord2u dims) {
    // Comes first so that zero is caught here; the power-of-two test below would let it pass.
    if (dims.x < 4 || dims.y < 4)
        return ops->tooSmall;
    // x & (x - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 leaves 8.
    if ((dims.x & (dims.x - 1)) || (dims.y & (dims.y - 1)))
        return ops->notPowerOfTwo;
    return nullptr;
}

void IGrTextureFileReload(CIGrTexture2dData* data, bool force) {
    ASSERT_MSG(data->m_file, "m_file");
    data->m_ready = false;
    CIGrTextureFile* file = data->m_file;
    file->m_set->AppendPending(file);
    // A finished load has closed its disk file, so force acts at once only on a read still open;
    // otherwise a later poll reopens it.
    if (force && file->m_file)
        file->m_set->LoadStep(file, true, nullptr);
}

void GrTexturePollFiles() {
    // Files come first, so the modifications polled next see what was decoded in this frame.
    Set2d().Poll();
    IGrTexturePollMods();
}

uint32_t IGrTextureFilePendingCount() { return Set2d().PendingCount(); }
uint32_t IGrTextureFileFrame() { return Set2d().Frame(); }
