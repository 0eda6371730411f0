/*
 * Picks one offer for the account from a table of access-bit and purchase tests, then shows it as
 * two lines of text and a button over a picture. The offer is chosen once, when the frame is
 * created; a later flag message can override its texts and picture but does not choose again.
 * Texts and picture both go through MatchFlags with the same flags and word B, so they follow the
 * same flag row. The picture stays hidden until the first flag message, while the texts are set at
 * creation.
 */
#include "ui/pregame/uipurchase.h"

#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/store.h"
#include "net/cli/gcaccount.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// One row of the offer table: each non-zero test must pass, and no product
// of the owned list may have been bought at least its number of times.
struct OfferRow {
    uint32_t offer;
    // The any masks pass when the account holds at least one of their bits, the notAll masks when
    // it lacks at least one. They need 64 bits because some rows test 0x200000000, which is bit
    // 33.
    uint64_t anyA, anyB, notAllA, notAllB;
    uint32_t product;
    // Must be at least 1 when owned has entries: each count is >= 0, so a limit of 0 would reject
    // the row for every account.
    uint32_t ownedCount;
    std::initializer_list<uint32_t> owned;
};

// The order is the priority, since the first row that applies wins. Tests within a row are ANDed,
// and rows that repeat an offer act as an OR. Offer 50, for example, applies with bit 0x1 of word
// A or with product 27 bought, and in both cases only while products 29 and 15 are unbought.
const OfferRow s_offers[] = {
    {31, 0, 0, 0x1, 0x3F80, 0, 0, {}},
    {14, 0, 0, 0x4, 0, 0, 0, {}},
    {7, 0, 0, 0x2, 0, 0, 0, {}},
    {17, 0x1, 0, 0, 0x20000, 0, 0, {}},
    {17, 0x2, 0, 0, 0x20000, 0, 0, {}},
    {17, 0x4, 0, 0, 0x20000, 0, 0, {}},
    {87, 0x1, 0, 0, 0, 0, 2, {91}},
    {87, 0x2, 0, 0, 0, 0, 2, {91}},
    {87, 0x4, 0, 0, 0, 0, 2, {91}},
    {61, 0x1, 0, 0, 0, 0, 2, {90}},
    {61, 0x2, 0, 0, 0, 0, 2, {90}},
    {61, 0x4, 0, 0, 0, 0, 2, {90}},
    {58, 0x1, 0, 0, 0, 0, 2, {91}},
    {58, 0x2, 0, 0, 0, 0, 2, {91}},
    {58, 0x4, 0, 0, 0, 0, 2, {91}},
    {62, 0x1, 0, 0, 0, 0, 1, {93}},
    {62, 0x2, 0, 0, 0, 0, 1, {93}},
    {62, 0x4, 0, 0, 0, 0, 1, {93}},
    {19, 0x1, 0, 0, 0, 0, 5, {1}},
    {19, 0x2, 0, 0, 0, 0, 5, {1}},
    {19, 0x4, 0, 0, 0, 0, 5, {1}},
    {56, 0x1, 0, 0, 0x200000000ull, 0, 0, {}},
    {56, 0x2, 0, 0, 0x200000000ull, 0, 0, {}},
    {56, 0x4, 0, 0, 0x200000000ull, 0, 0, {}},
    {49, 0x1, 0, 0, 0, 0, 1, {28, 15, 17, 18}},
    {49, 0x2, 0, 0, 0, 0, 1, {28, 15, 17, 18}},
    {49, 0x4, 0, 0, 0, 0, 1, {28, 15, 17, 18}},
    {50, 0x1, 0, 0, 0, 0, 1, {29, 15}},
    {50, 0, 0, 0, 0, 27, 1, {29, 15}},
    {51, 0x2, 0, 0, 0, 0, 1, {30, 17}},
    {51, 0, 0, 0, 0, 27, 1, {30, 17}},
    {52, 0x4, 0, 0, 0, 0, 1, {31, 18}},
    {52, 0, 0, 0, 0, 27, 1, {31, 18}},
    {53, 0, 0x20000, 0, 0, 0, 1, {32}},
    {53, 0, 0, 0, 0, 27, 1, {32}},
};

// The access masks are tested first, so count is not called for a row they already reject, nor for
// a row with product 0 and an empty owned list. For other rows count must be a valid function.
bool RowApplies(const OfferRow& row, uint64_t a, uint64_t b, UiPurchaseCountFunc count) {
    if (row.anyA && !(row.anyA & a))
        return false;
    if (row.anyB && !(row.anyB & b))
        return false;
    if (row.notAllA && !(row.notAllA & ~a))
        return false;
    // With the mask 0x3F80 (bits 7 to 13), an account holding 0x3F00 still passes because bit 0x80
    // is missing; one holding all seven bits does not.
    if (row.notAllB && !(row.notAllB & ~b))
        return false;
    if (row.product && count(row.product) == 0)
        return false;
    // One product at the limit is enough to reject the row. With a limit of 2 on product 91, the
    // row still applies after one purchase and stops at the second.
    for (uint32_t product : row.owned)
        if (count(product) >= row.ownedCount)
            return false;
    return true;
}

