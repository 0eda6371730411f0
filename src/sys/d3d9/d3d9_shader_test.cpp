/*
 * Checks the shader assembler, disassembler and checker against one another and against s_worked,
 * a token stream encoded by hand. Assemble turns text into tokens for the tests, which then list
 * them back, check them against limits or damage them one token at a time. Most tests call the
 * library functions directly; the last goes through a device from the D3d9Test fixture, where
 * configuration, device and shader must be made in that order.
 */
#include "sys/d3d9/d3d9_shader.h"
#include "sys/d3d9/d3d9_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A refused text is recorded with EXPECT, because gtest's ASSERT macros return without a value and
// do not compile in a function that returns a vector. The test therefore goes on with whatever
// tokens were written.
std::vector<uint32_t> Assemble(const char* text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(SysD3d9Assemble(text, &tokens, &error)) << error << "\n" << text;
    return tokens;
}

// The generator's smallest shader, encoded by hand from the token layouts.
const std::vector<uint32_t> s_worked = {0xFFFE0201, 0x0200001F, 0x80000000, 0x900F0000, 0x03000014,
                                        0xC00F0000, 0x90E40000, 0xA0E40000, 0x0000FFFF};

// In s_worked the token 0x03000014 carries its operand count in bits 24 to 27 and its opcode in
// the low half: three operand tokens follow opcode 20, m4x4. In the same way 0x0200001F is opcode
// 31, dcl, with two.
TEST(D3d9Shader, TheWorkedEncodingAssemblesAndListsBack) {
    const char* listing = "vs_2_x\n"
                          "dcl_position v0\n"
                          "m4x4 oPos, v0, c0\n";
    // Each direction is compared with a fixed value. A round trip alone would pass if assembler
    // and disassembler shared the same encoding mistake.
    EXPECT_EQ(Assemble(listing), s_worked);
    EXPECT_EQ(SysD3d9Disassemble(s_worked.data(), s_worked.size()), listing);
}

// The comparison is of whole strings, so a listing added here must be spelled exactly as the
// disassembler prints it, down to spaces, number format and the final newline.
TEST(D3d9Shader, ListingsRoundTrip) {
    const char* const listings[] = {
        "vs_2_x\n"
        "dcl_position v0\n"
        "dcl_blendindices v1\n"
        "dcl_texcoord1 v3\n"
        "def c4, 1, 0.5, -2, 0\n"
        "mul r0.x, v1.z, c4.y\n"
        "mova a0.x, r0.x\n"
        "m4x3 r1.xyz, v0, c[a0.x + 53]\n"
        "mad oFog, -r1.z, c4.x, c4.y\n"
        "dp3 r2.x, r1, r1\n"
        "rsq r2.x, r2.x\n"
        "slt r3, r1.xxyy, c4\n"
        "max oD0, r3, c4.w\n"
        "mov oT0.xy, v3\n"
        "mov_sat oD1, -r2.yzwx\n",
        "vs_1_1\n"
        "dcl_position v0\n"
        "mov a0.x, v0.x\n"
        "dp4 oPos.x, v0, c[a0.x + 4]\n",
        "ps_2_0\n"
        "dcl_2d s0\n"
        "dcl t0.xy\n"
        "texld r0, t0, s0\n"
        "mul_pp r0, r0, c0\n"
        "mov oC0, r0\n",
        "ps_1_4\n"
        "texld r0, t0\n"
        "phase\n"
        "mul r0, r0, c1_bx2\n"
        "+add r0.w, 1-r0, c2\n",
        "ps_1_1\n"
        "tex t0\n"
        "mul r0, t0, v0\n",
        "ps_2_0\n"
        "dcl t0\n"
        "texkill t0\n"
        "mov oC0, t0\n",
    };
    for (const char* listing : listings) {
        const std::vector<uint32_t> tokens = Assemble(listing);
        SysD3d9ShaderInfo info;
        // Null limits leave the caps out of the check. The info fields in the message are read
        // only after the check has filled them, since gtest evaluates the compared values first.
        EXPECT_EQ(SysD3d9CheckShader(tokens.data(), tokens.size(), nullptr, &info), SYS_D3D9_SHADER_OK)
            << listing << SysD3d9ShaderErrorName(info.error) << " at " << info.errorAt;
        // The count covers the whole stream, version and end tokens included, so the checker must
        // have walked to the last token.
        EXPECT_EQ(info.tokens, tokens.size());
        EXPECT_EQ(SysD3d9Disassemble(tokens.data(), tokens.size()), listing);
    }
}

