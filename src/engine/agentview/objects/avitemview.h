// Items lying on the ground: the view of an item agent, shown at once or
// held back until its source (an opening gadget, a character) lets it out,
// reserved for an owner (grey and unselectable for everyone else), and
// picked up: it stops where it lies and goes once the picker's animation
// reaches its point. Game thread only.
#pragma once

#include "engine/agent/agent.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avview.h"

#include <cstdint>

// View flags of the gadget and item views.
constexpr uint32_t AV_FLAG_ACTIVE = 0x8000;
constexpr uint32_t AV_FLAG_PICKED_UP = 0x10000;
constexpr uint32_t AV_FLAG_GADGET_DISABLED = 0x20000;

// A MatchFlags mask bit: only items the controlled agent may take.
constexpr uint32_t AV_MATCH_TAKEABLE = 0x1000000;

// The windows hear of a pick-up by the controlled player as
// UI_MSG_ITEM_PICKED_UP (agentview.h).

constexpr uint32_t AV_ITEM_SOUND_TYPES = 46;
constexpr uint32_t AV_ITEM_SOUND_APPEAR_DEFAULT = 91607;
constexpr uint32_t AV_ITEM_SOUND_PICK_UP_DEFAULT = 91614;
constexpr uint32_t AV_ITEM_GLOW_FILE = 23098;
constexpr uint32_t AV_ITEM_DROP_FILE = 84584;
constexpr uint32_t AV_ITEM_DROP_LINK_KEY = 0x8EBF;
constexpr uint32_t AV_ITEM_IDLE_ANIMATION = 0x303E5306;
constexpr uint32_t AV_ITEM_OWNER_TEXT = 2502;
// Items flagged so show no glow, and items flagged so no proximity name.
constexpr uint32_t AV_ITEM_FLAG_NO_GLOW = 0x2000;
constexpr uint32_t AV_ITEM_FLAG_NO_LABEL = 0x8;
// The trigger kind that ends the drop out of a source.
constexpr uint32_t AV_TRIGGER_ITEM_DROPPED = 20;
// The hold, release and pick-up lists grow from server messages: past this
// many entries the oldest goes (logged).
constexpr uint32_t AV_ITEM_LIST_MAX = 1024;

// The appear and pick-up sounds of an item type (the defaults past the
// table and for types it does not list).
uint32_t AvItemAppearSound(uint32_t type);
uint32_t AvItemPickUpSound(uint32_t type);

class CItemView : public CAgentView {
public:
    CItemView(AgentId agent, uint32_t itemId);
    ~CItemView() override;

    void GetSelectArt(bool strong, AvSelectArt* out) override;
    void GetLabel(AvLabelInfo* info, AvLabelExtra* extra) override;
    void Update(float dt) override;
    bool RayIntersect(const CVector3& origin, const CVector3& dir, float* dist) override;
    bool Render(bool culled, float dt, TArray<HGrModel>* meshes) override;
    uint32_t MatchFlags(uint32_t mask, float* priority) override;
    void OnTrigger(void* trigger) override;

    void SetOwner(AgentId owner);
    void Reload();
    // Destroys the view unless it is being picked up.
    void Remove();
    void BeginPickUp(AgentId picker);
    void ShowFromSource(bool withDrop);

    uint32_t ItemId() const { return m_itemId; }
    AgentId Owner() const { return m_owner; }
    HModel DropModel() const { return m_dropModel; }
    HModel GlowModel() const { return m_glowModel; }

private:
    void BuildModel();
    void Appear();
    void UpdateLabelState();
    bool OwnerIsOther() const;

    AgentId m_owner = 0;
    uint32_t m_itemId;
    HModel m_dropModel = nullptr;
    HModel m_glowModel = nullptr;
    // The end of the drop out of the source, while it runs.
    class CTrigger* m_dropTrigger = nullptr;
};

// The agent view interface's item calls. An existing view of another kind
// is replaced (logged).
void AvItemCreate(AgentId agent, uint32_t itemId);
void AvItemSetOwner(AgentId agent, AgentId owner);
uint32_t AvItemGetItem(AgentId agent);
void AvItemReload(AgentId agent);
void AvItemRemove(AgentId agent);
// The picker's character view picks the item up; without one the item goes.
void AvItemPickUp(AgentId item, AgentId picker);
// The item comes out of a source agent's view: out of a gadget it stays
// hidden until the gadget opens; a character lets it out at once.
void AvItemSpawnedFrom(AgentId item, AgentId source);
void AvItemHold(AgentId item);
// The picker's animation reached its point: its pick-ups complete.
void AvItemPickedUp(AgentId picker);
// A gadget that holds an item lets it out when it opens.
void AvGadgetAddRelease(AgentId item, AgentId gadget);
// Lets the held items of a gadget out (its opening reached its point).
void AvGadgetReleaseItems(AgentId gadget);
// The lists end with the views.
void AvItemListsShutdown();
// For tests: what the lists hold.
bool AvItemIsHeld(AgentId item);
uint32_t AvItemPickUpCount();
uint32_t AvGadgetReleaseCount();
