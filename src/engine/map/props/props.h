// The props layer of a map: the models placed on it (buildings, trees,
// rocks, doors, banners), each one model instance with a position, an
// orientation, a scale and a flag byte, found by its index in the prop array
// or by the prop id the game server gives interactive ones.
//
// Placements sit in a 2-D partition over the map rectangle; a prop's model
// is built the first time its partition cell comes into view. Every frame
// the update lists the props in the visible cells, the render animates them
// and fades a large one that stands between the camera and its target, and
// the intersection calls answer segment and altitude queries on them.
//
// The Props chunk comes Stripped (placements with optional outline points,
// prop ids and texture names) and is bloated into placements with their
// orientation vectors and the collision lists the path-map build reads.
// Payloads come from downloaded maps: every read is bounded, and a payload
// that does not hold together fails the chunk. Model and texture names come
// from the chunk's dependency list and resolve inside the archive only.
//
// Everything runs on the game context's thread.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>

struct MsProgress;
struct Props;
using HModel = HHandle;

constexpr uint32_t PROPS_SIGNATURE = 0x39583392;
constexpr uint32_t PROPS_VERSION = 17;
constexpr uint32_t PROPS_VERSION_ALT = 18;

// Sub-record tags of the payload.
constexpr uint32_t PROPS_TAG_PLACEMENTS = 0;
constexpr uint32_t PROPS_TAG_COLLISION_POINTS = 1;
constexpr uint32_t PROPS_TAG_OUTLINE_INDEXES = 2;
constexpr uint32_t PROPS_TAG_PORTAL_POINTS = 3;
constexpr uint32_t PROPS_TAG_IDS = 4;
constexpr uint32_t PROPS_TAG_TEXTURES = 6;

constexpr uint32_t PROPS_STRIPPED_RECORD_BYTES = 20;
constexpr uint32_t PROPS_BLOATED_RECORD_BYTES = 48;
constexpr uint32_t PROPS_COLLISION_POINT_BYTES = 24;

// Prop flags (the chunk's flag byte, and 0x10 added by the import).
constexpr uint32_t PROP_FLAG_NO_OUTLINE = 0x01;   // no model outline; view-mode tests
constexpr uint32_t PROP_FLAG_GLOBAL = 0x02;       // outside the partition, always listed
constexpr uint32_t PROP_FLAG_NO_ID_MARK = 0x04;
constexpr uint32_t PROP_FLAG_IMPOSTOR = 0x08;     // model creation option 0x40
constexpr uint32_t PROP_FLAG_HAS_ID = 0x10;
constexpr uint32_t PROP_FLAG_MAP_TEXTURE = 0x20;
constexpr uint32_t PROP_FLAG_POST_TEXTURE = 0x40;
constexpr uint32_t PROP_FLAG_VIEW = 0x80;

// View modes, cycled by PropsCycleVisMode.
constexpr uint32_t PROPS_VIS_MODES = 7;
constexpr uint32_t PROPS_VIS_MODE_START = 6;

// Draw distance: detail factor x 21504, at most 36864.
constexpr float PROPS_DRAW_DISTANCE_UNIT = 21504.0f;
constexpr float PROPS_DRAW_DISTANCE_MAX = 36864.0f;

// The props' partition: 16 tiles per chunk.
constexpr uint32_t PROPS_PARTITION_TILES = 16;

// Fading (see PropsAnimateFirst).
constexpr float PROPS_FADE_START_TIMER = 1.5f;
constexpr float PROPS_FADE_REFILL_TIMER = 0.5f;
constexpr float PROPS_FADE_OUT_RATE = 2.0f;
constexpr float PROPS_FADE_IN_RATE = 4.0f;
constexpr float PROPS_FADE_MIN_OPACITY = 0.2f;
constexpr float PROPS_FADE_MIN_HEIGHT = 36.0f;

// One collision point of the Bloated chunk (its record 1).
struct PropsCollisionPoint {
    float x, y, z;
    uint32_t outlineId;   // 0 none
    uint32_t flags;       // the model vertex's flag byte, 0x04 portal, 0x02 last of an outline
    uint16_t portalId;    // 0 none
    uint16_t secondId;
};
constexpr uint32_t PROPS_POINT_FLAG_END = 0x02;
constexpr uint32_t PROPS_POINT_FLAG_PORTAL = 0x04;

// What the line-of-sight build reads of each prop.
struct PropsPlacement {
    const char16_t* modelFileName;
    CVector3 position;
    CVector3 vectorA;
    CVector3 vectorB;
    float scale;
    int32_t propId;   // -1 none
    uint32_t flags;
    uint32_t propIndex;
};

// The visibility grid as the update reads it: the two bit layers (visible,
// water) at the level whose cells are the partition's, as rows of words
// counted from the window's origin, which lies at originX, originY
// partition cells from the map's top left corner. Null layers: every cell
// counts as visible.
struct PropsVisGrid {
    const uint32_t* layers[2] = {nullptr, nullptr};
    uint32_t cols = 0, rows = 0, wordsPerRow = 0;
    int32_t originX = 0, originY = 0;
};

// The colour a prop's texture is adjusted by (GrTextureAdjust's five
// values).
struct PropsColor {
    float values[5];
};
// A gadget's callback on a prop's blit texture: (texture, key, 1 for blit
// id 2 else 0).
using PropsCallback = void (*)(HGrTexture texture, uint32_t key, uint32_t secondBlit);

