// The matrix-card dialog: a picture of the account's security card with
// the three cells the server asks for marked, and a keypad whose digits
// change places on every layout, for an answer that no keyboard types.
#include "ui/postlogin/actpostlogin.h"

#include "base/rtl/log/log.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/login/actlogin.h"
#include "ui/postlogin/actpostlogin_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

constexpr uint32_t TEXT_TITLE = 58760;
constexpr uint32_t TEXT_LABEL = 58761;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_OK = 31;
constexpr uint32_t TEXT_CLEAR = 61655;
// A challenge whose cells are not on the card cannot be answered: the
// error box says the login failed.
constexpr uint32_t TEXT_REFUSED = 1262;
// The error box's own child code, which must differ from the ACT_MATRIX_CHILD codes used in
// s_form.
constexpr int32_t CHILD_REFUSED = 7;
constexpr uint32_t BTN_STYLES = 0x20100;
constexpr uint32_t KEY_STYLES = 0x20000;
constexpr uint32_t ANSWER_STYLES = CTL_EDIT_STYLE_PASSWORD | 0x100;
constexpr uint32_t CELL_TEXT_STYLES = 0x24080;
constexpr uint32_t ART_CELL = 282827;
constexpr GrDims CELL_ART{32, 32};
constexpr uint32_t CELL_TYPES = 3;
const uint32_t s_cellColours[CELL_TYPES] = {0, 0x7F0000FF, 0x7F00FF00};
constexpr float KEY_SIZE = 32;
constexpr uint32_t KEYPAD_TEXT_STYLE = 7;

// The three cell numbers of the create parameter (they lie in the login
// reply's bytes, so they are copied rather than read in place).
bool ReadCells(uintptr_t createParam, uint32_t cells[3]) {
    if (!createParam)
        return false;
    std::memcpy(cells, reinterpret_cast<const void*>(createParam), 3 * sizeof(uint32_t));
    return true;
}

// The gap between two keys, both across and down, so the keypad's spacing follows the height of
// its text style.
float HalfLine() { return FrameTextStyleHeight(KEYPAD_TEXT_STYLE) / 2; }

// ---- Cells ------------------------------------------------------------------

class CActMatrixCell : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        const CtlTextCreateParam none{nullptr};
        FrameCreate(m_frameId, CELL_TEXT_STYLES, 0, CtlTextProc, reinterpret_cast<uintptr_t>(&none), nullptr);
    }
    // Builds content only when bit 0 of the layer mask is set. A labelled or marked cell gets the
    // colour of its type besides the frame art; a plain cell gets the art alone.
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!(content->layers & 1u))
            return;
        ASSERT_MSG(m_state.type < CELL_TYPES, "m_type < TYPES");
        const FrameRect rect{0, 0, content->width, content->height};
        if (m_state.type != ACT_MATRIX_CELL_PLAIN) {
            const HGrMaterial fill = GrMaterialCreateSolid(&s_cellColours[m_state.type], FRAME_MATERIAL_FLAGS, 0);
            FrameSetContentMaterial(m_frameId, &rect, fill, {1, 1}, {0, 0}, 0, nullptr);
            HandleClose(fill);
        }
        FrameSetContentArt(m_frameId, &rect, UiArtName(ART_CELL), CELL_ART, {0, 0}, CELL_ART, 7, 0, 0, nullptr);
    }
    void OnLayout(const FrameMsgSize* size) override {
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {size->width, size->height});
    }
    // The type decides the colour and the character goes to the text child. The invalidation makes
    // OnBuildContent run with the new type; without it the cell could go on showing its old
    // colour.
    void Set(uint32_t type, char16_t character) {
        m_state = {type, character};
        const char16_t text[2] = {character, 0};
        CtlTextSetCodedText(FrameGetChild(m_frameId, 0),
                            TextEncode(ACT_TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0));
        FrameInvalidate(m_frameId);
    }
    ActMatrixCellState m_state{ACT_MATRIX_CELL_PLAIN, 0};
};

// ---- The grid ------------------------------------------------------------------

void GridLayout(const TArray<FrameId>* items, const FrameMsgSize* msg) {
    // Whole pixels per cell, so that no two cells share a pixel's edge.
    const float w = std::floor(msg->width / ACT_MATRIX_COLUMNS), h = std::floor(msg->height / ACT_MATRIX_ROWS);
    // The place comes from the index alone, row by row, so the items must be added in that order.
    // As the cell sizes are rounded down, spare pixels are left at the right and at the bottom.
    for (uint32_t i = 0; i < items->Count(); ++i) {
        const uint32_t column = i % ACT_MATRIX_COLUMNS, row = i / ACT_MATRIX_COLUMNS;
        // Row 0 is the top one; y runs up.
        FrameSetRect((*items)[i], {w * float(column), msg->height - h * float(row + 1)}, {w, h});
    }
}

