/*
 * Dresses a character view by moving weapons between the player's composite and separate models
 * linked to the body, and applies armour, markers, glows and team colours. Linked models are kept
 * by agent in s_links, and a record owns its handles until Free closes them. A weapon change
 * updates the view first; the character's status then decides whether the composite, a held object
 * or a sheathed weapon is shown. AvEquipInstall hands the entry points to the character actions,
 * and AvEquipRemove takes them back and frees the remaining links.
 */
#include "engine/agentview/player/avequip.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/player/avplayermodel.h"
#include "engine/composite/composite.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/player/compplayer.h"
#include "game/const/color.h"
#include "game/const/gametable.h"
#include "game/const/visual.h"

#include <map>
#include <vector>

namespace {

// Item types the hands' models depend on (46: no item).
constexpr uint32_t TYPE_NONE = 46;
constexpr uint32_t TYPE_BOW = 2;
constexpr uint32_t TYPE_SHIELD_LIKE = 6;
constexpr uint32_t TYPE_SPEAR = 27;
constexpr uint32_t LOOK_CHANGE_ANIMATION = 6;
// The material variant the tint colour applies to, and the model's colour
// parameter it takes.
constexpr uint32_t TINT_MATERIAL = 10;
constexpr uint32_t COLOR_PARAM = 3;

// Turns the colour's bytes into red, green and blue from 0 to 1: 0xFF8000 gives 1, about 0.5 and
// 0. Bits 24 to 31 are ignored, so a caller whose colour carries alpha there must pass it
// separately.
void SetTint(HModel model, uint32_t rgb, float alpha) {
    const float values[4] = {float(rgb >> 16 & 0xFF) / 255, float(rgb >> 8 & 0xFF) / 255, float(rgb & 0xFF) / 255,
                             alpha};
    ModelSetParam(model, COLOR_PARAM, values);
}

// Without a missionFlags call the map counts as showing no team colours.
bool MapShowsTeamColors() {
    const AvCharClient& client = AvGetCharClient();
    return client.missionFlags && (client.missionFlags() & MISSION_FLAG_TEAM_COLORS);
}

// One attachment, found by kind and key within its agent. There is no destructor and copies share
// the handles, so a stored record must pass through Free before it is erased, or its models and
// parent stay open.
struct LinkObject {
    uint32_t kind = 0, key = 0, fileId = 0;
    HModel parent = nullptr;   // a handle of its own on the model linked to
    HModel models[2] = {};
    uint32_t linkKeys[2] = {};
};

// An agent has a key here only while it has records: AvLinkAttach adds the key with a record, and
// RemoveWhere erases it with the last one.
std::map<AgentId, std::vector<LinkObject>> s_links;
// Receives the slot changes of CompositeSlot; AvEquipSetCompositeCall replaces it, and null drops
// the changes.
AvEquipCompositeCall s_compositeCall = AvEquipPlayerCompositeSlot;

// Kinds 4, 5 and 7 link two copies of the file's model, for which AvLinkKeyOf gives separate keys
// by index.
uint32_t ModelCount(uint32_t kind) { return kind == 4 || kind == 5 || kind == 7 ? 2 : 1; }

void Free(LinkObject& link) {
    for (uint32_t i = 0; i < 2; ++i) {
        if (!link.models[i])
            continue;
        // Uses the key stored at attach time. Asking AvLinkKeyOf again could give another one,
        // since its answer depends on the view's current animation data.
        if (link.parent)
            ModelUnlink(link.parent, link.linkKeys[i], link.models[i]);
        HandleClose(link.models[i]);
        link.models[i] = nullptr;
    }
    HandleCloseSafe(link.parent);
    link.parent = nullptr;
}

// Removes the agent's records that match; our models end at once (the
// model engine has no ending time to wait for).
template <class Match>
void RemoveWhere(AgentId agent, Match match) {
    auto found = s_links.find(agent);
    if (found == s_links.end())
        return;
    std::vector<LinkObject>& links = found->second;
    // Runs backwards so that erasing skips nothing: removing index 1 of 3 moves down only index 2,
    // which was already looked at.
    for (size_t i = links.size(); i-- > 0;)
        if (match(links[i])) {
            Free(links[i]);
            links.erase(links.begin() + ptrdiff_t(i));
        }
    if (links.empty())
        s_links.erase(found);
}

void RemoveHandModels(CCharView* view) {
    // Kinds 7 to 10 are those the held and sheathed refreshes attach.
    RemoveWhere(view->AgentIdOf(), [](const LinkObject& l) { return l.kind == 7 || (l.kind >= 8 && l.kind <= 10); });
}

void CompositeSlot(CCharView* view, uint32_t slot, uint32_t item) {
    if (s_compositeCall)
        s_compositeCall(view->AgentIdOf(), slot, item);
}

uint32_t Status(const CCharView* view) { return view->DataVisible().status; }

// Without an itemKnown call there is nothing to ask, so items are accepted.
bool ItemKnown(uint32_t item) {
    const AvCharClient& client = AvGetCharClient();
    return !client.itemKnown || client.itemKnown(item);
}

}  // namespace

