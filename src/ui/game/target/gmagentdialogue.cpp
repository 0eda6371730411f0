// The agent dialogue window: waits in its queue until its text is decoded
// and the queue lets it show, shows for a time that grows with the text,
// echoes the line into the chat log, and fades out. The server's texts are
// checked before they are decoded, and no line stays longer than
// AGENT_DIALOGUE_MAX_SECONDS.
#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/array.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/gmview.h"
#include "ui/game/target/gmtarget.h"
#include "ui/game/target/gmtargetworld.h"
#include "ui/queue/uiframequeue.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

constexpr uint32_t TIMER_SHOW = 0;
constexpr float FADE_SECONDS = 1.0f;
// Limit for a line while another one waits. StartShowing cuts a longer time down to it, and Hurry
// applies it to a line already on screen.
constexpr float HURRY_SECONDS = 4.0f;
constexpr uint32_t SOUND_LINE = 175322;
constexpr uint32_t UI_SOUND_FLAGS = 0x2042;   // a 2-D interface sound
constexpr uint32_t CHAT_CHANNEL_DIALOGUE = 11;
constexpr float PORTRAIT_SIDE = 70;
constexpr float PORTRAIT_GAP = 4;
constexpr uint32_t EQUIP_SLOTS = 5;

// Messages of the portrait doll.
constexpr uint32_t DOLL_MSG_SET_APPEARANCE = 71;
constexpr uint32_t DOLL_MSG_SET_MODEL = 74;
constexpr uint32_t DOLL_MSG_SET_CAMERA = 77;
constexpr uint32_t DOLL_MSG_SET_OPACITY = 78;
constexpr uint32_t DOLL_MSG_SET_LIGHT = 82;
constexpr uint32_t DOLL_MSG_ADD_ITEM = 83;
struct DollCamera {
    uint32_t a, b, preset;
};
struct DollItem {
    uint32_t model;
    uint32_t second;
    uint32_t variant;
};
struct DollLight {
    uint32_t kind;
    uint32_t on;
};

// A 2-D sound of the interface by its archive file id.
void PlayUiSound(uint32_t fileId) {
    // The id is packed into two characters as digits of base 65280, each raised by 256, so neither
    // can be the terminating zero and the largest, 65279 + 256, still fits 16 bits. For 175322,
    // 175321 gives remainder 44761 and quotient 2, so the name is {45017, 258, 0}. The id must be
    // at least 1, because the subtraction is unsigned.
    const char16_t name[3] = {char16_t((fileId - 1) % 65280 + 256), char16_t((fileId - 1) / 65280 + 256), 0};
    SndPlay(name, UI_SOUND_FLAGS);
}

// How long a text stays: 1 s plus 0.075 s a character (the game view's
// rule), never past the bound. Counted here rather than through the game
// controls' entry points, which bring the camera and the map along.
float DisplaySeconds(const char16_t* text) {
    // The characters shown: the markup around literals is not read.
    uint32_t length = 0;
    // Only characters outside <...> count, so an unclosed '<' drops the rest of the text, while a
    // '>' without an opening one counts as a character. Counting stops at 1000. Forty plain
    // characters give 1 + 0.075 * 40 = 4 s.
    bool inTag = false;
    for (const char16_t* c = text; *c && length < 1000; ++c) {
        if (*c == u'<')
            inTag = true;
        else if (*c == u'>' && inTag)
            inTag = false;
        else if (!inTag)
            ++length;
    }
    return std::min(1.0f + 0.075f * float(length), AGENT_DIALOGUE_MAX_SECONDS);
}

// A coded text from the server, or null when it is none.
const char16_t* Checked(const char16_t* coded, const char* what) {
    // A null text is passed on silently; only a malformed one is logged. The result is the
    // caller's own pointer, so OnCreate copies it into a string member.
    if (!coded)
        return nullptr;
    if (!TextValidateCoded(coded)) {
        LogMsg(LOG_SEVERITY_WARNING, "Agent dialogue %s that is no coded text: not shown", what);
        return nullptr;
    }
    return coded;
}

