/*
 * Turns the composite data file into lookup tables and answers questions about them.
 * CompositeDataParse only walks the bytes and hands each part to callbacks; the loader's callbacks
 * fill a CompositeTables, and ListsValid checks it once the records, which follow the lists in the
 * file, are known. CompositeDataRead and CompositeDataLoadBytes share that path, the first filling
 * a content object, the second moving the tables into s_data. The lookups and manifests read
 * s_data, so the pointers and references they return hold only until the next load or clear.
 */
#include "engine/composite/compdata.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "game/const/character.h"

#include <bit>
#include <cstring>

namespace {

// Locates each list of one row in the shared pool: count ids, beginning at index start.
struct CompositeRow {
    uint16_t count[COMPOSITE_LIST_PROFESSIONS][COMPOSITE_LIST_TYPES];
    // Pool indices in 32 bits: the pool may hold more than 65535 ids.
    uint32_t start[COMPOSITE_LIST_PROFESSIONS][COMPOSITE_LIST_TYPES];
};

struct CompositeTables {
    // Indexed by composite id, so the order of the records in the file is what numbers them.
    std::vector<CompositeRecord> items;
    std::vector<CompositeRow> rows;
    std::vector<uint16_t> pool;
};
CompositeTables s_data;

// 1 marks a texture slot. Slots 0, 5 and 10 hold geometry, which has no half-resolution companion.
constexpr uint8_t s_fileFlags[COMPOSITE_FILES] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

// Built byte by byte, since the values in the file may lie at odd addresses.
uint32_t ReadU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

bool FileIdUsable(uint32_t fileId) { return fileId != 0 && !(fileId & COMPOSITE_FILE_ID_RESERVED_BIT); }

// The record file callback's slot: the single bit's index, or none.
bool SlotOfBit(uint32_t bit, uint32_t* slot) {
    // 1024 passes and gives slot 10; 0, 3 and 2048 are refused.
    if (!std::has_single_bit(bit) || bit > (1u << (COMPOSITE_FILES - 1)))
        return false;
    *slot = uint32_t(std::countr_zero(bit));
    return true;
}

// The loader's callbacks, building the tables in `s_data`-shaped storage.
bool LoadRowCount(void* user, uint32_t rows) {
    auto* t = static_cast<CompositeTables*>(user);
    t->rows.assign(rows, CompositeRow{});
    return true;
}

bool LoadList(void* user, uint32_t row, uint32_t profession, uint32_t type, uint32_t count, const uint8_t* ids) {
    auto* t = static_cast<CompositeTables*>(user);
    if (row >= t->rows.size())
        return false;
    // The walker read the count from two bytes, so the cast loses nothing.
    t->rows[row].count[profession][type] = uint16_t(count);
    // Taken before the ids are added, so it is the index of this list's first id.
    t->rows[row].start[profession][type] = uint32_t(t->pool.size());
    for (uint32_t i = 0; i < count; ++i)
        t->pool.push_back(uint16_t(ReadU16(ids + 2 * i)));
    return true;
}

bool LoadRecordHeader(void* user, uint32_t header) {
    auto* t = static_cast<CompositeTables*>(user);
    // The slots must start at zero, because LoadRecordFile takes a nonzero slot as already filled.
    CompositeRecord record{};
    record.header = header;
    t->items.push_back(record);
    return true;
}

bool LoadRecordFile(void* user, uint32_t fileId, uint32_t bit) {
    auto* t = static_cast<CompositeTables*>(user);
    uint32_t slot;
    if (t->items.empty() || !SlotOfBit(bit, &slot))
        return false;
    // The walker reports a record's files right after its header, so they belong to the last
    // record added.
    CompositeRecord& record = t->items.back();
    if (record.file[slot] != 0 || !FileIdUsable(fileId))
        return false;
    // A texture's half-resolution companion (id + 1) must be an id too.
    if (s_fileFlags[slot] && !FileIdUsable(fileId + 1))
        return false;
    record.file[slot] = fileId;
    return true;
}

// Every list must lie inside the pool and name records that exist (id 0
// is never looked up, so a list naming it is as wrong as one past the end).
bool ListsValid(const CompositeTables& t) {
    const uint32_t records = uint32_t(t.items.size());
    for (const CompositeRow& row : t.rows) {
        for (uint32_t p = 0; p < COMPOSITE_LIST_PROFESSIONS; ++p) {
            for (uint32_t k = 0; k < COMPOSITE_LIST_TYPES; ++k) {
                // Held in 64 bits so that the sum below cannot wrap and pass the check.
                const uint64_t start = row.start[p][k];
                const uint64_t count = row.count[p][k];
                if (start + count > t.pool.size())
                    return false;
                for (uint64_t i = start; i < start + count; ++i) {
                    if (t.pool[i] == 0 || t.pool[i] >= records)
                        return false;
                }
            }
        }
    }
    return true;
}

bool ParseInto(const uint8_t* data, size_t bytes, CompositeTables* out) {
    CompositeParseCallbacks callbacks;
    callbacks.rowCount = LoadRowCount;
    callbacks.list = LoadList;
    callbacks.recordHeader = LoadRecordHeader;
    callbacks.recordFile = LoadRecordFile;
    return CompositeDataParse(data, bytes, callbacks, out) && ListsValid(*out);
}

void AppendFile(std::vector<uint32_t>* files, uint32_t fileId) {
    // Ids are checked at load; one here is the program's own fault.
    ASSERT(fileId);
    ASSERT(!(fileId & COMPOSITE_FILE_ID_RESERVED_BIT));
    files->push_back(fileId);
}

bool IdValid(uint32_t id) { return id != 0 && id < s_data.items.size(); }

}  // namespace

