// The appearance pages (state 3): four pickers (hair style, hair colour,
// face, skin colour), each a grid of small live portraits of the character
// wearing one choice. The open picker is bright and takes the arrow keys;
// the others are dimmed until the player clicks into them. Portraits come
// in one after another and lift when pointed at.
#include "base/file/file.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"
#include "ui/doll/gmdoll.h"
#include "ui/pregame/uicardselect.h"
#include "ui/shell/uiapi.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Also serves as the "none open" value of the group's m_open, since valid picker indices run from
// 0 to 3.
constexpr uint32_t PICKERS = 4;
// Every picker creates this many cells up front, whatever the character's choice count. Cells past
// the count are kept hidden, so a change of sex or profession needs no frames created or
// destroyed.
constexpr uint32_t CELLS = CHAR_CREATE_APPEARANCE_CELLS;
constexpr uint32_t COLUMNS = 4;
constexpr float PITCH = 73;
// The lifted size exceeds the plain one by 10.2, twice the lift of 5.1, so a cell moved back by
// the lift on both axes grows about its own centre.
constexpr float CELL_SIZE = 68, CELL_LIFTED_SIZE = 78.2f, CELL_LIFT = 5.1f;
// Time constant in seconds of the approach in Smooth: after 0.075 s about 37% of the distance is
// left.
constexpr float SMOOTHING = 0.075f;
constexpr float FADE_SECONDS = 0.5f;
// 1/32 second, used both as the step of a cell's fade and as the delay between two portraits being
// revealed.
constexpr float REVEAL_SECONDS = 0.03125f;
constexpr float PICK_WIDTH = 308;
constexpr float LABEL_HEIGHT = 23;
constexpr uint32_t SOUND_CHOICE = CARD_SELECT_SOUND_CHOSEN;
constexpr uint32_t ART_CELL = 164435, ART_BACKGROUND = 164437, ART_SELECTION = 164397;
constexpr uint32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t LABEL_ARGB = 0xFFFFEAB8;
constexpr uint32_t LABEL_MSG_ALIGN = 75;
constexpr uint32_t LABEL_ALIGN = 16;
constexpr uint32_t CELL_STYLES = 0x18200;
constexpr uint32_t PICK_STYLES = 0x100;
// Cells and pickers use the same timer code, each on its own frame: for a cell it steps the fade,
// for a picker it reveals the next portrait.
constexpr uint32_t TIMER_STEP = 0;

// Picker children.
constexpr int32_t PICK_CHILD_BACKGROUND = 0;
constexpr int32_t PICK_CHILD_LABEL = 1;
constexpr int32_t PICK_CHILD_SELECTION = 2;
// First of a run of codes, one per cell: choice 2 is child 5. It has to stay the highest code
// here, because OnChildNotify takes every code from this one up for a cell.
constexpr int32_t PICK_CHILD_CELL = 3;

// Private messages and notifications.
constexpr uint32_t MSG_OPEN = 70;      // to a picker: {open} by value
constexpr uint32_t MSG_CHOSEN = 84;    // to a cell: {chosen} by value
constexpr uint32_t MSG_FADE = 85;      // to a cell: const CellFade*
constexpr uint32_t MSG_SHOW_WORD = 86; // to a cell: show the character's word with its choice
constexpr uint32_t NOTIFY_WANTED = 6;  // a cell or picker was clicked: open this picker
// Answered by a picker with a PickQuery written to the out pointer and a result of 1; a result of
// 0 means that nothing was written.
constexpr uint32_t MSG_QUERY = 0x7FFF0135;