// A window starts once two things have come together: its display time is known and the queue lets
// it show. Whichever comes last triggers StartShowing, either from Show or from OnChildNotify.
// After that the single timer, Hurry or Hide leads to FadeOut, which also destroys the window.
class CAgentDialogue : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override;
    void OnTimeStep(const FrameMsgTick* tick) override;
    void OnMouseDown(const FrameMsgMouse* mouse) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void OnTimer(const FrameMsgTimer* timer) override;

    void Show();
    void Hide(uint32_t* out);
    void Hurry();

    // Clock value in milliseconds, taken at the end of StartShowing; Hurry measures the time on
    // screen from it.
    uint32_t m_startTime = 0;
    // Set once and not cleared, so a repeated show message or a late decode cannot start the line
    // again.
    bool m_started = false;
    uint32_t m_agent = 0;
    // Zero means that the time is not known yet. Before the start it is the line's own time, after
    // it the length given to the timer, and after a Hurry that shortened it the time that was left
    // at that moment.
    float m_seconds = 0;

private:
    bool Mirrored() const { return FrameTestStyles(m_frameId, AGENT_DIALOGUE_STYLE_MIRRORED) != 0; }
    uint32_t AskParent(uint32_t notifyId);
    void StartShowing();
    void FadeOut();
    void RestartTimer(float seconds);
    void MakePortrait();

    // Both strings stay in coded form, because the chat echo passes them on coded. Empty means
    // absent or rejected and is handed on as null.
    std::u16string m_text;
    std::u16string m_speaker;
};

// Lets GmAgentDialogueGetSeconds find the object behind a frame id. The pointers are not owned: an
// entry is added in OnCreate and must go in OnDestroy, or a lookup would reach a dead object.
std::map<FrameId, CAgentDialogue*> s_windows;

// The parent writes its reply through the pointer during the call. The reply starts at 0, so a
// parent that does not answer counts as a no.
uint32_t CAgentDialogue::AskParent(uint32_t notifyId) {
    uint32_t answer = 0;
    FrameNotifyParent(m_frameId, notifyId, 0, &answer);
    return answer;
}

void CAgentDialogue::OnCreate(uintptr_t createParam) {
    ASSERT_MSG(createParam, "msg.createParam");
    s_windows[m_frameId] = this;
    const auto* create = reinterpret_cast<const GmAgentDialogueCreate*>(createParam);
    m_agent = create->agentId;
    // A server time of 0 stays 0 and leaves the choice to the decoded text; 3000 becomes 3 s, and
    // a whole day is cut to the bound.
    m_seconds = std::min(float(create->milliseconds) / 1000.0f, AGENT_DIALOGUE_MAX_SECONDS);
    if (const char16_t* speaker = Checked(create->codedSpeaker, "speaker"))
        m_speaker = speaker;
    if (const char16_t* text = Checked(create->codedText, "line"))
        m_text = text;
    CtlTextMlCreateParam name{m_speaker.empty() ? nullptr : m_speaker.c_str()};
    if (FrameId child = FrameCreate(m_frameId, 768, AGENT_DIALOGUE_CHILD_NAME, CtlTextMlProc,
                                    reinterpret_cast<uintptr_t>(&name), nullptr)) {
        FrameSetTextStyle(child, 8);
        FrameSetMouseFlags(child, 0, ~0u);
    }
    CtlTextMlCreateParam line{m_text.empty() ? nullptr : m_text.c_str()};
    if (FrameId child = FrameCreate(m_frameId, 768, AGENT_DIALOGUE_CHILD_TEXT, CtlTextMlProc,
                                    reinterpret_cast<uintptr_t>(&line), nullptr)) {
        FrameSetTextStyle(child, 7);
        FrameSetMouseFlags(child, 0, ~0u);
    }
    // Stops the setup if the window did not survive the creation of its children.
    if (!FrameIsValid(m_frameId))
        return;
    // The window exists while it waits its turn but stays invisible until StartShowing fades it
    // in.
    FrameSetOpacity(m_frameId, 0);
    // A double click dismisses the line.
    FrameSetMouseFlags(m_frameId, 17, ~0u);
    MakePortrait();
    // A line without words has nothing to wait for.
    if (m_text.empty() && m_seconds == 0)
        m_seconds = DisplaySeconds(u"");
}

