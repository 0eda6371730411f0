/*
 * Checks the shader cache from the record bytes up to the bound vertex shader, against a Direct3D
 * 9 device whose calls are logged and can be made to fail. Test shaders are assembled from short
 * listings, packed into record bytes and read back before they reach the cache. Since a cache hit
 * gives the same result as a remake, the tests compare pointers and count device calls to tell
 * them apart. Lowering is provoked in three ways: injected refusals, too many constants and a
 * small temporaries limit.
 */
#include "engine/gr/dx9/dx9shader_fixture.h"
#include "engine/gr/dx9/dx9shader_testing.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "engine/gr/dx9/dx9shaderstage.h"
#include "sys/d3d9/d3d9_shader.h"

namespace shadercache {

class ShaderCacheTest : public ShaderTest {
protected:
    // Goes through the packed form and the reader, so the cache tests use records just as material
    // files would deliver them. A failed read is only an EXPECT here because a function with a
    // return value cannot use ASSERT.
    static Dx9ShaderRecord Record(const char* listing, std::vector<std::pair<std::string, uint32_t>> constants = {}) {
        const std::vector<uint8_t> bytes = Dx9TestShaderRecord(Dx9TestAssemble(listing), constants);
        Dx9ShaderRecord record;
        EXPECT_TRUE(Dx9ShaderRecordRead(bytes.data(), bytes.size(), &record));
        return record;
    }
    static constexpr const char* PIXEL = "ps_2_0\ndcl t0\nmov oC0, t0\n";
    // m4x4 reads four registers, c0 to c3, which is why the tests name its constant with
    // ShaderRegisterWord(0, 4).
    static constexpr const char* VERTEX = "vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c0\n";
};

TEST_F(ShaderCacheTest, RecordsAreReadWithinTheirBytes) {
    const std::vector<uint8_t> bytes =
        Dx9TestShaderRecord(Dx9TestAssemble(VERTEX), {{"grWorldViewProj", ShaderRegisterWord(0, 4)}});
    Dx9ShaderRecord record;
    ASSERT_TRUE(Dx9ShaderRecordRead(bytes.data(), bytes.size(), &record));
    EXPECT_EQ(record.tokens, Dx9TestAssemble(VERTEX));
    EXPECT_EQ(record.names, (std::vector<std::string>{"grWorldViewProj"}));
    EXPECT_EQ(record.registers, (std::vector<uint32_t>{ShaderRegisterWord(0, 4)}));
    // Cut anywhere, the record no longer reads.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(Dx9ShaderRecordRead(bytes.data(), cut, &record)) << cut;
    // A token count of zero, and offsets that point outside, are refused.
    std::vector<uint8_t> broken = bytes;
    // Byte 8 is where the token count starts.
    std::memset(&broken[8], 0, 4);
    EXPECT_FALSE(Dx9ShaderRecordRead(broken.data(), broken.size(), &record));
    for (size_t field : {12u, 20u, 24u}) {
        broken = bytes;
        // Chosen to catch wrapping: added to field 20 in 32 bits it would give 4, and added to
        // field 24 it would give 8, both back inside the record.
        const uint32_t far = 0xFFFFFFF0;
        std::memcpy(&broken[field], &far, 4);
        EXPECT_FALSE(Dx9ShaderRecordRead(broken.data(), broken.size(), &record)) << field;
    }
}

TEST_F(ShaderCacheTest, IdenticalShadersShareAnIdAndIdsAreReused) {
    Dx9Context* context = MakeHidden();
    Dx9ShaderCache* cache = context->shaderCache;
    const uint32_t a = Dx9ShaderCacheAddData(cache, Record(PIXEL));
    const uint32_t b = Dx9ShaderCacheAddData(cache, Record(PIXEL));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(Dx9ShaderCacheIsPixelShader(cache, a));
    // The listing is the same as before and does not even read the constant, so only the name and
    // register can make this a new record.
    const uint32_t named = Dx9ShaderCacheAddData(cache, Record(PIXEL, {{"waterFresnel", ShaderRegisterWord(2, 1)}}));
    EXPECT_NE(named, a) << "the constants are part of the record";
    Dx9ShaderCacheRelease(cache, a);
    Dx9ShaderConstMap constants{};
    // Two adds gave the record two references, so after one release it must still be usable under
    // the shared id.
    EXPECT_NE(Dx9ShaderCacheGetPixelShader(cache, b, &constants), nullptr) << "the other material keeps it";
    Dx9ShaderCacheRelease(cache, b);

    // A vertex shader's entries go with its last reference, and its id is
    // the next one handed out.
    const uint32_t vs = Dx9ShaderCacheAddData(cache, Record(VERTEX, {{"grWorldViewProj", ShaderRegisterWord(0, 4)}}));
    // The second release freed this id, while the one in named is still taken.
    EXPECT_EQ(vs, a) << "the id freed last comes first";
    EXPECT_FALSE(Dx9ShaderCacheIsPixelShader(cache, vs));
    // The zero key, format and word list play no part for a binary shader; only its id is looked
    // up.
    ASSERT_NE(Dx9ShaderCacheGetVertexShader(cache, &constants, vs, 0, 0, 0, nullptr, 67), nullptr);
    ASSERT_EQ(constants.count, 1u);
    EXPECT_EQ(constants.pairs[0].id, SHADER_CONST_WORLD_VIEW_PROJ);
    // Taken as a difference because the context may have entries of its own.
    const uint32_t entries = Dx9ShaderCacheEntryCount(cache);
    Dx9ShaderCacheRelease(cache, vs);
    EXPECT_EQ(Dx9ShaderCacheEntryCount(cache), entries - 1);
    EXPECT_EQ(Dx9ShaderCacheAddData(cache, Record(PIXEL)), vs);

    // Unknown names become material constants of the front end, and the
    // map is sorted by id.
    EXPECT_EQ(Dx9ShaderCacheGetPixelShader(cache, named, &constants) != nullptr, true);
    ASSERT_EQ(constants.count, 1u);
    // The first name the front end registers gets index 0, placed directly after the built-in ids.
    EXPECT_EQ(constants.pairs[0].id, SHADER_CONST_COUNT + 0);
    // Only the unknown name was passed on; grWorldViewProj was resolved by the built-in lookup.
    EXPECT_EQ(ShaderFront().registered, (std::vector<std::string>{"waterFresnel"}));
}

TEST_F(ShaderCacheTest, AGeneratedShaderIsMadeOncePerKey) {
    Dx9Context* context = MakeHidden();
    Dx9ShaderCache* cache = context->shaderCache;
    const uint32_t words[] = {0, 0x2228};
    Dx9ShaderConstMap constants{};
    const size_t mark = Mark();
    SysD3d9VertexShader* first = Dx9ShaderCacheGetVertexShader(cache, &constants, SHADER_NO_REGISTER, 0x181, 0x112,
                                                               2, words, 67);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Dx9ShaderCacheGetVertexShader(cache, &constants, SHADER_NO_REGISTER, 0x181, 0x112, 2, words, 67), first);
    // The same words with a count of 1 instead of 2 make another key, although the word that
    // remains is equal.
    EXPECT_NE(Dx9ShaderCacheGetVertexShader(cache, &constants, SHADER_NO_REGISTER, 0x181, 0x112, 1, words, 67), first);
    // Three requests, two creations: the second one was answered from the table.
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_CreateVertexShader}, mark).size(), 2u);
}