// Chooses where on the body a model is linked. The listed kinds have fixed keys; the others take
// the key the linked model itself names, or none without a model.
uint32_t AvLinkKeyOf(const CCharView* view, uint32_t kind, HModel linked, uint32_t index) {
    uint32_t key = 0;
    switch (kind) {
    case 0:
    case 9: key = 0x5F19EA9B; break;
    case 2: key = 0x9A20; break;
    case 3: key = 0x8EBF; break;
    case 4:
    case 5:
    case 7: key = index == 0 ? 0x0932B878 : 0x5F19EA9B; break;
    case 8: key = 0x0932B878; break;
    case 10: key = 0x2AE38F; break;
    default: key = linked ? ModelGetLinkKey(linked) : 0; break;
    }
    AnimData* data = view ? view->CurrentAnimData() : nullptr;
    // A key the current animation data lacks cannot be used, so the link falls back to the default
    // key. A view without animation data gets the default too.
    if (!key || !data || !AnimDataHasLinkKey(data, int32_t(key)))
        return AV_LINK_KEY_DEFAULT;
    return key;
}

// Links a file's model, or two for some kinds, to the view's body and records it. A bad kind or
// file is logged; a missing body, a dead character or a failed preload ends the call silently, and
// nothing here tries again later.
void AvLinkAttach(CCharView* view, uint32_t kind, uint32_t key, uint32_t fileId, float scale, uint32_t flags) {
    if (!view)
        return;
    const AgentId agent = view->AgentIdOf();
    if (kind >= AV_LINK_KINDS || !fileId) {
        LogMsg(LOG_SEVERITY_WARNING, "(AgentId=%u) link of kind %u, file %u refused", agent, kind, fileId);
        return;
    }
    HModel parent = view->Model();
    if (!parent || (view->ViewFlags() & CHAR_VIEW_DEAD))
        return;
    char16_t name[3];
    FormatArchiveFileId(fileId, name);
    if (!(flags & AV_LINK_NOW) && !ModelPreload(name))
        return;
    // The file is not compared: a record of the same kind and key blocks the new one even if it
    // shows another file. A caller that changes the file must remove the old record first.
    if (flags & AV_LINK_ONCE) {
        auto found = s_links.find(agent);
        if (found != s_links.end())
            for (const LinkObject& l : found->second)
                if (l.kind == kind && l.key == key)
                    return;
    }
    LinkObject link;
    link.kind = kind;
    link.key = key;
    link.fileId = fileId;
    // A handle of the record's own lets Free unlink from this body even after the view has changed
    // to another model.
    link.parent = HandleDuplicate(parent);
    const GrVector3 origin{0, 0, 0};
    for (uint32_t i = 0; i < ModelCount(kind); ++i) {
        HModel model = ModelCreate(name, &origin, 2, nullptr);
        // A model that cannot be made leaves its place null, which Free skips; the other copy is
        // still linked.
        if (!model)
            continue;
        // A scale of 0 means unchanged, the same as 1.
        if (scale != 0 && scale != 1)
            ModelSetScale(model, scale);
        ModelSetLayer(model, 2);
        link.linkKeys[i] = AvLinkKeyOf(view, kind, model, i);
        ModelLink(parent, link.linkKeys[i], model, 2);
        link.models[i] = model;
    }
    s_links[agent].push_back(link);
}

