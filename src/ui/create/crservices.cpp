// The creation context's calls into the modules around it.
#include "base/os/exe/exetime.h"
#include "engine/sound/sndmain.h"
#include "game/char/character.h"
#include "game/char/charmsgs.h"
#include "game/const/character.h"
#include "game/const/colorlist.h"
#include "game/item/itemcontext.h"
#include "game/item/itemmsg.h"
#include "game/item/itemmsgs.h"
#include "game/item/itemtype.h"
#include "engine/composite/compdata.h"
#include "ui/create/crcontext.h"
#include "ui/create/crpages.h"
#include "ui/icons/uiicon.h"

namespace {

// Connects the creation context to the character, item, icon, colour, sound and time modules
// through one table of function pointers. The small functions adapt each module's call to the
// table's signature and turn a missing context or item into a plain answer. CharCreateSetServices
// rewrites the table member by member, falling back to these functions, and CharCreateGetServices
// hands it out. CharCreateDollItemFiles stands apart from the table and serves the doll's file
// lookup.
void SetProfession(uint32_t chapter, uint32_t profession) {
    CharSendCreateChoice msg{};
    msg.value = uint8_t(chapter);
    msg.value2 = uint8_t(profession);
    CharCliSend(sizeof msg, &msg);
}

// Slot and colour are cut to one byte each for the message, so a value of 256 would go out as 0.
void SetEquipColor(uint32_t equipSlot, uint32_t color) {
    ItemSendSetStarterColor msg{};
    msg.equipSlot = uint8_t(equipSlot);
    msg.color = uint8_t(color);
    ItemMsgSendRecord(sizeof msg, &msg);
}

// Returns 0 when there is no item context, no player inventory or nothing in the slot, so callers
// need just one test.
uint32_t GetEquippedItem(uint32_t equipSlot) {
    ItemClient::ItemCliContext* context = ItemCliGetContext();
    if (!context || !context->playerInventory)
        return 0;
    const ItemClient::CItem* item = context->playerInventory->GetEquippedItem(equipSlot);
    return item ? item->id : 0;
}

// Looks in the table of known items, not in the inventory, so the item need not be worn. An
// unknown id gives CHAR_CREATE_EQUIP_NONE.
uint32_t GetItemEquipSlot(uint32_t itemId) {
    ItemClient::ItemCliContext* context = ItemCliGetContext();
    const ItemClient::CItem* item = context ? context->itemTable.Get(itemId) : nullptr;
    return item ? ItemTypeGetEquipSlot(item->type) : CHAR_CREATE_EQUIP_NONE;
}

void ForgetItemIcon(uint32_t item) {
    if (item && UiIconIsInitialized())
        UiIconForgetItem(item);
}

// Colours are counted through their lists, with the returned list itself ignored. The last call
// takes profession before sex, the reverse of this function's own order.
uint32_t GetChoiceCount(uint32_t property, uint32_t chapterIndex, uint32_t sex, uint32_t profession) {
    uint32_t count = 0;
    switch (property) {
    case CHAR_APPEARANCE_HAIR_COLOR:
        ConstColorHairGetColors(chapterIndex, sex, profession, &count);
        return count;
    case CHAR_APPEARANCE_SKIN_COLOR:
        ConstColorSkinGetColors(chapterIndex, sex, profession, &count);
        return count;
    default:
        // The composites' part counts, as the tables give them.
        return ConstCharGetAppearanceCount(property, chapterIndex, profession, sex);
    }
}

// Every property other than hair colour is read as skin colour, so it is meant for those two
// alone.
uint32_t GetColorFlags(uint32_t property, uint32_t index) {
    return property == CHAR_APPEARANCE_HAIR_COLOR ? ConstColorHairGetFlags(index) : ConstColorSkinGetFlags(index);
}

uint32_t GetTimeMs() { return ExeTimeGetMs(); }

// Filled by position: the order here must match the order of the struct's members.
const CharCreateServices s_defaults{SetProfession,  SetEquipColor,  GetEquippedItem,   GetItemEquipSlot, ForgetItemIcon,
                                    GetChoiceCount, GetColorFlags, SndSetMusicValues, GetTimeMs};
// Starts as a copy of the defaults, so the services work without CharCreateSetServices ever being
// called.
CharCreateServices s_services = s_defaults;

template <class T>
void Take(T* into, T given, T fallback) {
    *into = given ? given : fallback;
}

}  // namespace

// Each call starts afresh: a null member returns to its default, not to what an earlier call
// installed. A null argument therefore restores the whole table.
void CharCreateSetServices(const CharCreateServices* services) {
    const CharCreateServices given = services ? *services : CharCreateServices{};
    const CharCreateServices& d = s_defaults;
    Take(&s_services.setProfession, given.setProfession, d.setProfession);
    Take(&s_services.setEquipColor, given.setEquipColor, d.setEquipColor);
    Take(&s_services.getEquippedItem, given.getEquippedItem, d.getEquippedItem);
    Take(&s_services.getItemEquipSlot, given.getItemEquipSlot, d.getItemEquipSlot);
    Take(&s_services.forgetItemIcon, given.forgetItemIcon, d.forgetItemIcon);
    Take(&s_services.getChoiceCount, given.getChoiceCount, d.getChoiceCount);
    Take(&s_services.getColorFlags, given.getColorFlags, d.getColorFlags);
    Take(&s_services.setMusicValues, given.setMusicValues, d.setMusicValues);
    Take(&s_services.getTimeMs, given.getTimeMs, d.getTimeMs);
}

// Returns the live table by reference, so a caller that keeps the reference sees later
// replacements.
const CharCreateServices& CharCreateGetServices() { return s_services; }

// Appends to the list without clearing it, and adds nothing for an unknown item or for a plain
// item whose file id is 0.
void CharCreateDollItemFiles(uint32_t item, std::vector<uint32_t>* files) {
    ItemClient::ItemCliContext* context = ItemCliGetContext();
    const ItemClient::CItem* data = context ? context->itemTable.Get(item) : nullptr;
    if (!data || !files)
        return;
    // A composite item's parts are files of their own; any other item is
    // its one model.
    if (data->flags & ITEM_FLAG_COMPOSITE)
        CompositeGetManifest(1, &item, files);
    else if (data->fileId)
        files->push_back(data->fileId);
}
