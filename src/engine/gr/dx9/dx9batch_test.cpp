/*
 * Sends draw batches to the executor with a stub shader subsystem installed, then checks the log
 * of device calls, the scene's counters and the requests the stub recorded. A Batch builder lays
 * out the packets, the fixture fills the scene with textures and collages, and the stub describes
 * passes and register maps as each test has set them. Tests take a mark in the call log before
 * sending, so that only calls after it are compared. The global stub is reset in SetUp, so its
 * settings have to be made inside a test and before the batch is sent. The last group adds clip
 * planes and a view whose matrices can be worked by hand.
 */
#include "engine/gr/dx9/dx9_scene_fixture.h"
#include "engine/gr/dx9/dx9batch.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9fvf.h"
#include "engine/gr/dx9/dx9texture.h"
#include "engine/gr/device/grperf.h"

#include <cstring>
#include <limits>
#include <set>

namespace {

// A shader subsystem for the executor's tests: material id n has
// s_passCount[n] passes (1 when not set), one sampler on collage layer 0,
// and a vertex shader that uses every named constant at register 4 x id.
struct ShaderStub {
    std::map<uint32_t, uint32_t> passes;
    std::map<uint32_t, uint32_t> passFlags;   // by pass
    // Materials whose pass selection returns 0, as for a shader that cannot be selected.
    std::set<uint32_t> refused;
    // Filled at each bind, even one that then reports no vertex shader. The order of entries is
    // the order in which the executor reached its draws, which the ordering tests rely on.
    std::vector<Dx9VertexShaderRequest> requests;
    std::vector<std::pair<uint32_t, uint32_t>> applied;   // (material, pass)
    std::vector<uint32_t> pixelConstants;   // (id, register) pairs every pass lists
    uint32_t transformWords[DX9_BATCH_MAX_STAGES] = {};
    std::vector<uint32_t> texCoordWords;
    bool noVertexShader = false;
    uint32_t unbinds = 0;
};
// Global because the hooks are plain function pointers with no argument to carry a test's own
// object.
ShaderStub s_stub;

// Matrices at 0 to 23, the ambient and directional lights at 24 to 40,
// camera to haze at 41 to 46: all shadowed; the bones at 53 and the rest
// from 60 on.
uint32_t StubRegister(uint32_t id) {
    // Each of the six matrices takes four registers, so id 5 lies at 20 to 23 and the next free
    // register is 24.
    if (id <= 5)
        return 4 * id;
    if (id <= 22)
        return 24 + (id - 6);
    if (id >= 47 && id <= 52)
        return 41 + (id - 47);
    if (id == 53)
        return 53;
    // The lowest id that gets here is 23, which gives register 83. That keeps these constants
    // clear of the bone palette, which starts at 53 and grows upwards.
    return 60 + id;
}

// Describes a pass from the stub's settings. The call is recorded before the refusal check, so a
// refused material still leaves its entry.
uint32_t StubApplyPass(Dx9Context*, uint32_t shaderId, uint32_t pass, Dx9PassInfo* out) {
    s_stub.applied.push_back({shaderId, pass});
    if (s_stub.refused.count(shaderId))
        return 0;
    const uint32_t count = s_stub.passes.count(shaderId) ? s_stub.passes[shaderId] : 1;
    *out = {};
    out->samplerCount = 1;
    out->samplerLayers[0] = 0;
    out->passFlags = s_stub.passFlags.count(pass) ? s_stub.passFlags[pass] : 0;
    // With two passes, pass 0 gives 0 and pass 1 gives 1; the executor learns from this where a
    // material ends.
    out->lastPass = pass + 1 == count;
    // Points into the stub's own vector, so a test must not change that vector while a batch is
    // running.
    out->pixelConstants = s_stub.pixelConstants.data();
    out->pixelConstantCount = uint32_t(s_stub.pixelConstants.size() / 2);
    std::copy_n(s_stub.transformWords, DX9_BATCH_MAX_STAGES, out->transformWords);
    out->texCoordCount = uint32_t(s_stub.texCoordWords.size());
    // The pass has room for eight words and the copy does not check, so a test may list at most
    // eight coordinates.
    std::copy(s_stub.texCoordWords.begin(), s_stub.texCoordWords.end(), out->texCoordWords);
    return 1;
}

// Sets the vertex format itself, since the hook has to bind both format and shader. The map is
// filled even when the stub then returns 0.
uint32_t StubBindVertexShader(Dx9Context* context, const Dx9VertexShaderRequest& request, uint32_t* registerMap) {
    s_stub.requests.push_back(request);
    Dx9FvfSet(context, request.fvf);
    // The register goes in the low half and the count in the high half. Matrix 2 becomes
    // 0x00040008 (register 8, four registers) and the colour, id 48, becomes 0x0001002A (register
    // 42, one).
    for (uint32_t id = 0; id < DX9_NAMED_CONSTANTS; ++id)
        registerMap[id] = StubRegister(id) | (id <= 5 ? 4u : 1u) << 16;
    return s_stub.noVertexShader ? 0 : 1;
}

void StubUnbind(Dx9Context*) { ++s_stub.unbinds; }

const Dx9ShaderHooks STUB_HOOKS = {StubApplyPass, StubBindVertexShader, StubUnbind};

// A batch as the front end builds it.
class Batch {
public:
    // The header goes in first because the sub-packets must follow it. Its total length stays zero
    // until the batch is sent.
    explicit Batch(uint32_t ambient = 0) {
        DdiCmdDrawBatch header{};
        header.header = {uint32_t(sizeof header), DDI_CMD_DRAW_BATCH};
        header.ambient = ambient;
        Put(header);
    }
    Batch& Shader(uint32_t id, uint32_t flags = 0) {
        DdiCmdSelectShader s{};
        s.header = {uint32_t(sizeof s), DDI_CMD_SELECT_SHADER};
        s.shaderId = id;
        s.shaderFlags = flags;
        return Put(s);
    }
    Batch& Collage(uint32_t id, float nearest = 1) {
        DdiCmdSelectCollage s{};
        s.header = {uint32_t(sizeof s), DDI_CMD_SELECT_COLLAGE};
        s.collageId = id;
        s.nearest = nearest;
        return Put(s);
    }
    // The model of the draws that follow (1 until set).
    Batch& Model(uint32_t id) {
        m_model = id;
        return *this;
    }
    // Appends a static draw in view 1, the view the clip tests define. Draws with the same order
    // value form one sort group. The constants travel as an address with a separate count, so the
    // caller's array must outlive the send.
    Batch& Draw(uint32_t geoset, uint32_t order = 0, uint32_t materialFlags = 0, uint32_t lightMask = 0,
                uint32_t argb = 0xFFFFFFFF, const void* constants = nullptr, uint32_t constantCount = 0) {
        DdiDrawItem d{};
        d.header = {uint32_t(sizeof d), DDI_CMD_DRAW_STATIC};
        d.modelId = m_model;
        d.geometryId = geoset;
        d.viewId = 1;
        d.materialFlags = materialFlags;
        d.argb = argb;
        d.order = order;
        d.lightMask = lightMask;
        d.constants.Set(constants);
        d.constantCount = constantCount;
        return Put(d);
    }
    uint32_t Send() {
        const uint32_t bytes = uint32_t(m_bytes.size());
        // The word at byte 12 is the length of the whole batch, header included. It is known only
        // once the last sub-packet is in, so it is written here and not in the constructor.
        std::memcpy(m_bytes.data() + 12, &bytes, 4);
        return Dx9DdiProcess(1, bytes, m_bytes.data());
    }
    // The handler's own result (the entry reports 2 and 3 as 0).
    uint32_t Run() {
        // Goes straight to the handler, so the caller has to have made device 1 first.
        const uint32_t bytes = uint32_t(m_bytes.size());
        std::memcpy(m_bytes.data() + 12, &bytes, 4);
        return Dx9CmdDrawBatch(1, Dx9ContextGet(1), m_bytes.data(), bytes);
    }

private:
    template <class P>
    Batch& Put(const P& packet) {
        // The old size is taken before the resize because it is where the new packet starts. The
        // bytes are copied with memcpy since the buffer promises no alignment for the packet
        // types.
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof packet);
        std::memcpy(m_bytes.data() + at, &packet, sizeof packet);
        return *this;
    }
    std::vector<uint8_t> m_bytes;
    uint32_t m_model = 1;
};

