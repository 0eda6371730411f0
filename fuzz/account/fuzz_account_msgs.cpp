// The account messages' handlers (16 to 30) on arbitrary server input,
// between the calls the windows make: nothing a server sends reaches an
// assertion, and every PvP unlock the account holds has its values and is
// described from them.
//
// Input: a run of frames, each a u16 message id, a u16 length and that many
// bytes of fields; every frame goes through the real channel decoder as one
// message. The id's low four bits choose the message (16 on, 31 leaving the
// game), its high byte a call made before the frame.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "game/account/accountcli.h"
#include "game/const/item.h"
#include "game/item/itemapi.h"
#include "net/msg/msgfeed_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>

namespace {

constexpr uint32_t FIRST_ID = 16;
constexpr uint32_t ACCOUNT_CHANNEL = 0;

void Act(uint32_t choice) {
    const char16_t* text = nullptr;
    uint32_t value = 0;
    switch (choice % 8) {
    case 1: AccountCliGetFeatureAvailable(choice % 140); break;
    case 2: AccountCliGetPromotion(); break;
    case 3: AccountCliPvpUnlockDescribe(choice % 400, 1, &text, &value); break;
    case 4: AccountCliGameDisconnected(); break;
    default: break;
    }
}

void Check() {
    const AccountCliBitSet set = AccountCliGetPvpUnlockSet();
    if (set.count > (ITEM_PVP_UNLOCK_COUNT + 31) / 32)
        FuzzFail("fuzz_account_msgs", "a PvP unlock set past its unlocks", set.count, 0);
    for (uint32_t unlock = 0; unlock < set.count * 32; ++unlock) {
        uint32_t count = 0;
        if (AccountCliBitSetTest(set, unlock) && !AccountCliGetPvpUnlockValues(unlock, &count))
            FuzzFail("fuzz_account_msgs", "a held unlock without values", unlock, 0);
        if (count > ACCOUNT_PVP_VALUES)
            FuzzFail("fuzz_account_msgs", "an unlock with too many values", unlock, count);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    MsgTestFeed feed(ACCOUNT_CHANNEL, [] {
        IoApiInit();
        AccountMsgRegister();
        // Held unlocks are described by the item name composer, as in the
        // program: the server's values reach it as modifier words.
        AccountCliSetPvpDescribe(ItemCliPvpUnlockDescribe);
    });
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseRealClock();

    FuzzForEachFrame(data, size, 0, [&](uint32_t id, const uint8_t* body, uint32_t length) {
        Act(id >> 8);
        if ((id & 0xF) == 15)
            AccountCliGameDisconnected();
        else
            feed.Deliver(FIRST_ID + (id & 0xF), body, length);
        Check();
    });

    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
