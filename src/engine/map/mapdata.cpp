/*
 * Builds, destroys and converts map records by walking the chunk list of a map type and calling
 * each kind's callbacks from a table. A load hands every entry its data and dependency names, or
 * creates a default layer when both are absent, and undoes the finished entries in reverse if one
 * fails. A conversion reads chunks of one stage from a source riff and writes them for the target
 * stage to a new one, with a state object that carries layers between the callbacks. List order
 * matters throughout, since later entries use what earlier ones left in the record or the state.
 * The public functions run the same code over the program's own table.
 */
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "base/services/riff.h"
#include "core/error/error.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapvis.h"

#include <iterator>
#include "engine/map/mapparams.h"
#include "engine/map/services/mappath.h"

namespace {

// Both tables are indexed by the stage and chunk type constants, so the texts must keep the order
// of those constants. The asserts below check only the sizes.
const char* const s_stageText[] = {"Raw", "Stripped", "Bloated"};
const char* const s_typeText[] = {"Data", "Dependencies"};
static_assert(std::size(s_stageText) == MAP_STAGES);
static_assert(std::size(s_typeText) == MAP_CHUNK_TYPES);

// Either riff type is accepted for any map type; the one found is not compared with the type asked
// for.
bool IsMapRiffType(uint8_t type) { return type == MAP_RIFF_TYPE_OTHER || type == MAP_RIFF_TYPE_CLIENT; }

void LogBadRiffType(const char16_t* filename) {
    char16_t name[MAP_PATH_MAX_CHARS + 1];
    MapNameForLog(filename, name, std::size(name));
    LogMsg(LOG_SEVERITY_ERROR, u"Map '%s' is not a valid riff type", name);
}

// Reads the Dependencies chunk of a kind into names, ended by the empty
// name; false when the chunk is there but not a valid list.
bool ReadDependencies(HRiff riff, uint32_t kind, uint32_t stage, TArray<char16_t>* names) {
    uint32_t id = MapChunkId(kind, MAP_CHUNK_TYPE_DEPENDENCIES, stage);
    unsigned bytes = 0;
    const uint8_t* data = RiffChunkLock(riff, id, &bytes);
    // An absent list is no error: names stays empty and the caller sees a count of 0.
    if (!data)
        return true;
    // The result is kept until the chunk is unlocked, so that a bad list does not leave it locked.
    bool parsed = MapPathRead(bytes, data, names);
    RiffChunkUnlock(riff, id);
    if (!parsed)
        return false;
    // Every name ends in a zero and this one more closes the list. The names "ab" and "c" give 3 +
    // 2 + 1 = 6 characters, while a list without names gives 1, which is why callers test for a
    // count above 1.
    names->Add(0);
    return true;
}

// Undoes entries [0, count) of a type's list, last first.
void DestroyEntries(const MapChunkInfo* table, const MapTypeInfo& info, uint32_t count, MapRecord* map) {
    // The test comes before the decrement, so the unsigned index never wraps in the body: a count
    // of 3 visits 2, 1, 0 and a count of 0 visits nothing.
    for (uint32_t i = count; i-- > 0;) {
        uint32_t kind = info.list[i].kind;
        ASSERT(kind < MAP_CHUNK_KINDS);
        if (table[kind].destroy)
            table[kind].destroy(info.stage, map);
    }
}

}  // namespace

void MapNameForLog(const char16_t* filename, char16_t* text, uint32_t textChars) {
    // An id of 0 means the name is not an archive path, and the name is copied instead.
    if (uint32_t fileId = ExtractArchiveFileId(filename))
        StrPrintf(text, textChars, u"%#08x", fileId);
    else
        StrCopy(text, filename, textChars);
}

void MapChunkError(int severity, const char16_t* filename, const char* reason, const char* kindName,
                   uint32_t mapStage, uint32_t chunkType) {
    ASSERT(mapStage < std::size(s_stageText));
    ASSERT(chunkType < std::size(s_typeText));
    char16_t name[MAP_PATH_MAX_CHARS + 1];
    MapNameForLog(filename, name, std::size(name));
    // The format takes the char16_t map name with %s and the char strings with %S; the two are not
    // interchangeable.
    LogMsg(severity, u"Map '%s' %S chunk '%S %S %S'", name, reason, kindName, s_stageText[mapStage],
           s_typeText[chunkType]);
}

