// The string cache behind TextDecode.
#include "engine/text/cache.h"

#include "base/file/file.h"
#include "base/rtl/container/list.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/text/textcontext.h"
#include "engine/text/textstrfile.h"

#include <unordered_map>
#include <vector>

namespace {

// The casts hold because the cache hands a handle back only to the reader whose Open returned it.
class CFileLayerReader : public CTextFileReader {
public:
    void* Open(const char16_t* path) override { return FileOpen(path, FILE_OPEN_READ, nullptr); }
    bool IsReady(void* file) override { return FileIsReady(static_cast<HFile>(file)); }
    const uint8_t* Lock(void* file, uint32_t* bytes) override {
        return static_cast<const uint8_t*>(FileLock(static_cast<HFile>(file), bytes));
    }
    void Unlock(void* file, const uint8_t* data) override { FileUnlock(static_cast<HFile>(file), data); }
    void Close(void* file) override { HandleClose(static_cast<HFile>(file)); }
};

// A record standing for a string that cannot be had: the empty plain string.
const uint8_t s_emptyRecord[TEXT_STRING_HEADER_BYTES] = {TEXT_STRING_HEADER_BYTES, 0, 0, 0, 16, 0};

}  // namespace

CTextFileReader* TextFileReaderDefault() {
    static CFileLayerReader s_reader;
    return &s_reader;
}

// One registered file and the state of its load. The ids it covers are the half-open range from
// first to end. The file handle is kept from a successful Open until the load has read the file,
// across the updates in between. m_loadLink is linked from the first request that needs the file
// until it is read.
struct StringFileRecord {
    bool downloadRequested = false;
    uint32_t loadMs = 0;   // accumulated since the load began
    const char16_t* path = nullptr;
    void* file = nullptr;
    uint32_t language = 0;
    TextStringId first = 0;
    TextStringId end = 0;
    TLink m_loadLink;
};

struct CachedString {
    TextStringId id = 0;
    uint32_t language = 0;
    std::vector<TextDecodeJob*> m_pendingArray;
    std::vector<uint8_t> record;   // empty until loaded
    bool bad = false;              // stands in for a string that cannot be had
    // A count, because a result function may decode the same string again and so deliver it inside
    // its own delivery.
    uint32_t busy = 0;             // being delivered
    uint64_t lastUse = 0;
    TLink m_lruLink;
    TLink m_readyLink;
};

// The table owns the strings and the files arrays own the file records. The three lists only link
// them, so a node has to leave its lists before it is deleted.
struct TextCacheState {
    CTextFileReader* reader = nullptr;
    TextContext* context = nullptr;
    uint64_t clock = 0;
    uint32_t updateDepth = 0;
    std::vector<StringFileRecord*> files[LANGUAGES];
    std::unordered_map<uint64_t, CachedString*> table;
    TList<CachedString> lru{&CachedString::m_lruLink};        // least recently used first
    TList<CachedString> ready{&CachedString::m_readyLink};
    TList<StringFileRecord> loading{&StringFileRecord::m_loadLink};
    TArray<uint8_t> scratch;
};

