// The chunk table: one row of callbacks per chunk kind. Each layer's issue
// fills its own row; a kind whose layer is not written yet has the stub
// row (its create-default makes nothing, a present chunk is accepted
// unread, nothing to destroy, the chunk copied by conversion).
//
// The builders take the table as an argument so that tests can run them
// over rows of their own.
#pragma once

#include "engine/map/mapdata.h"

using MapCreateProc = void (*)(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress,
                               MapRecord* map);
using MapDestroyProc = void (*)(uint32_t stage, MapRecord* map);
using MapLoadProc = bool (*)(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                             uint32_t dataBytes, const uint8_t* data, const char16_t* filenames,
                             MsProgress* progress, MapRecord* map);
using MapBloatProc = bool (*)(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                              const char16_t* filenames, MapConvertState* state, MsProgress* progress,
                              TArray<uint8_t>* output);

// The builders call these through the chunk list of a map type. Except for load, a null callback
// is allowed and has a meaning of its own.
struct MapChunkInfo {
    // Makes the default layer. A default map calls it for every listed kind, a load only for a
    // kind with neither data nor dependency names. Null makes the chunk required in a load or
    // conversion.
    MapCreateProc create;
    // Undoes create or load, called in reverse list order with the stage of the map's type. It
    // runs for each finished entry, however that entry was made. Null means there is nothing to
    // undo.
    MapDestroyProc destroy;
    // Reads a present chunk. With dependency names alone, data is null and dataBytes 0; filenames
    // is null when there are no names. After a false result destroy is not called for the entry,
    // so load must clean up behind itself.
    MapLoadProc load;
    // Called at every target stage, not only Bloated. True with an empty output copies the source
    // data, and false ends the conversion. Null always copies.
    MapBloatProc bloat;
    // The kind's name in logged chunk reports.
    const char* name;
};

// Indexed by chunk kind. MapLoadData, MapCreateDefault, MapDestroy and MapConvert use this table.
extern const MapChunkInfo g_mapChunkInfo[MAP_CHUNK_KINDS];

// Null after a logged error, with the layers built so far destroyed again. The table must have a
// load callback for each kind in the type's list.
MapRecord* IMapLoadData(const MapChunkInfo* table, uint32_t type, const char16_t* filename, uintptr_t loadArg,
                        uint32_t dataBytes, const void* data, MsProgress* progress);
MapRecord* IMapCreateDefault(const MapChunkInfo* table, uint32_t type, const MapDims& dims, MsProgress* progress);
// Takes the same table the record was built with, and the record must not be null.
void IMapDestroy(const MapChunkInfo* table, MapRecord* map);
// Converts from the stage below targetStage. The table's bloat callbacks run in list order and
// share one MapConvertState, so a test table can leave out a callback only if no later one needs
// its result.
bool IMapConvert(const MapChunkInfo* table, const char16_t* filename, uint32_t dataBytes, const void* data,
                 uint32_t mapType, uint32_t targetStage, MsProgress* progress, TArray<uint8_t>* buffer,
                 MapNameConverter converter, void* converterArg);

// The rows' callbacks.
void MapChunkStubCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord*);
// Leaves the record untouched, as a null destroy would.
void MapChunkStubDestroy(uint32_t, MapRecord*);
// VisData's create callback is the stub, so this also runs for maps where nothing was loaded and
// has to accept a record without the layer.
void MapChunkVisDataDestroy(uint32_t stage, MapRecord* map);
bool MapChunkVisDataLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                         uint32_t dataBytes, const uint8_t* data, const char16_t* filenames, MsProgress* progress,
                         MapRecord* map);
// Takes any payload and adds nothing to the record.
bool MapChunkStubLoad(uint32_t, const char16_t*, uint32_t, uintptr_t, uint32_t, const uint8_t*, const char16_t*,
                      MsProgress*, MapRecord*);
// Header has no create callback, so an image without this chunk cannot be loaded or converted.
bool MapChunkHeaderLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                        uint32_t dataBytes, const uint8_t* data, const char16_t* filenames, MsProgress* progress,
                        MapRecord* map);
