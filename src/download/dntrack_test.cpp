// The tracker driven by synthetic file-client progress on the fake clock.
#include "download/dntrack.h"

#include "download/dnarchive.h"
#include "download/dnarchive_testing.h"
#include "download/download.h"

#include "download/dn_test_util.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <mutex>
#include <string>

namespace {

class DnTrack : public ::testing::Test {
protected:
    void SetUp() override {
        DnTestInitIo();
        ASSERT_TRUE(DnArchiveTestingOpen());
        DownloadSetEnabled(true);
        FileCliProgress idle{};
        FileCliGetProgress(&idle);
        ASSERT_EQ(idle.bloatIndex, idle.totalFileCount) << "a download of an earlier test is still running";
    }
    void TearDown() override {
        DnTrackStop();
        DnArchiveRelease();
        DnArchiveSetFolder(nullptr);
        DownloadSetEnabled(true);
    }
};

struct Figures {
    uint32_t key, percent, estimate, phase, bytes, rate;
    int32_t remaining;
};

// The file client's counters run from the start of the process, and other
// tests in it may have downloaded already: the synthetic figures count from
// where the counters stand (the tracker's own start is taken there too).
Figures Compute(EFileCliState state, const FileCliProgress& p) {
    FileCliProgress base{};
    FileCliGetProgress(&base);
    FileCliProgress shifted = p;
    shifted.totalFileCount += base.totalFileCount;
    shifted.downloadIndex += base.downloadIndex;
    shifted.bloatIndex += base.bloatIndex;
    shifted.skippedCount += base.skippedCount;
    shifted.totalBytes += base.totalBytes;
    Figures f{};
    DnTrackCompute(state, shifted, &f.key, &f.percent, &f.estimate, &f.phase, &f.bytes, &f.rate, &f.remaining);
    return f;
}

// One step: the clock moves, the counters are as given, the figures follow.
struct Step {
    uint32_t advanceMs;
    uint32_t downloadIndex, bloatIndex, totalFileCount, totalBytes, bytesReceived, bytesExpected;
    uint32_t estimate, phase;
    int32_t remaining;
};

// Ten files of about 20000 bytes: the figure follows the bytes, is held
// back by the written files, and reaches 4096 only when every file is
// written.
TEST_F(DnTrack, TheEstimateFollowsBytesAndNeverPassesTheWrittenFiles) {
    SysFakeClock clock;
    DnTrackStart(false, true);   // the file client has nothing: its start is all zero
    EXPECT_TRUE(ITrackIsLoadingScreenActive());
    const Step steps[] = {
        // Connected, ten files known, the first arriving.
        {100, 0, 0, 10, 0, 0, 20000, 0, 2, 10},
        {100, 0, 0, 10, 10000, 10000, 20000, 140, 2, 10},   // bytes move it, up to the first file's share
        {100, 1, 1, 10, 20000, 0, 20000, 277, 2, 9},
        {100, 3, 3, 10, 60000, 0, 20000, 811, 2, 7},
        // Every byte came, few written: the written files hold it back.
        {100, 10, 4, 10, 200000, 0, 0, 2048, 3, 6},
        {100, 10, 9, 10, 200000, 0, 0, 4095, 3, 1},
        {100, 10, 10, 10, 200000, 0, 0, 4096, 4, 0},
    };
    uint32_t previous = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.totalBytes);
        clock.AdvanceMs(s.advanceMs);
        FileCliProgress p{};
        p.downloadIndex = s.downloadIndex;
        p.bloatIndex = s.bloatIndex;
        p.totalFileCount = s.totalFileCount;
        p.totalBytes = s.totalBytes;
        p.bytesReceived = s.bytesReceived;
        p.bytesExpected = s.bytesExpected;
        const Figures f = Compute(FILECLI_STATE_CONNECTED, p);
        EXPECT_EQ(f.estimate, s.estimate);
        EXPECT_EQ(f.phase, s.phase);
        EXPECT_EQ(f.remaining, s.remaining);
        EXPECT_EQ(f.percent, f.estimate * 100 / 4096);
        EXPECT_EQ(f.bytes, s.totalBytes);
        // Never backwards, never past the written files' share.
        EXPECT_GE(f.estimate, previous);
        const uint32_t target = s.totalFileCount ? ((s.bloatIndex + 1) * 4096 + s.totalFileCount / 2) / s.totalFileCount
                                                 : 4096;
        if (s.bloatIndex != s.totalFileCount) {
            EXPECT_LE(f.estimate, target);
        }
        previous = f.estimate;
    }
}

