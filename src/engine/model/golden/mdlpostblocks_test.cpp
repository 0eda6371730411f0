// The material blocks the engine holds are what their writer makes from
// the listings, and each is a block the back end can draw.
#include "engine/gr/materials/grmatblock.h"
#include "engine/model/golden/mdlpostblocks_testing.h"
#include "engine/model/post/mdlpostpass.h"
#include "testing/zv_test.h"

#include <cstdlib>
#include <fstream>
#include <vector>

TEST(MdlPostBlocks, TheEngineHoldsWhatTheWriterMakes) {
    // With the variable set, the test turns into the generator: it writes the source to that path
    // and skips, so nothing is compared until the program is built again with the new file and run
    // without the variable.
    if (const char* path = std::getenv("ZV_MDL_BLOCKS_WRITE")) {
        std::ofstream(path, std::ios::binary) << MdlPostBlocksSource();
        GTEST_SKIP() << "wrote " << path;
    }
    for (uint32_t id = 0; id < MDL_POST_BLOCKS; ++id) {
        const std::vector<uint8_t> written = MdlPostBlockWrite(id);
        ASSERT_FALSE(written.empty()) << "block " << id << " does not assemble";
        // The whole held block is compared, length included, so a changed listing, register or
        // sampler shows up here as stale data.
        const std::vector<uint8_t> held(g_mdlPostBlocks[id].data, g_mdlPostBlocks[id].data + g_mdlPostBlocks[id].bytes);
        EXPECT_EQ(held, written) << "block " << id
                                 << ": run this test with ZV_MDL_BLOCKS_WRITE=<source>/mdlpostblocks.cpp";
        EXPECT_EQ(GrMaterialBlockCheck(held.data(), uint32_t(held.size())), nullptr);
        uint32_t bytes = 0;
        EXPECT_NE(GrMaterialBlockFindChunk(held.data(), uint32_t(held.size()), MMAT_CHUNK_SHADERS, &bytes), nullptr);
    }
    // No shader chunk is looked for in the impostor's block, since its writer adds none.
    const std::vector<uint8_t> impostor(g_mdlImpostorBlock.data, g_mdlImpostorBlock.data + g_mdlImpostorBlock.bytes);
    EXPECT_EQ(impostor, MdlImpostorBlockWrite());
    EXPECT_EQ(GrMaterialBlockCheck(impostor.data(), uint32_t(impostor.size())), nullptr);
}