void AvLinkRemove(CCharView* view, uint32_t kind, uint32_t key) {
    if (view)
        RemoveWhere(view->AgentIdOf(), [&](const LinkObject& l) { return l.kind == kind && l.key == key; });
}

void AvLinkRemoveAllBut(CCharView* view, uint32_t keepKind) {
    if (view)
        RemoveWhere(view->AgentIdOf(), [&](const LinkObject& l) { return l.kind != keepKind; });
}

uint32_t AvLinkCount(AgentId agent) {
    auto found = s_links.find(agent);
    return found == s_links.end() ? 0 : uint32_t(found->second.size());
}

// Copies the record but duplicates no handle, so the caller must not close the models. Removing a
// record shifts the indices of those after it.
bool AvLinkGet(AgentId agent, uint32_t index, AvLinkRecord* out) {
    auto found = s_links.find(agent);
    if (found == s_links.end() || index >= found->second.size())
        return false;
    const LinkObject& l = found->second[index];
    *out = {l.kind, l.key, l.fileId, {l.models[0], l.models[1]}};
    return true;
}

void AvLinkForget(AgentId agent) {
    RemoveWhere(agent, [](const LinkObject&) { return true; });
}

void AvLinkShutdown() {
    // Ends because AvLinkForget erases the agent's key together with its records.
    while (!s_links.empty())
        AvLinkForget(s_links.begin()->first);
}

// ---- equipment ----------------------------------------------------------------

void AvEquipSetSlot(CCharView* view, uint32_t slot, uint32_t item) {
    if (!view)
        return;
    if (slot >= ITEM_EQUIP_SLOTS) {
        LogMsg(LOG_SEVERITY_WARNING, "(AgentId=%u) equip slot %u refused", view->AgentIdOf(), slot);
        return;
    }
    // Tested before the view is touched, so a refused item leaves weapons and composite as they
    // were.
    if (!ItemKnown(item)) {
        LogMsg(LOG_SEVERITY_WARNING, "(AgentId=%d) equipped unreported item #%d", int(view->AgentIdOf()), int(item));
        return;
    }
    const uint32_t status = Status(view);
    // The view's weapons are set before the refreshes below, which read the items from the view.
    // With something held, the refresh decides what both hands show, so the item is not sent to
    // the composite here.
    if (slot <= 1) {
        if (slot == 0)
            view->SetWeapons(item, view->m_offItem);
        else
            view->SetWeapons(view->m_mainItem, item);
        if (status & AV_STATUS_HELD_MASK) {
            AvEquipRefreshHeldModels(view);
            return;
        }
    }
    // A sheathed main weapon is shown by a linked model; the other slots still go to the
    // composite.
    if (slot == 0 && (status & AV_STATUS_WEAPONS_AWAY)) {
        AvEquipRefreshSheathedWeapons(view);
        return;
    }
    CompositeSlot(view, slot, item);
}