// The device refuses: one point light less at a time, then directional
// lights, then haze.
TEST_F(ShaderCacheTest, ARefusedKeyIsLoweredStepByStep) {
    Dx9Context* context = MakeHidden();
    // Six refusals use up the full key, the three steps down to no point light and the two down to
    // no directional light. The seventh attempt, without haze, is the first to succeed.
    SysD3d9AddFault(SYS_D3D9_CALL_CreateVertexShader, SYS_D3DERR_INVALIDCALL, -1, 0, 0, 6);
    Dx9ShaderConstMap constants{};
    const uint32_t key = SHADER_VS_DIFFUSE | SHADER_HAZE_DISTANCE << 6 | 3 << 3 | 2;
    const size_t before = SysD3d9LogCount(SYS_D3D9_CALL_CreateVertexShader);
    EXPECT_NE(Dx9ShaderCacheGetVertexShader(context->shaderCache, &constants, SHADER_NO_REGISTER, key, 0x12, 0,
                                            nullptr, 67),
              nullptr);
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_CreateVertexShader) - before, 7u);
    // What was made last: lit by the ambient alone, without fog.
    uint32_t count = 0;
    // The cache keeps the stream of its last attempt, so this is the shader that the device
    // accepted.
    const uint32_t* tokens = Dx9ShaderCacheTokens(context->shaderCache, &count);
    const std::string listing = SysD3d9Disassemble(tokens, count);
    EXPECT_EQ(listing.find("oFog"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("dp3"), std::string::npos) << listing;
    EXPECT_NE(listing.find("mov oD0.xyz"), std::string::npos) << listing;
    // The same key is found again without another try.
    const size_t again = SysD3d9LogCount(SYS_D3D9_CALL_CreateVertexShader);
    Dx9ShaderCacheGetVertexShader(context->shaderCache, &constants, SHADER_NO_REGISTER, key, 0x12, 0, nullptr, 67);
    // Holds because the entry is filed under the key before lowering; filed under the lowered one,
    // each draw would repeat the refusals.
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_CreateVertexShader), again);
}

// A key that needs more constants than lie below the palette is lowered
// until it fits, never fatal.
TEST_F(ShaderCacheTest, AKeyWithTooManyConstantsIsLowered) {
    Dx9Context* context = MakeHidden();
    Dx9ShaderConstMap constants{};
    // Seven words are the most the cache takes, and together with 7 + 7 lights they ask for as
    // many constants as possible. The format 0x8016 has the position bits 6, so the shader is
    // skinned and the palette limit matters.
    const uint32_t words[7] = {0x3b | 0x8000, 0x3b | 0x8000, 0x3b | 0x8000, 0x3b | 0x8000,
                               0x3b | 0x8000, 0x3b | 0x8000, 0x3b | 0x8000};
    const uint32_t key = SHADER_VS_DIFFUSE | 7 << 3 | 7;
    ASSERT_NE(Dx9ShaderCacheGetVertexShader(context->shaderCache, &constants, SHADER_NO_REGISTER, key, 0x8016, 7,
                                            words, 67),
              nullptr);
    for (uint32_t i = 0; i < constants.count; ++i) {
        if (constants.pairs[i].id != SHADER_CONST_BONES) {
            // The first register plus the count is the end of the range, which may touch the start
            // of the palette but not pass it. The palette itself starts there and is skipped.
            EXPECT_LE((constants.pairs[i].reg & 0xFFFF) + (constants.pairs[i].reg >> 16), SHADER_MAX_VS_CONST);
        }
    }
}