// Installs the stub around each test. The base fixture is set up first because the scene is filled
// afterwards, and it is torn down last, once the stub hooks are gone.
class BatchTest : public Dx9SceneTest {
protected:
    void SetUp() override {
        Dx9SceneTest::SetUp();
        // Drops the pass counts, refusals and recorded requests of the previous test, which would
        // otherwise show up in this one's comparisons.
        s_stub = ShaderStub{};
        Dx9BatchSetShaderHooks(&STUB_HOOKS);
        for (uint32_t id = 1; id <= 4; ++id) {
            Dx9FakeTexture t;
            Dx9Scene().textures[id] = t;
        }
        // Each collage holds a single texture, at layer 0, the one layer the stub's sampler asks
        // for.
        Dx9Scene().collages[1] = {1};
        Dx9Scene().collages[2] = {2};
    }
    void TearDown() override {
        // Null puts the shader subsystem's own entries back, so no later fixture runs on the stub
        // by accident.
        Dx9BatchSetShaderHooks(nullptr);
        Dx9SceneTest::TearDown();
    }
    // Geoset id with one triangle in the vertex format fvf.
    static void Triangle(uint32_t id, uint32_t fvf = GR_FVF_POSITION) { AddGeoset(id, {0, 0, 0}, {0, 1, 2}, fvf); }
    // The vertex formats of the vertex shaders bound, in order.
    static std::vector<uint32_t> FormatsDrawn() {
        std::vector<uint32_t> fvfs;
        for (const auto& r : s_stub.requests)
            fvfs.push_back(r.fvf);
        return fvfs;
    }
    static std::vector<uint32_t> PassesDrawn() {
        std::vector<uint32_t> passes;
        for (const auto& r : s_stub.requests)
            passes.push_back(r.pass);
        return passes;
    }
    // The four floats a constant call logged for a register, or empty.
    static std::vector<float> LastConstant(uint32_t reg, size_t from) {
        std::vector<float> last;
        const auto& log = SysD3d9GetLog();
        for (size_t i = from; i < log.size(); ++i) {
            const SysD3d9Call& call = log[i];
            if (call.call != SYS_D3D9_CALL_SetVertexShaderConstantF)
                continue;
            const uint32_t first = uint32_t(call.args[0]), count = uint32_t(call.args[1]);
            // One call may cover several registers. If four are sent from register 12, register 14
            // is found at float 8 of the data.
            if (reg < first || reg >= first + count)
                continue;
            last.resize(4);
            std::memcpy(last.data(), &call.data[4 * (reg - first)], 16);
        }
        return last;
    }
};

