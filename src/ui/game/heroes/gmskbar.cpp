// The skill bar: the eight skills an agent has ready, each slot showing its
// skill through the skill image and following the character client's bar
// notices. The heads-up bar is the player's; hero panels and the deck
// builder make one for a hero. A click uses the slot's skill on a game map
// (or, on the deck builder's buttons, opens the deck builder).
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/const/key.h"
#include "game/const/skill.h"
#include "game/mission/missioncli.h"
#include "ui/game/gmviewnotice.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/game/skills/gmskimage.h"
#include "ui/game/gmview.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Two frame procedures work as a pair, each keeping a heap record in its frame's param. The bar
// creates the slots, lays them out and hands on its agent and its mode; it takes no part in the
// skill notices. Each slot subscribes to those itself, drops the ones for another agent and turns
// the rest into messages to its image child. A slot caches the skill and copy read by Reload, so
// Reload has to run before Refresh whenever the agent or its bar has changed. Until an agent
// arrives the slots stay empty.
constexpr int32_t SLOT_CHILD_IMAGE = 2;
// The bar copies these bits of its own styles to the slots it creates, and a slot decides by them
// what a click does and whether it shows a key. A bar style outside the mask stays with the bar.
constexpr uint32_t SLOT_STYLES = SKILL_SLOT_STYLE_ALWAYS_TOOLTIP | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON |
                                 SKILL_SLOT_STYLE_PLAYER_BAR;
// The first key action of the player's bar slots (one per slot).
constexpr uint32_t KEY_ACTION_SLOT0 = 164;
// The edges run from 0 to 3. The count itself serves as the "not set yet" value of a new record,
// so the first real mode always differs from it and is sent.
constexpr uint32_t MODE_EDGES = 4;
constexpr uint32_t MODE_TYPES = 2;

struct Bar {
    FrameId frameId;
    // The agent last handed to the slots, 0 while there is none.
    uint32_t agent;
    // The mode last sent to the slots, compared by BarSetMode to leave out repeats.
    uint32_t modeEdge;
    uint32_t modeType;
};

struct Slot {
    FrameId frameId;
    uint32_t agent;
    // The slot's place on the agent's bar, below CHAR_SKILL_HOTKEYS and fixed from creation.
    uint32_t hotKey;
    uint32_t skill;
    // Read together with the skill. Notices that name a skill instead of a slot have to match both
    // values.
    uint32_t copy;
    uint32_t modeEdge;
    uint32_t modeType;
};

struct SlotMode {
    uint32_t edge, type;
};

// Without an image child the message is dropped. Callers pass addresses of locals, so a receiver
// has to copy what it wants to keep.
void SendImage(const Slot* slot, uint32_t msgId, const void* msg) {
    if (FrameId image = FrameGetChild(slot->frameId, SLOT_CHILD_IMAGE))
        FrameSendMsg(image, msgId, const_cast<void*>(msg), nullptr);
}
// The value travels in the message pointer itself, so the receiver casts the pointer back and must
// not follow it.
void SendImageWord(const Slot* slot, uint32_t msgId, uintptr_t word) { SendImage(slot, msgId, UiMsgWord(word)); }

bool GameMap() { return MissionCliGetMap() == MISSION_MAP_GAME; }

// The slots are found by their child codes, which equal their hotkey numbers; a missing one is
// passed over.
void SendSlots(FrameId bar, uint32_t msgId, const void* msg) {
    for (int32_t code = 0; code < int32_t(CHAR_SKILL_HOTKEYS); ++code)
        if (FrameId slot = FrameGetChild(bar, code))
            FrameSendMsg(slot, msgId, const_cast<void*>(msg), nullptr);
}

// Returns early on an unchanged mode, because FRAME_MSG_MOVED calls this for every move, and most
// positions along one edge give the same answer.
void BarSetMode(Bar* bar, uint32_t edge, uint32_t type) {
    if (edge == bar->modeEdge && type == bar->modeType)
        return;
    bar->modeEdge = edge;
    bar->modeType = type;
    const SlotMode mode{edge, type};
    SendSlots(bar->frameId, SKILL_SLOT_MSG_SET_MODE, &mode);
    FrameInvalidate(bar->frameId);
}

// ---- Slots

void Reload(Slot* slot) {
    // Cleared first, so that a slot that has lost its agent ends up empty and not with the skill
    // of the last one.
    slot->skill = slot->copy = 0;
    if (slot->agent)
        CharCliSkillGetHotkey(slot->agent, slot->hotKey, &slot->skill, &slot->copy);
}

