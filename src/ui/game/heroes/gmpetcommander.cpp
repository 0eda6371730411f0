// The pet command panel: the pet's portrait, bar and effects and three
// behaviour buttons (attack, guard, avoid). The buttons ask the panel for
// the pet and its behaviour through notifications, so that the panel alone
// keeps what the server last said and the target the player locked.
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/comm/commcli.h"
#include "ui/controls/uiclassart.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewnotice.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/uimsg.h"
#include "ui/uitip.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t TEXT_TITLE = 63271;
constexpr uint32_t TEXT_NO_NAME = 704;
constexpr uint32_t TEXT_TARGET_LOCKED = 56286;
constexpr uint32_t TEXT_TARGET_FOE = 56285;
constexpr uint32_t TEXT_TARGET_NONE = 56287;
constexpr uint32_t TEXT_GUARD = 58775;
constexpr uint32_t TEXT_AVOID = 58776;

// What a button asks of its panel.
constexpr uint32_t NOTIFY_PET = 6;
constexpr uint32_t NOTIFY_MODE = 7;      // value 1: as drawn (attack while a target is locked)
constexpr uint32_t NOTIFY_TARGET = 8;
// The one request that changes the panel's record; the other three only read it.
constexpr uint32_t NOTIFY_SET_TARGET = 9;

constexpr uint32_t DOLL_MSG_AGENT = 84;
constexpr uint32_t DOLL_MSG_FRAMING = 88;
constexpr uint32_t DOLL_MSG_POSE = 90;
constexpr float EFFECTS_ICON = 26;
constexpr float BUTTON_SIZE = 32;

UiClassArt s_buttonArt{"sm_buttonImageList", 2, 7, 18, {32, 32}, {128, 64}, 283999, 6};
UiClassArt s_highlightArt{"sm_highlightImageList", 21, 14, 0x100000, {32, 32}, {32, 32}, 152636, 1};

// The panel's state, allocated on create, reached through the frame's parameter word and freed on
// destroy. The buttons hold no copy of it and ask for it by notification.
struct Panel {
    FrameId frameId;
    uint32_t pet;
    // The behaviour to go back to when an attack order ends. It is kept below CHAR_AI_MODES and is
    // not overwritten while a target is locked.
    uint32_t aiMode;
    // 0 means no lock. Both a click on a button and the client's target message write it.
    uint32_t lockedTarget;
};

// One behaviour button: mode 0 attacks, 1 guards, 2 avoids. The tip string owns the text that
// HERO_BUTTON_MSG_TIP hands out.
struct Button {
    FrameId frameId;
    uint32_t mode;
    std::u16string tip;
};

// Some messages carry an agent id in the pointer value itself. Such a pointer must be converted,
// not dereferenced.
uint32_t Word(const void* msg) { return uint32_t(reinterpret_cast<uintptr_t>(msg)); }

// ---- The panel

void SetTitle(const Panel* panel) {
    // The number starts at 0 and is filled in by whoever answers the broadcast. Without an answer
    // the title shows 0.
    UiMsgPetNumberQuery query{panel->pet, 0};
    FrameBroadcastMsg(UI_MSG_PET_NUMBER_QUERY, &query, nullptr);
    GmPetState pet{};
    // A pet that is gone or has no name gets the stock text. That text is coded, so it goes in as
    // a segment parameter, while a real name below goes in as a literal one.
    if (!GmPetFind(panel->pet, &pet) || !pet.name) {
        const std::u16string none(TextEncodeId(TEXT_NO_NAME));
        FrameSetTitle(panel->frameId, TextEncode(TEXT_TITLE, TEXT_PARAM_NUMBER_FIRST, query.number,
                                                 TEXT_PARAM_SEGMENT_FIRST, none.c_str(), 0));
        return;
    }
    // The server's name is shown as it stands, never read as coded text.
    const std::u16string name = CommCliLiteral(pet.name);
    FrameSetTitle(panel->frameId, TextEncode(TEXT_TITLE, TEXT_PARAM_NUMBER_FIRST, query.number,
                                             TEXT_PARAM_LITERAL_FIRST, name.c_str(), 0));
}

// A button works out its image while painting, so a change of mode or target shows only after a
// repaint. 0x21 is 0x1 plus 0x20, the two layers GmHeroDrawButton paints: the button picture and
// the mouse highlight.
void RedrawButtons(FrameId frame) {
    for (int32_t code = PET_PANEL_CHILD_MODE0; code < PET_PANEL_CHILD_MODE0 + int32_t(CHAR_AI_MODES); ++code)
        if (FrameId button = FrameGetChild(frame, code))
            FrameInvalidateLayers(button, 0x21);
}

