/*
 * Creates, compares, reads, overwrites and frees the list's items, with a field mask in the
 * message record choosing which fields take part. An item's text lives in one array, the coded
 * form first and the decoded form appended later, and an offset tells whether and where the
 * decoded part starts. Creation stores coded text only; decoding is a separate step, and an
 * earlier result has to be dropped before a new one is added. Image and data space is fixed at
 * creation, so later sets are bounded by those counts.
 */
#include "engine/controls/ctllistitem.h"
#include "engine/controls/ctlutil.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"

#include <new>

CtlListItemData* CtlListItemCreate(const CtlListItem& record) {
    uint32_t imageCount = 0;
    uint32_t dataBytes = 0;
    if (record.fieldMask & CtlListItem::FIELD_IMAGES) {
        ASSERT_MSG(!record.imageCount || record.images, "!imageCount || images");
        imageCount = record.imageCount;
    }
    if (record.fieldMask & CtlListItem::FIELD_DATA) {
        ASSERT_MSG(!record.dataBytes || record.data, "!dataBytes || data");
        dataBytes = record.dataBytes;
    }
    // One block holds everything: 3 images and 10 data bytes add 12 + 10 = 22 bytes to the item's
    // own size.
    size_t bytes = sizeof(CtlListItemData) + size_t(imageCount) * sizeof(uint32_t) + dataBytes;
    void* block = MEM_ALLOC_ZERO(bytes);
    auto* item = new (block) CtlListItemData;
    item->offsetResolved = unsigned(-1);
    // Set before the copies below, because Data() finds its start by skipping imageCount indexes.
    item->imageCount = imageCount;
    item->dataBytes = dataBytes;
    if (imageCount)
        MemCopy(item->Images(), record.images, imageCount * sizeof(uint32_t));
    if (dataBytes)
        MemCopy(item->Data(), record.data, dataBytes);
    // Kept because measuring and drawing look here to see whether the item has its own colour.
    item->fieldMask = record.fieldMask;
    if (record.fieldMask & CTL_LIST_FIELD_TEXT)
        CtlCopyText(record.text, &item->text);
    if (record.fieldMask & CTL_LIST_FIELD_FLAGS)
        item->flags = record.flags;
    if (record.fieldMask & CTL_LIST_FIELD_PARAM)
        item->param = record.param;
    if (record.fieldMask & CTL_LIST_FIELD_COLOR) {
        item->color = record.color;
        item->textFlags = record.textFlags;
    }
    return item;
}

// Closes the handles and empties the array, so releasing twice in a row does no harm.
void CtlListItemReleaseModels(CtlListItemData* item) {
    for (HGrModel model : item->models)
        HandleClose(model);
    item->models.SetCount(0);
}

void CtlListItemFree(CtlListItemData* item) {
    CtlListItemReleaseModels(item);
    // The item was built with placement new in a raw block, so its destructor is run by hand to
    // free the arrays before the block itself goes.
    item->~CtlListItemData();
    MemFree(item);
}

void CtlListItemSetCodedText(CtlListItemData* item, const char16_t* codedText) {
    // The old offset would point into text that is about to be replaced.
    item->offsetResolved = unsigned(-1);
    CtlCopyText(codedText, &item->text);
}

void CtlListItemSetDecoded(CtlListItemData* item, const char16_t* decoded) {
    // A second decoded text would be appended behind the first, so CtlListItemDropDecoded or a new
    // coded text must come before.
    ASSERT_MSG(item->offsetResolved == unsigned(-1), "item->offsetResolved == (unsigned)-1");
    // An index, not a pointer, is kept, so it stays good if the array moves while growing.
    item->offsetResolved = CtlCodedTextAddDecoded(&item->text, decoded);
}

void CtlListItemDropDecoded(CtlListItemData* item) {
    if (!item->IsDecoded())
        return;
    // Cuts the array where the decoded part began: coded "ab" with its terminator fills 0 to 2,
    // the decoded text starts at 3, and a count of 3 remains.
    item->text.SetCount(item->offsetResolved);
    item->offsetResolved = unsigned(-1);
}

