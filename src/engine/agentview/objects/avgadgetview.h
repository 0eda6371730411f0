// Gadgets: world objects that are neither characters nor items (chests,
// catapults, doors). Their view plays the idle, opening and launch
// animations, lets the items inside out when it opens, flies its
// projectiles and is selectable by its class. Game thread only.
#pragma once

#include "engine/agent/agent.h"
#include "engine/agentview/avview.h"
#include "engine/gr/gr.h"

#include <cstdint>

constexpr uint32_t AV_GADGET_IDLE_ANIMATION = 0x36F05E31;
constexpr uint32_t AV_GADGET_ACTIVATE_ANIMATION = 0x35E6AE29;
constexpr uint32_t AV_GADGET_LAUNCH_ANIMATION = 0x6EBF21C4;
constexpr uint32_t AV_GADGET_LAUNCH_POINT = 0x884E;
// Trigger kinds of the gadget views.
constexpr uint32_t AV_TRIGGER_GADGET_ACTIVATED = 0;
constexpr uint32_t AV_TRIGGER_GADGET_IMPACT = 14;
constexpr uint32_t AV_TRIGGER_GADGET_LAUNCH = 15;
// Action codes of the gadget's projectile and its impact.
constexpr uint32_t AV_GADGET_ACTION_LAUNCH = 11;
constexpr uint32_t AV_GADGET_ACTION_IMPACT = 12;
// Class word bits that make a gadget selectable.
constexpr uint32_t AV_GADGET_CLASS_SELECTABLE = 0x6;

// What the gadget views read of the gadget client.
struct AvGadgetRecord {
    uint32_t fileId;        // the model
    uint32_t classWord;
    uint32_t scalePercent;  // 100: the model's own size
};
struct AvGadgetCalls {
    // False for a gadget the client does not hold.
    bool (*data)(uint32_t gadgetId, AvGadgetRecord* out);
    // The gadget agent's coded name; null: none.
    const char16_t* (*name)(AgentId agent);
    // The model file of an effect's projectile (0: none).
    uint32_t (*effectFile)(uint32_t effectId);
};
void AvGadgetSetCalls(const AvGadgetCalls* calls);

class CGadgetView : public CAgentView {
public:
    CGadgetView(AgentId agent, uint32_t gadgetId);
    ~CGadgetView() override;

    void GetSelectArt(bool strong, AvSelectArt* out) override;
    void GetLabel(AvLabelInfo* info, AvLabelExtra* extra) override;
    void FlushActions() override;
    bool Render(bool culled, float dt, TArray<HGrModel>* meshes) override;
    uint32_t MatchFlags(uint32_t mask, float* priority) override;
    void OnTrigger(void* trigger) override;

    void Activate(uint32_t state);
    void Deactivate(uint32_t state);
    void Launch();
    void Fire(const float target[2], uint32_t plane, float flightTime, uint32_t effectId, uint32_t skill);
    void Impact(uint32_t value, uint32_t argument);
    void SetDisabled(bool on);
    // The team colour (0: the model's own colours again) on the emblem
    // page, else the armour page; a model with neither stays as it is.
    void SetTeamColor(uint32_t colorId);
    // The team of a party: its guild's tabard in the team colour on the
    // emblem page when the party has a guild (tabard non-null), else the
    // team colour as SetTeamColor paints it.
    void SetTeamParty(uint32_t colorId, const struct CompositeTabard* tabard);

    uint32_t GadgetId() const { return m_gadgetId; }
    uint32_t ClassWord() const { return m_classWord; }
    uint32_t PendingTriggers() const;

private:
    // The page tints and tabards go to (a handle of its own, or null) and
    // its blit slot.
    HGrTexture TeamTexture(uint32_t* blitId) const;
    class CTrigger* PendingTrigger(uint32_t kind, bool create);
    void LaunchProjectile(const struct ActionChar* action);

    TList<struct ActionChar> m_actions;
    uint32_t m_gadgetId;
    uint32_t m_classWord = 0;
    TList<class CTrigger> m_triggers;
};

// The agent view interface's gadget calls.
void AvGadgetCreate(AgentId agent, uint32_t gadgetId);
void AvGadgetDestroy(AgentId agent);
void AvGadgetActivate(AgentId agent, uint32_t state);
void AvGadgetDeactivate(AgentId agent, uint32_t state);
void AvGadgetLaunch(AgentId agent);
void AvGadgetFire(AgentId agent, const float target[2], uint32_t plane, float flightTime, uint32_t effectId,
                  uint32_t skill);
void AvGadgetImpact(AgentId agent, uint32_t value, uint32_t argument);
void AvGadgetSetDisabled(AgentId agent, bool on);
void AvGadgetSetTeamColor(AgentId agent, uint32_t colorId);
void AvGadgetSetTeamParty(AgentId agent, uint32_t colorId, const struct CompositeTabard* tabard);
uint32_t AvGadgetGetClass(AgentId agent);
