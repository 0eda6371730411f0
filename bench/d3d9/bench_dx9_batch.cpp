// The Direct3D 9 back end's draw-batch executor and its triangle sort.
//
// batch_exec: one draw batch of 1,000 static draws (one material, one
// collage, 64 geosets in turn) run by the executor on the stand-in's "null"
// back end, against the same 1,000 draws issued straight through the
// stand-in: texture, vertex format, stream, indices, the transform
// constants and the draw, per draw. Items are draws.
// tri_sort: 20,000 triangles of random depths ordered back to front by the
// sum of their vertices' depths, against std::sort over the same keys with
// the same tie rule. Items are triangles.
#include "engine/gr/device/ddi.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/dx9/dx9batch.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9fvf.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/transform/grmatrix.h"
#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/d3d9_config.h"
#include "sys/d3d9/d3d9_testing.h"
#include "sys/ddraw/ddraw.h"
#include "sys/dl/dl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t DRAWS = 1000;
constexpr uint32_t GEOSETS = 64;
// Position is three floats and one texture-coordinate set is two, so a vertex takes 12 + 8 = 20
// bytes. VERTEX_BYTES must change together with this format.
constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr uint32_t VERTEX_BYTES = 20;

// Holds what the callbacks in Table hand out. Those lambdas capture nothing, so that they convert
// to plain function pointers, and can reach this data only through TheScene. They return pointers
// into the vectors, so vertices and indices must not be resized while a batch runs.
struct Scene {
    std::vector<uint8_t> vertices;   // one quad, shared by every geoset
    std::vector<uint16_t> indices{0, 1, 2, 1, 3, 2};
    uint32_t collage[1] = {1};
    GrMatrix world[1];
    float matrices[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float planes[4] = {0, 0, 1, 0};
    std::vector<uint8_t> batch;
};

Scene& TheScene() {
    static Scene s_scene;
    return s_scene;
}

// The front end the batch reads: every geoset the same quad, every texture
// a 16 x 16 ARGB one, the identity everywhere.
GrDdiAccessors Table() {
    // Value-initialised, so an accessor not assigned below stays null. Code that comes to need
    // another accessor needs an entry here first.
    GrDdiAccessors t{};
    t.IGrCollageGetTextures = [](uint32_t, uint32_t* count, const uint32_t** ids) {
        *count = 1;
        *ids = TheScene().collage;
    };
    // Metrics 10 and 11 both answer 64, the back buffer size the peer also uses. For other metrics
    // the result is 0 and the output is left untouched.
    t.IGrDeviceGetMetric = [](uint32_t, uint32_t metric, uint32_t* value) -> uint32_t {
        if (metric != 10 && metric != 11)
            return 0;
        *value = 64;
        return 1;
    };
    t.IGrDeviceGetMode = [](uint32_t, uint32_t* mode) -> uint32_t {
        *mode = 1;
        return 1;
    };
    t.IGrDeviceSetModeMetric = [](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {};
    t.IGrDeviceSetMode = [](uint32_t, uint32_t, uint32_t) {};
    t.IGrFvfConvert = IGrFvfConvert;
    t.IGrFvfComputeDepths = IGrFvfComputeDepths;
    t.IGrGeosetGetIndices = [](uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
        *count = 6;
        *indices = TheScene().indices.data();
        *vertexCount = 4;
    };
    t.IGrGeosetGetVertices = [](uint32_t, uint32_t* count, const void** vertices, uint32_t* fvf) {
        *count = 4;
        *vertices = TheScene().vertices.data();
        *fvf = FVF;
    };
    t.IGrIdSetDirty = [](uint32_t, uint32_t, uint32_t) {};
    t.GrPerfAddCounter = [](uint32_t, uint32_t) {};
    t.DdiTextureBlt = [](uint32_t, void*, uint32_t, uint32_t, uint32_t) {};
    t.IGrTextureGetDesc = [](uint32_t, uint32_t* width, uint32_t* height, uint32_t* levels, uint32_t* flags) {
        *width = *height = 16;
        *levels = 1;
        *flags = 0;
    };
    // Only candidate 0 is accepted, though both outputs are written either way, so a caller has to
    // go by the return value.
    t.IGrTextureGetFormat = [](uint32_t, uint32_t candidate, uint32_t* format, uint32_t* bits) -> uint32_t {
        *format = 0;
        *bits = 32;
        return candidate == 0;
    };
    t.IGrTextureGetType = [](uint32_t) -> uint32_t { return 0; };
    t.IGrTextureIsValid = [](uint32_t) -> uint32_t { return 1; };
    // Each matrix is 16 floats, hence the 64 bytes. View and projection are both the identity, and
    // the eye sits at the origin.
    t.IGrViewGetMatrices = [](uint32_t, float* view, float* projection, float* eye) {
        std::memcpy(view, TheScene().matrices, 64);
        std::memcpy(projection, TheScene().matrices, 64);
        eye[0] = eye[1] = eye[2] = 0;
    };
    t.IGrViewGetDepthPlanes = [](uint32_t, uint32_t, uint32_t, const float** planes) { *planes = TheScene().planes; };
    t.IGrModelGetWorld = [](uint32_t, uint32_t, const GrMatrix** world) { *world = TheScene().world; };
    t.IGrModelGetTransforms = [](uint32_t, uint32_t, uint32_t* count, const float** matrices) {
        *count = 1;
        *matrices = TheScene().matrices;
    };
    return t;
}

// A one-pass material on stage 0, whose vertex shader takes the
// world-view-projection at register 0.
uint32_t ApplyPass(Dx9Context*, uint32_t, uint32_t, Dx9PassInfo* out) {
    *out = {};
    out->samplerCount = 1;
    out->samplerLayers[0] = 0;
    out->lastPass = 1;
    return 1;
}
uint32_t BindVertexShader(Dx9Context* context, const Dx9VertexShaderRequest& request, uint32_t* registerMap) {
    // The hook sets the vertex format itself from the request, the counterpart of the SetFVF call
    // in the peer's loop.
    Dx9FvfSet(context, request.fvf);
    // The low half holds register 0 and the high half holds 4, giving 0x40000. The peer likewise
    // writes four registers starting at 0.
    registerMap[5] = 0 | 4u << 16;
    return 1;
}
const Dx9ShaderHooks HOOKS = {ApplyPass, BindVertexShader, nullptr};

// Sets up process-wide state once. Both batch cases call it before they touch Direct3D, so they
// run under the same settings and back end whichever is run first or alone.
void Configure() {
    static bool s_configured;
    if (s_configured)
        return;
    s_configured = true;
    SysD3d9Config config;
    SysD3d9DefaultConfig(&config);
    config.strict = false;
    config.lockPadding = 0;
    config.poisonDiscard = false;
    SysD3d9TestingStart(&config);
    SysD3d9UseBackend("null");
    SysDdrawRegisterLibrary();
    SysDlSetPresent("ddraw.dll", true);
}

// The device context and the batch, made for one run and destroyed after
// it.
void Start() {
    Configure();
    Scene& s = TheScene();
    // The benchmark library may call a case several times while it settles on an iteration count,
    // and TheScene outlives each call. Without the clear, a second Start would append its commands
    // behind the old ones.
    s.batch.clear();
    // Four vertices of 20 bytes make 80, exactly the size of the 4 x 5 float table copied over
    // them.
    s.vertices.assign(4 * VERTEX_BYTES, 0);
    const float corners[4][5] = {{0, 0, 0.5f, 0, 0}, {1, 0, 0.5f, 1, 0}, {0, 1, 0.5f, 0, 1}, {1, 1, 0.5f, 1, 1}};
    std::memcpy(s.vertices.data(), corners, sizeof corners);
    // Zeroed first, then only the three diagonal elements are set, which leaves no rotation and no
    // translation.
    s.world[0] = {};
    s.world[0].m[0][0] = s.world[0].m[1][1] = s.world[0].m[2][2] = 1;

    // Static, so the pointer given to the context stays valid after Start returns.
    static const GrDdiAccessors s_table = Table();
    DdiCmdCreateContext create{};
    create.header = {uint32_t(sizeof create), DDI_CMD_CREATE_CONTEXT};
    create.accessors.Set(&s_table);
    Dx9DdiProcess(1, sizeof create, &create);
    DdiCmdApplySettings update{};
    update.header = {uint32_t(sizeof update), DDI_CMD_APPLY_SETTINGS};
    // The mask comes to 0x7ffff: bits 0 to 18 are set and bit 19 is left out.
    update.changeMask = 0xfffff & ~0x80000u;
    Dx9DdiProcess(1, sizeof update, &update);
    Dx9BatchSetShaderHooks(&HOOKS);

    // Appends a command's raw bytes to the batch. The offset is taken before the resize and data()
    // is read after it, because growing the vector may move its storage. The commands are copied,
    // so the local structs can be reused or go out of scope.
    auto put = [&](const void* p, size_t n) {
        const size_t at = s.batch.size();
        s.batch.resize(at + n);
        std::memcpy(s.batch.data() + at, p, n);
    };
    DdiCmdDrawBatch header{};
    header.header = {uint32_t(sizeof header), DDI_CMD_DRAW_BATCH};
    put(&header, sizeof header);
    DdiCmdSelectShader shader{};
    shader.header = {uint32_t(sizeof shader), DDI_CMD_SELECT_SHADER};
    shader.shaderId = 1;
    put(&shader, sizeof shader);
    DdiCmdSelectCollage collage{};
    collage.header = {uint32_t(sizeof collage), DDI_CMD_SELECT_COLLAGE};
    collage.collageId = 1;
    put(&collage, sizeof collage);
    // Geometry ids run from 1 to 64 and then start over: draw 0 uses 1, draw 63 uses 64, draw 64
    // uses 1 again and draw 999 uses 40. Neighbouring draws therefore never share a geoset, while
    // the shader and collage selected above stay in force for all of them.
    for (uint32_t i = 0; i < DRAWS; ++i) {
        DdiDrawItem draw{};
        draw.header = {uint32_t(sizeof draw), DDI_CMD_DRAW_STATIC};
        draw.modelId = 1;
        draw.geometryId = 1 + i % GEOSETS;
        draw.viewId = 1;
        draw.argb = 0xFFFFFFFF;
        put(&draw, sizeof draw);
    }
    // The batch command was copied in before its draws existed, so the total length is patched in
    // here, at byte 12, once everything is appended. A command added later has to go in before
    // this point.
    const uint32_t bytes = uint32_t(s.batch.size());
    std::memcpy(s.batch.data() + 12, &bytes, 4);
    // Geosets upload and textures are made at their first draw: what is
    // measured is the batches after it.
    Dx9DdiProcess(1, bytes, s.batch.data());
}

// Undoes Start, so that each call of the case begins with a new context. The hooks are taken out
// before the context is destroyed.
void Stop() {
    Dx9BatchSetShaderHooks(nullptr);
    DdiCmdDestroyContext destroy{};
    destroy.header = {uint32_t(sizeof destroy), DDI_CMD_DESTROY_CONTEXT};
    Dx9DdiProcess(1, sizeof destroy, &destroy);
}

// Building the batch, the first upload and the teardown all lie outside the timed loop. Every
// iteration replays the same bytes, and one iteration counts as 1,000 items.
void BatchOurs(benchmark::State& state) {
    Start();
    Scene& s = TheScene();
    for (auto _ : state) {
        const uint32_t result = Dx9DdiProcess(1, uint32_t(s.batch.size()), s.batch.data());
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * DRAWS);
    Stop();
}

void BatchPeer(benchmark::State& state) {
    Configure();
    SysD3d9* d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
    SysD3d9PresentParameters p{};
    p.BackBufferWidth = p.BackBufferHeight = 64;
    p.BackBufferFormat = SYS_D3DFMT_X8R8G8B8;
    p.SwapEffect = SYS_D3DSWAPEFFECT_DISCARD;
    p.Windowed = true;
    p.EnableAutoDepthStencil = true;
    p.AutoDepthStencilFormat = SYS_D3DFMT_D24S8;
    SysD3d9Device* device = nullptr;
    d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
    // The same buffers the allocator would share: every quad in one vertex
    // and one index buffer.
    SysD3d9VertexBuffer* vb = nullptr;
    SysD3d9IndexBuffer* ib = nullptr;
    // 64 quads of 4 vertices at 20 bytes take 5,120 bytes. The index buffer below takes 64 x 12 =
    // 768, six 16-bit indices for each quad.
    device->CreateVertexBuffer(GEOSETS * 4 * VERTEX_BYTES, SYS_D3DUSAGE_WRITEONLY, 0, SYS_D3DPOOL_DEFAULT, &vb,
                               nullptr);
    device->CreateIndexBuffer(GEOSETS * 12, SYS_D3DUSAGE_WRITEONLY, SYS_D3DFMT_INDEX16, SYS_D3DPOOL_DEFAULT, &ib,
                              nullptr);
    SysD3d9Texture* texture = nullptr;
    device->CreateTexture(16, 16, 1, 0, SYS_D3DFMT_A8R8G8B8, SYS_D3DPOOL_MANAGED, &texture, nullptr);
    const uint32_t fvf = Dx9FvfFromGr(FVF);
    float wvp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->BeginScene();
    for (auto _ : state) {
        // All state is set again for each draw, even where it has not changed, which is the
        // unfiltered cost that the executor is compared with.
        for (uint32_t i = 0; i < DRAWS; ++i) {
            const uint32_t g = i % GEOSETS;
            device->SetTexture(0, texture);
            device->SetFVF(fvf);
            device->SetStreamSource(0, vb, 0, VERTEX_BYTES);
            device->SetIndices(ib);
            wvp[15] = 1.0f + float(i & 1);   // a constant that changes, as a world matrix would
            device->SetVertexShaderConstantF(0, wvp, 4);
            // The base vertex picks the quad, so indices stay within 0 to 3. For g = 63 the base
            // vertex is 252 and the first index 378; six indices end at 384, the buffer's full
            // length.
            device->DrawIndexedPrimitive(SYS_D3DPT_TRIANGLELIST, int32_t(4 * g), 0, 4, 6 * g, 2);
        }
        // The bindings are dropped at the end of each batch, inside the timing, so the next
        // iteration starts from an unbound device and no buffer or texture is still bound when it
        // is released below.
        device->SetTexture(0, nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
    }
    device->EndScene();
    state.SetItemsProcessed(int64_t(state.iterations()) * DRAWS);
    // Resources are released before the device that made them, and the device before the Direct3D
    // object.
    texture->Release();
    ib->Release();
    vb->Release();
    device->Release();
    d3d->Release();
}

// ---------------------------------------------------------------------------

constexpr uint32_t TRIANGLES = 20000;

struct SortInput {
    std::vector<float> depths;
    std::vector<uint16_t> indices;
};

// Built on the first call, which both cases make before their timed loop. The fixed seed and the
// shared static give both sorts the same triangles.
const SortInput& Input() {
    static const SortInput s_input = [] {
        SortInput in;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> depth(-100, 100);
        in.depths.resize(60000);
        for (float& d : in.depths)
            d = depth(random);
        // The largest index, 59999, fits in 16 bits and is the last element of depths, so every
        // index is a valid subscript. Raising the vertex count past 65536 would make the cast
        // below wrap. Vertices may repeat, even within one triangle.
        std::uniform_int_distribution<uint32_t> vertex(0, 59999);
        in.indices.resize(3 * TRIANGLES);
        for (uint16_t& i : in.indices)
            i = uint16_t(vertex(random));
        return in;
    }();
    return s_input;
}

void SortOurs(benchmark::State& state) {
    const SortInput& in = Input();
    std::vector<uint16_t> indices;
    for (auto _ : state) {
        // The sort works in place, so each iteration needs the unsorted order back; otherwise all
        // but the first would sort sorted data. The peer makes the same copy, so its cost falls on
        // both sides.
        indices = in.indices;
        Dx9BufferSortTriangles(indices.data(), uint32_t(indices.size()), in.depths.data(),
                               uint32_t(in.depths.size()), DX9_SORT_SUM);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * TRIANGLES);
}

void SortPeer(benchmark::State& state) {
    const SortInput& in = Input();
    struct Tri {
        float key;
        uint16_t v[3];
    };
    std::vector<uint16_t> indices;
    std::vector<Tri> tris(TRIANGLES);
    for (auto _ : state) {
        indices = in.indices;
        for (uint32_t t = 0; t < TRIANGLES; ++t) {
            const uint16_t* tri = &indices[3 * size_t(t)];
            // The three indices are copied beside the key, so the write-back can overwrite the
            // index list. Depths of 10, -4 and 3 give the key 9, which sorts ahead of a triangle
            // with 7.5.
            tris[t] = {in.depths[tri[0]] + in.depths[tri[1]] + in.depths[tri[2]], {tri[0], tri[1], tri[2]}};
        }
        // Larger sums come first. Equal sums fall back to the vertex indices in order, so (1, 5,
        // 9) precedes (1, 6, 2). Only identical triangles compare equal, so the result is fully
        // determined although std::sort is not stable. The depths are finite, so no NaN key can
        // break the ordering.
        std::sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) {
            if (a.key != b.key)
                return a.key > b.key;
            return std::lexicographical_compare(a.v, a.v + 3, b.v, b.v + 3);
        });
        // Six bytes are the three 16-bit indices of one triangle. The write-back is timed, since
        // the other side also ends with a sorted index list.
        for (uint32_t t = 0; t < TRIANGLES; ++t)
            std::memcpy(&indices[3 * size_t(t)], tris[t].v, 6);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * TRIANGLES);
}

}  // namespace

BENCHMARK(BatchOurs)->Name("batch_exec/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BatchPeer)->Name("batch_exec/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(SortOurs)->Name("tri_sort/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(SortPeer)->Name("tri_sort/peer")->Unit(benchmark::kMicrosecond);