// Fills the parameters before any layer is made. Path takes its guid from them, and a load takes
// the size of default layers from their rectangle. With no destroy callback in the row, the
// parameters must need no cleanup beyond deleting the record.
void MapChunkParamsCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
bool MapChunkParamsLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                        uint32_t dataBytes, const uint8_t* data, const char16_t* filenames, MsProgress* progress,
                        MapRecord* map);
// Second in every list, so what it leaves in the conversion state is there for all the layers.
bool MapChunkParamsBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                         const char16_t* filenames, MapConvertState* state, MsProgress* progress,
                         TArray<uint8_t>* output);
// Mission has no destroy callback either, so neither create nor load may leave anything that needs
// a separate release.
void MapChunkMissionCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
bool MapChunkMissionLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                         uint32_t dataBytes, const uint8_t* data, const char16_t* filenames, MsProgress* progress,
                         MapRecord* map);
// The locations layer belongs to the record from here, or from the load, until the destroy
// callback.
void MapChunkLocationsCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress,
                             MapRecord* map);
void MapChunkLocationsDestroy(uint32_t stage, MapRecord* map);
bool MapChunkLocationsLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                           uint32_t dataBytes, const uint8_t* data, const char16_t* filenames,
                           MsProgress* progress, MapRecord* map);
// Rewrites the data only for the Bloated stage; for the others it leaves the output empty and the
// chunk is copied.
bool MapChunkLocationsBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                            const char16_t* filenames, MapConvertState* state, MsProgress* progress,
                            TArray<uint8_t>* output);
// Path Engine stands after Path in each list that holds both, so it is destroyed before Path.
void MapChunkPathEngineCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress,
                              MapRecord* map);
void MapChunkPathEngineDestroy(uint32_t stage, MapRecord* map);
// Called with null data when the image has only a dependency list.
bool MapChunkPathEngineLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                            uint32_t dataBytes, const uint8_t* data, const char16_t* filenames, MsProgress* progress,
                            MapRecord* map);
// Needs the guid in the map's parameters.
void MapChunkPathCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkPathDestroy(uint32_t stage, MapRecord* map);
bool MapChunkPathLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg, uint32_t dataBytes,
                      const uint8_t* data, const char16_t* filenames, MsProgress* progress, MapRecord* map);
// Runs after the Terrain entry in each list, and in the client and edit lists after Collision too.
// The server list has no Collision entry, so a server conversion has no parsed collision to offer
// here.
bool MapChunkPathBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                       const char16_t* filenames, MapConvertState* state, MsProgress* progress,
                       TArray<uint8_t>* output);
// Collision is in the client and edit lists only, so a server map's collision pointer is not set
// by these callbacks.
void MapChunkCollisionCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress,
                             MapRecord* map);
void MapChunkCollisionDestroy(uint32_t stage, MapRecord* map);
bool MapChunkCollisionLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                           uint32_t dataBytes, const uint8_t* data, const char16_t* filenames,
                           MsProgress* progress, MapRecord* map);
// Its second result is state->collision, kept until the conversion ends.
bool MapChunkCollisionBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                            const char16_t* filenames, MapConvertState* state, MsProgress* progress,
                            TArray<uint8_t>* output);
// Light has no bloat callback, so this load sees the payload just as the stage below had it.
void MapChunkLightCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkLightDestroy(uint32_t stage, MapRecord* map);
bool MapChunkLightLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                       uint32_t dataBytes, const uint8_t* data, const char16_t* filenames, MsProgress* progress,
                       MapRecord* map);
// Terrain comes after Props, Zones, Collision and CubeMap in the client list, and right after
// Props in the server list, so it must not count on the other three.
void MapChunkTerrainCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkTerrainDestroy(uint32_t stage, MapRecord* map);
bool MapChunkTerrainLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                         uint32_t dataBytes, const uint8_t* data, const char16_t* filenames, MsProgress* progress,
                         MapRecord* map);
// Filenames is null for a server map even if the image has a list, because the entry is flagged to
// ignore it. The state's terrain is freed with the state.
bool MapChunkTerrainBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                          const char16_t* filenames, MapConvertState* state, MsProgress* progress,
                          TArray<uint8_t>* output);