// The first three formats to arrive, A, B and C, are each gathered into a run: A A B B C. D and E
// come too late for that and stay as they arrived, D E D, so the two Ds are not joined. The second
// group is ordered afresh and gives C A, without merging into the first.
TEST_F(BatchTest, TheFirstThreeFormatsOfAGroupRunTogetherAndTheRestInArrivalOrder) {
    const uint32_t formats[5] = {GR_FVF_POSITION, GR_FVF_POSITION | GR_FVF_NORMAL, GR_FVF_POSITION | GR_FVF_DIFFUSE,
                                 GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), GR_FVF_POSITION | GR_FVF_TEXCOORDS(2)};
    MakeDevice();
    for (uint32_t i = 0; i < 5; ++i)
        Triangle(10 + i, formats[i]);
    // Arrival: A B C D E A D B, then a new group: C A.
    Batch batch;
    batch.Shader(1).Collage(1);
    for (uint32_t g : {10, 11, 12, 13, 14, 10, 13, 11})
        batch.Draw(g, 0);
    batch.Draw(12, 1).Draw(10, 1);
    EXPECT_EQ(batch.Send(), DDI_RESULT_OK);
    auto f = [&](uint32_t i) { return Dx9FvfFromGr(formats[i]); };
    EXPECT_EQ(FormatsDrawn(), (std::vector<uint32_t>{f(0), f(0), f(1), f(1), f(2), f(3), f(4), f(3), f(2), f(0)}));
    EXPECT_EQ(Dx9Scene().counters[GR_COUNTER_DRAW_CALLS], 10u);
}

// Material 7 has two passes and three draws, so all three run in pass 0 before any runs in pass 1.
// Material 8 is not in the pass table and has one. That makes 3 x 2 + 1 = 7 draw calls, 1 + 1
// materials and 2 + 1 passes.
TEST_F(BatchTest, ATwoPassShaderDrawsItsRunPassByPassTheSecondWithDepthEqual) {
    MakeDevice();
    for (uint32_t g = 1; g <= 3; ++g)
        Triangle(g);
    Triangle(4);
    s_stub.passes[7] = 2;
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(7).Collage(1).Draw(1).Draw(2).Draw(3).Shader(8).Draw(4).Send(), DDI_RESULT_OK);
    EXPECT_EQ(PassesDrawn(), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 0}));
    EXPECT_EQ(Calls({SYS_D3D9_CALL_SetRenderState}, mark).size() > 0, true);
    std::vector<std::string> zfunc;
    // Render state 23 is the depth function, with 3 for EQUAL and 4 for LESSEQUAL. Pass 0 logs no
    // change, since LESSEQUAL is what the cache already holds at that point.
    for (const std::string& line : Calls({SYS_D3D9_CALL_SetRenderState}, mark))
        if (line.rfind("SetRenderState(23,", 0) == 0)
            zfunc.push_back(line);
    EXPECT_EQ(zfunc, (std::vector<std::string>{"SetRenderState(23, 3)", "SetRenderState(23, 4)"}))
        << "EQUAL for pass 1, back to LESSEQUAL for the next material";
    EXPECT_EQ(Dx9Scene().counters[GR_COUNTER_MATERIALS], 2u);
    EXPECT_EQ(Dx9Scene().counters[GR_COUNTER_MATERIAL_PASSES], 3u);
    EXPECT_EQ(Dx9Scene().counters[GR_COUNTER_DRAW_CALLS], 7u);
}