class CActMatrixGrid : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnLayout(const FrameMsgSize* size) override {
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {size->width, size->height});
    }
};

// The order of steps matters: all cells are added with their index as item code, then labels and
// marks look them up by that code. Item 0, the corner where the two rows of labels meet, gets
// neither.
void CActMatrixGrid::OnCreate(uintptr_t createParam) {
    const FrameId list = FrameCreate(m_frameId, 0x80, 0, CtlFrameListProc, 0, nullptr);
    FrameSendMsg(list, CTL_FRAME_LIST_MSG_SET_LAYOUT_PROC, reinterpret_cast<void*>(&GridLayout), nullptr);
    for (int32_t i = 0; i < int32_t(ACT_MATRIX_ROWS * ACT_MATRIX_COLUMNS); ++i) {
        const CtlFrameListItemDesc item{0x100, i, ActMatrixCardCellProc, 0};
        CtlFrameListAddItem(list, &item);
    }
    // The character travels in the message pointer itself, not behind it; ActMatrixCardCellProc
    // casts it back.
    auto label = [list](uint32_t item, char16_t character, uint32_t msgId) {
        FrameSendMsg(CtlFrameListGetItemFrameId(list, int32_t(item)), msgId,
                     reinterpret_cast<void*>(uintptr_t(character)), nullptr);
    };
    // Row 0 and column 0 hold the labels, so the rows are numbered from 1 down the first column
    // and the columns lettered from A along the top.
    for (uint32_t row = 1; row < ACT_MATRIX_ROWS; ++row)
        label(row * ACT_MATRIX_COLUMNS, char16_t(u'0' + row), ACT_MATRIX_CELL_MSG_LABEL);
    for (uint32_t column = 1; column < ACT_MATRIX_COLUMNS; ++column)
        label(column, char16_t(u'A' + column - 1), ACT_MATRIX_CELL_MSG_LABEL);
    uint32_t cells[3];
    if (!ReadCells(createParam, cells))
        return;
    // Cell k shows the digit k + 1, so the player sees 1, 2 and 3 in the order of the challenge.
    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t item = 0;
        // Cells past the card come from the server: they mark nothing (the
        // dialog refuses the challenge).
        if (ActMatrixCardGridItem(cells[k], &item))
            label(item, char16_t(u'1' + k), ACT_MATRIX_CELL_MSG_MARK);
    }
}

// ---- The keypad ----------------------------------------------------------------

class CActMatrixKeypad : public CUiFrame {
public:
    // A digit key has its digit as child code, so a click needs no table: OnChildNotify passes the
    // code on as the digit. ACT_MATRIX_KEY_CLEAR ends the run of codes and takes its caption from
    // a text id.
    void OnCreate(uintptr_t) override {
        for (int32_t code = 0; code <= ACT_MATRIX_KEY_CLEAR; ++code) {
            const char16_t digit[2] = {char16_t(u'0' + code), 0};
            const CtlBtnCreateParam key{code == ACT_MATRIX_KEY_CLEAR
                                            ? TextEncodeId(TEXT_CLEAR)
                                            : TextEncode(ACT_TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, digit, 0)};
            FrameCreate(m_frameId, KEY_STYLES, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&key), nullptr);
        }
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify->childCode == ACT_MATRIX_KEY_CLEAR)
            FrameNotifyParent(m_frameId, 7, ACT_MATRIX_KEY_CLEAR, nullptr);
        else
            FrameNotifyParent(m_frameId, 6, uintptr_t(notify->childCode), nullptr);
    }
    // positions[digit] is a slot, counted three to a row from the top left. With d as the step
    // from key to key, slot 4 lies at x = d, y = top - 2d, and slot 9 at x = 0 in the fourth row,
    // where Clear fills the two columns beside it. Only the digits are shuffled; Clear keeps its
    // place.
    void OnLayout(const FrameMsgSize* size) override {
        uint8_t random[10];
        ActPostLoginGetServices().randomFill(random, sizeof(random));
        uint32_t positions[10];
        ActMatrixCardShuffle(random, positions);
        const float d = HalfLine() + KEY_SIZE;
        const float top = size->height;
        for (uint32_t digit = 0; digit < 10; ++digit) {
            const uint32_t p = positions[digit];
            const float x = d * float(p % 3), y = top - d * float(p / 3 + 1);
            FrameSetRect(FrameGetChild(m_frameId, int32_t(digit)), {x, y}, {KEY_SIZE, KEY_SIZE});
        }
        FrameSetRect(FrameGetChild(m_frameId, ACT_MATRIX_KEY_CLEAR), {d, top - 4 * d}, {KEY_SIZE + d, KEY_SIZE});
    }
    // Three keys and two gaps across, four keys and three gaps down: 3 * 32 = 96 and 4 * 32 = 128.
    // It must agree with the step used in OnLayout, or the keys no longer fit the measured size.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure->size)
            *measure->size = {2 * HalfLine() + 96, 3 * HalfLine() + 128};
    }
};

