// The animation monitor: a diagnostic dialog with one row per agent that
// reports its sequence and animation. Closing it only hides it; the next
// report shows it again, and it hides itself when its last row goes.
#include "base/rtl/log/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/target/gmtarget.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t HEADER_COLOR = 0xFF80FFFF;
constexpr uint32_t ROW_COLOR = 0xFFFFFFFF;
// The monitor passes a report on to the row under the same message id and with the same record.
constexpr uint32_t ROW_MSG_UPDATE = UI_MSG_ANIM_MONITOR_UPDATE;
// Child codes 0 to 3 are the column headers, so the divider takes the next one.
constexpr int32_t CHILD_DIVIDER = 4;
// Left edges as fractions of the width, used for both the headers and the rows so that the columns
// line up. At a width of 400 they are 0, 40, 180 and 250.
constexpr float COLUMN_X[4] = {0, 0.1f, 0.45f, 0.625f};
const char16_t* const HEADERS[4] = {u"Agent", u"Name", u"Sequence", u"Animation"};

struct Monitor {
    FrameId frameId;
};

// The state of one row, created and deleted by the row's procedure. The height in tallest only
// grows.
struct MonitorRow {
    FrameId frameId;
    float tallest;
};

// Returns the record stored in the frame's parameter slot. It may be used only between create and
// destroy, because an empty slot fails the assertion.
template <class T>
T* Record(const FrameMsgHdr* hdr) {
    ASSERT_MSG(hdr->param, "ptr");
    auto* record = reinterpret_cast<T*>(*hdr->param);
    ASSERT_MSG(record, "ptr");
    return record;
}

const char16_t* Literal(const char16_t* text) { return TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0); }

// A coded text from the report, or none.
const char16_t* Checked(const char16_t* coded) { return coded && TextValidateCoded(coded) ? coded : nullptr; }

FrameId List(FrameId monitor) { return FrameGetChild(monitor, ANIM_MONITOR_CHILD_LIST); }

// Without a list the answer stays true, so a monitor that has none counts as empty.
bool ListEmpty(FrameId monitor) {
    bool empty = true;
    if (FrameId list = List(monitor))
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_IS_EMPTY, nullptr, &empty);
    return empty;
}

// The agent's row: the list's item of that code.
FrameId Row(FrameId monitor, uint32_t agent) {
    // The rows are children of the view's page, not of the view itself. Child codes are signed, so
    // an agent id above 0x7FFFFFFF is answered with 0 instead of becoming a negative code.
    const FrameId view = List(monitor);
    const FrameId page = view ? CtlViewGetPage(view) : 0;
    return page && agent <= 0x7FFFFFFF ? FrameGetChild(page, int32_t(agent)) : 0;
}

