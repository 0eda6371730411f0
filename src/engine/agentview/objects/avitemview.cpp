/*
 * Carries each ground item from creation, through an optional hidden wait and drop animation, to
 * pick-up and removal. AvItemCreate builds a CItemView, whose constructor shows the item at once
 * or, if its agent is on the hold list, leaves it inactive. AvGadgetReleaseItems later calls
 * ShowFromSource, which plays the drop and lets OnTrigger finish it through Appear. AvItemPickUp
 * freezes the view and queues it with its picker, and AvItemPickedUp destroys it. The lists are
 * shared by all views and name agents by id, so a hold can be noted before its view exists; for a
 * gadget's item AvItemSpawnedFrom must run before AvItemCreate.
 */
#include "engine/agentview/objects/avitemview.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avcharclient.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avselect.h"
#include "engine/agentview/avtrigger.h"
#include "engine/agentview/sound/avsound.h"
#include "engine/composite/compmodel.h"
#include "engine/text/text.h"
#include "game/const/color.h"
#include "game/item/itemcli.h"

#include <algorithm>
#include <vector>

namespace {

struct ItemPair {
    AgentId item;
    AgentId other;
};

struct ItemLists {
    std::vector<AgentId> hold;
    std::vector<ItemPair> release;   // {item, gadget}
    std::vector<ItemPair> pickUp;    // {item, picker}
};
ItemLists& L() {
    static ItemLists lists;
    return lists;
}

// Removes entry i; the last one moves into its place.
template <class T>
void RemoveAt(std::vector<T>* list, size_t i) {
    (*list)[i] = list->back();
    // If i is the last index, the assignment only writes the entry onto itself and the pop does
    // the work. Order is not kept, so a loop that removes entry i must look at i again.
    list->pop_back();
}

struct SoundRow {
    uint32_t appear;
    uint32_t pickUp;
};
// Rows start at zero, and a zero appear sound marks a type as not listed. Listed types index the
// array directly, so each must stay below AV_ITEM_SOUND_TYPES; the highest here is 32 of 46.
struct SoundTable {
    SoundRow rows[AV_ITEM_SOUND_TYPES] = {};
    SoundTable() {
        const struct {
            std::initializer_list<uint32_t> types;
            SoundRow row;
        } listed[] = {
            {{0, 19}, {91602, 91603}},         {{2, 15, 16, 24}, {91612, 91613}}, {{4, 13, 27, 32}, {91617, 91618}},
            {{5, 26}, {91626, 91627}},         {{7}, {91604, 91605}},             {{10}, {91619, 91620}},
            {{20}, {91606, 91611}},
        };
        for (const auto& entry : listed)
            for (uint32_t type : entry.types)
                rows[type] = entry.row;
    }
};
const SoundRow& SoundOf(uint32_t type) {
    static const SoundTable table;
    static const SoundRow none{};
    return type < AV_ITEM_SOUND_TYPES ? table.rows[type] : none;
}

bool IsCharacter(AgentId agent) {
    uint32_t def = 0;
    void* object = nullptr;
    return AgentGetDefObject(agent, &def, &object) && def == 1;
}

// An item the client does not know yields 46, one past the last sound row, so it gets the default
// sounds and differs from the types Render tests for.
uint32_t ItemType(uint32_t itemId) {
    ItemCliData data{};
    return ItemCliGetData(itemId, &data) ? data.type : AV_ITEM_SOUND_TYPES;
}

CItemView* ItemViewOf(AgentId agent) { return static_cast<CItemView*>(ManagerFindItem(agent)); }

// Appends to a list that server messages fill; the oldest entry makes room.
template <class T>
void Append(std::vector<T>* list, const T& entry, const char* name) {
    if (list->size() >= AV_ITEM_LIST_MAX) {
        AvLog(2, "Item %s list full: its oldest entry goes", name);
        list->erase(list->begin());
    }
    list->push_back(entry);
}

// The model of an item on the ground: its model file, tinted with its
// colour. Composite items (worn armour) lie as their model file too.
HModel ItemModelCreate(uint32_t itemId, const GrVector3* at) {
    ItemCliData data{};
    if (!ItemCliGetData(itemId, &data) || !data.fileId) {
        AvLog(2, "Item %u has no model", itemId);
        return nullptr;
    }
    char16_t name[16];
    FormatArchiveFileId(data.fileId, name);
    HModel model = ModelCreate(name, at, 2, nullptr);
    if (model && !ConstItemColorIsIdentity(data.dye, data.flags))
        CompositeApplyItemColor(model, data.dye, data.flags, 0, data.fileId);
    // The caller owns this handle and must close it, as BuildModel does after SetModel.
    return model;
}

}  // namespace

