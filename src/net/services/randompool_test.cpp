// The random pool: fresh bytes on every fill, whatever the input, and
// distinct output for two threads drawing at once.
#include "net/services/randompool.h"
#include "testing/zv_test.h"

#include <array>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(RandomPool, EveryFillGivesNewBytes) {
    std::set<std::vector<uint8_t>> seen;
    for (uint32_t bytes : {1u, 4u, 20u, 21u, 64u}) {
        for (int k = 0; k < 50; ++k) {
            // The same input every time: only the pool makes them differ.
            std::vector<uint8_t> buf(bytes, 0x5A);
            RandomPoolFill(bytes, buf.data());
            if (bytes >= 4) {
                EXPECT_TRUE(seen.insert(buf).second) << bytes << " bytes, fill " << k;
            }
        }
    }
}

TEST(RandomPool, TwoThreadsNeverGetOneSeed) {
    constexpr int FILLS = 2000;
    std::vector<std::array<uint8_t, 20>> out[2];
    auto draw = [](std::vector<std::array<uint8_t, 20>>* results) {
        for (int k = 0; k < FILLS; ++k) {
            std::array<uint8_t, 20> seed{};
            RandomPoolFill(20, seed.data());
            results->push_back(seed);
        }
    };
    std::thread first(draw, &out[0]);
    std::thread second(draw, &out[1]);
    first.join();
    second.join();
    std::set<std::array<uint8_t, 20>> all(out[0].begin(), out[0].end());
    all.insert(out[1].begin(), out[1].end());
    EXPECT_EQ(all.size(), size_t(2 * FILLS));
}

}  // namespace