// Makes the three kinds of children: behaviour buttons, portrait, and the bar with its effect
// rows. A child that could not be created is skipped, and Layout likewise tests for each one.
void CreateChildren(FrameId frame, uint32_t pet) {
    // The button's child code is its mode plus PET_PANEL_CHILD_MODE0. Layout and the notification
    // filter in GmPetCommanderProc count on these codes being consecutive.
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        FrameCreate(frame, 0x100, PET_PANEL_CHILD_MODE0 + int32_t(mode), GmPetModeButtonProc, mode, nullptr);
    if (FrameId doll =
            FrameCreate(frame, 0x2000, PET_PANEL_CHILD_DOLL, GmViewProcOrPlaceholder("GmAgentDollProc"), 0, nullptr)) {
        uint32_t framing[3] = {0, 0, 14};
        FrameSendMsg(doll, DOLL_MSG_FRAMING, framing, nullptr);
        FrameSendMsg(doll, DOLL_MSG_AGENT, UiMsgWord(pet), nullptr);
        uint32_t pose[2] = {3, 1};
        FrameSendMsg(doll, DOLL_MSG_POSE, pose, nullptr);
    }
    const FrameProc effects = GmViewProcOrPlaceholder("GmEffectProc");
    const struct {
        int32_t code;
        uint32_t styles;
        FrameProc proc;
    } rest[] = {{PET_PANEL_CHILD_EFFECTS, 0x4100, effects},
                {PET_PANEL_CHILD_BAR, 0xA0100, GmViewProcOrPlaceholder("GmAgentStatusProc")},
                {PET_PANEL_CHILD_EFFECTS2, 0x6100, effects}};
    for (const auto& child : rest)
        if (FrameId made = FrameCreate(frame, child.styles, child.code, child.proc, 0, nullptr)) {
            FrameSendMsg(made, HERO_PANEL_MSG_AGENT, UiMsgWord(pet), nullptr);
            // Picks out the effect rows by their procedure, which both share, and gives them their
            // icon size. For these children HERO_PANEL_MSG_MODE carries a pointer to a float,
            // whereas the panel sends it to the attack button with no data.
            if (child.proc == effects) {
                float icon = EFFECTS_ICON;
                FrameSendMsg(made, HERO_PANEL_MSG_MODE, &icon, nullptr);
            }
        }
}

// Places the children with y counted upwards from the bottom edge. At width 300 and height 80 the
// portrait takes x 3 to 83, and the buttons are 60 square at x 83, 143 and 203, from y 18 to 78.
// The clamps to 0 keep a very small panel from producing negative sizes.
void Layout(FrameId frame, float width, float height) {
    float left = 3;
    if (FrameId doll = FrameGetChild(frame, PET_PANEL_CHILD_DOLL))
        FrameSetRect(doll, {left, 0}, {height, height});
    left += height;
    const float inner = std::max(0.0f, height - 4);
    const float side = std::max(0.0f, height - 20);
    const float top = 2 + inner;   // the buttons hang from the top margin
    for (int32_t code = PET_PANEL_CHILD_MODE0; code < PET_PANEL_CHILD_MODE0 + int32_t(CHAR_AI_MODES); ++code)
        if (FrameId button = FrameGetChild(frame, code))
            FrameSetRect(button, {left + float(code - PET_PANEL_CHILD_MODE0) * side, top - side}, {side, side});
    // The status bar runs across below the buttons; the effect rows sit
    // above and below it.
    const float barWidth = std::max(0.0f, width - left);
    // From a height of 20 upwards this comes to 16 whatever the height: at 80 it is 78 - 60 - 2.
    // The three rows then share 14 units, about 4.67 each, and start at y 2, 6.67 and 11.33.
    const float barTop = top - side - 2;
    const float rowHeight = std::max(0.0f, (barTop - 2) / 3);
    if (FrameId effects = FrameGetChild(frame, PET_PANEL_CHILD_EFFECTS))
        FrameSetRect(effects, {left, barTop - rowHeight}, {barWidth, rowHeight});
    if (FrameId bar = FrameGetChild(frame, PET_PANEL_CHILD_BAR))
        FrameSetRect(bar, {left, barTop - 2 * rowHeight}, {barWidth, rowHeight});
    if (FrameId effects2 = FrameGetChild(frame, PET_PANEL_CHILD_EFFECTS2))
        FrameSetRect(effects2, {left, 2}, {barWidth, rowHeight});
}

