/*
 * Turns a character's equipment slots into item models hung on its skeleton model. SetSlotItem
 * stores the item data and colour of a slot, lets a costume in slot 7 or 8 replace what other
 * slots show, and passes the change to RemoveItem, AttachSlot or RefreshSlot. Those mark links in
 * m_linkInvalid and queue the composite; the models are swapped later, when CompositeUpdate calls
 * Update and that calls RebuildLink. The lists s_all and s_updates hold raw pointers and are
 * shared by all composites, so construction, queueing and destruction must keep them in step. Item
 * data comes through the table given to CompositeSetServices.
 */
#include "engine/composite/compmodel.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/composite/comptexture.h"
#include "game/const/color.h"
#include "game/const/costume.h"

#include <algorithm>
#include <vector>

namespace {

// Indexed by link number, so the order must agree with what CompositeLinkOfItemType returns. The
// same entry serves to link a model and to unlink it.
constexpr uint32_t s_actionPoint[COMPOSITE_LINKS] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};
constexpr uint32_t LINK_MODEL_FLAGS = 2;

std::vector<CIComposite*> s_all;
std::vector<CIComposite*> s_updates;
// Only the pointer is kept, so the caller's table must outlive its use here.
const CompositeServices* s_services = nullptr;

bool ItemData(uint32_t itemId, CompositeItemData* data) { return CompositeGetItemData(itemId, data); }

uint32_t CostumeRefreshFix() {
    return s_services && s_services->costumeRefreshFix ? s_services->costumeRefreshFix() : 1;
}

void Unqueue(CIComposite* composite) {
    auto found = std::find(s_updates.begin(), s_updates.end(), composite);
    if (found != s_updates.end())
        s_updates.erase(found);
}

// The path is two UTF-16 units long. The buffer's third element is not copied, as the string
// brings its own terminator.
std::u16string PathOf(uint32_t fileId) {
    char16_t path[3];
    FormatArchiveFileId(fileId, path);
    return std::u16string(path, path + 2);
}

// The item colour of a costume piece's slot comes from the slot that
// dresses it (the body item for the body, the hat for the head).
void CopyColor(CompositeItemData* to, const CompositeItemData& from) {
    to->color = from.color;
    to->dyeMix = from.dyeMix;
}

}  // namespace

void CompositeSetServices(const CompositeServices* services) { s_services = services; }

bool CompositeMapIsOutpost() { return s_services && s_services->mapIsOutpost && s_services->mapIsOutpost(); }

int32_t CompositeLinkOfItemType(uint32_t type) {
    switch (type) {
    case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42:
        return 1;
    case 5: case 12: case 15: case 35:
        return 0;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return -1;
    default:
        return COMPOSITE_LINK_NONE;
    }
}

float CompositeLinkScale(float height) {
    if (height >= 48.0f && height <= 96.0f)
        return 1.0f;
    // Below 48 the quotient is under 0.667 and above 96 it is over 1.333, so the limits decide: 47
    // gives 0.653 and becomes 0.8, 100 gives 1.389 and becomes 1.2.
    return std::clamp(height / 72.0f, 0.8f, 1.2f);
}

CIComposite::CIComposite() { s_all.push_back(this); }

CIComposite::~CIComposite() {
    HandleCloseSafe(m_model);
    for (HModel& link : m_linkModels)
        HandleCloseSafe(link);
    s_all.erase(std::find(s_all.begin(), s_all.end(), this));
    Unqueue(this);
    if (s_all.empty())
        CompositeCacheClear();
}

uint32_t CIComposite::GetItemClassFlags(uint32_t slot) {
    for (uint32_t i = 0; i < COMPOSITE_LINKS; ++i) {
        if (m_linkSlot[i] == slot && m_linkModels[i])
            return ModelGetFileFlags(m_linkModels[i]);
    }
    return 0;
}

// Fills link even when it returns false. A link of -1 counts as success, and SetLink spreads it
// over links 0 and 1.
bool CIComposite::GetSlotItemData(uint32_t slot, int32_t* link) const {
    ASSERT_MSG(slot < ITEM_EQUIP_SLOTS, "slot < arrsize(m_slotItemData)");
    *link = CompositeLinkOfItemType(m_slotItemData[slot].type);
    return *link != COMPOSITE_LINK_NONE;
}

