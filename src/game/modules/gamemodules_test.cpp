// The game modules on the game channel: every module's rows join the core's
// without an id registered twice (which would stop the program), a second
// start-up call changes nothing, and each module's messages find their
// handlers.
#include "game/modules/gamemodules.h"

#include "net/cli/gcgame.h"
#include "net/cli/gcmsgdefs.h"
#include "net/msg/msgchannel.h"
#include "testing/zv_test.h"

namespace {

TEST(GameModules, EveryModuleJoinsTheGameChannelOnce) {
    GameModulesRegister();
    GameModulesRegister();
    GcGameRegister();
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(GC_GAME_CHANNEL, 0, &maxBytes);
    ASSERT_NE(channel, nullptr);
    EXPECT_GT(maxBytes, 0u);
    struct Row {
        const char* module;
        uint32_t recvId;
    };
    // One message each module receives: the agents' tick, the character
    // client's account name, the item client's gold, the communication
    // client's request to forward a sent line, the guild client's record, the
    // account client's feature, the gadget client's first and last rows.
    for (const Row& row :
         {Row{"agent", 31}, Row{"character", 49}, Row{"item", 323}, Row{"comm", 265}, Row{"guild", 291},
          Row{"account", 16}, Row{"gadget", 266}, Row{"gadget", 272}, Row{"cinematic", 256},
          Row{"cinematic", 263}}) {
        SCOPED_TRACE(row.module);
        const MsgRecvRow* recv = MsgChannelGetRecvRow(channel, row.recvId);
        ASSERT_NE(recv, nullptr);
        EXPECT_NE(recv->dispatch, nullptr);
    }
    MsgChannelRelease(channel);
    GcGameUnregister();
    GcGameClearModules();
}

}  // namespace
