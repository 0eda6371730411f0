// Loading a model of 50,000 vertices: the reader (chunk file, string lists,
// every section bounded and converted, the validator over every index and
// group word) against the least any loader must do, a plain copy of the
// geosets' bytes into the same records at offsets known in advance. The
// ratio says what the checks cost over moving the bytes.
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/file/mdlfile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

enum Side { OURS, PEER };

constexpr uint32_t VERTICES = 50000;

struct Fixture {
    std::vector<uint8_t> bytes;
    // Where each geoset's parts lie in the file, found once by the reader.
    struct Place {
        size_t indices, vertices, groups, transforms, records;
    };
    std::vector<Place> places;
    CModelFile shape;
};

const Fixture& GetFixture() {
    static const Fixture s_fixture = [] {
        Fixture f;
        CModelFile file;
        MdlBuildLarge(&file, VERTICES);
        MdlWriteFile(file, CMdlFileExtras(), &f.bytes);
        uint32_t chunk;
        if (MdlFileRead(&f.shape, f.bytes.data(), uint32_t(f.bytes.size()), u"bench", &chunk))
            std::abort();
        // Find each geoset's bytes in the file by their contents.
        size_t from = 0;
        for (const CModelGeoset& set : f.shape.geom.geosets) {
            Fixture::Place place;
            auto find = [&](const void* p, size_t n) {
                const uint8_t* b = static_cast<const uint8_t*>(p);
                for (size_t at = from; at + n <= f.bytes.size(); ++at)
                    if (!std::memcmp(f.bytes.data() + at, b, n)) {
                        from = at + n;
                        return at;
                    }
                std::abort();
            };
            place.indices = find(set.indices.data(), set.indices.size() * 2);
            place.vertices = find(set.vertices.data(), set.vertices.size());
            place.groups = find(set.groups.data(), set.groups.size() * 4);
            place.transforms = find(set.transforms.data(), set.transforms.size() * 4);
            place.records = from;
            f.places.push_back(place);
        }
        return f;
    }();
    return s_fixture;
}

// An empty vector's data() may be null, and memcpy's pointers must not be,
// even for no bytes.
void Copy(void* to, const void* from, size_t bytes) {
    if (bytes)
        std::memcpy(to, from, bytes);
}

// The peer: the same records filled by copying the bytes where they are
// known to be, with no container, no conversion and no check.
void PlainCopy(const Fixture& f, CModelFile* out) {
    *out = CModelFile();
    out->hasGeometry = out->hasSkeleton = true;
    out->geom.geosets.resize(f.shape.geom.geosets.size());
    for (size_t i = 0; i < f.places.size(); ++i) {
        const CModelGeoset& shape = f.shape.geom.geosets[i];
        CModelGeoset& set = out->geom.geosets[i];
        set.mtlIndex = shape.mtlIndex;
        set.vertexCount = shape.vertexCount;
        set.vertexSize = shape.vertexSize;
        std::memcpy(set.indexCount, shape.indexCount, sizeof(set.indexCount));
        set.indices.resize(shape.indices.size());
        Copy(set.indices.data(), f.bytes.data() + f.places[i].indices, shape.indices.size() * 2);
        set.vertices.resize(shape.vertices.size());
        Copy(set.vertices.data(), f.bytes.data() + f.places[i].vertices, shape.vertices.size());
        set.groups.resize(shape.groups.size());
        Copy(set.groups.data(), f.bytes.data() + f.places[i].groups, shape.groups.size() * 4);
        set.transforms.resize(shape.transforms.size());
        Copy(set.transforms.data(), f.bytes.data() + f.places[i].transforms, shape.transforms.size() * 4);
        set.records.resize(shape.records.size());
        Copy(set.records.data(), f.bytes.data() + f.places[i].records, shape.records.size());
    }
}

void LoadOnce(const Fixture& f, Side side) {
    CModelFile file;
    if (side == OURS) {
        uint32_t chunk;
        const uint32_t code = MdlFileRead(&file, f.bytes.data(), uint32_t(f.bytes.size()), u"bench", &chunk);
        benchmark::DoNotOptimize(code);
    } else {
        PlainCopy(f, &file);
    }
    benchmark::DoNotOptimize(file.geom.geosets.data());
    benchmark::ClobberMemory();
}

void mdl_load(benchmark::State& state, Side side) {
    const Fixture& f = GetFixture();
    // The first pass pays for the heap's first growth and cold pages; under
    // --quick a single timed pass would be all that was measured.
    LoadOnce(f, side);
    for (auto _ : state)
        LoadOnce(f, side);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

}  // namespace

BENCHMARK_CAPTURE(mdl_load, ours, OURS);
BENCHMARK_CAPTURE(mdl_load, peer, PEER);