struct PickerRow {
    const char16_t* name;
    uint32_t property;
    uint32_t view;
};
// A row's index is also the picker's child code in the group. OnLayout puts rows 0 and 1 in the
// left column and rows 2 and 3 in the right, and AppearanceGroupProc addresses the hair colour as
// child 1, so reordering the rows means changing both.
constexpr PickerRow s_pickers[PICKERS] = {
    {u"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, GM_DOLL_VIEW_HEAD},
    {u"HairColor", CHAR_APPEARANCE_HAIR_COLOR, GM_DOLL_VIEW_HEAD},
    {u"FaceType", CHAR_APPEARANCE_FACE, GM_DOLL_VIEW_FACE},
    {u"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, GM_DOLL_VIEW_BODY},
};

TextStringId LabelOf(uint32_t property) {
    switch (property) {
    case CHAR_APPEARANCE_FACE:
        return 419;
    case CHAR_APPEARANCE_HAIR_COLOR:
        return 416;
    case CHAR_APPEARANCE_HAIR_STYLE:
        return 415;
    default:
        return 417;
    }
}

// Lives on the creator's stack while FrameCreate runs, so OnCreate copies what it needs and must
// not keep the pointer. CellCreate is used the same way.
struct PickCreate {
    CCharCreateContext* context;
    uint32_t property;
    uint32_t view;
};
struct CellCreate {
    CCharCreateContext* context;
    uint32_t property;
    uint32_t choice;
};
// Opacities at the two ends and the length of the whole way between them. A length of 0 or less
// makes StartFade use FADE_SECONDS.
struct CellFade {
    float from, to, seconds;
};

void PlayChoice() {
    char16_t name[3];
    FormatArchiveFileId(SOUND_CHOICE, name);
    UiPlaySound(name, nullptr);
}

// The appearance word a cell shows: the character's with the cell's
// choice, at height -1 (every height bit set) so that no portrait follows
// the body scale.
uint32_t CellWord(const CCharCreateContext& context, uint32_t property, uint32_t choice) {
    const uint32_t word = context.GetCurrentAppearance();
    // The word's race field serves as the chapter index that ChoiceToValue expects.
    const uint32_t chapterIndex = CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word);
    uint32_t values[CHAR_APPEARANCES];
    for (uint32_t p = 0; p < CHAR_APPEARANCES; ++p)
        values[p] = CharCliAppearanceDecode(p, word);
    // A choice is a position in the picker and a value is what the word stores. Only the value of
    // this picker's property is replaced; the others stay the character's own, which is why a
    // change of one property alters the portraits of the other pickers too.
    values[property] = CCharCreateContext::ChoiceToValue(property, choice, chapterIndex, context.GetSex(),
                                                         context.GetProfession());
    values[CHAR_APPEARANCE_HEIGHT] = uint32_t(-1);
    return CCharCreateContext::EncodeAppearance(values);
}

// The choices a picker shows: the tables may name more than its cells.
uint32_t ChoiceCountOf(const CCharCreateContext& context, uint32_t property) {
    // The count comes back already capped at the number of cells, so callers may use it as a bound
    // for cell indices.
    const uint32_t count = CharCreateAppearanceChoices(property, context.GetChapterIndex(), context.GetSex(),
                                                       context.GetProfession());
    return count;
}

// Converts the stored value back to a position in the picker, the reverse of CellWord's step. The
// result is not capped at the cells, so callers that need a real cell clamp it themselves.
uint32_t ChosenOf(const CCharCreateContext& context, uint32_t property) {
    return CCharCreateContext::ValueToChoice(property, context.GetAppearanceValue(property),
                                             context.GetChapterIndex(), context.GetSex(), context.GetProfession());
}

// The first row lies next to the label strip and each further row 73 lower in y. With 8 choices
// the picker is 173 high, and choice 5 (column 1, row 1) lands at x = 8 + 73 = 81 and y = 173 - 23
// - 146 = 4.
FramePoint GridPosition(uint32_t choice, float pickerHeight) {
    return {8 + PITCH * float(choice % COLUMNS), pickerHeight - LABEL_HEIGHT - PITCH * float(choice / COLUMNS + 1)};
}

// Exponential approach: the distance left depends on the total time passed and not on how many
// ticks it was split into. From 0 towards 5.1, 0.075 s gives about 3.2. Negative time counts as 0,
// so the value cannot move away from its target.
float Smooth(float current, float target, float elapsed) {
    return target + (current - target) * std::exp(-std::max(elapsed, 0.0f) / SMOOTHING);
}

// ---- The picker's background.

int32_t BackgroundProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT_LAYERS: {
        const auto* content = static_cast<const FrameMsgPaintLayers*>(msg);
        // The art goes into the layer of bit 0, so a request for other layers alone adds nothing.
        if (content && (content->layers & 1)) {
            const FrameRect rect{0, 0, content->width, content->height};
            const FrameRect borders{13, 10, 11, 13};
            FrameSetContentArtTiled(hdr->frameId, &rect, &borders, UiArtName(ART_BACKGROUND), {128, 128}, 7, 0, 0,
                                    nullptr);
        }
        return 0;
    }
    case FRAME_MSG_PAINT:
        return 0;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

// The frame around the chosen cell: a glowing ring.
int32_t SelectionProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT_LAYERS: {
        const auto* content = static_cast<const FrameMsgPaintLayers*>(msg);
        if (content && (content->layers & 1)) {
            const FrameRect rect{0, 0, content->width, content->height};
            const FrameRect borders{8, 8, 8, 8};
            FrameSetContentArtTiled(hdr->frameId, &rect, &borders, UiArtName(ART_SELECTION), {32, 32}, 7, 0, 0,
                                    nullptr);
        }
        return 0;
    }
    case FRAME_MSG_PAINT:
        return 0;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

// ---- A portrait cell.

class CAppearanceCell : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* create = reinterpret_cast<const CellCreate*>(createParam);
        ASSERT_MSG(create && create->context, "m_context");
        m_context = create->context;
        m_property = create->property;
        m_choice = create->choice;
        // The tick drives the cell's position and size, since Lift only sets targets.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        ShowWord();
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) {
        if (!content || !(content->layers & 1))
            return;
        // The art reaches 2.5 units past the cell on each side, which fills the gap of 5 between
        // neighbours (a pitch of 73 less a size of 68).
        const FrameRect rect{-2.5f, -2.5f, content->width + 2.5f, content->height + 2.5f};
        FrameSetContentArt(m_frameId, &rect, UiArtName(ART_CELL), {64, 64}, {0, 0}, {64, 64}, 7, 0, 1, nullptr);
    }
    // SetAppearanceValue is given the choice's position, not the value that GetAppearanceValue
    // returns. The ring is not moved here: that follows when the picker receives
    // CHAR_CREATE_MSG_APPEARANCE. The notification goes to the picker, which repeats it to the
    // group, and the group opens the picker if another one was open.
    void OnMouseDown(const FrameMsgMouse*) override {
        m_context->SetAppearanceValue(m_property, m_choice);
        PlayChoice();
        FrameNotifyParent(m_frameId, NOTIFY_WANTED, 0, nullptr);
    }
    // The chosen cell stays lifted whatever the pointer does. The hover is still recorded, because
    // SetChosen needs it to decide whether a cell that loses the choice comes down.
    void OnMouseHover(uint32_t entered) override {
        m_hover = entered != 0;
        if (!m_chosen)
            Lift(m_hover);
    }
    // One step of the fade. The opacity follows from the time passed, so late steps do not
    // lengthen the fade: 0.125 s into a 0.5 s fade from 0 to 1 gives 0.25. The timer is set again
    // until t reaches 1. A length of 0 means that no fade was ever started.
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_STEP || m_fadeSeconds <= 0)
            return;
        m_fadeElapsed += timer->elapsed;
        const float t = std::min(m_fadeElapsed / m_fadeSeconds, 1.0f);
        SetOpacity(m_fadeFrom + t * (m_fadeTo - m_fadeFrom));
        if (t < 1.0f)
            FrameSetTimer(m_frameId, TIMER_STEP, REVEAL_SECONDS);
    }

    // A cell past the choices the tables have for this character stays
    // hidden and holds no figure: its choice has no value to show.
    void ShowWord() {
        if (m_choice >= ChoiceCountOf(*m_context, m_property))
            return;
        FrameSendMsg(m_frameId, GM_DOLL_MSG_APPEARANCE, UiMsgWord(CellWord(*m_context, m_property, m_choice)),
                     nullptr);
    }
    // A lifted cell of 78.2 is wider than the pitch of 73 and overlaps its neighbours, so it takes
    // priority 2 over their 1. The selection ring, at 4, stays above both.
    void Lift(bool up) {
        m_liftTarget = up ? CELL_LIFT : 0;
        m_sizeTarget = up ? CELL_LIFTED_SIZE : CELL_SIZE;
        FrameSetPriority(m_frameId, up ? 2 : 1);
    }
    // UpdateChosen sends this to all cells on each change; the early return leaves those whose
    // state is the same untouched.
    void SetChosen(bool chosen) {
        if (chosen == m_chosen)
            return;
        m_chosen = chosen;
        Lift(chosen || m_hover);
    }
    void StartFade(const CellFade& fade) {
        const float current = FrameGetOpacity(m_frameId);
        m_fadeFrom = fade.from;
        m_fadeTo = fade.to;
        m_fadeSeconds = fade.seconds > 0 ? fade.seconds : FADE_SECONDS;
        // Starts the fade at the point that matches the present opacity, so that a reversal does
        // not jump. A cell at 0.25 told to go from 1 to 0 in 0.5 s starts at 0.5 * (0.25 - 1) / (0
        // - 1) = 0.375 s, with 0.125 s left. A cell already at its target is done at the next
        // step. Equal ends are kept out of the division.
        m_fadeElapsed = fade.to != fade.from ? m_fadeSeconds * (current - fade.from) / (fade.to - fade.from) : 0;
        m_fadeElapsed = std::clamp(m_fadeElapsed, 0.0f, m_fadeSeconds);
        // Drops the step pending from an earlier fade, so that one chain of steps runs at a time.
        FrameKillTimer(m_frameId, TIMER_STEP);
        FrameSetTimer(m_frameId, TIMER_STEP, REVEAL_SECONDS);
    }
    // The frame and the doll drawn in it each get the opacity. The message carries the address of
    // the parameter, which is valid only during the call.
    void SetOpacity(float opacity) {
        FrameSetOpacity(m_frameId, opacity);
        FrameSendMsg(m_frameId, GM_DOLL_MSG_OPACITY, &opacity, nullptr);
    }
    // Lift and size move with the same time constant, so the size stays 68 plus twice the lift and
    // the cell remains centred on the way. The picker's height is read afresh on each tick, so
    // cells follow the grid when the number of rows changes.
    void Tick(float elapsed) {
        m_lift = Smooth(m_lift, m_liftTarget, elapsed);
        m_size = Smooth(m_size, m_sizeTarget, elapsed);
        FrameSize picker{};
        FrameGetRects(FrameGetParent(m_frameId), nullptr, &picker, nullptr, nullptr);
        const FramePoint at = GridPosition(m_choice, picker.height);
        FrameSetRect(m_frameId, {at.x - m_lift, at.y - m_lift}, {m_size, m_size});
    }

    CCharCreateContext* m_context = nullptr;
    uint32_t m_property = 0;
    uint32_t m_choice = 0;
    bool m_hover = false;
    bool m_chosen = false;
    float m_lift = 0, m_liftTarget = 0;
    float m_size = CELL_SIZE, m_sizeTarget = CELL_SIZE;
    float m_fadeFrom = 0, m_fadeTo = 0, m_fadeSeconds = 0, m_fadeElapsed = 0;
};

