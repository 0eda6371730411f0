// The download interface without a server: batching by mode, tracking
// lists, suspend and resume, callbacks, and disabled downloads. Tasks are
// seen through the file client's sequence counter of this context.
#include "download/download.h"

#include "download/dntrack.h"

#include "base/rtl/context/prop.h"
#include "net/filecli/filecli.h"

#include "testing/zv_test.h"

namespace {

uint32_t LastSequence() { return uint32_t(reinterpret_cast<uintptr_t>(PropContextGetSlot(PROP_SLOT_FILE_CLIENT))); }

class DnApi : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadSetEnabled(true);
        DownloadSetMode(0);
    }
    void TearDown() override {
        DownloadSetSuspended(false);
        DownloadCancelAll();
        DownloadSetMode(0);
        // Tasks without tracking go too.
        for (uint32_t s = m_first; s <= LastSequence(); ++s)
            FileCliCancel(s);
        DownloadSetEnabled(true);
        // The requests left the client wanting the file list; a later test's
        // installer would wait for a list its server never serves.
        FileCliStop();
    }
    uint32_t m_first = LastSequence() + 1;
    const uint32_t ids[2] = {0x3001, 0x3002};
};

TEST_F(DnApi, ModeZeroSubmitsAtOnceAndTheOtherModesBatchAFramesRequests) {
    const uint32_t before = LastSequence();
    DownloadRequest(1, ids, 0);
    DownloadRequest(1, ids + 1, 0);
    EXPECT_EQ(LastSequence(), before + 2);
    for (uint32_t mode = 1; mode < DOWNLOAD_MODES; ++mode) {
        SCOPED_TRACE(mode);
        DownloadSetMode(mode);
        const uint32_t start = LastSequence();
        DownloadRequest(1, ids, DOWNLOAD_FLAG_CANCELABLE);
        DownloadRequest(1, ids + 1, DOWNLOAD_FLAG_CANCELABLE);
        EXPECT_EQ(LastSequence(), start);   // waiting for the frame
        DownloadRequest(1, ids, DOWNLOAD_FLAG_HIGH_PRIORITY);   // other flags: the batch goes first
        EXPECT_EQ(LastSequence(), start + 1);
        DownloadUpdate();   // the frame submits the rest
        EXPECT_EQ(LastSequence(), start + 2);
    }
}

TEST_F(DnApi, WhileSuspendedACancelableRequestWaitsAndResumingSubmitsIt) {
    DownloadSetSuspended(true);
    const uint32_t before = LastSequence();
    DownloadRequest(2, ids, DOWNLOAD_FLAG_CANCELABLE);
    DownloadRequest(1, ids, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    EXPECT_EQ(LastSequence(), before);
    DownloadRequest(1, ids, 0);   // not cancelable: goes at once
    EXPECT_EQ(LastSequence(), before + 1);
    DownloadSetSuspended(false);
    EXPECT_EQ(LastSequence(), before + 3);
    // Suspending again cancels the running tasks and keeps their records.
    DownloadSetSuspended(true);
    EXPECT_EQ(FileCliGetTaskState(before + 2), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(FileCliGetTaskState(before + 3), FILECLI_STATE_COMPLETE);
    EXPECT_NE(FileCliGetTaskState(before + 1), FILECLI_STATE_COMPLETE);
    DownloadSetSuspended(false);
    EXPECT_EQ(LastSequence(), before + 5);
    EXPECT_NE(FileCliGetTaskState(before + 4), FILECLI_STATE_COMPLETE);
}

TEST_F(DnApi, CancelAllLeavesRequestsThatAreNotCancelable) {
    const uint32_t before = LastSequence();
    DownloadRequest(1, ids, 0);
    DownloadRequest(1, ids, DOWNLOAD_FLAG_CANCELABLE);
    DownloadRequest(1, ids, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
    DownloadCancelAll();
    EXPECT_NE(FileCliGetTaskState(before + 1), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(FileCliGetTaskState(before + 2), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(FileCliGetTaskState(before + 3), FILECLI_STATE_COMPLETE);
}

int s_calls = 0;
bool Done() {
    ++s_calls;
    return true;
}

TEST_F(DnApi, ACallbackRunsAtOnceWhenNothingIsOutstandingAndOnceWhenRegisteredTwice) {
    s_calls = 0;
    uint32_t bytes = 0;
    DownloadGetBytes(&bytes);   // settles what earlier tests left outstanding
    EXPECT_FALSE(DownloadIsBusy());
    EXPECT_TRUE(DownloadCallWhenDone(Done, false));
    EXPECT_EQ(s_calls, 1);
    DownloadRequest(1, ids, 0);
    EXPECT_TRUE(DownloadIsBusy());
    EXPECT_FALSE(DownloadCallWhenDone(Done, false));
    EXPECT_FALSE(DownloadCallWhenDone(Done, false));
    EXPECT_EQ(s_calls, 1);
    // No server and no list: the counters show every requested file come.
    DownloadGetBytes(&bytes);
    EXPECT_EQ(s_calls, 2);
    EXPECT_FALSE(DownloadIsBusy());
}

TEST_F(DnApi, DisabledDownloadsSkipEveryRequestAndStartAtOnce) {
    DownloadSetEnabled(false);
    const uint32_t before = LastSequence();
    DownloadRequest(2, ids, DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_EQ(LastSequence(), before);
    EXPECT_FALSE(DownloadIsEnabled());
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
    PropContext* previous = PropContextGet();
    PropContextSet(context);
    EXPECT_TRUE(DownloadStart(0, false, false, nullptr, 0));
    PropContextSet(previous);
    PropContextDestroy(context);
}

TEST_F(DnApi, ALowPriorityRequestMustBeCancelableAndOffTheLoadingScreen) {
    EXPECT_ASSERT(DownloadRequest(1, ids, DOWNLOAD_FLAG_LOW_PRIORITY), "DOWNLOAD_FLAG_LOW_PRIORITY");
}

}  // namespace