// Type 7 gives 91604; type 3 has a zero row and type 46 lies past the table, so both give 91607.
uint32_t AvItemAppearSound(uint32_t type) {
    const SoundRow& row = SoundOf(type);
    return row.appear ? row.appear : AV_ITEM_SOUND_APPEAR_DEFAULT;
}

uint32_t AvItemPickUpSound(uint32_t type) {
    // A type with its own appear sound has its own pick-up sound.
    const SoundRow& row = SoundOf(type);
    return row.appear ? row.pickUp : AV_ITEM_SOUND_PICK_UP_DEFAULT;
}

// The model is built before the hold list is read, so a held item already has the model that
// ShowFromSource links to the drop model. The hold entry is used up here; returning early leaves
// AV_FLAG_ACTIVE off, and Render then draws nothing.
CItemView::CItemView(AgentId agent, uint32_t itemId) : CAgentView(agent, AV_TYPE_ITEM), m_itemId(itemId) {
    BuildModel();
    std::vector<AgentId>& hold = L().hold;
    auto held = std::find(hold.begin(), hold.end(), agent);
    if (held != hold.end()) {
        RemoveAt(&hold, size_t(held - hold.begin()));
        return;
    }
    m_flags |= AV_FLAG_ACTIVE;
    Appear();
}

CItemView::~CItemView() {
    // A view destroyed in mid pick-up takes its list entry along, or a later AvItemPickedUp could
    // act on a new view of the same agent. AvItemPickedUp clears the flag first, so this search
    // does not disturb its walk through the list.
    if (m_flags & AV_FLAG_PICKED_UP) {
        std::vector<ItemPair>& pickUp = L().pickUp;
        for (size_t i = 0; i < pickUp.size(); ++i)
            if (pickUp[i].item == m_agentId) {
                RemoveAt(&pickUp, i);
                break;
            }
    }
    if (m_dropTrigger)
        TriggerCancel(m_dropTrigger);
    if (m_glowModel)
        HandleClose(m_glowModel);
    // Unlinking needs both models, so it comes before the drop model is closed and before the base
    // class destructor, which runs after this body.
    if (m_dropModel) {
        if (m_model)
            ModelUnlink(m_dropModel, AV_ITEM_DROP_LINK_KEY, m_model);
        HandleClose(m_dropModel);
    }
}

void CItemView::BuildModel() {
    const GrVector3 at{m_pos.x, m_pos.y, m_pos.z};
    HModel model = ItemModelCreate(m_itemId, &at);
    SetModel(model);
    // This closes only the handle from ItemModelCreate. m_model is used below, so SetModel has to
    // hold a reference of its own.
    if (model)
        HandleClose(model);
    if (!m_model)
        return;
    ModelSeqPlay(m_model, AV_ITEM_IDLE_ANIMATION, 3);
    const GrVector3 pos{m_pos.x, m_pos.y, m_pos.z}, forward{m_dir.x, m_dir.y, 0};
    ModelSetPosition(m_model, &pos, &forward);
}

// Builds the model anew from the item's current record while a running drop goes on: the link is
// undone before the old model is released and made again with the new one. Glow and trigger stay
// as they are.
void CItemView::Reload() {
    if (m_dropModel && m_model)
        ModelUnlink(m_dropModel, AV_ITEM_DROP_LINK_KEY, m_model);
    if (m_model)
        ReleaseModel();
    BuildModel();
    // A model that was dropping out of its source is in place again.
    if (m_dropModel && m_model)
        ModelLink(m_dropModel, AV_ITEM_DROP_LINK_KEY, m_model, 0);
}