TEST(D3d9Shader, TheAssemblerRefusesWhatItDoesNotKnow) {
    const char* const texts[] = {
        "mov r0, r1\n",                             // no version first
        "vs_9_0\n",                                  // no such version
        "vs_2_0\nfrob r0, r1\n",                    // no such instruction
        "vs_2_0\nmov r0\n",                         // operand count
        "vs_2_0\nmov r0.yx, r1\n",                  // mask out of order
        "vs_2_0\nmov r0, r1.q\n",                   // swizzle
        "vs_2_0\nmov r0, c[a0.x + 5000]\n",         // offset past the field
        "vs_2_0\ndcl_nothing v0\n",                 // usage
        "ps_2_0\nmov r0, a0\n",                     // a0 is no pixel register
        "vs_2_0\ndef c0, 1, 2, 3\n",                // def takes four values
    };
    for (const char* text : texts) {
        // Fresh outputs for each text keep an earlier message from satisfying the check below.
        std::vector<uint32_t> tokens;
        std::string error;
        EXPECT_FALSE(SysD3d9Assemble(text, &tokens, &error)) << text;
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with "line ".
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
}

// Writes r0 to r(count - 1), one mov each, so WithTemps(13) reaches r12 and uses 13 temporaries.
// The closing mov reads v0 and adds none.
std::vector<uint32_t> WithTemps(uint32_t count) {
    std::string text = "vs_2_0\ndcl_position v0\n";
    for (uint32_t i = 0; i < count; ++i)
        text += "mov r" + std::to_string(i) + ", v0\n";
    text += "mov oPos, v0\n";
    return Assemble(text.c_str());
}

// Only r0 is used, so the limit on temporaries cannot be what refuses the shader.
std::vector<uint32_t> WithSlots(uint32_t count) {
    std::string text = "vs_2_0\ndcl_position v0\n";
    // Starts at 1 because the closing mov takes a slot too: WithSlots(64) is 63 adds and one mov.
    // The dcl takes none.
    for (uint32_t i = 1; i < count; ++i)
        text += "add r0, r0, v0\n";
    text += "mov oPos, r0\n";
    return Assemble(text.c_str());
}

TEST(D3d9Shader, TheProfileRefusesByVersionTemporariesSlotsAndConstants) {
    SysD3d9Config config;
    SysD3d9DefaultConfig(&config);
    // The limits are lowered in a copy, which fixes the edges the cases test whatever the default
    // profile allows.
    SysD3d9Caps caps = config.adapters[0].caps;
    caps.VS20Caps.NumTemps = 12;
    caps.VS20Caps.NumInstructionSlots = 64;
    caps.MaxVertexShaderConst = 96;
    const std::vector<uint32_t> vs3 = Assemble("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n");
    const std::vector<uint32_t> ps2 = Assemble("ps_2_0\nmov oC0, c0\n");
    const std::vector<uint32_t> ps3 = Assemble("ps_3_0\nmov oC0, c0\n");
    // Constants count from zero, so with 96 of them c95 is the last one allowed and c96 the first
    // refused.
    const std::vector<uint32_t> c95 = Assemble("vs_2_0\nmov oPos, c95\n");
    const std::vector<uint32_t> c96 = Assemble("vs_2_0\nmov oPos, c96\n");
    // The numeric limits come in pairs, the last value that passes and the first that fails, so a
    // comparison off by one breaks a case.
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
        bool software;
        uint32_t expect;
    } cases[] = {
        {"vs 2.x counts as 2.0", s_worked, false, SYS_D3D9_SHADER_OK},
        {"vs 3.0 above the profile", vs3, false, SYS_D3D9_SHADER_ABOVE_VERSION},
        {"software processing takes 3.0", vs3, true, SYS_D3D9_SHADER_OK},
        {"ps 2.0 in a ps 2.0 profile", ps2, false, SYS_D3D9_SHADER_OK},
        {"ps 3.0 above", ps3, false, SYS_D3D9_SHADER_ABOVE_VERSION},
        {"12 temporaries", WithTemps(12), false, SYS_D3D9_SHADER_OK},
        {"13 temporaries", WithTemps(13), false, SYS_D3D9_SHADER_TEMPS},
        {"64 slots", WithSlots(64), false, SYS_D3D9_SHADER_OK},
        {"65 slots", WithSlots(65), false, SYS_D3D9_SHADER_SLOTS},
        {"constant 95 of 96", c95, false, SYS_D3D9_SHADER_OK},
        {"constant 96 of 96", c96, false, SYS_D3D9_SHADER_CONSTANTS},
    };
    for (const Case& c : cases) {
        SysD3d9ShaderInfo info;
        // The upper half of the version token tells the kind: 0xFFFF for pixel shaders, 0xFFFE for
        // vertex shaders, as in 0xFFFE0201.
        const bool pixel = c.tokens[0] >> 16 == 0xFFFF;
        const SysD3d9ShaderLimits limits = SysD3d9ShaderLimitsOf(caps, pixel, c.software);
        EXPECT_EQ(SysD3d9CheckShader(c.tokens.data(), c.tokens.size(), &limits, &info), c.expect) << c.name;
        // The yes-or-no call must agree with the detailed check for the same tokens, caps and
        // processing mode.
        EXPECT_EQ(SysD3d9ValidateShader(c.tokens.data(), c.tokens.size(), caps, c.software),
                  c.expect == SYS_D3D9_SHADER_OK)
            << c.name;
    }
    // A matrix instruction takes as many slots as rows.
    SysD3d9ShaderInfo info;
    SysD3d9CheckShader(s_worked.data(), s_worked.size(), nullptr, &info);
    // All four come from the m4x4, one for each row; the dcl counts for nothing.
    EXPECT_EQ(info.instructions, 4u);
}