void CAgentDialogue::OnDestroy() { s_windows.erase(m_frameId); }

// Called at creation and again at the start, so an agent whose model was not available at first
// gets a second chance. With a portrait already in place the call does nothing.
void CAgentDialogue::MakePortrait() {
    if (FrameGetChild(m_frameId, AGENT_DIALOGUE_CHILD_PORTRAIT))
        return;
    HGrModel model = nullptr;
    // The tick serves only to pass the opacity on to the doll, so without a portrait the window
    // gives it up.
    if (!m_agent || !GmTargetPortraitModel(m_agent, &model)) {
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
        return;
    }
    const uint32_t styles = GmTargetHasComposite(m_agent) ? 0x28000 : 0x8000;
    const FrameId doll = FrameCreate(m_frameId, styles, AGENT_DIALOGUE_CHILD_PORTRAIT,
                                     GmViewProcOrPlaceholder("GmDollProc"), 0, nullptr);
    if (doll) {
        FrameAddClass(doll, UiCtlBackgroundProc, 1);
        DollCamera camera{0, 0, 14};
        FrameSendMsg(doll, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        // An agent with an appearance is built from it: an empty model first, then the appearance,
        // then the equipment. Any other agent hands over its finished model.
        if (const uint32_t appearance = GmTargetAppearance(m_agent)) {
            FrameSendMsg(doll, DOLL_MSG_SET_MODEL, nullptr, nullptr);
            FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, UiMsgWord(appearance), nullptr);
            for (uint32_t slot = 0; slot < EQUIP_SLOTS; ++slot) {
                uint32_t item = 0;
                uint32_t variant = 0;
                GmTargetEquipment(m_agent, slot, &item, &variant);
                // The low 16 bits tell whether the slot is filled; the high 16 travel along as the
                // second value. An item of 0x00020005 is sent as model 5, second 2, and one of
                // 0x00020000 is skipped.
                if (!(item & 0xFFFF))
                    continue;
                DollItem record{item & 0xFFFF, item >> 16, variant};
                FrameSendMsg(doll, DOLL_MSG_ADD_ITEM, &record, nullptr);
            }
        } else {
            FrameSendMsg(doll, DOLL_MSG_SET_MODEL, model, nullptr);
        }
        DollLight light{3, 1};
        FrameSendMsg(doll, DOLL_MSG_SET_LIGHT, &light, nullptr);
        // The doll learns its opacity by message, so it needs the current value at once: 0 during
        // creation, which keeps it hidden along with the window. OnTimeStep repeats this during
        // the fades.
        float opacity = FrameGetOpacity(m_frameId);
        FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, &opacity, nullptr);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameInvalidateLayout(m_frameId);
    }
    // The model handle is released here for both branches, and also when the doll could not be
    // created.
    if (model)
        HandleClose(model);
}

void CAgentDialogue::OnTimeStep(const FrameMsgTick* /*tick*/) {
    if (FrameId doll = FrameGetChild(m_frameId, AGENT_DIALOGUE_CHILD_PORTRAIT)) {
        float opacity = FrameGetOpacity(m_frameId);
        FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, &opacity, nullptr);
    }
}

void CAgentDialogue::OnChildNotify(const FrameNotifyMsg* notify) {
    // A time already set, by the server or by an earlier decode, wins over the text's length. With
    // a server time the line therefore starts from Show alone.
    if (notify->childCode != AGENT_DIALOGUE_CHILD_TEXT || notify->notifyId != CTL_TEXTML_NOTIFY_DECODED ||
        m_seconds != 0 || m_started)
        return;
    TArray<char16_t> decoded;
    CtlTextMlGetText(notify->childId, &decoded);
    m_seconds = DisplaySeconds(decoded.Count() ? decoded.Ptr() : u"");
    // A show message that came before the text was decoded was ignored by Show, so an active
    // window has to start itself here.
    if (AskParent(UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE))
        StartShowing();
}

void CAgentDialogue::Show() {
    // Without a known time nothing happens yet; OnChildNotify asks the queue again once the text
    // is decoded.
    if (m_seconds != 0 && !m_started)
        StartShowing();
}