// A refused material is no error for the front end: the batch still returns OK. The stream, the
// indices and the shaders are unbound at the end even though nothing was drawn.
TEST_F(BatchTest, AShaderThatCannotBeSelectedDrawsNothingAndTheBindingsAreCleared) {
    Dx9Context* context = MakeDevice();
    Triangle(1);
    Triangle(2);
    s_stub.refused.insert(9);
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(9).Collage(1).Draw(1).Draw(2).Send(), DDI_RESULT_OK);
    EXPECT_EQ(Calls({SYS_D3D9_CALL_DrawIndexedPrimitive, SYS_D3D9_CALL_DrawPrimitive}, mark).size(), 0u);
    EXPECT_EQ(Calls({SYS_D3D9_CALL_SetStreamSource, SYS_D3D9_CALL_SetIndices}, mark),
              (std::vector<std::string>{"SetStreamSource(0, null, 0, 0)", "SetIndices(null)"}));
    EXPECT_EQ(s_stub.unbinds, 1u);
    EXPECT_EQ(context->drawInBatch, 0u);

    // Without a shader subsystem nothing can be drawn either.
    Dx9BatchSetShaderHooks(nullptr);
    const size_t none = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
    EXPECT_EQ(Calls({SYS_D3D9_CALL_DrawIndexedPrimitive}, none).size(), 0u);
}

// Run is used because Send would report the refusal as 0. The one logged call is the failing draw
// itself; the second draw is never tried. The error stays recorded in the context, so the
// following batch is refused as well.
TEST_F(BatchTest, ADriverErrorOnTheFirstDrawStopsTheBatch) {
    Dx9Context* context = MakeDevice();
    Triangle(1);
    Triangle(2);
    SysD3d9AddFault(SYS_D3D9_CALL_DrawIndexedPrimitive, SYS_D3DERR_DRIVERINTERNALERROR);
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Draw(2).Run(), DDI_RESULT_REFUSED);
    EXPECT_EQ(Calls({SYS_D3D9_CALL_DrawIndexedPrimitive}, mark).size(), 1u);
    EXPECT_EQ(context->driverError, 1u);
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Run(), DDI_RESULT_REFUSED) << "a batch after it draws nothing";
}

// Geoset 1 has six indices and so draws two triangles over four vertices. Geoset 2 has no indices
// and takes the unindexed call, starting at vertex 4. The leading 4 in both calls is the
// triangle-list type.
TEST_F(BatchTest, DrawsUseTheirAllocationsRanges) {
    MakeDevice();
    AddGeoset(1, {0, 0, 0, 0}, {0, 1, 2, 2, 1, 3});
    AddGeoset(2, {0, 0, 0}, {});
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Draw(2).Send(), DDI_RESULT_OK);
    const auto draws = Calls({SYS_D3D9_CALL_DrawIndexedPrimitive, SYS_D3D9_CALL_DrawPrimitive}, mark);
    // Geoset 2's vertices follow geoset 1's four in the shared buffer.
    EXPECT_EQ(draws, (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)", "DrawPrimitive(4, 4, 1)"}));
}