int32_t AppearanceCellProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Null while the frame has no object attached; the private messages below are then answered
    // with 0 and dropped.
    CAppearanceCell* cell = hdr->param && *hdr->param ? UiCtlInstance<CAppearanceCell>::Ptr(hdr) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        // Makes the cell a doll with additions: the GM_DOLL_MSG_ messages that the picker and the
        // cell send to this frame are meant for GmDollProc underneath.
        init->baseProc = GmDollProc;
        init->baseCreateParam = 0;
        return 0;
    }
    case MSG_CHOSEN:
        if (cell)
            cell->SetChosen(reinterpret_cast<uintptr_t>(msg) != 0);
        return 0;
    case MSG_SHOW_WORD:
        if (cell)
            cell->ShowWord();
        return 0;
    case MSG_FADE:
        if (cell && msg)
            cell->StartFade(*static_cast<const CellFade*>(msg));
        return 0;
    case FRAME_MSG_TICK:
        if (cell && msg)
            cell->Tick(static_cast<const FrameMsgTick*>(msg)->real);
        return 0;
    // The cell adds its own art first and then passes the message on, so that the doll can build
    // its content as well.
    case FRAME_MSG_PAINT_LAYERS:
        if (cell)
            cell->OnBuildContent(static_cast<const FrameMsgPaintLayers*>(msg));
        return FrameCallBaseProc(hdr, msg, out);
    default:
        return UiCtlInstance<CAppearanceCell>::Proc(hdr, msg, out);
    }
}