TEST(D3d9Shader, MalformedStreamsAreRefusedWithoutReadingPastThem) {
    // Takes the stream by value, so s_worked stays whole for the next case. The index must lie
    // inside the stream.
    auto with = [](std::vector<uint32_t> tokens, size_t at, uint32_t value) {
        tokens[at] = value;
        return tokens;
    };
    // Cutting s_worked to 8 tokens drops just the end token; cutting it to 6 leaves the m4x4 with
    // one of its three operands.
    auto cut = [](std::vector<uint32_t> tokens, size_t size) {
        tokens.resize(size);
        return tokens;
    };
    // Index 4 of s_worked is the m4x4 token, 5 its destination and 6 its first source. Setting
    // index 4 to 0x0F000014 claims 15 operand tokens where four tokens remain, and 0x43000014 sets
    // the co-issue bit, 30.
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
        // A comment keeps its length in the upper half of its token. 0x0005FFFE claims five tokens
        // with two left, while 0x0002FFFE skips two, the second of them 0x0000FFFF, which must not
        // be taken for the end. In the relative-address case bit 13 of 0xA0E42005 asks for an
        // address token that the length of 2 leaves no room for.
        uint32_t expect;
    } cases[] = {
        {"empty", {}, SYS_D3D9_SHADER_EMPTY},
        {"bad version", with(s_worked, 0, 0xFFFD0200), SYS_D3D9_SHADER_VERSION},
        {"vs 4.0", with(s_worked, 0, 0xFFFE0400), SYS_D3D9_SHADER_VERSION},
        {"no end", cut(s_worked, 8), SYS_D3D9_SHADER_NO_END},
        {"length past the stream", with(s_worked, 4, 0x0F000014), SYS_D3D9_SHADER_LENGTH},
        {"length short of the operands", with(s_worked, 4, 0x02000014), SYS_D3D9_SHADER_LENGTH},
        {"instruction cut by the stream", cut(s_worked, 6), SYS_D3D9_SHADER_LENGTH},
        {"unknown opcode", with(s_worked, 4, 0x03000063), SYS_D3D9_SHADER_OPCODE},
        {"pixel opcode in a vertex shader", with(s_worked, 4, 0x03000058), SYS_D3D9_SHADER_OPCODE},
        {"parameter without its high bit", with(s_worked, 6, 0x10E40000), SYS_D3D9_SHADER_PARAMETER},
        {"output register as a source", with(s_worked, 6, 0xC0E40000), SYS_D3D9_SHADER_REGISTER},
        {"input register 16", with(s_worked, 6, 0x90E40010), SYS_D3D9_SHADER_REGISTER},
        {"texture output 8", with(s_worked, 5, 0xE00F0008), SYS_D3D9_SHADER_REGISTER},
        {"comment past the end", {0xFFFE0200, 0x0005FFFE, 0, 0x0000FFFF}, SYS_D3D9_SHADER_COMMENT},
        {"comment skipped", {0xFFFE0200, 0x0002FFFE, 0x1234, 0x0000FFFF, 0x0000FFFF}, SYS_D3D9_SHADER_OK},
        {"relative address token missing", {0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E42005, 0x0000FFFF},
         SYS_D3D9_SHADER_LENGTH},
        {"co-issue in a vertex shader", with(s_worked, 4, 0x43000014), SYS_D3D9_SHADER_OPCODE},
    };
    for (const Case& c : cases) {
        // The stream lives in a vector of exactly its size: the sanitizer
        // catches any read past it.
        SysD3d9ShaderInfo info;
        // data() of an empty vector may or may not be null, so null is passed outright: both calls
        // must accept it with a size of zero.
        const uint32_t* data = c.tokens.empty() ? nullptr : c.tokens.data();
        EXPECT_EQ(SysD3d9CheckShader(data, c.tokens.size(), nullptr, &info), c.expect) << c.name;
        // The disassembler gets the malformed streams too and has to report the error inside its
        // listing.
        const std::string listing = SysD3d9Disassemble(data, c.tokens.size());
        if (c.expect != SYS_D3D9_SHADER_OK) {
            EXPECT_NE(listing.find("; error: "), std::string::npos) << c.name << "\n" << listing;
        }
    }
}

