// The effects' settings as model files hand them over: a cloud, a lightning
// object and a streak object made and configured from the input, updated
// with its time steps and drawn. Whatever the settings, nothing asserts,
// no loop runs away, and every draw stays within 16-bit indices.
#include "core/error/error.h"
#include "engine/gr/effects/grcloud.h"
#include "engine/gr/effects/grlightning.h"
#include "engine/gr/effects/grstreak.h"
#include "engine/gr/transform/grtransform.h"
#include "testing/fuzz_input.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace {

// Takes the bits as they are: settings may be NaN, infinite or huge, and no caller here filters
// them.
float Float(FuzzReader& in) { return std::bit_cast<float>(in.Word32()); }
// Braces evaluate their elements left to right, so x, y and z are read in that order; a plain
// function call would not promise it.
GrVector3 Vector(FuzzReader& in) { return {Float(in), Float(in), Float(in)}; }
// The two ends are independent, so a range may be reversed or hold a NaN.
GrRangeF Range(FuzzReader& in) { return {Float(in), Float(in)}; }

// Draws into buffers of exactly the size the geometry reports, then checks the indices it wrote.
// Vertex must have the layout that its Fvf describes, since the output call sees just a raw
// pointer and that code.
template <typename Vertex>
void Draw(CGrDynGeo* geometry, uint32_t drawFlags) {
    const uint32_t vertexCount = geometry->GetVertexCount(), indexCount = geometry->GetIndexCount();
    // 65536 itself passes, because indices 0 to 65535 can name that many vertices.
    if (vertexCount > 65536)
        FuzzFail("fuzz_grfx", "vertices beyond 16-bit indices", vertexCount, 65536);
    std::vector<Vertex> vertices(vertexCount);
    std::vector<uint16_t> indices(indexCount);
    GrMatrix world, view;
    GrMatrixIdentity(&world);
    GrMatrixIdentity(&view);
    float device[16];
    GrMatrixToDeviceAffine(device, &view);
    uint32_t transformed = 0;
    geometry->OutputVertices(vertexCount, vertices.data(), Vertex::Fvf, indexCount, indices.data(), &world, device,
                             &transformed, drawFlags);
    // The index vector starts zeroed, so an index left unwritten reads as 0 and fails here only
    // when there are no vertices.
    for (uint16_t i : indices)
        if (i >= vertexCount)
            FuzzFail("fuzz_grfx", "index beyond the vertices", i, vertexCount);
}

void Cloud(FuzzReader& in) {
    const GrVector3 force = Vector(in), gravity = Vector(in);
    const GrRangeF life = Range(in);
    HGrCloud cloud = GrCloudCreate(0, Float(in), &force, &gravity, Float(in), &life, 0, nullptr, in.Byte() & 3);
    if (!cloud)
        return;
    // Zero to three emitters, so a cloud with none is updated and drawn as well.
    for (uint32_t e = in.Byte() % 4; e; --e) {
        const GrRangeF size = Range(in), path = Range(in), radial = Range(in), random = Range(in), mass = Range(in);
        const GrVector3 velocity = Vector(in);
        GrCloudAddEmitter(cloud, in.Byte() % 6, Float(in), &size, &velocity, &path, &radial, &random, &mass);
    }
    // One to four keys, with times neither sorted nor limited to finite values.
    std::vector<float> times(1 + in.Byte() % 4);
    std::vector<uint32_t> colors(times.size());
    std::vector<float> scales(times.size());
    // The comma operator fixes the reading order as time, colour, scale for each key.
    for (size_t k = 0; k < times.size(); ++k)
        times[k] = Float(in), colors[k] = in.Word32(), scales[k] = Float(in);
    if (in.Byte() & 1)
        GrCloudSetScaleRamp(cloud, uint32_t(times.size()), times.data(), scales.data());
    GrCloudSetColorRamp(cloud, uint32_t(times.size()), times.data(), colors.data());
    if (in.Byte() & 1)
        GrCloudSetFlipbook(cloud, in.Byte(), in.Byte(), in.Word16(), in.Word16(), Float(in));
    // Room for two obstacles of four floats each; the count passed below is at most 2, which also
    // fits types and losses.
    float planes[8];
    for (float& p : planes)
        p = Float(in);
    const uint32_t types[2] = {in.Byte() % 5u, in.Byte() % 5u};
    const float losses[2] = {Float(in), Float(in)};
    GrCloudSetObstacles(cloud, in.Byte() % 3, planes, types, losses);
    // Four entries to match the count of 4 given to GrCloudUpdate, though at most three emitters
    // were added.
    const uint32_t enabled[4] = {1, 1, 1, 1};
    for (uint32_t step = 0; step < 6 && in.More(); ++step) {
        const GrVector3 at = Vector(in);
        // The emitter call receives just an index, so the position reaches it through the world
        // transform. Starting from identity keeps one step's translation from adding to the last
        // one's.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
        GrCloudSetEmitterTransform(cloud, in.Byte() % 4);
        GrCloudUpdate(cloud, Float(in), nullptr, 4, enabled);
        // Checked after each update and before the draw, so a breach of the cap is reported ahead
        // of any trouble it causes there.
        if (IGrCloudFromHandle(cloud)->m_particleArray.size() > GR_CLOUD_MAX_PARTICLES)
            FuzzFail("fuzz_grfx", "particles beyond the cap", 0, 0);
        Draw<CloudVertex>(IGrCloudFromHandle(cloud), in.Word32());
    }
    GrCloudStop(cloud);
    HandleClose(cloud);
}

