// The game modules on the game channel: every module's rows join the core's
// without an id registered twice (which would stop the program), a second
// start-up call changes nothing, and each module's messages find their
// handlers.
#include "game/modules/gamemodules.h"

#include "net/cli/gcgame.h"
#include "net/cli/gcmsgdefs.h"
#include "net/msg/msgchannel.h"
#include "engine/text/text.h"
#include "sys/sysinfo/sysinfo.h"
#include "testing/zv_test.h"

#include <vector>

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

// The start-up builds the language list from the user's locale: each of the
// eleven locale languages first, the others in their order (0 to 10, then
// 17), each with its name's string id beside it.
TEST(GameModules, TheLanguageListPutsEachUsersLanguageFirst) {
    const uint32_t base[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
    const uint32_t names[] = {2563, 2564, 2565, 2566, 2567, 2568, 2569, 2570, 57795, 44179, 58781, 2572};
    const struct {
        const char* locale;
        uint32_t language;
    } cases[] = {{"en_US.UTF-8", 0}, {"ko_KR.UTF-8", 1}, {"fr_FR.UTF-8", 2}, {"de_DE.UTF-8", 3},
                 {"it_IT.UTF-8", 4}, {"es_ES.UTF-8", 5}, {"zh_TW.UTF-8", 6}, {"zh_CN.UTF-8", 7},
                 {"ja_JP.UTF-8", 8}, {"pl_PL.UTF-8", 9}, {"ru_RU.UTF-8", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        SysSetLocaleName(c.locale);
        GameModulesRegister();
        std::vector<uint32_t> expected = {c.language}, expectedNames = {names[c.language]};
        for (size_t i = 0; i < std::size(base); ++i)
            if (base[i] != c.language) {
                expected.push_back(base[i]);
                expectedNames.push_back(names[i]);
            }
        std::vector<uint32_t> order, orderNames;
        for (uint32_t i = 0; i < LangGetCount(); ++i) {
            order.push_back(LangGetByIndex(i));
            orderNames.push_back(LangGetNameStringId(order.back()));
        }
        EXPECT_EQ(order, expected);
        EXPECT_EQ(orderNames, expectedNames);
    }
    SysSetLocaleName(nullptr);
    GameModulesRegister();
    GcGameClearModules();
}

}  // namespace