void AvEquipUnequipSlot(CCharView* view, uint32_t slot) {
    if (!view)
        return;
    if (slot >= ITEM_EQUIP_SLOTS) {
        LogMsg(LOG_SEVERITY_WARNING, "(AgentId=%u) unequip slot %u refused", view->AgentIdOf(), slot);
        return;
    }
    const uint32_t status = Status(view);
    if (slot == 0 && view->m_mainType != TYPE_NONE)
        view->SetWeapons(0, view->m_offItem);
    else if (slot == 1 && view->m_offType != TYPE_NONE)
        view->SetWeapons(view->m_mainItem, 0);
    if (slot <= 1 && (status & AV_STATUS_HELD_MASK)) {
        AvEquipRefreshHeldModels(view);
        // With both hands empty the refresh usually returns before it touches the composite, which
        // would keep showing the removed item. Clearing the slot here covers that.
        if (!(slot == 0 ? view->m_mainItem : view->m_offItem))
            CompositeSlot(view, slot, 0);
        return;
    }
    if (slot == 0 && (status & AV_STATUS_WEAPONS_AWAY)) {
        AvEquipRefreshSheathedWeapons(view);
        // Same reason as above: the sheathed refresh stops early without a main item.
        if (!view->m_mainItem)
            CompositeSlot(view, 0, 0);
        return;
    }
    CompositeSlot(view, slot, 0);
}

// Rebuilds what the hands show from the status and the view's weapons. For a hand it either
// empties the composite's slot and links a model, or removes the model and gives the slot its item
// back.
void AvEquipRefreshHeldModels(CCharView* view) {
    if (!view)
        return;
    // Must come first: the attachments below use key 0 with AV_LINK_ONCE, so an old model left in
    // place would block its replacement.
    RemoveHandModels(view);
    const uint32_t status = Status(view);
    // For a status of 0x02040000, h is 4 and v is 2.
    const uint32_t h = (status >> 16) & 0xFF, v = (status >> 24) & 0x7F;
    // Empty hands leave nothing to restore, but h 5 goes on because its model is shown without
    // weapons too.
    if (!view->m_mainItem && !view->m_offItem && h != 5)
        return;
    // Nothing replaces the weapons in these cases, so both go back to the composite.
    if (view->m_mainType == TYPE_SHIELD_LIKE || !(status & AV_STATUS_HELD_MASK)) {
        CompositeSlot(view, 0, view->m_mainItem);
        CompositeSlot(view, 1, view->m_offItem);
        view->SetWeapons(view->m_mainItem, view->m_offItem);
        return;
    }
    constexpr uint32_t NO_SET = 0xFFFFFFFF;
    uint32_t set = NO_SET, right = 0, left = 0, leftKind = 8;
    switch (h) {
    case 1: set = 11, right = 369360; break;
    case 2: set = 1, right = 369359, left = 369356, leftKind = 10; break;
    case 3:
        if (view->m_mainType != TYPE_BOW && view->m_mainType != TYPE_SPEAR)
            return;
        set = 1, right = 14392;
        break;
    case 4: set = 9, right = 14392, left = 158394; break;
    case 5: set = 2, right = 14392; break;
    default: break;
    }
    // Applied after h, so v wins for the left hand. With h 4 and v 2, a bow changes the left file
    // from 158394 to 230701, while another weapon keeps 158394. With h 2 and v 1 the left kind
    // goes back from 10 to 8.
    if (v == 1) {
        left = 175885, leftKind = 8;
    } else if (v == 2 && view->m_mainType == TYPE_BOW) {
        set = 9, left = 230701, leftKind = 8;
    }
    // The slot is emptied before the model is linked, so the hand does not show the weapon and the
    // held object together.
    if (right) {
        CompositeSlot(view, 0, 0);
        AvLinkAttach(view, 9, 0, right, 1, AV_LINK_ONCE | AV_LINK_NOW);
    } else {
        CompositeSlot(view, 0, view->m_mainItem);
    }
    if (left) {
        CompositeSlot(view, 1, 0);
        AvLinkAttach(view, leftKind, 0, left, 1, AV_LINK_ONCE | AV_LINK_NOW);
    } else {
        CompositeSlot(view, 1, view->m_offItem);
    }
    // Without a choice above, the current animation set stays. Animations 2 and 3 are chosen again
    // at once so that the new set shows; another one playing is not interrupted.
    if (set != NO_SET && set < CHAR_ANIM_SETS) {
        view->m_animSet = set;
        if (view->m_animation == 2 || view->m_animation == 3)
            view->PlayAnimation(view->ChooseMoveOrIdle());
    }
}