void Lightning(FuzzReader& in) {
    const GrRangeF life = Range(in);
    HGrLightning l = GrLightningCreate(0, &life, Float(in), in.Word16(), Float(in), Float(in), Float(in), Float(in),
                                       in.Byte());
    if (!l)
        return;
    for (uint32_t s = in.Byte() % 4; s; --s) {
        const GrRangeF scatter = Range(in);
        const GrVector3 at = Vector(in);
        GrLightningAddSource(l, in.Byte() % 4, Float(in), &scatter, &at, in.Word32());
    }
    // Up to 39 targets. The index used in the update loop runs from 0 to 39, so it can name a
    // target that was not added.
    for (uint32_t t = in.Byte() % 40; t; --t) {
        const GrRangeF scatter = Range(in);
        const GrVector3 at = Vector(in);
        GrLightningAddTarget(l, in.Byte() % 4, &scatter, &at);
    }
    // The first key sits at time 0 and the second anywhere; the count of 1 or 2 stays within both
    // arrays.
    const float times[2] = {0, Float(in)};
    const uint32_t colors[2] = {in.Word32(), in.Word32()};
    GrLightningSetColorRamp(l, 1 + in.Byte() % 2, times, colors);
    for (uint32_t step = 0; step < 6 && in.More(); ++step) {
        const GrRangeF scatter = Range(in);
        const GrVector3 at = Vector(in);
        GrLightningSetTarget(l, in.Byte() % 40, in.Byte() % 4, &scatter, &at);
        GrLightningUpdate(l, Float(in), in.Word32(), in.Word32());
        Draw<GrLightningVertex>(IGrLightningFromHandle(l), in.Word32());
    }
    HandleClose(l);
}

void Streak(FuzzReader& in) {
    HGrStreak s = GrStreakCreate(0);
    for (uint32_t e = in.Byte() % 4; e; --e)
        GrStreakAddEmitter(s, Float(in), Float(in), Float(in), in.Byte() & 7);
    for (uint32_t step = 0; step < 8 && in.More(); ++step) {
        const GrVector3 top = Vector(in), vt = Vector(in), bottom = Vector(in), vb = Vector(in);
        // Indices 0 to 4 against at most three emitters, so absent ones are addressed as well,
        // here and in the colour call.
        GrStreakUpdateEmitter(s, in.Byte() % 5, Float(in), &top, &vt, &bottom, &vb);
        GrStreakSetColor(s, in.Byte() % 5, in.Word32());
        // Follows the emitter and colour changes and comes before the draw, so the bounds are
        // worked out from this step's state.
        GrStreakUpdateBounds(s);
        Draw<GrStreakVertex>(IGrStreakFromHandle(s), in.Word32());
    }
    HandleClose(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        return true;
    }();
    (void)s_ready;
    if (size > (1u << 14))
        return 0;
    FuzzReader in{data, size};
    // Seeding from the input makes a run repeatable whatever inputs the process handled before. It
    // uses the first four bytes; the fifth picks the effect.
    GrRandSeed(in.Word32());
    switch (in.Byte() % 3) {
    case 0:
        Cloud(in);
        break;
    case 1:
        Lightning(in);
        break;
    default:
        Streak(in);
        break;
    }
    return 0;
}
