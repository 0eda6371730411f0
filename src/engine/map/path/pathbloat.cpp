// The Path chunk's bloat: the gather of the map's walls, portals and seeds
// for the path-map build, and the Stripped -> Bloated steps that write the
// built maps, the map props, the obstacle grid and the checksum of what this
// client built.
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/path/pathobstacle.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/crc.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"

#include <cmath>
#include <vector>

// Collects walls, portals and seeds from two sources: the terrain flood first, then the raw record
// groups. A false return can leave out partly filled.
bool PathDataGather(const PathGatherInput& input, PathGathered* out) {
    if (!PathFloodTerrain(input.flood, &out->segments))
        return false;
    if (out->segments.empty()) {
        LogMsg(2, "Path gather: the terrain flood gave no walls");
        return false;
    }
    for (uint32_t i = 0; i < input.flood.seedCount; ++i) {
        // Rounds to a whole number first, then cuts towards zero to a multiple of 4: 7.6 becomes 8
        // and stays 8, while 7.4 becomes 7 and then 4, and -7 becomes -4.
        auto snap = [](double v) { return 4.0 * std::trunc(std::nearbyint(v) / 4.0); };
        out->seeds.push_back({snap(input.flood.seeds[i].x), snap(input.flood.seeds[i].y), 0});
    }
    for (const std::vector<PathRawRecord>& group : input.recordGroups) {
        // Marks where this group's portals begin, so the limit below counts per group and not over
        // the whole map.
        const uint32_t firstPortal = uint32_t(out->portals.size());
        for (size_t i = 0; i < group.size(); ++i) {
            const PathRawRecord& r = group[i];
            if (!std::isfinite(r.x) || !std::isfinite(r.y)) {
                LogMsg(2, "Path gather: a pathing record of map %u has no position", r.map);
                return false;
            }
            // Unlike the flood seeds, these keep their exact position and carry their own map
            // index.
            if (r.flags & PATH_RAW_SEED) {
                out->seeds.push_back({r.x, r.y, r.map});
                continue;
            }
            if (r.flags & PATH_RAW_SKIP)
                continue;
            // A wall runs from a record to the one after it, so the last record of a group must be
            // a seed or a skipped one. The end point's own finite check comes on the next turn of
            // the loop, which still fails the whole gather.
            if (i + 1 >= group.size()) {
                LogMsg(2, "Failed to build path map for map index %d", int(r.map));
                return false;
            }
            if (out->portals.size() - firstPortal >= 0x7FFF) {
                LogMsg(2, "Failed to build path map for map index %d", int(r.map));
                return false;
            }
            PathAddSegment(r, {group[i + 1].x, group[i + 1].y}, firstPortal, &out->segments, &out->portals);
        }
    }
    out->pathableProps = input.pathableProps;
    return true;
}

