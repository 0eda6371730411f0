// The trade messages' handlers (0 to 9) on arbitrary server input, between
// the requests a window makes: nothing a server sends reaches an assertion,
// the own offer grows only by a granted offer, and a request in flight is
// one of the client's own kinds.
//
// Input: a run of frames, each a u16 message id, a u16 length and that many
// bytes of fields; every frame goes through the real channel decoder as one
// message. The id's high byte chooses a request made before the frame.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "game/comm/commcli.h"
#include "game/trade/tradecli.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgfeed_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>

namespace {

uint32_t s_added = 0;

void Watch(uint32_t msgId, void*) {
    if (msgId == UI_MSG_TRADE_ITEM_ADDED)
        ++s_added;
}

void Act(uint32_t choice) {
    switch (choice % 9) {
    case 1: TradeCliCancel(); break;
    case 2: TradeCliSubmit(); break;
    case 3: TradeCliAccept(); break;
    case 4: TradeCliUnsetGold(); break;
    case 5: TradeCliOfferItem(70 + choice % 3, 1 + choice % 300); break;
    case 6: TradeCliRetractItem(70 + choice % 3); break;
    case 7: TradeCliOfferGold(choice * 97); break;
    case 8: TradeCliReset(); break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    MsgTestFeed feed(TRADE_MSG_CHANNEL, [] {
        IoApiInit();
        TradeMsgRegister();
    });
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseRealClock();
    TradeCliReset();
    s_added = 0;
    CommCliSetBroadcastWatch(Watch);

    FuzzForEachFrame(data, size, 0, [&](uint32_t id, const uint8_t* body, uint32_t length) {
        Act(id >> 8);
        feed.Deliver(id & 0xFF, body, length);
        uint32_t gold = 0, count = 0;
        const TradeCliOfferEntry* entries = nullptr;
        TradeCliGetOwnOffer(&gold, &count, &entries);
        if (count > s_added)
            FuzzFail("fuzz_trade_msgs", "the own offer grew without a granted offer", count, s_added);
        if (count && !entries)
            FuzzFail("fuzz_trade_msgs", "an offer's count without its entries", count, 0);
        if (TradeCliGetPending() > 7)
            FuzzFail("fuzz_trade_msgs", "a request of no known kind in flight", TradeCliGetPending(), 0);
        TradeCliGetPartnerOffer(&gold, &count, &entries);
        if (count && !entries)
            FuzzFail("fuzz_trade_msgs", "the partner's count without its entries", count, 0);
    });

    TradeCliReset();
    CommCliSetBroadcastWatch(nullptr);
    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
