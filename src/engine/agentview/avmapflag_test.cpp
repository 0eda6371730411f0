// Map flags: each flag number's marker model on the ground at its point,
// replaced by the next set of the same flag, cleared, kept away while the
// views are hidden, and flag numbers past the eight refused.
#include "engine/agentview/avmapflag.h"

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "engine/agentview/avghost.h"
#include "engine/agentview/avdevice_fixture.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"

namespace {

// Puts a small model in the archive under each file id that AvFlagModelFile can return, so that a
// marker of any flag has something to load.
class AvMapFlagTest : public AvDeviceFixture {
protected:
    void SetUp() override {
        AvDeviceFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // before the archive is used.
        if (HasFatalFailure())
            return;
        for (uint32_t file : {254690u, 254695u, 254696u, 254697u}) {
            CModelFile model;
            MdlBuildCharacter(&model, u"flag.tga", {}, {});
            std::vector<uint8_t> bytes;
            MdlWriteFile(model, CMdlFileExtras(), &bytes);
            ASSERT_TRUE(m_archive.Put(file, 2, bytes));
        }
        // A ground height other than 0 lets the z checks tell a marker on the ground from one left
        // at the origin.
        s_groundZ = 40;
    }
    // The file the marker's model was made from.
    static uint32_t MarkerFile(uint32_t flag) {
        CGhost* ghost = AvFlagGhost(flag);
        // 0 is none of the marker files, so a missing ghost or model fails the comparison instead
        // of crashing the test.
        if (!ghost || !ghost->model)
            return 0;
        char16_t name[64] = {};
        ModelGetFileName(ghost->model, 64, name);
        return ExtractArchiveFileId(name);
    }
};

TEST_F(AvMapFlagTest, EachFlagNumberStandsItsMarkerOnTheGroundAtItsPoint) {
    const uint32_t files[AV_FLAGS] = {254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695};
    for (uint32_t flag = 0; flag < AV_FLAGS; ++flag) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(AvFlagModelFile(flag), files[flag]);
        // Each flag gets its own x, 300 for flag 3, so a marker stored under the wrong number
        // would show.
        AvFlagSet(flag, 100.0f * float(flag), -50, 0);
        CGhost* ghost = AvFlagGhost(flag);
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(MarkerFile(flag), files[flag]);
        EXPECT_EQ(ghost->pos.x, 100.0f * float(flag));
        EXPECT_EQ(ghost->pos.y, -50);
        EXPECT_EQ(ghost->pos.z, AvGroundAltitude({100.0f * float(flag), -50, 0, PATH_NO_TRAPEZOID}, 0))
            << "on the ground";
        EXPECT_NE(ghost->pos.z, 0);
    }
    EXPECT_EQ(GhostsActiveCount(), AV_FLAGS);
}

TEST_F(AvMapFlagTest, SettingAFlagAgainMovesItClearingTakesItAway) {
    AvFlagSet(3, 10, 20, 0);
    AvFlagSet(3, 30, 40, 0);
    ASSERT_NE(AvFlagGhost(3), nullptr);
    EXPECT_EQ(AvFlagGhost(3)->pos.x, 30);
    EXPECT_EQ(GhostsActiveCount(), 1u) << "the old marker went";
    EXPECT_EQ(AvFlagGhost(0), nullptr) << "the flags below stay empty";
    AvFlagClear(3);
    EXPECT_EQ(AvFlagGhost(3), nullptr);
    EXPECT_EQ(GhostsActiveCount(), 0u);
    // Clearing what was never set, or past the table, does nothing.
    AvFlagClear(3);
    // The table holds four entries after flag 3 was set, so 7 stops at the length check, while the
    // second clear of 3 stops at the null entry.
    AvFlagClear(7);
}

TEST_F(AvMapFlagTest, WhileTheViewsAreHiddenASetOnlyTakesTheOldMarkerAway) {
    AvFlagSet(1, 10, 20, 0);
    ManagerHide();
    AvFlagSet(1, 30, 40, 0);
    EXPECT_EQ(AvFlagGhost(1), nullptr);
    EXPECT_EQ(GhostsActiveCount(), 0u);
    // The set made while hidden left nothing behind to show later, so the flag has to be set
    // again.
    ManagerShow();
    AvFlagSet(1, 30, 40, 0);
    EXPECT_NE(AvFlagGhost(1), nullptr);
}

TEST_F(AvMapFlagTest, AFlagNumberPastTheEightIsLoggedAndRefused) {
    LogCapture log;
    // 8 is the first number refused. The largest value matters too: without the early return the
    // table would grow towards it.
    for (uint32_t flag : {8u, 9u, 0xFFFFFFFFu}) {
        AvFlagSet(flag, 10, 20, 0);
        EXPECT_EQ(AvFlagGhost(flag), nullptr);
        AvFlagClear(flag);
    }
    EXPECT_TRUE(log.Saw(u"not a flag"));
    EXPECT_EQ(GhostsActiveCount(), 0u);
}

TEST_F(AvMapFlagTest, TheViewsEndForgetsTheMarkersAndASetAfterStartsAgain) {
    AvFlagSet(2, 10, 20, 0);
    AvShutdown();
    // The lookup must not hand out the pointer stored before the shutdown.
    EXPECT_EQ(AvFlagGhost(2), nullptr);
    AvInit();
    AvFlagSet(2, 10, 20, 0);
    EXPECT_NE(AvFlagGhost(2), nullptr);
}

}  // namespace