// Adrenaline counts only on a game map and for a skill the tables know; everything else takes the
// null branch.
void RefreshAdrenaline(const Slot* slot) {
    const ConstSkillData* row = slot->skill ? GmHeroSkillRow(slot->skill) : nullptr;
    if (row && slot->agent && GameMap()) {
        // Only the low 16 bits of the table value are passed on: 0x10064 would go out as 0x64,
        // which is 100.
        const GmSkillImageRecharge adrenaline{CharCliSkillBarGetAdrenaline(slot->agent, slot->hotKey),
                                              row->adrenaline & 0xFFFF};
        SendImage(slot, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &adrenaline);
    } else {
        // Sent even without values, since the image would otherwise not hear that the earlier ones
        // no longer apply.
        SendImage(slot, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, nullptr);
    }
}

// Turns the client's milliseconds into the remaining and total seconds of the image's clock. Zero
// for both means there is nothing to wait for, and that is sent too, so a finished clock is
// cleared.
void RefreshRecharge(const Slot* slot) {
    GmSkillImageTimes times{0, 0};
    const uint32_t ms = slot->skill && slot->agent ? CharCliSkillBarGetRecharge(slot->agent, slot->hotKey) : 0;
    // The marker has to be tested before the conversion, or it would be shown as an ordinary
    // number of milliseconds.
    if (ms == CHAR_SKILL_RECHARGE_FOREVER) {
        times = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    } else if (ms) {
        times.remaining = float(ms) / 1000.0f;
        const ConstSkillData* row = GmHeroSkillRow(slot->skill);
        // A skill without a row gets the same value as a row without a usable recharge time; in
        // both cases the remaining time stands in for the total.
        const uint32_t total = row ? row->recharge : 0x7FFFFFFF;
        // The total is never less than what remains. With 2500 ms left of a 10 second recharge the
        // image gets 2.5 and 10; with 12000 ms left it gets 12 and 12.
        times.total = std::max(total == 0x7FFFFFFF ? times.remaining : float(total), times.remaining);
    }
    SendImage(slot, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &times);
}

// Sends the image its whole state from the cached skill and fresh queries to the client. It does
// not read the bar again; that is Reload's part.
void Refresh(Slot* slot) {
    const bool has = slot->skill != 0;
    SendImageWord(slot, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, slot->skill);
    RefreshAdrenaline(slot);
    // The client is asked about a slot only if there is both a skill and an agent; otherwise each
    // mark is switched off explicitly.
    const bool agent = has && slot->agent;
    SendImageWord(slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_A,
                  agent && CharCliSkillBarIsDisabled(slot->agent, slot->hotKey) ? 1 : 0);
    // Pending goes with the animation and active with mark D. The notice handler in
    // GmSkillSlotProc makes the same pairs, so change them together.
    SendImageWord(slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_ANIMATION,
                  agent && CharCliSkillBarIsPending(slot->agent, slot->hotKey) ? 1 : 0);
    SendImageWord(slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_D,
                  agent && CharCliSkillBarIsActive(slot->agent, slot->hotKey) ? 1 : 0);
    RefreshRecharge(slot);
    SendImageWord(slot, GM_CTL_SKILL_IMAGE_MSG_SET_WARN,
                  has && FrameTestStyles(slot->frameId, SKILL_SLOT_STYLE_PLAYER_BAR) && GameMap() ? 1 : 0);
}

// The player's own bar shows the key bound to each slot.
void RefreshKeyLabel(const Slot* slot) {
    uint32_t key = GM_SKILL_IMAGE_NO_KEY;
    // The style alone is not enough: a bar with the player's style can be given an agent that is
    // not the controlled one, and then no label is shown.
    if (FrameTestStyles(slot->frameId, SKILL_SLOT_STYLE_PLAYER_BAR) && slot->agent &&
        slot->agent == CharCliAgentGetControlled()) {
        std::vector<uint32_t> table(CONST_KEYS);
        FrameGetKeyRemap(CONST_KEYS, table.data());
        // The table is indexed by key and holds actions. Slot 2 looks for action 166, and the
        // index where it stands is the key. If several keys have the action, the lowest index
        // wins; if none has, the label stays empty.
        const auto it = std::find(table.begin(), table.end(), KEY_ACTION_SLOT0 + slot->hotKey);
        if (it != table.end())
            key = uint32_t(it - table.begin());
    }
    SendImageWord(slot, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, key);
}

