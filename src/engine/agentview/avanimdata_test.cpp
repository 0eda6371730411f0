// The character animation data on models of the model engine: the shared
// records and their purge on the context's clock, the sequence keys, the
// choice with the sets' fallback orders and the sequence fallbacks, skill
// sequences, special idles, link keys and the flag changes.
#include "engine/agentview/avanimdata.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop_testing.h"
#include "core/endian/endian.h"
#include "engine/agentview/avfallback.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr uint32_t IDLE = 0x33E46F23;   // animation 2's code
constexpr uint32_t WALK = 0x33E48D3C;   // animation 1's code
constexpr uint32_t ATTACK = 0x34D2901F; // animation 44's code (first-try flag)

class AnimDataTest : public PropContextTest {
protected:
    void SetUp() override {
        PropContextTest::SetUp();
        ASSERT_TRUE(m_archive.IsOpen());
        GrRegisterAll();
        ImgRegisterAll();
        const uint64_t start = TimeSecondsToFileTime(3600);
        TimeSetRealTime(uint32_t(start), uint32_t(start >> 32), 1000);
        TimeUseContextClock();
        SeqFallbacksInit();
        AnimDataInit();
    }
    void TearDown() override {
        for (HModel model : m_models)
            HandleClose(model);
        AnimDataShutdown();
        ModelShutdown();
        TimeUseRealClock();
        PropContextTest::TearDown();
    }