// The flag tests, in the order they are tried; a row whose texts are 0 has
// no texts of its own (the picture table names it).
struct FlagRow {
    uint32_t flag;
    bool onlyWithoutB;   // only while word B lacks 0x20000
    // UI_PURCHASE_TEXT_EMPTY is 1, not 0: SetTexts hides a line whose id is 0 but keeps this one
    // shown with string 1.
    uint32_t line1, line2;
    uint32_t picture;    // 0: by offer (below)
    uint32_t pictureOffer;
};
constexpr uint64_t B_ARENA = 0x20000;
// Several flags may be set at once, so the order decides. 0x100 is listed twice to give it two
// priorities: with flags 0x180 it beats 0x80 while word B lacks 0x20000, but loses to 0x80 once
// word B has it. With 0x100 alone, the second row still catches the accounts the first one skips.
const FlagRow s_flagRows[] = {
    {0x4, false, 78771, 78769, 347724, 0},
    {0x20, false, 90032, UI_PURCHASE_TEXT_EMPTY, 357496, 0},
    {0x8, false, 88095, UI_PURCHASE_TEXT_EMPTY, 350610, 0},
    {0x40, false, 92292, UI_PURCHASE_TEXT_EMPTY, 361131, 0},
    {0x40000, false, 97696, UI_PURCHASE_TEXT_EMPTY, 373559, 0},
    {0x100, true, 92305, UI_PURCHASE_TEXT_EMPTY, 353692, 0},
    {0x80, false, 92301, UI_PURCHASE_TEXT_EMPTY, 368342, 0},
    {0x80000, false, 97847, UI_PURCHASE_TEXT_EMPTY, 375814, 0},
    {0x100, false, 92305, UI_PURCHASE_TEXT_EMPTY, 353692, 0},
    {0x200, false, 93070, UI_PURCHASE_TEXT_EMPTY, 365006, 0},
    {0x800, false, 94065, 88094, 0, 87},
    {0x1000, false, UI_PURCHASE_TEXT_EMPTY, 88094, 0, 68},
    {0x2000, false, 88093, 88094, 0, 61},
    {0x4000, false, 94707, 94706, 369579, 0},
    {0x8000, false, 94707, 94706, 369577, 0},
    {0x10000, false, 94707, 94706, 369573, 0},
    {0x20000, false, 96311, UI_PURCHASE_TEXT_EMPTY, 371690, 0},
};

const FlagRow* MatchFlags(uint32_t flags, uint64_t accessB) {
    // The unknown value has all bits set, so without this test it would match the first row.
    if (flags == UI_PURCHASE_FLAGS_UNKNOWN)
        return nullptr;
    for (const FlagRow& row : s_flagRows)
        if ((flags & row.flag) && !(row.onlyWithoutB && (accessB & B_ARENA)))
            return &row;
    return nullptr;
}

struct OfferArt {
    uint32_t fileId, border;
};

// The border is the strip left out on both the left and the right of a 256 wide picture, so 48
// leaves 160 and 6 leaves 244. The default also serves UI_PURCHASE_OFFER_NONE.
OfferArt ArtByOffer(uint32_t offer) {
    switch (offer) {
    case 7: return {344374, 48};
    case 14: return {344376, 48};
    case 17: return {344378, 48};
    case 19: return {344382, 48};
    case 31: return {344372, 48};
    case 49: case 50: case 51: case 52: case 53: return {344380, 48};
    case 56: return {344370, 48};
    case 58: return {350614, 48};
    case 61: return {350610, 48};
    case 62: return {350612, 48};
    case 64: case 65: case 66: return {353692, 48};
    case 68: case 69: return {354845, 6};
    case 71: case 72: return {357496, 6};
    case 74: case 75: return {361131, 6};
    case 83: return {365006, 6};
    case 87: return {369091, 6};
    case 90: case 91: return {371690, 6};
    default: return {344384, 20};
    }
}

constexpr TextStringId TEXT_BUTTON = 60;
constexpr uint32_t LINE_STYLES = 0x4300;
constexpr uint32_t BUTTON_STYLES = 0x220300;
constexpr uint32_t STYLE_LINE1 = 9, STYLE_LINE2 = 7;
constexpr float INSET = 15;