// Marks a deck builder button whose agent is the one being edited. A deckAgent of 0 matches
// nothing, so a slot without an agent is not darkened.
void Darken(const Slot* slot, uint32_t deckAgent) {
    SendImageWord(slot, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                  FrameTestStyles(slot->frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && deckAgent &&
                          deckAgent == slot->agent
                      ? 1
                      : 0);
}

void SlotSetAgent(Slot* slot, uint32_t agent) {
    if (agent == slot->agent)
        return;
    // Stored before the calls below, since each of them reads the agent from the slot.
    slot->agent = agent;
    SendImageWord(slot, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, agent);
    Reload(slot);
    Refresh(slot);
    RefreshKeyLabel(slot);
    uint32_t deckAgent = 0;
    // Asks whoever has the deck builder open. With no answer the agent stays 0 and the image keeps
    // its colours.
    FrameBroadcastMsg(UI_MSG_DECK_BUILDER_GET_AGENT, nullptr, &deckAgent);
    Darken(slot, deckAgent);
}

void SlotCreate(FrameId frame, Slot* slot) {
    if (FrameId image = FrameCreate(frame, 0x2080, SLOT_CHILD_IMAGE, GmViewProcOrPlaceholder("GmCtlSkillImageProc"), 0,
                                    nullptr)) {
        // The image gives up its mouse flags, because presses and hovers are handled by the slot's
        // own procedure.
        FrameSetMouseFlags(image, 0, ~0u);
        FrameSetPriority(image, 0);
    }
    // The slot has no agent yet, so this puts the image into its empty state.
    Refresh(slot);
    RefreshKeyLabel(slot);
    FrameSubscribeMsg(frame, FRAME_MSG_KEYMAP_CHANGED);
    for (uint32_t id : {UI_MSG_SKILLBAR_CHANGED, UI_MSG_SKILLBAR_ADRENALINE, UI_MSG_SKILLBAR_SLOT_DISABLED,
                        UI_MSG_SKILLBAR_PENDING, UI_MSG_SKILLBAR_ACTIVE, UI_MSG_SKILLBAR_RECHARGE,
                        UI_MSG_DECK_BUILDER_AGENT_CHANGED})
        FrameSubscribeMsg(frame, id);
}

void SlotClick(Slot* slot) {
    // Tested first, so the button works on any map and also for an empty slot.
    if (FrameTestStyles(slot->frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)) {
        uint32_t agent = slot->agent;   // the game view reads a record
        FrameBroadcastMsg(UI_MSG_DECK_BUILDER_TOGGLE, &agent, nullptr);
        return;
    }
    if (!FrameTestStyles(slot->frameId, SKILL_SLOT_STYLE_PLAYER_BAR) || !slot->skill || !slot->agent || !GameMap())
        return;
    GmHeroState hero{};
    // A hero's order goes through the world's callbacks, and the branch returns even where a
    // callback is not set, so it cannot fall through to the player's hotkey.
    if (GmHeroFind(slot->agent, &hero)) {
        const GmHeroWorld& world = GmHeroGetWorld();
        // A click on a skill that is already active stops it instead of using it again.
        if (CharCliSkillBarIsActive(slot->agent, slot->hotKey)) {
            if (world.heroStopSkill)
                world.heroStopSkill(slot->agent, slot->hotKey);
        } else if (world.heroUseSkill) {
            world.heroUseSkill(slot->agent, slot->hotKey, AvSelectGetTarget());
        }
        return;
    }
    // An agent that is neither a hero nor the controlled one gets no order.
    if (slot->agent == CharCliAgentGetControlled())
        GmHeroUseHotkey(slot->agent, slot->hotKey);
}

// The records of the bar notices start with the agent.
uint32_t AgentOf(const void* msg) { return msg ? *static_cast<const uint32_t*>(msg) : 0; }

}  // namespace

// Picks the grid of eight square cells that best fits the room. Columns times rows is always 8,
// also in the fallback, so callers may divide by the columns.
GmSkillBarShape GmSkillBarLayout(float width, float height, bool singleRow) {
    // Written as negations so that a NaN is caught as well. The ratio below needs a height above
    // zero.
    if (!(height > 0) || !(width > 0))
        return {8, 1, 0};
    if (singleRow)
        return {8, 1, std::min(width / 8, height)};
    uint32_t columns = 1;
    float best = std::numeric_limits<float>::infinity();
    for (uint32_t n : {1u, 2u, 4u, 8u}) {
        // With n columns there are 8 / n rows, so the grid's own ratio is n * n / 8: 0.125, 0.5, 2
        // and 8. A room of 300 x 100 has ratio 3, which is nearest to 2 and gives four columns.
        const float error = std::fabs(width / height - float(n * n) / 8.0f);
        // A tie keeps the smaller count: ratio 5 is 3 away from both 2 and 8, and four columns
        // stay.
        if (error < best) {
            best = error;
            columns = n;
        }
    }
    const uint32_t rows = 8 / columns;
    // The tighter direction decides: 300 x 100 with four columns and two rows gives min(50, 75),
    // so 50.
    return {columns, rows, std::min(height / float(rows), width / float(columns))};
}

