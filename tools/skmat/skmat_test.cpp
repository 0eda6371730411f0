// The blocks the skill icons hold are what the writer makes from its
// listings, and each is a block the graphics front end takes.
#include "engine/gr/materials/grmatblock.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"
#include "skmatwrite.h"
#include "ui/game/skills/gmskmatblocks.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::vector<uint8_t> Held(const GmSkMatBlock& block) { return {block.data, block.data + block.bytes}; }

// Compares the compiled-in blocks byte for byte with freshly assembled ones, so a changed listing
// fails here until the source file is generated again.
TEST(SkMat, TheIconsHoldWhatTheWriterMakes) {
    const std::vector<uint8_t> plain = SkMatWriteIconBlock(false), grey = SkMatWriteIconBlock(true);
    // An empty block means a listing failed to assemble; stopping here keeps that from being
    // reported as an outdated source file.
    ASSERT_FALSE(plain.empty()) << "the listings do not assemble";
    ASSERT_FALSE(grey.empty()) << "the listings do not assemble";
    EXPECT_EQ(Held(g_gmSkIconBlock), plain) << "run build/debug/bin/skmat src/ui/game/skills/gmskmatblocks.cpp";
    EXPECT_EQ(Held(g_gmSkIconDesaturatedBlock), grey)
        << "run build/debug/bin/skmat src/ui/game/skills/gmskmatblocks.cpp";
    // The desaturated block differs in its pixel program and layer count, so both go through the
    // checks. A null from the block check is the passing result, while a null from the chunk
    // search means the chunk is absent.
    for (const std::vector<uint8_t>* block : {&plain, &grey}) {
        EXPECT_EQ(GrMaterialBlockCheck(block->data(), uint32_t(block->size())), nullptr);
        uint32_t bytes = 0;
        EXPECT_NE(GrMaterialBlockFindChunk(block->data(), uint32_t(block->size()), MMAT_CHUNK_SHADERS, &bytes),
                  nullptr);
        EXPECT_NE(GrMaterialBlockFindChunk(block->data(), uint32_t(block->size()), MMAT_CHUNK_LAYERS, &bytes),
                  nullptr);
    }
}

// Runs the built tool as a separate process, then holds two files against SkMatSource: the one
// just written and the checked-in one. The first comparison tests the tool's writing, the second
// whether the checked-in text is current.
TEST(SkMat, TheToolWritesTheSourceFile) {
    const std::string path = ZvTestTempDir() + "/gmskmatblocks.cpp";
    const std::string command = std::string(ZV_TOOL) + " " + path;
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Both files are read in binary so that line endings count in the comparison.
    std::ifstream in(path, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), SkMatSource());
    std::ifstream checkedIn(ZV_SKMAT_SOURCE, std::ios::binary);
    std::stringstream held;
    held << checkedIn.rdbuf();
    EXPECT_EQ(held.str(), SkMatSource()) << "the checked-in file differs from what the tool writes";
}

// A switch is no file name, and a write that fails part-way (here the file
// size limit stops it) leaves the file that was there as it was.
TEST(SkMat, OddArgumentsAreRefusedAndAFailedWriteKeepsTheOldFile) {
    const std::string dir = ZvTestTempDir();
    std::string out, err;
    EXPECT_EQ(ZvRunTool(ZV_TOOL, "--help", dir, 20, &out, &err), 0);
    EXPECT_NE(out.find("usage: skmat"), std::string::npos);
    struct Odd {
        const char* args;
        const char* said;
    };
    // No argument, one too many and a switch must each end with exit code 2 and say why on stderr.
    for (const Odd& odd : {Odd{"", "usage"}, Odd{"a.cpp b.cpp", "usage"}, Odd{"--out", "unknown switch --out"}}) {
        EXPECT_EQ(ZvRunTool(ZV_TOOL, odd.args, dir, 20, &out, &err), 2) << odd.args;
        EXPECT_NE(err.find(odd.said), std::string::npos) << odd.args << ": " << err;
    }
    const std::string path = dir + "/held.cpp";
    {
        std::ofstream old(path, std::ios::binary);
        old << "the file before";
    }
    // The path passed as the argument becomes $0 of the inner shell. Ignoring XFSZ, which lasts
    // through exec, turns the exceeded size limit into a write error the tool can report, where
    // the signal would otherwise kill it.
    const std::string limited = "sh -c 'trap \"\" XFSZ; ulimit -f 1; exec " + std::string(ZV_TOOL) + " \"$0\"'";
    EXPECT_EQ(ZvRunTool(limited, path, dir, 20, &out, &err), 1) << err;
    EXPECT_NE(err.find("skmat: " + path), std::string::npos) << err;
    EXPECT_EQ(ZvReadFile(path), "the file before");
}

}  // namespace
