// Core actions: the target's class decides what it offers (a gadget is
// used, an item picked up, a foe attacked when the player can fight, a
// friendly character talked to) and the character client carries the
// chosen action out.
#include "ui/game/gmcoreaction.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/char/charaction.h"
#include "game/char/charcli.h"
#include "game/mission/missioncli.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/uimsg.h"

#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t CHAR_FLAG_DEAD = 0x10;
constexpr uint32_t CALL_KEY = 148;
// The kind goes out with the target's id. A plain call picks between 0 and 10 by whether the
// target is a dead character, and 3 goes with a move.
constexpr uint32_t CALL_KIND_DEAD = 0;
constexpr uint32_t CALL_KIND_OTHER = 10;
constexpr uint32_t CALL_KIND_MOVE = 3;
// Order of the world actions after the default: attack, pick up, use, move, interact, trade. Each
// of the six must stand here once, or it would be listed only when it is the default.
constexpr uint32_t DISPLAY_ORDER[] = {0, 3, 5, 1, 2, 4};
constexpr uint32_t TEXT_ATTACK = 38887;
constexpr uint32_t TEXT_CALL = 38888;
constexpr uint32_t TEXT_NOTHING = 38889;
constexpr uint32_t TEXT_FOLLOW = 38890;
constexpr uint32_t TEXT_GO_TO = 38891;
constexpr uint32_t TEXT_INTERACT = 38892;
constexpr uint32_t TEXT_PICK_UP = 38893;
constexpr uint32_t TEXT_TRADE = 38894;
constexpr uint32_t TEXT_USE = 38895;
// The weapon's flags word: bit 25 marks an item that can attack.
constexpr uint32_t ALLEGIANCE_FOE = 3;
constexpr uint32_t ALLEGIANCE_NPC = 6;

bool DefaultWeaponReady() {
    // Without a controlled agent the test stops at once, so weapon and bundle are not asked for
    // agent 0.
    const uint32_t controlled = CharCliAgentGetControlled();
    return controlled && CharCliAgentGetWeapon(controlled) && !CharCliAgentGetBundle(controlled);
}
bool DefaultOffersInteraction(uint32_t) { return false; }

const GmCoreActionQueries s_defaultQueries{DefaultWeaponReady, DefaultOffersInteraction};
// Holds a copy of the installed struct, so the caller's struct may go away, but the functions it
// points to must stay callable.
GmCoreActionQueries s_queries = s_defaultQueries;

bool IsDeadCharacter(uint32_t agent) {
    // The type is tested first, so that the character flags are read from characters alone.
    return AvGetType(agent) == AV_TYPE_CHARACTER && (AvCharGetFlags(agent) & CHAR_FLAG_DEAD);
}
bool OnGameMap() { return MissionCliGetMap() == MISSION_MAP_GAME; }
uint32_t Bit(uint32_t action) { return 1u << action; }