    // A model of these sequence ids (each repeated as often as given) and
    // these link keys.
    HModel Model(const std::string& name, std::vector<std::pair<uint32_t, uint32_t>> ids,
                 const std::vector<uint32_t>& linkKeys = {}) {
        CModelFile file;
        MdlBuildMinimal(&file);
        CModelSkeleton& skel = file.skel;
        skel.sequences.clear();
        skel.seqTimes.clear();
        std::sort(ids.begin(), ids.end());
        for (const auto& [id, count] : ids)
            for (uint32_t i = 0; i < count; ++i)
                MdlTestAddSequence(&skel, id, 0, 1000);
        skel.actionPointCount = uint32_t(linkKeys.size());
        skel.actionPoints.assign(linkKeys.size() * MDL_ACTION_POINT_BYTES, 0);
        for (size_t i = 0; i < linkKeys.size(); ++i)
            EndianStore32(skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i, linkKeys[i]);
        uint8_t* flags = skel.geoAnims.fixed.data() + 12;
        EndianStore32(flags, EndianLoad32(flags) | uint32_t(linkKeys.size()) << 8);
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        const std::u16string path = m_archive.PutLoose(name, bytes);
        const GrVector3 at{0, 0, 0};
        HModel model = ModelCreatePlain(path.c_str(), &at);
        EXPECT_EQ(ModelIsReady(model), 1u) << name;
        m_models.push_back(model);
        return model;
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    std::vector<HModel> m_models;
};

TEST_F(AnimDataTest, KeysOfTheSetLetters) {
    const struct {
        char letter;
        uint32_t l;
    } letters[] = {{'u', 19}, {'s', 17}, {'w', 20}, {'h', 7}, {'b', 1}, {'t', 18},
                   {'p', 14}, {'r', 16}, {'c', 2},  {'d', 3}, {'y', 22}, {'a', 0}};
    for (const auto& l : letters)
        EXPECT_EQ(AnimSequenceKey(0x33E46F23, l.letter), 0x33E46F23u * 23u + l.l - 0x20000000u) << l.letter;
    std::set<char> setLetters;
    for (const CharAnimSet& set : g_charAnimSets) {
        setLetters.insert(set.letter);
        EXPECT_EQ(set.fallbacks[0], &set - g_charAnimSets) << "each order starts with the set itself";
    }
    EXPECT_EQ(setLetters.size(), CHAR_ANIM_SETS);
}

TEST_F(AnimDataTest, OneRecordPerFileSharedByItsUsers) {
    HModel a = Model("hero.mdl", {{AnimSequenceKey(IDLE, 'u'), 1}});
    const GrVector3 at{0, 0, 0};
    char16_t name[300];
    ModelGetFileName(a, 300, name);
    HModel b = ModelCreatePlain(name, &at);
    m_models.push_back(b);
    AnimData* first = AnimDataGet(a, false);
    AnimData* second = AnimDataGet(b, false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->refs, 3) << "the cache and two views";
    EXPECT_EQ(AnimDataCount(), 1u);
    AnimDataRelease(first);
    AnimDataRelease(second);
    EXPECT_EQ(AnimDataCount(), 1u) << "idle, kept by the cache";
}

TEST_F(AnimDataTest, IdleRecordsGoAfterSixtySecondsAtPurgesFifteenSecondsApart) {
    HModel a = Model("a.mdl", {{AnimSequenceKey(IDLE, 'u'), 1}});
    HModel b = Model("b.mdl", {{AnimSequenceKey(IDLE, 'u'), 1}});
    AnimData* record = AnimDataGet(a, false);
    AnimDataRelease(record);   // released at t
    TimeAdvance(60000);
    EXPECT_EQ(AnimDataGet(a, false), record) << "at t + 60000 still there, not rebuilt";
    AnimDataRelease(record);   // released again at t + 60000
    TimeAdvance(60001);
    AnimDataRelease(AnimDataGet(b, false));   // a purge runs: a's release is more than 60 s ago
    EXPECT_EQ(AnimDataCount(), 1u);
    // b was released just now; the next purge may run only 15 s after this one.
    TimeAdvance(60001);
    AnimData* again = AnimDataGet(a, false);   // purges b
    EXPECT_EQ(AnimDataCount(), 1u);
    AnimDataRelease(again);
    TimeAdvance(14999);
    AnimDataRelease(AnimDataGet(b, false));
    EXPECT_EQ(AnimDataCount(), 2u) << "no purge within 15 s of the last";
}

TEST_F(AnimDataTest, TheChoiceFollowsTheSetOrderAndTheSequenceFallbacks) {
    // Idle only as 'u' and walk as 'u' and 'd'; the attack only as 'b';
    // animation 4's code only through its fallback (walk, 0x33E48DF5 -> ...).
    HModel model = Model("fighter.mdl", {{AnimSequenceKey(IDLE, 'u'), 1},
                                          {AnimSequenceKey(WALK, 'u'), 1},
                                          {AnimSequenceKey(WALK, 'd'), 3},
                                          {AnimSequenceKey(ATTACK, 'b'), 1},
                                          {AnimSequenceKey(0x3712868A, 'h'), 1}});
    AnimData* record = AnimDataGet(model, false);
    uint32_t id = 0, index = 0;
    // Set 1 ('s') finds idle through its order 1, 9, 5, 0 at 'u'.
    ASSERT_TRUE(AnimDataChoose(record, 1, 2, &id, &index));
    EXPECT_EQ(id, AnimSequenceKey(IDLE, 'u'));
    // Set 1 finds walk at 'd' (9 comes before 0), three sequences: any of them.
    std::set<uint32_t> seen;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(AnimDataChoose(record, 1, 1, &id, &index));
        EXPECT_EQ(id, AnimSequenceKey(WALK, 'd'));
        seen.insert(index);
    }
    EXPECT_EQ(seen.size(), 3u);
    // Animation 0 (0x33E48DF5) has no sequence; its substitute is walk.
    ASSERT_TRUE(AnimDataChoose(record, 0, 0, &id, &index));
    EXPECT_EQ(id, AnimSequenceKey(WALK, 'u'));
    // Set 10 ('y') reaches a set outside its order's eight (4 'b') through
    // the rest of the mask, and animation 44 (first-try) does the same only
    // from attempt 1: its substitutes 0x337C96C1 / 0x3712868A ('h' present).
    ASSERT_TRUE(AnimDataChoose(record, 10, 44, &id, &index));
    EXPECT_EQ(id, AnimSequenceKey(0x3712868A, 'h')) << "attempt 0 tries 'y' only; attempt 2 finds 'h'";
    ASSERT_TRUE(AnimDataChoose(record, 4, 44, &id, &index));
    EXPECT_EQ(id, AnimSequenceKey(ATTACK, 'b')) << "the set's own letter at attempt 0";
    // Nothing anywhere: cached as none.
    EXPECT_FALSE(AnimDataChoose(record, 0, 53, &id, &index));
    EXPECT_EQ(id, 0xFFFFFFFFu);
    EXPECT_EQ(record->choice[0 + 53 * 12], ANIM_CHOICE_NONE);
    // Caller-supplied animations never search.
    EXPECT_FALSE(AnimDataChoose(record, 0, 59, &id, &index));
    AnimDataRelease(record);
}

TEST_F(AnimDataTest, TheChoiceCacheNamesEveryDataIndexIncludingZeroAnd255) {
    // 300 distinct ids; idle 'u' sorts first (index 0) or at 255 by choice of
    // the filler ids around it.
    std::vector<std::pair<uint32_t, uint32_t>> ids;
    const uint32_t idle = AnimSequenceKey(IDLE, 'u');
    for (uint32_t i = 0; i < 255; ++i)
        ids.push_back({idle - 1000 + i, 1});
    ids.push_back({idle, 1});
    for (uint32_t i = 0; i < 44; ++i)
        ids.push_back({idle + 1000 + i, 1});
    HModel model = Model("crowd.mdl", ids);
    AnimData* record = AnimDataGet(model, false);
    ASSERT_EQ(record->data.Count(), 300u);
    ASSERT_EQ(record->data[255].key, idle);
    uint32_t id = 0, index = 0;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(AnimDataChoose(record, 0, 2, &id, &index)) << "round " << round;
        EXPECT_EQ(id, idle);
        EXPECT_EQ(index, 255u);
    }
    EXPECT_EQ(record->choice[0 + 2 * 12], 256) << "index + 1";
    AnimDataRelease(record);

    HModel first = Model("first.mdl", {{idle, 1}, {idle + 5, 1}});
    record = AnimDataGet(first, false);
    ASSERT_TRUE(AnimDataChoose(record, 0, 2, &id, &index));
    EXPECT_EQ(record->choice[0 + 2 * 12], 1) << "data index 0 is cached too";
    AnimDataRelease(record);
}

