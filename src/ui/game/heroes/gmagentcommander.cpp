// The hero command panel: the hero's portrait, effects, skill bar and
// bars, three behaviour buttons and the target button, inside a standard
// dialog whose title names the hero by its commander slot.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "ui/controls/uiclassart.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmview.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/uimsg.h"
#include "ui/uitip.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Runs the hero command panel and its buttons as frame procedures, with a small heap record behind
// each panel, mode button and target button. The panel creates and lays out the children, and when
// it is handed an agent it passes that agent on, so the buttons hold their own copy. No hero state
// is cached in the buttons: image, enabled state, tip and click look the hero up again by agent.
// Clicks go out through the function pointers of the hero world, and later state messages bring
// the refresh. An agent of 0 means that nobody has been assigned yet.
constexpr uint32_t TEXT_TITLE_HERO = 50497;
constexpr uint32_t TEXT_TITLE_AGENT = 44155;
// The behaviour tips lie in a row and are picked by adding the mode, so mode 2 reads 44156 + 2 =
// 44158. The order of the texts has to match the order of the AI modes.
constexpr uint32_t TEXT_MODE_FIRST = 44156;   // to 44158
constexpr uint32_t TEXT_TARGET_BUNDLE = 57912;
constexpr uint32_t TEXT_TARGET_NOT_IN_GAME = 56288;
constexpr uint32_t TEXT_TARGET_LOCKED = 56286;
constexpr uint32_t TEXT_TARGET_FOE = 56285;
constexpr uint32_t TEXT_TARGET_NONE = 56287;
constexpr uint32_t TEXT_NO_NAME = 704;

constexpr uint32_t NOTIFY_CLOSED = 6;
constexpr uint32_t NOTIFY_CREATED = 7;

constexpr uint32_t DOLL_MSG_AGENT = 84;
constexpr uint32_t DOLL_MSG_FRAMING = 88;
constexpr uint32_t DOLL_MSG_POSE = 90;
// Upper limit for the icons of the nearer effect row only; the farther row uses the full skill bar
// height.
constexpr float EFFECTS_ICON_MAX = 26;

// ModeImage yields the indexes 0 to 5 into this list, two for each behaviour.
UiClassArt s_modeArt{"sm_buttonImageList", 2, 7, 18, {32, 32}, {128, 64}, 265563, 6};
UiClassArt s_modeHighlight{"sm_highlightImageList", 21, 14, 0x100000, {32, 32}, {32, 32}, 152636, 1};
// TargetImage yields the indexes 0 to 3 into this list.
UiClassArt s_targetArt{"sm_buttonImageList", 2, 7, 18, {32, 32}, {128, 32}, 265564, 4};
UiClassArt s_targetHighlight{"sm_highlightImageList", 21, 14, 0x100000, {32, 32}, {32, 32}, 152636, 1};

// ---- The panel

struct Panel {
    FrameId frameId;
    // Stays 0 until HERO_PANEL_MSG_AGENT arrives; SetAgent compares against it to drop repeats.
    uint32_t agent;
};

// Gives an agent from the hero list the numbered title and other agents the plain one. An agent of
// 0, or a hero without a usable commander slot, leaves the existing title as it was.
void SetTitle(const Panel* panel) {
    if (!panel->agent)
        return;
    const char16_t* professions = GmHeroProfessionText(panel->agent, true);
    if (!professions)
        professions = u"";
    // Both texts are copied before the title's own encoding reuses buffers.
    const std::u16string professionText(professions);
    const std::u16string nameText = GmHeroCodedName(panel->agent, TEXT_NO_NAME);
    GmHeroState hero{};
    if (GmHeroFind(panel->agent, &hero)) {
        const GmHeroCommanderEntry* commander = GmHeroCommanderFind(hero.hero);
        if (!commander || commander->slot >= GM_CONTEXT_HERO_SLOTS) {
            // The server's hero came without a slot of ours: no number to show.
            LogMsg(LOG_SEVERITY_ERROR, "hero panel: hero %u has no commander slot", hero.hero);
            return;
        }
        // Slots count from 0 and the title counts from 1, so slot 0 is shown as 1.
        FrameSetTitle(panel->frameId, TextEncode(TEXT_TITLE_HERO, TEXT_PARAM_NUMBER_FIRST, commander->slot + 1,
                                                 TEXT_PARAM_SEGMENT_FIRST, professionText.c_str(),
                                                 TEXT_PARAM_SEGMENT_FIRST + 1, nameText.c_str(), 0));
        return;
    }
    FrameSetTitle(panel->frameId, TextEncode(TEXT_TITLE_AGENT, TEXT_PARAM_SEGMENT_FIRST, professionText.c_str(),
                                             TEXT_PARAM_SEGMENT_FIRST + 1, nameText.c_str(), 0));
}

