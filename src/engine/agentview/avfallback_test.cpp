// The sequence fallbacks: the table as a lookup, the variant pairs the model
// engine receives, and the sequence questions on a model of the engine's.
#include "engine/agentview/avfallback.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop_testing.h"
#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <set>

namespace {

// Takes its expected values from the table itself, then pins a few rows as literals so that a
// changed table shows up as well.
TEST(SeqFallbackTable, EveryRowAnswersItsSubstitutesAndUnknownSequencesNone) {
    SeqFallbacksInit();
    std::set<uint32_t> sequences;
    for (const SeqFallbackRow& row : g_seqFallbackRows) {
        sequences.insert(row.sequence);
        EXPECT_EQ(SeqFallback(row.sequence, 0), row.sequence);
        EXPECT_EQ(SeqFallback(row.sequence, 1), row.substitute[0]) << std::hex << row.sequence;
        EXPECT_EQ(SeqFallback(row.sequence, 2), row.substitute[1]) << std::hex << row.sequence;
    }
    // The set drops duplicates, so its size reaches 57 only if no row repeats another's sequence.
    EXPECT_EQ(sequences.size(), SEQ_FALLBACK_ROWS) << "every row's sequence once";
    // Rows 0, 4 and 56 as the table has them.
    EXPECT_EQ(SeqFallback(0x337C96C1, 1), 0x3712868Au);
    EXPECT_EQ(SeqFallback(0x337C96C1, 2), SEQ_NONE);
    EXPECT_EQ(SeqFallback(0x33E47BF0, 1), SEQ_NONE);
    EXPECT_EQ(SeqFallback(0x33E47BF0, 2), SEQ_NONE);
    EXPECT_EQ(SeqFallback(0x365BE353, 2), 0x337428C9u);
    // Not in the table: itself at attempt 0, nothing after.
    EXPECT_EQ(SeqFallback(0x12345678, 0), 0x12345678u);
    EXPECT_EQ(SeqFallback(0x12345678, 1), SEQ_NONE);
    // SEQ_NONE is also the mark of an empty slot, so this search matches one and gets the N stored
    // in its substitutes.
    EXPECT_EQ(SeqFallback(SEQ_NONE, 2), SEQ_NONE);
    // Attempt 3 would index past the two substitutes, so the assertion has to fire before the
    // lookup.
    EXPECT_ASSERT(SeqFallback(0x337C96C1, 3), "attempt <= SEQ_FALLBACKS");
}

TEST(SeqFallbackTable, VariantIdsFollowTheSuffixLetters) {
    // The codes are written out and not computed, to check the folding on its own: 'h' stays at 7,
    // 's' drops from 18 to 17, 'w' from 22 to 20. The second row holds letters outside
    // SEQ_VARIANT_LETTERS, which SeqVariantId must also take.
    const struct {
        char letter;
        uint32_t code;
    } letters[] = {{'b', 1}, {'h', 7}, {'w', 20}, {'s', 17}, {'u', 19}, {'t', 18}, {'p', 14}, {'d', 3},
                   {'r', 16}, {'c', 2}, {'y', 22}, {'a', 0}};
    for (const auto& l : letters)
        EXPECT_EQ(SeqVariantId(0x337C96C1, l.letter), 0x337C96C1u * 23u + l.code - 0x20000000u) << l.letter;
    // Wrapping at 32 bits.
    EXPECT_EQ(SeqVariantId(0xFFFFFFFF, 'a'), uint32_t(0xFFFFFFFFu * 23u - 0x20000000u));
}

TEST(SeqFallbackTable, TheModelEngineGetsEightPairsPerRowWithAVariantInTableOrder) {
    // Room for 1024 is well above the 296 pairs expected, so count is also the number of entries
    // written.
    std::vector<ModelSeqFallback> pairs(1024);
    const uint32_t count = SeqFallbackVariantPairs(pairs.data(), uint32_t(pairs.size()));
    uint32_t rowsWithVariant = 0;
    for (const SeqFallbackRow& row : g_seqFallbackRows)
        rowsWithVariant += row.variant != SEQ_NONE;
    EXPECT_EQ(rowsWithVariant, 37u);
    // This one stops the test on failure because the checks below index the pairs by position and
    // by count.
    ASSERT_EQ(count, rowsWithVariant * 8);
    // The first row: 0x337C96C1 with b, h, w, s, u, t, p, d.
    const char* letters = "bhwsutpd";
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(pairs[i].animationId, SeqVariantId(0x337C96C1, letters[i]));
        EXPECT_EQ(pairs[i].fallbackId, 0x9F04883Fu);
    }
    // Row 2 follows row 1 (row 4 and the rows without a variant add none).
    EXPECT_EQ(pairs[8].animationId, SeqVariantId(0x34D2901F, 'b'));
    EXPECT_EQ(pairs[16].animationId, SeqVariantId(0x30213BC4, 'b'));
    EXPECT_EQ(pairs[count - 1].animationId, SeqVariantId(0x365BE353, 'd'));
}

