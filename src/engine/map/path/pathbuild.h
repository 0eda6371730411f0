// The path-map build of the Path chunk's bloat: the records it gathers
// (segments, portals, seed points), the segment BSP that splits each new
// segment at the segments already inserted, the terrain flood that gives the
// ground's boundary, and the trapezoidal decomposition that becomes the
// Bloated path maps. The map's Path chunk row runs it over the layers the
// conversion has bloated; nothing here runs while a map is played.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"

#include <cstdint>
#include <vector>

struct MsProgress;

struct PathBuildPoint {
    double x, y;
};
inline bool operator==(const PathBuildPoint& a, const PathBuildPoint& b) { return a.x == b.x && a.y == b.y; }

// A wall or portal line of one map: upper is the greater end in (y, then x)
// order, vector = lower - upper, never zero.
struct PathBuildSegment {
    PathBuildPoint upper, lower, vector;
    uint16_t map;
    int16_t portal;   // within the map's portals, -1 for a wall
};

struct PathBuildPortal {
    uint16_t map;
    uint16_t target;
    uint16_t link;
    uint8_t flags;   // bits 0 and 1: the two passable directions across the segment
    float unused[2];
};

struct PathBuildSeed {
    double x, y;
    uint32_t map;
};

// A raw pathing record of the collision layer or a prop: a point of a
// chain; the segment runs to the next record's point.
constexpr uint32_t PATH_RAW_SEED = 0x1;
constexpr uint32_t PATH_RAW_SKIP = 0x2;
constexpr uint32_t PATH_RAW_PORTAL = 0x4;
constexpr uint32_t PATH_RAW_PASS_FORWARD = 0x8;
constexpr uint32_t PATH_RAW_PASS_BACK = 0x10;
struct PathRawRecord {
    float x, y;
    uint32_t word;
    uint16_t map;
    uint32_t flags;
    uint16_t link;
    uint16_t target;
};

// ---------------------------------------------------------------------------
// The segment BSP: one per map during its segment insertion.

struct PathBspSplit {
    double t;
    uint32_t vertex;   // 1: the point is a new vertex of the path map
};
struct PathBsp;
PathBsp* PathBspCreate(uint32_t map);
// Fills splits (which the caller empties) with the fractions along segment
// where it must be split, ascending, and output with the segment cut to the
// first and last of them; leaves splits empty when earlier collinear
// segments cover the segment whole.
void PathBspInsert(PathBsp* bsp, const PathBuildSegment& segment, PathBuildSegment* output,
                   TArray<PathBspSplit>* splits);
void PathBspDestroy(PathBsp* bsp);

// ---------------------------------------------------------------------------
// The terrain flood and the segment adder.

struct PathFloodInput {
    uint32_t variant = 0;              // the top byte of the map's flags word
    uint32_t width = 0, height = 0;    // height samples, rows from the top
    const float* heights = nullptr;
    float x0 = 0, y1 = 0;              // the map's top-left corner
    uint32_t flagBit = 0;              // the map flags word's bit 0
    uint32_t seedCount = 0;
    const PathBuildPoint* seeds = nullptr;
    uint32_t guideCount = 0;           // points, two per line
    const PathBuildPoint* guides = nullptr;
};
// Appends the ground's boundary segments (map 0, no portal), then shuffles
// the whole array. False (nothing appended or shuffled) for an odd guide
// point count or a height grid too large to flood.
bool PathFloodTerrain(const PathFloodInput& input, std::vector<PathBuildSegment>* segments);

// Appends the segment from record to next (and its portal); a zero-length
// one is logged and dropped. firstPortal is the portal count at the start of
// the record's group.
void PathAddSegment(const PathRawRecord& record, const PathBuildPoint& next, uint32_t firstPortal,
                    std::vector<PathBuildSegment>* segments, std::vector<PathBuildPortal>* portals);

// ---------------------------------------------------------------------------
// The trapezoidal decomposition and its writer.

// Builds the path maps (map 0, 1, ... over the runs of segments sorted by
// map index) into out as the Bloated tag 8 body: u32 map count, then each
// map's ten sub-records. False, after a log line, when a map fails or fewer
// maps were built than pathableProps.
bool PathDataBuildMaps(uint32_t pathableProps, const std::vector<PathBuildSeed>& seeds,
                       const std::vector<PathBuildSegment>& segments, const std::vector<PathBuildPortal>& portals,
                       MsProgress* progress, TArray<uint8_t>* out);

// ---------------------------------------------------------------------------
// The gather and the bloat's steps over gathered data.

// What a map's layers give the path-map build.
struct PathGathered {
    std::vector<PathBuildSegment> segments;
    std::vector<PathBuildPortal> portals;
    std::vector<PathBuildSeed> seeds;
    std::vector<uint16_t> pathableProps;
};

// The sources of the gather: the terrain's height samples (in flood), the
// raw pathing records of the collision layer and the props in order (each
// group's portal indices count from the group's first portal), and the
// pathable props.
struct PathGatherInput {
    PathFloodInput flood;   // seeds and guide points included
    std::vector<std::vector<PathRawRecord>> recordGroups;
    std::vector<uint16_t> pathableProps;
};
// The ground's walls from the flood, the chunk's seeds as snapped map-0
// seeds, then the raw records' seeds, segments and portals. False, after a
// log line, when the flood fails or gives no wall.
bool PathDataGather(const PathGatherInput& input, PathGathered* out);

// The Stripped -> Bloated steps of the Path chunk: reads the Stripped
// payload, asks gather for the map's layers (given the chunk's seed points),
// builds the path maps and the obstacle grid from placements over the map
// rectangle, and appends the Bloated payload with its checksum and mismatch
// flag. False at the first step that fails (the buffer keeps what was
// written).
using PathGatherFn = bool (*)(void* context, const std::vector<PathBuildPoint>& chunkSeeds, PathGathered* out);
bool PathBloatSteps(uint32_t stripLength, const uint8_t* strip, const CRect& mapRect, PathGatherFn gather,
                    void* context, uint32_t placementCount, const CCircle* placements, MsProgress* progress,
                    TArray<uint8_t>* buffer);
// The checksum of a Bloated payload as the bloat computes it (the maps'
// body and the obstacle grid's); false when the payload is not one.
bool PathBloatedChecksum(uint32_t length, const uint8_t* data, uint32_t* checksum);
