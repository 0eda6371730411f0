// The map facade: the one door through which the rest of the client
// reaches the world map. Every call works on the current map of the calling
// thread (slot 5 of its property context; see maprecord.h for the
// rectangle and the id) and forwards to the layer it concerns. The facade
// itself owns loading and unloading, re-bloating a damaged map file, the
// per-frame update with the camera, the render passes and the map
// preferences.
//
// All of it runs on one thread, the game context's: the layers keep
// process-wide state that no lock guards (the preferences, the visibility
// state, the terrain's scratch). The first call that loads, converts or
// updates a map binds the map to its thread; a call from another thread
// afterwards is a fatal assertion.
//
// Calls that need a map must not be made without one (MapIsCreated), except
// those said to do nothing then.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"
#include "engine/map/record/mappoint.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/blockgrid.h"
#include "engine/map/terrain/trntypes.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Start-up and process state

// The map's process-wide tables and state, once, from the program's
// start-up sequence (and from test programs) before any map is loaded.
void MapStartup();
// Every process-wide value of the map back to its start: preferences, the
// thread the map is bound to. For tests, with no map current.
void MapResetProcessState();

// ---------------------------------------------------------------------------
// Load and lifetime

// The world units of the map made when no map file can be loaded.
constexpr float MAP_DEFAULT_SIZE = 6144.0f;
// The name that asks for the default map without the log line of a failed
// load.
constexpr char16_t MAP_DEFAULT_NAME[] = u"(null)";

// Loads the named map (an archive path of a file id, or a file name) and
// makes it current, destroying the previous one only once the new one is
// built. A map whose Bloated copy does not load is rebuilt once from its
// Stripped copy; when that fails too, the default map of 6144 x 6144 units
// becomes current ("Creating default map"). Always 1.
uint32_t MapLoad(const char16_t* filename, uintptr_t loadArg, MsProgressCallback callback, void* callbackData);
// A map of the type from a caller's buffer (when it holds bytes), the
// default map for "(null)", or the named file with one re-bloat; null
// (logged) when none loads. With a buffer and a file, the file's bytes are
// also copied into it.
MapRecord* MapOpenFile(const char16_t* filename, uint32_t type, uintptr_t loadArg, TArray<uint8_t>* buffer,
                       MsProgress* progress);
// Converts a Stripped image of an archive file to the Bloated stage and
// writes it to the file's stream 1, which is touched only when the whole
// conversion succeeded. False (logged) when it does not convert or cannot
// be written.
bool MapBloatAndStore(uint32_t fileId, uint32_t type, uint32_t dataBytes, const void* data, TArray<uint8_t>* output,
                      MsProgress* progress);
// The content download's map expansion: MapBloatAndStore of a client map
// with a progress stack reporting to callback (a scratch buffer when
// output is null).
bool MapConvertAndWrite(uint32_t fileId, uint32_t dataBytes, const void* data, TArray<uint8_t>* output,
                        MsProgressCallback callback, void* callbackData);
// The content download's terrain texture expansion. Until the terrain's
// texture files are built, a terrain texture is stored as it was
// downloaded (output stays empty) and extended on its first load; bytes
// that are no texture file are refused.
bool MapBloatTerrainTexture(uint32_t dataBytes, const void* data, TArray<uint8_t>* output);
// The two expansions in the shape of the content download's expander
// table (download/dnbloat.h), which the program's start-up and tools that
// stand in for the download install.
bool MapExpandDownloadedMap(uint32_t fileId, uint32_t bytes, const uint8_t* data);
bool MapExpandDownloadedTerrainTexture(uint32_t fileId, uint32_t bytes, const uint8_t* data,
                                       TArray<uint8_t>* newData);

// Stops every sound and destroys the current map, if any.
void MapUnload();
bool MapIsCreated();

// Cinematics: the terrain works at its smallest budget, props and plants do
// not fade, and the sound listener stands at the eye until streaming
// resumes. Resume does nothing without a map.
void MapPauseStreaming();
void MapResumeStreaming();
void MapEnableTerrainUpdates(uint32_t flag);

// ---------------------------------------------------------------------------
// Per frame

// Once per frame while a map is current: the layers follow the camera, the
// listener follows the target. viewDir receives the unit direction from eye
// to target.
void MapUpdate(float elapsed, const CVector3& eye, const CVector3& target, const CVector3& up, CVector3* viewDir);