// Builds a small model file in memory, stores it in the test archive and loads it through the
// model engine, so the questions run against a real loaded model. The sequence indices the test
// uses follow from the order in which SetUp adds them.
class SeqModelTest : public PropContextTest {
protected:
    void SetUp() override {
        PropContextTest::SetUp();
        // The model engine stamps released records with the context's clock.
        const uint64_t start = TimeSecondsToFileTime(3600);
        // The clock takes the 64-bit time as its low and high halves.
        TimeSetRealTime(uint32_t(start), uint32_t(start >> 32), 1000);
        ASSERT_TRUE(m_archive.IsOpen());
        GrRegisterAll();
        ImgRegisterAll();
        CModelFile file;
        MdlBuildMinimal(&file);
        CModelSkeleton& skel = file.skel;
        // The minimal model's own sequences and events go first, so that the ones added below
        // start at index 0.
        skel.sequences.clear();
        skel.seqTimes.clear();
        // Animation 0x100 once (one second: 100,000 ticks), 0x200 three times; events 5
        // and 9 at 0.25 s and 0.5 s of the first 0x200.
        MdlTestAddSequence(&skel, 0x100, 0, 100000);
        // These take indices 1 to 3 and last 2, 2.5 and 3 seconds at 100,000 ticks a second.
        for (int i = 0; i < 3; ++i)
            MdlTestAddSequence(&skel, 0x200, 0, 200000 + i * 50000);
        skel.seqTimes.push_back({5, 0.25f});
        skel.seqTimes.push_back({9, 0.5f});
        // A sequence owns a run of the shared event list, given by its start and count. Two
        // entries were just added to the emptied list, so the run starts at 2 - 2 = 0.
        skel.sequences[1].firstTime = uint32_t(skel.seqTimes.size() - 2);
        skel.sequences[1].timeCount = 2;
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        const std::u16string name = m_archive.PutLoose("seq.mdl", bytes);
        const GrVector3 at{0, 0, 0};
        m_model = ModelCreatePlain(name.c_str(), &at);
        ASSERT_TRUE(m_model);
        // The questions read loaded data, so the fixture fails here if the model is not ready yet.
        ASSERT_EQ(ModelIsReady(m_model), 1u);
    }
    void TearDown() override {
        // SetUp can stop at an assertion before the model exists. The handle is closed while the
        // model engine is still up.
        if (m_model)
            HandleClose(m_model);
        ModelShutdown();
        PropContextTest::TearDown();
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    HModel m_model = nullptr;
};

TEST_F(SeqModelTest, LengthsVariantsAndEventTimes) {
    EXPECT_FLOAT_EQ(SeqLength(m_model, 0), 1.0f);
    // SEQ_NONE gives 1 by rule, without asking the model; that it equals the length of sequence 0
    // is chance.
    EXPECT_FLOAT_EQ(SeqLength(m_model, SEQ_NONE), 1.0f);
    EXPECT_EQ(SeqPickVariant(m_model, 0x300, 0), SEQ_NONE);
    // With a single sequence the variant number is ignored, so 7 still gives index 0.
    EXPECT_EQ(SeqPickVariant(m_model, 0x100, 7), 0u);
    // Three sequences from index 1: variant 5 gives first + (4 mod 3).
    EXPECT_EQ(SeqPickVariant(m_model, 0x200, 5), 2u);
    EXPECT_EQ(SeqPickVariant(m_model, 0x200, 1), 1u);
    // Twenty draws check the bounds of the random pick, not that each index turns up.
    for (int i = 0; i < 20; ++i) {
        const uint32_t index = SeqPickVariant(m_model, 0x200, 0);
        EXPECT_GE(index, 1u);
        EXPECT_LE(index, 3u);
    }
    EXPECT_FLOAT_EQ(SeqEventTime(m_model, 1, 9), 0.5f);
    EXPECT_FLOAT_EQ(SeqEventTime(m_model, 1, 5), 0.25f);
    // Infinity has three causes here: an id the sequence lacks, a sequence with no events, and no
    // sequence at all.
    EXPECT_TRUE(std::isinf(SeqEventTime(m_model, 1, 6)));
    EXPECT_TRUE(std::isinf(SeqEventTime(m_model, 0, 5)));
    EXPECT_TRUE(std::isinf(SeqEventTime(m_model, SEQ_NONE, 5)));
}

TEST(AvLogLines, AreCutTo256Characters) {
    LogCapture log;
    AvLog(LOG_SEVERITY_ERROR, "agent %u: %s", 7u, std::string(400, 'x').c_str());
    ASSERT_EQ(log.Texts().size(), 1u);
    // The terminating null takes one of the 256 places; the 9 characters of the prefix leave room
    // for 246 of the 400 x's.
    EXPECT_EQ(log.Texts()[0].size(), 255u);
    EXPECT_EQ(log.Texts()[0].substr(0, 9), u"agent 7: ");
}

}  // namespace