// A device with few temporaries takes only as many lights as fit.
TEST_F(ShaderCacheTest, TheTemporariesLimitDrivesTheLowering) {
    // Changed before Start so that the device is created with the smaller limit.
    m_config.adapters[0].caps.VS20Caps.NumTemps = 12;
    Start();
    Dx9Context* context = MakeHidden();
    Dx9ShaderConstMap constants{};
    const uint32_t key = SHADER_VS_DIFFUSE | SHADER_VS_DUAL | SHADER_HAZE_HEIGHT << 6 | 7 << 3 | 7;
    const uint32_t words[] = {0x18 | 0x200, 0x19 | 0x200, 0x1a | 0x200, 13};
    ASSERT_NE(Dx9ShaderCacheGetVertexShader(context->shaderCache, &constants, SHADER_NO_REGISTER, key,
                                            0x40000 | 0x100, 4, words, 67),
              nullptr);
    uint32_t count = 0;
    const uint32_t* tokens = Dx9ShaderCacheTokens(context->shaderCache, &count);
    SysD3d9ShaderInfo info{};
    SysD3d9CheckShader(tokens, count, nullptr, &info);
    // Read from the accepted stream, the last one the cache generated.
    EXPECT_LE(info.temps, 12u);
    // Without the limit the full key fits in 32 temporaries.
    std::vector<uint32_t> full;
    std::vector<Dx9ShaderConstPair> pairs;
    // Calls the generator directly with its own vectors. It succeeds with the full key, which
    // shows that the lowering came from the device's refusal and not from the constants.
    EXPECT_TRUE(Dx9ShaderGenerate(&full, &pairs, key, 0x40000 | 0x100, 4, words, 67));
    SysD3d9CheckShader(full.data(), full.size(), nullptr, &info);
    EXPECT_GT(info.temps, 12u);
}

TEST_F(ShaderCacheTest, BindingAStageShaderSetsItsVertexShaderAndFormatOnce) {
    Dx9Context* context = MakeHidden();
    // Replaces the front end's pass with a textured stage followed by the frame, and marks the
    // diffuse argument so that the generated shader has lights to look for.
    ShaderFront().getPass = [](uint32_t, uint32_t*, std::vector<DdiStageDef>* defs, uint32_t*, uint32_t*) {
        DdiStageDef stage = StageTexture(0);
        stage.argMask |= 0x10;   // diffuse: lit
        *defs = {stage, StageFrame(0)};
        return true;
    };
    context->hazeEnabled = 1;
    Dx9ShaderGet(context, 3);
    uint32_t registerMap[SHADER_CONST_COUNT];
    const size_t mark = Mark();
    EXPECT_EQ(Dx9ShaderBindVertexShader(context, 3, 0, 0, 0x112, 9, 1, nullptr, 0, registerMap), 1u);
    // The second identical bind must still fill the register map, but cause no further device
    // call.
    EXPECT_EQ(Dx9ShaderBindVertexShader(context, 3, 0, 0, 0x112, 9, 1, nullptr, 0, registerMap), 1u);
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_SetVertexShader}, mark).size(), 1u);
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_SetFVF}, mark).size(), 1u);
    EXPECT_EQ(registerMap[SHADER_CONST_WORLD_VIEW_PROJ], ShaderRegisterWord(0, 4));
    // Index 6 is the seventh directional light, the last one that a count of 7 leaves.
    EXPECT_NE(registerMap[SHADER_CONST_LIGHT_DIR_DIR0 + 6], SHADER_NO_REGISTER) << "8 lights count as 7";
    EXPECT_NE(registerMap[SHADER_CONST_HAZE_PARAMS], SHADER_NO_REGISTER);
    // The format 0x112 has the position bits 2, not 6, so it is not skinned and no palette is
    // mapped.
    EXPECT_EQ(registerMap[SHADER_CONST_BONES], SHADER_NO_REGISTER);
    // Haze off for the draw: another shader.
    EXPECT_EQ(Dx9ShaderBindVertexShader(context, 3, SHADER_DRAW_HAZE_OFF, 0, 0x112, 1, 0, nullptr, 0, registerMap),
              1u);
    // The map must be reset for each bind, otherwise the haze register of the previous shader
    // would remain here.
    EXPECT_EQ(registerMap[SHADER_CONST_HAZE_PARAMS], SHADER_NO_REGISTER);
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_SetVertexShader}, mark).size(), 2u);
}

}  // namespace shadercache