namespace {

// The language takes the high 32 bits, so the same id in two languages gives two entries: language
// 2 with id 5 becomes 0x200000005.
uint64_t Key(uint32_t language, TextStringId id) { return uint64_t(language) << 32 | id; }

CachedString* Find(TextCacheState* state, uint32_t language, TextStringId id) {
    auto found = state->table.find(Key(language, id));
    return found == state->table.end() ? nullptr : found->second;
}

CachedString* Create(TextCacheState* state, uint32_t language, TextStringId id) {
    CachedString* string = new CachedString;
    string->id = id;
    string->language = language;
    state->table[Key(language, id)] = string;
    return string;
}

void Free(TextCacheState* state, CachedString* string) {
    state->table.erase(Key(string->language, string->id));
    delete string;
}

// Puts the string at the recent end, which keeps the list sorted by lastUse. The expiry in Update
// depends on that order to stop at the first string that is still young.
void Touch(TextCacheState* state, CachedString* string) {
    string->lastUse = state->clock;
    state->lru.Link(string, LIST_LINK_BEFORE);
}

// The registered files of a language, as records of this cache.
std::vector<StringFileRecord*>& Files(TextCacheState* state, uint32_t language) {
    std::vector<StringFileRecord*>& files = state->files[language];
    const TArray<char16_t*>& paths = state->context->m_fileArray[language];
    // Files registered since the last call get their records appended, so a record's position
    // stays equal to its file index. With 4 strings per file, index 1 covers ids 4 to 7: first is
    // 4 and end is 8.
    while (files.size() < paths.Count()) {
        StringFileRecord* file = new StringFileRecord;
        uint32_t index = uint32_t(files.size());
        file->path = paths[index];
        file->language = language;
        file->first = index * state->context->m_stringsPerFile;
        file->end = file->first + state->context->m_stringsPerFile;
        files.push_back(file);
    }
    return files;
}

// Hands the record to each waiting job, the latest request first. A job may answer by requesting
// further strings, this one included, so the string has to stay valid and its lists usable during
// the calls.
void Deliver(TextCacheState* state, CachedString* string) {
    string->m_readyLink.Unlink();
    std::vector<TextDecodeJob*> jobs;
    // The waiters are moved out first: a request made during the calls appends to m_pendingArray,
    // which must not be the array being walked.
    jobs.swap(string->m_pendingArray);
    ++string->busy;
    for (size_t i = jobs.size(); i-- > 0;)
        TextDecodeJobContinue(jobs[i], string->id, string);
    --string->busy;
    // The storage goes back for the next waiters, unless new ones came in
    // during the calls.
    if (string->m_pendingArray.empty()) {
        jobs.clear();
        jobs.swap(string->m_pendingArray);
    }
    // A stand-in is not kept: the next request tries the file again.
    if (string->bad && !string->busy && string->m_pendingArray.empty() && !string->m_readyLink.IsLinked()) {
        string->m_lruLink.Unlink();
        Free(state, string);
    }
}

void MarkReady(TextCacheState* state, CachedString* string) { state->ready.Link(string, LIST_LINK_BEFORE); }

void Store(TextCacheState* state, uint32_t language, TextStringId id, const uint8_t* record, uint32_t bytes) {
    CachedString* string = Find(state, language, id);
    if (!string) {
        // A record no longer than its header holds no text. It is kept only when an entry for the
        // string already exists, so that its waiters can be served.
        if (bytes <= TEXT_STRING_HEADER_BYTES)
            return;
        string = Create(state, language, id);
    }
    Touch(state, string);
    if (string->record.empty() || string->bad) {
        string->record.assign(record, record + bytes);
        string->bad = false;
    }
}

void StandIn(CachedString* string) {
    string->record.assign(s_emptyRecord, s_emptyRecord + sizeof(s_emptyRecord));
    string->bad = true;
}

// Runs one poll of a file: request the download, open, check readiness, then read all the records
// and serve the waiters. Each early return leaves the file on the loading list, so a later update
// carries on from there.
void LoadStep(TextCacheState* state, StringFileRecord* file, uint32_t elapsedMs) {
    uint32_t before = file->loadMs;
    uint32_t after = before + elapsedMs;
    file->loadMs = after;
    // The first poll is not held back, since loadMs is still 0. After that a poll happens only
    // when the sum crosses into a new window, of 32 ms up to 256 and of 128 ms beyond. Going from
    // 10 to 20 stays in window 0 and returns, while 20 to 40 enters window 1 and polls. From 300,
    // 380 is still in window 2 and 390 is in window 3.
    if (before) {
        uint32_t window = before <= 256 ? 32 : 128;
        if (before / window == after / window)
            return;
    }

    if (uint32_t fileId = ExtractArchiveFileId(file->path); fileId && !file->downloadRequested) {
        file->downloadRequested = true;
        ASSERT_MSG(state->context->m_downloadFunc, "m_downloadFunc");
        state->context->m_downloadFunc(fileId);
    }

    if (!file->file && !(file->file = state->reader->Open(file->path)))
        return;
    if (!state->reader->IsReady(file->file))
        return;

    uint32_t size = 0;
    const uint8_t* data = state->reader->Lock(file->file, &size);
    uint32_t offset = 0;
    // The end id stands for "no bad record", as the loop never reaches it.
    TextStringId badId = file->end;
    for (TextStringId id = file->first; id < file->end; ++id) {
        uint32_t bytes = TextStringRecordCheck(data, size, offset);
        if (!bytes) {
            LogMsg(LOG_SEVERITY_ERROR, u"Invalid text string file data at language %u string %u", file->language, id);
            LogMsg(LOG_SEVERITY_ERROR, u"in text string file %s, record %u", file->path, id - file->first);
            badId = id;
            break;
        }
        // Store copies the bytes, which is needed because the data is unlocked before anything is
        // delivered.
        Store(state, file->language, id, data + offset, bytes);
        offset += bytes;
    }
    state->reader->Unlock(file->file, data);
    state->reader->Close(file->file);
    file->file = nullptr;
    file->loadMs = 0;
    // The load is closed and unlinked before the deliveries below, so a result function that needs
    // this file again can link it for a fresh load, which starts at loadMs 0.
    file->m_loadLink.Unlink();

    // A refused file is asked for again at the next request of its strings;
    // the strings it could not give are shown empty meanwhile, so that no
    // decode waits for them for ever.
    if (badId != file->end)
        file->downloadRequested = false;
    for (TextStringId id = file->first; id < file->end; ++id) {
        // Looked up anew for each id, since a delivery can create and free entries.
        CachedString* string = Find(state, file->language, id);
        if (!string || string->m_pendingArray.empty())
            continue;
        if (string->record.empty())
            StandIn(string);
        Deliver(state, string);
    }
}

}  // namespace

