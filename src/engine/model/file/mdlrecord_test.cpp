// Model file records: their names, their holders, and the unused list that
// keeps a released record for a second before a purge may destroy it.
#include "engine/model/file/mdlrecord.h"

#include "base/rtl/context/clienttime.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <string>

namespace {

// Starts each test with an empty unused list and a clock the test moves itself. ModelShutdown
// destroys waiting records but not held or never-held ones, so a test must delete or release
// whatever it creates, or the count check in TearDown fails.
class MdlRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModelShutdown();
        ModelKeepUnusedFiles(true);
        // Taken after the shutdown, because destroying leftover records lowers the count. Tests
        // compare against this base rather than against zero.
        m_before = MdlRecordCount();
    }
    void TearDown() override {
        // Comes before the count check, so a test may end with records still waiting on the unused
        // list.
        ModelShutdown();
        ModelKeepUnusedFiles(false);
        EXPECT_EQ(MdlRecordCount(), m_before);
        EXPECT_EQ(MdlLiveModelCount(), 0u);
    }

    SysFakeClock m_clock{5000};
    uint32_t m_before = 0;
};

TEST_F(MdlRecordTest, RecordsCarryTheirNameAndKind) {
    CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"Creature\\Hero\\Hero.mdl");
    CMdlSkeletonRecord* skel = MdlSkeletonRecordCreate(u"");
    EXPECT_EQ(std::u16string(geom->Name()), u"Creature\\Hero\\Hero.mdl");
    EXPECT_EQ(geom->m_kind, MDL_RECORD_GEOMETRY);
    EXPECT_EQ(std::u16string(skel->Name()), u"") << "a composite's own record has an empty name";
    EXPECT_EQ(skel->m_kind, MDL_RECORD_SKELETON);
    for (const auto& cylinder : skel->m_skel.boundingCylinders) {
        EXPECT_EQ(cylinder[0], 36.0f);
        EXPECT_EQ(cylinder[1], 72.0f);
        EXPECT_EQ(cylinder[2], 0.0f);
    }
    EXPECT_EQ(geom->m_instanceCount, 0u);
    EXPECT_EQ(MdlRecordCount(), m_before + 2);
    // Plain delete works here because the record was never held: it is on no list and in no cache,
    // and its destructor lowers the record count.
    delete geom;
    delete skel;
}

TEST_F(MdlRecordTest, LastReleaseWaitsOnTheUnusedListAndAnotherHolderTakesItBack) {
    CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"a.mdl");
    MdlRecordAddInstance(geom);
    MdlRecordAddInstance(geom);
    MdlRecordRelease(geom, false);
    EXPECT_EQ(MdlUnusedCount(), 0u) << "still held once";
    MdlRecordRelease(geom, false);
    EXPECT_TRUE(geom->m_unusedLink.IsLinked());
    // The clock has not moved since the release, so this is the exact expiry the release stored.
    EXPECT_EQ(geom->m_expiry, TimeGetMs() + MDL_UNUSED_KEEP_MS);

    // Made again within the purge period: the same record, nothing to load.
    m_clock.AdvanceMs(500);
    MdlRecordAddInstance(geom);
    EXPECT_FALSE(geom->m_unusedLink.IsLinked());
    // Far past the old expiry, which stays in m_expiry. The record survives because taking it back
    // unlinked it, and the purge looks at the unused list alone.
    m_clock.AdvanceMs(5000);
    ModelPurgeUnused();
    EXPECT_EQ(MdlRecordCount(), m_before + 1) << "a held record is never purged";
    MdlRecordRelease(geom, true);
    EXPECT_EQ(MdlRecordCount(), m_before) << "destroyed at once";
}

// Released at tick 5000, the record expires at 6000. At 5999 the signed distance is -1 and it
// stays; at 6001 it is 1 and it goes. A distance of 0 would also keep it, since the purge stops at
// zero or below.
TEST_F(MdlRecordTest, PurgeKeepsARecordFor999MsAndDestroysItAfter1001) {
    CMdlSkeletonRecord* skel = MdlSkeletonRecordCreate(u"a.mdl");
    MdlRecordAddInstance(skel);
    MdlRecordRelease(skel, false);
    m_clock.AdvanceMs(999);
    ModelPurgeUnused();
    EXPECT_EQ(MdlUnusedCount(), 1u);
    m_clock.AdvanceMs(2);
    ModelPurgeUnused();
    EXPECT_EQ(MdlUnusedCount(), 0u);
    EXPECT_EQ(MdlRecordCount(), m_before);
}

TEST_F(MdlRecordTest, PurgeGoesOldestFirstAndStopsAtTheFirstStillWaiting) {
    CMdlFileRecord* records[3] = {MdlGeometryRecordCreate(u"old"), MdlSkeletonRecordCreate(u"mid"),
                                  MdlGeometryRecordCreate(u"new")};
    // Releasing in turn with time between gives rising expiries in list order, which the early
    // stop of the purge relies on.
    for (CMdlFileRecord* record : records) {
        MdlRecordAddInstance(record);
        MdlRecordRelease(record, false);
        m_clock.AdvanceMs(300);
    }
    // old expires at +1000, mid at +1300, new at +1600; now is +900.
    m_clock.AdvanceMs(401);   // +1301
    // The distances are 301 for old, 1 for mid and -299 for new, so the loop deletes two records
    // and breaks at the third.
    ModelPurgeUnused();
    EXPECT_EQ(MdlUnusedCount(), 1u);
    EXPECT_EQ(std::u16string(records[2]->Name()), u"new");
    EXPECT_TRUE(records[2]->m_unusedLink.IsLinked());
}