// The world actions the target's class offers (bits) and its default.
uint32_t ClassActions(uint32_t target, uint32_t* defaultAction) {
    const uint32_t type = AvGetType(target);
    if (type == GM_VIEW_TYPE_GADGET) {
        *defaultAction = GM_WORLD_ACTION_USE;
        return Bit(GM_WORLD_ACTION_MOVE) | Bit(GM_WORLD_ACTION_USE);
    }
    if (type == GM_VIEW_TYPE_ITEM) {
        *defaultAction = GM_WORLD_ACTION_PICK_UP;
        return Bit(GM_WORLD_ACTION_MOVE) | Bit(GM_WORLD_ACTION_PICK_UP);
    }
    // Any other view can still be walked to from the menu, but it has no default, so
    // GmCoreActionOf reports none for it.
    if (type != AV_TYPE_CHARACTER) {
        *defaultAction = GM_WORLD_ACTIONS;
        return Bit(GM_WORLD_ACTION_MOVE);
    }
    // Allegiances 1 to 6 are known. Outside that range the character has no default, though moving
    // to it stays on offer.
    const uint32_t allegiance = AvCharGetAllegiance(target);
    uint32_t actions = Bit(GM_WORLD_ACTION_MOVE);
    // Death is tested before allegiance: a dead foe offers no attack and a dead NPC no
    // interaction, both just the move.
    if (AvCharGetFlags(target) & CHAR_FLAG_DEAD) {
        *defaultAction = GM_WORLD_ACTION_MOVE;
    } else if (allegiance < 1 || allegiance > ALLEGIANCE_NPC) {
        *defaultAction = GM_WORLD_ACTIONS;
    } else if (allegiance == 2 || allegiance == ALLEGIANCE_FOE) {
        // An installed set may leave a query null, which counts as no. A foe then falls back to
        // the move as its default.
        const bool armed = s_queries.weaponReady && s_queries.weaponReady();
        if (armed)
            actions |= Bit(GM_WORLD_ACTION_ATTACK);
        *defaultAction = armed ? GM_WORLD_ACTION_ATTACK : GM_WORLD_ACTION_MOVE;
    } else if (allegiance == ALLEGIANCE_NPC) {
        actions |= Bit(GM_WORLD_ACTION_INTERACT);
        *defaultAction = GM_WORLD_ACTION_INTERACT;
    } else if (!OnGameMap() && s_queries.offersInteraction && s_queries.offersInteraction(target)) {
        // Reached by allegiances 1, 4 and 5 away from a game map, when the query says yes. On a
        // game map the same character defaults to the move.
        actions |= Bit(GM_WORLD_ACTION_INTERACT);
        *defaultAction = GM_WORLD_ACTION_INTERACT;
    } else {
        *defaultAction = GM_WORLD_ACTION_MOVE;
    }
    // Added independently of the branches above, so a dead player can still be traded with:
    // allegiance 1 with a player id and the dead flag gives move and trade. Allegiance 2 keeps
    // trade too, while 3 loses it.
    if (AvCharGetPlayerId(target) && allegiance != ALLEGIANCE_FOE)
        actions |= Bit(GM_WORLD_ACTION_TRADE);
    return actions;
}

// The menu's record: one of agent, name and the two values at a time.
struct Menu {
    // Kept here because Fill gets just the record and has to find the drop menu from it.
    FrameId frameId;
    uint32_t agent;
    // Room for 19 units and the terminator, longer names are cut.
    char16_t name[GM_CORE_ACTION_NAME_CHARS];
    uint32_t valueA;
    uint32_t valueB;
};

Menu* MenuOf(const FrameMsgHdr* hdr) {
    // The record exists from the create message to the destroy message, and a message that needs
    // it outside that span stops here.
    ASSERT_MSG(hdr->param && *hdr->param, "ptr");
    return reinterpret_cast<Menu*>(*hdr->param);
}

void Refill(FrameId frame) {
    if (FrameId list = FrameGetChild(frame, 0))
        FrameSendMsg(list, UI_CTL_DROP_MENU_MSG_REFILL, nullptr, nullptr);
}

void SetTarget(Menu* menu, uint32_t agent, const char16_t* name, uint32_t a, uint32_t b) {
    menu->agent = agent;
    // The whole buffer is zeroed, not just the first unit, because the name message compares all
    // of it with memcmp. A tail left from a longer name would make equal names look different. The
    // copy below stops at 19 units, so the last one stays zero as the terminator.
    std::memset(menu->name, 0, sizeof menu->name);
    if (name)
        for (uint32_t i = 0; name[i] && i + 1 < GM_CORE_ACTION_NAME_CHARS; ++i)
            menu->name[i] = name[i];
    menu->valueA = a;
    menu->valueB = b;
}

void Fill(const Menu* menu) {
    const FrameId list = FrameGetChild(menu->frameId, 0);
    // At most seven codes are written, the six world actions and the call, so the buffer has room
    // to spare.
    uint32_t codes[GM_CORE_ACTIONS];
    // A menu set to a name or a value has agent 0, which gets an empty list and so ends at the
    // single entry below.
    const uint32_t count = GmCoreActionBuildList(menu->agent, codes);
    for (uint32_t k = 0; k < count; ++k) {
        UiCtlDropMenuEntryCreate entry{nullptr, nullptr, 0, TextEncodeId(GmCoreActionText(codes[k], menu->agent))};
        UiCtlDropMenuAddEntry(list, codes[k], entry);
    }
    if (!count) {
        UiCtlDropMenuEntryCreate entry{nullptr, nullptr, 0, TextEncodeId(TEXT_NOTHING)};
        // This entry's code is 31, which equals GM_CORE_ACTIONS, so Chosen would assert if it were
        // ever handed on as a choice.
        UiCtlDropMenuAddEntry(list, GM_CORE_ACTION_NONE_ENTRY, entry, false);
    }
}