TEST_F(BatchTest, TenDirectionalLightsFillTheSlotsWithTheHighestAndSumEveryAmbient) {
    MakeDevice();
    Triangle(1);
    // Lights 0..9 directional: colour (slot, 0, 0), ambient (0.5, 0, 0);
    // light 12 a point light of range 64.
    for (uint32_t slot = 0; slot < 13; ++slot) {
        DdiCmdSetLight light{};
        light.slot = slot;
        const float color = float(slot), ambient = 0.5f, range = 64, position = float(slot);
        // The type word: 0 makes a directional light and 1 a point light.
        light.light[0] = slot == 12 ? 1 : 0;
        std::memcpy(&light.light[3], &color, 4);     // word 6: red
        std::memcpy(&light.light[6], &ambient, 4);   // word 9: red
        std::memcpy(&light.light[7], &position, 4);
        std::memcpy(&light.light[11], &range, 4);
        // Slots 10 and 11 stay unset, and the draw's mask leaves them out too.
        if (slot == 10 || slot == 11)
            continue;
        Dx9Packets().Add(light).Send(1);
    }
    const size_t mark = Mark();
    // Mask 0x13FF has bits 0 to 9 and bit 12 set: ten directional lights and one point light.
    // Shader flag 0x80000 makes the material lit.
    EXPECT_EQ(Batch().Shader(1, 0x80000).Collage(1).Draw(1, 0, 0, 0x13FF).Send(), DDI_RESULT_OK);
    ASSERT_EQ(s_stub.requests.size(), 1u);
    EXPECT_EQ(s_stub.requests[0].directionalLights, DX9_MAX_LIGHTS_PER_KIND);
    EXPECT_EQ(s_stub.requests[0].pointLights, 1u);
    // Slots are filled from light 9 down to light 3. Lights 2, 1 and 0 get no slot, but their
    // ambient still counts: 11 x 0.5 = 5.5, the point light's included.
    EXPECT_EQ(LastConstant(StubRegister(6), mark), (std::vector<float>{5.5f, 0, 0, 0})) << "eleven ambients";
    for (uint32_t i = 0; i < DX9_MAX_LIGHTS_PER_KIND; ++i)
        EXPECT_EQ(LastConstant(StubRegister(7 + i), mark), (std::vector<float>{float(9 - i), 0, 0, 0})) << i;
    // The point light: position with w = 32 / range, colour with w = range.
    EXPECT_EQ(LastConstant(StubRegister(31), mark), (std::vector<float>{12, 0, 0, 0.5f}));
    EXPECT_EQ(LastConstant(StubRegister(23), mark), (std::vector<float>{12, 0, 0, 64}));

    // Render flag 0x1000 leaves the directional lights out; an unlit shader
    // takes none.
    s_stub.requests.clear();
    // The two draws have different order values, which keeps the one with flag 0x1000 first and
    // makes requests[0] its request.
    Batch().Shader(1, 0x80000).Collage(1).Draw(1, 0, 0x1000, 0x13FF).Draw(1, 1, 0, 0x13FF).Send();
    Batch().Shader(2).Collage(1).Draw(1, 0, 0, 0x13FF).Send();
    ASSERT_EQ(s_stub.requests.size(), 3u);
    EXPECT_EQ(s_stub.requests[0].directionalLights, 0u);
    EXPECT_EQ(s_stub.requests[0].pointLights, 1u);
    EXPECT_EQ(s_stub.requests[2].directionalLights + s_stub.requests[2].pointLights, 0u);
}

TEST_F(BatchTest, ConstantsAreSentOnlyWhenTheyChange) {
    MakeDevice();
    Triangle(1);
    Triangle(2);
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1, 0, 0, 0, 0xFF0000FF).Draw(2, 0, 0, 0, 0xFF0000FF).Send(),
              DDI_RESULT_OK);
    size_t colorCalls = 0;
    for (size_t i = mark; i < SysD3d9GetLog().size(); ++i) {
        const SysD3d9Call& call = SysD3d9GetLog()[i];
        // Counts calls that start at the colour's register, 42. Two draws of equal colour must
        // give one such call.
        if (call.call == SYS_D3D9_CALL_SetVertexShaderConstantF && call.args[0] == StubRegister(48))
            ++colorCalls;
    }
    EXPECT_EQ(colorCalls, 1u) << "the second draw's colour is in the shadow already";
    EXPECT_EQ(LastConstant(StubRegister(48), mark), (std::vector<float>{0, 0, 1, 1}));
}

// Ids from 54 on are material constants, so 54 + 3 asks for constant 3. The colour 0x80FF0000
// arrives as red 1 with alpha 128 / 255. Override 5 is not listed by the pass and must not be
// sent, and constant 9 is zero, so two calls remain.
TEST_F(BatchTest, PixelConstantsComeFromTheDrawAndItsMaterialConstants) {
    const Dx9Context* context = MakeDevice();
    Triangle(1);
    // The model colour, material constant 3 (overridden by the draw) and 9
    // (in neither the draw nor the device: zero, which the shadow holds).
    s_stub.pixelConstants = {48, 0, 54 + 3, 1, 54 + 9, 2};
    struct Override {
        uint32_t index;
        float value[4];
    };
    // The overrides are handed over as an untyped address, so the record must be exactly an index
    // and four floats with no padding.
    static_assert(sizeof(Override) == 20);
    static const Override overrides[2] = {{3, {1, 2, 3, 4}}, {5, {5, 5, 5, 5}}};
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1, 0, 0, 0, 0x80FF0000, overrides, 2).Send(), DDI_RESULT_OK);
    std::vector<std::vector<float>> sent;
    for (size_t i = mark; i < SysD3d9GetLog().size(); ++i) {
        const SysD3d9Call& call = SysD3d9GetLog()[i];
        if (call.call != SYS_D3D9_CALL_SetPixelShaderConstantF)
            continue;
        std::vector<float> v(5);
        v[0] = float(call.args[0]);
        std::memcpy(&v[1], call.data.data(), 16);
        sent.push_back(v);
    }
    EXPECT_EQ(sent, (std::vector<std::vector<float>>{{0, 1, 0, 0, float(0x80) / 255.0f}, {1, 1, 2, 3, 4}}));
    // Constant 9 was looked for among the drawing device's own constants.
    const std::vector<Dx9FakeCall> asked = Dx9FakeFrontEndCallsOf(2);
    ASSERT_FALSE(asked.empty());
    for (const Dx9FakeCall& call : asked)
        EXPECT_EQ(call.args[0], context->id);
}