// The chunk table's create: empty props over the map rectangle.
Props* PropsCreate(const CRect& mapRect);
void PropsDestroy(Props* props);
// Builds props from a Bloated payload; null when it does not hold together.
// names: the dependency list, wide strings ended by an empty one.
// keepPathData keeps the collision lists for the path-map build.
Props* PropsImport(const CRect& mapRect, uint32_t dataBytes, const uint8_t* data, const char16_t* names,
                   bool keepPathData);
// Writes the Bloated payload of a Stripped one, running the collision build
// over its props; false (output left partial) when it fails, a model file
// missing from the archive included.
bool PropsBloat(uint32_t dataBytes, const uint8_t* data, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* output);

// Detail factor of the draw distance of props created later (0 means 1).
void PropsSetDetail(float factor);
float PropsGetDrawDistance();
void PropsEnableFading(Props* props, bool enable);

uint32_t PropsGetCount(const Props* props);
// The model file name of a built prop, else null.
const char16_t* PropsGetModelFileName(const Props* props, uint32_t index);
// A new handle of the prop's model (the caller closes it), or null.
HModel PropsGetModel(const Props* props, uint32_t index);
void PropsGetPlacements(const Props* props, TArray<PropsPlacement>* out);
const uint16_t* PropsGetPathOutlines(const Props* props, uint32_t* count);
void PropsGetPathPoints(const Props* props, TArray<PropsCollisionPoint>* collisionPoints,
                        TArray<CVector2>* portalPoints);
// -1 when no prop has the id.
int32_t PropsFindById(const Props* props, uint32_t propId);
// The prop's position, its opacity and whether its model is built (tests,
// tools).
bool PropsGetPosition(const Props* props, uint32_t index, CVector3* position);
float PropsGetOpacity(const Props* props, uint32_t index);
bool PropsIsBuilt(const Props* props, uint32_t index);
uint32_t PropsGetVisMode(const Props* props);
// The side of the partition's cells in terrain tiles (16, or 32 on the
// largest maps): the visibility level the update wants has cells this wide.
uint32_t PropsGetCellTiles(const Props* props);
// Where the props of flag 0x20 get the map's texture at their position.
void PropsSetMapTextureSource(Props* props, HGrTexture (*source)(void* context, const CVector3& point),
                              void* context);

void PropsSetTextureVariant(Props* props, uint32_t index, uint32_t blitId);
void PropsSetSequence(Props* props, uint32_t index, uint32_t sequenceId, uint32_t sequenceFlags);
void PropsSetColor(Props* props, uint32_t index, const PropsColor& color);
void PropsSetCallback(Props* props, uint32_t index, uint32_t key, PropsCallback callback);
void PropsCycleVisMode(Props* props);

// The height of walkable layer `layer` (0-based) of the prop's model under
// point; 0 in *altitude and false when there is none.
bool PropsQueryAltitude(Props* props, uint32_t index, uint32_t layer, const CVector3& point, float radius,
                        float* altitude);
// The triangles of walkable layer `layer` (0-based) of the prop's model
// under a disc of radius at point, for a decal: a geoset of world positions
// in *geoset with its checksum in *signature, *changed set when they
// differ from the checksum given (the old geoset is then replaced). False,
// nothing touched, for a prop without a model.
bool PropsCollectSurface(Props* props, uint32_t index, uint32_t layer, const CVector3& point, float radius,
                         HGrGeoset* geoset, uint32_t* signature, uint32_t* changed);

// Every frame, from the map update: lists the props of the visible cells
// within the draw distance (and distance) of the camera.
void PropsUpdate(Props* props, const CVector3& cameraPos, const CVector3& cameraTarget, float distance,
                 const PropsVisGrid& vis);
// The props listed by the last update: the visible cells' and the water's.
uint32_t PropsGetListed(const Props* props, uint32_t list, TArray<uint32_t>* indexes);

// Render passes.
constexpr uint32_t PROPS_PASS_MAIN = 0;
constexpr uint32_t PROPS_PASS_REFLECTION = 1;
// Hands the post-processing texture to the props that take it when it
// changed, then animates the pass's list into models (and, for the props
// with flag 0x40, secondModels when given).
void PropsRender(Props* props, uint32_t pass, float elapsed, uint32_t frame, TArray<HGrModel>* models,
                 TArray<HGrModel>* secondModels);
uint32_t PropsAnimateFirst(Props* props, float elapsed, uint32_t frame, TArray<HGrModel>* models,
                           TArray<HGrModel>* secondModels);
void PropsAnimateSecond(Props* props, float elapsed, uint32_t frame, TArray<HGrModel>* models);

// Intersections of a segment (origin, unit direction, *distance) with
// props; each lowers *distance to its hit.
bool PropsIntersectCylinder(const Props* props, uint32_t index, const CVector3& origin, const CVector3& direction,
                            float* distance);
bool PropsIntersectGrModels(const Props* props, uint32_t index, const CVector3& origin, const CVector3& direction,
                            float* distance);
bool PropsIntersectSegment(const Props* props, const CVector3& origin, const CVector3& direction, float* distance,
                           uint32_t* propIndex, uint32_t* layer);