// The menu's button: solid faces, glyphs and highlight.
constexpr uint32_t PAINT_COLORS[] = {0xFF404040, 0xFF808080, 0x80FFFFFF, 0x808080FF, 0x8080FF80};
constexpr uint32_t PAINT_MATERIAL_FLAGS = 0x3E0;

int32_t ButtonSkinProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const auto* paint = static_cast<const FramePaintMsg*>(msg);
    // Layers 1 to 5 take the colours in order, so first = 2 uses entry 1, 0xFF808080. Any other
    // layer goes to the base procedure.
    if (hdr->msgId == FRAME_MSG_PAINT && paint && paint->first >= 1 && paint->first <= std::size(PAINT_COLORS)) {
        const uint32_t argb = PAINT_COLORS[paint->first - 1];
        const HGrMaterial material = GrMaterialCreateSolid(&argb, PAINT_MATERIAL_FLAGS, 0);
        FrameSetContentMaterial(hdr->frameId, &paint->rect, material, {1, 1}, {0, 0}, paint->layer, nullptr);
        // A material is made for each such paint message, so its handle is closed here, or every
        // repaint would leave one behind.
        HandleClose(material);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void Chosen(const Menu* menu, uint32_t code) {
    // Two kinds of code are handled: 3 for the call and 24 to 29 for the world actions. Anything
    // else asserts.
    ASSERT_MSG(code < GM_CORE_ACTIONS, "action < CORE_ACTIONS");
    if (code == GM_CORE_ACTION_CALL_TARGET) {
        // The menu's target may have gone while the list was open.
        if (AvValidate(menu->agent))
            GmCoreActionCallTarget(menu->agent);
        return;
    }
    ASSERT_MSG(code >= GM_CORE_ACTION_WORLD_FIRST && code < GM_CORE_ACTION_WORLD_TERM,
               "No valid case for switch variable '\"\"'");
    // Taking off the first world code gives the action, for example 26 - 24 = 2, interact. The
    // agent is checked again because GmCoreActionPerform asserts a valid target. The call key is
    // not suppressed, so holding it while choosing also calls the target.
    if (AvValidate(menu->agent))
        GmCoreActionPerform(code - GM_CORE_ACTION_WORLD_FIRST, menu->agent, false);
}

}  // namespace

void GmCoreActionSetQueries(const GmCoreActionQueries* queries) { s_queries = queries ? *queries : s_defaultQueries; }

bool GmCoreActionCallKeyHeld() {
    if (MissionCliIsObserver())
        return false;
    uint32_t index = 0;
    uint32_t osKey = 0;
    // Several keys may be bound to the action. The enumeration moves index on at each turn, and
    // one held key is enough.
    while (FrameEnumKeys(CALL_KEY, &index, &osKey))
        if (FrameIsKeyDown(osKey))
            return true;
    return false;
}

uint32_t GmCoreActionOf(uint32_t target) {
    // Unlike GmCoreActionBuildList, which answers an invalid target with an empty list, this one
    // demands a valid target from the caller.
    ASSERT_MSG(AvValidate(target), "AvValidate(targetAgentId)");
    uint32_t defaultAction = GM_WORLD_ACTIONS;
    ClassActions(target, &defaultAction);
    return defaultAction;
}