TEST_F(D3d9Test, TheDeviceRefusesShadersByItsCaps) {
    SysD3d9Config config;
    SysD3d9DefaultConfig(&config);
    // The caps must be lowered before Configure, which replaces the object SetUp made; the device
    // is then created from the new one.
    config.adapters[0].caps.VS20Caps.NumTemps = 12;
    Configure(config);
    ASSERT_EQ(MakeDevice(), SYS_D3D_OK);
    SysD3d9VertexShader* shader = nullptr;
    EXPECT_EQ(m_device->CreateVertexShader(s_worked.data(), &shader), SYS_D3D_OK);
    // ASSERT, because the lines below use the pointer.
    ASSERT_NE(shader, nullptr);
    uint32_t count = 0;
    // CreateVertexShader was given no length, so the kept count shows that it found the end token
    // itself. The tokens are compared before the Release, while the shader still holds them.
    const uint32_t* kept = SysD3d9GetShaderTokens(shader, &count);
    EXPECT_EQ(std::vector<uint32_t>(kept, kept + count), s_worked);
    shader->Release();
    // Over the caps: refused without a misuse report (the cache lowers its
    // key and tries again).
    const std::vector<uint32_t> many = WithTemps(13);
    EXPECT_EQ(m_device->CreateVertexShader(many.data(), &shader), SYS_D3DERR_INVALIDCALL);
    // The variable still held the released shader's address before the call, so null here shows
    // that a refused creation clears the output.
    EXPECT_EQ(shader, nullptr);
    // Has to be read before the malformed shader below, which raises the count.
    EXPECT_EQ(SysD3d9MisuseCount(), 0u);
    // Malformed: misuse.
    const std::vector<uint32_t> bad = {0xFFFE0200, 0x03000063, 0x0000FFFF};
    {
        // The default profile is strict and a misuse fails the running test, so the expected
        // report is confined to this block.
        ZvExpectUnexpected expect;
        EXPECT_EQ(m_device->CreateVertexShader(bad.data(), &shader), SYS_D3DERR_INVALIDCALL);
    }
    // Read before the pixel-shader case, which would otherwise be able to change the count.
    EXPECT_EQ(SysD3d9MisuseCount(SYS_D3D9_MISUSE_SHADER), 1u);
    // A pixel shader where a vertex shader belongs.
    const std::vector<uint32_t> ps = Assemble("ps_2_0\nmov oC0, c0\n");
    {
        ZvExpectUnexpected expect;
        EXPECT_EQ(m_device->CreateVertexShader(ps.data(), &shader), SYS_D3DERR_INVALIDCALL);
    }
    SysD3d9PixelShader* pixel = nullptr;
    // The same tokens pass here, so the refusal above was about the kind of shader and not its
    // contents.
    EXPECT_EQ(m_device->CreatePixelShader(ps.data(), &pixel), SYS_D3D_OK);
    pixel->Release();
}

}   // namespace