// Builds the headers, the divider and the scrolling list, then adds the dialog behaviour and
// subscribes to the two messages that fill and empty the list.
void CreateMonitor(FrameId frame) {
    for (int32_t i = 0; i < 4; ++i) {
        CtlTextCreateParam param{Literal(HEADERS[i])};
        if (FrameId header = FrameCreate(frame, 0x80300, i, CtlTextProc, reinterpret_cast<uintptr_t>(&param), nullptr)) {
            FrameSetTextStyle(header, 8);
            uint32_t color = HEADER_COLOR;
            FrameSendMsg(header, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        }
    }
    FrameCreate(frame, 768, CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
    if (FrameId view = FrameCreate(frame, 0x20300, ANIM_MONITOR_CHILD_LIST, UiCtlViewProc, 0, nullptr)) {
        // The view scrolls one page, and that page is the frame list that holds the rows.
        CtlViewPageDesc page{0, CtlFrameListProc, 0};
        CtlViewSetPage(view, &page);
        FrameSetMouseFlags(view, 0, ~0u);
    }
    FrameAddClass(frame, UiCtlDlgProc, UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_RESIZE_WIDTH | UI_DLG_FLAG_RESIZE_HEIGHT |
                                           UI_DLG_FLAG_THIN);
    FrameSetTitle(frame, Literal(u"Animation Monitor"));
    // The monitor starts hidden because it has no rows; Update shows it when the first one is
    // added.
    FrameShow(frame, 0);
    FrameSubscribeMsg(frame, UI_MSG_ANIM_MONITOR_UPDATE);
    FrameSubscribeMsg(frame, UI_MSG_ANIM_MONITOR_REMOVE);
}

// Frames count from the bottom, so the headers stand at h - t, where t is the height of the
// tallest header text.
void Layout(FrameId frame, const FrameMsgSize* size) {
    const float w = size->width;
    const float h = size->height;
    float t = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const FrameId header = FrameGetChild(frame, i);
        if (!header)
            continue;
        // The heights are collected before anything is placed, since all the headers share one
        // strip.
        t = std::max(t, FrameGetTextStyleHeight(header));
    }
    for (int32_t i = 0; i < 4; ++i) {
        if (FrameId header = FrameGetChild(frame, i)) {
            FrameSize own{};
            FrameMeasure(&own, header, {w, t});
            FrameSetRect(header, {COLUMN_X[i] * w, h - t}, own);
        }
    }
    FrameRect margins{0, 0, w, h};
    // From here the margins hold the space that is left. The header strip is taken off first, then
    // the divider takes its height, and the list fills the rest, so the order of these calls
    // matters.
    FrameMarginsInset(t, FRAME_MARGINS_TOP, &margins);
    if (FrameId divider = FrameGetChild(frame, CHILD_DIVIDER))
        FramePlaceMargins(divider, FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP, &margins,
                          nullptr);
    if (FrameId list = List(frame))
        FramePlaceMargins(list, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &margins, nullptr);
}

// Finds the agent's row or adds it, then passes the report on to it. A missing report or list is
// ignored.
void Update(FrameId frame, const UiMsgAnimMonitorUpdate* update) {
    const FrameId list = List(frame);
    if (!update || !list)
        return;
    FrameId row = Row(frame, update->agentId);
    if (!row) {
        // The agent id becomes the row's child code, which is how Row finds it again. The report
        // travels as the create parameter, and the list answers with the new row's frame.
        CtlFrameListItemDesc item{768, int32_t(update->agentId), GmAnimMonitorRowProc,
                                  reinterpret_cast<uintptr_t>(update)};
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_ADD_ITEM, &item, &row);
        // Only a newly added row shows the monitor. A report for an agent that already has a row
        // changes its texts and leaves a closed monitor hidden.
        FrameShow(frame, 1);
    }
    if (row)
        FrameSendMsg(row, ROW_MSG_UPDATE, const_cast<UiMsgAnimMonitorUpdate*>(update), nullptr);
}

// Agents without a row are ignored, so a repeated removal does nothing.
void Remove(FrameId frame, const UiMsgAnimMonitorRemove* remove) {
    if (!remove || !Row(frame, remove->agentId))
        return;
    FrameSendMsg(List(frame), CTL_FRAME_LIST_MSG_REMOVE_ITEM, UiMsgWord(remove->agentId), nullptr);
    // Visibility follows the list after the removal: hidden when the last row went, shown while
    // rows remain.
    FrameShow(frame, !ListEmpty(frame));
}

// The row's four texts, from a report.
void SetRowTexts(FrameId row, const UiMsgAnimMonitorUpdate* update) {
    const char16_t* texts[4] = {TextEncode(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, update->agentId, 0),
                                Checked(update->codedName), Checked(update->codedSequence),
                                Checked(update->codedAnimation)};
    for (int32_t i = 0; i < 4; ++i) {
        // A text that is absent or fails its check is replaced by an empty one, so the row does
        // not keep the previous report's text. The copy stays alive until the message has been
        // handled.
        const std::u16string shown = texts[i] ? texts[i] : Literal(u"");
        if (FrameId text = FrameGetChild(row, i))
            FrameSendMsg(text, CTL_TEXTML_MSG_SET_CODED_TEXT, const_cast<char16_t*>(shown.c_str()), nullptr);
    }
}

// Each width ends a little before the next column starts: 0.1 + 0.335 = 0.435 against 0.45, and
// 0.45 + 0.16 = 0.61 against 0.625.
constexpr float COLUMN_W[3] = {0.085f, 0.335f, 0.16f};

float ColumnWidth(int32_t i, float w) { return i < 3 ? COLUMN_W[i] * w : w - 0.61f * w; }