// Looks the child up by code at the time of the call and does nothing if it is absent, so callers
// need not know which children were created. The word travels in the message pointer itself, and
// receivers cast it back instead of reading through it.
void SendWord(FrameId parent, int32_t code, uint32_t msgId, uintptr_t word) {
    if (FrameId child = FrameGetChild(parent, code))
        FrameSendMsg(child, msgId, UiMsgWord(word), nullptr);
}

// Stores the new agent first, because SetTitle reads it from the record, then tells the children
// and the rest of the UI. Handing over the same agent again returns early, so neither the children
// nor the opened broadcast see repeats.
void SetAgent(Panel* panel, uint32_t agent) {
    if (agent == panel->agent)
        return;
    panel->agent = agent;
    SetTitle(panel);
    const FrameId frame = panel->frameId;
    SendWord(frame, HERO_PANEL_CHILD_EFFECTS, HERO_PANEL_MSG_AGENT, agent);
    // The skill bar takes its agent under HERO_PANEL_MSG_MODE. The same id carries a behaviour
    // index for the mode buttons and a pointer to an icon size for the effect rows, so its meaning
    // depends on the receiver.
    SendWord(frame, HERO_PANEL_CHILD_SKILLBAR, HERO_PANEL_MSG_MODE, agent);
    // The mode buttons have to get the agent under HERO_PANEL_MSG_AGENT; under the MODE id they
    // would take it for their behaviour index and run into their range assertion.
    for (int32_t code : {HERO_PANEL_CHILD_BAR_UPPER, HERO_PANEL_CHILD_BAR_LOWER, HERO_PANEL_CHILD_EFFECTS2,
                         HERO_PANEL_CHILD_TARGET, HERO_PANEL_CHILD_MODE0, HERO_PANEL_CHILD_MODE0 + 1,
                         HERO_PANEL_CHILD_MODE0 + 2})
        SendWord(frame, code, HERO_PANEL_MSG_AGENT, agent);
    if (FrameId doll = FrameGetChild(frame, HERO_PANEL_CHILD_DOLL)) {
        FrameSendMsg(doll, DOLL_MSG_AGENT, UiMsgWord(agent), nullptr);
        uint32_t pose[2] = {3, 1};
        FrameSendMsg(doll, DOLL_MSG_POSE, pose, nullptr);
    }
    // Comes last, when the panel, its title and its children already hold the new agent.
    FrameBroadcastMsg(UI_MSG_AGENT_COMMANDER_OPENED, UiMsgWord(agent), nullptr);
}

