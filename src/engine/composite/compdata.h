// The composite data file: the catalogue of every piece a character body is
// assembled from (one record per piece, addressed by its 16-bit composite
// id) and, per race row, profession and list type, the ids a character may
// choose from. Read once when the game starts; every composite lookup works
// on the tables it leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t COMPOSITE_DATA_FILE_ID = 13290;
constexpr uint32_t COMPOSITE_FILES = 11;
constexpr uint32_t COMPOSITE_FILE_MASK = 0x7FF;
constexpr uint32_t COMPOSITE_LIST_PROFESSIONS = 11;
constexpr uint32_t COMPOSITE_LIST_TYPES = 20;
constexpr uint32_t COMPOSITE_LISTS_PER_ROW = COMPOSITE_LIST_PROFESSIONS * COMPOSITE_LIST_TYPES;
constexpr uint32_t COMPOSITE_MAX_ROWS = 255;
// The slot offset of each sex's group of five files, and the shared slot.
constexpr uint32_t COMPOSITE_GROUP_SEX1 = 5;
constexpr uint32_t COMPOSITE_FILE_ITEM_GEOMETRY = 10;

// Header bits.
constexpr uint32_t COMPOSITE_HEADER_SKIN_TINT = 1u << 11;
constexpr uint32_t COMPOSITE_HEADER_OVERLAY = 1u << 14;
constexpr uint32_t COMPOSITE_HEADER_DEV = 1u << 17;
constexpr uint32_t CompositeHeaderProfession(uint32_t header) { return (header >> 18) & 0xF; }
constexpr uint32_t CompositeHeaderType(uint32_t header) { return header >> 22; }
constexpr uint32_t CompositeMakeHeader(uint32_t type, uint32_t profession, uint32_t mask, uint32_t bits = 0) {
    return (type << 22) | ((profession & 0xF) << 18) | (mask & COMPOSITE_FILE_MASK) | bits;
}

// Record types.
constexpr uint32_t COMPOSITE_TYPE_SKELETON = 1;
constexpr uint32_t COMPOSITE_TYPE_SKELETON_ALT = 2;
constexpr uint32_t COMPOSITE_TYPE_BODY_FIRST = 3;   // 3..6: the four base body pieces
constexpr uint32_t COMPOSITE_TYPE_BODY_LAST = 6;
constexpr uint32_t COMPOSITE_TYPE_EMBLEM = 9;
constexpr uint32_t COMPOSITE_TYPE_FACE_SEX1 = 10;
constexpr uint32_t COMPOSITE_TYPE_FACE_SEX0 = 11;
constexpr uint32_t COMPOSITE_TYPE_HAIR_SEX1 = 12;
constexpr uint32_t COMPOSITE_TYPE_HAIR_SEX0 = 13;
constexpr uint32_t COMPOSITE_TYPE_ITEM_FIRST = 14;   // 14..19: worn item pieces
constexpr uint32_t COMPOSITE_TYPE_NONE = 20;

// File ids with this bit are not archive ids.
constexpr uint32_t COMPOSITE_FILE_ID_RESERVED_BIT = 0x80000000u;

struct CompositeRecord {
    uint32_t header;
    uint32_t file[COMPOSITE_FILES];   // 0 where the mask bit is clear
};

// The file as a whole, in the order it is stored: rows x 11 x 20 lists
// (row, then profession, then list type innermost), then the records.
struct CompositeDataContent {
    uint32_t rows = 0;
    std::vector<std::vector<uint16_t>> lists;
    std::vector<CompositeRecord> records;
    bool operator==(const CompositeDataContent& other) const;
};

// The format walker. A callback returning false stops the walk as a format
// error; the list ids are little-endian u16 pairs in place (not aligned).
struct CompositeParseCallbacks {
    bool (*rowCount)(void* user, uint32_t rows) = nullptr;
    bool (*list)(void* user, uint32_t row, uint32_t profession, uint32_t type, uint32_t count,
                 const uint8_t* ids) = nullptr;
    bool (*recordHeader)(void* user, uint32_t header) = nullptr;
    // bit: the single bit of the file's slot (1, 2, 4 ... 1024).
    bool (*recordFile)(void* user, uint32_t fileId, uint32_t bit) = nullptr;
};
bool CompositeDataParse(const uint8_t* data, size_t bytes, const CompositeParseCallbacks& callbacks, void* user);

// The whole file to bytes and back; reading refuses what the loader refuses
// (a list id outside the records, a mask bit whose id is 0 or reserved).
std::vector<uint8_t> CompositeDataWrite(const CompositeDataContent& content);
bool CompositeDataRead(const uint8_t* data, size_t bytes, CompositeDataContent* content);

// Loads the archive file into the module's tables. A file that is missing or
// does not parse is deleted from the default archive (a fresh copy comes on
// the next start), logged, and leaves the tables empty: false.
bool CompositeDataLoad(uint32_t fileId);
// The same from bytes in memory (no archive involved).
bool CompositeDataLoadBytes(const uint8_t* data, size_t bytes);
void CompositeDataClear();

// The ids of a list and their number; null with a count of 0 when there is
// none. An empty list of the race's row is looked up again in the row of
// the profession's campaign. Professions past the tables have no lists.
const uint16_t* CompositeDataGetList(uint32_t type, uint32_t race, uint32_t profession, uint32_t* count);
// The record of a valid id (1 .. count - 1).
const CompositeRecord& CompositeDataGetRecord(uint32_t id);
const CompositeRecord* CompositeDataGetRecords(uint32_t* count);
uint32_t CompositeDataGetRowCount();
// The id pool the lists point into, for checks.
const uint16_t* CompositeDataGetPool(uint32_t* count);

constexpr uint32_t COMPOSITE_FILE_PATH_CHARS = 4;
void CompositeDataGetFilePath(uint32_t fileId, char16_t* path, uint32_t pathLength);
bool CompositeDataFileIsTexture(uint32_t slot);

// Queries that answer any id.
uint32_t CompositeGetType(uint32_t id);
bool CompositeIsItem(uint32_t id);
bool CompositeMatches(uint32_t id, uint32_t profession, uint32_t type);

// Manifests: the archive files the download must fetch before the pieces
// can be drawn; appended, duplicates kept.
void CompositeGetManifest(uint32_t idCount, const uint32_t* ids, std::vector<uint32_t>* files);
// Every piece from id 1 on: geometry as it is, textures as their
// half-resolution companions (id + 1).
void CompositeGetManifestAll(std::vector<uint32_t>* files);