uint32_t GmCoreActionBuildList(uint32_t target, uint32_t* out) {
    ASSERT_MSG(out, "actionsList");
    uint32_t count = 0;
    if (!AvValidate(target) || MissionCliIsObserver())
        return 0;
    const uint32_t controlled = CharCliAgentGetControlled();
    // The player's own character, and any target while the player is dead, get just the call. With
    // no controlled agent at all the world actions are still listed.
    if (target != controlled && !(controlled && IsDeadCharacter(controlled))) {
        uint32_t defaultAction = GM_WORLD_ACTIONS;
        uint32_t actions = ClassActions(target, &defaultAction);
        // The default goes to the front and its bit is cleared, so the loop below does not list it
        // twice. A gadget has bits 1 and 5 set: use gives 29 first, the remaining move gives 25,
        // and the call closes the list with 3.
        if (defaultAction < GM_WORLD_ACTIONS && (actions & Bit(defaultAction))) {
            out[count++] = GM_CORE_ACTION_WORLD_FIRST + defaultAction;
            actions &= ~Bit(defaultAction);
        }
        for (uint32_t action : DISPLAY_ORDER)
            if (actions & Bit(action)) {
                ASSERT_MSG(action < GM_CORE_ACTION_WORLD_TERM - GM_CORE_ACTION_WORLD_FIRST,
                           "action < (CORE_ACTION_WORLD_TERM - CORE_ACTION_WORLD_FIRST)");
                out[count++] = GM_CORE_ACTION_WORLD_FIRST + action;
            }
    }
    out[count++] = GM_CORE_ACTION_CALL_TARGET;
    return count;
}

void GmCoreActionCallTarget(uint32_t target) {
    CharCliSendTargetCall(IsDeadCharacter(target) ? CALL_KIND_DEAD : CALL_KIND_OTHER, target);
}

void GmCoreActionPerform(uint32_t action, uint32_t target, bool suppressCall) {
    ASSERT_MSG(action < GM_WORLD_ACTIONS, "action < WORLD_ACTIONS");
    ASSERT_MSG(AvValidate(target), "AvValidate(targetAgentId)");
    // Worked out once, before the action. With suppressCall set the keys are not even looked at.
    const uint32_t call = !suppressCall && GmCoreActionCallKeyHeld() ? 1 : 0;
    switch (action) {
    case GM_WORLD_ACTION_ATTACK:
        // Away from a game map the attack is dropped quietly, and the selection below is left
        // alone too.
        if (!OnGameMap())
            break;
        CharCliWorldAction0(target, call);
        // Attacking the automatic target also selects it explicitly, so it becomes the manual
        // target.
        if (target == AvSelectGetAutoTarget())
            AvSelectSetTarget(target);
        break;
    case GM_WORLD_ACTION_MOVE:
        // A living character is followed by its id. Everything else, corpses included, is walked
        // to at the position read now.
        if (AvGetType(target) == AV_TYPE_CHARACTER && !(AvCharGetFlags(target) & CHAR_FLAG_DEAD)) {
            CharCliWorldAction1(target);
        } else {
            float at[3];
            AvGetPosition(at, target);
            CharCliGoToPoint(at[0], at[1], 0);
        }
        // The two move requests carry no call argument, unlike the other requests here, so the
        // call goes out as a message of its own.
        if (call)
            CharCliSendTargetCall(CALL_KIND_MOVE, target);
        break;
    case GM_WORLD_ACTION_INTERACT:
        CharCliWorldAction2(target, call);
        break;
    case GM_WORLD_ACTION_PICK_UP:
        CharCliWorldAction3(target, call);
        break;
    case GM_WORLD_ACTION_TRADE: {
        // Trade sends no request from here. It is broadcast to the frames with the target's id,
        // and the call flag plays no part.
        UiMsgAgentChanged trade{target};
        FrameBroadcastMsg(UI_MSG_TRADE_START, &trade, nullptr);
        break;
    }
    case GM_WORLD_ACTION_USE:
        CharCliWorldAction4(target, call);
        break;
    default:
        ASSERT_MSG(false, "No valid case for switch variable '\"\"'");
    }
}

uint32_t GmCoreActionText(uint32_t code, uint32_t target) {
    switch (code) {
    case GM_CORE_ACTION_CALL_TARGET:
        return TEXT_CALL;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_ATTACK:
        return TEXT_ATTACK;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_MOVE:
        // The same test as the move case in GmCoreActionPerform. The two must agree, or the menu
        // would say follow where the character walks to a point.
        return AvGetType(target) == AV_TYPE_CHARACTER && !(AvCharGetFlags(target) & CHAR_FLAG_DEAD) ? TEXT_FOLLOW
                                                                                                    : TEXT_GO_TO;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_INTERACT:
        return TEXT_INTERACT;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_PICK_UP:
        return TEXT_PICK_UP;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_TRADE:
        return TEXT_TRADE;
    case GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_USE:
        return TEXT_USE;
    default:
        ASSERT_MSG(false, "No valid case for switch variable '\"\"'");
        return 0;
    }
}