// ---- A picker.

class CAppearancePick : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    // An open picker still holds the arrow keys when it is destroyed.
    void OnDestroy() override { FrameUnregisterKeys(m_frameId); }
    void OnLayout(const FrameMsgSize* size) override;
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameSize size = Size();
        if (measure && measure->size)
            *measure->size = size;
    }
    void OnKeyDown(const FrameMsgKey* key) override;
    void OnMouseDown(const FrameMsgMouse*) override { FrameNotifyParent(m_frameId, NOTIFY_WANTED, 0, nullptr); }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer && timer->code == TIMER_STEP)
            RevealNext();
    }
    // Repeats a cell's click under the picker's own child code, which is what the group uses to
    // tell the pickers apart. Children below the cells, such as the label, are ignored.
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify && notify->childCode >= PICK_CHILD_CELL && notify->notifyId == NOTIFY_WANTED)
            FrameNotifyParent(m_frameId, NOTIFY_WANTED, 0, nullptr);
    }

    FrameSize Size() const {
        // Rounds up to whole rows: 9 choices need (9 + 3) / 4 = 3 rows and a height of 73 * 3 + 27
        // = 246. The 27 is the label's 23 plus a margin of 4 beyond the last row.
        const uint32_t rows = (Count() + COLUMNS - 1) / COLUMNS;
        return {PICK_WIDTH, PITCH * float(rows) + 27};
    }
    uint32_t Count() const { return ChoiceCountOf(*m_context, m_property); }
    FrameId Cell(uint32_t choice) const { return FrameGetChild(m_frameId, PICK_CHILD_CELL + int32_t(choice)); }
    void Open(bool open);
    void RevealFromFirst();
    void RevealNext();
    void Refresh();
    void UpdateChosen();
    void PlaceSelection();
    void OnNotice(uint32_t msgId, uintptr_t value);

    CCharCreateContext* m_context = nullptr;
    uint32_t m_property = 0;
    bool m_open = false;
    // The portraits show an outdated appearance. Set by a change of appearance and cleared by
    // RevealFromFirst, which for a closed picker waits until Open.
    bool m_stale = false;
    // Sex, profession or chapter has changed, and with it possibly the choices themselves. Cleared
    // by Refresh, at once in an open picker and otherwise at the next Open.
    bool m_refresh = false;
    // Index of the next cell to get its new word; the run is over once it reaches the count.
    uint32_t m_revealed = 0;
    uint32_t m_state = CREATE_STATES;
};

