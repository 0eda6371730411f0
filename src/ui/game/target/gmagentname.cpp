// The name line and the status dot of the agent status control, in their
// least form: the line shows the agent's (or the party player's) coded name
// in the colour the control gives it; the dot shows the agent's status as
// the agent views announce it. Names come from the character client and are
// checked before they are decoded.
#include "base/rtl/log/log.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_rectcontent.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "ui/game/target/gmtarget.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

constexpr int32_t NAME_CHILD_TEXT = 0;
// The name line's messages (the status control sends them).
constexpr uint32_t NAME_MSG_SET_AGENT = 70;
constexpr uint32_t NAME_MSG_SET_COLOR = 71;   // by pointer
constexpr uint32_t NAME_MSG_SET_SHOWN = 72;
constexpr uint32_t NAME_MSG_SET_FLAGS = 73;
constexpr uint32_t NAME_MSG_SET_PLAYER = 74;
constexpr uint32_t NAME_MSG_VALUE_1 = 75;
constexpr uint32_t NAME_MSG_VALUE_2 = 76;
constexpr uint32_t DOT_MSG_SET_AGENT = 70;
constexpr float NAME_HEIGHT = 16;
constexpr float DOT_SIDE = 12;

// The status dot's colours by the announced value (0: no dot).
constexpr uint32_t DOT_COLORS[] = {0, 0xFF40D040, 0xFFE8D040, 0xFFE04030};

// A name as the character client holds it: shown only when it is a whole
// coded text (some come from the server unchecked).
const char16_t* CheckedName(const char16_t* coded) {
    if (!coded || !coded[0])
        return nullptr;
    if (!TextValidateCoded(coded)) {
        LogMsg(LOG_SEVERITY_WARNING, "Agent name that is no coded text: not shown");
        return nullptr;
    }
    return coded;
}

// Answers a measure with the size the control wants; false when the
// message carries no measure (the default procedure answers then).
template <class TSize>
bool AnswerMeasure(void* msg, TSize size) {
    if (!msg)
        return false;
    const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
    if (measure->size)
        *measure->size = size(*measure);
    return true;
}

std::map<FrameId, uint32_t> s_dotValues;

void SetDotValue(FrameId dot, uint32_t value) {
    uint32_t& kept = s_dotValues[dot];
    if (kept != value) {
        kept = value;
        FrameInvalidate(dot);
    }
}

void SetName(FrameId label, const char16_t* coded) {
    const FrameId text = FrameGetChild(label, NAME_CHILD_TEXT);
    if (!text)
        return;
    if (const char16_t* name = CheckedName(coded))
        CtlTextSetCodedText(text, name);
    else
        CtlTextSetText(text, u"");
}

}  // namespace

int32_t GmAgentNameLabelProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetMouseFlags(frame, 0, ~0u);
        CtlTextCreateParam create{nullptr};
        if (FrameId text = FrameCreate(frame, CTLTEXT_STYLE_SINGLE_LINE, NAME_CHILD_TEXT, CtlTextProc,
                                       reinterpret_cast<uintptr_t>(&create), nullptr)) {
            FrameSetTextStyle(text, 8);
            FrameSetMouseFlags(text, 0, ~0u);
        }
        break;
    }
    case FRAME_MSG_SIZE:
        if (FrameId text = FrameGetChild(frame, NAME_CHILD_TEXT); text && msg) {
            const auto* size = static_cast<const FrameMsgSize*>(msg);
            FrameSetRect(text, {0, 0}, {size->width, size->height});
        }
        break;
    case FRAME_MSG_MEASURE:
        if (AnswerMeasure(msg, [](const FrameMsgMeasure& m) {
                return FrameSize{m.width, std::min(NAME_HEIGHT, m.height)};
            }))
            return 0;
        break;
    case NAME_MSG_SET_AGENT:
        SetName(frame, UiMsgValue(msg) ? CharCliAgentGetName(UiMsgValue(msg)) : nullptr);
        return 0;
    case NAME_MSG_SET_PLAYER:
        SetName(frame, UiMsgValue(msg) ? CharCliPlayerGetName(UiMsgValue(msg)) : nullptr);
        return 0;
    case NAME_MSG_SET_SHOWN:
        if (FrameId text = FrameGetChild(frame, NAME_CHILD_TEXT))
            FrameShow(text, UiMsgValue(msg) != 0);
        return 0;
    case NAME_MSG_SET_COLOR:
        if (FrameId text = FrameGetChild(frame, NAME_CHILD_TEXT); text && msg)
            CtlTextSetColor(text, *static_cast<const uint32_t*>(msg));
        return 0;
    case NAME_MSG_SET_FLAGS:
    case NAME_MSG_VALUE_1:
    case NAME_MSG_VALUE_2:
        return 0;
    case FRAME_MSG_PAINT:
        // The line lies over the health bar: the default's solid
        // background would hide the bar behind the name.
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// The dot's agent is its user data; the value shown follows the views'
// announcements for that agent.
int32_t GmStatusDotProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(frame, 0, ~0u);
        FrameSubscribeMsg(frame, UI_MSG_AGENT_STATUS_DOT);
        break;
    case FRAME_MSG_DESTROY:
        s_dotValues.erase(frame);
        break;
    case FRAME_MSG_MEASURE:
        if (AnswerMeasure(msg, [](const FrameMsgMeasure&) { return FrameSize{DOT_SIDE, DOT_SIDE}; }))
            return 0;
        break;
    case FRAME_MSG_PAINT:
        return 0;
    case FRAME_MSG_PAINT_LAYERS: {
        const uint32_t value = GmStatusDotGetValue(frame);
        if (!value || !msg)
            return 0;
        const auto* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        const float side = std::min({paint->width, paint->height, DOT_SIDE}) - 4;
        if (side <= 0)
            return 0;
        const float x = (paint->width - side) / 2, y = (paint->height - side) / 2;
        const FrameRect rect{x, y + side, x + side, y};
        const uint32_t color = value < std::size(DOT_COLORS) ? DOT_COLORS[value] : 0xFFFFFFFF;
        FrameAddRectContent(frame, &rect, color, 0, nullptr);
        return 0;
    }
    case DOT_MSG_SET_AGENT: {
        const uint32_t agent = UiMsgValue(msg);
        if (agent != FrameGetUserData(frame)) {
            FrameSetUserData(frame, agent);
            SetDotValue(frame, 0);
        }
        return 0;
    }
    case UI_MSG_AGENT_STATUS_DOT:
        if (const auto* dot = static_cast<const UiMsgAgentStatusDot*>(msg);
            dot && dot->agentId && dot->agentId == FrameGetUserData(frame))
            SetDotValue(frame, dot->value);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t GmStatusDotGetValue(FrameId dot) {
    const auto it = s_dotValues.find(dot);
    return it == s_dotValues.end() ? 0 : it->second;
}