// The first layer after the parameters, or after the old editor chunk in the edit list. It is
// therefore destroyed after all the other layers.
void MapChunkPropsCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkPropsDestroy(uint32_t stage, MapRecord* map);
bool MapChunkPropsLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                       uint32_t dataBytes, const uint8_t* data, const char16_t* filenames, MsProgress* progress,
                       MapRecord* map);
// As with Terrain, a server conversion passes no dependency names.
bool MapChunkPropsBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                        const char16_t* filenames, MapConvertState* state, MsProgress* progress,
                        TArray<uint8_t>* output);
// Called at the end of every conversion, even one that failed before Props was reached, so it has
// to accept a state without props.
void MapConvertStateDestroyProps(MapConvertState* state);
// Follows Props in the client and edit lists and is not part of the server list.
void MapChunkZonesCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkZonesDestroy(uint32_t stage, MapRecord* map);
bool MapChunkZonesLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                       uint32_t dataBytes, const uint8_t* data, const char16_t* filenames, MsProgress* progress,
                       MapRecord* map);
bool MapChunkZonesBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                        const char16_t* filenames, MapConvertState* state, MsProgress* progress,
                        TArray<uint8_t>* output);
// Called first when the state is destroyed, also for server maps, whose list has no Zones entry.
// It must cope with a state that never held zones.
void MapConvertStateDestroyZones(MapConvertState* state);
// Water is created or loaded after Terrain, so the terrain layer is already in the record.
void MapChunkWaterCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkWaterDestroy(uint32_t stage, MapRecord* map);
bool MapChunkWaterLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg, uint32_t dataBytes,
                       const uint8_t* data, const char16_t* filenames, MsProgress* progress, MapRecord* map);
// Comes after both Terrain and Water, and is destroyed before them.
void MapChunkShoreCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkShoreDestroy(uint32_t stage, MapRecord* map);
bool MapChunkShoreLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg, uint32_t dataBytes,
                       const uint8_t* data, const char16_t* filenames, MsProgress* progress, MapRecord* map);
// Without a bloat callback, the stages share one payload format for this chunk.
void MapChunkEnvCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkEnvDestroy(uint32_t stage, MapRecord* map);
bool MapChunkEnvLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg, uint32_t dataBytes,
                     const uint8_t* data, const char16_t* filenames, MsProgress* progress, MapRecord* map);
// Sight is in all three lists, so these callbacks have to work without the layers a server map
// lacks, such as Zones and Water.
void MapChunkSightCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkSightDestroy(uint32_t stage, MapRecord* map);
bool MapChunkSightLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg, uint32_t dataBytes,
                       const uint8_t* data, const char16_t* filenames, MsProgress* progress, MapRecord* map);
// Called for server maps too, whose state gets nothing from Zones or Collision.
bool MapChunkSightBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                        const char16_t* filenames, MapConvertState* state, MsProgress* progress,
                        TArray<uint8_t>* output);
// Stands just before Terrain, so neither create nor load can use the terrain layer.
void MapChunkCubeMapCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkCubeMapDestroy(uint32_t stage, MapRecord* map);
bool MapChunkCubeMapLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                         uint32_t dataBytes, const uint8_t* data, const char16_t* filenames, MsProgress* progress,
                         MapRecord* map);
// Follows VisData in the client and edit lists. Its payload is copied unchanged by a conversion.
void MapChunkOccludersCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress,
                             MapRecord* map);
void MapChunkOccludersDestroy(uint32_t stage, MapRecord* map);
bool MapChunkOccludersLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg,
                           uint32_t dataBytes, const uint8_t* data, const char16_t* filenames,
                           MsProgress* progress, MapRecord* map);
// Left out of the server list, so only the client and edit lists reach these.
void MapChunkSoundCreate(const MapDims& dims, uint32_t type, uint32_t stage, MsProgress* progress, MapRecord* map);
void MapChunkSoundDestroy(uint32_t stage, MapRecord* map);
bool MapChunkSoundLoad(uint32_t stage, const char16_t* filename, uint32_t type, uintptr_t loadArg, uint32_t dataBytes,
                       const uint8_t* data, const char16_t* filenames, MsProgress* progress, MapRecord* map);
// The conversion state's layers, destroyed when a conversion ends.
void MapConvertStateDestroy(MapConvertState* state);