void AvEquipRefreshSheathedWeapons(CCharView* view) {
    if (!view)
        return;
    const uint32_t status = Status(view);
    // Returns before the removal below, because the hand models then belong to the held refresh.
    if (status & AV_STATUS_HELD_MASK)
        return;
    RemoveHandModels(view);
    if (!view->m_mainItem)
        return;
    if (view->m_mainType == TYPE_SHIELD_LIKE || !(status & AV_STATUS_WEAPONS_AWAY)) {
        CompositeSlot(view, 0, view->m_mainItem);
        return;
    }
    // Rows give the main weapon's type, the link kind that decides the place on the body, and the
    // model file. Type 32 uses kind 7, so its file 164529 is linked twice.
    static const struct {
        uint32_t type, kind, file;
    } s_away[] = {
        {2, 9, 153621},  {5, 8, 153624},  {15, 8, 153627},  {22, 9, 153630},  {26, 9, 153633},
        {27, 9, 153636}, {32, 7, 164529}, {35, 8, 265607}, {36, 9, 265608},
    };
    for (const auto& row : s_away)
        if (row.type == view->m_mainType) {
            CompositeSlot(view, 0, 0);
            AvLinkAttach(view, row.kind, 0, row.file, 1, AV_LINK_ONCE | AV_LINK_NOW);
            return;
        }
}

void AvEquipRefreshHands(CCharView* view, uint32_t statusBefore) {
    if (!view)
        return;
    const uint32_t status = Status(view);
    // A bit is set where the old and new status differ, so going from one held value to another
    // counts as a change as well.
    const uint32_t changed = status ^ statusBefore;
    if (changed & AV_STATUS_HELD_MASK)
        AvEquipRefreshHeldModels(view);
    // Must follow the held refresh. Once nothing is held, that one removes the hand models and
    // returns the weapons to the composite; this one then takes the main weapon out again if it is
    // away. In the other order the sheathed model would be lost.
    if (!(status & AV_STATUS_HELD_MASK) && (changed & (AV_STATUS_HELD_MASK | AV_STATUS_WEAPONS_AWAY)))
        AvEquipRefreshSheathedWeapons(view);
}

// ---- the NPC marker ----------------------------------------------------------------

void AvEquipSetNpcMarker(CCharView* view, uint32_t index) {
    if (!view)
        return;
    if (index >= CONST_NPC_BANGS) {
        LogMsg(LOG_SEVERITY_WARNING, "(AgentId=%u) NPC marker %u refused", view->AgentIdOf(), index);
        return;
    }
    // Markers of another index go, while the same one stays linked: AV_LINK_ONCE then finds it and
    // makes no second model.
    RemoveWhere(view->AgentIdOf(), [&](const LinkObject& l) { return l.kind == 3 && l.key != index; });
    AvLinkAttach(view, 3, index, ConstNpcBangGet(index), 1, AV_LINK_ONCE | AV_LINK_NOW);
    view->SetViewFlag(CHAR_VIEW_NPC_MARKER, true);
    ManagerApplyFilters(view);
}

void AvEquipClearNpcMarker(CCharView* view) {
    if (!view)
        return;
    RemoveWhere(view->AgentIdOf(), [](const LinkObject& l) { return l.kind == 3; });
    // Cleared before the filters are applied, so that they run on the new state.
    view->SetViewFlag(CHAR_VIEW_NPC_MARKER, false);
    ManagerApplyFilters(view);
}

// ---- armour sounds ---------------------------------------------------------------