// The children start without an agent, which SetAgent hands over later. Failed creations need no
// handling here, because layout and messages look the children up again by code.
void CreateChildren(FrameId frame) {
    // Mode n gets the child code HERO_PANEL_CHILD_MODE0 + n and is told n at once. Button 0
    // already starts as mode 0, so for it the message changes nothing.
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        if (FrameId button = FrameCreate(frame, 0x100, HERO_PANEL_CHILD_MODE0 + int32_t(mode),
                                         GmAgentCommanderAiModeProc, 0, nullptr))
            FrameSendMsg(button, HERO_PANEL_MSG_MODE, UiMsgWord(mode), nullptr);
    if (FrameId doll = FrameCreate(frame, 0x2000, HERO_PANEL_CHILD_DOLL, GmViewProcOrPlaceholder("GmAgentDollProc"),
                                   0, nullptr)) {
        uint32_t framing[3] = {0, 0, 14};
        FrameSendMsg(doll, DOLL_MSG_FRAMING, framing, nullptr);
    }
    FrameCreate(frame, 0x4100, HERO_PANEL_CHILD_EFFECTS, GmViewProcOrPlaceholder("GmEffectProc"), 0, nullptr);
    // In an outpost the bar is created with one more flag bit, 0x2000: 0x16100 against 0x14100.
    FrameCreate(frame, MissionCliGetMap() != MISSION_MAP_OUTPOST ? 0x14100 : 0x16100, HERO_PANEL_CHILD_SKILLBAR,
                GmViewProcOrPlaceholder("GmSkillBarProc"), 0, nullptr);
    // Both bars share one procedure and are told apart by their creation flags: 0x80100 is common,
    // with 0x10000 added for the upper bar and 0x20000 for the lower.
    FrameCreate(frame, 0x90100, HERO_PANEL_CHILD_BAR_UPPER, GmViewProcOrPlaceholder("GmAgentStatusProc"), 0, nullptr);
    FrameCreate(frame, 0xA0100, HERO_PANEL_CHILD_BAR_LOWER, GmViewProcOrPlaceholder("GmAgentStatusProc"), 0, nullptr);
    FrameCreate(frame, 0x100, HERO_PANEL_CHILD_TARGET, GmAgentCommanderTargetProc, 0, nullptr);
    FrameCreate(frame, 0x6100, HERO_PANEL_CHILD_EFFECTS2, GmViewProcOrPlaceholder("GmEffectProc"), 0, nullptr);
}

// Asks the margin placer for a fixed square. A negative side, which comes up when the panel is
// lower than its bottom strip, is raised to 0.
FrameMarginsParams Square(float side) {
    FrameMarginsParams params;
    params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
    params.width = params.height = std::max(0.0f, side);
    return params;
}

// The icon size has to be sent before measuring, since the row's height depends on it. It is
// passed as a pointer to a local float, so the receiver may read it only during the call.
float EffectsHeight(FrameId effects, float iconSize, float width) {
    FrameSendMsg(effects, HERO_PANEL_MSG_MODE, &iconSize, nullptr);
    FrameSize size{0, 0};
    FrameMeasure(&size, effects, {width, 0});
    return size.height;
}