int32_t GmSkillBarProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The mode starts out of range so that the call below is not taken for a repeat.
        auto* bar = new Bar{frame, 0, MODE_EDGES, MODE_TYPES};
        *hdr->param = reinterpret_cast<uintptr_t>(bar);
        const uint32_t styles = FrameTestStyles(frame, SLOT_STYLES);
        for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
            FrameCreate(frame, styles, int32_t(i), GmSkillSlotProc, i, nullptr);
        // Has to follow the creation of the slots, because the mode reaches them as child frames.
        BarSetMode(bar, 0, MissionCliGetMap() == MISSION_MAP_OUTPOST ? 1 : 0);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Bar>(hdr);
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        const GmSkillBarShape shape = GmSkillBarLayout(measure->width, measure->height,
                                                       FrameTestStyles(frame, SKILL_BAR_STYLE_SINGLE_ROW) != 0);
        // Reports the room the cells really use: 420 x 50 gives eight cells of 50, so 400 x 50.
        if (measure->size)
            *measure->size = {float(shape.columns) * shape.icon, float(shape.rows) * shape.icon};
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        // In a bar of 200 x 100 the cells are 50 wide in four columns. Slot 5 is in column 1 of
        // the second row, so it lands at x 50 and y 100 - 2 * 50 = 0.
        const GmSkillBarShape shape =
            GmSkillBarLayout(size->width, size->height, FrameTestStyles(frame, SKILL_BAR_STYLE_SINGLE_ROW) != 0);
        // Rows fill left to right from the top (y grows upward).
        for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
            if (FrameId slot = FrameGetChild(frame, int32_t(i)))
                FrameSetRect(slot,
                             {float(i % shape.columns) * shape.icon,
                              size->height - float(i / shape.columns + 1) * shape.icon},
                             {shape.icon, shape.icon});
        break;
    }
    case FRAME_MSG_MOVED: {
        const auto* moved = static_cast<const FrameMsgMoved*>(msg);
        Bar* bar = GmHeroRecord<Bar>(hdr);
        uint32_t edge;
        // A bar higher than wide belongs to the left (1) or right (2) edge, any other to the
        // bottom (0) or top (3). The centres are compared: a bar 50 wide at x 700 in a parent 800
        // wide has its centre at 725, beyond 400, and gets 2.
        if (moved->width < moved->height)
            edge = moved->x + moved->width * 0.5f > moved->parentWidth * 0.5f ? 2 : 1;
        else
            edge = moved->y + moved->height * 0.5f > moved->parentHeight * 0.5f ? 3 : 0;
        BarSetMode(bar, edge, bar->modeType);
        break;
    }
    case SKILL_BAR_MSG_GET_ICON_DIMS: {
        if (!out)
            return 0;
        // Stays zero if the first slot is missing; all slots have the same size.
        FramePoint pos{};
        FrameSize size{};
        if (FrameId slot = FrameGetChild(frame, 0))
            FrameGetRects(slot, &pos, &size, nullptr, nullptr);
        *static_cast<FrameSize*>(out) = size;
        return 0;
    }
    case SKILL_BAR_MSG_SET_AGENT: {
        Bar* bar = GmHeroRecord<Bar>(hdr);
        const uint32_t agent = uint32_t(reinterpret_cast<uintptr_t>(msg));
        if (agent != bar->agent) {
            bar->agent = agent;
            // The message is passed on as it came, since it holds the agent itself and not an
            // address.
            SendSlots(frame, SKILL_SLOT_MSG_SET_AGENT, msg);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmSkillSlotProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
        // The remainder keeps a creator's number within the bar, so 9 would become 1 with eight
        // hotkeys. Without a parameter the slot is the first.
        const uint32_t hotKey = uint32_t(msg ? *static_cast<const uintptr_t*>(msg) : 0) % CHAR_SKILL_HOTKEYS;
        auto* slot = new Slot{frame, 0, hotKey, 0, 0, MODE_EDGES, MODE_TYPES};
        *hdr->param = reinterpret_cast<uintptr_t>(slot);
        SlotCreate(frame, slot);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Slot>(hdr);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(msg)->button == 0)
            SlotClick(GmHeroRecord<Slot>(hdr));
        // Every button ends here; only button 0 acts, and the base class does not see the press.
        return 0;
    case FRAME_MSG_MOUSE_HOVER: {
        const Slot* slot = GmHeroRecord<Slot>(hdr);
        const bool enter = reinterpret_cast<uintptr_t>(msg) != 0;
        // An empty slot gets no overlay, and leaving always removes it.
        SendImageWord(slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_C, enter && slot->skill ? 1 : 0);
        break;
    }
    case FRAME_MSG_KEYMAP_CHANGED:
        RefreshKeyLabel(GmHeroRecord<Slot>(hdr));
        break;
    case SKILL_SLOT_MSG_SET_AGENT:
        SlotSetAgent(GmHeroRecord<Slot>(hdr), uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case SKILL_SLOT_MSG_SET_MODE: {
        Slot* slot = GmHeroRecord<Slot>(hdr);
        // A missing message becomes an out-of-range mode, so the asserts below report it.
        const SlotMode mode = msg ? *static_cast<const SlotMode*>(msg) : SlotMode{MODE_EDGES, MODE_TYPES};
        ASSERT_MSG(mode.edge < MODE_EDGES, "msg.modeEdge < MODE_EDGES");
        ASSERT_MSG(mode.type < MODE_TYPES, "msg.modeType < MODE_TYPES");
        slot->modeEdge = mode.edge;
        slot->modeType = mode.type;
        return 0;
    }
    case UI_MSG_SKILLBAR_CHANGED: {
        Slot* slot = GmHeroRecord<Slot>(hdr);
        if (!slot->agent || AgentOf(msg) != slot->agent)
            return 0;
        // Kept from before Reload, since only a skill that is new to the slot is flashed; an
        // emptied or unchanged slot is not.
        const uint32_t before = slot->skill;
        Reload(slot);
        if (slot->skill && slot->skill != before && GameMap())
            SendImage(slot, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr);
        Refresh(slot);
        return 0;
    }
    case UI_MSG_SKILLBAR_ADRENALINE:
        if (const Slot* slot = GmHeroRecord<Slot>(hdr); slot->agent && AgentOf(msg) == slot->agent)
            RefreshAdrenaline(slot);
        return 0;
    case UI_MSG_SKILLBAR_SLOT_DISABLED: {
        const Slot* slot = GmHeroRecord<Slot>(hdr);
        const auto* record = static_cast<const CharCliSkillBarSlotMsg*>(msg);
        // This notice names the slot by its number, so it applies whatever skill the slot holds.
        if (record && slot->agent && record->agent == slot->agent && record->slot == slot->hotKey)
            SendImageWord(slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_A, record->flag ? 1 : 0);
        return 0;
    }
    case UI_MSG_SKILLBAR_PENDING:
    case UI_MSG_SKILLBAR_ACTIVE: {
        const Slot* slot = GmHeroRecord<Slot>(hdr);
        const auto* record = static_cast<const CharCliSkillBarSkillMsg*>(msg);
        // These notices name a skill and its copy, not a slot; the cached pair decides whether
        // this slot is meant.
        if (record && slot->agent && record->agent == slot->agent && record->skill == slot->skill &&
            record->copy == slot->copy)
            SendImageWord(slot,
                          hdr->msgId == UI_MSG_SKILLBAR_PENDING ? GM_CTL_SKILL_IMAGE_MSG_SHOW_ANIMATION
                                                                : GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_D,
                          record->flag ? 1 : 0);
        return 0;
    }
    case UI_MSG_SKILLBAR_RECHARGE: {
        const Slot* slot = GmHeroRecord<Slot>(hdr);
        const auto* record = static_cast<const CharCliSkillBarRechargeMsg*>(msg);
        if (record && slot->agent && record->agent == slot->agent && record->skill == slot->skill &&
            record->copy == slot->copy) {
            // The notice's values go out as they are, without the division by 1000 that
            // RefreshRecharge needs.
            const GmSkillImageTimes times{record->value, record->seconds};
            SendImage(slot, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &times);
        }
        return 0;
    }
    case UI_MSG_DECK_BUILDER_AGENT_CHANGED:
        Darken(GmHeroRecord<Slot>(hdr), uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
