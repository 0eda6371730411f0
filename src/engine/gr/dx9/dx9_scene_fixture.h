// Tests of the back end's drawing side: a hidden device on the recording
// back end and a scripted front end that holds geosets, dynasets, textures,
// collages, models and views as plain records the test fills in.
#pragma once

#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/transform/grmatrix.h"

#include <functional>
#include <map>
#include <vector>

// Answers the back end's questions from a scene held in memory, so that a test can draw without
// the real geoset, texture or model code. A test fills the one record behind Dx9Scene(), and the
// accessors of Dx9SceneTable() read it when the back end calls them while a packet is processed.
// The same record collects what the back end did, such as uploads, dirty ids and counters.
// Dx9SceneTest empties it before each test, then MakeDevice must come before the other packets,
// since they go to the context it creates.
struct Dx9FakeGeoset {
    uint32_t fvf = GR_FVF_POSITION;
    std::vector<uint8_t> vertices;
    uint32_t vertexCount = 0;
    std::vector<uint16_t> indices;
};

// Holds no vertex or index data: IGrDynasetFill makes that up from the counts, and hands
// transformed back through its out-parameter.
struct Dx9FakeDynaset {
    uint32_t fvf = GR_FVF_POSITION;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t transformed = 0;
};

// One candidate format by default; a test adds more to see the back end move on from one it cannot
// use.
struct Dx9FakeTexture {
    uint32_t type = 0;
    uint32_t width = 8, height = 8, levels = 1, flags = 0;
    std::vector<uint32_t> formats{0};   // candidates in order
};

// An empty world, matrices or planes list is handed out as a null pointer, which lets a test play
// a model without them.
struct Dx9FakeModel {
    std::vector<GrMatrix> world;          // one per group
    std::vector<float> matrices;          // 16 floats per group
    std::vector<float> planes;            // 4 floats per group
    std::vector<float> texTransforms;     // 4 floats per stage
};

// Most accessors look ids up with [], so asking about an unknown id adds a default record. For a
// texture this means that IGrTextureIsValid answers 1 once another accessor has asked about the
// id.
struct Dx9FakeScene {
    std::map<uint32_t, Dx9FakeGeoset> geosets;
    std::map<uint32_t, Dx9FakeDynaset> dynasets;
    std::map<uint32_t, Dx9FakeTexture> textures;
    std::map<uint32_t, std::vector<uint32_t>> collages;
    Dx9FakeModel model;                   // every model id
    // Each view's view and projection matrices (row-vector form, 16 floats
    // each); a view not here reads as zero.
    std::map<uint32_t, std::vector<float>> views;
    // Calls seen.
    std::vector<std::pair<uint32_t, uint32_t>> dirty;   // (type, id)
    // Sums per counter, not the single values added.
    std::map<uint32_t, uint64_t> counters;
    std::vector<uint32_t> blts;           // texture ids, per level uploaded
    std::vector<uint32_t> releasedBits;
    uint32_t regionBlts = 0;
    // The last region conversion: the levels given, each level's memory.
    std::vector<void*> regionLevels;
    uint32_t dynasetFills = 0;
    // The texture projections asked for: count, indexes, whole flags.
    std::function<void(uint32_t, const uint32_t*, const uint32_t*)> projectionsAsked;
    // Each model's texture projections (row-vector form, 16 floats per
    // coordinate); a model or coordinate not here has none.
    std::map<uint32_t, std::vector<float>> texProjections;
};

// A function rather than a captured object, because the accessors capture nothing and need a way
// to reach the scene.
inline Dx9FakeScene& Dx9Scene() {
    static Dx9FakeScene s_scene;
    return s_scene;
}

// The identity as a 3 x 4 transform.
inline GrMatrix Dx9TestIdentity() {
    GrMatrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1;
    return m;
}

