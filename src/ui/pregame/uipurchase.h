// The purchase element of character select: a picture with two lines and a
// button that advertise something the account does not own yet. The offer
// is chosen from the account's access words and purchases; the login
// server's offer flags (message UI_PURCHASE_MSG_SET_FLAGS) may replace its
// texts and picture. A click on it, or on its button, notifies the parent 6
// (the screen then opens the store's web page).
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"
#include "engine/text/text.h"

#include <cstdint>

constexpr uint32_t UI_PURCHASE_OFFER_NONE = 100;
constexpr uint32_t UI_PURCHASE_FLAGS_UNKNOWN = ~0u;
constexpr uint32_t UI_PURCHASE_MSG_SET_FLAGS = 70;   // msg: const uint32_t*
constexpr uint32_t UI_PURCHASE_NOTIFY_CLICKED = 6;
// The empty text.
constexpr uint32_t UI_PURCHASE_TEXT_EMPTY = 1;

enum : int32_t {
    UI_PURCHASE_CHILD_BUTTON = 0,
    UI_PURCHASE_CHILD_LINE1 = 1,
    UI_PURCHASE_CHILD_LINE2 = 2,
    UI_PURCHASE_CHILD_PICTURE = 3,
};

// A purchase count by product id.
using UiPurchaseCountFunc = uint32_t (*)(uint32_t productId);

// The offer the account gets: the first of the offer table's rows that
// applies, else UI_PURCHASE_OFFER_NONE.
uint32_t UiPurchaseChooseOffer(uint64_t accessA, uint64_t accessB, UiPurchaseCountFunc count);

struct UiPurchaseTexts {
    uint32_t line1, line2;   // string ids; 0: no text
    bool swapStyles;         // the two lines swap their text styles
    // The store item's name that line 1 takes as its argument (the chapter
    // offers); TEXT_STRING_NONE when it takes none, or the store names none.
    uint32_t line1Name = TEXT_STRING_NONE;
};
// The offer's texts, then those the flags name (the first flag that matches
// wins; UI_PURCHASE_FLAGS_UNKNOWN or no match keeps the offer's).
UiPurchaseTexts UiPurchaseTextsFor(uint32_t offer, uint32_t flags, uint64_t accessB);

struct UiPurchasePicture {
    uint32_t fileId;
    float artWidth, artHeight;
    float x, y, width, height;   // the picture's rectangle in the art, from the top left
};
// Only once the flags are known.
UiPurchasePicture UiPurchasePictureFor(uint32_t offer, uint32_t flags, uint64_t accessB);

int32_t UiPurchaseProc(const FrameMsgHdr* hdr, void* msg, void* out);
