// The icon cache against a least-recently-used model written with
// std::list and std::unordered_map: the same hits and misses, the same
// eviction order, the bound on entries, and textures that outlive eviction
// in the hands of those who took a reference.
#include "ui/icons/uiiconcache.h"

#include "ui/icons/uiicons_test_util.h"

#include <list>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Each load makes a new solid texture on the recording device and is
// counted per key.
class CCountingCache : public TIconCache {
public:
    explicit CCountingCache(uint32_t maxCount) : TIconCache(maxCount) {}
    std::vector<uint32_t> loads;

protected:
    HGrTexture Load(uint32_t key) override {
        loads.push_back(key);
        const uint32_t argb = 0xFF000000 | key;
        return GrTextureCreateSolidEx(&argb, 0);
    }
};

class LruModel {
public:
    explicit LruModel(size_t max) : m_max(max) {}
    // True on a hit.
    bool Touch(uint32_t key) {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            m_order.splice(m_order.end(), m_order, found->second);
            return true;
        }
        m_order.push_back(key);
        m_index[key] = std::prev(m_order.end());
        if (m_order.size() > m_max) {
            m_index.erase(m_order.front());
            m_order.pop_front();
        }
        return false;
    }
    void Drop(uint32_t key) {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return;
        m_order.erase(found->second);
        m_index.erase(found);
    }
    const std::list<uint32_t>& Order() const { return m_order; }

private:
    size_t m_max;
    std::list<uint32_t> m_order;
    std::unordered_map<uint32_t, std::list<uint32_t>::iterator> m_index;
};

std::vector<uint32_t> RecencyOf(const TIconCache& cache) {
    std::vector<uint32_t> keys;
    for (const CIconEntry* entry = cache.Oldest(); entry; entry = cache.Newer(entry))
        keys.push_back(entry->m_key);
    return keys;
}

using IconCacheTest = uiiconstest::IconsTest;

TEST_F(IconCacheTest, ARefreshedOldEntrySurvivesTheNextMiss) {
    CCountingCache cache(3);
    HGrTexture first = cache.Lookup(1);
    cache.Lookup(2);
    cache.Lookup(3);
    EXPECT_EQ(cache.Lookup(1), first);   // a hit, and now the most recent
    cache.Lookup(4);                     // evicts 2, the least recently used
    EXPECT_EQ(RecencyOf(cache), (std::vector<uint32_t>{3, 1, 4}));
    EXPECT_EQ(cache.loads, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(cache.Count(), 3u);
}

TEST_F(IconCacheTest, MatchesTheListAndMapModel) {
    // The frame system's own textures.
    const uint32_t base = GrTestLiveCount(GR_TEST_TEXTURE);
    for (uint32_t max : {1u, 5u, 54u, 64u}) {
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(testing::Message() << "max " << max << " seed " << seed);
            std::mt19937 rng(seed * 7919 + max);
            CCountingCache cache(max);
            LruModel model(max);
            // Keys from a working set a little larger than the cache, a few
            // much hotter than the rest.
            const uint32_t workingSet = max + max / 2 + 2;
            std::vector<HGrTexture> held;
            for (uint32_t step = 0; step < 2000; ++step) {
                const uint32_t roll = rng() % 100;
                uint32_t key = roll < 40 ? 1 + rng() % (workingSet / 4 + 1) : 1 + rng() % workingSet;
                if (roll >= 97) {
                    cache.Drop(key);
                    model.Drop(key);
                } else {
                    const size_t loadsBefore = cache.loads.size();
                    HGrTexture texture = cache.Lookup(key);
                    const bool hit = model.Touch(key);
                    ASSERT_EQ(cache.loads.size() == loadsBefore, hit) << "step " << step << " key " << key;
                    ASSERT_NE(texture, nullptr);
                    if (step % 50 == 0)
                        held.push_back(HandleDuplicate(texture));
                }
                ASSERT_EQ(cache.Count(), model.Order().size());
                ASSERT_LE(cache.Count(), max);
                ASSERT_EQ(RecencyOf(cache), std::vector<uint32_t>(model.Order().begin(), model.Order().end()));
            }
            // Each entry holds one texture and each reference taken holds
            // its own, also after its entry went.
            EXPECT_GE(GrTestLiveCount(GR_TEST_TEXTURE), base + cache.Count());
            for (HGrTexture texture : held)
                HandleClose(texture);
            EXPECT_EQ(GrTestLiveCount(GR_TEST_TEXTURE), base + cache.Count());
            cache.Clear();
            EXPECT_EQ(cache.Count(), 0u);
            EXPECT_EQ(GrTestLiveCount(GR_TEST_TEXTURE), base);
        }
    }
}

TEST_F(IconCacheTest, DroppingAnAbsentKeyChangesNothing) {
    const uint32_t base = GrTestLiveCount(GR_TEST_TEXTURE);
    CCountingCache cache(2);
    cache.Lookup(5);
    cache.Drop(6);
    EXPECT_EQ(cache.Count(), 1u);
    cache.Drop(5);
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_TEXTURE), base);
    // A dropped key loads again.
    cache.Lookup(5);
    EXPECT_EQ(cache.loads, (std::vector<uint32_t>{5, 5}));
}

}  // namespace
