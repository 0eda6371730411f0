// Cloth sections as a model file hands them over (vertices, triangles,
// vertex groups, constraints of both levels, a second level with its rebuild
// sources, colliders, soft-lock weights), then steps under a model of a
// chosen palette, level switches and draws. Whatever the data, set-up
// refuses what does not fit and nothing asserts or reads outside an array.
#include "core/error/error.h"
#include "engine/gr/effects/grcloth.h"
#include "engine/gr/effects/grcloth_fixture.h"
#include "engine/gr/models/grvertexop.h"
#include "testing/fuzz_input.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace {

// Reinterprets 32 raw bits, so NaN, infinities and denormals can come out. The time step given to
// GrClothSimulate is the one value read this way.
float Float(FuzzReader& in) { return std::bit_cast<float>(in.Word32()); }
// A small float, so that steps do not all end in overflow.
float Small(FuzzReader& in) { return float(int16_t(in.Word16())) / 256.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A function-local static runs its initialiser once per process, so the handler and the vertex
    // operations are set up on the first input alone.
    static const bool s_ready = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        GrVertexOpRegisterAll();
        return true;
    }();
    (void)s_ready;
    if (size > (1u << 16))
        return 0;
    FuzzReader in{data, size};
    const uint32_t sets = in.Byte() % 6;
    const uint32_t vertexCount = in.Word16() % 512;
    const uint32_t flags = in.Byte() & 7;
    // Up to 519 locked vertices against at most 511 vertices, so a locked count larger than the
    // section is among the inputs.
    const uint32_t lockedCount = in.Word16() % 520;
    const uint32_t groupCount = in.Byte() % 5;
    // Three position floats and two more per set for each vertex; with no sets there is still room
    // for one. Three sets give 9 floats a vertex, none gives 5.
    std::vector<float> vertices(size_t(vertexCount) * (3 + 2 * (sets ? sets : 1)));
    for (float& v : vertices)
        v = Small(in);
    std::vector<uint16_t> indices(in.Word16() % 1024);
    // Indices run to 599, past the largest vertex count of 511, so that out-of-range triangles
    // reach the set-up too.
    for (uint16_t& i : indices)
        i = in.Word16() % 600;
    // With the soft-lock flag the array holds one group per vertex, otherwise one per locked
    // vertex. The values go up to 5 though there are at most 4 groups.
    std::vector<uint32_t> groups((flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount);
    for (uint32_t& g : groups)
        g = in.Byte() % 6;
    // One entry is kept even for zero groups, so the pointer passed on has an element behind it.
    std::vector<uint32_t> groupTransformCounts(groupCount ? groupCount : 1);
    for (uint32_t& c : groupTransformCounts)
        c = 1 + in.Byte() % 4;
    const uint32_t transformIndices[4] = {0, 1, 2, 3};
    HGrCloth cloth = GrClothCreate(sets, vertexCount, vertices.data(), uint32_t(indices.size()), indices.data(),
                                   lockedCount, groups.data(), groupCount, groupTransformCounts.data(), 4,
                                   transformIndices, flags);
    if (!cloth)
        return 0;

    GrTestModel model;
    // Zero to five matrices, so the transform indices 0 to 3 may lie beyond the palette.
    model.object->m_palette.resize(in.Byte() % 6);
    for (GrMatrix& m : model.object->m_palette) {
        float rows[3][4];
        for (auto& row : rows)
            for (float& f : row)
                f = Small(in);
        GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
    }
    model.object->m_transforms = model.object->m_palette;

    for (uint32_t level = 0; level < 3; ++level) {
        // Each constraint takes two indices and one rest value: a byte of 5 gives 10 indices and 5
        // rest values.
        std::vector<uint16_t> pairs(2 * size_t(in.Byte()));
        for (uint16_t& p : pairs)
            p = in.Word16() % 600;
        std::vector<float> rest(pairs.size() / 2);
        for (float& r : rest)
            r = Small(in);
        GrClothSetConstraints(cloth, level, uint32_t(rest.size()), pairs.data(), rest.data());
    }
    const uint32_t lodCount = in.Word16() % 600;
    std::vector<uint16_t> lodIndices(in.Byte() * 3u);
    for (uint16_t& i : lodIndices)
        i = in.Word16() % 600;
    // The clamp keeps the unsigned subtraction from wrapping when the level asks for more vertices
    // than exist. 100 vertices with a level of 40 drop 60, which makes 180 weights and 180
    // sources.
    const size_t dropped = vertexCount > lodCount ? vertexCount - lodCount : 0;
    std::vector<float> weights(3 * dropped);
    std::vector<uint16_t> sources(3 * dropped);
    for (size_t i = 0; i < weights.size(); ++i) {
        weights[i] = Small(in);
        sources[i] = in.Word16() % 600;
    }
    GrClothAddLod(cloth, lodCount, uint32_t(lodIndices.size()), lodIndices.data(), weights.data(), sources.data());
    for (uint32_t k = in.Byte() % 4; k; --k) {
        const GrVector3 position = {Small(in), Small(in), Small(in)}, direction = {Small(in), Small(in), Small(in)};
        GrClothAddCollider(cloth, in.Byte() % 4, in.Byte() % 6, &position, &direction, Small(in));
    }
    // The length is drawn apart from the vertex count, so the two often disagree.
    std::vector<float> soft(in.Word16() % 600);
    for (float& w : soft)
        w = Small(in);
    GrClothSetSoftLock(cloth, uint32_t(soft.size()), soft.data());

    CGrCloth* c = IGrClothFromHandle(cloth);
    std::vector<uint8_t> out;
    std::vector<uint16_t> outIndices;
    for (uint32_t step = 0; step < 8 && in.More(); ++step) {
        const GrVector3 acceleration = {Small(in), Small(in), Small(in)};
        GrClothSimulate(cloth, Float(in), in.Byte() % 8, model.handle, 0, &acceleration, Small(in));
        GrClothSetLod(cloth, in.Byte() % 3);
        // The draw below copies m_palette[0], which an empty palette lacks; the simulation and the
        // level switch have still run.
        if (model.object->m_palette.empty())
            continue;
        // Sized anew in each step, because the level switch just above can change the counts.
        out.resize(size_t(c->GetVertexCount()) * GrFvfGetVertexSize(c->GetFvf()));
        outIndices.resize(c->GetIndexCount());
        uint32_t transformed = 0;
        // The device hands the submodel's palette, one matrix per group.
        std::vector<GrMatrix> palette(c->m_groupCount, model.object->m_palette[0]);
        c->OutputVertices(c->GetVertexCount(), out.data(), c->GetFvf(), c->GetIndexCount(), outIndices.data(),
                          palette.data(), nullptr, &transformed, 0);
    }
    HandleClose(cloth);
    return 0;
}
