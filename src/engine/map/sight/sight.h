// The sight layer of a map: which straight segment the solid parts of
// placed models block, and at which fraction of its length.
//
// The Stripped Sight chunk is only a header; the bloat builds the data from
// the map's placements (each model's solids as sets of planes, each
// placement's world-to-model transform, a two-dimensional k-d tree over
// the placements' rectangles) and the load reads it back. The payload comes
// from a file on disk that a download wrote, so the load checks every
// offset, index and count before anything trusts it and rejects a chunk
// that does not hold together; the loaded form holds indices only.
//
// Everything runs on the game context's thread.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

struct Sight;

constexpr uint32_t SIGHT_MAGIC = 0x53474854;   // "THGS" in file order
constexpr uint32_t SIGHT_VERSION = 2;
constexpr uint32_t SIGHT_TAG_TREE = 0;
constexpr uint32_t SIGHT_TAG_PLACEMENTS = 1;
constexpr uint32_t SIGHT_TAG_MODELS = 2;
constexpr uint32_t SIGHT_PLACEMENT_BYTES = 56;
constexpr uint32_t SIGHT_NODE_BYTES = 16;       // before its placement indices
constexpr uint32_t SIGHT_NO_ID = 0xFFFFFFFF;

// Solid flags: bits 0 and 1 tie a solid to a placement's state, bits 2 and
// 3 are its classes, which a query's mask selects.
constexpr uint32_t SIGHT_SOLID_STATE_1 = 0x1;
constexpr uint32_t SIGHT_SOLID_STATE_2 = 0x2;
constexpr uint32_t SIGHT_SOLID_CLASS_4 = 0x4;
constexpr uint32_t SIGHT_SOLID_CLASS_8 = 0x8;
constexpr uint32_t SIGHT_SOLID_FLAGS = 0xF;

// The tree build puts a small placement below a node holding this many.
constexpr uint32_t SIGHT_NODE_SPLIT_COUNT = 5;
// Placements whose rectangles are one point would split without end: no
// node is split below this depth (the root is depth 0).
constexpr uint32_t SIGHT_TREE_MAX_DEPTH = 24;

// An empty layer: every query answers no block.
Sight* SightCreate();
// The Bloated payload; null (nothing kept) when it does not hold together.
Sight* SightLoad(uint32_t bytes, const uint8_t* data);
void SightDestroy(Sight* sight);

// Whether the segment from -> to is blocked by a solid whose class the mask
// selects (0 means class 8), with the fraction of the way to the first
// blocking solid. A radius above 0 grows every solid by it. The fraction is
// set to 1 and lowered by each hit.
bool SightQuery(Sight* sight, const CVector3& from, const CVector3& to, uint32_t mask, float* fraction, float radius);
// Sets the state (1 or 2; 0 at load) of the placement with that id; an
// unknown id changes nothing.
void SightSetState(Sight* sight, uint32_t placementId, uint32_t state);
uint32_t SightGetPlacementCount(const Sight* sight);

// ---------------------------------------------------------------------------
// The bloat.

// One placed model as the build takes it.
struct SightPlacementSource {
    const char16_t* modelFileName;
    float rows[3][4];   // model to world: x, y and z rows, three factors and a translation
    uint32_t id;        // SIGHT_NO_ID for none
};
// A model's solids: per solid its flags (only bits 0 to 3 are kept) and
// plane count, and all planes one solid after the other. A model without
// solids leaves the arrays empty.
struct SightSolids {
    TArray<uint32_t> flags{8};
    TArray<uint32_t> planeCounts{8};
    TArray<CPlane> planes{64};
};
// Fills the solids of a model file; called once per distinct name (ASCII
// case folded).
using SightSolidsReader = void (*)(const char16_t* modelFileName, SightSolids* solids, void* context);

// The three blobs of the Bloated payload.
struct SightBlobs {
    TArray<uint8_t> tree{256};
    TArray<uint8_t> placements{256};
    TArray<uint8_t> models{256};
};
void SightBuild(const CRect& mapRect, const SightPlacementSource* placements, uint32_t count,
                SightSolidsReader reader, void* readerContext, SightBlobs* blobs);
// Checks the Stripped payload and appends the Bloated one; false for a bad
// magic, version or end record.
bool SightBloat(const CRect& mapRect, const SightPlacementSource* placements, uint32_t count,
                SightSolidsReader reader, void* readerContext, uint32_t bytes, const uint8_t* data,
                TArray<uint8_t>* output);