TEST_F(BatchTest, HazeAndLightsAreKeptForTheDraws) {
    MakeDevice();
    Triangle(1);
    DdiCmdSetHaze haze{};
    haze.argb = 0x00FF8000;
    haze.nearDistance = 10;
    haze.farDistance = 30;
    EXPECT_EQ(Dx9Packets().Add(haze).Send(1), DDI_RESULT_OK);
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
    // From 10 to 30 the scale is 1 / 20 = 0.05 and the offset 30 / 20 = 1.5.
    EXPECT_EQ(LastConstant(StubRegister(52), mark), (std::vector<float>{10, 30, 0.05f, 1.5f}));
    // The haze colour's alpha byte is 0, yet the constant carries 1 in its fourth part.
    EXPECT_EQ(LastConstant(StubRegister(50), mark), (std::vector<float>{1, float(0x80) / 255.0f, 0, 1}));
    bool fogOn = false;
    // Render state 28 switches the device's fog on.
    for (const std::string& line : Calls({SYS_D3D9_CALL_SetRenderState}, mark))
        fogOn |= line == "SetRenderState(28, 1)";
    EXPECT_TRUE(fogOn);

    DdiCmdSetLight light{};
    light.slot = 40;
    EXPECT_EQ(Dx9Packets().Add(light).Send(1), DDI_RESULT_FAILED) << "slots stop at 32";
}

// Runs the same geoset with and without software skinning. The world matrix moves x by 10 when the
// shader does the skinning, and is the identity when the vertices were already moved on the
// processor.
TEST_F(BatchTest, ASoftwareSkinnedGeosetDrawsWithTheIdentityWorld) {
    for (uint32_t compat : {0u, COMPAT_SOFTWARE_SKINNING}) {
        SCOPED_TRACE(compat);
        Dx9Context* context = MakeDevice(compat);
        context->skinningLimit = 2;
        AddGeoset(1, {0, 0, 0}, {0, 1, 2}, GR_FVF_POSITION | GR_FVF_GROUP);
        // Five transforms, the first moving x by 10.
        Dx9Scene().model.world.assign(5, Dx9TestIdentity());
        Dx9Scene().model.world[0].m[0][3] = 10;
        const size_t mark = Mark();
        EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
        const float moved = compat ? 0.0f : 10.0f;
        EXPECT_EQ(LastConstant(StubRegister(3), mark), (std::vector<float>{1, 0, 0, moved}))
            << "skinned vertices are in the world already";
        // The palette stops at the bones the shader can take.
        size_t bones = 0;
        for (size_t i = mark; i < SysD3d9GetLog().size(); ++i) {
            const SysD3d9Call& call = SysD3d9GetLog()[i];
            if (call.call == SYS_D3D9_CALL_SetVertexShaderConstantF && call.args[0] == DX9_FIRST_BONE_REGISTER)
                bones = call.args[1];
        }
        // A bone takes three registers, so a limit of two gives 6, where the model's five
        // transforms would need 15.
        EXPECT_EQ(bones, 6u);
        // The next turn makes its device anew with other compatibility flags, so this one has to
        // go first.
        Destroy(1);
    }
}

// Entries are held to the range -1 to 1: 2 becomes 1, -3 becomes -1 and 0.5 passes unchanged. The
// NaN comes out as -1 and so never reaches the device. States 7 to 10 are the four entries of
// stage 0's bump matrix.
TEST_F(BatchTest, BumpMatrixEntriesFromModelsAreClamped) {
    MakeDevice();
    Triangle(1);
    s_stub.passFlags[0] = DX9_PASS_BUMP_MATRICES;
    s_stub.transformWords[0] = 0x100;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Dx9Scene().model.texTransforms = {2, -3, nan, 0.5f};
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
    const auto calls = Calls({SYS_D3D9_CALL_SetTextureStageState}, mark);
    // The states carry the floats' bits: 1, -1, -1 and 0.5.
    EXPECT_EQ(calls, (std::vector<std::string>{"SetTextureStageState(0, 7, 1065353216)",
                                               "SetTextureStageState(0, 8, 3212836864)",
                                               "SetTextureStageState(0, 9, 3212836864)",
                                               "SetTextureStageState(0, 10, 1056964608)"}));
}