void CIComposite::AttachSlot(uint32_t slot) {
    int32_t link;
    if (GetSlotItemData(slot, &link))
        SetLink(link, slot);
}

// The slot keeps its links; only their models are marked for rebuilding. The composite is queued
// even if no link holds the slot.
void CIComposite::RefreshSlot(uint32_t slot) {
    for (uint32_t i = 0; i < COMPOSITE_LINKS; ++i) {
        if (m_linkSlot[i] == slot)
            m_linkInvalid |= 1u << i;
    }
    Queue();
}

// Finds the link from the type still stored in m_slotItemData, so it must run before the slot's
// data is overwritten.
void CIComposite::RemoveItem(uint32_t slot) {
    int32_t link;
    if (GetSlotItemData(slot, &link))
        SetLink(link, COMPOSITE_NO_SLOT);
}

bool CIComposite::AcceptLinkModel(HModel) { return true; }

// The value 11 lies outside 1..10, so SetSlotItem skips the costume lookup unless a subclass
// overrides this.
uint32_t CIComposite::GetProfession() { return COMPOSITE_NO_PROFESSION; }

void CIComposite::SetLink(int32_t link, uint32_t slot) {
    if (link == -1) {
        SetLink(0, slot);
        SetLink(1, slot);
        return;
    }
    ASSERT_MSG(link >= 0 && uint32_t(link) < COMPOSITE_LINKS,
               "link < (sizeof(s_actionPoint) / sizeof((s_actionPoint)[0]))");
    m_linkSlot[link] = uint8_t(slot);
    m_linkInvalid |= 1u << link;
    Queue();
}

void CIComposite::Queue() {
    // Removing first keeps one entry per composite and moves a repeated request to the tail.
    Unqueue(this);
    s_updates.push_back(this);
}

void CIComposite::RebuildLink(uint32_t i) {
    if (m_linkModels[i]) {
        // The old model is unlinked while its handle is still held. The pointer is then nulled so
        // that the early returns below leave the link empty, not stale.
        ModelUnlink(m_model, s_actionPoint[i], m_linkModels[i]);
        HandleClose(m_linkModels[i]);
        m_linkModels[i] = nullptr;
    }
    const uint32_t slot = m_linkSlot[i];
    if (slot == COMPOSITE_NO_SLOT)
        return;
    ASSERT(slot < ITEM_EQUIP_SLOTS);
    const CompositeItemData& data = m_slotItemData[slot];
    if (!data.fileId)
        return;
    const std::u16string path = PathOf(data.fileId);
    // A missing file is no error. Update still clears the link's bit, so nothing is tried again
    // until the slot is set or refreshed.
    if (!ArchiveFileExistsPath(nullptr, path.c_str()))
        return;
    const GrVector3 origin{0, 0, 0};
    HModel linked = ModelCreate(path.c_str(), &origin, LINK_MODEL_FLAGS, nullptr);
    ASSERT_MSG(linked, "*modelPtr");
    if (!AcceptLinkModel(linked)) {
        HandleClose(linked);
        return;
    }
    m_linkModels[i] = linked;

    // Items are made for a character of 72 units: on much smaller or
    // larger ones they are scaled with it, within limits.
    float scale = ModelGetFileScale(m_model);
    // A file scale other than 1 is used as it is. Otherwise height times model scale decides: 80
    // at scale 1.5 is 120, which gives 1.2.
    if (scale == 1.0f) {
        float radius = 0, height = 0, third = 0;
        ModelGetBoundingCylinder(m_model, 0, &radius, &height, &third);
        scale = CompositeLinkScale(height * ModelGetScale(m_model));
    }
    ModelSetScale(linked, scale);
    ModelLink(m_model, s_actionPoint[i], linked, 0);

    if (ConstItemColorIsIdentity(data.color, data.flags))
        return;
    CompositeApplyItemColor(linked, data.color, data.flags, data.dyeMix, data.fileId);
}

