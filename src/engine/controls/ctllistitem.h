// The list control's items: one heap block each, holding the item, then its
// image indexes, then the caller's data (the block never grows, so a later
// set may only overwrite the first entries). Between the list's files only.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/controls/ctllist.h"

#include <cstdint>

constexpr uint32_t CTL_LIST_ITEM_MEASURED = 0x2;

struct CtlListItemData {
    FramePoint position;        // last laid out, in the list's coordinates
    FrameSize size;             // after the row is measured: the row height
    float rowExtent;            // row height plus the row gap
    uint32_t state;             // CTL_LIST_ITEM_MEASURED
    TArray<HGrModel> models{64};   // built at each content paint
    uint32_t flags;
    uint32_t param;
    uint32_t color;
    uint32_t textFlags;
    uint32_t fieldMask;
    uint32_t cookie;
    TArray<char16_t> text{128};    // the coded text with its terminator, then the decoded one
    unsigned offsetResolved;       // of the decoded text, -1 while not decoded
    uint32_t dataBytes;
    uint32_t imageCount;

    uint32_t* Images() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* Images() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(Images() + imageCount); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(Images() + imageCount); }
    bool IsDecoded() const { return offsetResolved != unsigned(-1); }
    const char16_t* Decoded() const { return IsDecoded() ? text.Ptr() + offsetResolved : nullptr; }
    bool HasText() const { return text.Count() != 0; }
};

// A new item from a message record; its text (if any) is stored coded and
// still to be decoded.
CtlListItemData* CtlListItemCreate(const CtlListItem& record);
// Releases its models, text and memory.
void CtlListItemFree(CtlListItemData* item);
void CtlListItemReleaseModels(CtlListItemData* item);
// Replaces the stored coded text (the decoded one goes).
void CtlListItemSetCodedText(CtlListItemData* item, const char16_t* codedText);
// Appends the decoded text.
void CtlListItemSetDecoded(CtlListItemData* item, const char16_t* decoded);
// Drops the decoded text; the coded one stays.
void CtlListItemDropDecoded(CtlListItemData* item);
// Every field named in the record's mask equals the item's.
bool CtlListItemMatches(const CtlListItemData* item, const CtlListItem& record);
// Copies the fields named in the record's mask out.
void CtlListItemGet(const CtlListItemData* item, CtlListItem* record);
// Copies the fields named in the record's mask in, text apart (the caller
// stores it and asks for its decode).
void CtlListItemSet(CtlListItemData* item, const CtlListItem& record);
