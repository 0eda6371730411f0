// The preload queue: agents and characters start reading the model files
// they are about to create, and a model is made from each file once its
// bytes are in, so that creating it later does not wait. The newest 32
// finished entries keep their models (and so their file records) alive.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/container/list.h"
#include "core/error/error.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/model.h"

namespace {

struct ModelPreloadEntry : THashKeyVal<uint32_t> {
    HFile file = nullptr;     // stream 2 while its read is pending
    HModel model = nullptr;   // made once the read has finished
    CHashLink m_hashLink;
    TLink m_recentLink;       // oldest first
    TLink m_pendingLink;
};

// The entries by file id, the finished ones newest last, the ones still
// reading, and how many there are.
struct CModelPreloadState {
    THash<ModelPreloadEntry> entries{&ModelPreloadEntry::m_hashLink};
    TList<ModelPreloadEntry> recent{&ModelPreloadEntry::m_recentLink};
    TList<ModelPreloadEntry> pending{&ModelPreloadEntry::m_pendingLink};
    uint32_t entryCount = 0;
};

CModelPreloadState s_preload;

// Makes the entry's model once its file has been read: the creation loads
// both records while the bytes are in memory, and the model holds them.
void Finish(ModelPreloadEntry* entry) {
    if (!FileIsReady(entry->file))
        return;
    char16_t name[3];
    FormatArchiveFileId(entry->m_key, name);
    const GrVector3 origin{};
    entry->model = ModelCreate(name, &origin, 0, nullptr);
    entry->m_pendingLink.Unlink();
    HandleClose(entry->file);
    entry->file = nullptr;
}

void Free(ModelPreloadEntry* entry) {
    HandleCloseSafe(entry->model);
    HandleCloseSafe(entry->file);
    --s_preload.entryCount;
    delete entry;   // its links leave their lists
}

}  // namespace

uint32_t ModelPreload(const char16_t* name) {
    ASSERT_MSG(name, "name");
    const uint32_t fileId = ExtractArchiveFileId(name);
    if (!fileId)
        return 1;
    if (ModelPreloadEntry* entry = s_preload.entries.Find(THashKeyVal<uint32_t>(fileId))) {
        if (!entry->model)
            Finish(entry);
        s_preload.recent.Link(entry, LIST_LINK_BEFORE);
        return entry->model ? 1 : 0;
    }
    if (ModelFileIsCached(MDL_RECORD_GEOMETRY, name) || !ArchiveFileExists(nullptr, fileId, MDL_STREAM_FULL))
        return 1;
    HFile file = ArchiveFileOpen(nullptr, fileId, MDL_STREAM_FULL, FILE_OPEN_READ, nullptr);
    if (!file)
        return 1;
    auto* entry = new ModelPreloadEntry;
    entry->m_key = fileId;
    entry->file = file;
    ++s_preload.entryCount;
    s_preload.entries.Add(entry, THashKeyVal<uint32_t>::GetHash(fileId));
    s_preload.recent.Link(entry, LIST_LINK_BEFORE);
    s_preload.pending.Link(entry, LIST_LINK_BEFORE);
    Finish(entry);
    return entry->model ? 1 : 0;
}

void ModelPreloadUpdate() {
    for (ModelPreloadEntry* entry = s_preload.pending.Head(); entry;) {
        ModelPreloadEntry* next = s_preload.pending.Next(entry);
        Finish(entry);
        entry = next;
    }
    for (ModelPreloadEntry* entry = s_preload.recent.Head(); entry && s_preload.entryCount > MODEL_PRELOAD_KEEP;) {
        ModelPreloadEntry* next = s_preload.recent.Next(entry);
        if (!entry->file)
            Free(entry);
        entry = next;
    }
}

void ModelPreloadShutdown() {
    while (ModelPreloadEntry* entry = s_preload.recent.Head())
        Free(entry);
}

uint32_t ModelPreloadCount() { return s_preload.entryCount; }