// Carves the panel out of a shrinking rectangle whose y axis points up, so top is the larger
// value. The target button and skill bar form a bottom strip; the portrait, mode buttons and two
// bars share the area above it. The effect rows are placed beyond the panel's own height.
void Layout(FrameId frame, float width, float height) {
    const FrameRect full{0, 0, width, height};
    FrameRect rect = full;
    // Height of the bottom strip, the larger of target button and skill bar. With heights of 32
    // and 40 the area above starts at 40 plus the gap of 3.
    float reserved = 0;
    if (FrameId target = FrameGetChild(frame, HERO_PANEL_CHILD_TARGET)) {
        FrameMarginsParams params = Square(32);
        // Consuming the width moves the left edge of the rectangle past the button, so the skill
        // bar fills only what remains beside it.
        FramePlaceMargins(target, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &rect, &params);
        reserved = params.outHeight;
    }
    FrameMarginsInset(2, FRAME_MARGINS_LEFT, &rect);
    float skillBarHeight = 0;
    if (FrameId bar = FrameGetChild(frame, HERO_PANEL_CHILD_SKILLBAR)) {
        FrameMarginsParams params;
        FramePlaceMargins(bar, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH, &rect, &params);
        // The placer reports the resulting height in outHeight. It is kept beyond this block
        // because it also sets the icon size of the effect rows.
        skillBarHeight = params.outHeight;
        reserved = std::max(reserved, params.outHeight);
    }
    // Starts again from the whole panel, because the width taken by the target button counts only
    // within the bottom strip.
    rect = full;
    FrameMarginsInset(reserved, FRAME_MARGINS_BOTTOM, &rect);
    FrameMarginsInset(3, FRAME_MARGINS_BOTTOM, &rect);
    FrameMarginsInset(3, FRAME_MARGINS_LEFT, &rect);
    if (FrameId doll = FrameGetChild(frame, HERO_PANEL_CHILD_DOLL)) {
        FrameMarginsParams params = Square(rect.top - rect.bottom);
        FramePlaceMargins(doll, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &rect, &params);
    }
    FrameMarginsInset(2, FRAME_MARGINS_LEFT, &rect);
    FrameMarginsInset(2, FRAME_MARGINS_TOP, &rect);
    // Each button is taken off the right edge, so running from mode 2 down to mode 0 leaves them
    // in the order 0, 1, 2 from left to right.
    for (int32_t code = HERO_PANEL_CHILD_MODE0 + 2; code >= HERO_PANEL_CHILD_MODE0; --code)
        if (FrameId button = FrameGetChild(frame, code)) {
            // Four less than the height of the area, so that centring leaves 2 free above and
            // below.
            FrameMarginsParams params = Square(rect.top - rect.bottom - 4);
            FramePlaceMargins(button, FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X, &rect,
                              &params);
        }
    FrameMarginsInset(4, FRAME_MARGINS_LEFT, &rect);
    FrameMarginsInset(2, FRAME_MARGINS_RIGHT, &rect);
    // The space left is split into equal halves: a height of 30 gives each bar 15, the upper one
    // starting at bottom + 15. The clamps keep a very small panel from producing negative sizes.
    const float half = std::max(0.0f, rect.top - rect.bottom) / 2;
    const float barWidth = std::max(0.0f, rect.right - rect.left);
    if (FrameId lower = FrameGetChild(frame, HERO_PANEL_CHILD_BAR_LOWER))
        FrameSetRect(lower, {rect.left, rect.bottom}, {barWidth, half});
    if (FrameId upper = FrameGetChild(frame, HERO_PANEL_CHILD_BAR_UPPER))
        FrameSetRect(upper, {rect.left, rect.bottom + half}, {barWidth, half});
    // The effect rows sit above the panel, the upkeep row nearest.
    float top = height + 9;
    if (FrameId effects2 = FrameGetChild(frame, HERO_PANEL_CHILD_EFFECTS2)) {
        // Icons follow the skill bar up to 26: a bar 40 high gives 26 here and 40 in the outer
        // row, while a bar 20 high gives 20 in both.
        const float rowHeight = EffectsHeight(effects2, std::min(skillBarHeight, EFFECTS_ICON_MAX), width);
        FrameSetRect(effects2, {0, top}, {width, rowHeight});
        // Lifts the outer row above this one; without this row the outer one takes its place at
        // height + 9.
        top += rowHeight + 3;
    }
    if (FrameId effects = FrameGetChild(frame, HERO_PANEL_CHILD_EFFECTS)) {
        const float rowHeight = EffectsHeight(effects, skillBarHeight, width);
        FrameSetRect(effects, {0, top}, {width, rowHeight});
    }
}

// ---- The buttons

struct ModeButton {
    FrameId frameId;
    uint32_t agent;
    // Behaviour this button stands for; it picks both the tip and the image pair.
    uint32_t mode;
    // The button's own copy of the tip. HERO_BUTTON_MSG_TIP hands out a pointer into it, which
    // holds only until the tip changes or the button is destroyed.
    std::u16string tip;
};

struct TargetButton {
    FrameId frameId;
    uint32_t agent;
    std::u16string tip;
};

void Redraw(FrameId frame) { FrameInvalidateLayers(frame, 0x21); }

