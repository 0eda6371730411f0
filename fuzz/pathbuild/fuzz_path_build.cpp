// The path-map build of a Path chunk's bloat over layers drawn from the
// input: a small height field with seeds and guide points for the terrain
// flood, and groups of raw pathing records (collision lines, prop outlines,
// portals between maps). Whatever the layers hold, the gather and the build
// either fail with a log line or write maps that the import accepts; the
// import, point location, the search and the obstacle query then run on
// them without a fault.
#include "engine/map/path/path.h"
#include "engine/map/path/pathbuild.h"

#include "core/error/error.h"
#include "testing/fuzz_input.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const CRect FUZZ_BUILD_RECT = {-8192, -8192, 8192, 8192};

struct FuzzLayers {
    std::vector<float> heights;
    std::vector<PathBuildPoint> seeds, guides;
    PathGatherInput input;
};

bool GiveLayers(void* context, const std::vector<PathBuildPoint>&, PathGathered* out) {
    return PathDataGather(static_cast<FuzzLayers*>(context)->input, out);
}

// Coordinates on a coarse lattice, so that shared ends, collinear walls and
// crossings at end points are common.
double Coord(FuzzReader* in) { return double(int16_t(in->Word16())) * 0.25; }

void Stripped(uint8_t sequence, std::vector<uint8_t>* out) {
    const uint8_t header[] = {0x4C, 0x70, 0xFE, 0xEE, 12, sequence, 0, 0, 0, 7, 0, 0, 14, 0, 0, 0, 0, 0, 255};
    out->assign(header, header + sizeof(header));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    FuzzReader in{data, size};
    FuzzLayers layers;
    PathFloodInput& flood = layers.input.flood;
    flood.variant = in.Byte();
    flood.flagBit = in.Byte() & 1;
    flood.width = 1 + in.Byte() % 24;
    flood.height = 1 + in.Byte() % 24;
    flood.x0 = float(Coord(&in));
    flood.y1 = float(Coord(&in));
    const uint32_t seedCount = in.Byte() % 6;
    const uint32_t guideCount = in.Byte() % 7;   // odd counts fail the flood
    const uint32_t groupCount = in.Byte() % 5;
    layers.heights.resize(size_t(flood.width) * flood.height);
    for (float& h : layers.heights)
        h = float(int8_t(in.Byte())) * 8.0f;
    for (uint32_t i = 0; i < seedCount; ++i)
        layers.seeds.push_back({Coord(&in), Coord(&in)});
    for (uint32_t i = 0; i < guideCount; ++i)
        layers.guides.push_back({Coord(&in), Coord(&in)});
    flood.heights = layers.heights.data();
    flood.seedCount = seedCount;
    flood.seeds = layers.seeds.data();
    flood.guideCount = guideCount;
    flood.guides = layers.guides.data();
    for (uint32_t g = 0; g < groupCount; ++g) {
        std::vector<PathRawRecord> group(in.Byte() % 12);
        const uint16_t map = uint16_t(1 + in.Byte() % 3);
        for (PathRawRecord& r : group) {
            r.x = float(Coord(&in));
            r.y = float(Coord(&in));
            r.word = 0;
            const uint8_t bits = in.Byte();
            r.map = bits & 0x80 ? uint16_t(bits & 3) : map;
            r.flags = bits & 0x1F;
            r.link = in.Byte();
            r.target = uint16_t(in.Byte() % 4);
        }
        layers.input.recordGroups.push_back(std::move(group));
    }
    for (uint32_t k = in.Byte() % 4; k > 0; --k)
        layers.input.pathableProps.push_back(uint16_t(k));
    CCircle circles[4];
    const uint32_t circleCount = in.Byte() % 5;
    for (uint32_t i = 0; i < circleCount; ++i)
        circles[i] = {float(Coord(&in)), float(Coord(&in)), float(in.Byte())};

    std::vector<uint8_t> strip;
    Stripped(in.Byte(), &strip);
    TArray<uint8_t> bytes;
    if (!PathBloatSteps(uint32_t(strip.size()), strip.data(), FUZZ_BUILD_RECT, GiveLayers, &layers, circleCount,
                        circles, nullptr, &bytes))
        return 0;
    const uint32_t guid[4] = {};
    PathState* path = PathLoad(guid, FUZZ_BUILD_RECT, bytes.Count(), bytes.Ptr(), nullptr);
    if (!path)
        FuzzFail("fuzz_path_build", "the import refused what the build wrote", bytes.Count(), 0);
    const uint32_t maps = PathGetMapCount(path);
    for (int q = 0; q < 4; ++q) {
        const PathPoint a = {float(Coord(&in)), float(Coord(&in)), maps ? in.Byte() % maps : 0, PATH_NO_TRAPEZOID};
        const PathPoint b = {float(Coord(&in)), float(Coord(&in)), maps ? in.Byte() % maps : 0, PATH_NO_TRAPEZOID};
        PathPoint located;
        PathLocatePoint(path, a, &located);
        PathIsPointWalkable(path, FUZZ_BUILD_RECT, b);
        PathPoint points[32];
        uint32_t count = 0;
        PathFind(path, a, b, 1e7f, 32, &count, points);
        if (count > 32)
            FuzzFail("fuzz_path_build", "more points than asked for", count, 32);
        CVector2 centre;
        float radius;
        PathIntersectObstacle(path, FUZZ_BUILD_RECT, {a.x, a.y}, {b.x - a.x, b.y - a.y}, 20, FUZZ_BUILD_RECT, &centre,
                              &radius);
    }
    PathDestroy(path);
    return 0;
}