void CompositeApplyItemColor(HModel model, uint32_t packedColor, uint32_t flags, uint32_t dyeMix, uint32_t fileId) {
    HGrTexture armor = nullptr, mask = nullptr;
    ModelGetTexture(model, COMPOSITE_BLIT_ARMOR, &armor, &mask);
    if (!armor) {
        LogMsg(LOG_SEVERITY_ERROR,
               "Linked item specifies a custom color but uses a model file %x that does not define an armor texture.",
               fileId);
        HandleCloseSafe(mask);
        return;
    }
    ConstColorRecord color;
    ConstItemColorUnpack(packedColor, flags, dyeMix, &color);
    if (mask) {
        // The tint goes onto a second texture, which is combined with the mask and then blended
        // over the armour, so the colour shows only where the mask lets it. Tinting the armour
        // directly, as in the branch without a mask, would reach all of it.
        HGrTexture copy = GrTextureCreateShared(armor);
        CompositeColorApply(color, copy);
        const GrPoint origin2d{0, 0};
        GrTextureBltWhole(copy, &origin2d, mask, COMPOSITE_BLT_ALPHA);
        GrTextureBltWhole(armor, &origin2d, copy, COMPOSITE_BLT_BLEND_COLOR);
        HandleClose(copy);
        HandleClose(mask);
    } else {
        CompositeColorApply(color, armor);
    }
    HandleClose(armor);
}

bool CIComposite::Update() {
    for (uint32_t i = 0; i < COMPOSITE_LINKS; ++i) {
        if (m_linkInvalid & (1u << i)) {
            RebuildLink(i);
            // Cleared after the rebuild, so a mark made on this same link meanwhile is dropped;
            // one made on an earlier link would trip the assertion below.
            m_linkInvalid &= ~(1u << i);
        }
    }
    ASSERT(!m_linkInvalid);
    return true;
}

// A costume piece can fill a slot that holds no item, so m_slotItemId may be 0 while
// m_slotItemData has a file id. Slots 2, 3, 5 and 6 follow the costume in slot 7, and slot 4
// follows slot 8. The calls at the end re-enter for these followers, which have none of their own,
// so the recursion is one level deep.
void CIComposite::SetSlotItem(uint32_t slot, uint32_t itemId, uint32_t color) {
    ASSERT(slot < ITEM_EQUIP_SLOTS);
    const uint32_t profession = GetProfession();
    bool costumeDirty = false;
    if (profession >= 1 && profession <= 10) {
        const uint32_t index = profession - 1;
        uint32_t costume = 0;
        CompositeItemData newData;
        ItemData(itemId, &newData);
        switch (slot) {
        case 2: case 3: case 5: case 6:
            if (m_slotItemId[7]) {
                // Piece number in the body set by slot: 5 takes piece 0, 3 takes 1, 6 takes 2 and
                // 2 takes 3. The zeros of the other slots are not read.
                static constexpr uint32_t s_bodyPiece[ITEM_EQUIP_SLOTS] = {0, 0, 3, 1, 0, 0, 2, 0, 0};
                if (const uint32_t set = ConstCostumeFindBody(0, m_slotItemData[7].fileId))
                    costume = ConstCostumeGetBodyModel(set, s_bodyPiece[slot], index);
            }
            break;
        case 4:
            if (m_slotItemId[8]) {
                if (const uint32_t set = ConstCostumeFindHat(0, m_slotItemData[8].fileId))
                    costume = ConstCostumeGetHatModel(set, index);
            }
            break;
        case 7: case 8:
            costume = newData.fileId;
            break;
        default:
            break;
        }
        const bool changed = costume != m_slotCostume[slot];
        m_slotCostume[slot] = costume;
        // A costume in place counts as dirty even when unchanged, so setting it again passes its
        // colour on. A drop to 0 counts too, so that the old piece is taken away.
        costumeDirty = costume != 0 || changed;
    }
    const uint32_t costume = m_slotCostume[slot];
    const bool usesCostume = costume != 0 && profession >= 1 && profession <= 10;

    if (itemId || usesCostume) {
        CompositeItemData data;
        ItemData(itemId, &data);
        if (usesCostume) {
            data.fileId = costume;
            data.flags |= COMPOSITE_COSTUME_FLAGS;
            if (slot == 4) {
                CopyColor(&data, m_slotItemData[8]);
            } else if (slot == 7 || slot == 8) {
                if (color)
                    data.color = uint16_t(color);
            } else {
                CopyColor(&data, m_slotItemData[7]);
            }
        } else if (color) {
            data.color = uint16_t(color);
            data.flags |= ITEM_FLAG_CUSTOM_COLOR;
        }
        const CompositeItemData& current = m_slotItemData[slot];
        const bool changedData = ((data.flags ^ current.flags) & ITEM_FLAG_CUSTOM_COLOR) || data.color != current.color;
        if (itemId == m_slotItemId[slot]) {
            if (!changedData && !costumeDirty)
                return;
            if (!costumeDirty) {
                // Same item in another colour: the links stay assigned and only their models are
                // rebuilt.
                m_slotItemData[slot] = data;
                RefreshSlot(slot);
                return;
            }
        }
        // The file id is tested as well because a costume piece may be here without an item.
        if (m_slotItemId[slot] || m_slotItemData[slot].fileId)
            RemoveItem(slot);
        m_slotItemId[slot] = itemId;
        m_slotItemData[slot] = data;
        AttachSlot(slot);
    } else {
        if (!m_slotItemId[slot] && !costumeDirty)
            return;
        RemoveItem(slot);
        m_slotItemData[slot] = {};
        m_slotItemId[slot] = 0;
    }

    if (costumeDirty) {
        if (slot == 7) {
            // Slot 7 must be stored or cleared by now, since the followers read its item id, file
            // id and colour. Each passes its own item id again, so its own item shows once the
            // costume is gone.
            for (uint32_t dependent : {5u, 3u, 6u, 2u})
                SetSlotItem(dependent, m_slotItemId[dependent], 0);
            if (CostumeRefreshFix())
                SetSlotItem(4, m_slotItemId[4], 0);
        } else if (slot == 8) {
            SetSlotItem(4, m_slotItemId[4], 0);
        }
    }
}