TEST_F(AnimDataTest, SkillSequencesSpecialIdlesAndLinkKeys) {
    const uint32_t code = 0x31000000;
    HModel model = Model("skills.mdl",
                         {{AnimSequenceKey(code, 'u'), 2}, {0x3036F616, 1}, {0x5E4178FF, 1}, {0x5E417900, 1}},
                         {7, 0x80000000, 3});
    AnimData* record = AnimDataGet(model, true);
    uint32_t index = 9;
    // Set 3 ('h') tries h, b (order[1]), w (order[2]) and finally u.
    EXPECT_TRUE(AnimDataFindSkillSequence(record, 3, code, &index));
    uint32_t first = 0;
    for (const AnimDataEntry& entry : record->data)
        if (entry.key == AnimSequenceKey(code, 'u'))
            first = entry.first;
    EXPECT_EQ(index, first);
    EXPECT_FALSE(AnimDataFindSkillSequence(record, 3, code + 1, &index));
    EXPECT_EQ(index, 0u);
    std::set<uint32_t> idles;
    for (int i = 0; i < 40; ++i)
        idles.insert(AnimDataRandomSpecialIdle(record));
    std::set<uint32_t> expected;
    for (uint32_t id : {0x3036F616u, 0x5E4178FFu})
        if ((id + 0xD0000000u) % 23 == 4)
            expected.insert(id);
    EXPECT_EQ(idles.size(), expected.empty() ? 1u : expected.size());
    EXPECT_TRUE(AnimDataHasLinkKey(record, 7));
    EXPECT_TRUE(AnimDataHasLinkKey(record, int32_t(0x80000000)));
    EXPECT_FALSE(AnimDataHasLinkKey(record, 4));
    AnimDataRelease(record);
    // Without special idles asked for.
    HModel plain = Model("plain.mdl", {{0x3036F616, 1}});
    record = AnimDataGet(plain, false);
    EXPECT_EQ(AnimDataRandomSpecialIdle(record), 0xFFFFFFFFu);
    AnimDataRelease(record);
}

TEST_F(AnimDataTest, FlagChangesOfAnAnimationChange) {
    const struct {
        uint32_t previous, next, set, cleared;
    } cases[] = {
        {CHAR_ANIM_NONE, 0, 0, 0x20},
        {CHAR_ANIM_NONE, 3, 0, 0},            // keeps 0x20
        {17, 35, 0x20, 0x20 | 0x8},           // starts 0x20, clears the previous while-playing
        {55, 36, 0x1, 0x20 | 0x410},
        {36, 62, 0x400, 0x20 | 0x1},
    };
    for (const auto& c : cases) {
        uint32_t set = 0, cleared = 0;
        AnimFlagChanges(c.previous, c.next, &set, &cleared);
        EXPECT_EQ(set, c.set) << c.previous << " -> " << c.next;
        EXPECT_EQ(cleared, c.cleared) << c.previous << " -> " << c.next;
    }
}

TEST_F(AnimDataTest, TheMoveSequenceKeysAnswerEveryWalkAndRunInEverySetButNoIdle) {
    // What chargen gives its skeletons foot events: each moving animation
    // of each set must find one of these sequences, and standing still none
    // (it falls back to the skeleton's plain sequence, which has no steps).
    std::vector<std::pair<uint32_t, uint32_t>> ids{{1, 1}};
    for (uint32_t key : AnimMoveSequenceKeys())
        ids.push_back({key, 1});
    HModel model = Model("skeleton.mdl", ids);
    AnimData* record = AnimDataGet(model, false);
    const std::vector<uint32_t> keys = AnimMoveSequenceKeys();
    for (uint32_t set = 0; set < CHAR_ANIM_SETS; ++set) {
        for (uint32_t animation = 17; animation <= 30; ++animation) {
            uint32_t id = 0, index = 0;
            ASSERT_TRUE(AnimDataChoose(record, set, animation, &id, &index)) << set << " " << animation;
            EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), id)) << set << " " << animation;
            EXPECT_NE(index, 0u) << "not the plain sequence";
        }
        for (uint32_t idle : {2u, 3u, 6u, 7u}) {
            uint32_t id = 0, index = 0;
            EXPECT_FALSE(AnimDataChoose(record, set, idle, &id, &index)) << set << " " << idle;
        }
    }
    AnimDataRelease(record);
}

}  // namespace