void CAppearancePick::OnCreate(uintptr_t createParam) {
    const auto* create = reinterpret_cast<const PickCreate*>(createParam);
    ASSERT_MSG(create && create->context, "m_context");
    m_context = create->context;
    m_property = create->property;
    m_state = m_context->GetState();
    const CtlTextCreateParam label{TextEncodeId(LabelOf(m_property))};
    const FrameId text = FrameCreate(m_frameId, 0, PICK_CHILD_LABEL, CtlTextProc, reinterpret_cast<uintptr_t>(&label),
                                     u"Label");
    FrameAddClass(text, CharCreateLabelArtProc, 0);
    FrameSetTextStyle(text, LABEL_TEXT_STYLE);
    CtlTextSetColor(text, LABEL_ARGB);
    FrameSendMsg(text, LABEL_MSG_ALIGN, UiMsgWord(LABEL_ALIGN), nullptr);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    // The label's strip overlaps the background's rim: at one priority the
    // two would be drawn in whatever order their textures' ids sort, and
    // the strip came and went with what had been loaded before.
    FrameSetPriority(text, 1);
    for (uint32_t i = 0; i < CELLS; ++i) {
        const CellCreate cell{m_context, m_property, i};
        // Names run Face1, Face2 and so on in every picker, whatever its property. Number 12 is
        // written as the digits 1 and 2; the zeros filling the rest of the array end the string.
        // There is room for two digits, so the scheme holds up to 99 cells.
        char16_t name[8] = u"Face";
        const uint32_t number = i + 1;
        name[4] = number >= 10 ? char16_t(u'0' + number / 10) : char16_t(u'0' + number);
        if (number >= 10)
            name[5] = char16_t(u'0' + number % 10);
        const FrameId id = FrameCreate(m_frameId, CELL_STYLES, PICK_CHILD_CELL + int32_t(i), AppearanceCellProc,
                                       reinterpret_cast<uintptr_t>(&cell), name);
        FrameSetPriority(id, 1);
        const GmDollView view{create->view, 1};
        FrameSendMsg(id, GM_DOLL_MSG_VIEW, const_cast<GmDollView*>(&view), nullptr);
        FrameSendMsg(id, GM_DOLL_MSG_PART_MASK, reinterpret_cast<void*>(intptr_t(-16)), nullptr);
        const GmDollCamera camera{0, 0, create->view};
        FrameSendMsg(id, GM_DOLL_MSG_CAMERA, const_cast<GmDollCamera*>(&camera), nullptr);
        // Cells start transparent and hidden. Open shows those that have a choice and fades them
        // in.
        FrameSetOpacity(id, 0);
        FrameShow(id, 0);
    }
    const FrameId background = FrameCreate(m_frameId, 0, PICK_CHILD_BACKGROUND, BackgroundProc, 0, u"Background");
    // Priorities order the overlapping children: background 0, cells and label 1, a lifted cell 2,
    // the ring 4.
    FrameSetPriority(background, 0);
    // 0.1 is the dimmed look of a closed picker, and the same value at which Open starts and ends
    // the background's fade.
    FrameSetOpacity(background, 0.1f);
    FrameSetMouseFlags(background, 0, 0xFFFFFFFF);
    const FrameId selection = FrameCreate(m_frameId, 0, PICK_CHILD_SELECTION, SelectionProc, 0, u"Selection");
    FrameSetOpacity(selection, 0);
    FrameSetPriority(selection, 4);
    FrameSetMouseFlags(selection, 0, 0xFFFFFFFF);
    for (uint32_t msgId : {CHAR_CREATE_MSG_SEX, CHAR_CREATE_MSG_APPEARANCE, CHAR_CREATE_MSG_CHAPTER,
                           CHAR_CREATE_MSG_PROFESSION, CHAR_CREATE_MSG_STATE})
        FrameSubscribeMsg(m_frameId, msgId);
    if (FrameId first = Cell(0))
        FrameSendMsg(first, MSG_CHOSEN, UiMsgWord(1), nullptr);
    UpdateChosen();
}

void CAppearancePick::OnLayout(const FrameMsgSize* size) {
    if (!size)
        return;
    if (FrameId background = FrameGetChild(m_frameId, PICK_CHILD_BACKGROUND))
        FrameSetRect(background, {0, 0}, {size->width, size->height});
    if (FrameId label = FrameGetChild(m_frameId, PICK_CHILD_LABEL))
        FrameSetRect(label, {8, size->height - LABEL_HEIGHT}, {size->width - 16, LABEL_HEIGHT});
    const uint32_t count = Count();
    for (uint32_t i = 0; i < count; ++i)
        if (FrameId cell = Cell(i)) {
            FramePoint pos{};
            FrameSize cellSize{};
            FrameGetRects(cell, &pos, &cellSize, nullptr, nullptr);
            // Only a cell that has no size yet is placed here. The others are moved by their own
            // Tick, and setting them back to the plain size would make a lifted cell jump.
            if (cellSize.width <= 0) {
                const FramePoint at = GridPosition(i, size->height);
                FrameSetRect(cell, at, {CELL_SIZE, CELL_SIZE});
            }
        }
    PlaceSelection();
}

void CAppearancePick::PlaceSelection() {
    const FrameId selection = FrameGetChild(m_frameId, PICK_CHILD_SELECTION);
    if (!selection)
        return;
    FrameSize size{};
    FrameGetRects(m_frameId, nullptr, &size, nullptr, nullptr);
    const uint32_t chosen = ChosenOf(*m_context, m_property);
    // The chosen position may lie past the last cell, in which case the ring goes to the last one.
    const FramePoint at = GridPosition(std::min(chosen, CELLS - 1), size.height);
    // Fits the ring around the cell in its lifted state: across, the ring spans x - 8.1 to x + 77
    // and the lifted cell x - 5.1 to x + 73.1.
    FrameSetRect(selection, {at.x - 8.1f, at.y - 7.1f}, {85.1f, 85.1f});
}

