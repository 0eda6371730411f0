// The base composite behind a composite handle: its model, the four item
// models linked at the skeleton's action points, the nine equipment slots
// with their item data and costume pieces, and the virtual steps player
// composites replace. Monster composites are base composites.
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/composite/composite.h"

#include <cstdint>

constexpr uint32_t COMPOSITE_HANDLE_TAG = HandleTag("comp");

class CIComposite : public CRefObject {
public:
    CIComposite();
    ~CIComposite() override;

    virtual uint32_t GetItemClassFlags(uint32_t slot);
    virtual void AttachSlot(uint32_t slot);
    virtual void RefreshSlot(uint32_t slot);
    virtual void RemoveItem(uint32_t slot);
    // True when done; false keeps it on the update list.
    virtual bool Update();
    virtual bool AcceptLinkModel(HModel model);
    virtual uint32_t GetProfession();

    void SetSlotItem(uint32_t slot, uint32_t itemId, uint32_t color);
    void RefreshItem(uint32_t itemId);
    // Links the slot at link (-1: links 0 and 1) and queues the rebuild.
    void SetLink(int32_t link, uint32_t slot);
    void Queue();

    HModel m_model = nullptr;
    uint32_t m_linkInvalid = 0;
    HModel m_linkModels[COMPOSITE_LINKS] = {};
    uint8_t m_linkSlot[COMPOSITE_LINKS] = {COMPOSITE_NO_SLOT, COMPOSITE_NO_SLOT, COMPOSITE_NO_SLOT,
                                           COMPOSITE_NO_SLOT};
    CompositeItemData m_slotItemData[ITEM_EQUIP_SLOTS] = {};
    uint32_t m_slotItemId[ITEM_EQUIP_SLOTS] = {};
    uint32_t m_slotCostume[ITEM_EQUIP_SLOTS] = {};

private:
    bool GetSlotItemData(uint32_t slot, int32_t* link) const;
    void RebuildLink(uint32_t link);
};

// The composite of a handle (null for a null handle).
CIComposite* CompositeFromHandle(HComposite composite);
// A handle for a new composite, under the name ("HComposite",
// "HCompositePlayer").
HComposite CompositeMakeHandle(CIComposite* composite, const char* name);
// Tints the model's armour texture (where its mask lets it) with an item's
// packed colour; a model without an armour texture is logged (its file id
// names it) and left as it is.
void CompositeApplyItemColor(HModel model, uint32_t packedColor, uint32_t flags, uint32_t dyeMix, uint32_t fileId);