int32_t GmCoreActionProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The frame's parameter owns the record: it must be empty here, and the destroy message
        // deletes it.
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        *hdr->param = reinterpret_cast<uintptr_t>(new Menu{frame, 0, {}, 0, 0});
        // The create data is a local whose address is passed on, so it is valid only until this
        // block ends. The child code 0 is the one that the lookups and the notification test below
        // rely on.
        UiCtlDropMenuCreate create{UiCtlDropMenuButtonProc, 0};
        if (FrameId menu = FrameCreate(frame, 128, 0, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&create), nullptr))
            if (FrameId button = UiCtlDropMenuGetButton(menu))
                FrameAddClass(button, ButtonSkinProc, 0);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            // The parameter is zeroed after the delete, so a late message meets MenuOf's assertion
            // instead of freed memory.
            delete MenuOf(hdr);
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_MEASURE:
        // The frame takes the drop menu's own size. Without a child or a place for the result, the
        // base procedure answers.
        if (FrameId child = FrameGetChild(frame, 0); child && msg) {
            const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
            if (measure->size) {
                FrameMeasure(measure->size, child, {measure->width, measure->height});
                return 0;
            }
        }
        break;
    case FRAME_MSG_SIZE:
        if (FrameId child = FrameGetChild(frame, 0); child && msg) {
            const auto* size = static_cast<const FrameMsgSize*>(msg);
            FrameSetRect(child, {0, 0}, {size->width, size->height});
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (!notify || notify->childCode != 0)
            break;
        if (notify->notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL)
            Fill(MenuOf(hdr));
        else if (notify->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
            Chosen(MenuOf(hdr), uint32_t(notify->param));
        // Notifications from the drop menu end here, whatever their kind, while those of other
        // children go on to the base procedure.
        return 0;
    }
    case GM_CORE_ACTION_MSG_SET_AGENT: {
        Menu* menu = MenuOf(hdr);
        uint32_t agent = UiMsgValue(msg);
        // The status controls pass on agents the server names, whose views
        // may be gone: such an agent offers nothing.
        if (agent && !AvValidate(agent)) {
            LogMsg(LOG_SEVERITY_WARNING, "Core actions for agent %u, which has no view: none offered", agent);
            agent = 0;
        }
        // Compared after a viewless agent has become 0, so such an agent changes nothing when the
        // menu already has none.
        if (agent == menu->agent)
            return 0;
        SetTarget(menu, agent, nullptr, 0, 0);
        Refill(frame);
        return 0;
    }
    case GM_CORE_ACTION_MSG_SET_NAME: {
        Menu* menu = MenuOf(hdr);
        const auto* name = static_cast<const char16_t*>(msg);
        char16_t kept[GM_CORE_ACTION_NAME_CHARS] = {};
        if (name)
            for (uint32_t i = 0; name[i] && i + 1 < GM_CORE_ACTION_NAME_CHARS; ++i)
                kept[i] = name[i];
        // The cut and zero-padded copy is compared, so two names that first differ after 19 units
        // count as the same and cause no refill.
        if (!std::memcmp(kept, menu->name, sizeof kept))
            return 0;
        SetTarget(menu, 0, kept, 0, 0);
        Refill(frame);
        return 0;
    }
    case GM_CORE_ACTION_MSG_SET_VALUE_A:
    case GM_CORE_ACTION_MSG_SET_VALUE_B: {
        Menu* menu = MenuOf(hdr);
        const uint32_t value = UiMsgValue(msg);
        const bool a = hdr->msgId == GM_CORE_ACTION_MSG_SET_VALUE_A;
        if ((a ? menu->valueA : menu->valueB) == value)
            return 0;
        // One value replaces the whole target: message 72 with 5 leaves agent 0, an empty name, A
        // at 5 and B at 0.
        SetTarget(menu, 0, nullptr, a ? value : 0, a ? 0 : value);
        Refill(frame);
        return 0;
    }
    default:
        break;
    }
    // Cases that break also reach the base procedure, so it still sees the create, destroy and
    // size messages.
    return FrameCallBaseProc(hdr, msg, out);
}