void CAppearancePick::UpdateChosen() {
    const uint32_t chosen = ChosenOf(*m_context, m_property);
    for (uint32_t i = 0; i < CELLS; ++i)
        if (FrameId cell = Cell(i))
            FrameSendMsg(cell, MSG_CHOSEN, UiMsgWord(i == chosen ? 1 : 0), nullptr);
    PlaceSelection();
}

void CAppearancePick::Open(bool open) {
    // In any other state the call changes nothing, m_open included.
    if (m_context->GetState() != CREATE_STATE_APPEARANCE)
        return;
    m_open = open;
    const uint32_t count = Count();
    for (uint32_t i = 0; i < CELLS; ++i) {
        const FrameId cell = Cell(i);
        if (!cell)
            continue;
        if (i >= count) {
            FrameShow(cell, 0);
            continue;
        }
        // Sent to cells that are already at the end of the fade too; StartFade works from the
        // present opacity, so these do not flash. Closing leaves the cells shown at opacity 0 and
        // does not hide them.
        const CellFade fade = open ? CellFade{0, 1, FADE_SECONDS} : CellFade{1, 0, FADE_SECONDS};
        FrameSendMsg(cell, MSG_FADE, const_cast<CellFade*>(&fade), nullptr);
        if (open) {
            FrameShow(cell, 1);
            // Each portrait gets a random idle phase of its own, which keeps the figures from
            // moving in step.
            const float phase = RandomFloatRange(0, 2);
            FrameSendMsg(cell, GM_DOLL_MSG_IDLE_PHASE, const_cast<float*>(&phase), nullptr);
        }
    }
    const FrameId background = FrameGetChild(m_frameId, PICK_CHILD_BACKGROUND);
    const FrameId selection = FrameGetChild(m_frameId, PICK_CHILD_SELECTION);
    if (!open) {
        // The pickers all use the same four keys, so a picker gives them up when it closes.
        FrameUnregisterKeys(m_frameId);
        FrameFadeOpacity(background, 1.0f, 0.1f, FADE_SECONDS, 0);
        FrameFadeOpacity(selection, 1.0f, 0.0f, FADE_SECONDS, 0);
        return;
    }
    // Catches up on what was put off while the picker was closed. Refresh comes first because it
    // settles which cells have a choice and which is chosen; the reveal then runs over them one by
    // one.
    if (m_refresh)
        Refresh();
    if (m_stale)
        RevealFromFirst();
    FrameFadeOpacity(background, 0.1f, 1.0f, FADE_SECONDS, 0);
    FrameFadeOpacity(selection, 0.0f, 1.0f, FADE_SECONDS, 0);
    for (uint32_t key = 28; key <= 31; ++key)
        FrameRegisterKey(m_frameId, key, FRAME_KEY_ANY_MODIFIERS);
    FrameSetFocus(m_frameId);
}

// Restarts the run from cell 0. The pending timer is killed first, or two chains of steps would
// advance m_revealed together. The first portrait comes at once and the others 1/32 s apart, so
// with 8 choices the last follows after about 0.22 s.
void CAppearancePick::RevealFromFirst() {
    m_stale = false;
    FrameKillTimer(m_frameId, TIMER_STEP);
    m_revealed = 0;
    RevealNext();
}

void CAppearancePick::RevealNext() {
    // Counted again at each step, since the number of choices may change during a run. The timer
    // set along with the last cell fires once more and ends the run here.
    const uint32_t count = Count();
    if (m_revealed >= count)
        return;
    FrameSetTimer(m_frameId, TIMER_STEP, REVEAL_SECONDS);
    if (FrameId cell = Cell(m_revealed))
        FrameSendMsg(cell, MSG_SHOW_WORD, nullptr, nullptr);
    ++m_revealed;
}

void CAppearancePick::Refresh() {
    m_refresh = false;
    const uint32_t count = Count();
    const uint32_t chosen = ChosenOf(*m_context, m_property);
    for (uint32_t i = 0; i < CELLS; ++i) {
        const FrameId cell = Cell(i);
        if (!cell)
            continue;
        if (i >= count) {
            FrameShow(cell, 0);
            continue;
        }
        // Gives all cells their new word in one go, unlike the staggered run of RevealNext,
        // because the old words may hold values that do not belong to the new sex, profession or
        // chapter.
        FrameSendMsg(cell, GM_DOLL_MSG_APPEARANCE, UiMsgWord(CellWord(*m_context, m_property, i)), nullptr);
        FrameSendMsg(cell, MSG_CHOSEN, UiMsgWord(i == chosen ? 1 : 0), nullptr);
    }
    PlaceSelection();
}