TEST_F(BatchTest, EachCoordinateTakesItsStagesTransformNotTheSetItReads) {
    MakeDevice();
    Triangle(1);
    // Two stages read coordinate set 0; the second is moved by transform 1
    // and as a 3-D coordinate.
    s_stub.passFlags[0] = DX9_PASS_TEXTURE_PROJECTIONS;
    s_stub.texCoordWords = {0x8000, 0x10000};
    s_stub.transformWords[0] = 0;
    s_stub.transformWords[1] = 1;
    std::vector<uint32_t> indexes, whole;
    // Copies both arrays during the call, since the pointers belong to the executor.
    Dx9Scene().projectionsAsked = [&](uint32_t count, const uint32_t* i, const uint32_t* w) {
        indexes.assign(i, i + count);
        whole.assign(w, w + count);
    };
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
    // Both stages read set 0, so taking the transform by set would give 0 and 0; the stage's own
    // word gives 0 and 1.
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(whole, (std::vector<uint32_t>{0, 1}));
}

TEST_F(BatchTest, ACoordinateItsModelDoesNotProjectTakesTheIdentityNotTheLastDrawsProjection) {
    MakeDevice();
    Triangle(1);
    s_stub.passFlags[0] = DX9_PASS_TEXTURE_PROJECTIONS;
    s_stub.texCoordWords = {0x8000};
    // Model 2 projects its coordinate (a scale by 2 and a shift of 0.5 in
    // u); model 3 has no projection.
    Dx9Scene().texProjections[2] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    // The value the device holds after a batch: the last one sent.
    const auto held = [] { return LastConstant(StubRegister(39), 0); };
    struct Case {
        const char* name;
        std::vector<uint32_t> models;
        std::vector<float> last;
    };
    const Case cases[] = {
        {"projected", {2}, {2, 0, 0, 0.5f}},
        {"unprojected after projected", {2, 3}, {1, 0, 0, 0}},
        {"unprojected alone", {3}, {1, 0, 0, 0}},
        {"projected after unprojected", {3, 2}, {2, 0, 0, 0.5f}},
    };
    // All cases share one device, so each starts from the value the one before left behind. The
    // third, for example, begins with the identity already held.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch batch;
        batch.Shader(1).Collage(1);
        for (uint32_t model : c.models)
            batch.Model(model).Draw(1);
        EXPECT_EQ(batch.Send(), DDI_RESULT_OK);
        EXPECT_EQ(held(), c.last);
    }
    // Across batches as well: a draw without projection after a batch
    // that ended on one.
    EXPECT_EQ(Batch().Shader(1).Collage(1).Model(3).Draw(1).Send(), DDI_RESULT_OK);
    EXPECT_EQ(held(), (std::vector<float>{1, 0, 0, 0}));
}

TEST_F(BatchTest, ADrawWithoutAVertexShaderIsSkipped) {
    MakeDevice();
    Triangle(1);
    s_stub.noVertexShader = true;
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
    EXPECT_TRUE(Calls({SYS_D3D9_CALL_DrawIndexedPrimitive}, mark).empty());
}

// Clip planes in a view: the camera 5 back along z, a perspective projection
// (1 to 100), and the plane y = 1 keeping what lies above it.
class BatchClipTest : public BatchTest {
protected:
    void SetUp() override {
        BatchTest::SetUp();
        const float q = 100.0f / 99.0f;
        // The view matrix comes first, with its shift of 5 in the fourth row, then the projection.
        // A view depth z gives z' = q z - q and w = z, so depth runs from 0 at z = 1 to 1 at z =
        // 100.
        Dx9Scene().views[1] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1,
                               2, 0, 0, 0, 0, 2, 0, 0, 0, 0, q, 1, 0, 0, -q, 0};
    }
    static void StorePlanes(std::vector<float> planes, uint32_t applyNow = 0) {
        Dx9Packets packets;
        // Four header words are 16 bytes and each plane adds four floats. One plane makes a packet
        // of 32 bytes with a plane count of 1.
        packets.Words({uint32_t(16 + 4 * planes.size()), DDI_CMD_CLIP_PLANES, applyNow, uint32_t(planes.size() / 4)});
        for (float f : planes) {
            uint32_t word;
            std::memcpy(&word, &f, 4);
            packets.Words({word});
        }
        EXPECT_EQ(packets.Send(1), DDI_RESULT_OK);
    }
    static std::vector<std::string> ClipCalls(size_t from) {
        std::vector<std::string> out;
        // Render state 152 is the mask of enabled clip planes. The other render states a draw sets
        // are left out, so that an empty result means that clipping was not touched.
        for (const std::string& line : Calls({SYS_D3D9_CALL_SetClipPlane, SYS_D3D9_CALL_SetRenderState}, from))
            if (line.rfind("SetClipPlane", 0) == 0 || line.rfind("SetRenderState(152,", 0) == 0)
                out.push_back(line);
        return out;
    }
    // The view-projection's third column as the draw's constants carry it.
    static std::vector<float> ViewProjectionDepthColumn(size_t from) { return LastConstant(4 * 2 + 2, from); }
};

