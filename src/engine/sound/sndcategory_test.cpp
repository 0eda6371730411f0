// The category file and the play limits.
#include "engine/sound/sndcategory.h"

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/strfile_testing.h"
#include "engine/sound/sndutility.h"
#include "testing/zv_test.h"

namespace {

class SndCategoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        StrFileFakeInstall();
        SndCategoriesDestroy();
    }
    void TearDown() override {
        SndCategoriesDestroy();
        StrFileFakeUninstall();
    }
    void Load(const std::string& text) {
        StrFileFakeSet(u"cat.ini", text);
        SndLoadCategories(u"cat.ini");
    }
    LogCapture m_log;
};

TEST_F(SndCategoryTest, LoadsValuesAndDefaults) {
    Load("; the categories\n"
         "[steps]\nVolume=-300\nEffects=-200\nMinSounds=2\nMaxSounds=6\nSoundType=1\n3DMode=2\nMute=0\n"
         "[music]\nSoundType=3\n"
         "[bare]\n");
    EXPECT_FALSE(SndCategoryFileMissing());
    const SndCategory* steps = SndCategoryFind(SndPackName("steps"));
    ASSERT_NE(steps, nullptr);
    EXPECT_STREQ(steps->name, "steps");
    EXPECT_EQ(steps->volume, -300);
    EXPECT_EQ(steps->effects, -200);
    EXPECT_EQ(steps->minSounds, 2);
    EXPECT_EQ(steps->maxSounds, 6);
    EXPECT_EQ(steps->playLimit, 6);
    EXPECT_EQ(steps->soundType, 1u);
    EXPECT_EQ(SndCategory3dFlags(steps), 0x1C00u);
    const SndCategory* music = SndCategoryFind(SND_CATEGORY_MUSIC);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->soundType, 3u);
    const SndCategory* bare = SndCategoryFind(SndPackName("bare"));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->volume, 0);
    EXPECT_EQ(bare->effects, -10000);
    EXPECT_EQ(bare->minSounds, 4);
    EXPECT_EQ(bare->maxSounds, 8);
    EXPECT_EQ(bare->playLimit, 8);
    EXPECT_EQ(SndCategory3dFlags(bare), 0u);
    // An id without a record plays under the default category, made with
    // zero limits once a file was read.
    const SndCategory* other = SndCategoryLookup(0x31234567);
    EXPECT_EQ(other->id, SND_CATEGORY_DEFAULT);
    EXPECT_EQ(other->maxSounds, 0);
}

// Outside content never asserts: bad numbers and missing keys take the
// defaults, values out of range are held, long names are skipped.
TEST_F(SndCategoryTest, BadContentTakesDefaults) {
    Load("[odd]\nVolume=loud\nMinSounds=-5\nMaxSounds=100000\nSoundType=9\n3DMode=3\n"
         "[neg]\n3DMode=-1\nSoundType=-2\n"
         "[toolongname]\nVolume=1\n");
    const SndCategory* odd = SndCategoryFind(SndPackName("odd"));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->volume, 0);
    EXPECT_EQ(odd->minSounds, 0);
    EXPECT_EQ(odd->maxSounds, SND_CATEGORY_MAX_COUNT);
    EXPECT_EQ(odd->soundType, 0u);
    EXPECT_EQ(odd->mode3d, 0u);
    const SndCategory* neg = SndCategoryFind(SndPackName("neg"));
    ASSERT_NE(neg, nullptr);
    EXPECT_EQ(neg->mode3d, 0u);
    EXPECT_EQ(neg->soundType, 0u);
    EXPECT_TRUE(m_log.Saw(u"Sound: Category name 'toolongname' is longer than seven characters"));
    EXPECT_EQ(SndCategoryFind(SndPackName("toolong")), nullptr);
    EXPECT_EQ(SndCategoryCount(), 2u);
}

TEST_F(SndCategoryTest, MissingFile) {
    SndLoadCategories(u"nothing.ini");
    EXPECT_TRUE(SndCategoryFileMissing());
    EXPECT_TRUE(m_log.Saw(u"Sound: Failed to load category init file nothing.ini"));
    // An archive path shows as its file id.
    char16_t path[3];
    FormatArchiveFileId(SND_CATEGORY_FILE_ID, path);
    SndLoadCategories(path);
    EXPECT_TRUE(m_log.Saw(u"Sound: Failed to load category init file 0x02ac58"));
    // Without a file every category plays 4..12 sounds, 8 at first.
    const SndCategory* made = SndCategoryLookup(SndPackName("fresh"));
    EXPECT_EQ(made->id, SND_CATEGORY_DEFAULT);
    EXPECT_EQ(made->minSounds, 4);
    EXPECT_EQ(made->maxSounds, 12);
    EXPECT_EQ(made->playLimit, 8);
    SndLoadCategories(u"");
    EXPECT_TRUE(SndCategoryFileMissing());
}

// The limit moves only when the computed value differs by more than 1.
TEST_F(SndCategoryTest, LimitHysteresis) {
    SndCategory* c = SndCategoryGetOrCreate(SndPackName("hyst"));
    c->minSounds = 0;
    c->maxSounds = 10;
    c->playLimit = 5;
    const struct {
        float fraction;
        int32_t limit;
    } steps[] = {
        {0.6f, 5},    // 6: within 1
        {0.4f, 5},    // 4: within 1
        {0.7f, 7},    // 7: taken
        {0.65f, 7},   // 6.5 rounds to 6 (ties to even): within 1
        {0.25f, 2},   // 2.5 rounds to 2: taken
        {0.1f, 2},    // 1: within 1
        {0.0f, 0},    // 0: taken
        {1.0f, 10},
    };
    for (const auto& s : steps) {
        SndCategoryUpdateLimit(c, s.fraction);
        EXPECT_EQ(c->playLimit, s.limit) << s.fraction;
    }
}

TEST_F(SndCategoryTest, SoloAndMute) {
    Load("[a]\nMinSounds=2\nMaxSounds=4\nSolo=1\n[b]\nMinSounds=2\nMaxSounds=4\n[c]\nMute=1\n");
    SndCategoryUpdateAllLimits(1.0f);
    EXPECT_EQ(SndCategoryFind(SndPackName("a"))->playLimit, 4);
    EXPECT_EQ(SndCategoryFind(SndPackName("b"))->playLimit, 0);
    EXPECT_EQ(SndCategoryFind(SndPackName("c"))->playLimit, 0);
    // Reloading updates in place.
    SndCategory* a = SndCategoryFind(SndPackName("a"));
    Load("[a]\nMinSounds=1\nMaxSounds=3\n");
    EXPECT_EQ(SndCategoryFind(SndPackName("a")), a);
    EXPECT_EQ(a->maxSounds, 3);
}

}  // namespace