// Images come in pairs, inactive then active, so mode 1 gives 2 or 3. A hero that cannot be found
// counts as inactive.
uint32_t ModeImage(const ModeButton* button) {
    GmHeroState hero{};
    const bool active = GmHeroFind(button->agent, &hero) && hero.aiMode == button->mode;
    return 2 * button->mode + (active ? 1 : 0);
}

// True only on a game map, for a known hero, and when a click has something to do: a bundle to
// drop, a lock to release or a selected foe to lock. The cases have to stay in step with
// TargetClicked.
bool TargetEnabled(const TargetButton* button) {
    GmHeroState hero{};
    if (MissionCliGetMap() != MISSION_MAP_GAME || !GmHeroFind(button->agent, &hero))
        return false;
    if (GmHeroBundle(button->agent) || hero.lockedTarget)
        return true;
    return GmHeroIsFoe(AvSelectGetTarget());
}

// The order of the tests is the order of precedence: disabled 2, bundle 3, locked target 1,
// otherwise 0. Disabled is read from the frame, so UpdateTarget sets that state before it asks for
// a redraw.
uint32_t TargetImage(const TargetButton* button) {
    if (!FrameIsEnabled(button->frameId))
        return 2;
    if (GmHeroBundle(button->agent))
        return 3;
    GmHeroState hero{};
    return GmHeroFind(button->agent, &hero) && hero.lockedTarget ? 1 : 0;
}

// Picks the text by the first case that applies: bundle, outpost, locked target, selected foe,
// none. The result may lie in a shared encoding buffer, so the caller has to store it before
// encoding anything else. Without a hero there is no tip and nullptr is returned.
const char16_t* TargetTip(const TargetButton* button) {
    GmHeroState hero{};
    if (!button->agent || !GmHeroFind(button->agent, &hero))
        return nullptr;
    // Copied into a string because the calls below encode further texts before this one is used.
    const std::u16string name = GmHeroAgentName(button->agent);
    if (const uint32_t bundle = GmHeroBundle(button->agent)) {
        const char16_t* item = ItemCliGetName(bundle, 0, 1);
        const std::u16string itemName(item ? item : TextEncodeId(TEXT_NO_NAME));
        return TextEncode(TEXT_TARGET_BUNDLE, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), TEXT_PARAM_SEGMENT_FIRST + 1,
                          itemName.c_str(), 0);
    }
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
        return TextEncode(TEXT_TARGET_NOT_IN_GAME, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), 0);
    // Stays 0 when there is neither a lock nor a selected foe; the text then takes the hero's name
    // alone. A lock wins over the current selection.
    uint32_t other = 0;
    uint32_t text = TEXT_TARGET_NONE;
    if (hero.lockedTarget) {
        other = hero.lockedTarget;
        text = TEXT_TARGET_LOCKED;
    } else if (const uint32_t target = AvSelectGetTarget(); GmHeroIsFoe(target)) {
        other = target;
        text = TEXT_TARGET_FOE;
    }
    if (!other)
        return TextEncode(text, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), 0);
    const std::u16string otherName = GmHeroAgentName(other);
    return TextEncode(text, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), TEXT_PARAM_SEGMENT_FIRST + 1, otherName.c_str(),
                      0);
}

// Sets the enabled state first, since the redraw picks its image by it, and replaces the tip from
// the same hero state.
void UpdateTarget(TargetButton* button) {
    FrameEnable(button->frameId, TargetEnabled(button) ? 1 : 0);
    GmHeroSetTip(button->frameId, &button->tip, TargetTip(button));
    Redraw(button->frameId);
}

