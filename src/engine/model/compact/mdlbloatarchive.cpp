// The expansion in the archive: stream 0 of a model's file id into streams
// 2 and 11 (and 1 and 12 for a model with UI images), in one call, or in two
// for the download, which hands a type-5 model back between its steps.
//
// A model counts as expanded only when its streams are written: a file that
// is no compact model, a stream that cannot be written, a refused chunk or a
// lineage file that is not there yet all answer 0, so that the download does
// not take the model for done.
#include "engine/model/compact/mdldecomp.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/services/riff.h"
#include "engine/model/file/mdlfile.h"

#include <algorithm>

struct MdlBloatState {
    uint8_t type = 0;
    std::vector<uint8_t> compact;   // a copy: the caller's bytes may go between the calls
    bool expanded = false;
    bool error = false;
};

namespace {

// The models this thread is expanding, innermost last: a lineage file that
// is one of them is part of a cycle.
thread_local std::vector<uint32_t> t_expanding;

bool ReadStream(HArchive archive, uint32_t fileId, uint32_t stream, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (!ArchiveFileExists(archive, fileId, stream))
        return false;
    HFile file = ArchiveFileOpen(archive, fileId, stream, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t count = 0;
    const void* data = FileLock(file, &count);
    if (data) {
        bytes->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
        FileUnlock(file, data);
    }
    HandleClose(file);
    return true;
}

bool WriteStream(HArchive archive, uint32_t fileId, uint32_t stream, const uint8_t* bytes, uint32_t count) {
    uint32_t error = 0;
    HFile file = ArchiveFileOpen(archive, fileId, stream, FILE_OPEN_WRITE, &error);
    if (!file) {
        LogMsg(LOG_SEVERITY_ERROR, "MdlBloat: cannot write stream %u of %#08x (%#x)", stream, fileId, error);
        return false;
    }
    FileWrite(file, bytes, count);
    HandleClose(file);
    return true;
}

// Lineage files by archive path only: a downloaded model never reaches a
// disk path.
class CArchiveLineage : public CMdlLineageSource {
public:
    explicit CArchiveLineage(HArchive archive) : m_archive(archive) {}
    EResult Read(const std::u16string& name, uint32_t stream, std::vector<uint8_t>* bytes) override {
        uint32_t unused = 0;
        const uint32_t fileId = ExtractArchiveFileId(name.c_str(), &unused);
        if (!fileId)
            return REFUSED;
        if (stream == MDL_STREAM_FULL && !ArchiveFileExists(m_archive, fileId, MDL_STREAM_FULL)) {
            // Expanded before its ancestor, the model would keep the
            // ancestor's sequences out for good: the ancestor goes first.
            if (std::find(t_expanding.begin(), t_expanding.end(), fileId) != t_expanding.end())
                return REFUSED;
            std::vector<uint8_t> compact;
            if (!ReadStream(m_archive, fileId, MDL_STREAM_COMPACT, &compact))
                return MISSING;
            MdlBloatInArchive(m_archive, fileId, uint32_t(compact.size()), compact.data(), nullptr);
        }
        return ReadStream(m_archive, fileId, stream, bytes) ? FOUND : MISSING;
    }

private:
    HArchive m_archive;
};

uint32_t UnpackUiImages(HArchive archive, uint32_t fileId, HRiff compact) {
    unsigned bytes = 0;
    const uint8_t* image = RiffChunkLock(compact, MDL_CHUNK_UI_IMAGE, &bytes);
    if (!image)
        return 0;
    WriteStream(archive, fileId, MDL_STREAM_UI_IMAGE, image, bytes);
    RiffChunkUnlock(compact, MDL_CHUNK_UI_IMAGE);
    const uint8_t* mask = RiffChunkLock(compact, MDL_CHUNK_UI_IMAGE_2, &bytes);
    if (mask) {
        WriteStream(archive, fileId, MDL_STREAM_UI_MASK, mask, bytes);
        RiffChunkUnlock(compact, MDL_CHUNK_UI_IMAGE_2);
    }
    return 1;
}

}  // namespace

uint32_t MdlBloatInArchive(HHandle archive, uint32_t fileId, uint32_t bytes, const uint8_t* compact,
                           MdlBloatState** statePtr) {
    MdlBloatState* state = statePtr ? *statePtr : nullptr;
    if (!state) {
        state = new MdlBloatState;
        if (statePtr)
            *statePtr = state;
    }
    if (!state->expanded) {
        state->type = compact && bytes ? RiffGetType(bytes, compact) : RIFF_TYPE_INVALID;
        char16_t chars[3];
        FormatArchiveFileId(fileId, chars);
        const std::u16string name(chars);
        std::vector<uint8_t> model, collision;
        t_expanding.push_back(fileId);
        CArchiveLineage lineage(archive);
        const uint32_t result = MdlBloatBytes(compact, bytes, name, &lineage, &model, &collision);
        t_expanding.pop_back();
        state->error = result != MDL_BLOAT_DONE;
        if (result != MDL_BLOAT_NOTHING) {
            state->compact.assign(compact, compact + bytes);
            if (!WriteStream(archive, fileId, MDL_STREAM_FULL, model.data(), uint32_t(model.size())) ||
                !WriteStream(archive, fileId, MDL_STREAM_COLLISION, collision.data(), uint32_t(collision.size())))
                state->error = true;
            else
                state->expanded = true;
        }
        if (state->expanded && statePtr && state->type == MDL_RIFF_TYPE_IMPOSTOR)
            return state->error ? 0 : 1;
    }
    if (state->expanded && state->type == MDL_RIFF_TYPE_IMPOSTOR) {
        HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, uint32_t(state->compact.size()), state->compact.data());
        UnpackUiImages(archive, fileId, riff);
        HandleClose(riff);
    }
    const uint32_t result = state->error ? 0 : 1;
    delete state;
    if (statePtr)
        *statePtr = nullptr;
    return result;
}

uint32_t MdlBloat(uint32_t fileId, uint32_t bytes, const uint8_t* compact, MdlBloatState** state) {
    return MdlBloatInArchive(nullptr, fileId, bytes, compact, state);
}

uint32_t MdlUnpackUiImages(uint32_t fileId, HRiff compact) { return UnpackUiImages(nullptr, fileId, compact); }

uint32_t IMdlDecompUnpackUiImpostor(uint32_t fileId) {
    std::vector<uint8_t> compact;
    if (!ReadStream(nullptr, fileId, MDL_STREAM_COMPACT, &compact))
        return 0;
    if (compact.empty()) {
        LogMsg(LOG_SEVERITY_ERROR, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
        return 0;
    }
    const uint32_t size = uint32_t(compact.size());
    if (RiffGetType(size, compact.data()) == RIFF_TYPE_INVALID)
        return 0;
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, size, compact.data());
    const uint32_t result = MdlUnpackUiImages(fileId, riff);
    HandleClose(riff);
    return result;
}