// Starts from a copy of the fake front end's table and replaces the entries that concern the
// scene; the rest keep their behaviour. It is built once, yet assigning a new scene takes effect
// at once, as each entry looks the scene up when called.
inline const GrDdiAccessors* Dx9SceneTable() {
    static const GrDdiAccessors s_table = [] {
        GrDdiAccessors t = *Dx9FakeFrontEndTable();
        // The pointer leads into the scene's own vector, so it holds only until the test changes
        // that collage. The geoset accessors below hand out their data the same way.
        t.IGrCollageGetTextures = [](uint32_t id, uint32_t* count, const uint32_t** ids) {
            const std::vector<uint32_t>& c = Dx9Scene().collages[id];
            *count = uint32_t(c.size());
            *ids = c.data();
        };
        t.IGrDynasetGetFvf = [](uint32_t id) { return Dx9Scene().dynasets[id].fvf; };
        t.IGrDynasetGetIndexCount = [](uint32_t id) { return Dx9Scene().dynasets[id].indexCount; };
        t.IGrDynasetGetVertexCount = [](uint32_t id) { return Dx9Scene().dynasets[id].vertexCount; };
        t.IGrDynasetFill = [](uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                              uint16_t* indices, uint32_t id, uint32_t, const GrMatrix*, uint32_t* transformed,
                              uint32_t) {
            ++Dx9Scene().dynasetFills;
            // The caller's buffer must hold vertexCount vertices of the size that the requested
            // fvf gives, not the dynaset's own.
            std::memset(vertices, 0, size_t(vertexCount) * GrFvfGetVertexSize(fvf));
            // Indices run round the vertices: 5 indices over 3 vertices give 0, 1, 2, 0, 1. With
            // no vertices the divisor becomes 1, which avoids a division by zero and gives all
            // zeros.
            for (uint32_t i = 0; i < indexCount; ++i)
                indices[i] = uint16_t(i % (vertexCount ? vertexCount : 1));
            *transformed = Dx9Scene().dynasets[id].transformed;
        };
        // These two are the engine's own functions, so depths and vertex conversions in the tests
        // are really computed.
        t.IGrFvfComputeDepths = IGrFvfComputeDepths;
        t.IGrFvfConvert = IGrFvfConvert;
        t.IGrGeosetGetIndices = [](uint32_t id, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
            const Dx9FakeGeoset& g = Dx9Scene().geosets[id];
            *count = uint32_t(g.indices.size());
            *indices = g.indices.data();
            *vertexCount = g.vertexCount;
        };
        t.IGrGeosetGetVertices = [](uint32_t id, uint32_t* count, const void** vertices, uint32_t* fvf) {
            const Dx9FakeGeoset& g = Dx9Scene().geosets[id];
            *count = g.vertexCount;
            *vertices = g.vertices.data();
            *fvf = g.fvf;
        };
        t.IGrIdSetDirty = [](uint32_t, uint32_t type, uint32_t id) { Dx9Scene().dirty.push_back({type, id}); };
        t.GrPerfAddCounter = [](uint32_t counter, uint32_t value) { Dx9Scene().counters[counter] += value; };
        t.IGrTextureReleaseBits = [](uint32_t id) -> uint32_t {
            Dx9Scene().releasedBits.push_back(id);
            return 1;
        };
        // Only the id is noted and the destination memory is left unwritten, so tests can count
        // uploads but not check texels.
        t.DdiTextureBlt = [](uint32_t id, void*, uint32_t, uint32_t, uint32_t) { Dx9Scene().blts.push_back(id); };
        // Cube faces go into the same list as plain uploads, one entry per call.
        t.DdiTextureCubeBlt = [](uint32_t id, uint32_t, void*, uint32_t, uint32_t, uint32_t) {
            Dx9Scene().blts.push_back(id);
        };
        t.IGrTextureBltRect = [](uint32_t, void* const* dest, uint32_t, const int32_t*, const uint32_t*,
                                 const uint32_t*, const int32_t*, uint32_t levels) {
            ++Dx9Scene().regionBlts;
            // Copies the pointers, not the memory behind them, so they remain comparable after the
            // caller's array is gone.
            Dx9Scene().regionLevels.assign(dest, dest + levels);
        };
        t.IGrTextureGetDesc = [](uint32_t id, uint32_t* width, uint32_t* height, uint32_t* levels, uint32_t* flags) {
            const Dx9FakeTexture& x = Dx9Scene().textures[id];
            *width = x.width;
            *height = x.height;
            *levels = x.levels;
            *flags = x.flags;
        };
        t.IGrTextureGetFormat = [](uint32_t id, uint32_t candidate, uint32_t* format, uint32_t* bits) -> uint32_t {
            const Dx9FakeTexture& x = Dx9Scene().textures[id];
            // Returning 0 past the last candidate ends the list; format and bits are then left
            // untouched. Every candidate that exists reports 32 bits.
            if (candidate >= x.formats.size())
                return 0;
            *format = x.formats[candidate];
            *bits = 32;
            return 1;
        };
        t.IGrTextureGetType = [](uint32_t id) { return Dx9Scene().textures[id].type; };
        // Uses count() so that the question itself does not add the texture.
        t.IGrTextureIsValid = [](uint32_t id) -> uint32_t { return Dx9Scene().textures.count(id) ? 1 : 0; };
        t.IGrViewGetDepthPlanes = [](uint32_t, uint32_t, uint32_t, const float** planes) {
            *planes = Dx9Scene().model.planes.empty() ? nullptr : Dx9Scene().model.planes.data();
        };
        t.IGrViewGetMatrices = [](uint32_t id, float* view, float* projection, float* eye) {
            const auto found = Dx9Scene().views.find(id);
            // Exactly 32 floats are needed, the view matrix in 0 to 15 and the projection in 16 to
            // 31; a list of another length reads as zero.
            const bool have = found != Dx9Scene().views.end() && found->second.size() == 32;
            for (uint32_t i = 0; i < 16; ++i) {
                view[i] = have ? found->second[i] : 0;
                projection[i] = have ? found->second[16 + i] : 0;
            }
            // The eye sits at the origin for every view.
            eye[0] = eye[1] = eye[2] = 0;
        };
        t.IGrModelGetWorld = [](uint32_t, uint32_t, const GrMatrix** world) {
            *world = Dx9Scene().model.world.empty() ? nullptr : Dx9Scene().model.world.data();
        };
        t.IGrModelGetTexTransforms = [](uint32_t, uint32_t count, const uint32_t*, const float** out) {
            const std::vector<float>& m = Dx9Scene().model.texTransforms;
            // The answer goes by position in the request, not by the indexes asked for. With 8
            // floats stored, the first two slots get pointers and a third gets null.
            for (uint32_t i = 0; i < count; ++i)
                out[i] = 4 * (i + 1) <= m.size() ? &m[4 * i] : nullptr;
        };
        t.IGrModelGetTexProjections = [](uint32_t model, uint32_t count, const uint32_t* indexes,
                                         const uint32_t* whole, const float** out) {
            // The hook runs before the lookup, so it sees requests for models without projections
            // too.
            if (Dx9Scene().projectionsAsked)
                Dx9Scene().projectionsAsked(count, indexes, whole);
            // Nulls go in first because both the early return and a short list leave slots
            // unfilled.
            std::fill_n(out, count, nullptr);
            const auto found = Dx9Scene().texProjections.find(model);
            if (found == Dx9Scene().texProjections.end())
                return;
            // Only whole matrices are handed out: 32 floats serve two coordinates, and 40 floats
            // still only two.
            for (uint32_t i = 0; i < count && 16 * (i + 1) <= found->second.size(); ++i)
                out[i] = &found->second[16 * i];
        };
        // The count comes from world, not from matrices, so a test that fills matrices must give
        // world one entry per group and matrices 16 floats for each.
        t.IGrModelGetTransforms = [](uint32_t, uint32_t, uint32_t* count, const float** matrices) {
            *count = uint32_t(Dx9Scene().model.world.size());
            *matrices = Dx9Scene().model.matrices.empty() ? nullptr : Dx9Scene().model.matrices.data();
        };
        return t;
    }();
    return &s_table;
}