TEST_F(DnTrack, NothingToDownloadIsDoneAtOnce) {
    SysFakeClock clock;
    DnTrackStart(false, false);
    EXPECT_FALSE(ITrackIsLoadingScreenActive());
    const Figures f = Compute(FILECLI_STATE_COMPLETE, FileCliProgress{});
    EXPECT_EQ(f.estimate, 4096u);
    EXPECT_EQ(f.percent, 100u);
    EXPECT_EQ(f.phase, uint32_t(DN_TRACK_PHASE_LOADING));
    EXPECT_EQ(f.remaining, 0);
}

TEST_F(DnTrack, TheHoldKeepsTheFiguresUntilItIsReleased) {
    SysFakeClock clock;
    DnTrackStart(true, true);
    FileCliProgress p{};
    p.totalFileCount = 4;
    p.downloadIndex = p.bloatIndex = 4;
    p.totalBytes = 50000;
    clock.AdvanceMs(1000);
    Figures f = Compute(FILECLI_STATE_COMPLETE, p);
    EXPECT_EQ(f.estimate, 0u);
    EXPECT_EQ(f.remaining, -1);
    EXPECT_EQ(f.phase, uint32_t(DN_TRACK_PHASE_CONNECTING));   // written, but the screen's requests are not all made
    DownloadRequest(0, nullptr, DOWNLOAD_FLAG_RELEASE_HOLD);    // 0 files still release the hold
    f = Compute(FILECLI_STATE_COMPLETE, p);
    EXPECT_EQ(f.estimate, 4096u);
    EXPECT_EQ(f.phase, uint32_t(DN_TRACK_PHASE_LOADING));
    EXPECT_EQ(f.remaining, 0);
}

TEST_F(DnTrack, DisabledDownloadsShowDoneUnlessHeld) {
    SysFakeClock clock;
    DownloadSetEnabled(false);
    for (bool hold : {false, true}) {
        DnTrackStart(hold, false);
        const Figures f = Compute(FILECLI_STATE_CONNECTED, FileCliProgress{});
        EXPECT_EQ(f.percent, hold ? 0u : 100u);
        EXPECT_EQ(f.estimate, hold ? 0u : 4096u);
        EXPECT_EQ(f.phase, uint32_t(DN_TRACK_PHASE_LOADING));
        EXPECT_EQ(f.key, f.percent);
        DnTrackStop();
    }
}

// Phases by the file client's state.
TEST_F(DnTrack, PhasesFollowTheFileClientsState) {
    SysFakeClock clock;
    DnTrackStart(false, false);
    FileCliProgress p{};
    p.totalFileCount = 2;
    EXPECT_EQ(Compute(FILECLI_STATE_LOOKUP, p).phase, uint32_t(DN_TRACK_PHASE_CONNECTING));
    EXPECT_EQ(Compute(FILECLI_STATE_CONNECTING, p).phase, uint32_t(DN_TRACK_PHASE_CONNECTING));
    EXPECT_EQ(Compute(FILECLI_STATE_CONNECTED, p).phase, uint32_t(DN_TRACK_PHASE_DOWNLOADING));
    p.downloadIndex = 2;
    EXPECT_EQ(Compute(FILECLI_STATE_CONNECTED, p).phase, uint32_t(DN_TRACK_PHASE_DECOMPRESSING));
    EXPECT_EQ(Compute(FILECLI_STATE_CONNECT_FAILURE, p).phase, uint32_t(DN_TRACK_PHASE_FAILED));
    EXPECT_EQ(Compute(FILECLI_STATE_CONNECT_FAILURE, p).remaining, -1);
}

// 1000 bytes every 100 ms give 10000 bytes a second; a stall longer than
// twice the average interval lowers the rate.
TEST_F(DnTrack, ARateStallsWhenBytesStop) {
    SysFakeClock clock;
    DnTrackStart(false, false);
    FileCliProgress p{};
    p.totalFileCount = 100;
    Figures f{};
    for (int i = 1; i <= 10; ++i) {
        clock.AdvanceMs(100);
        p.totalBytes = 1000 * i;
        f = Compute(FILECLI_STATE_CONNECTED, p);
    }
    EXPECT_EQ(f.rate, 10000u);
    clock.AdvanceMs(200);
    EXPECT_EQ(Compute(FILECLI_STATE_CONNECTED, p).rate, 10000u);   // within the allowance
    clock.AdvanceMs(1000);
    const uint32_t stalled = Compute(FILECLI_STATE_CONNECTED, p).rate;
    EXPECT_LT(stalled, 10000u);
    clock.AdvanceMs(1000);
    EXPECT_LT(Compute(FILECLI_STATE_CONNECTED, p).rate, stalled);
}

}  // namespace
