// The local archive's users and the disc install's progress figure.
#include "download/dnarchive.h"
#include "download/dnarchive_testing.h"

#include "download/dn_test_util.h"

#include "base/file/file.h"

#include "testing/zv_test.h"

#include <string>

namespace {

TEST(DnArchive, OpensOnceCountsEveryUserAndClosesWithTheLast) {
    DnTestInitIo();
    ASSERT_TRUE(DnArchiveTestingOpen());
    const FileCliArchive* first = DnArchiveGetInterface();
    EXPECT_TRUE(DnArchiveOpen(true));    // already open: one more user
    EXPECT_TRUE(DnArchiveOpen(false));   // a user that opens nothing
    EXPECT_EQ(DnArchiveGetInterface(), first);
    // The interface writes into the default archive.
    const uint8_t data[] = {1, 2, 3, 4};
    uint32_t opened = 0;
    first->write(first->user, 0x3001, 0, data, sizeof data, false, &opened);
    first->close(first->user, 0x3001, 0, &opened);
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x3001, 0));
    // The client port lives in the settings profile of file id 1.
    EXPECT_EQ(first->getClientPort(first->user), 0u);
    first->saveClientPort(first->user, 6112);
    EXPECT_EQ(first->getClientPort(first->user), 6112u);
    DnArchiveRelease();
    DnArchiveRelease();
    EXPECT_EQ(DnArchiveGetInterface(), first);
    DnArchiveRelease();
    EXPECT_ASSERT(DnArchiveGetInterface(), "s_archiveInterface");
    DnArchiveSetFolder(nullptr);
}

struct PercentCase {
    uint64_t start, series, disc, done, total;
    uint32_t percent;
};

TEST(DnDisc, ThePercentCountsTheDiscsBeforeAndNeverPassesAHundred) {
    const PercentCase cases[] = {
        {0, 1000, 600, 0, 600, 0},
        {0, 1000, 600, 300, 600, 30},
        {0, 1000, 600, 600, 600, 60},
        {600, 1000, 400, 200, 400, 80},
        {600, 1000, 400, 400, 400, 100},
        {600, 1000, 400, 800, 400, 100},   // a disc that understates its copy
        {0, 0, 0, 5, 10, 0},               // a series without sizes shows nothing
    };
    for (const PercentCase& c : cases) {
        DnDiscProgress progress{};
        progress.sectionByteStart = c.start;
        progress.seriesBytes = c.series;
        progress.discBytes = c.disc;
        EXPECT_EQ(DnDiscPercent(progress, c.done, c.total), c.percent) << c.start << " " << c.done;
    }
}

}  // namespace