// ---- The dialog ----------------------------------------------------------------

constexpr uint32_t T = FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_LEFT;
const FrameFormControl s_form[] = {
    {ACT_MATRIX_CHILD_TITLE, 0, 0, 420, 24, T, 0, 0},
    {ACT_MATRIX_CHILD_GRID, 0, 30, 250, 250, T, 0, 0},
    {ACT_MATRIX_CHILD_KEYPAD, 276, 30, 144, 180, T, 0, 0},
    {ACT_MATRIX_CHILD_LABEL, 276, 214, 144, 20, T, 0, 0},
    {ACT_MATRIX_CHILD_ANSWER, 276, 236, 120, 24, T, 0, 0},
    {ACT_MATRIX_CHILD_CANCEL, 176, 296, 120, 30, T, 0, 0},
    {ACT_MATRIX_CHILD_OK, 300, 296, 120, 30, T, 0, 0},
};

// The parent hears 7 with the answer, or 6 when the player cancels or the challenge is refused.
// The keypad's own 6 and 7 mean a digit and Clear, so a number has to be read together with the
// child that sent it.
class CActDlgMatrixCard : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    std::u16string Answer() const {
        char16_t answer[ACT_MATRIX_ANSWER_CHARS] = {};
        CtlEditGetText(Child(ACT_MATRIX_CHILD_ANSWER), answer, ACT_MATRIX_ANSWER_CHARS);
        return answer;
    }
    void UpdateOk() { FrameEnable(Child(ACT_MATRIX_CHILD_OK), !Answer().empty()); }
};

void CActDlgMatrixCard::OnCreate(uintptr_t createParam) {
    const CtlTextCreateParam title{TextEncodeId(TEXT_TITLE)};
    const FrameId text = FrameCreate(m_frameId, 0x100, ACT_MATRIX_CHILD_TITLE, CtlTextProc,
                                     reinterpret_cast<uintptr_t>(&title), nullptr);
    FrameSetTextStyle(text, 7);
    const CtlBtnCreateParam cancel{TextEncodeId(TEXT_CANCEL)};
    FrameCreate(m_frameId, BTN_STYLES, ACT_MATRIX_CHILD_CANCEL, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&cancel),
                nullptr);
    const CtlBtnCreateParam ok{TextEncodeId(TEXT_OK)};
    const FrameId okButton =
        FrameCreate(m_frameId, BTN_STYLES, ACT_MATRIX_CHILD_OK, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&ok), nullptr);
    FrameEnable(okButton, 0);
    const FrameId answer = FrameCreate(m_frameId, ANSWER_STYLES, ACT_MATRIX_CHILD_ANSWER, UiCtlEditProc, 0, nullptr);
    // Read-only keeps typed text out: the box is filled through CtlEditSetText, from the keypad's
    // notifications.
    CtlEditSetReadOnly(answer, 1);
    CtlEditSetMaxChars(answer, ACT_MATRIX_ANSWER_CHARS);
    const CtlTextCreateParam label{TextEncodeId(TEXT_LABEL)};
    FrameCreate(m_frameId, 0x100, ACT_MATRIX_CHILD_LABEL, CtlTextProc, reinterpret_cast<uintptr_t>(&label), nullptr);
    // The grid reads the same parameter for itself, before the check below has run, so it has to
    // cope with cells off the card on its own.
    FrameCreate(m_frameId, 0, ACT_MATRIX_CHILD_GRID, ActMatrixCardGridProc, createParam, nullptr);
    FrameCreate(m_frameId, 0, ACT_MATRIX_CHILD_KEYPAD, ActMatrixCardKeypadProc, 0, nullptr);
    FrameRegisterForm(m_frameId, u"ActDlgMatrixCard", 420, 326, uint32_t(std::size(s_form)), s_form);

    uint32_t cells[3] = {};
    // ReadCells comes first so that the check sees only cells that were filled in. Without a
    // parameter they keep their zeros, which the log line then prints.
    if (!ReadCells(createParam, cells) || !ActMatrixCardCellsValid(cells)) {
        LogMsg(LOG_SEVERITY_WARNING, "Login: a matrix-card challenge with cells off the card (%u %u %u); refused",
               cells[0], cells[1], cells[2]);
        // With the keypad disabled and the box read-only, no answer can be entered and OK stays
        // disabled. Closing the error box then reports the same 6 as Cancel.
        FrameEnable(Child(ACT_MATRIX_CHILD_KEYPAD), 0);
        ActLoginGetServices().showError(m_frameId, CHILD_REFUSED, 0, nullptr, TEXT_REFUSED, nullptr);
    }
}