// Returns null only for bad image content, which is logged. A null or empty argument is a caller's
// mistake and asserts. The table passed here must also be passed to IMapDestroy, whose destroy
// callbacks have to match what was built.
MapRecord* IMapLoadData(const MapChunkInfo* table, uint32_t type, const char16_t* filename, uintptr_t loadArg,
                        uint32_t dataBytes, const void* data, MsProgress* progress) {
    ASSERT(type < MAP_TYPES);
    ASSERT(filename);
    ASSERT(dataBytes);
    ASSERT(data);
    if (!IsMapRiffType(RiffGetType(dataBytes, data))) {
        LogBadRiffType(filename);
        return nullptr;
    }
    // The riff works on the caller's bytes without a copy, so the image must stay in place until
    // the handle is closed below.
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, dataBytes, data);
    ASSERT(riff);
    const MapTypeInfo& info = MapGetTypeInfo(type);
    MapRecord* map = new MapRecord;
    // IMapDestroy finds the chunk list through this field.
    map->type = type;

    uint32_t done = 0;
    bool failed = false;
    for (; done < info.count && !failed; ++done) {
        uint32_t kind = info.list[done].kind;
        ASSERT(kind < MAP_CHUNK_KINDS);
        const MapChunkInfo& row = table[kind];
        // A type can be loaded only if every kind in its list has a load callback, even for chunks
        // the image lacks.
        ASSERT(row.load);
        MsProgressBegin(progress, 1.0f / float(info.count));

        TArray<char16_t> names;
        if (!ReadDependencies(riff, kind, info.stage, &names)) {
            MapChunkError(LOG_SEVERITY_ERROR, filename, "corrupt", row.name, info.stage, MAP_CHUNK_TYPE_DEPENDENCIES);
            failed = true;
        } else {
            uint32_t id = MapChunkId(kind, MAP_CHUNK_TYPE_DATA, info.stage);
            unsigned bytes = 0;
            const uint8_t* chunk = RiffChunkLock(riff, id, &bytes);
            const char16_t* filenames = names.Count() > 1 ? names.Ptr() : nullptr;
            // A kind may consist of dependency names alone, so only the absence of both calls for
            // a default layer.
            if (!chunk && !filenames) {
                if (row.create) {
                    // The size comes from the parameters, which an earlier entry has set: a rect
                    // from -100, -50 to 300, 250 gives 400 by 300. The dims of a default map are
                    // the caller's instead.
                    const CRect& rect = map->params.rect;
                    row.create({rect.x1 - rect.x0, rect.y1 - rect.y0}, type, info.stage, progress, map);
                } else {
                    MapChunkError(LOG_SEVERITY_ERROR, filename, "missing", row.name, info.stage, MAP_CHUNK_TYPE_DATA);
                    failed = true;
                }
            } else if (!row.load(info.stage, filename, type, loadArg, chunk ? bytes : 0, chunk, filenames, progress,
                                 map)) {
                MapChunkError(LOG_SEVERITY_ERROR, filename, "corrupt", row.name, info.stage, MAP_CHUNK_TYPE_DATA);
                failed = true;
            }
            // The chunk stays locked while the callback reads it and is released after a failed
            // load too.
            if (chunk)
                RiffChunkUnlock(riff, id);
        }
        // The failing entry's task ends too, so that the caller's stack
        // stays balanced.
        MsProgressEnd(progress);
    }
    HandleClose(riff);
    // The loop's increment also runs after a failure, so done includes the failed entry. If entry
    // 4 fails, done is 5 and entries 3 down to 0 are undone.
    if (failed) {
        // The entry that failed built nothing that lasts.
        DestroyEntries(table, info, done - 1, map);
        delete map;
        return nullptr;
    }
    // Reached only by a complete map; IMapDestroy resets the mode.
    MapParamsApplyTextureMode(map->params);
    return map;
}