// Context 1 is the one its packet helpers talk to, so a test has a single device at a time.
class Dx9SceneTest : public Dx9Test {
protected:
    // Comes to 0x7ffff, all of the low twenty bits but the top one.
    static constexpr uint32_t EVERY_BIT = 0xfffff & ~0x80000u;

    // The base part starts Direct3D afresh; the scene is then replaced whole, so nothing recorded
    // or filled in by an earlier test remains. What is left is a model of one group.
    void SetUp() override {
        Dx9Test::SetUp();
        Dx9Scene() = Dx9FakeScene{};
        Dx9Scene().model.world = {Dx9TestIdentity()};
        // Read as a plane equation this picks out a point's z, which matches the depths AddGeoset
        // writes.
        Dx9Scene().model.planes = {0, 0, 1, 0};
    }

    // A hidden device of width x height, with the scripted front end.
    Dx9Context* MakeDevice(uint32_t compatFlags = 0, uint32_t width = 64, uint32_t height = 32) {
        // The order matters: creating the context makes no device yet, the first update does.
        // Mode, size and compatibility flags must therefore all be in place before that update.
        DdiCmdCreateContext create{};
        create.accessors.Set(Dx9SceneTable());
        EXPECT_EQ(Dx9Packets().Add(create).Send(1), DDI_RESULT_OK);
        Dx9FakeFrontEndSetMode(1);
        Dx9FakeFrontEndSetMetric(10, width);
        Dx9FakeFrontEndSetMetric(11, height);
        Dx9Context* context = Dx9ContextGet(1);
        // Added to the flags the context already has, so a test can turn flags on here but not
        // off.
        context->desc.compatFlags |= compatFlags;
        EXPECT_EQ(Update(EVERY_BIT), DDI_RESULT_OK);
        return context;
    }
    static uint32_t Update(uint32_t flags) {
        DdiCmdApplySettings update{};
        update.changeMask = flags;
        return Dx9Packets().Add(update).Send(1);
    }
    // Returns the result of processing the packet, as Update and Release do.
    static uint32_t Present() { return Dx9Packets().Add(DdiCmdPresent{}).Send(1); }
    static uint32_t Release(uint32_t type, uint32_t id) {
        DdiCmdRelease release{};
        release.idType = type;
        release.id = id;
        return Dx9Packets().Add(release).Send(1);
    }

