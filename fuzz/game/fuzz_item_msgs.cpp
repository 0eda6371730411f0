// The item messages' handlers on arbitrary server input, with a live
// inventory to act on: nothing a server sends reaches an assertion, leaves
// an item pointing at a bag slot that does not hold it, or grows a table
// without bound, whatever the order.
//
// Input: a run of frames, each a u16 message id, a u16 length and that many
// bytes of fields; every frame goes through the real channel decoder as one
// message, and 100 ms of the agent clock follow it (assignment timers run).
// Before the first frame the player's inventory 1 holds basic bags 10 and
// 11 (bag slots 0 and 1), storage bag 20 and the equipment bag 30, with
// items 1 to 6 in them.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/agent/agent.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemcontext.h"
#include "game/item/itemmsg.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgfeed_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>

using namespace ItemClient;

namespace {

void Quiet(uint32_t, void*, void*) {}

// Every bag's items name their place, and every placed item lies there.
void CheckPlaces(ItemCliContext* context) {
    for (uint32_t index = 0; index < context->bagTable.Count(); ++index) {
        const CBag* bag = context->bagTable.At(index);
        if (!bag)
            continue;
        uint32_t count = 0;
        for (uint32_t slot = 0; slot < bag->SlotCount(); ++slot) {
            const CItem* item = bag->GetItem(slot);
            if (!item)
                continue;
            ++count;
            if (item->parentBag != bag || item->slot != slot || context->itemTable.Get(item->id) != item)
                __builtin_trap();
        }
        if (count != bag->itemCount)
            __builtin_trap();
    }
    for (uint32_t id = 1; id < context->itemTable.Count(); ++id) {
        const CItem* item = context->itemTable.Get(id);
        if (item && item->parentBag && item->parentBag->GetItem(item->slot) != item)
            __builtin_trap();
    }
}

void Seed(ItemCliContext* context) {
    ItemCliCreateInventory(1, false);
    CInventory* inventory = ItemCliFindInventory(1);
    const struct {
        uint32_t kind, bagSlot, bagId, slots;
    } bags[] = {{ITEM_BAG_KIND_BASIC, 0, 10, 5}, {ITEM_BAG_KIND_BASIC, 1, 11, 5}, {ITEM_BAG_KIND_STORAGE, 8, 20, 6},
                {ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOT_NONE, 30, ITEM_EQUIP_SLOTS}};
    for (const auto& b : bags) {
        CBag* bag = context->bagTable.Create();
        bag->Init(b.kind, b.bagSlot, b.bagId, b.slots, nullptr);
        inventory->AttachBag(bag);
    }
    for (uint32_t id = 1; id <= 6; ++id) {
        bool existed = false;
        context->itemTable.SetGeneral(id, 100 + id, id < 3 ? 2 : 24, 0, 0, 0, 0, 0, 5, &existed);
        context->itemTable.SetDetails(id, 900 + id, id, TextEncodeId(5000), 0, nullptr);
        const uint32_t bagId = id == 1 ? 30 : id == 2 ? 20 : 10 + id % 2;
        inventory->AddItem(context->itemTable.Get(id), context->bagTable.Find(bagId), bagId == 30 ? 0 : id);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    MsgTestFeed feed(ITEM_MSG_CHANNEL, [] {
        IoApiInit();
        ItemMsgRegister();
    });
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseRealClock();
    g_itemHooks.broadcast = Quiet;
    AgentSetWorldBounds(0, 0, 8192, 8192);
    ItemCliContext* items = ItemCliGetContext();
    Seed(items);

    FuzzForEachFrame(data, size, 0, [&](uint32_t id, const uint8_t* body, uint32_t length) {
        feed.Deliver(id, body, length);
        AgentServerTick(100);
        AgentAdvance(100);
        CheckPlaces(items);
    });

    ItemCliReset();
    AgentClearAll(1);
    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