bool CompositeDataContent::operator==(const CompositeDataContent& other) const {
    if (rows != other.rows || lists != other.lists || records.size() != other.records.size())
        return false;
    for (size_t i = 0; i < records.size(); ++i) {
        // A record is twelve 32-bit values with no padding between them, so comparing the bytes
        // compares the values.
        if (std::memcmp(&records[i], &other.records[i], sizeof(CompositeRecord)) != 0)
            return false;
    }
    return true;
}

// The offset at never passes bytes, so bytes - at cannot wrap below zero. A callback left null is
// skipped, which lets a caller check the layout alone.
bool CompositeDataParse(const uint8_t* data, size_t bytes, const CompositeParseCallbacks& callbacks, void* user) {
    size_t at = 0;
    if (bytes < 1)
        return false;
    const uint32_t rows = data[at++];
    if (callbacks.rowCount && !callbacks.rowCount(user, rows))
        return false;
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t profession = 0; profession < COMPOSITE_LIST_PROFESSIONS; ++profession) {
            for (uint32_t type = 0; type < COMPOSITE_LIST_TYPES; ++type) {
                if (bytes - at < 2)
                    return false;
                const uint32_t count = ReadU16(data + at);
                at += 2;
                // Counts whole ids in what is left: 5 bytes hold 2, so a count of 3 fails here
                // before the callback reads past the end.
                if ((bytes - at) / 2 < count)
                    return false;
                if (callbacks.list && !callbacks.list(user, row, profession, type, count, data + at))
                    return false;
                at += size_t(count) * 2;
            }
        }
    }
    // Fewer than four bytes where a header would start end the records.
    while (bytes - at >= 4) {
        const uint32_t header = ReadU32(data + at);
        at += 4;
        if (callbacks.recordHeader && !callbacks.recordHeader(user, header))
            return false;
        // Visits the set bits from lowest to highest, clearing one each turn. With a mask of 0x401
        // the first id is reported with bit 1 and the second with bit 0x400, for slots 0 and 10.
        for (uint32_t mask = header & COMPOSITE_FILE_MASK; mask; mask &= mask - 1) {
            if (bytes - at < 4)
                return false;
            const uint32_t fileId = ReadU32(data + at);
            at += 4;
            if (callbacks.recordFile && !callbacks.recordFile(user, fileId, mask & (~mask + 1)))
                return false;
        }
    }
    return true;
}