void CItemView::Appear() {
    ItemCliData data{};
    const bool known = ItemCliGetData(m_itemId, &data);
    // Unknown items get a glow too, since only a known record can carry the flag that forbids it.
    // A glow model that exists already is kept.
    if (!m_glowModel && !(known && (data.flags & AV_ITEM_FLAG_NO_GLOW))) {
        char16_t name[16];
        FormatArchiveFileId(AV_ITEM_GLOW_FILE, name);
        const GrVector3 at{m_pos.x, m_pos.y, m_pos.z};
        m_glowModel = ModelCreate(name, &at, 2, nullptr);
    }
    AvSoundPlayAt(AvItemAppearSound(known ? data.type : AV_ITEM_SOUND_TYPES), m_pos, false);
    UpdateLabelState();
}

// The tag is hidden by the item's own flag or by an owner other than the controlled agent. Unlike
// OwnerIsOther, this does not ask whether the owner is active. With player 40, owner 41 hides the
// tag, while owners 40 and 0 leave it.
void CItemView::UpdateLabelState() {
    ItemCliData data{};
    const bool noLabel = (ItemCliValidate(m_itemId) && ItemCliGetData(m_itemId, &data) &&
                          (data.flags & AV_ITEM_FLAG_NO_LABEL)) ||
                         (m_owner && m_owner != ManagerGetControlledAgent());
    if (noLabel != bool(m_flags & AV_FLAG_NO_LABEL))
        SetFlag(AV_FLAG_NO_LABEL, noLabel);
}

bool CItemView::OwnerIsOther() const {
    return m_owner && AgentIsActive(m_owner) && m_owner != ManagerGetControlledAgent();
}

void CItemView::SetOwner(AgentId owner) {
    if (owner == m_owner)
        return;
    m_owner = owner;
    AvSelectRefresh(m_agentId);
    if (m_flags & AV_FLAG_ACTIVE)
        UpdateLabelState();
}

// ManagerDestroyView ends this object, so a caller must not use the view afterwards. During a
// pick-up the call does nothing, and AvItemPickedUp destroys the view instead.
void CItemView::Remove() {
    if (!(m_flags & AV_FLAG_PICKED_UP))
        ManagerDestroyView(this);
}

void CItemView::BeginPickUp(AgentId picker) {
    Append(&L().pickUp, {m_agentId, picker}, "pick-up");
    // From here Update stops moving the view, Remove has no effect and MatchFlags returns 0.
    m_flags |= AV_FLAG_PICKED_UP;
}

void CItemView::ShowFromSource(bool withDrop) {
    m_flags |= AV_FLAG_ACTIVE;
    if (withDrop && !m_dropModel && m_model) {
        char16_t name[16];
        FormatArchiveFileId(AV_ITEM_DROP_FILE, name);
        const GrVector3 at{m_pos.x, m_pos.y, m_pos.z};
        m_dropModel = ModelCreate(name, &at, 2, nullptr);
        const uint32_t seq = m_dropModel ? SeqPickVariant(m_dropModel, 0, 0) : SEQ_NONE;
        if (seq != SEQ_NONE) {
            // With the item model linked to it, Render animates the drop model alone. Appear, with
            // glow and sound, waits for a trigger as long as the sequence.
            ModelLink(m_dropModel, AV_ITEM_DROP_LINK_KEY, m_model, 0);
            ModelSeqPlayIndex(m_dropModel, seq, 0);
            m_dropTrigger =
                TriggerCreate(AV_TRIGGER_ITEM_DROPPED, SeqLength(m_dropModel, seq), 0, nullptr, m_agentId);
            return;
        }
        // Without a playable sequence the drop model is let go, or Render would go on choosing it
        // over m_model.
        if (m_dropModel) {
            HandleClose(m_dropModel);
            m_dropModel = nullptr;
        }
    }
    Appear();
}

void CItemView::OnTrigger(void* trigger) {
    auto* t = static_cast<CTrigger*>(trigger);
    if (t != m_dropTrigger)
        return;
    // Cleared at once, since the trigger has fired and the destructor would otherwise cancel it.
    m_dropTrigger = nullptr;
    if (t->GetType() != AV_TRIGGER_ITEM_DROPPED || !m_dropModel)
        return;
    if (m_model)
        ModelUnlink(m_dropModel, AV_ITEM_DROP_LINK_KEY, m_model);
    HandleClose(m_dropModel);
    m_dropModel = nullptr;
    Appear();
}