void CAppearancePick::OnKeyDown(const FrameMsgKey* key) {
    if (!key || !m_open || key->key < 28 || key->key > 31)
        return;
    const int32_t n = int32_t(Count());
    if (n <= 0)
        return;
    // The chosen position may exceed the cells shown, so it is clamped before the arithmetic
    // below.
    const int32_t c = int32_t(std::min<uint32_t>(ChosenOf(*m_context, m_property), uint32_t(n - 1)));
    int32_t next = c;
    switch (key->key) {
    case 28:
        // One row on in the same column, and past the end back to the column's first row: with 10
        // choices, 5 goes to 9 and 7 goes to 3.
        next = c + 4 >= n ? c % 4 : c + 4;
        break;
    case 29:
        next = c - 1 < 0 ? n - 1 : c - 1;
        break;
    case 30:
        next = c + 1 >= n ? 0 : c + 1;
        break;
    default:
        // One row back. From the first row it wraps to the column's last filled row: with 10
        // choices the count is rounded up to 12, so 1 gives -3 + 12 = 9, while 3 gives 11, which
        // is past the end and drops a row to 7.
        next = c - 4;
        if (next < 0) {
            next += (n + 3) / 4 * 4;
            if (next >= n)
                next -= 4;
        }
        break;
    }
    ASSERT_MSG(next >= 0 && next < n, "newValue >= 0 && newValue < (signed)valueCount");
    // As with a click, the mark and the ring are updated by the notice that reports the change,
    // not here.
    m_context->SetAppearanceValue(m_property, uint32_t(next));
}

void CAppearancePick::OnNotice(uint32_t msgId, uintptr_t value) {
    switch (msgId) {
    case CHAR_CREATE_MSG_APPEARANCE:
        // For CHAR_CREATE_MSG_APPEARANCE the value is the property that changed. Only that
        // property's picker has a new choice to mark.
        if (value == m_property)
            UpdateChosen();
        // Every portrait shows the whole character, so a new hair colour also outdates the face
        // picker. Height does not matter, because CellWord overrides it, and a change of
        // profession is handled through its own message below.
        if (value != CHAR_APPEARANCE_HEIGHT && value != CHAR_APPEARANCE_PROFESSION) {
            m_stale = true;
            if (m_open)
                RevealFromFirst();
        }
        return;
    case CHAR_CREATE_MSG_SEX:
    case CHAR_CREATE_MSG_PROFESSION:
    case CHAR_CREATE_MSG_CHAPTER:
        m_refresh = true;
        // A different number of choices can mean a different number of rows, and so another
        // height.
        FrameInvalidateSize(m_frameId);
        if (m_open)
            Refresh();
        return;
    case CHAR_CREATE_MSG_STATE:
        m_state = m_context->GetState();
        if (m_state == CREATE_STATE_APPEARANCE) {
            // Runs Open again with the flag it already has, so that on entering the page the open
            // picker fades in, takes the keys and gets the focus, while the closed ones are
            // dimmed.
            Open(m_open);
            UpdateChosen();
            for (uint32_t i = 0; i < CELLS; ++i)
                if (FrameId cell = Cell(i); cell && FrameIsShown(cell))
                    FrameInvalidateLayout(cell);
        }
        return;
    default:
        return;
    }
}

// The answer to MSG_QUERY, kept private to this code; CharCreateAppearancePickState copies it into
// the public struct.
struct PickQuery {
    uint32_t property;
    uint32_t count;
    bool open;
    uint32_t revealed;
};

int32_t AppearancePickProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    CAppearancePick* pick = hdr->param && *hdr->param ? UiCtlInstance<CAppearancePick>::Ptr(hdr) : nullptr;
    if (hdr->msgId == FRAME_MSG_CREATE)
        ASSERT_MSG(!pick, "!obj");
    switch (hdr->msgId) {
    case MSG_OPEN:
        if (pick)
            pick->Open(reinterpret_cast<uintptr_t>(msg) != 0);
        return 0;
    case MSG_QUERY:
        if (pick && out) {
            *static_cast<PickQuery*>(out) = {pick->m_property, pick->Count(), pick->m_open, pick->m_revealed};
            return 1;
        }
        return 0;
    case CHAR_CREATE_MSG_APPEARANCE:
    case CHAR_CREATE_MSG_SEX:
    case CHAR_CREATE_MSG_CHAPTER:
    case CHAR_CREATE_MSG_PROFESSION:
    case CHAR_CREATE_MSG_STATE:
        if (pick)
            pick->OnNotice(hdr->msgId, reinterpret_cast<uintptr_t>(msg));
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        // The picker draws nothing itself; its children carry all the art.
        return 0;
    default:
        return UiCtlInstance<CAppearancePick>::Proc(hdr, msg, out);
    }
}

// ---- The group.