TEST_F(MdlRecordTest, PurgeAcrossTheTickWrap) {
    // 256 ms before the 32-bit tick wraps. The expiry becomes 0xFFFFFF00 + 1000 = 0x2E8,
    // numerically below the release time; a plain unsigned comparison at that moment would already
    // call it expired, while the signed distance is -1000.
    m_clock.SetTickMs(0xFFFFFF00u);
    CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"wrap");
    MdlRecordAddInstance(geom);
    MdlRecordRelease(geom, false);   // expires past the wrap
    m_clock.AdvanceMs(999);
    ModelPurgeUnused();
    EXPECT_EQ(MdlUnusedCount(), 1u) << "not expired because the tick wrapped";
    m_clock.AdvanceMs(2);
    ModelPurgeUnused();
    EXPECT_EQ(MdlUnusedCount(), 0u);
}

TEST_F(MdlRecordTest, ShutdownDestroysUnusedRecordsThatHaveNotExpired) {
    CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"a.mdl");
    MdlRecordAddInstance(geom);
    MdlRecordRelease(geom, false);
    // No time has passed, so a purge would have kept the record; shutdown empties the list without
    // looking at expiries.
    ModelShutdown();
    EXPECT_EQ(MdlUnusedCount(), 0u);
    EXPECT_EQ(MdlRecordCount(), m_before);
}

TEST_F(MdlRecordTest, LastLiveModelEmptiesTheUnusedListUntilTheGameKeepsThem) {
    CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"a.mdl");
    ModelKeepUnusedFiles(false);
    MdlLiveModelAdd();
    MdlRecordAddInstance(geom);
    // Has to come before MdlLiveModelRemove, which destroys what is on the unused list; a record
    // still held would not be there.
    MdlRecordRelease(geom, false);
    MdlLiveModelRemove();
    EXPECT_EQ(MdlUnusedCount(), 0u) << "before the game starts nothing is kept";
    EXPECT_EQ(MdlRecordCount(), m_before);

    ModelKeepUnusedFiles(true);
    // The first record is gone by now, so the old pointer must not be used again.
    geom = MdlGeometryRecordCreate(u"a.mdl");
    MdlLiveModelAdd();
    MdlRecordAddInstance(geom);
    MdlRecordRelease(geom, false);
    // The live count falls from 1 to 0 again, but the keep switch now skips the cleanup. TearDown
    // destroys the waiting record.
    MdlLiveModelRemove();
    EXPECT_EQ(MdlUnusedCount(), 1u) << "once the game keeps files the record waits for its expiry";
}

}  // namespace

namespace {

TEST_F(MdlRecordTest, TheCacheFindsARecordByKindAndNameIgnoringCaseUntilItIsDestroyed) {
    bool created = false;
    // Goes through the cache because MdlGeometryRecordCreate alone does not add a record to it.
    CMdlFileRecord* geom = MdlCacheFindOrCreate(MDL_RECORD_GEOMETRY, u"Units\\Hero.mdl", &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(geom->m_kind, MDL_RECORD_GEOMETRY);
    EXPECT_EQ(MdlCacheFindOrCreate(MDL_RECORD_GEOMETRY, u"UNITS\\hero.MDL", &created), geom);
    EXPECT_FALSE(created) << "the same file in other case";
    EXPECT_FALSE(ModelFileIsCached(MDL_RECORD_SKELETON, u"Units\\Hero.mdl")) << "the kind is part of the key";
    // Nobody holds this record yet, and it has never been released, so it is not on the unused
    // list and the purge below passes it by.
    CMdlFileRecord* skel = MdlCacheFindOrCreate(MDL_RECORD_SKELETON, u"Units\\Hero.mdl", &created);
    EXPECT_TRUE(created);
    EXPECT_NE(skel, geom);
    EXPECT_FALSE(ModelFileIsCached(MDL_RECORD_GEOMETRY, u"Units\\Hero2.mdl"));

    MdlRecordAddInstance(geom);
    MdlRecordRelease(geom, false);
    EXPECT_TRUE(ModelFileIsCached(MDL_RECORD_GEOMETRY, u"units\\hero.mdl")) << "an unused record stays cached";
    m_clock.AdvanceMs(1001);
    ModelPurgeUnused();
    EXPECT_FALSE(ModelFileIsCached(MDL_RECORD_GEOMETRY, u"units\\hero.mdl")) << "a destroyed record leaves the cache";
    EXPECT_TRUE(ModelFileIsCached(MDL_RECORD_SKELETON, u"units\\hero.mdl"));
    // A release needs a count above zero, so the record is held once first. With destroyNow it
    // skips the unused list and leaves the cache as its link member is destroyed.
    MdlRecordAddInstance(skel);
    MdlRecordRelease(skel, true);
    EXPECT_FALSE(ModelFileIsCached(MDL_RECORD_SKELETON, u"units\\hero.mdl"));
}

}  // namespace