void CItemView::GetSelectArt(bool strong, AvSelectArt* out) { *out = {strong ? 0xFF00FF00u : 0x6000FF00u, 1}; }

void CItemView::GetLabel(AvLabelInfo* info, AvLabelExtra* extra) {
    const bool ownerActive = m_owner && AgentIsActive(m_owner);
    const bool takeable = !ownerActive || m_owner == ManagerGetControlledAgent();
    if (!ItemCliValidate(m_itemId)) {
        if (info)
            *info = {};
        if (extra)
            *extra = {};
        return;
    }
    if (info) {
        info->name = ItemCliGetName(m_itemId, takeable ? 255 : 254, 0);
        info->force = 1;
        info->argb = takeable ? 0 : 0xFF808080;
        info->dimArgb = info->argb;
        info->extra = 0;
    }
    if (!extra)
        return;
    const char16_t* description = nullptr;
    const char16_t* title = nullptr;
    ItemCliBuildName(m_itemId, 255, 0, 0, &description, &title);
    const char16_t* text = description;
    if (ownerActive && IsCharacter(m_owner)) {
        const char16_t* ownerName = AvGetCharClient().agentName ? AvGetCharClient().agentName(m_owner) : nullptr;
        if (ownerName)
            text = description ? TextAppend(TextAppendId(description, 2), AV_ITEM_OWNER_TEXT, 10, ownerName, 0)
                               : TextEncode(AV_ITEM_OWNER_TEXT, 10, ownerName, 0);
    } else if (!ownerActive) {
        // Asking for the extra text has a side effect: an owner that is no longer active is
        // forgotten. Calls with a null extra return before this.
        m_owner = 0;
    }
    *extra = {};
    extra->text = text;
}

void CItemView::Update(float dt) {
    // A picked-up item stays where it lay while the picker reaches for it.
    if (!(m_flags & AV_FLAG_PICKED_UP))
        CAgentView::Update(dt);
}

bool CItemView::RayIntersect(const CVector3& origin, const CVector3& dir, float* dist) {
    if (!m_alpha)
        return false;
    // The cylinder reaches from m_pos.z towards smaller z and is wider than the item, with a least
    // height of 25. Radius 20 and height 10 at z 0 give radius 30 and z from -25 to 0.
    const float height = std::max(Height(), 25.0f);
    return RayHitsCylinder({m_pos.x, m_pos.y}, 1.5f * Radius(), m_pos.z - height, m_pos.z, origin, dir, dist);
}

bool CItemView::Render(bool culled, float dt, TArray<HGrModel>* meshes) {
    if (culled)
        return false;
    // The full-opacity mode shows only the item types that belong to it.
    if (ManagerTestFlags(AV_MANAGER_FULL_OPACITY)) {
        const uint32_t type = ItemType(m_itemId);
        if (type != 6 && type != 21)
            return false;
    }
    UpdateFade();
    if (!(m_flags & AV_FLAG_ACTIVE) || !m_alpha)
        return false;
    const uint32_t before = meshes->Count();
    if (HModel shown = m_dropModel ? m_dropModel : m_model)
        ModelAnimate(shown, dt, meshes, 0);
    if (m_glowModel)
        ModelAnimate(m_glowModel, dt, meshes, 0);
    // Only the handles added by this call are duplicated, so that the list's receiver can close
    // them as its own. With 5 entries before and 7 after, those are indices 5 and 6.
    for (uint32_t i = before; i < meshes->Count(); ++i)
        (*meshes)[i] = HandleDuplicate((*meshes)[i]);
    m_flags |= AV_FLAG_ANIMATED;
    return true;
}

uint32_t CItemView::MatchFlags(uint32_t mask, float* priority) {
    if (priority)
        *priority = 0;
    if (!(mask & AV_TYPE_ITEM) || (m_flags & AV_FLAG_PICKED_UP))
        return 0;
    if (!(mask & AV_MATCH_TAKEABLE))
        return AV_TYPE_ITEM;
    return OwnerIsOther() ? 0 : AV_TYPE_ITEM;
}