std::vector<uint8_t> CompositeDataWrite(const CompositeDataContent& content) {
    ASSERT(content.rows <= COMPOSITE_MAX_ROWS);
    ASSERT(content.lists.size() == size_t(content.rows) * COMPOSITE_LISTS_PER_ROW);
    std::vector<uint8_t> out;
    out.push_back(uint8_t(content.rows));
    for (const std::vector<uint16_t>& list : content.lists) {
        // The number of ids is stored in two bytes.
        ASSERT(list.size() <= 0xFFFF);
        PutU16(out, uint32_t(list.size()));
        for (uint16_t id : list)
            PutU16(out, id);
    }
    for (const CompositeRecord& record : content.records) {
        PutU32(out, record.header);
        for (uint32_t slot = 0; slot < COMPOSITE_FILES; ++slot) {
            // The header's mask decides what is written, not the value in the slot: a set bit with
            // id 0 is written as 0, and an id under a clear bit is left out. The reader counts on
            // one id for each set bit.
            if (record.header & (1u << slot))
                PutU32(out, record.file[slot]);
        }
    }
    return out;
}

bool CompositeDataRead(const uint8_t* data, size_t bytes, CompositeDataContent* content) {
    // Parsing into local tables leaves content as it was when the bytes are refused.
    CompositeTables t;
    if (!ParseInto(data, bytes, &t))
        return false;
    content->rows = uint32_t(t.rows.size());
    content->lists.clear();
    for (const CompositeRow& row : t.rows) {
        for (uint32_t p = 0; p < COMPOSITE_LIST_PROFESSIONS; ++p) {
            for (uint32_t k = 0; k < COMPOSITE_LIST_TYPES; ++k) {
                const uint16_t* first = t.pool.data() + row.start[p][k];
                content->lists.emplace_back(first, first + row.count[p][k]);
            }
        }
    }
    content->records = std::move(t.items);
    return true;
}

void CompositeDataClear() { s_data = CompositeTables{}; }

bool CompositeDataLoadBytes(const uint8_t* data, size_t bytes) {
    // Clearing first means that refused bytes leave empty tables rather than the previous ones.
    CompositeDataClear();
    CompositeTables t;
    if (!ParseInto(data, bytes, &t))
        return false;
    s_data = std::move(t);
    return true;
}

bool CompositeDataLoad(uint32_t fileId) {
    CompositeDataClear();
    uint32_t error = 0;
    bool loaded = false;
    if (HFile file = FileOpenById(fileId, FILE_OPEN_READ, &error)) {
        uint32_t bytes = 0;
        if (const void* data = FileLock(file, &bytes)) {
            loaded = CompositeDataLoadBytes(static_cast<const uint8_t*>(data), bytes);
            FileUnlock(file, data);
        }
        // The file is closed before its archive entry may be deleted below.
        HandleClose(file);
        if (!loaded)
            LogMsg(LOG_SEVERITY_ERROR, "Failed to parse composite data file %u (corrupt); characters show as placeholders", fileId);
    } else {
        // Not downloaded yet (a fresh installation): no fault of the content.
        LogMsg(LOG_SEVERITY_WARNING, "Failed to open composite data file %u (error %u); characters show as placeholders", fileId, error);
    }
    // Reached for a file that did not open as well as for one that did not parse. Without a
    // default archive nothing is deleted.
    if (!loaded && ArchiveHasDefault()) {
        // A fresh copy is fetched on the next start.
        ArchiveFileDelete(nullptr, fileId);
        ArchiveSetAutoCommit(nullptr, true);
    }
    return loaded;
}

const uint16_t* CompositeDataGetList(uint32_t type, uint32_t race, uint32_t profession, uint32_t* count) {
    ASSERT(type < COMPOSITE_LIST_TYPES);
    ASSERT(count);
    *count = 0;
    const uint32_t rows = uint32_t(s_data.rows.size());
    // A race past the rows gets no fallback. Passing this check also proves that row 0 exists,
    // which the fallback below needs.
    if (race >= rows || profession >= COMPOSITE_LIST_PROFESSIONS)
        return nullptr;
    uint32_t row = race;
    uint32_t n = s_data.rows[row].count[profession][type];
    if (n == 0) {
        const uint32_t chapter = ConstCharGetProfessionChapter(profession);
        // Chapters count from 1 and rows from 0, so chapter 2 gives row 1. Chapter 0, or one past
        // the rows, ends at row 0.
        row = chapter ? chapter - 1 : 0;
        if (row >= rows)
            row = 0;
        n = s_data.rows[row].count[profession][type];
    }
    if (n == 0)
        return nullptr;
    *count = n;
    return s_data.pool.data() + s_data.rows[row].start[profession][type];
}