// Dropping a bundle takes precedence and ends the click, so a hero who carries one keeps its
// target lock untouched.
void TargetClicked(TargetButton* button) {
    const uint32_t agent = button->agent;
    const GmHeroWorld& world = GmHeroGetWorld();
    if (GmHeroBundle(agent)) {
        // The controlled character drops through a call of its own; for a hero the call needs the
        // agent.
        if (agent == CharCliAgentGetControlled()) {
            if (world.dropBundle)
                world.dropBundle();
        } else if (world.heroDropBundle) {
            world.heroDropBundle(agent);
        }
        return;
    }
    GmHeroState hero{};
    if (!GmHeroFind(agent, &hero))
        return;   // the hero left between the draw and the click
    // The click works as a toggle: an existing lock is released by sending 0, otherwise the
    // current selection is sent. Whether that selection is a foe was settled by TargetEnabled, as
    // clicks on a disabled button do not get here.
    const uint32_t target = hero.lockedTarget ? 0 : AvSelectGetTarget();
    if (world.heroSetTarget)
        world.heroSetTarget(agent, target);
}

bool IsFirstButton(const void* msg) {
    return static_cast<const FrameMsgMouse*>(msg)->button == FRAME_MOUSE_BUTTON_LEFT;
}

}  // namespace

// Within this procedure return 0 ends a message, while break hands it on to the base procedure.
// Create, destroy, close and size therefore still get their default handling.
int32_t GmAgentCommanderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The frame's parameter slot must exist and be empty, since the new record is stored there
        // and an older one would be lost.
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        *hdr->param = reinterpret_cast<uintptr_t>(new Panel{frame, 0});
        CreateChildren(frame);
        // Creating children runs their code; if this frame did not survive it, neither
        // subscriptions nor the parent may use its id.
        if (!FrameIsValid(frame))
            break;
        for (uint32_t id : {UI_MSG_AGENT_LEVEL_CHANGED, UI_MSG_AGENT_PROFESSIONS_CHANGED, UI_MSG_AGENT_NAME_CHANGED,
                            UI_MSG_AGENT_COMMANDER_IS_OPEN, UI_MSG_HERO_COMMANDER_RENUMBERED})
            FrameSubscribeMsg(frame, id);
        FrameNotifyParent(frame, NOTIFY_CREATED, 0, nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Panel>(hdr);
        break;
    case FRAME_MSG_CLOSE_QUERY: {
        const Panel* panel = GmHeroRecord<Panel>(hdr);
        // The agent is read and broadcast before the parent is told, because the parent may answer
        // by destroying the frame and its record.
        FrameBroadcastMsg(UI_MSG_AGENT_COMMANDER_CLOSED, UiMsgWord(panel->agent), nullptr);
        FrameNotifyParent(frame, NOTIFY_CLOSED, 0, nullptr);
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        Layout(frame, size->width, size->height);
        break;
    }
    case HERO_PANEL_MSG_AGENT:
        SetAgent(GmHeroRecord<Panel>(hdr), uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case UI_MSG_AGENT_LEVEL_CHANGED:
    case UI_MSG_AGENT_PROFESSIONS_CHANGED:
    case UI_MSG_AGENT_NAME_CHANGED: {
        // Every one of these records starts with the agent.
        const Panel* panel = GmHeroRecord<Panel>(hdr);
        if (msg && *static_cast<const uint32_t*>(msg) == panel->agent)
            SetTitle(panel);
        return 0;
    }
    // This message carries the agent in the pointer itself, unlike the records above, so it must
    // not be dereferenced.
    case UI_MSG_HERO_COMMANDER_RENUMBERED: {
        const Panel* panel = GmHeroRecord<Panel>(hdr);
        if (uint32_t(reinterpret_cast<uintptr_t>(msg)) == panel->agent)
            SetTitle(panel);
        return 0;
    }
    case UI_MSG_AGENT_COMMANDER_IS_OPEN: {
        const auto* query = static_cast<const UiMsgAgentCommanderIsOpen*>(msg);
        ASSERT_MSG(query && query->isOpen, "isOpen");
        // Only a match writes the flag and nothing is ever cleared here, so the asker has to
        // preset it to 0. That lets several open panels answer the same broadcast.
        if (query->agent == GmHeroRecord<Panel>(hdr)->agent)
            *query->isOpen = 1;
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmAgentCommanderAiModeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    // The image lists are shared statics, registered once for the class and not per button.
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_modeArt);
        UiClassArtRegister(&s_modeHighlight);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_modeArt);
        UiClassArtUnregister(&s_modeHighlight);
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        auto* button = new ModeButton{frame, 0, 0, {}};
        *hdr->param = reinterpret_cast<uintptr_t>(button);
        // Sets the tip for mode 0 now, because a later HERO_PANEL_MSG_MODE with 0 counts as
        // unchanged and would not set it.
        GmHeroSetTip(frame, &button->tip, TextEncodeId(TEXT_MODE_FIRST));
        FrameSubscribeMsg(frame, UI_MSG_HERO_AI_MODE_CHANGED);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<ModeButton>(hdr);
        break;
    case FRAME_MSG_PAINT_LAYERS:
        GmHeroDrawButton(frame, static_cast<const FrameMsgPaintLayers*>(msg), s_modeArt.list, s_modeHighlight.list,
                   ModeImage(GmHeroRecord<ModeButton>(hdr)));
        return 0;
    case HERO_BUTTON_MSG_IMAGE:
        *static_cast<uint32_t*>(out) = ModeImage(GmHeroRecord<ModeButton>(hdr));
        return 0;
    case HERO_BUTTON_MSG_TIP:
        *static_cast<const char16_t**>(out) = GmHeroRecord<ModeButton>(hdr)->tip.c_str();
        return 0;
    // Only sends the request. The picture follows when UI_MSG_HERO_AI_MODE_CHANGED reports the new
    // mode, so it shows the hero's actual state.
    case FRAME_MSG_MOUSE_DOWN: {
        const ModeButton* button = GmHeroRecord<ModeButton>(hdr);
        GmHeroState hero{};
        if (IsFirstButton(msg) && GmHeroFind(button->agent, &hero) && GmHeroGetWorld().heroSetAiMode)
            GmHeroGetWorld().heroSetAiMode(button->agent, button->mode);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        Redraw(frame);
        break;
    case HERO_PANEL_MSG_AGENT: {
        ModeButton* button = GmHeroRecord<ModeButton>(hdr);
        const auto agent = uint32_t(reinterpret_cast<uintptr_t>(msg));
        if (agent != button->agent) {
            button->agent = agent;
            Redraw(frame);
        }
        return 0;
    }
    case HERO_PANEL_MSG_MODE: {
        ModeButton* button = GmHeroRecord<ModeButton>(hdr);
        const auto mode = uint32_t(reinterpret_cast<uintptr_t>(msg));
        // The mode is added to the first tip id and doubled for the image, so a larger value would
        // reach past both sets.
        ASSERT_MSG(mode < CHAR_AI_MODES, "mode < CHAR_AI_MODES");
        if (mode != button->mode) {
            button->mode = mode;
            GmHeroSetTip(frame, &button->tip, TextEncodeId(TEXT_MODE_FIRST + mode));
            Redraw(frame);
        }
        return 0;
    }
    case UI_MSG_HERO_AI_MODE_CHANGED: {
        const auto* hero = static_cast<const CharCliHero*>(msg);
        // A button redraws whatever its own mode is, since the one losing the active look needs it
        // as much as the one gaining it.
        if (hero && hero->agent == GmHeroRecord<ModeButton>(hdr)->agent)
            Redraw(frame);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmAgentCommanderTargetProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_targetArt);
        UiClassArtRegister(&s_targetHighlight);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_targetArt);
        UiClassArtUnregister(&s_targetHighlight);
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        auto* button = new TargetButton{frame, 0, {}};
        *hdr->param = reinterpret_cast<uintptr_t>(button);
        // The agent is still 0 here, so TargetTip yields nullptr and the button starts without a
        // tip.
        UpdateTarget(button);
        for (uint32_t id : {UI_MSG_AGENT_VIEW_CREATED, UI_MSG_AGENT_SELECTION_CHANGED, UI_MSG_BUNDLE_PICKED_UP,
                            UI_MSG_BUNDLE_DROPPED, UI_MSG_HERO_TARGET_CHANGED})
            FrameSubscribeMsg(frame, id);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<TargetButton>(hdr);
        break;
    case FRAME_MSG_PAINT_LAYERS:
        GmHeroDrawButton(frame, static_cast<const FrameMsgPaintLayers*>(msg), s_targetArt.list, s_targetHighlight.list,
                   TargetImage(GmHeroRecord<TargetButton>(hdr)));
        return 0;
    case HERO_BUTTON_MSG_IMAGE:
        *static_cast<uint32_t*>(out) = TargetImage(GmHeroRecord<TargetButton>(hdr));
        return 0;
    case HERO_BUTTON_MSG_TIP:
        *static_cast<const char16_t**>(out) = GmHeroRecord<TargetButton>(hdr)->tip.c_str();
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        // TargetClicked does not check the enabled state itself, so this test is what keeps a
        // disabled button from sending a target.
        if (IsFirstButton(msg) && FrameIsEnabled(frame)) {
            TargetClicked(GmHeroRecord<TargetButton>(hdr));
            Redraw(frame);
        }
        return 0;
    case FRAME_MSG_MOUSE_HOVER:
        Redraw(frame);
        break;
    case HERO_PANEL_MSG_AGENT: {
        TargetButton* button = GmHeroRecord<TargetButton>(hdr);
        const auto agent = uint32_t(reinterpret_cast<uintptr_t>(msg));
        if (agent != button->agent) {
            button->agent = agent;
            UpdateTarget(button);
        }
        return 0;
    }
    // Here the pointer is the agent id of the new view. If it is the locked target, the tip is
    // rebuilt because it contains that agent's name; lock and enabled state have not changed.
    case UI_MSG_AGENT_VIEW_CREATED: {
        TargetButton* button = GmHeroRecord<TargetButton>(hdr);
        GmHeroState hero{};
        if (GmHeroFind(button->agent, &hero) && hero.lockedTarget &&
            hero.lockedTarget == uint32_t(reinterpret_cast<uintptr_t>(msg)))
            GmHeroSetTip(frame, &button->tip, TargetTip(button));
        return 0;
    }
    case UI_MSG_AGENT_SELECTION_CHANGED:
        UpdateTarget(GmHeroRecord<TargetButton>(hdr));
        return 0;
    case UI_MSG_BUNDLE_PICKED_UP:
    case UI_MSG_BUNDLE_DROPPED: {
        // Both records start with the agent.
        TargetButton* button = GmHeroRecord<TargetButton>(hdr);
        // The second test on the agent keeps a record with agent 0 from matching a button that has
        // no hero yet.
        if (msg && *static_cast<const uint32_t*>(msg) == button->agent && button->agent)
            UpdateTarget(button);
        return 0;
    }
    case UI_MSG_HERO_TARGET_CHANGED: {
        TargetButton* button = GmHeroRecord<TargetButton>(hdr);
        const auto* hero = static_cast<const CharCliHero*>(msg);
        if (hero && button->agent && hero->agent == button->agent)
            UpdateTarget(button);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Returns ~0u, which is no valid image index, when the frame does not answer the message.
uint32_t GmHeroButtonImage(FrameId button) {
    uint32_t image = ~0u;
    FrameSendMsg(button, HERO_BUTTON_MSG_IMAGE, nullptr, &image);
    return image;
}

// Returns nullptr when the frame does not answer. The text belongs to the button, so copy it if it
// has to outlive the next tip change.
const char16_t* GmHeroButtonTip(FrameId button) {
    const char16_t* tip = nullptr;
    FrameSendMsg(button, HERO_BUTTON_MSG_TIP, nullptr, &tip);
    return tip;
}
