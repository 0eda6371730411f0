// Loading and unloading the current map, re-bloating a damaged map file,
// and the content download's expansions.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trntexfile.h"
#include "engine/map/mapfacade_internal.h"
#include "engine/map/mapvis.h"
#include "engine/map/mapparams.h"
#include "engine/map/services/mappath.h"
#include "engine/map/services/mapsnd.h"

#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t MAP_TEMP_BUFFER_GROWTH = 256;
constexpr uint32_t MAP_STREAM_STRIPPED = 0;
constexpr uint32_t MAP_STREAM_BLOATED = 1;

MapRecord* CreateDefaultMap(MsProgress* progress) {
    return MapCreateDefault(MAP_TYPE_CLIENT, {MAP_DEFAULT_SIZE, MAP_DEFAULT_SIZE}, progress);
}

// One attempt at the Bloated copy (or at the named file without a file id).
MapRecord* LoadAttempt(const char16_t* filename, uint32_t fileId, uint32_t type, uintptr_t loadArg,
                       TArray<uint8_t>* buffer, MsProgress* progress) {
    HFile file = fileId ? ArchiveFileOpen(nullptr, fileId, MAP_STREAM_BLOATED, FILE_OPEN_READ, nullptr)
                        : FileOpen(filename, FILE_OPEN_READ, nullptr);
    if (!file)
        return nullptr;
    MapRecord* map = nullptr;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    if (data && bytes) {
        if (buffer) {
            buffer->SetCount(0);
            buffer->Append(static_cast<const uint8_t*>(data), bytes);
        }
        map = MapLoadData(type, filename, loadArg, bytes, data, progress);
    }
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return map;
}

// Rebuilds stream 1 of the file from its stream 0.
bool Rebloat(uint32_t fileId, uint32_t type) {
    HFile file = ArchiveFileOpen(nullptr, fileId, MAP_STREAM_STRIPPED, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    bool bloated = false;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    if (data && bytes) {
        TArray<uint8_t> output(MAP_TEMP_BUFFER_GROWTH);
        MsProgress progress;
        bloated = MapBloatAndStore(fileId, type, bytes, data, &output, &progress);
    }
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return bloated;
}

void LogMapName(int severity, const char16_t* format, const char16_t* filename) {
    char16_t name[MAP_PATH_MAX_CHARS + 1];
    MapNameForLog(filename, name, std::size(name));
    LogMsg(severity, format, name);
}

}  // namespace

MapRecord* MapOpenFile(const char16_t* filename, uint32_t type, uintptr_t loadArg, TArray<uint8_t>* buffer,
                       MsProgress* progress) {
    ASSERT(filename);
    ASSERT(type < MAP_TYPES);
    if (buffer && buffer->Count()) {
        if (MapRecord* map = MapLoadData(type, filename, loadArg, buffer->Count(), buffer->Ptr(), progress))
            return map;
    } else if (!StrCmp(filename, MAP_DEFAULT_NAME)) {
        MapRecord* map = CreateDefaultMap(progress);
        ASSERT_MSG(map, "map");
        return map;
    } else {
        const uint32_t fileId = ExtractArchiveFileId(filename);
        for (uint32_t attempt = 1;; ++attempt) {
            if (MapRecord* map = LoadAttempt(filename, fileId, type, loadArg, buffer, progress))
                return map;
            if (attempt == 2 || !fileId)
                break;
            LogMapName(LOG_SEVERITY_WARNING, u"Map file '%s' failed to load.  Attempting to re-bloat.", filename);
            if (!Rebloat(fileId, type))
                break;
        }
    }
    LogMapName(LOG_SEVERITY_ERROR, u"Map '%s' failed to load", filename);
    return nullptr;
}

uint32_t MapLoad(const char16_t* filename, uintptr_t loadArg, MsProgressCallback callback, void* callbackData) {
    ASSERT_MSG(filename, "filename");
    IMapCheckThread();
    // The window refills and retraces for the new map; its VisData sets
    // the margin as it loads.
    if (MapVisIsInit())
        MapVisReset();
    MsProgress progress(callback, callbackData);
    MapRecord* map = MapOpenFile(filename, MAP_TYPE_CLIENT, loadArg, nullptr, &progress);
    if (!map) {
        LogMsg(LOG_SEVERITY_ERROR, "Creating default map");
        // A failed load may have ended tasks of its own: the default map's
        // progress starts again where the load began.
        progress.m_current = progress.m_tasks.Count() ? progress.m_tasks[progress.m_tasks.Count() - 1].begin : 0;
        if (callback)
            callback(0, callbackData, progress.m_current);
        map = CreateDefaultMap(&progress);
        ASSERT_MSG(map, "map");
    }
    // The old map stays current until the new one is complete.
    if (MapRecord* old = MapGetCurrent()) {
        MapDestroy(old);
        // Destroying a map turns the model texture mode off, which the new
        // map had already set for itself.
        MapParamsApplyTextureMode(map->params);
    }
    MapSetCurrent(map);
    return 1;
}

bool MapBloatAndStore(uint32_t fileId, uint32_t type, uint32_t dataBytes, const void* data, TArray<uint8_t>* output,
                      MsProgress* progress) {
    ASSERT(fileId);
    ASSERT(output);
    char16_t name[3];
    FormatArchiveFileId(fileId, name);
    output->SetCount(0);
    if (!MapConvert(name, dataBytes, data, type, MAP_STAGE_BLOATED, progress, output, nullptr, nullptr))
        return false;
    HFile file = ArchiveFileOpen(nullptr, fileId, MAP_STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        LogMapName(LOG_SEVERITY_ERROR, u"Map '%s' could not be opened for writing", name);
        return false;
    }
    FileWrite(file, output->Ptr(), output->Count());
    HandleClose(file);
    return true;
}

bool MapConvertAndWrite(uint32_t fileId, uint32_t dataBytes, const void* data, TArray<uint8_t>* output,
                        MsProgressCallback callback, void* callbackData) {
    IMapCheckThread();
    MsProgress progress(callback, callbackData);
    TArray<uint8_t> scratch(MAP_TEMP_BUFFER_GROWTH);
    return MapBloatAndStore(fileId, MAP_TYPE_CLIENT, dataBytes, data, output ? output : &scratch, &progress);
}

bool MapBloatTerrainTexture(uint32_t dataBytes, const void* data, TArray<uint8_t>* output) {
    ASSERT(output);
    return TrnTextureBloat(data, dataBytes, output);
}

bool MapExpandDownloadedMap(uint32_t fileId, uint32_t bytes, const uint8_t* data) {
    return MapConvertAndWrite(fileId, bytes, data, nullptr, nullptr, nullptr);
}

bool MapExpandDownloadedTerrainTexture(uint32_t, uint32_t bytes, const uint8_t* data, TArray<uint8_t>* newData) {
    return MapBloatTerrainTexture(bytes, data, newData);
}

void MapUnload() {
    IMapCheckThread();
    MapSnd()->SndStopAll(MAP_SND_STOP_ALL_VALUE);
    if (MapRecord* map = MapGetCurrent()) {
        MapDestroy(map);
        MapSetCurrent(nullptr);
    }
}

bool MapIsCreated() { return MapGetCurrent() != nullptr; }