// Asserts on an id without a record. For ids that may be wrong, ask CompositeGetType,
// CompositeIsItem or CompositeMatches first.
const CompositeRecord& CompositeDataGetRecord(uint32_t id) {
    ASSERT(id != 0);
    ASSERT(id < s_data.items.size());
    return s_data.items[id];
}

// The count includes the entry for id 0, which is not a valid composite id.
const CompositeRecord* CompositeDataGetRecords(uint32_t* count) {
    *count = uint32_t(s_data.items.size());
    return s_data.items.data();
}

uint32_t CompositeDataGetRowCount() { return uint32_t(s_data.rows.size()); }

const uint16_t* CompositeDataGetPool(uint32_t* count) {
    *count = uint32_t(s_data.pool.size());
    return s_data.pool.data();
}

void CompositeDataGetFilePath(uint32_t fileId, char16_t* path, uint32_t pathLength) {
    ASSERT(fileId);
    ASSERT(!(fileId & COMPOSITE_FILE_ID_RESERVED_BIT));
    // The formatter is not told the length, so the room is checked here.
    ASSERT(pathLength >= COMPOSITE_FILE_PATH_CHARS);
    FormatArchiveFileId(fileId, path);
}

bool CompositeDataFileIsTexture(uint32_t slot) {
    ASSERT(slot < COMPOSITE_FILES);
    return s_fileFlags[slot] & 1;
}

// Id 0 and ids past the records give COMPOSITE_TYPE_NONE instead of an assertion.
uint32_t CompositeGetType(uint32_t id) {
    return IdValid(id) ? CompositeHeaderType(s_data.items[id].header) : COMPOSITE_TYPE_NONE;
}

bool CompositeIsItem(uint32_t id) {
    // There is no upper limit: each type from 14 on counts as an item.
    return IdValid(id) && CompositeHeaderType(s_data.items[id].header) >= COMPOSITE_TYPE_ITEM_FIRST;
}

bool CompositeMatches(uint32_t id, uint32_t profession, uint32_t type) {
    if (!IdValid(id))
        return false;
    const uint32_t header = s_data.items[id].header;
    return CompositeHeaderType(header) == type && CompositeHeaderProfession(header) == profession;
}

void CompositeGetManifest(uint32_t idCount, const uint32_t* ids, std::vector<uint32_t>* files) {
    ASSERT(!idCount || ids);
    ASSERT(files);
    for (uint32_t i = 0; i < idCount; ++i) {
        // Ids come from item data: one the file lacks has nothing to fetch.
        if (!IdValid(ids[i])) {
            LogMsg(LOG_SEVERITY_ERROR, "Composite %u requested for manifest is not in the composite data", ids[i]);
            continue;
        }
        const CompositeRecord& record = s_data.items[ids[i]];
        // Only a warning: the files of the piece are still added, unless it has the dev bit.
        if (CompositeHeaderType(record.header) < COMPOSITE_TYPE_ITEM_FIRST)
            LogMsg(LOG_SEVERITY_WARNING, "Non-item composite %u requested for manifest", ids[i]);
        if (record.header & COMPOSITE_HEADER_DEV)
            continue;
        for (uint32_t slot = 0; slot < COMPOSITE_FILES; ++slot) {
            // Texture ids are added as stored here, while CompositeGetManifestAll adds their
            // companions instead.
            if (record.file[slot])
                AppendFile(files, record.file[slot]);
        }
    }
}

void CompositeGetManifestAll(std::vector<uint32_t>* files) {
    ASSERT(files);
    for (size_t id = 1; id < s_data.items.size(); ++id) {
        const CompositeRecord& record = s_data.items[id];
        if (record.header & COMPOSITE_HEADER_DEV)
            continue;
        for (uint32_t slot = 0; slot < COMPOSITE_FILES; ++slot) {
            // A texture 2010 is listed as 2011. The loader refuses texture ids whose companion
            // would be reserved, so the sum passes the checks in AppendFile.
            if (record.file[slot])
                AppendFile(files, record.file[slot] + (CompositeDataFileIsTexture(slot) ? 1 : 0));
        }
    }
}
