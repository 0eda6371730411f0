// The visibility grid: once per camera move, which parts of the terrain
// around the camera can be seen at all, so that props, terrain chunks,
// shores, zones and agent views skip what the terrain hides, and water is
// drawn only when some can be seen.
//
// A window of 400 x 400 cells of 192 x 192 units (2 x 2 terrain tiles)
// centred on the camera's terrain chunk (always chunk 12 of the window's
// 25 x 25): each cell keeps a top and a bottom height, sight lines are
// traced from the camera to every border cell over them, and the result,
// cut to the view frustum's footprint, is published as two bit layers
// (0 visible, 1 water seen) in five-level pyramids. Columns count from the
// map's minimum x, rows from its maximum y southward; the window's origin
// is the camera chunk minus 12 chunks on each axis.
//
// The state is process-wide and unguarded: one window, for the thread that
// renders. A map's optional VisData chunk adds precomputed occluder tops
// per cell.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>

constexpr uint32_t MAP_CX = 400;
constexpr uint32_t MAP_CY = 400;
constexpr uint32_t MAP_CX_DWORDS = 13;
constexpr uint32_t MAP_VIS_MIP_LEVELS = 5;
constexpr uint32_t MAP_VIS_TYPES = 2;
constexpr uint32_t MAP_VIS_VISIBLE = 0;
constexpr uint32_t MAP_VIS_WATER = 1;
// Terrain tiles per chunk, visibility cells per chunk side, and the camera's
// chunk in the window.
constexpr uint32_t MAP_CHUNK_TILES = 32;   // MAP_CHUNK_SIZE is the same side in world units
constexpr uint32_t BLOCKS_PER_CHUNK_X = 16;
constexpr uint32_t BLOCKS_PER_CHUNK_Y = 16;
constexpr uint32_t CAMERA_CHUNK_X = 12;
constexpr uint32_t CAMERA_CHUNK_Y = 12;
// The VisData chunk's signature.
constexpr uint32_t VIS_DATA_SIGNATURE = 0x44534956;

struct MapRecord;

// The precomputed occluder tops of a map: per terrain chunk an optional
// record of 256 run-coded bytes.
struct VisData {
    uint32_t chunksPerRow = 0;
    uint32_t chunkRows = 0;
    float margin = 0;
    uint32_t byteCount = 0;
    uint8_t* heights = nullptr;   // byteCount bytes: the offset table, then the records
};

// Start-up: the level arrays and the pair table.
void MapVisInit();
// Whether MapVisInit has run (programs that never start the map up have no
// window).
bool MapVisIsInit();
// The per-frame pass for an eye (world position, z down) and the water's
// height: *rebuilt is 1 when the grid was refilled or retraced, *waterVisible
// when some water may be seen.
void MapVisUpdate(const MapRecord* map, float eyeX, float eyeY, float eyeZ, float limit, uint32_t* rebuilt,
                  uint32_t* waterVisible);
// A level's words ((400 >> level) rows of ((400 >> level) + 31) / 32) and,
// when asked, the end of them.
const uint32_t* MapVisGetLevel(uint32_t visType, uint32_t level, const uint32_t** end);
// Whether anything of terrain chunk (x, y) (columns from the map's minimum
// x, rows from its maximum y) can be seen: its cell of the top level. A
// chunk outside the window is hidden; before the first pass, or without a
// window, everything counts as seen.
bool MapVisIsChunkVisible(uint32_t visType, int32_t chunkX, int32_t chunkY);
// Forget every cached chunk and the last trace (a map was loaded).
void MapVisReset();
// Flips the use of VisData, then resets.
void MapVisToggleData();
// Every cell of every level visible.
void MapVisSetAllVisible();
void MapVisSetMargin(float margin);
// The window's origin in terrain tiles (the camera chunk minus 12 chunks)
// at the last refill.
void MapVisGetOrigin(int32_t* x, int32_t* y);
// Back to the state of start-up: the tests' reset.
void MapVisResetProcessState();

// VisData. Load checks every record once (signature, version, sizes, the
// offset table, finite bases and scales, run codes covering exactly 256
// cells inside the data): map data that fails gives null, and the map
// loads without it.
VisData* VisDataLoad(const CRect& mapRect, uint32_t dataBytes, const uint8_t* data);
// Lowers the 256 tops (row-major cells of terrain chunk (x, y)) to the
// chunk's occluders; nothing for a chunk without a record.
void VisDataApply(const VisData* visData, uint32_t chunkX, uint32_t chunkY, float* tops);
void VisDataFree(VisData* visData);

// The debug view's picture (map preference 0): 256 x 256 5-6-5 pixels of
// the 512 x 512 terrain tiles at the window's origin, a pixel per 2 x 2
// tiles in the colour of its tile texture (VIS_DEBUG_WATER where the ground
// lies below waterHeight, black off the map), halved where the cell is
// hidden at level 0 and quartered where its level-4 cell is hidden too.
constexpr uint32_t VIS_DEBUG_SIDE = 256;
constexpr uint16_t VIS_DEBUG_WATER = 13201;
void MapVisBuildDebugImage(const MapRecord* map, float waterHeight, uint16_t* pixels);
// While map preference 0 is set: that picture, made anew, on a quad in the
// lower right of the map's last camera, added to models (nothing before
// the first update or with a camera that looks nowhere). Each call
// releases the last call's; MapVisReleaseDebug alone releases them.
void MapVisAddDebugModels(const MapRecord* map, TArray<HGrModel>* models);
// That quad for a camera: its corners at the screen's top left, top right,
// bottom right and bottom left, the picture's first row along the top and
// its first column along the left, inside a view of the field the game
// draws with (a diagonal of 1 radian or more at 4:3); false for a camera
// that looks nowhere.
struct MapVisDebugCorner {
    float x, y, z, u, v;
};
bool MapVisDebugQuad(const CVector3& eye, const CVector3& target, const CVector3& up, MapVisDebugCorner out[4]);
void MapVisReleaseDebug();