uint32_t AvEquipSlotSoundFlags(CCharView* view, uint32_t slot) {
    // Class flag of the armour piece, and the sound flag it gives.
    static constexpr uint32_t s_soundBits[][2] = {
        {0x1, 0x1},    {0x8, 0x40},    {0x10, 0x20},    {0x80, 0x80},   {0x400, 0x4},
        {0x800, 0x2},  {0x100, 0x100}, {0x2000, 0x10},  {0x4000, 0x200},
    };
    uint32_t source = 0;
    // A player's flags come from the item worn in the slot. Other characters have one model, so
    // its file flags answer for whichever slot is asked. A player without a composite gets no
    // flags and does not fall back to the model.
    if (view && view->PlayerId()) {
        // A slot past the nine has no item; the composite would assert.
        HComposite composite = slot < ITEM_EQUIP_SLOTS ? AvPlayerGetComposite(view->AgentIdOf()) : nullptr;
        if (composite)
            source = CompositeGetItemClassFlags(composite, slot);
    } else if (HModel model = view ? view->Model() : nullptr) {
        source = ModelGetFileFlags(model);
    }
    uint32_t result = 0;
    // Several flags may add up: 0x18 holds 0x8 and 0x10, which give 0x40 and 0x20, together 0x60.
    for (const auto& bit : s_soundBits)
        if (source & bit[0])
            result |= bit[1];
    return result ? result : AV_SLOT_SOUND_NONE;
}

// ---- team colours and glows ---------------------------------------------------------

void AvEquipRefreshTeamColor(CCharView* view) {
    // Works out the colour from the team, the map and the hidden flag, then applies it to a
    // player's composite or to another character's model. It can be called again at will, since it
    // clears or overwrites what an earlier call set.
    if (!view || !(view->Flags() & AV_FLAG_ANIMATED))
        return;
    const CCharData* data = view->Data();
    const uint32_t team = data ? data->teamColor : 0;
    const bool teamColors = MapShowsTeamColors();
    // Where the map shows team colours, a character with a team shows its colour even with the
    // hidden flag set. Elsewhere the flag decides.
    const bool shown = (teamColors && team) || !(view->ViewFlags() & CHAR_VIEW_TEAM_HIDDEN);
    const uint32_t colour = shown ? team : 0;
    if (view->PlayerId()) {
        if (HComposite composite = AvPlayerGetComposite(view->AgentIdOf())) {
            // Cleared first whatever follows, so that a player who lost the colour does not keep
            // the old one.
            CompositeClearEmblem(composite);
            const uint32_t applied = shown && teamColors ? colour : 0;
            if (applied)
                CompositeSetTeamColor(composite, applied);
        }
        return;
    }
    HModel model = view->Model();
    if (!model)
        return;
    if (colour && teamColors) {
        // The flag records that the material was added, so repeated refreshes add it once and
        // change just the colour.
        if (!(view->ViewFlags() & CHAR_VIEW_TINTED)) {
            ModelAddMaterialId(model, TINT_MATERIAL);
            view->SetViewFlag(CHAR_VIEW_TINTED, true);
        }
        const uint32_t argb = ConstColorGetTeamColorA(colour);
        // Alpha comes from the top byte: 0x80 gives 128 / 255, about 0.5.
        SetTint(model, argb, float(argb >> 24) / 255);
    } else if ((view->ViewFlags() & CHAR_VIEW_TINTED) && !(view->ViewFlags() & CHAR_VIEW_GLOW)) {
        // Reached only without a glow, which uses the same material and would vanish with it.
        ModelRemoveMaterialId(model, TINT_MATERIAL);
        view->SetViewFlag(CHAR_VIEW_TINTED, false);
    }
}

void AvEquipSetGlow(CCharView* view, uint32_t index) {
    if (!view)
        return;
    // The index is tested before the table is asked; a null answer is refused in the same way.
    const ConstGlowData* glow = index < CONST_GLOWS ? ConstGlowGetData(index) : nullptr;
    if (!glow) {
        LogMsg(LOG_SEVERITY_WARNING, "(AgentId=%u) glow %u refused", view->AgentIdOf(), index);
        return;
    }
    HModel model = view->Model();
    if (!model)
        return;
    if (!(view->ViewFlags() & CHAR_VIEW_TINTED))
        ModelAddMaterialId(model, TINT_MATERIAL);
    // Both flags are needed: the first tells that the material is there, the second keeps a team
    // colour refresh from removing it.
    view->SetViewFlag(CHAR_VIEW_TINTED | CHAR_VIEW_GLOW, true);
    SetTint(model, glow->color, 1.0f);
}