// Takes the context current at this moment, so one must be set already. The reader is not owned
// and has to outlive the cache, whose destructor may still close files with it.
CTextStringCache::CTextStringCache(CTextFileReader* reader) : m_state(new TextCacheState) {
    m_state->reader = reader ? reader : TextFileReaderDefault();
    m_state->context = TextContextGet();
    m_state->context->m_source = this;
}

CTextStringCache::~CTextStringCache() {
    if (m_state->context && m_state->context->m_source == this)
        m_state->context->m_source = nullptr;
    m_state->loading.UnlinkAll();
    m_state->ready.UnlinkAll();
    m_state->lru.UnlinkAll();
    for (auto& entry : m_state->table)
        delete entry.second;
    for (std::vector<StringFileRecord*>& files : m_state->files)
        for (StringFileRecord* file : files) {
            if (file->file)
                m_state->reader->Close(file->file);
            delete file;
        }
}

// Only queues the job and never calls it, because the caller is still walking the ids it
// collected. The delivery comes from the next Update, which TextDecode runs with 0 ms right after
// its requests.
void CTextStringCache::Request(uint32_t language, TextStringId id, TextDecodeJob* job) {
    TextCacheState* state = m_state.get();
    ASSERT_MSG(language < LANGUAGES, "language < arrsize(m_fileArray)");
    std::vector<StringFileRecord*>& files = Files(state, language);
    uint32_t perFile = state->context->m_stringsPerFile;

    CachedString* string = Find(state, language, id);
    if (!string)
        string = Create(state, language, id);
    Touch(state, string);
    // A job that needs the string twice is listed twice, matching the two steps it has counted as
    // pending.
    string->m_pendingArray.push_back(job);

    // An id beyond the registered files (which the gate lets through up to
    // the last string id) has no file to come from: it shows empty.
    if (string->record.empty() && (!perFile || id / perFile >= files.size())) {
        LogMsg(LOG_SEVERITY_ERROR, u"Text string %u of language %u is beyond the registered string files", id, language);
        StandIn(string);
    }
    if (!string->record.empty())
        MarkReady(state, string);
    else
        state->loading.Link(files[id / perFile], LIST_LINK_BEFORE);
}

void CTextStringCache::Update(uint32_t elapsedMs) {
    TextCacheState* state = m_state.get();
    if (!state->context)
        return;
    ++state->updateDepth;
    // An update inside a delivery (a result function starting a decode)
    // only delivers: the outer one is walking the lists.
    if (state->updateDepth == 1) {
        state->clock += elapsedMs;

        uint32_t freed = 0;
        // At most 128 strings go per update, so 300 expired ones take three updates: 128, 128 and
        // 44. A string exactly 60000 ms old stays and one of 60001 ms goes.
        while (CachedString* string = state->lru.Head()) {
            if (freed == TEXT_CACHE_EXPIRE_MAX || string->record.empty() || !string->m_pendingArray.empty() ||
                string->busy || state->clock - string->lastUse <= TEXT_CACHE_EXPIRE_MS)
                break;
            string->m_lruLink.Unlink();
            string->m_readyLink.Unlink();
            Free(state, string);
            ++freed;
        }

        for (StringFileRecord* file = state->loading.Head(); file;) {
            // Read before the step, which may unlink the file or, through a delivery, link it
            // again at the end of the list.
            StringFileRecord* next = state->loading.Next(file);
            LoadStep(state, file, elapsedMs);
            file = next && next->m_loadLink.IsLinked() ? next : nullptr;
        }
    }
    // Taking the head anew each time also serves strings that become ready during a delivery. This
    // lets a nested text whose strings are all cached finish within one update.
    while (CachedString* string = state->ready.Head())
        Deliver(state, string);
    --state->updateDepth;
}

// The record is the CachedString that Deliver passed to the job. It is unpacked for each job
// because the key belongs to the job's text, not to the string.
void CTextStringCache::Unpack(const void* record, uint64_t key, TArray<char16_t>* string) {
    const CachedString* cached = static_cast<const CachedString*>(record);
    if (!TextStringUnpack(cached->record.data(), key, string, &m_state->scratch))
        LogMsg(LOG_SEVERITY_ERROR, u"Invalid text string data at language %u string %u", cached->language, cached->id);
}

// Drops the waiters without calling them. With the context cleared, Update returns at once and the
// destructor leaves the context alone.
void CTextStringCache::Detach() {
    for (auto& entry : m_state->table)
        entry.second->m_pendingArray.clear();
    m_state->ready.UnlinkAll();
    m_state->context = nullptr;
}

uint32_t CTextStringCache::CachedCount() const { return uint32_t(m_state->table.size()); }

bool CTextStringCache::IsCached(uint32_t language, TextStringId id) const {
    CachedString* string = Find(m_state.get(), language, id);
    return string && !string->record.empty() && !string->bad;
}