class CAppearanceGroup : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        m_context = reinterpret_cast<CCharCreateContext*>(createParam);
        ASSERT_MSG(m_context, "m_context");
        for (uint32_t i = 0; i < PICKERS; ++i) {
            const PickCreate create{m_context, s_pickers[i].property, s_pickers[i].view};
            FrameCreate(m_frameId, PICK_STYLES, int32_t(i), AppearancePickProc, reinterpret_cast<uintptr_t>(&create),
                        s_pickers[i].name);
        }
        FrameSubscribeMsg(m_frameId, CHAR_CREATE_MSG_SEX);
        FrameSubscribeMsg(m_frameId, CHAR_CREATE_MSG_PROFESSION);
        for (uint32_t i = 0; i < PICKERS; ++i)
            FrameInvalidateLayout(FrameGetChild(m_frameId, int32_t(i)));
        // Comes after the loop because OpenPicker sends a message to every picker, so all of them
        // must exist.
        OpenPicker(0);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        // A click in the picker that is already open is ignored, so its fades do not start over.
        if (notify && notify->notifyId == NOTIFY_WANTED && notify->childCode >= 0 &&
            notify->childCode < int32_t(PICKERS) && uint32_t(notify->childCode) != m_open)
            OpenPicker(uint32_t(notify->childCode));
    }
    // Gives the keyboard focus back to the open picker when the page is shown again.
    void OnShow(uint32_t shown) override {
        if (shown && m_open < PICKERS)
            if (FrameId pick = FrameGetChild(m_frameId, int32_t(m_open)))
                FrameSetFocus(pick);
    }
    void OnLayout(const FrameMsgSize* size) override {
        if (!size)
            return;
        FrameSize measured[PICKERS] = {};
        for (uint32_t i = 0; i < PICKERS; ++i)
            if (FrameId pick = FrameGetChild(m_frameId, int32_t(i)))
                FrameMeasure(&measured[i], pick, {0, 0});
        const float w = size->width, h = size->height;
        // Each column is stacked from the height downwards in y, with a margin of 36 and a gap of
        // 40. At a height of 600, a first picker of 173 lies at y = 391 and a second of 100 at 391
        // - 100 - 40 = 251. The right column takes its x from picker 2 alone, which works because
        // all pickers have the same width.
        const FramePoint at[PICKERS] = {
            {20, h - measured[0].height - 36},
            {20, h - measured[0].height - 36 - measured[1].height - 40},
            {w - measured[2].width - 20, h - measured[2].height - 36},
            {w - measured[2].width - 20, h - measured[2].height - 36 - measured[3].height - 40},
        };
        for (uint32_t i = 0; i < PICKERS; ++i)
            if (FrameId pick = FrameGetChild(m_frameId, int32_t(i)))
                FrameSetRect(pick, at[i], measured[i]);
    }
    void OpenPicker(uint32_t open) {
        m_open = open;
        // The others are closed first, so they have given up the arrow keys before the new picker
        // registers them and takes the focus.
        for (uint32_t i = 0; i < PICKERS; ++i)
            if (i != open)
                if (FrameId pick = FrameGetChild(m_frameId, int32_t(i)))
                    FrameSendMsg(pick, MSG_OPEN, UiMsgWord(0), nullptr);
        if (FrameId pick = FrameGetChild(m_frameId, int32_t(open)))
            FrameSendMsg(pick, MSG_OPEN, UiMsgWord(1), nullptr);
    }

    CCharCreateContext* m_context = nullptr;
    uint32_t m_open = PICKERS;
};

}  // namespace

uint32_t CharCreateAppearanceChoices(uint32_t property, uint32_t chapterIndex, uint32_t sex, uint32_t profession) {
    const uint32_t count = CCharCreateContext::ChoiceCount(chapterIndex, sex, profession, property);
    if (count <= CHAR_CREATE_APPEARANCE_CELLS)
        return count;
    // The tables may name more choices than a picker has cells; those
    // beyond stay out of reach.
    static uint32_t s_logged;
    // One bit per property keeps the warning to a single line for each, although the count is
    // asked for at every layout and reveal step. Properties from 32 up have no bit and are capped
    // without a warning, as shifting a 32-bit value that far is undefined.
    if (property < 32 && !(s_logged >> property & 1)) {
        s_logged |= 1u << property;
        LogMsg(LOG_SEVERITY_WARNING, "CharCreate: %u choices of appearance %u, the picker shows %u", count, property,
               CHAR_CREATE_APPEARANCE_CELLS);
    }
    return CHAR_CREATE_APPEARANCE_CELLS;
}

// Returns false and leaves the state untouched if the frame is not valid, has no picker object yet
// or does not answer the query with 1.
bool CharCreateAppearancePickState(FrameId picker, CharCreatePickState* state) {
    PickQuery query{};
    if (!state || !FrameIsValid(picker) || FrameSendMsg(picker, MSG_QUERY, nullptr, &query) != 1)
        return false;
    *state = {query.property, query.count, query.open, query.revealed};
    return true;
}

int32_t AppearanceGroupProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case CHAR_CREATE_MSG_SEX:
    case CHAR_CREATE_MSG_PROFESSION:
        // The hair colours differ by sex and profession: the picker's size may too.
        if (FrameId pick = FrameGetChild(hdr->frameId, 1))
            FrameInvalidateLayout(pick);
        return 0;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        return UiCtlInstance<CAppearanceGroup>::Proc(hdr, msg, out);
    }
}
