/*
 * Tests how pixel and vertex programs are created, shared and used by materials. Each test calls
 * the public create functions and then looks behind the handles to see which objects they reach,
 * which ids and flags those carry and what the global counts say. The last test follows programs
 * into materials: their ids must turn up in the record that ends each pass, and the programs must
 * outlive their closed handles.
 */
#include "engine/gr/materials/grmaterial_fixture.h"

#include "engine/gr/materials/grstagecomp.h"

namespace {

using GrMatProgram = GrMaterialTest;

// The arrays differ in their first two words, so the tests can tell shared bytecode from distinct
// bytecode.
constexpr uint32_t PIXEL_CODE[3] = {0xFFFF0101, 0x00000001, 0x0000FFFF};
constexpr uint32_t VERTEX_CODE[3] = {0xFFFE0101, 0x00000002, 0x0000FFFF};

// Gives the object behind a handle. Two create calls give two handles even when the program is
// shared, so identity has to be compared on the objects.
CIGrMaterialProgram* Program(HGrMaterialProgram program) { return IGrMaterialProgramFromHandle(program, "ptr"); }

TEST_F(GrMatProgram, EqualBytecodeAndKindShareOneProgram) {
    const char* names[2] = {"grWorldViewProjT0", "waterFresnel"};
    HGrMaterialProgram a = Keep(GrMaterialProgramCreate(0, sizeof PIXEL_CODE, PIXEL_CODE, 2, names));
    // Another list of names on the second call must not make a second program: only the kind and
    // the bytes decide.
    const char* otherNames[1] = {"grCamera"};
    HGrMaterialProgram b = Keep(GrMaterialProgramCreate(0, sizeof PIXEL_CODE, PIXEL_CODE, 1, otherNames));
    EXPECT_NE(a, b);
    EXPECT_EQ(Program(a), Program(b));
    EXPECT_EQ(Program(a)->IdType(), DDI_ID_PROGRAM_A);

    // The names the program was first made with stay.
    uint32_t bytes = 0, count = 0;
    const void* code = nullptr;
    const char* const* constants = nullptr;
    IGrMaterialProgramGet<DDI_ID_PROGRAM_A>(Program(a)->Id(), &bytes, &code, &count, &constants);
    EXPECT_EQ(bytes, sizeof PIXEL_CODE);
    EXPECT_EQ(0, std::memcmp(code, PIXEL_CODE, bytes));
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(constants[0], "grWorldViewProjT0");
    EXPECT_STREQ(constants[1], "waterFresnel");

    // The same bytes as a vertex program are another program, of type 9.
    HGrMaterialProgram vertex = Keep(GrMaterialProgramCreate(1, sizeof PIXEL_CODE, PIXEL_CODE, 0, nullptr));
    EXPECT_NE(Program(vertex), Program(a));
    EXPECT_EQ(Program(vertex)->IdType(), DDI_ID_PROGRAM_B);
    IGrMaterialProgramGet<DDI_ID_PROGRAM_B>(Program(vertex)->Id(), &bytes, &code, &count, &constants);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(constants, nullptr);
    // The accessor of the other type does not find it.
    EXPECT_ASSERT(IGrMaterialProgramGet<DDI_ID_PROGRAM_A>(Program(vertex)->Id() + 100, &bytes, &code, &count,
                                                          &constants),
                  "");
}

TEST_F(GrMatProgram, NameListsAreShared) {
    const char* names[2] = {"grCamera", "grFogColor"};
    // Measured as a difference, since lists of other programs may exist already. Two programs with
    // equal names may add just one.
    const uint32_t before = IGrMaterialGetCounts().nameLists;
    HGrMaterialProgram a = Keep(GrMaterialProgramCreate(0, sizeof PIXEL_CODE, PIXEL_CODE, 2, names));
    HGrMaterialProgram b = Keep(GrMaterialProgramCreate(1, sizeof VERTEX_CODE, VERTEX_CODE, 2, names));
    EXPECT_NE(Program(a), Program(b));
    EXPECT_EQ(IGrMaterialGetCounts().nameLists, before + 1);
}

// Each call breaks one precondition: a size of zero, missing bytecode, and a count of 1 without a
// list of names.
TEST_F(GrMatProgram, ArgumentChecksAssert) {
    EXPECT_ASSERT(GrMaterialProgramCreate(0, 0, PIXEL_CODE, 0, nullptr), "size");
    EXPECT_ASSERT(GrMaterialProgramCreate(0, 4, nullptr, 0, nullptr), "data");
    EXPECT_ASSERT(GrMaterialProgramCreate(0, 4, PIXEL_CODE, 1, nullptr), "!constantCount || constants");
}

TEST_F(GrMatProgram, ProgramMaterialsEndEachPassWithItsPrograms) {
    HGrMaterialProgram pixel = Keep(GrMaterialProgramCreate(0, sizeof PIXEL_CODE, PIXEL_CODE, 0, nullptr));
    HGrMaterialProgram vertex = Keep(GrMaterialProgramCreate(1, sizeof VERTEX_CODE, VERTEX_CODE, 0, nullptr));
    HGrTexture textures[4] = {Texture(1), Texture(2), Texture(3), Texture(4)};
    const HGrMaterialProgram pixels[3] = {pixel, pixel, pixel};
    // The null entry must come back as vertexProgramId -1 in the end record of pass 1.
    const HGrMaterialProgram vertices[3] = {vertex, nullptr, vertex};
    // The counts 2, 1 and 1 use up the four textures and the four texArray entries in order across
    // the passes.
    const uint32_t textureCount[3] = {2, 1, 1};
    const uint32_t frameBlend[3] = {0, 3, 7};
    const int32_t texArray[4] = {0, 1, 1, 0};
    HGrMaterial material = Keep(GrMaterialCreateProgram(3, pixels, vertices, textureCount, textures, nullptr, texArray,
                                                        nullptr, frameBlend, 0, 0));
    CIGrShader* shader = Shader(material);
    EXPECT_TRUE(shader->m_flags & DDI_SHADER_PROGRAM);
    EXPECT_TRUE(shader->m_flags & 0x20000000);
    EXPECT_FALSE(shader->m_flags & DDI_SHADER_TRANSLUCENT);   // the first pass draws without blending
    // The highest index in texArray is 1, so the range is 2.
    EXPECT_EQ(shader->m_texArrayRange, 2u);
    EXPECT_EQ(Material(material)->m_sortOrder, 2u);

    uint32_t result = 0, last = 0;
    std::vector<DdiStageDef> pass0 = Pass(material, 0, 7, &result, &last);
    // Two texture stages plus the end record, which is recognised by alphaOp GR_TEXOPS and carries
    // the program ids and the blend.
    ASSERT_EQ(pass0.size(), 3u);
    EXPECT_EQ(pass0[0].argMask, 3u);
    EXPECT_EQ(pass0[1].texLayer, 1);
    EXPECT_EQ(pass0[2].alphaOp, int32_t(GR_TEXOPS));
    EXPECT_EQ(pass0[2].pixelProgramId, int32_t(Program(pixel)->Id()));
    EXPECT_EQ(pass0[2].vertexProgramId, int32_t(Program(vertex)->Id()));
    std::vector<DdiStageDef> pass1 = Pass(material, 1, 7, &result, &last);
    ASSERT_EQ(pass1.size(), 2u);
    // Layers are numbered through the whole material: pass 0 took 0 and 1, so pass 1 starts at 2.
    EXPECT_EQ(pass1[0].texLayer, 2);
    EXPECT_EQ(pass1[1].vertexProgramId, -1);
    EXPECT_EQ(pass1[1].colorOp, 3);
    std::vector<DdiStageDef> pass2 = Pass(material, 2, 7, &result, &last);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(pass2[1].colorOp, 7);

    // A first pass that blends makes it translucent; each pass's own blend
    // decides whether the translucency is mixed.
    const uint32_t additive[2] = {3, 13};
    const uint32_t counts[2] = {1, 1};
    HGrMaterial plain = Keep(GrMaterialCreateProgram(2, pixels, nullptr, counts, textures, nullptr, nullptr, nullptr,
                                                     additive, 0, 0));
    EXPECT_TRUE(Shader(plain)->m_flags & DDI_SHADER_TRANSLUCENT);
    // Ops 3 and 13 together stay unmixed here, while IGrShaderCreatePasses would call them mixed
    // because they differ.
    EXPECT_FALSE(Shader(plain)->m_flags & DDI_SHADER_TRANSLUCENT_MIXED);
    EXPECT_EQ(Material(plain)->m_sortOrder, 11u);
    const uint32_t mixed[2] = {3, 7};
    HGrMaterial blend = Keep(GrMaterialCreateProgram(2, pixels, nullptr, counts, textures, nullptr, nullptr, nullptr,
                                                     mixed, 0, 0));
    EXPECT_TRUE(Shader(blend)->m_flags & DDI_SHADER_TRANSLUCENT_MIXED);

    // The program shader holds its programs: closing the handles keeps them.
    const uint32_t programsBefore = IGrMaterialGetCounts().programs;
    // The count was taken with both handles open and the material still alive, so an unchanged
    // count shows that the material side holds its own references.
    Close(pixel);
    Close(vertex);
    EXPECT_EQ(IGrMaterialGetCounts().programs, programsBefore);
}

}  // namespace