void AvItemCreate(AgentId agent, uint32_t itemId) {
    if (CAgentView* old = ManagerFindAgent(agent)) {
        AvLog(2, "Agentview type %d replaced by item", int(old->Type()));
        ManagerDestroyView(old);
    }
    ManagerAddView(new CItemView(agent, itemId));
}

void AvItemSetOwner(AgentId agent, AgentId owner) {
    if (CItemView* view = ItemViewOf(agent))
        view->SetOwner(owner);
}

uint32_t AvItemGetItem(AgentId agent) {
    CItemView* view = ItemViewOf(agent);
    return view ? view->ItemId() : 0;
}

void AvItemReload(AgentId agent) {
    if (CItemView* view = ItemViewOf(agent))
        view->Reload();
}

void AvItemRemove(AgentId agent) {
    if (CItemView* view = ItemViewOf(agent))
        view->Remove();
}

void AvItemPickUp(AgentId item, AgentId picker) {
    CItemView* view = ItemViewOf(item);
    if (!view)
        return;
    if (!AvCharFind(picker)) {
        view->Remove();
        return;
    }
    // Queued before the action starts, so that AvItemPickedUp finds the entry when the picker's
    // reach gets there.
    view->BeginPickUp(picker);
    // The picker's reach completes the pick-up (AvItemPickedUp).
    AvCharAction13(picker, view->ItemId());
}

void AvItemHold(AgentId item) { Append(&L().hold, item, "hold"); }

void AvItemSpawnedFrom(AgentId item, AgentId source) {
    CAgentView* from = ManagerFindAgent(source);
    if (!from)
        return;
    // A character lets the item out as it comes: it is not held.
    if (from->Type() != AV_TYPE_GADGET)
        return;
    // Both entries are needed: the constructor uses up the hold, and the gadget's opening uses up
    // the release.
    AvItemHold(item);
    AvGadgetAddRelease(item, source);
}

void AvItemPickedUp(AgentId picker) {
    std::vector<ItemPair>& pickUp = L().pickUp;
    for (size_t i = 0; i < pickUp.size();) {
        if (pickUp[i].other != picker) {
            ++i;
            continue;
        }
        const AgentId item = pickUp[i].item;
        // The last entry moves into slot i, so i does not advance here.
        RemoveAt(&pickUp, i);
        CItemView* view = ItemViewOf(item);
        if (!view)
            continue;
        if (picker == ManagerGetControlledAgent()) {
            AvSoundPlayAt(AvItemPickUpSound(ItemType(view->ItemId())), view->Position(), false);
            AvBroadcast(UI_MSG_ITEM_PICKED_UP, reinterpret_cast<void*>(uintptr_t(view->ItemId())));
        }
        // With the flag cleared, the destructor leaves the pick-up list alone. Sound and broadcast
        // come earlier because they read the view.
        view->SetFlag(AV_FLAG_PICKED_UP, false);
        ManagerDestroyView(view);
    }
}

void AvGadgetAddRelease(AgentId item, AgentId gadget) { Append(&L().release, {item, gadget}, "release"); }

// Scans as AvItemPickedUp does, keeping i after a removal. An entry whose item has no view is
// dropped without effect.
void AvGadgetReleaseItems(AgentId gadget) {
    std::vector<ItemPair>& release = L().release;
    for (size_t i = 0; i < release.size();) {
        if (release[i].other != gadget) {
            ++i;
            continue;
        }
        const AgentId item = release[i].item;
        RemoveAt(&release, i);
        if (CItemView* view = ItemViewOf(item))
            view->ShowFromSource(true);
    }
}

// The lists are static and outlast the views, so ids left in them could be taken for later agents
// with the same ids.
void AvItemListsShutdown() {
    ItemLists& lists = L();
    lists.hold.clear();
    lists.release.clear();
    lists.pickUp.clear();
}

bool AvItemIsHeld(AgentId item) {
    const std::vector<AgentId>& hold = L().hold;
    return std::find(hold.begin(), hold.end(), item) != hold.end();
}
uint32_t AvItemPickUpCount() { return uint32_t(L().pickUp.size()); }
uint32_t AvGadgetReleaseCount() { return uint32_t(L().release.size()); }