class CUiPurchase : public CUiFrame {
public:
    void OnCreate(uintptr_t) override;
    // A left click on the frame and a press of its button send the same notification with no data,
    // so the parent cannot tell them apart.
    void OnMouseDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == FRAME_MOUSE_BUTTON_LEFT)
            FrameNotifyParent(m_frameId, UI_PURCHASE_NOTIFY_CLICKED, 0, nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify && notify->childCode == UI_PURCHASE_CHILD_BUTTON && notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, UI_PURCHASE_NOTIFY_CLICKED, 0, nullptr);
    }
    void OnLayout(const FrameMsgSize* size) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void SetFlags(uint32_t flags);

private:
    void SetTexts(const UiPurchaseTexts& texts);

    // Set in OnCreate and not changed afterwards, so a purchase made while the frame exists does
    // not move it to another offer.
    uint32_t m_offer = UI_PURCHASE_OFFER_NONE;
    uint32_t m_flags = UI_PURCHASE_FLAGS_UNKNOWN;
};

void CUiPurchase::OnCreate(uintptr_t) {
    m_offer = UiPurchaseChooseOffer(GcGetAccountAccessWordsA(1), GcGetAccountAccessWordsB(1), GcGetPurchaseCount);
    const UiPurchaseTexts texts = UiPurchaseTextsFor(m_offer, m_flags, GcGetAccountAccessWordsB(1));
    // Created hidden and without an image, because the flags may still replace the offer's
    // picture; SetFlags fills and shows it.
    const FrameId picture = FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, UI_PURCHASE_CHILD_PICTURE, CtlImgProc, 0,
                                        nullptr);
    FrameSetPriority(picture, -1);
    FrameSetMouseFlags(picture, 0, ~0u);
    for (int32_t code : {UI_PURCHASE_CHILD_LINE1, UI_PURCHASE_CHILD_LINE2}) {
        // The lines start without text. The create parameters are locals passed by address, so
        // they are valid only during the FrameCreate call.
        const CtlTextCreateParam param{nullptr};
        const FrameId line = FrameCreate(m_frameId, LINE_STYLES, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param),
                                         nullptr);
        CtlTextSetColor(line, 0xFFFFFFFF);
        FrameSetMouseFlags(line, 0, ~0u);
    }
    const CtlBtnCreateParam button{TextEncodeId(TEXT_BUTTON)};
    FrameCreate(m_frameId, BUTTON_STYLES, UI_PURCHASE_CHILD_BUTTON, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&button),
                nullptr);
    // Has to follow the loop above, as SetTexts finds the two lines by their child codes.
    SetTexts(texts);
}

void CUiPurchase::SetTexts(const UiPurchaseTexts& texts) {
    const FrameId one = FrameGetChild(m_frameId, UI_PURCHASE_CHILD_LINE1);
    const FrameId two = FrameGetChild(m_frameId, UI_PURCHASE_CHILD_LINE2);
    FrameSetTextStyle(one, texts.swapStyles ? STYLE_LINE2 : STYLE_LINE1);
    FrameSetTextStyle(two, texts.swapStyles ? STYLE_LINE1 : STYLE_LINE2);
    for (auto [line, text] : {std::pair{one, texts.line1}, std::pair{two, texts.line2}}) {
        FrameShow(line, text != 0);
        if (text)
            CtlTextSetCodedText(line, line == one && texts.line1Name != TEXT_STRING_NONE
                                          ? TextEncode(text, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(texts.line1Name), 0)
                                          : TextEncodeId(text));
    }
}

void CUiPurchase::SetFlags(uint32_t flags) {
    m_flags = flags;
    // Word B is read once and used for both texts and picture, so the two cannot pick different
    // flag rows.
    const uint64_t b = GcGetAccountAccessWordsB(1);
    SetTexts(UiPurchaseTextsFor(m_offer, m_flags, b));
    const UiPurchasePicture art = UiPurchasePictureFor(m_offer, m_flags, b);
    const FrameId picture = FrameGetChild(m_frameId, UI_PURCHASE_CHILD_PICTURE);
    CtlImgImage image{};
    image.material = UiArtMaterialFromFile(art.fileId, true);
    // Pixels become fractions of the art. For flag 0x4 the rectangle starts at x 249 and is 263
    // wide in art of 512, so it runs from about 0.486 to exactly 1.
    image.texExtent = {art.width / art.artWidth, art.height / art.artHeight};
    image.texOrigin = {art.x / art.artWidth, art.y / art.artHeight};
    image.width = art.width;
    image.height = art.height;
    CtlImgSetImage(picture, &image);
    // Closed only after the image control has been given the material; leaving it out would keep
    // one more handle open with each flag message.
    HandleCloseSafe(image.material);
    FrameShow(picture, 1);
    FrameInvalidate(m_frameId);
}

