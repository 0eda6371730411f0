/*
 * Follows the controlled agent to its composite, to the slot holding the item and to the models to
 * be drawn, giving up at the first step that finds nothing. Every path fills *fields with JSON
 * members without enclosing braces.
 */
#include "netclient_worn.h"

#include "base/rtl/shared/handle.h"
#include "engine/agentview/player/avplayermodel.h"
#include "engine/composite/composite.h"
#include "engine/model/model.h"
#include "game/char/charcli.h"

namespace {

bool Drawn(HModel model) { return model && ModelIsReady(model) && ModelTexturesAreReady(model); }

}  // namespace

bool NetWornShows(uint32_t item, std::string* fields) {
    const uint32_t agent = CharCliAgentGetControlled();
    HComposite composite = agent ? AvPlayerGetComposite(agent) : nullptr;
    if (!composite) {
        *fields = "\"body\":false";
        return false;
    }
    uint32_t slot = 0;
    // The lowest matching slot wins; reaching ITEM_EQUIP_SLOTS means no slot holds the item.
    while (slot < ITEM_EQUIP_SLOTS && CompositeGetSlotItem(composite, slot) != item)
        ++slot;
    if (slot == ITEM_EQUIP_SLOTS) {
        *fields = "\"body\":true,\"slot\":null";
        return false;
    }
    // An item with a link hangs its own model at the body; the others are
    // pieces of the body itself.
    CompositeItemData data{};
    const bool linked = CompositeGetItemData(item, &data) && CompositeLinkOfItemType(data.type) != COMPOSITE_LINK_NONE;
    HModel body = CompositeGetModel(composite);
    HModel held = linked ? CompositeGetLinkModel(composite, slot) : nullptr;
    // A linked item whose model does not hang yet has a null held, which Drawn refuses; an
    // unlinked one needs only the body.
    const bool drawn = Drawn(body) && (!linked || Drawn(held));
    *fields = "\"body\":true,\"slot\":" + std::to_string(slot) + ",\"held\":" + (held ? "true" : "false");
    HandleCloseSafe(body);
    HandleCloseSafe(held);
    return drawn;
}
