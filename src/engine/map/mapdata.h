// The map file: a chunk file whose chunks each hold one layer (a chunk
// kind) in one stage, with the three builders of a map record (load from a
// Bloated image, create a default map, destroy) and the stage conversion
// that turns a downloaded Stripped map into the Bloated map the client
// loads.
//
// Map images come from the file servers: a bad chunk fails the load or the
// conversion with a logged chunk report ("Map '<name>' corrupt chunk
// '<kind> <stage> <type>'"), never the program. Names of archive maps are
// the archive paths of their file ids (FormatArchiveFileId).
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/msprogress.h"

#include <cstdint>

struct MapDims {
    float x, y;
};

// Maps a dependency name to another of at most 259 characters (dst holds
// 260); false drops the conversion.
using MapNameConverter = bool (*)(const char16_t* src, char16_t* dst, void* arg);

// A map of the type from an image of the type's stage, or null (logged).
// The image is read in place and not kept.
MapRecord* MapLoadData(uint32_t type, const char16_t* filename, uintptr_t loadArg, uint32_t dataBytes,
                       const void* data, MsProgress* progress);
// Every layer created by default for a map of dims world units.
MapRecord* MapCreateDefault(uint32_t type, const MapDims& dims, MsProgress* progress);
void MapDestroy(MapRecord* map);
// Converts the image from the stage below targetStage (Raw for Raw) into
// targetStage, appending the new chunk file to buffer. False (logged) when
// a chunk is missing or corrupt; buffer then holds nothing usable.
bool MapConvert(const char16_t* filename, uint32_t dataBytes, const void* data, uint32_t mapType,
                uint32_t targetStage, MsProgress* progress, TArray<uint8_t>* buffer, MapNameConverter converter,
                void* converterArg);

// Logs "Map '<name>' <reason> chunk '<kind> <stage> <type>'".
void MapChunkError(int severity, const char16_t* filename, const char* reason, const char* kindName,
                   uint32_t mapStage, uint32_t chunkType);
// The name of a chunk kind ("Header", "Map Parameters", ...).
const char* MapChunkKindName(uint32_t kind);
// A map name as messages print it: an archive path as its file id
// ("0x12345"), any other name as it is.
void MapNameForLog(const char16_t* filename, char16_t* text, uint32_t textChars);

// The chunk list of a map type, in loading order.
struct MapChunkEntry {
    uint32_t kind;
    uint32_t flags;   // MAP_CHUNK_ENTRY_NO_DEPENDENCIES
};
constexpr uint32_t MAP_CHUNK_ENTRY_NO_DEPENDENCIES = 0x1;   // conversion ignores the kind's list
struct MapTypeInfo {
    uint32_t count;
    const MapChunkEntry* list;
    uint32_t stage;
    uint8_t riffType;
};
const MapTypeInfo& MapGetTypeInfo(uint32_t type);

// Whether a kind has a create-default callback (an absent chunk of it is
// made by the loader instead of failing the map).
bool MapChunkHasDefault(uint32_t kind);