// Runs the create callbacks in list order and passes over kinds that have none, such as Header,
// without an error. There is no failure path, so the result is not null.
MapRecord* IMapCreateDefault(const MapChunkInfo* table, uint32_t type, const MapDims& dims, MsProgress* progress) {
    ASSERT(type < MAP_TYPES);
    const MapTypeInfo& info = MapGetTypeInfo(type);
    MapRecord* map = new MapRecord;
    map->type = type;
    for (uint32_t i = 0; i < info.count; ++i) {
        uint32_t kind = info.list[i].kind;
        ASSERT(kind < MAP_CHUNK_KINDS);
        // Each entry gets an equal share, 1/19 for the client list, whether or not it makes
        // anything.
        MsProgressBegin(progress, 1.0f / float(info.count));
        if (table[kind].create)
            table[kind].create(dims, type, info.stage, progress, map);
        MsProgressEnd(progress);
    }
    return map;
}

void IMapDestroy(const MapChunkInfo* table, MapRecord* map) {
    ASSERT(map);
    // Overlays, debug visibility and the texture mode are dealt with while the layers still exist.
    // The record goes last, because the destroy callbacks reach their layers through it.
    MapOverlaysDestroy(map);
    MapVisReleaseDebug();
    MapParamsResetTextureMode();
    const MapTypeInfo& info = MapGetTypeInfo(map->type);
    DestroyEntries(table, info, info.count, map);
    delete map;
}

MapRecord* MapLoadData(uint32_t type, const char16_t* filename, uintptr_t loadArg, uint32_t dataBytes,
                       const void* data, MsProgress* progress) {
    return IMapLoadData(g_mapChunkInfo, type, filename, loadArg, dataBytes, data, progress);
}

MapRecord* MapCreateDefault(uint32_t type, const MapDims& dims, MsProgress* progress) {
    return IMapCreateDefault(g_mapChunkInfo, type, dims, progress);
}

void MapDestroy(MapRecord* map) { IMapDestroy(g_mapChunkInfo, map); }