bool CtlListItemMatches(const CtlListItemData* item, const CtlListItem& record) {
    const uint32_t mask = record.fieldMask;
    if (mask & CTL_LIST_FIELD_TEXT) {
        // The coded texts are compared, as the array starts with them, but an item that is not
        // decoded yet does not match.
        if (!item->IsDecoded() || !record.text || StrCmp(item->text.Ptr(), record.text))
            return false;
    }
    if ((mask & CTL_LIST_FIELD_FLAGS) && item->flags != record.flags)
        return false;
    if (mask & CtlListItem::FIELD_IMAGES) {
        // Only as many images as the record brings are compared, so a record with 1, 2 matches an
        // item with 1, 2, 3. Data bytes follow the same rule.
        if (record.imageCount > item->imageCount ||
            (record.imageCount && MemCmp(item->Images(), record.images, record.imageCount * sizeof(uint32_t))))
            return false;
    }
    if (mask & CtlListItem::FIELD_DATA) {
        if (record.dataBytes > item->dataBytes ||
            (record.dataBytes && MemCmp(item->Data(), record.data, record.dataBytes)))
            return false;
    }
    if ((mask & CTL_LIST_FIELD_PARAM) && item->param != record.param)
        return false;
    if (mask & CTL_LIST_FIELD_COLOR) {
        if (item->color != record.color || item->textFlags != record.textFlags)
            return false;
    }
    return true;
}

void CtlListItemGet(const CtlListItemData* item, CtlListItem* record) {
    const uint32_t mask = record->fieldMask;
    if (mask & CTL_LIST_FIELD_TEXT) {
        ASSERT_MSG(record->text, "text");
        const char16_t* decoded = item->Decoded();
        // An item still waiting for its decode reads as an empty string.
        StrCopy(record->text, decoded ? decoded : u"", record->textChars);
    }
    if (mask & CtlListItem::FIELD_IMAGES) {
        ASSERT_MSG(!record->imageCount || record->images, "!(msg->fieldMask & CtlListItem::FIELD_IMAGES) || msg->images");
        // The record's count is the room in the caller's buffer on entry and the number copied on
        // return.
        uint32_t count = record->imageCount < item->imageCount ? record->imageCount : item->imageCount;
        if (count)
            MemCopy(record->images, item->Images(), count * sizeof(uint32_t));
        record->imageCount = count;
    }
    if (mask & CtlListItem::FIELD_DATA) {
        ASSERT_MSG(!record->dataBytes || record->data, "!(msg->fieldMask & CtlListItem::FIELD_DATA) || msg->data");
        uint32_t bytes = record->dataBytes < item->dataBytes ? record->dataBytes : item->dataBytes;
        if (bytes)
            MemCopy(record->data, item->Data(), bytes);
    }
    if (mask & CTL_LIST_FIELD_FLAGS)
        record->flags = item->flags;
    if (mask & CTL_LIST_FIELD_PARAM)
        record->param = item->param;
    if (mask & CTL_LIST_FIELD_COLOR) {
        record->color = item->color;
        record->textFlags = item->textFlags;
    }
}

// Images and data overwrite the first entries and leave the rest as they were; a count above the
// one given at creation would run past the block, hence the asserts.
void CtlListItemSet(CtlListItemData* item, const CtlListItem& record) {
    const uint32_t mask = record.fieldMask;
    if (mask & CtlListItem::FIELD_IMAGES) {
        ASSERT_MSG(record.images, "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.images");
        ASSERT_MSG(record.imageCount <= item->imageCount,
                   "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.imageCount <= ptr->imageCount");
        if (record.imageCount)
            MemCopy(item->Images(), record.images, record.imageCount * sizeof(uint32_t));
    }
    if (mask & CtlListItem::FIELD_DATA) {
        ASSERT_MSG(record.data, "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.data");
        ASSERT_MSG(record.dataBytes <= item->dataBytes,
                   "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.dataBytes <= ptr->dataBytes");
        if (record.dataBytes)
            MemCopy(item->Data(), record.data, record.dataBytes);
    }
    if (mask & CTL_LIST_FIELD_FLAGS)
        item->flags = record.flags;
    if (mask & CTL_LIST_FIELD_PARAM)
        item->param = record.param;
    if (mask & CTL_LIST_FIELD_COLOR) {
        item->color = record.color;
        item->textFlags = record.textFlags;
    }
    item->fieldMask = mask;
    // New flags or colours can change the height, so RowHeight has to measure the item again.
    item->state &= ~CTL_LIST_ITEM_MEASURED;
}