// Answers the buttons' questions from the panel's record. Unknown requests answer 0.
uint32_t PanelNotice(Panel* panel, uint32_t notifyId, uintptr_t param) {
    switch (notifyId) {
    case NOTIFY_PET:
        return panel->pet;
    case NOTIFY_MODE:
        // With aiMode 1 and a target locked, param 1 answers 0, so the attack button is drawn as
        // active, while param 0 answers 1, the behaviour that a cancelled attack returns to.
        return panel->lockedTarget && param ? 0 : panel->aiMode;
    case NOTIFY_TARGET:
        return panel->lockedTarget;
    case NOTIFY_SET_TARGET:
        // The lock is stored before the client reports it, so the buttons change at the click.
        // Target 0 removes the lock.
        panel->lockedTarget = uint32_t(param);
        RedrawButtons(panel->frameId);
        return 0;
    default:
        return 0;
    }
}

// ---- The buttons

uint32_t Ask(FrameId button, uint32_t notifyId, uintptr_t param = 0) {
    // Starts at 0, so a question that nobody answers reads as no pet, no target or mode 0.
    uint32_t answer = 0;
    FrameNotifyParent(button, notifyId, param, &answer);
    return answer;
}

uint32_t ButtonImage(const Button* button) {
    // The pet is asked for first: without one the mode answer could still be 0, and the attack
    // button would be drawn as active.
    const bool active = Ask(button->frameId, NOTIFY_PET) && Ask(button->frameId, NOTIFY_MODE, 1) == button->mode;
    // Images lie in pairs, idle then active: the guard button, mode 1, uses 2 when idle and 3 when
    // active.
    return 2 * button->mode + (active ? 1 : 0);
}

// Refreshes the attack button from the client's record of the pet and the player's current
// selection. It runs when the panel opens, when the lock changes and when the selection changes.
void UpdateAttack(Button* button) {
    ASSERT_MSG(button->mode == 0, "m_aiMode == CHAR_AI_MODE_AGGRESSIVE");
    const uint32_t petAgent = Ask(button->frameId, NOTIFY_PET);
    GmPetState pet{};
    const bool exists = GmPetFind(petAgent, &pet);
    const uint32_t current = AvSelectGetTarget();
    // A locked target keeps the button enabled even with no foe selected, because a click is then
    // the way to cancel the order.
    FrameEnable(button->frameId, exists && (pet.lockedTarget || GmHeroIsFoe(current)) ? 1 : 0);
    const std::u16string name = GmHeroAgentName(petAgent);
    const char16_t* tip;
    // The lock comes before the selection: with one foe locked and another selected, the tip names
    // the locked one.
    if (exists && pet.lockedTarget) {
        const std::u16string target = GmHeroAgentName(pet.lockedTarget);
        tip = TextEncode(TEXT_TARGET_LOCKED, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), TEXT_PARAM_SEGMENT_FIRST + 1,
                         target.c_str(), 0);
    } else if (GmHeroIsFoe(current)) {
        const std::u16string target = GmHeroAgentName(current);
        tip = TextEncode(TEXT_TARGET_FOE, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), TEXT_PARAM_SEGMENT_FIRST + 1,
                         target.c_str(), 0);
    } else {
        tip = TextEncode(TEXT_TARGET_NONE, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), 0);
    }
    GmHeroSetTip(button->frameId, &button->tip, tip);
    FrameInvalidateLayers(button->frameId, 0x21);
}

// Turns a click into a target and a mode, tells the panel and then sends both to the client. Guard
// and avoid go out with target 0, so they also end an attack order.
void Clicked(const Button* button) {
    const uint32_t pet = Ask(button->frameId, NOTIFY_PET);
    if (!pet)
        return;
    uint32_t mode = button->mode;
    uint32_t target = 0;
    if (mode == 0) {
        target = AvSelectGetTarget();
        // With a foe locked, still selected and a remembered mode of 1, a click on attack sends
        // target 0 and mode 1. With a different target selected it sends that target and mode 0.
        if (!target || target == Ask(button->frameId, NOTIFY_TARGET)) {
            // Attacking what is already locked (or nothing) cancels the order.
            mode = Ask(button->frameId, NOTIFY_MODE, 0);
            ASSERT_MSG(mode != CHAR_AI_MODES, "petAiMode != CHAR_AI_MODES");
            target = 0;
        }
    }
    if (mode >= CHAR_AI_MODES)
        return;
    // The panel must know the new lock before the requests go out: while a target is locked it
    // ignores reported modes, and so the behaviour from before the attack survives.
    Ask(button->frameId, NOTIFY_SET_TARGET, target);
    const GmHeroWorld& world = GmHeroGetWorld();
    if (world.petSetTarget)
        world.petSetTarget(pet, target);
    if (world.petSetMode)
        world.petSetMode(pet, mode);
}

}  // namespace