void CActDlgMatrixCard::OnChildNotify(const FrameNotifyMsg* notify) {
    const uint32_t id = notify->notifyId;
    switch (notify->childCode) {
    case CHILD_REFUSED:
        if (id == ACT_ERROR_NOTIFY_CLOSED || id == 7)
            FrameNotifyParent(m_frameId, 6, 0, nullptr);
        return;
    case ACT_MATRIX_CHILD_CANCEL:
        if (id == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, 6, 0, nullptr);
        return;
    case ACT_MATRIX_CHILD_OK:
        if (id == CTL_BTN_NOTIFY_CLICKED) {
            // The local string keeps the characters alive while the parent runs; the pointer ends
            // with this block, so the parent must copy the answer. Only afterwards is the box
            // emptied.
            const std::u16string answer = Answer();
            FrameNotifyParent(m_frameId, 7, reinterpret_cast<uintptr_t>(answer.c_str()), nullptr);
            CtlEditSetText(Child(ACT_MATRIX_CHILD_ANSWER), u"");
            UpdateOk();
        }
        return;
    case ACT_MATRIX_CHILD_ANSWER:
        if (id == CTL_EDIT_NOTIFY_CHANGED)
            UpdateOk();
        return;
    case ACT_MATRIX_CHILD_KEYPAD:
        if (id == 6) {
            std::u16string answer = Answer();
            // One place is kept for the terminating zero: the answer grows to
            // ACT_MATRIX_ANSWER_CHARS - 1 digits, and further keys are ignored. A parameter above
            // 9 is no digit and is dropped.
            if (answer.size() + 1 > ACT_MATRIX_ANSWER_CHARS - 1 || notify->param > 9)
                return;
            answer += char16_t(u'0' + notify->param);
            CtlEditSetText(Child(ACT_MATRIX_CHILD_ANSWER), answer.c_str());
            UpdateOk();
        } else if (id == 7) {
            CtlEditSetText(Child(ACT_MATRIX_CHILD_ANSWER), u"");
            UpdateOk();
        }
        return;
    default:
        return;
    }
}

}  // namespace

// Turns a card cell, counted nine to a row, into an item of the grid, stepping over the label row
// and column. Cell 12 gives row 12 / 9 + 1 = 2 and column 12 % 9 + 1 = 4, the place labelled D2.
// On failure *item is left as it was.
bool ActMatrixCardGridItem(uint32_t cell, uint32_t* item) {
    if (cell >= ACT_MATRIX_CELLS)
        return false;
    *item = (cell / 9 + 1) * ACT_MATRIX_COLUMNS + cell % 9 + 1;
    return true;
}

// Checks the range only; a challenge that names the same cell twice passes. The item numbers are
// not used.
bool ActMatrixCardCellsValid(const uint32_t cells[3]) {
    uint32_t item = 0;
    return ActMatrixCardGridItem(cells[0], &item) && ActMatrixCardGridItem(cells[1], &item) &&
           ActMatrixCardGridItem(cells[2], &item);
}

// Starts with each digit in its own slot and only swaps, so whatever the bytes, positions stays a
// permutation of 0 to 9 and no two keys share a slot. The caller supplies the bytes, so the same
// ten give the same layout.
void ActMatrixCardShuffle(const uint8_t random[10], uint32_t positions[10]) {
    for (uint32_t i = 0; i < 10; ++i)
        positions[i] = i;
    for (uint32_t i = 0; i < 10; ++i)
        std::swap(positions[i], positions[random[i] % 9]);
}

// Handles the cell's three own messages and leaves the others to the shared control code.
// ACT_MATRIX_CELL_MSG_GET copies the state out, and does nothing when there is no place to put it.
int32_t ActMatrixCardCellProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case ACT_MATRIX_CELL_MSG_LABEL:
    case ACT_MATRIX_CELL_MSG_MARK:
        UiCtlInstance<CActMatrixCell>::Ptr(hdr)->Set(
            hdr->msgId == ACT_MATRIX_CELL_MSG_LABEL ? ACT_MATRIX_CELL_LABEL : ACT_MATRIX_CELL_MARK,
            char16_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case ACT_MATRIX_CELL_MSG_GET:
        if (out)
            *static_cast<ActMatrixCellState*>(out) = UiCtlInstance<CActMatrixCell>::Ptr(hdr)->m_state;
        return 0;
    default:
        return UiCtlInstance<CActMatrixCell>::Proc(hdr, msg, out);
    }
}

int32_t ActMatrixCardGridProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CActMatrixGrid>::Proc(hdr, msg, out);
}

int32_t ActMatrixCardKeypadProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CActMatrixKeypad>::Proc(hdr, msg, out);
}

int32_t ActDlgMatrixCardProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return ActDialogProc<CActDlgMatrixCard>(hdr, msg, out);
}