void CIComposite::RefreshItem(uint32_t itemId) {
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        if (m_slotItemId[slot] != itemId)
            continue;
        CompositeItemData& data = m_slotItemData[slot];
        ItemData(itemId, &data);
        // ItemData has just overwritten the costume's file id and flags, so they are put back from
        // m_slotCostume.
        if (m_slotCostume[slot]) {
            data.fileId = m_slotCostume[slot];
            data.flags |= COMPOSITE_COSTUME_FLAGS;
            if (slot == 8) {
                CopyColor(&m_slotItemData[4], data);
                RefreshSlot(4);
            } else if (slot == 7) {
                for (uint32_t dependent : {5u, 3u, 6u, 2u}) {
                    CopyColor(&m_slotItemData[dependent], data);
                    RefreshSlot(dependent);
                }
            } else if (slot == 4) {
                CopyColor(&data, m_slotItemData[8]);
            } else {
                CopyColor(&data, m_slotItemData[7]);
            }
        }
        RefreshSlot(slot);
    }
}

CIComposite* CompositeFromHandle(HComposite composite) {
    // The cast relies on the tag, which CompositeMakeHandle puts on CIComposite objects.
    return static_cast<CIComposite*>(HandleGetObject(composite, COMPOSITE_HANDLE_TAG));
}

HComposite CompositeMakeHandle(CIComposite* composite, const char* name) {
    return HandleCreate(composite, name, COMPOSITE_HANDLE_TAG, nullptr, nullptr);
}

void CompositeRefreshItem(uint32_t itemId) {
    // Empty slots hold id 0, so a refresh of 0 would match them.
    ASSERT(itemId);
    for (CIComposite* composite : s_all)
        composite->RefreshItem(itemId);
}

void CompositeUpdate() {
    // A copy: an update may queue or destroy composites.
    const std::vector<CIComposite*> pending = s_updates;
    for (CIComposite* composite : pending) {
        // Compares pointer values without touching the object. The destructor takes a composite
        // off the live list, so one destroyed earlier in this loop is skipped.
        if (std::find(s_updates.begin(), s_updates.end(), composite) == s_updates.end())
            continue;
        if (composite->Update())
            Unqueue(composite);
    }
}

uint32_t CompositeCount() { return uint32_t(s_all.size()); }
uint32_t CompositeUpdateCount() { return uint32_t(s_updates.size()); }

// The record is zeroed before anything can fail, because SetSlotItem and RefreshItem ignore the
// result and go by the zeros.
bool CompositeGetItemData(uint32_t itemId, CompositeItemData* data) {
    *data = {};
    return itemId && s_services && s_services->itemGetData && s_services->itemGetData(itemId, data);
}