// Runs the panel frame. Cases that break also go on to the base procedure at the end; cases that
// return 0 stop here.
int32_t GmPetCommanderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The frame's parameter word must still be empty, since it is about to take ownership of
        // the new record.
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        // The create data points to a word holding the pet's agent id; without data the pet is 0.
        const auto pet = uint32_t(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        auto* panel = new Panel{frame, pet, 0, 0};
        *hdr->param = reinterpret_cast<uintptr_t>(panel);
        // The record is stored before this call because children reach it through notifications.
        CreateChildren(frame, pet);
        // If the frame did not outlive the creation of its children, the record may be gone with
        // it, so nothing below may touch the panel.
        if (!FrameIsValid(frame))
            break;
        SetTitle(panel);
        GmPetState state{};
        // A mode outside the known range is replaced by 0, which keeps later answers to the
        // buttons within range.
        if (GmPetFind(pet, &state))
            panel->aiMode = state.aiMode < CHAR_AI_MODES ? state.aiMode : 0;
        // The attack button sets no tip on its own creation. It gets its first state here, once
        // the panel can answer its questions.
        if (FrameId attack = FrameGetChild(frame, PET_PANEL_CHILD_MODE0))
            FrameSendMsg(attack, HERO_PANEL_MSG_MODE, nullptr, nullptr);
        for (uint32_t id : {UI_MSG_PET_REMOVED, UI_MSG_PET_AI_MODE_CHANGED, UI_MSG_PET_TARGET_CHANGED,
                            UI_MSG_PET_RENAMED, UI_MSG_PET_PANEL_QUERY, UI_MSG_AGENT_SELECTION_CHANGED})
            FrameSubscribeMsg(frame, id);
        FrameBroadcastMsg(UI_MSG_PET_PANEL_OPENED, UiMsgWord(pet), nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Panel>(hdr);
        break;
    case FRAME_MSG_CLOSE_QUERY:
        // Sent while the record still exists, since the pet's id is read from it.
        FrameBroadcastMsg(UI_MSG_PET_PANEL_CLOSED, UiMsgWord(GmHeroRecord<Panel>(hdr)->pet), nullptr);
        break;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        Layout(frame, size->width, size->height);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        // Only the codes of the three behaviour buttons are answered here; notifications from
        // other children go to the base procedure.
        if (notify->childCode < PET_PANEL_CHILD_MODE0 || notify->childCode >= PET_PANEL_CHILD_MODE0 + 3)
            break;
        const uint32_t answer = PanelNotice(GmHeroRecord<Panel>(hdr), notify->notifyId, notify->param);
        if (notify->out)
            *static_cast<uint32_t*>(notify->out) = answer;
        return 0;
    }
    // Sent to the panel, this message asks which pet it shows. The same message sets the agent on
    // the portrait's sibling rows and counts as a click on a behaviour button.
    case HERO_PANEL_MSG_AGENT:
        if (out)
            *static_cast<uint32_t*>(out) = GmHeroRecord<Panel>(hdr)->pet;
        return 0;
    case UI_MSG_PET_REMOVED:
        // Destroying the frame also frees the panel record, so the case returns without using it
        // again.
        if (Word(msg) == GmHeroRecord<Panel>(hdr)->pet)
            FrameDestroy(frame);
        return 0;
    case UI_MSG_PET_RENAMED:
        if (Word(msg) == GmHeroRecord<Panel>(hdr)->pet)
            SetTitle(GmHeroRecord<Panel>(hdr));
        return 0;
    case UI_MSG_PET_AI_MODE_CHANGED: {
        const auto* change = static_cast<const CharCliAgentValueMsg*>(msg);
        Panel* panel = GmHeroRecord<Panel>(hdr);
        if (!change || change->id != panel->pet)
            return 0;
        // During an attack order the reported mode belongs to that order. Storing it would lose
        // the behaviour to return to: with guard remembered and a target locked, a report of 0
        // leaves the 1 in place.
        if (!panel->lockedTarget && change->value < CHAR_AI_MODES)
            panel->aiMode = change->value;
        RedrawButtons(frame);
        return 0;
    }
    case UI_MSG_PET_TARGET_CHANGED: {
        const auto* change = static_cast<const CharCliAgentValueMsg*>(msg);
        Panel* panel = GmHeroRecord<Panel>(hdr);
        if (!change || change->id != panel->pet)
            return 0;
        panel->lockedTarget = change->value;
        RedrawButtons(frame);
        // The lock affects the attack button's availability and tip, which a repaint alone would
        // not refresh.
        if (FrameId attack = FrameGetChild(frame, PET_PANEL_CHILD_MODE0))
            FrameSendMsg(attack, HERO_PANEL_MSG_MODE, nullptr, nullptr);
        return 0;
    }
    case UI_MSG_PET_PANEL_QUERY: {
        auto* query = static_cast<UiMsgPetPanelQuery*>(msg);
        // Only the panel that shows the asked pet sets the flag; otherwise the query is left as it
        // came.
        if (query && query->pet == GmHeroRecord<Panel>(hdr)->pet)
            query->shown = 1;
        return 0;
    }
    case UI_MSG_AGENT_SELECTION_CHANGED:
        // Whether attack is available, and whom its tip names, depends on the selected target.
        if (FrameId attack = FrameGetChild(frame, PET_PANEL_CHILD_MODE0))
            FrameSendMsg(attack, HERO_PANEL_MSG_MODE, nullptr, nullptr);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Runs one behaviour button. The button holds just its mode and tip; pet, active mode and lock
// come from the parent panel at the time of use.
int32_t GmPetModeButtonProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // The two image lists belong to the class and are shared by its buttons, so they are set
        // up and released with the class and not with each button.
        UiClassArtRegister(&s_buttonArt);
        UiClassArtRegister(&s_highlightArt);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_buttonArt);
        UiClassArtUnregister(&s_highlightArt);
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        const auto mode = uint32_t(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        // The mode indexes the button images, so a value outside the range must not get into the
        // record.
        ASSERT_MSG(mode < CHAR_AI_MODES, "m_aiMode < CHAR_AI_MODES");
        auto* button = new Button{frame, mode, {}};
        *hdr->param = reinterpret_cast<uintptr_t>(button);
        // Guard and avoid have fixed tips. The attack tip depends on the targets and is set by
        // UpdateAttack instead.
        if (mode == 1)
            GmHeroSetTip(frame, &button->tip, TextEncodeId(TEXT_GUARD));
        else if (mode == 2)
            GmHeroSetTip(frame, &button->tip, TextEncodeId(TEXT_AVOID));
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Button>(hdr);
        break;
    case FRAME_MSG_PAINT_LAYERS: {
        GmHeroDrawButton(frame, static_cast<const FrameMsgPaintLayers*>(msg), s_buttonArt.list, s_highlightArt.list,
                         ButtonImage(GmHeroRecord<Button>(hdr)));
        return 0;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->size = {BUTTON_SIZE, BUTTON_SIZE};
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        // A press on a disabled button, or with another mouse button, is consumed without effect.
        if (static_cast<const FrameMsgMouse*>(msg)->button == FRAME_MOUSE_BUTTON_LEFT && FrameIsEnabled(frame))
            Clicked(GmHeroRecord<Button>(hdr));
        return 0;
    case FRAME_MSG_MOUSE_HOVER:
        // The highlight is painted only while the mouse is over the button, so entering and
        // leaving both need a repaint.
        FrameInvalidateLayers(frame, 0x21);
        break;
    case HERO_PANEL_MSG_AGENT:
        // A click by message.
        Clicked(GmHeroRecord<Button>(hdr));
        return 0;
    case HERO_PANEL_MSG_MODE:
        // The attack button's availability and tooltip are read again.
        if (GmHeroRecord<Button>(hdr)->mode == 0)
            UpdateAttack(GmHeroRecord<Button>(hdr));
        return 0;
    case HERO_BUTTON_MSG_IMAGE:
        *static_cast<uint32_t*>(out) = ButtonImage(GmHeroRecord<Button>(hdr));
        return 0;
    // The pointer leads into the button's own string: it holds until the tip is next set or the
    // button is destroyed, so a caller that keeps the text must copy it.
    case HERO_BUTTON_MSG_TIP:
        *static_cast<const char16_t**>(out) = GmHeroRecord<Button>(hdr)->tip.c_str();
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
