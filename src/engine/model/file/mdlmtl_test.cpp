// The material conversion tables, and the writer's inverses of them.
#include "engine/model/file/mdlmtl.h"

#include "engine/model/writer/mdlbuild_testing.h"
#include "testing/zv_test.h"

namespace {

TEST(MdlMtl, SortModes) {
    const uint32_t expected[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15, 0, 0};
    for (uint32_t mode = 0; mode < 13; ++mode)
        EXPECT_EQ(MdlMtlConvertSortMode(uint8_t(mode)), expected[mode]) << mode;
    EXPECT_EQ(MdlMtlConvertSortMode(0x80 | 8), 11u);   // bit 7 is not the sort mode's
    EXPECT_EQ(MdlMtlConvertSortMode(0x7F), 0u);
}

TEST(MdlMtl, LayerOperations) {
    const uint32_t expected[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6, 0, 0};
    for (uint32_t op = 0; op < 15; ++op)
        EXPECT_EQ(MdlMtlConvertTexOp(op), expected[op]) << op;
    EXPECT_EQ(MdlMtlConvertTexOp(255), 0u);
}

TEST(MdlMtl, RenderFlags) {
    struct Case {
        uint8_t file;
        uint32_t flags, flags2;
    } cases[] = {
        {0x0, 0, 0},
        {0x1, 0x80, 0},
        {0x2, 0x20000, 0x2},
        {0x4, 0x80000, 0},
        {0x6, 0x20000 | 0x80000 | 0x40000, 0x2},   // bits 1 and 2 together add 0x40000
        {0x8, 0x40, 0},
        {0x10, 0, 0x4},
        {0x20, 0, 0x8},
        {0x3F, 0x80 | 0x20000 | 0x80000 | 0x40000 | 0x40, 0x2 | 0x4 | 0x8},
    };
    for (const Case& c : cases) {
        uint32_t flags2 = 0;
        EXPECT_EQ(MdlMtlConvertRenderFlags(c.file, &flags2), c.flags) << int(c.file);
        EXPECT_EQ(flags2, c.flags2) << int(c.file);
    }
}

TEST(MdlMtl, TextureFlagBitsAndTheirCleanUp) {
    // Each file bit with 0x1 and a partner that keeps the clean-up from
    // removing it.
    struct Case {
        uint32_t file, layer;
    } cases[] = {
        {0x1 | 0x4, 0x1 | 0x8},
        {0x2 | 0x8, 0x2 | 0x20},
        {0x1 | 0x800, 0x1 | 0x10},
        {0x1 | 0x1000, 0x1 | 0x40},
        {0x1 | 0x4 | 0x10, 0x1 | 0x8 | 0x200000},
        {0x1 | 0x4 | 0x20, 0x1 | 0x8 | 0x40000},
        {0x1 | 0x4 | 0x40, 0x1 | 0x8 | 0x800},
        {0x80 | 0x100 | 0x200 | 0x400, 0x80 | 0x100 | 0x200 | 0x400},
        {0x2000 | 0x4000 | 0x8000, 0x4000 | 0x8000 | 0x20000},
        {0x10000, 0x80000},
        // The clean-up rules.
        {0x3, 0},                          // 0x1 and 0x2 together
        {0x1 | 0x4 | 0x8, 0},              // 0x8 and 0x20 together, then nothing left beside 0x1
        {0x1 | 0x800 | 0x1000, 0},         // 0x10 and 0x40 together
        {0x1 | 0x4 | 0x8 | 0x800, 0x1 | 0x10},
        {0x4 | 0x800, 0},                  // neither 0x1 nor 0x2: the partners go
        {0x1, 0},                          // 0x1 alone: it goes
        {0x2 | 0x80, 0x80},
        {0x3 | 0x4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MdlMtlConvertTexFlags(c.file), c.layer) << std::hex << c.file;
}

TEST(MdlMtl, TextureArrayIndex) {
    int32_t index = 99;
    for (int32_t value : {0, 1, 127, -1, -2, -3}) {
        EXPECT_TRUE(MdlMtlConvertTexArray(value, &index));
        EXPECT_EQ(index, value);
    }
    EXPECT_FALSE(MdlMtlConvertTexArray(-4, &index));
    EXPECT_FALSE(MdlMtlConvertTexArray(-128, &index));
}

TEST(MdlMtl, ModeBytes) {
    const uint8_t cube = 0x80;
    const uint8_t expected[] = {6, 0, 1, 2, 3, 4, 5, 6, 6};
    for (uint8_t mode = 0; mode < 9; ++mode)
        EXPECT_EQ(MdlMtlConvertMode(mode, cube), expected[mode]) << int(mode);
    EXPECT_EQ(MdlMtlConvertMode(31, cube), 6);
    // Slot value 5 needs the cube bit of the layer's path index.
    EXPECT_EQ(MdlMtlConvertMode(5, 0x03), 6);
    EXPECT_EQ(MdlMtlConvertMode(5, 0x83), 4);
    // Bit 5 stays, whatever the slot.
    EXPECT_EQ(MdlMtlConvertMode(0x20 | 2, 0), 0x20 | 1);
    EXPECT_EQ(MdlMtlConvertMode(0x20 | 9, 0), 0x20 | 6);
    EXPECT_EQ(MdlMtlConvertMode(0xC0 | 1, 0), 0);   // bits 6 and 7 are not kept
}

// What the reader makes of a file value, the writer turns back into a file
// value that the reader makes the same of.
TEST(MdlMtl, WriterInversesGiveTheSameValuesBack) {
    for (uint32_t file = 0; file < 256; ++file) {
        uint32_t flags2 = 0;
        const uint32_t flags = MdlMtlConvertRenderFlags(uint8_t(file), &flags2);
        uint32_t again2 = 0;
        EXPECT_EQ(MdlMtlConvertRenderFlags(MdlBuildRenderFlags(flags, flags2), &again2), flags);
        EXPECT_EQ(again2, flags2);
        const uint32_t sort = MdlMtlConvertSortMode(uint8_t(file));
        EXPECT_EQ(MdlMtlConvertSortMode(MdlBuildSortMode(sort)), sort);
        const uint32_t op = MdlMtlConvertTexOp(file);
        EXPECT_EQ(MdlMtlConvertTexOp(MdlBuildTexOp(op)), op);
        for (uint8_t path : {uint8_t(0), uint8_t(0x80)}) {
            const uint8_t mode = MdlMtlConvertMode(uint8_t(file), path);
            EXPECT_EQ(MdlMtlConvertMode(MdlBuildMode(mode), path), mode);
        }
    }
    for (uint32_t file = 0; file < 0x10000; ++file) {
        const uint32_t flags = MdlMtlConvertTexFlags(file);
        ASSERT_EQ(MdlMtlConvertTexFlags(MdlBuildTexFlags(flags)), flags) << std::hex << file;
    }
}

}  // namespace
