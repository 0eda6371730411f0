// The game channel's core records against their definitions.
#include "net/cli/gcmsgdefs.h"

#include "net/msg/msgdefs_testing.h"
#include "testing/zv_test.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

// Client records are checked against the channel's sending limit and server records against its
// receiving limit. Comparing with an empty list, rather than testing a flag, makes a failure print
// the descriptions of the records that do not fit.
TEST(GcGameMsgs, EveryCoreRecordHasTheRoomOfItsDefinition) {
    const uint32_t sendLimit = MsgFieldLimit(GC_GAME_CHANNEL, 0, true);
    const uint32_t recvLimit = MsgFieldLimit(GC_GAME_CHANNEL, 0, false);
    EXPECT_EQ(MsgTestingRecordSizeErrors(GcGameCoreClientMsgs(), GcGameCoreClientMsgsRecords,
                                         uint32_t(std::size(GcGameCoreClientMsgsRecords)), sendLimit),
              std::vector<std::string>{});
    EXPECT_EQ(MsgTestingRecordSizeErrors(GcGameCoreServerMsgs(), GcGameCoreServerMsgsRecords,
                                         uint32_t(std::size(GcGameCoreServerMsgsRecords)), recvLimit),
              std::vector<std::string>{});
}

}  // namespace