void AvEquipSetTeamColorHidden(CCharView* view, bool hidden) {
    // An unchanged state returns early; otherwise the flag is set before the refresh, which reads
    // it.
    if (!view || bool(view->ViewFlags() & CHAR_VIEW_TEAM_HIDDEN) == hidden)
        return;
    view->SetViewFlag(CHAR_VIEW_TEAM_HIDDEN, hidden);
    AvEquipRefreshTeamColor(view);
}

// ---- a new look --------------------------------------------------------------------

void AvEquipRebuildModel(CCharView* view) {
    // Makes the body anew and dresses it as before. The items must be read before CreateModel, and
    // the composite is looked up again afterwards instead of reusing the old handle. Links other
    // than kind 11 are dropped and not restored here.
    if (!view)
        return;
    const AgentId agent = view->AgentIdOf();
    uint32_t items[ITEM_EQUIP_SLOTS] = {};
    if (HComposite old = AvPlayerGetComposite(agent))
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
            items[slot] = CompositeGetSlotItem(old, slot);
    AvLinkRemoveAllBut(view, 11);
    view->CreateModel();
    if (HComposite made = AvPlayerGetComposite(agent))
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
            if (items[slot])
                CompositeSetSlotItem(made, slot, items[slot], 0);
    view->PlayAnimation(LOOK_CHANGE_ANIMATION);
}

// ---- the composite and the actions' calls ------------------------------------------

void AvEquipSetCompositeCall(AvEquipCompositeCall call) { s_compositeCall = call; }

void AvEquipPlayerCompositeSlot(AgentId agent, uint32_t slot, uint32_t item) {
    // An agent without a composite and a slot out of range are passed over silently; item 0
    // empties the slot.
    if (HComposite composite = AvPlayerGetComposite(agent); composite && slot < ITEM_EQUIP_SLOTS)
        CompositeSetSlotItem(composite, slot, item, 0);
}

void AvEquipInstall() {
    // Starts from the calls now set, so that entries owned by others, such as completePickUps, are
    // kept.
    AvCharActCalls calls = AvCharActs();
    calls.linkAttach = AvLinkAttach;
    calls.linkRemove = AvLinkRemove;
    calls.linkRemoveAllButAuras = [](CCharView* view) { AvLinkRemoveAllBut(view, 1); };
    calls.setEquipSlot = AvEquipSetSlot;
    calls.unequipSlot = AvEquipUnequipSlot;
    calls.refreshHands = AvEquipRefreshHands;
    calls.setNpcMarker = AvEquipSetNpcMarker;
    calls.clearNpcMarker = AvEquipClearNpcMarker;
    calls.rebuildModel = AvEquipRebuildModel;
    calls.setGlow = AvEquipSetGlow;
    calls.setTeamColorHidden = AvEquipSetTeamColorHidden;
    AvSetCharActCalls(&calls);
    g_avHooks.charTeamColorRefresh = AvEquipRefreshTeamColor;
}

void AvEquipRemove() {
    // Must null the same entries AvEquipInstall sets; a call added there needs its line here.
    AvCharActCalls calls = AvCharActs();
    calls.linkAttach = nullptr;
    calls.linkRemove = nullptr;
    calls.linkRemoveAllButAuras = nullptr;
    calls.setEquipSlot = nullptr;
    calls.unequipSlot = nullptr;
    calls.refreshHands = nullptr;
    calls.setNpcMarker = nullptr;
    calls.clearNpcMarker = nullptr;
    calls.rebuildModel = nullptr;
    calls.setGlow = nullptr;
    calls.setTeamColorHidden = nullptr;
    AvSetCharActCalls(&calls);
    g_avHooks.charTeamColorRefresh = nullptr;
    // Comes after the calls are taken back, so the actions can no longer attach a link through
    // them once the records are freed.
    AvLinkShutdown();
}