// Camera flags of the map record.
constexpr uint32_t MAP_CAMERA_STORED = 0x1;       // a camera was stored since load
constexpr uint32_t MAP_CAMERA_DEVICE_READY = 0x2; // the first update's device set-up was done
// Render flags of the map record (all set when a map is made).
constexpr uint32_t MAP_RENDER_OVERLAYS = 0x1;
constexpr uint32_t MAP_RENDER_WATER_VISIBLE = 0x2;
// The sound listener stands at most this far before the target.
constexpr float MAP_LISTENER_MAX_DISTANCE = 360.0f;

struct MapRenderParams {
    float time;
    TArray<HGrModel>* models;        // the scene list the pass appends to
    TArray<HGrModel>* extra;         // caller's models bound to the view too, or null
    uint32_t* clear;                 // null, or receives whether to clear
    uint32_t* clearColor;            // ARGB; required with clear
};
// Appends the map's models for the main view to params.models and binds the
// current view to them; answers whether water is visible.
uint32_t MapRenderPass(const MapRenderParams& params);
// Renders the water's reflection when water is visible and the environment
// asks for one, with what the reflection level allows.
void MapRenderReflection(float time, uint32_t extraCount, const HGrModel* extraModels);
// One complete picture of the map from a camera (the loading screen's), into
// the target or, without one, through the post-processing passes; the
// camera of the frame is restored afterwards.
void MapRenderFromCamera(const CVector3& eye, const CVector3& target, const CVector3& up, HGrTexture renderTarget);

// ---------------------------------------------------------------------------
// Preferences

constexpr uint32_t MAP_PREF_VIS_DEBUG = 0;     // 1 shows the visibility grid
constexpr uint32_t MAP_PREF_REFLECTIONS = 1;   // reflection level 0..3
constexpr uint32_t MAP_PREF_TEX_QUALITY = 2;   // terrain texture quality
constexpr uint32_t MAP_PREF_HIGH_DETAIL = 3;   // high-detail mode
constexpr uint32_t MAP_PREFS = 4;

// Preferences 0 to 2 (2 is the terrain's value); 3 and above assert.
uint32_t MapGetPref(uint32_t pref);
// Preferences above 3 do nothing; 3 applies its detail change only when
// its truth value changes.
void MapSetPref(uint32_t pref, uint32_t value);
// The terrain of the current map takes the stored preferences; nothing
// without a map.
void MapApplyTerrainPrefs();
// The current terrain's work budget (below 3: 3000, 5000, 5000000 units a
// thousand); 0 when the map has no terrain.
uint32_t MapSetTerrainBudget(uint32_t budget);
// Shows or hides the outlines of the terrain's chunks.
void MapToggleChunkOutlines();
// One 5-6-5 colour per tile texture of the terrain.
const uint16_t* MapGetTerrainTileColors(uint32_t* count);

// ---------------------------------------------------------------------------
// Queries. Altitudes are z values: z points down, up is (0, 0, -1).

// The altitude under a position within radius, and the ground's normal
// (null: not wanted). A point outside the map rectangle is logged and
// moved inside it. False with altitude 0 when nothing was found.
bool MapQueryAltitude(const PathPoint& position, float radius, float* altitude, CVector3* normal);
float MapGetAltitude(const PathPoint& position, float radius);
void MapGetNormal(const PathPoint& position, float radius, CVector3* normal);
// What the ground under a position is made of, for footprints and steps:
// on the terrain the surface bits of its tile (MAP_SURFACE_TILE_MASK), or
// MAP_SURFACE_GROUND when it has none of them; on a prop's walkable layer
// a kind from its model file's flags; 0 off the terrain or for a prop
// without a model or without those flags.
constexpr uint32_t MAP_SURFACE_TILE_MASK = 0x3C;
constexpr uint32_t MAP_SURFACE_GROUND = 4;
constexpr uint32_t MAP_MODEL_FILE_SURFACE_A = 0x100;
constexpr uint32_t MAP_MODEL_FILE_SURFACE_B = 0x10;
constexpr uint32_t MAP_MODEL_FILE_SURFACE_C = 0x80;
constexpr uint32_t MAP_SURFACE_PROP_A = 28;
constexpr uint32_t MAP_SURFACE_PROP_B = 40;
constexpr uint32_t MAP_SURFACE_PROP_C = 12;
uint32_t MapGetSurfaceKind(const PathPoint& position);
// The terrain's altitude alone; 0 (logged) off the terrain.
float MapGetTerrainAltitude(float x, float y, float radius);