// Two draws in one view must set the plane once. A point on the plane checks the expected numbers:
// y = 1 and z = 0 give y' = 2, z' = 4 q and w = 5, and 2 / 2 + 4 - 5 = 0.
TEST_F(BatchClipTest, ADeviceThatClipsGetsThePlaneInTheViewsClipSpaceOncePerView) {
    Dx9Context* context = MakeDevice();
    context->desc.compatFlags &= ~COMPAT_CLIP_PLANES_IN_PROJECTION;
    Triangle(1);
    StorePlanes({0, 1, 0, -1});
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Draw(1).Send(), DDI_RESULT_OK);
    const std::vector<std::string> calls = ClipCalls(mark);
    ASSERT_EQ(calls.size(), 2u);
    // In clip space y' = 2 y, w = z + 5 and z' = q (z + 5) - q with
    // q = 100 / 99, so 1 = w - z' / q: the plane y - 1 = 0 is
    // y' / 2 + z' / q - w = 0.
    EXPECT_EQ(calls[0], "SetClipPlane(0, 0, 0.5, 0.99, -1)");
    EXPECT_EQ(calls[1], "SetRenderState(152, 1)");
    EXPECT_EQ(context->frustumId, 1u);

    const size_t again = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
    EXPECT_TRUE(ClipCalls(again).empty()) << "the device holds them for this view";

    // Planes sent again as they are hold for no view: the next draw carries
    // them into its view once more.
    StorePlanes({0, 1, 0, -1}, 1);
    const size_t resent = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
    EXPECT_EQ(ClipCalls(resent).size(), 2u);
}

TEST_F(BatchClipTest, AnAdapterThatClipsInItsProjectionMakesThePlaneTheNearPlane) {
    MakeDevice(COMPAT_CLIP_PLANES_IN_PROJECTION);
    Triangle(1);
    const size_t plain = Mark();
    // Drawn without a plane first, to show that the depth column starts as the plain projection's,
    // with q in its third place.
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
    const std::vector<float> before = ViewProjectionDepthColumn(plain);
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before[2], 100.0f / 99.0f);

    StorePlanes({0, 1, 0, -1}, 1);
    const size_t clipped = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
    EXPECT_TRUE(ClipCalls(clipped).empty()) << "nothing goes to the device's own planes";
    // Clip-space depth is now the plane's value at the point: the
    // view-projection's depth column is the plane.
    const std::vector<float> column = ViewProjectionDepthColumn(clipped);
    ASSERT_EQ(column.size(), 4u);
    const float plane[4] = {0, 1, 0, -1};
    // With this column the depth is y - 1: a point at y = 3 gets 2, while one at y = 0 gets -1 and
    // falls before the near plane. The tolerance covers rounding in the matrix arithmetic.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(column[i], plane[i], 1e-5f) << i;
}

// The projection has room for one plane. With two stored it takes neither, not even the first, and
// the draw goes ahead with its depth column unchanged.
TEST_F(BatchClipTest, ASecondPlaneWhereTheProjectionTakesOneDrawsUnclipped) {
    MakeDevice(COMPAT_CLIP_PLANES_IN_PROJECTION);
    Triangle(1);
    StorePlanes({0, 1, 0, -1, 1, 0, 0, 0}, 1);
    const size_t mark = Mark();
    EXPECT_EQ(Batch().Shader(1).Collage(1).Draw(1).Send(), DDI_RESULT_OK);
    EXPECT_EQ(Calls({SYS_D3D9_CALL_DrawIndexedPrimitive}, mark).size(), 1u) << "the scene still draws";
    const std::vector<float> column = ViewProjectionDepthColumn(mark);
    ASSERT_EQ(column.size(), 4u);
    EXPECT_EQ(column[2], 100.0f / 99.0f) << "the projection as the view gave it";
}

}  // namespace