void CAgentDialogue::RestartTimer(float seconds) {
    // A running timer is killed first: the frame system sends one message
    // per arming.
    FrameKillTimer(m_frameId, TIMER_SHOW);
    FrameSetTimer(m_frameId, TIMER_SHOW, std::max(seconds, 0.0f));
}

void CAgentDialogue::StartShowing() {
    // Set before the calls below that send messages, so a show message arriving during them finds
    // the line already started.
    m_started = true;
    MakePortrait();
    FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    // With another line waiting, 50 characters (4.75 s) are cut to 4 s. Four characters (1.3 s)
    // are under the limit and get the extra second like an undisturbed line, 2.3 s. The second is
    // added after the bound has been applied.
    const uint32_t waiting = AskParent(UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED);
    if (waiting && m_seconds > HURRY_SECONDS)
        m_seconds = HURRY_SECONDS;
    else
        m_seconds += 1;
    RestartTimer(m_seconds);
    PlayUiSound(SOUND_LINE);
    // The message lends the strings of this window, so a receiver that wants to keep them needs
    // its own copy. The closing 1 sets noBubble.
    UiMsgAgentChatMessage chat{CHAT_CHANNEL_DIALOGUE, m_text.empty() ? nullptr : m_text.c_str(),
                               m_speaker.empty() ? nullptr : m_speaker.c_str(), m_agent, 1};
    // A receiver of the broadcast may destroy this window, and with it the object. The id is kept
    // in a local so that the check below reads no member, and the start time is written only if
    // the window is still there.
    const FrameId self = m_frameId;
    FrameBroadcastMsg(UI_MSG_AGENT_CHAT_MESSAGE, &chat, nullptr);
    if (FrameIsValid(self))
        m_startTime = TimeGetMs();
}

void CAgentDialogue::FadeOut() {
    // Without this the timer could still fire during the fade and report the line as done a second
    // time. The queue is not told here: OnTimer and Hurry do that themselves, and Hide does not.
    FrameKillTimer(m_frameId, TIMER_SHOW);
    FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
}

void CAgentDialogue::Hide(uint32_t* out) {
    if (out)
        *out = 0;
    FadeOut();
}

void CAgentDialogue::Hurry() {
    if (!AskParent(UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE))
        return;
    // After 5 s on screen the line goes at once. After 1 s of an 11 s line the timer is set anew
    // to 4 - 1 = 3 s. A line whose time is 4 s or less keeps its timer, which also makes an early
    // second Hurry harmless to the time left.
    const float elapsed = float(TimeGetMs() - m_startTime) / 1000.0f;
    if (elapsed >= HURRY_SECONDS) {
        FadeOut();
        FrameNotifyParent(m_frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, 0, nullptr);
    } else if (m_seconds > HURRY_SECONDS) {
        m_seconds = HURRY_SECONDS - elapsed;
        RestartTimer(m_seconds);
    }
}

void CAgentDialogue::OnTimer(const FrameMsgTimer* timer) {
    if (timer->code != TIMER_SHOW)
        return;
    // The fade begins before the queue hears that the line is done, so the window is already on
    // its way out when the queue reacts.
    FadeOut();
    FrameNotifyParent(m_frameId, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, 0, nullptr);
}

void CAgentDialogue::OnMouseDown(const FrameMsgMouse* mouse) {
    // Dismissal is immediate, without the fade.
    if (mouse && mouse->button == FRAME_MOUSE_BUTTON_LEFT && (mouse->doubleClick & 1) && mouse->underMouse)
        FrameDestroy(m_frameId);
}