    // A geoset of count positions (x = i, z = depth[i]) and these indices.
    static void AddGeoset(uint32_t id, const std::vector<float>& depths, const std::vector<uint16_t>& indices,
                          uint32_t fvf = GR_FVF_POSITION) {
        Dx9FakeGeoset g;
        g.fvf = fvf;
        g.vertexCount = uint32_t(depths.size());
        const uint32_t size = GrFvfGetVertexSize(fvf);
        // Everything but x and z stays zero, including any further elements of the format.
        g.vertices.assign(size_t(size) * depths.size(), 0);
        for (size_t i = 0; i < depths.size(); ++i) {
            const float x = float(i);
            std::memcpy(&g.vertices[i * size], &x, 4);
            // Byte 8 is z only if the vertex starts with a position of three floats, so the fvf
            // passed in must have one.
            std::memcpy(&g.vertices[i * size + 8], &depths[i], 4);
        }
        g.indices = indices;
        Dx9Scene().geosets[id] = g;
    }
    // Gives back the record unsent, so a test can change further fields before adding it to a
    // packet run. It names view 1, whose matrices read as zero unless the test fills them in.
    static DdiDrawItem Draw(uint32_t geometryId, uint32_t materialFlags = 0) {
        DdiDrawItem draw{};
        draw.header = {uint32_t(sizeof draw), DDI_CMD_DRAW_STATIC};
        draw.modelId = 1;
        draw.geometryId = geometryId;
        draw.viewId = 1;
        draw.materialFlags = materialFlags;
        return draw;
    }

    // Take a mark before the step under test and pass it to Calls as from, so that device creation
    // and earlier draws stay out of the comparison.
    static size_t Mark() { return SysD3d9GetLog().size(); }
    static std::vector<std::string> Calls(std::initializer_list<uint32_t> calls, size_t from) {
        return SysD3d9LogLines(std::vector<uint32_t>(calls), from);
    }
};