void RowLayout(FrameId row, const FrameMsgSize* size) {
    const char* const names[4] = {"agentSize.x >= 0", "nameSize.x >= 0", "sequenceSize.x >= 0",
                                  "animationSize.x >= 0"};
    for (int32_t i = 0; i < 4; ++i) {
        const float width = ColumnWidth(i, size->width);
        ASSERT_MSG(width >= 0, names[i]);
        if (FrameId text = FrameGetChild(row, i))
            FrameSetRect(text, {COLUMN_X[i] * size->width, 0}, {width, size->height});
    }
}

// The row takes the full width offered and the height of its tallest text, each measured at its
// own column's width.
void RowMeasure(MonitorRow* record, const FrameMsgMeasure* measure) {
    const char* const names[4] = {"maxAgentSize.x >= 0", "maxNameSize.x >= 0", "maxSequenceSize.x >= 0",
                                  "maxAnimationSize.x >= 0"};
    float tallest = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const float width = ColumnWidth(i, measure->width);
        ASSERT_MSG(width >= 0, names[i]);
        if (FrameId text = FrameGetChild(record->frameId, i)) {
            FrameSize size{};
            // The height limit is far larger than a row needs, so a long text reports its full
            // height.
            FrameMeasure(&size, text, {width, 100000});
            tallest = std::max(tallest, size.height);
        }
    }
    // The height is remembered and never shrinks: after a report that needed 30, one that needs 15
    // still gives 30, so the rows below do not jump up and down as the texts change.
    record->tallest = std::max(record->tallest, tallest);
    *measure->size = {measure->width, record->tallest};
}

}  // namespace

// The first report for an agent creates a row, later ones refresh it, and a removal takes it away.
// Create and destroy also go on to the base procedure, while the size, the close query and the two
// monitor messages are answered here.
int32_t GmAnimMonitorProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLOSE_QUERY:
        // Closing only hides the frame, so its rows and subscriptions stay and reports are still
        // taken in.
        FrameShow(frame, 0);
        if (out)
            *static_cast<uint32_t*>(out) = 1;
        return 0;
    case FRAME_MSG_CREATE:
        // The slot must exist and be empty, or an earlier record would be overwritten and lost.
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        *hdr->param = reinterpret_cast<uintptr_t>(new Monitor{frame});
        CreateMonitor(frame);
        break;
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            delete Record<Monitor>(hdr);
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_SIZE:
        Layout(frame, static_cast<const FrameMsgSize*>(msg));
        return 0;
    case UI_MSG_ANIM_MONITOR_UPDATE:
        Update(frame, static_cast<const UiMsgAnimMonitorUpdate*>(msg));
        return 0;
    case UI_MSG_ANIM_MONITOR_REMOVE:
        Remove(frame, static_cast<const UiMsgAnimMonitorRemove*>(msg));
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// One row: four text children with the codes 0 to 3, filled from a report at creation and again
// with each update. The row keeps only its height, not the report.
int32_t GmAnimMonitorRowProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The create message points to the parameter, which is itself the address of the report.
        // The report is read during creation and its address is not stored.
        const uintptr_t param = msg ? *static_cast<const uintptr_t*>(msg) : 0;
        ASSERT_MSG(param, "msg.createParam");
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        *hdr->param = reinterpret_cast<uintptr_t>(new MonitorRow{frame, 0});
        FrameSetMouseFlags(frame, 0, ~0u);
        for (int32_t i = 0; i < 4; ++i) {
            CtlTextMlCreateParam none{nullptr};
            if (FrameId text = FrameCreate(frame, 768, i, CtlTextMlProc, reinterpret_cast<uintptr_t>(&none), nullptr)) {
                FrameSetTextStyle(text, 8);
                uint32_t color = ROW_COLOR;
                FrameSendMsg(text, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
                FrameSetMouseFlags(text, 0, ~0u);
            }
        }
        // Runs after the loop because SetRowTexts skips a text child that does not exist yet.
        SetRowTexts(frame, reinterpret_cast<const UiMsgAnimMonitorUpdate*>(param));
        break;
    }
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            delete Record<MonitorRow>(hdr);
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_SIZE:
        RowLayout(frame, static_cast<const FrameMsgSize*>(msg));
        return 0;
    case FRAME_MSG_MEASURE:
        RowMeasure(Record<MonitorRow>(hdr), static_cast<const FrameMsgMeasure*>(msg));
        return 0;
    case ROW_MSG_UPDATE:
        if (msg)
            SetRowTexts(frame, static_cast<const UiMsgAnimMonitorUpdate*>(msg));
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
