// The icon texture cache against a model written with std::list and
// std::map: references, the use order, preloading, the trim that frees
// only unreferenced records, and the conversion format.
#include "ui/game/skills/gmsktexcache.h"

#include "ui/game/skills/gmskills_fixture.h"

#include <algorithm>
#include <list>
#include <random>

namespace {

using namespace gmskillstest;

class CacheModel {
public:
    void AddRef(uint32_t id) {
        Touch(id);
        ++m_refs[id];
    }
    void Get(uint32_t id) { Touch(id); }
    void Release(uint32_t id) { --m_refs[id]; }
    void Preload(uint32_t id) {
        if (!m_refs.count(id)) {
            m_order.push_back(id);
            m_refs[id] = 0;
        }
    }
    void Trim(uint32_t keep) {
        for (auto it = m_order.begin(); it != m_order.end() && m_order.size() > keep;) {
            if (m_refs[*it] == 0) {
                m_refs.erase(*it);
                it = m_order.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::vector<uint32_t> Order() const { return {m_order.begin(), m_order.end()}; }
    uint32_t Refs(uint32_t id) const {
        auto found = m_refs.find(id);
        return found == m_refs.end() ? 0 : found->second;
    }
    bool Referenced(uint32_t id) const { return Refs(id) > 0; }

private:
    void Touch(uint32_t id) {
        m_order.remove(id);
        m_order.push_back(id);
        m_refs.emplace(id, 0);
    }
    std::list<uint32_t> m_order;
    std::map<uint32_t, uint32_t> m_refs;
};

class GmSkTexCacheTest : public SkillsTest {
protected:
    void SetUp() override {
        SkillsTest::SetUp();
        IconCacheCreate();
    }
    void BeforeShutdown() override {
        if (IconCacheExists()) {
            for (uint32_t id : IconCacheOrder())
                while (IconCacheRefCount(id))
                    IconCacheRelease(id);
            IconCacheDestroy();
        }
    }
};

TEST_F(GmSkTexCacheTest, TrimmingTo100Of150With80ReferencedFreesTheOldestFiftyUnreferenced) {
    CacheModel model;
    // 150 records, every other one of the first 160 ids referenced until 80
    // are.
    uint32_t referenced = 0;
    for (uint32_t id = 1; id <= 150; ++id) {
        const bool ref = referenced < 80 && (id % 2 == 0 || id > 140);
        if (ref) {
            IconCacheAddRef(id);
            model.AddRef(id);
            ++referenced;
        } else {
            IconCachePreload(id);
            model.Preload(id);
        }
    }
    ASSERT_EQ(IconCacheCount(), 150u);
    IconCacheTrim(100);
    model.Trim(100);
    EXPECT_EQ(IconCacheCount(), 100u);
    EXPECT_EQ(IconCacheOrder(), model.Order());
    for (uint32_t id = 1; id <= 150; ++id) {
        if (model.Referenced(id)) {
            EXPECT_TRUE(IconCacheHas(id)) << "a referenced record went: " << id;
        }
    }

    // With the unreferenced ones gone the trim stops early.
    IconCacheTrim(10);
    model.Trim(10);
    EXPECT_EQ(IconCacheCount(), referenced);
    EXPECT_EQ(IconCacheOrder(), model.Order());
}

TEST_F(GmSkTexCacheTest, RandomUseMatchesTheModel) {
    CacheModel model;
    std::mt19937 random(163);
    for (int step = 0; step < 3000; ++step) {
        const uint32_t id = 1 + random() % 60;
        switch (random() % 5) {
        case 0:
        case 1: {
            HGrTexture texture = nullptr;
            IconCacheAddRef(id, random() % 2 ? &texture : nullptr);
            model.AddRef(id);
            if (texture)
                HandleClose(texture);
            break;
        }
        case 2:
            if (model.Referenced(id)) {
                HGrTexture texture = nullptr;
                IconCacheGet(id, &texture);
                ASSERT_NE(texture, nullptr);
                HandleClose(texture);
                model.Get(id);
                IconCacheRelease(id);
                model.Release(id);
            }
            break;
        case 3:
            IconCachePreload(id);
            model.Preload(id);
            break;
        default: {
            const uint32_t keep = random() % 50;
            IconCacheTrim(keep);
            model.Trim(keep);
            break;
        }
        }
        ASSERT_EQ(IconCacheOrder(), model.Order()) << "step " << step;
        ASSERT_EQ(IconCacheRefCount(id), model.Refs(id)) << "step " << step;
    }
}

TEST_F(GmSkTexCacheTest, PreloadingTakesNoReferenceAndKeepsTheUseOrder) {
    IconCacheAddRef(7);
    IconCacheAddRef(8);
    IconCachePreload(7);
    IconCachePreload(9);
    EXPECT_EQ(IconCacheOrder(), (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(IconCacheRefCount(7), 1u);
    EXPECT_EQ(IconCacheRefCount(9), 0u);
    IconCacheAddRef(7);
    EXPECT_EQ(IconCacheOrder(), (std::vector<uint32_t>{8, 9, 7}));
    EXPECT_EQ(IconCacheRefCount(7), 2u);
    // The handles given out outlive the record's reference.
    HGrTexture texture = nullptr;
    IconCacheGet(8, &texture);
    IconCacheRelease(8);
    IconCacheTrim(0);
    EXPECT_FALSE(IconCacheHas(8));
    EXPECT_TRUE(IconCacheHas(7));
    HandleClose(texture);
}

// The converted copy replaces the loaded texture, which the cache closes
// (the leak check at teardown finds none left).
TEST_F(GmSkTexCacheTest, WithAFormatTheIconsAreCopiesInIt) {
    const IconCacheFormat format{15, 64, 64};
    IconCacheSetFormat(&format);
    HGrTexture a = nullptr;
    IconCacheAddRef(11, &a);
    IconCacheSetFormat(nullptr);
    HGrTexture b = nullptr;
    IconCacheAddRef(12, &b);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    HandleClose(a);
    HandleClose(b);
}

}  // namespace
