// The blocks the skill icons hold are what the writer makes from its
// listings, and each is a block the graphics front end takes.
#include "engine/gr/materials/grmatblock.h"
#include "testing/zv_test.h"
#include "skmatwrite.h"
#include "ui/game/skills/gmskmatblocks.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::vector<uint8_t> Held(const GmSkMatBlock& block) { return {block.data, block.data + block.bytes}; }

TEST(SkMat, TheIconsHoldWhatTheWriterMakes) {
    const std::vector<uint8_t> plain = SkMatWriteIconBlock(false), grey = SkMatWriteIconBlock(true);
    ASSERT_FALSE(plain.empty()) << "the listings do not assemble";
    ASSERT_FALSE(grey.empty()) << "the listings do not assemble";
    EXPECT_EQ(Held(g_gmSkIconBlock), plain) << "run build/debug/bin/skmat src/ui/game/skills/gmskmatblocks.cpp";
    EXPECT_EQ(Held(g_gmSkIconDesaturatedBlock), grey)
        << "run build/debug/bin/skmat src/ui/game/skills/gmskmatblocks.cpp";
    for (const std::vector<uint8_t>* block : {&plain, &grey}) {
        EXPECT_EQ(GrMaterialBlockCheck(block->data(), uint32_t(block->size())), nullptr);
        uint32_t bytes = 0;
        EXPECT_NE(GrMaterialBlockFindChunk(block->data(), uint32_t(block->size()), MMAT_CHUNK_SHADERS, &bytes),
                  nullptr);
        EXPECT_NE(GrMaterialBlockFindChunk(block->data(), uint32_t(block->size()), MMAT_CHUNK_LAYERS, &bytes),
                  nullptr);
    }
}

TEST(SkMat, TheToolWritesTheSourceFile) {
    const std::string path = ZvTestTempDir() + "/gmskmatblocks.cpp";
    const std::string command = std::string(ZV_TOOL) + " " + path;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), SkMatSource());
    std::ifstream checkedIn(ZV_SKMAT_SOURCE, std::ios::binary);
    std::stringstream held;
    held << checkedIn.rdbuf();
    EXPECT_EQ(held.str(), SkMatSource()) << "the checked-in file differs from what the tool writes";
}

}  // namespace
