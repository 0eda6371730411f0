// What composites read of the items they are dressed in: the item client's
// records, so that worn equipment shows on the bodies in the world.
#include "engine/agentview/objects/avitemdata.h"

#include "engine/composite/composite.h"
#include "game/item/itemcli.h"

namespace {

bool ItemData(uint32_t itemId, CompositeItemData* data) {
    ItemCliData item{};
    if (!ItemCliGetData(itemId, &item))
        return false;
    *data = {};
    data->fileId = item.fileId;
    data->type = uint8_t(item.type);
    data->color = uint16_t(item.dye);
    data->flags = item.flags;
    return true;
}

const CompositeServices s_services = {ItemData, nullptr, nullptr};

}  // namespace

void AvItemDataInstall() { CompositeSetServices(&s_services); }
void AvItemDataRemove() { CompositeSetServices(nullptr); }