// Returns false for bad image content or a name the converter rejects. Whatever the outcome, the
// state and both riffs are released at the end, so a failure inside the loop sets a flag and does
// not return.
bool IMapConvert(const MapChunkInfo* table, const char16_t* filename, uint32_t dataBytes, const void* data,
                 uint32_t mapType, uint32_t mapStage, MsProgress* progress, TArray<uint8_t>* buffer,
                 MapNameConverter converter, void* converterArg) {
    ASSERT(filename);
    ASSERT(dataBytes);
    ASSERT(data);
    ASSERT(mapType < MAP_TYPES);
    ASSERT(mapStage < MAP_STAGES);
    ASSERT(mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW);
    ASSERT(buffer);
    buffer->SetChunk(0x20000);
    if (!IsMapRiffType(RiffGetType(dataBytes, data))) {
        LogBadRiffType(filename);
        return false;
    }
    // The source is one stage lower: Bloated (2) reads Stripped (1) chunks. Raw (0) has nothing
    // below it and reads Raw.
    uint32_t srcStage = mapStage ? mapStage - 1 : 0;
    const MapTypeInfo& info = MapGetTypeInfo(mapType);
    HRiff srcRiff = RiffOpen(RIFF_CREATE_NO_COPY, dataBytes, data);
    ASSERT(srcRiff);
    HRiff dstRiff = RiffCreate(info.riffType);
    ASSERT(dstRiff);
    // One state serves the whole loop, so a bloat callback can use layers that earlier entries
    // left in it.
    MapConvertState state;

    bool failed = false;
    for (uint32_t i = 0; i < info.count && !failed; ++i) {
        uint32_t kind = info.list[i].kind;
        ASSERT(kind < MAP_CHUNK_KINDS);
        const MapChunkInfo& row = table[kind];
        MsProgressBegin(progress, 1.0f / float(info.count));

        TArray<char16_t> names;
        if (!(info.list[i].flags & MAP_CHUNK_ENTRY_NO_DEPENDENCIES) &&
            !ReadDependencies(srcRiff, kind, srcStage, &names)) {
            MapChunkError(LOG_SEVERITY_ERROR, filename, "corrupt", row.name, srcStage, MAP_CHUNK_TYPE_DEPENDENCIES);
            failed = true;
        }
        uint32_t srcId = MapChunkId(kind, MAP_CHUNK_TYPE_DATA, srcStage);
        unsigned srcBytes = 0;
        // After a bad dependency list nothing is locked, and the null pointer also skips the
        // unlock below.
        const uint8_t* srcData = failed ? nullptr : RiffChunkLock(srcRiff, srcId, &srcBytes);
        const char16_t* filenames = names.Count() > 1 ? names.Ptr() : nullptr;
        if (failed) {
        } else if (srcData || filenames) {
            uint32_t dstId = MapChunkId(kind, MAP_CHUNK_TYPE_DATA, mapStage);
            TArray<uint8_t>* dstBuffer = RiffChunkLockWrite(dstRiff, dstId);
            ASSERT(dstBuffer);
            dstBuffer->SetChunk(0x20000);
            bool bloated = true;
            if (row.bloat) {
                bloated = row.bloat(mapStage, mapType, srcData ? srcBytes : 0, srcData, filenames, &state, progress,
                                    dstBuffer);
                // A callback that succeeds but writes nothing asks for a plain copy. This is how
                // callbacks leave stages they do not change.
                if (bloated && !dstBuffer->Count() && srcData)
                    dstBuffer->Append(srcData, srcBytes);
            } else if (srcData) {
                dstBuffer->Append(srcData, srcBytes);
            }
            RiffChunkUnlockWrite(dstRiff, dstId);
            if (!bloated) {
                MapChunkError(LOG_SEVERITY_ERROR, filename, "corrupt", row.name, srcStage, MAP_CHUNK_TYPE_DATA);
                failed = true;
            } else if (filenames) {
                TArray<char16_t> converted;
                if (converter) {
                    // Walks from name to name until the empty one, or until the first name that
                    // cannot be converted.
                    for (const char16_t* name = filenames; *name && !failed; name += StrLen(name) + 1) {
                        char16_t dst[MAP_PATH_MAX_CHARS + 1] = {};
                        uint32_t chars = 0;
                        // The converted name is checked as strictly as one from the file.
                        // MapPathValidName also sets the length, so "ab" appends 3 characters with
                        // its zero.
                        if (!converter(name, dst, converterArg) || !MapPathValidName(dst, &chars)) {
                            MapChunkError(LOG_SEVERITY_ERROR, filename, "corrupt", row.name, srcStage,
                                          MAP_CHUNK_TYPE_DEPENDENCIES);
                            failed = true;
                        }
                        converted.Append(dst, chars + 1);
                    }
                    converted.Add(0);
                    // Taken after the last append, as growing the array may move its storage. The
                    // array outlives the write below.
                    filenames = converted.Ptr();
                }
                if (!failed) {
                    uint32_t depId = MapChunkId(kind, MAP_CHUNK_TYPE_DEPENDENCIES, mapStage);
                    MapPathWrite(filenames, RiffChunkLockWrite(dstRiff, depId));
                    RiffChunkUnlockWrite(dstRiff, depId);
                }
            }
        } else if (!row.create) {
            MapChunkError(LOG_SEVERITY_ERROR, filename, "missing", row.name, srcStage, MAP_CHUNK_TYPE_DATA);
            failed = true;
        }
        if (srcData)
            RiffChunkUnlock(srcRiff, srcId);
        MsProgressEnd(progress);
    }

    // Goes before the riffs are closed, since the state's collision was parsed from a chunk buffer
    // of dstRiff.
    MapConvertStateDestroy(&state);
    // A failed conversion writes nothing to the caller's buffer.
    if (!failed)
        RiffWrite(dstRiff, buffer);
    HandleClose(dstRiff);
    HandleClose(srcRiff);
    return !failed;
}

bool MapConvert(const char16_t* filename, uint32_t dataBytes, const void* data, uint32_t mapType,
                uint32_t targetStage, MsProgress* progress, TArray<uint8_t>* buffer, MapNameConverter converter,
                void* converterArg) {
    return IMapConvert(g_mapChunkInfo, filename, dataBytes, data, mapType, targetStage, progress, buffer, converter,
                       converterArg);
}
