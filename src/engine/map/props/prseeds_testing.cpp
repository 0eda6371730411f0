// The fuzz target's world and seeds.
#include "engine/map/props/prmodel_testing.h"
#include "engine/map/props/props.h"
#include "engine/map/props/prwrite_testing.h"

#include <cstring>


namespace {

// Numbered from 0x2000, apart from the test fixture's names, which start at 0x1000.
std::u16string FuzzName(uint32_t k) { return PropsTestArchiveName(0x2000 + k); }

std::vector<PropsTestChunk> SeedChunks() {
    std::vector<PropsTestChunk> chunks;
    PropsTestChunk empty;
    chunks.push_back(empty);
    PropsTestChunk world;
    world.version = 18;
    // The last prop, i = 11, lies at x 5450, and y peaks at 2000 when i % 5 is 4. The largest
    // codes, 231 for angles[2] and 210 for the scale, still fit their bytes.
    for (uint32_t i = 0; i < 12; ++i) {
        PropsTestPlacement p;
        p.nameIndex = uint16_t(i % 4);
        p.x = 500 + 450 * float(i);
        p.y = 800 + 300 * float(i % 5);
        p.z = -float(i * 7);
        p.angles[0] = uint8_t(i * 3);
        p.angles[2] = uint8_t(i * 21);
        p.scaleCode = uint8_t(100 + i * 10);
        // Prop 3 is a banner outside the partition; prop 5 is a tree without a model outline that
        // takes the post-processing texture.
        p.flags = uint8_t(i == 3 ? PROP_FLAG_GLOBAL : i == 5 ? PROP_FLAG_NO_OUTLINE | PROP_FLAG_POST_TEXTURE : 0);
        // Props 0, 3, 6 and 9 use names 0, 3, 2 and 1, so each of the four models gets placement
        // points once.
        if (i % 3 == 0)
            p.points = {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}};
        world.placements.push_back(p);
    }
    world.ids = {{101, 2}, {102, 7}, {103, 9}};
    world.hasTextures = true;
    world.textures = {{7, 5}, {1, 40}};
    chunks.push_back(world);
    // The same world with one placement naming the model absent from the archive, which makes its
    // bloat fail.
    PropsTestChunk missing = world;
    missing.placements[4].nameIndex = 4;
    chunks.push_back(missing);
    return chunks;
}

std::vector<uint8_t> Seed(uint8_t kind, const uint8_t* bytes, size_t count) {
    // Sized once and copied: GCC 12's optimiser misreads an insert after a
    // one-element list as writing past the list (a -Warray-bounds error).
    std::vector<uint8_t> seed(count + 1);
    seed[0] = kind;
    // An empty source may have a null pointer, which memcpy must not be given even for zero bytes.
    if (count)
        std::memcpy(seed.data() + 1, bytes, count);
    return seed;
}

}  // namespace

void PropsTestSetFuzzModels() {
    PropsTestModel rock;
    rock.radius = 60;
    rock.bound1 = 80;
    PropsTestAddShape(&rock, 0, 55);
    // Eight points of a 3 by 3 grid, from (-50, -40) to k = 7 at (0, 40), whose flag 2 ends the
    // outline.
    for (int k = 0; k < 8; ++k)
        PropsTestAddVertex(&rock, 1, k == 7 ? 2 : 0, 0, 50 * float(k % 3) - 50, 40 * float(k / 3) - 40);
    PropsTestModel tree;
    tree.radius = 120;
    tree.bound1 = 400;
    tree.grModels = 2;
    PropsTestAddShape(&tree, 2, 20);
    PropsTestModel house;
    house.radius = 300;
    house.bound1 = 350;
    house.layers = {{-40, 280}, {-200, 100}};
    PropsTestAddShape(&house, 0, 310);
    // Two runs, each closed by a vertex with flag 2: four corners of outline 1, the first carrying
    // portal 1, then a two-point run of portal 2 that belongs to no outline.
    PropsTestAddVertex(&house, 1, 0, 1, -300, -300);
    PropsTestAddVertex(&house, 1, 0, 0, 300, -300);
    PropsTestAddVertex(&house, 1, 0, 0, 300, 300);
    PropsTestAddVertex(&house, 1, 2, 0, -300, 300);
    PropsTestAddVertex(&house, 0, 0, 2, -20, 0);
    PropsTestAddVertex(&house, 0, 2, 0, 20, 0);
    PropsTestModel banner;
    banner.radius = 40;
    banner.bound1 = 200;
    // The file flag PROPS_MODEL_FILE_FLAG_NO_FADE, so this model is never faded.
    banner.fileFlags = 0x40;
    PropsTestModel missing;
    missing.exists = false;
    PropsTestSetModel(FuzzName(0), rock);
    PropsTestSetModel(FuzzName(1), tree);
    PropsTestSetModel(FuzzName(2), house);
    PropsTestSetModel(FuzzName(3), banner);
    PropsTestSetModel(FuzzName(4), missing);
}

std::u16string PropsTestFuzzNames() {
    // The order gives the name indexes the placements use. Name 5 is listed although
    // PropsTestSetFuzzModels sets no model for it.
    return PropsTestNames({FuzzName(0), FuzzName(1), FuzzName(2), FuzzName(3), FuzzName(4), FuzzName(5)});
}

// The recording engine must be in force because the bloat reads collision data through the model
// table. Installing it forgets models set before, and the end restores the engine's own calls, so
// a caller with its own test models must set them up afterwards.
std::vector<std::vector<uint8_t>> PropsTestSeeds() {
    PropsTestModelsBegin();
    PropsTestSetFuzzModels();
    const std::u16string names = PropsTestFuzzNames();
    std::vector<std::vector<uint8_t>> seeds;
    for (const PropsTestChunk& chunk : SeedChunks()) {
        const std::vector<uint8_t> stripped = PropsWriteStripped(chunk);
        seeds.push_back(Seed(0, stripped.data(), stripped.size()));
        TArray<uint8_t> bloated(256);
        // A chunk whose bloat fails, like the one with the missing model, leaves only its Stripped
        // seed.
        if (PropsBloat(uint32_t(stripped.size()), stripped.data(), names.c_str(), nullptr, &bloated))
            seeds.push_back(Seed(1, bloated.Ptr(), bloated.Count()));
    }
    PropsTestModelsEnd();
    return seeds;
}