void CUiPurchase::OnLayout(const FrameMsgSize* size) {
    if (!size || size->width <= 0 || size->height <= 0)
        return;
    const FramePlacement fill{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP, 0, 0,
                              0, 0};
    FrameSetPlacement(FrameGetChild(m_frameId, UI_PURCHASE_CHILD_PICTURE), &fill);
    const float gap = FrameGetTextStyleHeight(m_frameId) / 2;
    const float line = std::max(FrameGetTextStyleHeight(m_frameId) * 2, 20.0f);
    const float button = 28;
    const FramePlacement buttonAt{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, INSET, INSET, INSET,
                                  INSET + button};
    FrameSetPlacement(FrameGetChild(m_frameId, UI_PURCHASE_CHILD_BUTTON), &buttonAt);
    float bottom = INSET + button + gap;
    for (int32_t code : {UI_PURCHASE_CHILD_LINE2, UI_PURCHASE_CHILD_LINE1}) {
        const FramePlacement at{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, INSET, bottom, INSET,
                                bottom + line};
        FrameSetPlacement(FrameGetChild(m_frameId, code), &at);
        bottom += line + gap;
    }
}

void CUiPurchase::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->size)
        return;
    // The frame asks for the size of its picture rectangle, so the flags can change it: offer 7
    // gives 160 by 256, and flag 0x4 turns that into 263 by 392. Before the flags arrive, the
    // offer's own art counts.
    const UiPurchasePicture art = UiPurchasePictureFor(m_offer, m_flags, GcGetAccountAccessWordsB(1));
    measure->size->width = art.width;
    measure->size->height = art.height;
}

}  // namespace

uint32_t UiPurchaseChooseOffer(uint64_t accessA, uint64_t accessB, UiPurchaseCountFunc count) {
    // With A = 0x3 and B = 0, the row of 31 fails because bit 0x1 is held, and 14 is returned
    // because 0x4 is missing. With A = 0x7 and B = 0, the first three rows fail and 17 is
    // returned.
    for (const OfferRow& row : s_offers)
        if (RowApplies(row, accessA, accessB, count))
            return row.offer;
    return UI_PURCHASE_OFFER_NONE;
}

UiPurchaseTexts UiPurchaseTextsFor(uint32_t offer, uint32_t flags, uint64_t accessB) {
    UiPurchaseTexts texts{33141, 0, false};
    switch (offer) {
    case 7:
    case 14: {
        // The chapter the account lacks, by its name in the store.
        const ConstStoreData* item = ConstStoreGetData(offer);
        texts = {81805, 0, false, item ? item->name : TEXT_STRING_NONE};
        break;
    }
    case 17: texts = {82399, 0, false}; break;
    case 19: texts = {82394, 82397, false}; break;
    case 31: texts = {82398, 0, false}; break;
    case 49: case 50: case 51: case 52: case 53: texts = {82393, 82396, false}; break;
    case 56: texts = {82392, 82395, false}; break;
    case 58: texts = {87710, 82396, false}; break;
    case 61: texts = {87712, 82396, false}; break;
    case 62: texts = {87711, 82396, false}; break;
    case 64: case 65: case 66: texts = {88927, 88925, false}; break;
    case 68: case 69: texts = {89043, 0, false}; break;
    case 71: case 72: texts = {90032, 0, false}; break;
    case 87: texts = {82397, 94065, true}; break;
    case 90: case 91: texts = {96311, 0, false}; break;
    case 93: case 94: texts = {97696, 0, false}; break;
    default: break;
    }
    if (const FlagRow* row = MatchFlags(flags, accessB))
        texts = {row->line1, row->line2, texts.swapStyles};
    return texts;
}

UiPurchasePicture UiPurchasePictureFor(uint32_t offer, uint32_t flags, uint64_t accessB) {
    const FlagRow* row = MatchFlags(flags, accessB);
    if (row && row->flag == 0x4)
        return {row->picture, 512, 512, 249, 0, 263, 392};
    if (row && row->picture)
        return {row->picture, 256, 256, 6, 0, 244, 256};
    // Reached with no matching row, or with one whose picture is 0 and which borrows an offer's
    // art. Flag 0x2000 borrows offer 61 and shows file 350610 with borders of 48, while flag 0x8
    // shows the same file above with borders of 6.
    const OfferArt art = ArtByOffer(row ? row->pictureOffer : offer);
    const float border = float(art.border);
    return {art.fileId, 256, 256, border, 0, 256 - 2 * border, 256};
}

int32_t UiPurchaseProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == UI_PURCHASE_MSG_SET_FLAGS) {
        // Flags that arrive before the instance exists, or with no data, are dropped and not kept
        // for later.
        if (hdr->param && *hdr->param && msg)
            UiCtlInstance<CUiPurchase>::Ptr(hdr)->SetFlags(*static_cast<const uint32_t*>(msg));
        return 0;
    }
    return UiCtlInstance<CUiPurchase>::Proc(hdr, msg, out);
}
