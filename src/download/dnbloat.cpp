// Expansion by file type. Chunk types that are no client content fail the
// expansion, so that the writer fetches the file again, rather than ending
// the program: what a server sends decides nothing fatal here.
#include "download/dnbloat.h"

#include "base/rtl/log/log.h"
#include "base/services/riff.h"
#include "core/error/error.h"
#include "download/dnarchive.h"
#include "engine/model/compact/mdldecomp.h"

#include <atomic>
#include <cstring>

namespace {

// Sorts a downloaded file by its first bytes and hands it to the expander for that type. DnBloat
// asks DnBloatGetType, then calls the registered expander; without one, models go to BloatModel
// and textures and maps pass unchanged. The outcome travels in three outputs: failed, the new
// bytes, and a step state that stays non-null while the caller has to call again with the same
// file. The expander table is shared, kept by pointer only, and must outlive its registration.
std::atomic<const DnBloatExpanders*> s_expanders{nullptr};

// Logs only. The caller leaves its result at success, so a missing expander never makes a file be
// fetched again.
void NotAvailable(uint32_t fileId, uint32_t type) {
    LogMsg(LOG_SEVERITY_INFO, "No expander for %#x type %u: stored as downloaded", fileId, type);
}

// A model is stored in the compact form it came in, and expanded into the
// streams the model loader reads. It counts as written only when the whole
// expansion landed: otherwise it is fetched again.
bool BloatModel(uint32_t fileId, uint32_t bytes, const uint8_t* data, void** stepState) {
    HArchive archive = DnArchiveGet();
    if (!archive) {
        LogMsg(LOG_SEVERITY_ERROR, "Model %#x: no archive to expand it into", fileId);
        // DnBloat returns early while a step state is set, without reporting failure. Clearing it
        // lets the false below reach the writer.
        if (stepState)
            *stepState = nullptr;
        return false;
    }
    // Carries the state of an earlier step in and the new one out. With a null stepState no state
    // is passed on, and the expansion has to finish in this call.
    MdlBloatState* state = stepState ? static_cast<MdlBloatState*>(*stepState) : nullptr;
    const uint32_t done = MdlBloatInArchive(archive, fileId, bytes, data, stepState ? &state : nullptr);
    if (stepState)
        *stepState = state;
    return done != 0;
}

}  // namespace

void DnBloatSetExpanders(const DnBloatExpanders* expanders) { s_expanders = expanders; }

uint32_t DnBloatGetType(uint32_t bytes, const void* data) {
    // The tags compared below are four bytes long, so a shorter file must not get that far.
    if (bytes <= 3)
        return DN_BLOAT_NONE;
    switch (RiffGetType(bytes, data)) {
        // 0 means no known chunk type, so the file is told by its plain tag, or is stored as it
        // is.
        case 0:
            if (!memcmp(data, "MTEX", 4))
                return DN_BLOAT_TEXTURE;
            if (!memcmp(data, "MTTX", 4))
                return DN_BLOAT_TERRAIN_TEXTURE;
            return DN_BLOAT_NONE;
        case 1:
            return DN_BLOAT_SERVER_MAP;
        case 2:
            return DN_BLOAT_MODEL;
        case 3:
            return DN_BLOAT_MAP;
        case 5:
            return DN_BLOAT_MODEL_2;
        case 8:
            return DN_BLOAT_PLAIN_CHUNKS;
        default:
            return DN_BLOAT_INVALID;
    }
}

uint32_t DnBloatGetKind(uint32_t bytes, const void* data) {
    // 3 sets both bits of the kind: a map runs on the client context and may be deferred.
    return DnBloatGetType(bytes, data) == DN_BLOAT_MAP ? 3 : 0;
}

void DnBloat(uint32_t fileId, uint32_t outputBytes, const uint8_t* data, bool* failed, TArray<uint8_t>* newData,
             void** stepState) {
    *failed = false;
    const uint32_t type = DnBloatGetType(outputBytes, data);
    const DnBloatExpanders* x = s_expanders.load();
    bool ok = true;
    switch (type) {
        case DN_BLOAT_NONE:
        case DN_BLOAT_PLAIN_CHUNKS:
            break;
        case DN_BLOAT_TEXTURE:
            if (x && x->texture)
                ok = x->texture(fileId, outputBytes, data, newData, stepState);
            else
                NotAvailable(fileId, type);
            break;
        case DN_BLOAT_SERVER_MAP:
            LogMsg(LOG_SEVERITY_ERROR, "Server map %#x", fileId);
            ok = false;
            break;
        case DN_BLOAT_MAP:
            if (x && x->map)
                ok = x->map(fileId, outputBytes, data);
            else
                NotAvailable(fileId, type);
            break;
        case DN_BLOAT_MODEL:
        case DN_BLOAT_MODEL_2:
            if (x && x->model)
                ok = x->model(fileId, outputBytes, data, stepState);
            else
                ok = BloatModel(fileId, outputBytes, data, stepState);
            break;
        case DN_BLOAT_TERRAIN_TEXTURE:
            if (x && x->terrainTexture)
                ok = x->terrainTexture(fileId, outputBytes, data, newData);
            else
                NotAvailable(fileId, type);
            break;
        case DN_BLOAT_INVALID:
            LogMsg(LOG_SEVERITY_ERROR, "Invalid riff type in %#x", fileId);
            ok = false;
            break;
        default:
            ASSERT_NO_DEFAULT(type);
    }
    // More steps are to come: failed stays false and newData is not checked yet. An expander that
    // fails has to clear its state, or its failure is not reported.
    if (stepState && *stepState)
        return;
    if (!ok) {
        *failed = true;
        return;
    }
    // An archive form is expected to begin with the download itself. For 100 bytes downloaded, 150
    // new bytes pass if the first 100 match, while 90 give the warning; testing the size first
    // keeps the comparison within newData. A mismatch is only logged.
    if (newData->Count() && (newData->Count() < outputBytes || memcmp(newData->Ptr(), data, outputBytes)))
        LogMsg(LOG_SEVERITY_WARNING, "Bloating mismatch %#x type %u", fileId, type);
}