// The terrain's surface along the segment from -> to (x and y only),
// clipped to the map rectangle, ordered from the start: the clipped start,
// a sample every quarter tile, the clipped end, each with the highest
// altitude within a unit of it; samples off the terrain are left out. The
// line is emptied first; false when nothing of the segment lies on the
// terrain.
bool MapQueryTerrainLine(const CVector2& from, const CVector2& to, TArray<CVector3>* line);
// Whether the segment from -> to is blocked, with the fraction of it before
// the first block: the sight layer's solids of the classes in flags (bits 2
// and 3; neither: class 8) grown by radius, and with MAP_SIGHT_TERRAIN the
// terrain too. Equal points are never blocked. The fraction is left alone
// when nothing blocks.
constexpr uint32_t MAP_SIGHT_TERRAIN = 0x10;
bool MapLineOfSight(const CVector3& from, const CVector3& to, uint32_t flags, float* fraction, float radius);
// The solids of the placement with that prop id that depend on a two-state
// object (a door) count in state 1 or state 2 only.
void MapSetSightState(uint32_t placementId, uint32_t state);
// The cube texture of the map's sample nearest to point, or the grey
// default; the map keeps the reference. The map must have its cube-map
// layer (every loaded map has one).
HGrTexture MapGetNearestCubeMap(const CVector3& point);
// Kind 1: a new reference to the map's first cube map when it may serve as
// one; else null.
HGrTexture MapGetCubeMap(uint32_t kind);
// The terrain's height samples of a world rectangle (TrnGetVertexRect);
// false without a terrain or when the rectangle holds no sample.
bool MapGetTerrainVertexRect(const CRect& worldRect, uint32_t alignment, TrnRect* vertexRect, CVector2* centre,
                             TrnCoord* size);
// All the terrain's samples: (0, 0, columns, rows), a sample every tile from
// the rectangle's x0 and from its y1 downward. False (an empty rect)
// without a terrain.
bool MapGetTerrainVertexDims(TrnRect* rect);
// A cursor over the terrain's height samples (z) of a vertex rect within
// MapGetTerrainVertexDims, read row by row from blocks of 32 x 32. The map
// must have a terrain.
void MapGetTerrainHeightCursor(TBlockGridCursor<float>* cursor, const TrnRect& rect);

// The walking distance between two positions, the same in either order; at
// most limit + 1, which also answers when there is no path.
float MapPathDistance(const PathPoint& from, const PathPoint& to, float limit, uint32_t straight);
// The path after from that ends at to, at most maxCount points; 0 points
// when there is none.
void MapPathFind(const PathPoint& from, const PathPoint& to, float limit, uint32_t maxCount, uint32_t* pathCount,
                 PathPoint* pathArray);
// Walks from start along (dx, dy) for its length (walk flags of the path
// layer); the start alone for a zero direction.
void MapPathWalk(const PathPoint& start, const CVector2& direction, uint32_t walkFlags, uint32_t maxCount,
                 uint32_t* pathCount, PathPoint* pathArray);
// The fraction of direction after which a circle of radius moving from
// position first touches an obstacle within bounds, with the obstacle's
// circle; +inf with centre (+inf, +inf) and radius 0 when none.
float MapPathQueryObstacle(const PathPoint& position, const CVector2& direction, float radius, const CRect& bounds,
                           CVector2* obstacleCenter, float* obstacleRadius);
// The position lies on the path maps as it is and inside no obstacle.
bool MapPathIsValid(const PathPoint& position);
// The position lies on the path maps.
bool MapPathLocate(const PathPoint& position);
// The path maps snap the position onto themselves (within their buffer
// distance) and the snapped position is walkable: the test the agents put
// a detour point to.
bool MapIsPointOnPathMap(const PathPoint& position);
// The path data built at load matches the server's checksum.
bool MapPathIsInSync();
// Shows the walls of the path maps in the world in a colour (ARGB), or
// hides them.
void MapPathToggleDebug(uint32_t argb);
// Shows the walkable 96-unit tiles of the ground on the terrain, or hides
// them.
void MapTogglePathOverlay();
// A tile mask (one byte per tile, non-zero where set) as a 5-6-5 picture of
// power-of-two dims at least the mask's: red where set, each pixel the
// area-weighted mean of the cells it covers.
void MapPathMaskToImage(const GrDims& srcDims, const uint8_t* src, const GrDims& dstDims, uint16_t* dst);