// Reads the stripped sections in their fixed order and appends the bloated ones to buffer. On a
// false return, buffer keeps whatever was written up to that point.
bool PathBloatSteps(uint32_t stripLength, const uint8_t* strip, const CRect& mapRect, PathGatherFn gather,
                    void* context, uint32_t placementCount, const CCircle* placements, MsProgress* progress,
                    TArray<uint8_t>* buffer) {
    constexpr uint32_t STRIP = MAP_STAGE_STRIP, BLOAT = MAP_STAGE_BLOATED;
    MsProgress local;
    if (!progress)
        progress = &local;
    const uint8_t* cursor = strip;
    const uint8_t* end = strip + stripLength;

    // 1. Header.
    CMapReader in(cursor, end);
    uint32_t magic = 0, sequence = 0;
    uint8_t version = 0;
    // The 9 bytes are a 4-byte signature, a 1-byte version and a 4-byte sequence. The bloated
    // header widens the version to 4 bytes, which makes it 12 bytes long.
    if (!in.Has(9) || !in.U32(&magic) || !in.U8(&version) || !in.U32(&sequence) || magic != PATH_DATA_SIGNATURE ||
        version != PATH_DATA_VERSION)
        return false;
    // The reader and the tag calls each keep a position, so it is copied back before the next tag
    // is read.
    cursor = in.Cursor();
    MapWriteU32(buffer, PATH_DATA_SIGNATURE);
    MapWriteU32(buffer, PATH_DATA_VERSION);
    MapWriteU32(buffer, sequence);

    // 2. Seed points.
    if (!MsChunkReadTag(STRIP, &cursor, end, PATH_TAG_SEEDS, nullptr))
        return false;
    in = CMapReader(cursor, end);
    uint16_t n = 0;
    // Checking all n pairs of 4-byte floats here lets the loop below read them without testing
    // each result.
    if (!in.U16(&n) || !in.Has(size_t(n) * 8))
        return false;
    std::vector<PathBuildPoint> seeds(n);
    MsChunkWriteTag(BLOAT, PATH_TAG_SEEDS, 2 + 8 * uint32_t(n), nullptr, buffer);
    MapWriteU16(buffer, n);
    for (PathBuildPoint& p : seeds) {
        float x = 0, y = 0;
        in.F32(&x);
        in.F32(&y);
        p = {x, y};
        MapWriteF32(buffer, x);
        MapWriteF32(buffer, y);
    }
    cursor = in.Cursor();

    // 3. Path maps.
    PathGathered gathered;
    MsProgressBegin(progress, 0.2f);
    const bool gatheredOk = gather(context, seeds, &gathered);
    // Ended before the result is tested, so that begin and end stay paired on failure too.
    MsProgressEnd(progress);
    if (!gatheredOk)
        return false;
    uint32_t lengthPos;
    // The size of the built maps is not known yet, so the length goes out as 0 and is patched once
    // the body is complete.
    MsChunkWriteTag(BLOAT, PATH_TAG_MAPS, 0, &lengthPos, buffer);
    const uint32_t mapsBody = buffer->Count();
    MsProgressBegin(progress, 0.8f);
    const bool built = PathDataBuildMaps(uint32_t(gathered.pathableProps.size()), gathered.seeds, gathered.segments,
                                         gathered.portals, progress, buffer);
    MsProgressEnd(progress);
    if (!built)
        return false;
    MsChunkPatchLength(BLOAT, lengthPos, buffer);
    // Covers the body alone, without tag and length. The buffer may have moved while it grew,
    // hence an offset and a fresh Ptr() rather than a kept pointer.
    uint32_t checksum = CrcCompute(0, buffer->Ptr() + mapsBody, buffer->Count() - mapsBody);

    // 4. Map props.
    if (gathered.pathableProps.size() > 0xFFFF)
        return false;
    MsChunkWriteTag(BLOAT, PATH_TAG_PROPS, 2 + 2 * uint32_t(gathered.pathableProps.size()), nullptr, buffer);
    MapWriteU16(buffer, uint16_t(gathered.pathableProps.size()));
    for (const uint16_t prop : gathered.pathableProps)
        MapWriteU16(buffer, prop);

    // 5. Obstacles.
    PathObstacleGrid grid;
    if (!PathObstacleGridBuild(mapRect, placementCount, placements, &grid))
        return false;
    MsChunkWriteTag(BLOAT, PATH_TAG_OBSTACLES, 0, &lengthPos, buffer);
    const uint32_t gridBody = buffer->Count();
    PathObstacleGridWrite(grid, buffer);
    MsChunkPatchLength(BLOAT, lengthPos, buffer);
    // Each body gets its own CRC starting from 0, and the two are joined by XOR. Seeds and props
    // do not enter the checksum.
    checksum ^= CrcCompute(0, buffer->Ptr() + gridBody, buffer->Count() - gridBody);

    // 6. Checksum.
    if (!MsChunkReadTag(STRIP, &cursor, end, PATH_TAG_CHECKSUM, nullptr))
        return false;
    in = CMapReader(cursor, end);
    uint32_t stored = 0;
    uint8_t unused = 0;
    if (!in.U32(&stored) || !in.U8(&unused))
        return false;
    cursor = in.Cursor();
    MsChunkWriteTag(BLOAT, PATH_TAG_CHECKSUM, 5, nullptr, buffer);
    MapWriteU32(buffer, stored);
    // A mismatch does not fail the bloat: the stored value is passed on unchanged, and this byte,
    // which replaces the one read from the stripped chunk, is 1 when the rebuilt data differs.
    MapWriteU8(buffer, stored != checksum ? 1 : 0);

    // 7. End.
    if (!MsChunkReadTag(STRIP, &cursor, end, MS_CHUNK_TAG_END, nullptr))
        return false;
    MsChunkWriteTag(BLOAT, MS_CHUNK_TAG_END, 0, nullptr, buffer);
    return true;
}

// Recomputes from a finished payload the checksum that PathBloatSteps compares, so both must cover
// the same sections. The result is set only when the end tag is reached.
bool PathBloatedChecksum(uint32_t length, const uint8_t* data, uint32_t* checksum) {
    constexpr uint32_t BLOAT = MAP_STAGE_BLOATED;
    const uint8_t* cursor = data;
    const uint8_t* end = data + length;
    if (length < 12)
        return false;
    // Steps over signature, version and sequence, 4 bytes each.
    cursor += 12;
    uint32_t crc = 0;
    uint32_t tag = 0, bodyLength = 0;
    while (MsChunkReadNext(BLOAT, &cursor, end, &tag, &bodyLength)) {
        if (tag == MS_CHUNK_TAG_END) {
            *checksum = crc;
            return true;
        }
        if (tag == PATH_TAG_MAPS || tag == PATH_TAG_OBSTACLES)
            crc ^= CrcCompute(0, cursor, bodyLength);
        // The cursor stands at the start of the body after the tag is read, so this moves it to
        // the next tag, also for sections that are not summed.
        cursor += bodyLength;
    }
    return false;
}