// The portrait column and the text column, placed (occupied null) or
// measured.
void Arrange(FrameId frame, bool mirrored, FrameRect margins, FrameSize* portraitColumn, FrameSize* textColumn) {
    const uint32_t side = mirrored ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT;
    FrameMarginsParams square;
    // Fixes the portrait at 70 by 70 whatever size the doll would ask for.
    square.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
    square.width = PORTRAIT_SIDE;
    square.height = PORTRAIT_SIDE;
    const uint32_t portraitFlags = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_TOP | side;
    const float lineHeight = FrameGetTextStyleHeight(frame);
    const FrameId portrait = FrameGetChild(frame, AGENT_DIALOGUE_CHILD_PORTRAIT);
    const FrameId name = FrameGetChild(frame, AGENT_DIALOGUE_CHILD_NAME);
    const FrameId text = FrameGetChild(frame, AGENT_DIALOGUE_CHILD_TEXT);
    if (!portraitColumn) {
        if (portrait) {
            // The portrait goes first and uses up its width, so name and text share what is left:
            // in a window 300 wide, 300 - 70 - 4 = 226.
            FramePlaceMargins(portrait, portraitFlags, &margins, &square);
            FrameMarginsInset(PORTRAIT_GAP, side, &margins);
        }
        if (name)
            FramePlaceMargins(name, FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP, &margins,
                              nullptr);
        FrameMarginsInset(lineHeight, FRAME_MARGINS_BOTTOM, &margins);
        if (text)
            FramePlaceMargins(text, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP, &margins, nullptr);
        return;
    }
    // Measuring takes the same steps in the same order as placing; a change to one branch needs
    // its match in the other, or the measured size no longer fits the layout.
    if (portrait) {
        FramePlaceMarginsOccupied(portrait, portraitFlags, &margins, portraitColumn, &square);
        FrameMarginsInsetOccupied(PORTRAIT_GAP, side, &margins, portraitColumn);
    }
    // No fill flag here, unlike in the placing branch: the texts should report the width they
    // need, not the width on offer.
    const uint32_t measureFlags = FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
    if (name)
        FramePlaceMarginsOccupied(name, measureFlags, &margins, textColumn, nullptr);
    FrameMarginsInsetOccupied(lineHeight, FRAME_MARGINS_BOTTOM, &margins, textColumn);
    if (text)
        FramePlaceMarginsOccupied(text, measureFlags, &margins, textColumn, nullptr);
}

void CAgentDialogue::OnLayout(const FrameMsgSize* size) {
    Arrange(m_frameId, Mirrored(), {0, 0, size->width, size->height}, nullptr, nullptr);
}

void CAgentDialogue::OnMeasure(const FrameMsgMeasure* measure) {
    FrameSize portrait{0, 0};
    FrameSize text{0, 0};
    // The width is the one on offer, but the height runs from -10000 to 0, so a long text is
    // measured without being cut. The columns stand side by side: their widths add up, and the
    // taller one sets the height.
    Arrange(m_frameId, Mirrored(), {0, -10000, measure->width, 0}, &portrait, &text);
    *measure->size = {portrait.width + text.width, std::max(portrait.height, text.height)};
}

using Instance = UiCtlInstance<CAgentDialogue>;

}  // namespace

int32_t GmAgentDialogueProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        auto* init = static_cast<FrameClassInitMsg*>(msg);
        // The window builds on the tooltip control, which handles what the dialogue does not.
        init->baseProc = UiCtlTipProc;
        init->baseFlags = 1;
        return 0;
    }
    case AGENT_DIALOGUE_MSG_SHOW:
        Instance::Ptr(hdr)->Show();
        return 0;
    case AGENT_DIALOGUE_MSG_HIDE:
        // The queue passes its hide flag as the message; cleared, the
        // window stays visible while it fades.
        Instance::Ptr(hdr)->Hide(static_cast<uint32_t*>(msg));
        if (out)
            *static_cast<uint32_t*>(out) = 0;
        return 0;
    case AGENT_DIALOGUE_MSG_HURRY:
        Instance::Ptr(hdr)->Hurry();
        return 0;
    default:
        break;
    }
    // Everything but the class setup and the queue's three messages goes to the instance helper,
    // which ties the frame to its CAgentDialogue.
    return Instance::Proc(hdr, msg, out);
}

// Gives 0 both for a frame that is no live dialogue and for a line whose time is still unknown.
float GmAgentDialogueGetSeconds(FrameId window) {
    auto it = s_windows.find(window);
    return it == s_windows.end() ? 0.0f : it->second->m_seconds;
}
