/*
 * Drives one view per gadget agent: the AvGadget functions find the view by agent id and pass the
 * call on, and the view plays model sequences and schedules triggers. A shot passes through two
 * triggers: Fire hangs an action on a launch trigger, OnTrigger hands it to LaunchProjectile, and
 * that links an impact trigger due after the flight, on which Impact hangs its own action. Actions
 * sit on the view's list and on their trigger's list at once. AvGadgetSetCalls has to run before a
 * gadget is created, because the constructor reads the gadget's record just once.
 */
#include "engine/agentview/objects/avgadgetview.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avtrigger.h"
#include "engine/agentview/objects/avitemview.h"
#include "engine/agentview/projectile/avproj.h"
#include "engine/composite/composite.h"
#include "engine/composite/comptexture.h"
#include "game/const/color.h"
#include "engine/map/map.h"

#include <bit>
#include <cmath>

namespace {

// Starts with null entries, so each use checks its function pointer first and falls back to no
// data, no name or no projectile.
AvGadgetCalls s_gadgetCalls{};

// The play flags of the state word's bits: bit 3 clear adds 4, the given
// bit clear adds 3.
uint32_t PlayFlags(uint32_t state, uint32_t bit) {
    // With bit 0x2, state 0x1 has both bits clear and gives 4 + 3 = 7; state 0xA has both set and
    // gives 0.
    uint32_t flags = 0;
    if (!(state & 0x8))
        flags += 4;
    if (!(state & bit))
        flags += 3;
    return flags;
}

// The time of the sequence's execute event; 0 when it has none.
float ExecuteTime(HModel model, uint32_t seq) {
    // A time that is not finite stands for a missing event.
    const float t = SeqEventTime(model, seq, 1);
    return std::isfinite(t) ? t : 0.0f;
}

// The cast holds as long as the manager's gadget lookup yields CGadgetView objects; null passes
// through, and the callers test for it.
CGadgetView* GadgetViewOf(AgentId agent) { return static_cast<CGadgetView*>(ManagerFindGadget(agent)); }

}  // namespace

// Copies the table, so the caller's may be a local; null puts the empty table back.
void AvGadgetSetCalls(const AvGadgetCalls* calls) { s_gadgetCalls = calls ? *calls : AvGadgetCalls{}; }

CGadgetView::CGadgetView(AgentId agent, uint32_t gadgetId)
    : CAgentView(agent, AV_TYPE_GADGET),
      m_actions(&ActionChar::queueLink),
      m_gadgetId(gadgetId),
      m_triggers(&CTrigger::m_ownerLink) {
    // Returning early leaves m_model null and m_classWord 0, so such a gadget cannot be selected,
    // yet the methods below still have to work on it.
    AvGadgetRecord record{};
    if (!s_gadgetCalls.data || !s_gadgetCalls.data(gadgetId, &record)) {
        // A gadget the client does not hold stands without a model.
        AvLog(2, "Gadget %u has no data", gadgetId);
        return;
    }
    m_classWord = record.classWord;
    char16_t name[16];
    FormatArchiveFileId(record.fileId, name);
    const GrVector3 at{m_pos.x, m_pos.y, m_pos.z};
    // Our own handle is closed once SetModel has run, while m_model stays in use below: the view
    // relies on a reference of its own.
    HModel model = ModelCreate(name, &at, 2, nullptr);
    SetModel(model);
    if (model)
        HandleClose(model);
    if (!m_model)
        return;
    ModelSetLayer(m_model, 3);
    // A percentage of 150 becomes a factor of 1.5.
    if (record.scalePercent != 100)
        SetScale(float(record.scalePercent) / 100.0f, true);
    // 7 is what PlayFlags gives when both of its bits are clear.
    ModelSeqPlay(m_model, AV_GADGET_IDLE_ANIMATION, 7);
}

CGadgetView::~CGadgetView() {
    // Both loops take the head until the list is empty, so they end only because cancelling and
    // freeing unlink the entry.
    while (CTrigger* trigger = m_triggers.Head())
        TriggerCancel(trigger);
    while (ActionChar* action = m_actions.Head())
        ActionCharFree(action);
}

// Finds the trigger that new actions may join. One that has fired is passed over even if still
// linked, since an action added to it would wait for nothing. A trigger created here has time 0,
// so it adds no delay.
CTrigger* CGadgetView::PendingTrigger(uint32_t kind, bool create) {
    for (CTrigger* trigger = m_triggers.Head(); trigger; trigger = m_triggers.Next(trigger))
        if (trigger->GetType() == kind && !trigger->m_fired)
            return trigger;
    if (!create)
        return nullptr;
    CTrigger* trigger = TriggerCreate(kind, 0, 0, nullptr, m_agentId);
    m_triggers.Link(trigger, LIST_LINK_BEFORE);
    return trigger;
}

// Counts what is linked in m_triggers, fired or not. The activation trigger is not linked there
// and so is not counted.
uint32_t CGadgetView::PendingTriggers() const {
    uint32_t count = 0;
    for (const CTrigger* trigger = m_triggers.Head(); trigger; trigger = m_triggers.Next(trigger))
        ++count;
    return count;
}

// Without a model the time stays 0 and the trigger is still created, so the items inside come out
// anyway. The active flag is set at once, ahead of the trigger.
void CGadgetView::Activate(uint32_t state) {
    float t = 0;
    if (m_model) {
        ModelSeqPlay(m_model, AV_GADGET_ACTIVATE_ANIMATION, PlayFlags(state, 0x2));
        t = ExecuteTime(m_model, SeqPickVariant(m_model, AV_GADGET_ACTIVATE_ANIMATION, 0));
    }
    // The animation id travels as the trigger's value; OnTrigger compares it before releasing the
    // items.
    TriggerCreate(AV_TRIGGER_GADGET_ACTIVATED, t, AV_GADGET_ACTIVATE_ANIMATION, nullptr, m_agentId);
    m_flags |= AV_FLAG_ACTIVE;
}

// Clears the flag before the model check, so a gadget without a model is deactivated too.
void CGadgetView::Deactivate(uint32_t state) {
    m_flags &= ~AV_FLAG_ACTIVE;
    if (!m_model)
        return;
    const uint32_t flags = PlayFlags(state, 0x4);
    if (SeqPickVariant(m_model, AV_GADGET_IDLE_ANIMATION, 0) != SEQ_NONE) {
        ModelSeqPlay(m_model, AV_GADGET_IDLE_ANIMATION, flags);
        return;
    }
    // Without an idle sequence, the pick for id 0 is played by its index; if that finds nothing
    // either, the model is left as it is.
    const uint32_t seq = SeqPickVariant(m_model, 0, 0);
    if (seq != SEQ_NONE)
        ModelSeqPlayIndex(m_model, seq, flags);
}

// Makes a new launch trigger on each call, with or without a model, and shots fired afterwards
// join a pending one through PendingTrigger. A missing sequence falls back to index 0 and a
// missing execute event to time 0, so the shots are still released.
void CGadgetView::Launch() {
    float t = 0;
    if (m_model) {
        uint32_t seq = SeqPickVariant(m_model, AV_GADGET_LAUNCH_ANIMATION, 0);
        if (seq == SEQ_NONE) {
            AvLog(2, "Gadget lacks launch animation");
            seq = 0;
        }
        ModelSeqPlayIndex(m_model, seq, 4);
        t = SeqEventTime(m_model, seq, 1);
        if (!std::isfinite(t)) {
            AvLog(2, "Gadget launch animation lacks execute trigger");
            t = 0;
        }
    }
    m_triggers.Link(TriggerCreate(AV_TRIGGER_GADGET_LAUNCH, t, 0, nullptr, m_agentId), LIST_LINK_BEFORE);
}

// Queues the shot on the pending launch, or on a new trigger without delay when no launch is
// pending. The negated comparison also refuses NaN, and a flight time of 0 is accepted.
void CGadgetView::Fire(const float target[2], uint32_t plane, float flightTime, uint32_t effectId, uint32_t skill) {
    // A flight the arc cannot take is refused before anything waits on it.
    if (!std::isfinite(target[0]) || !std::isfinite(target[1]) || !(flightTime >= 0) || !std::isfinite(flightTime)) {
        AvLog(2, "Gadget %u: a projectile that cannot fly", m_agentId);
        return;
    }
    CTrigger* trigger = PendingTrigger(AV_TRIGGER_GADGET_LAUNCH, true);
    ActionChar* action = ActionCharAlloc();
    action->code = AV_GADGET_ACTION_LAUNCH;
    action->agent = m_agentId;
    action->created = TriggersClock();
    // LaunchProjectile reads words 1 to 5 back by position, so both places must change together.
    // Floats are stored as their bits: 2.0f becomes 0x40000000.
    action->words[0] = skill;
    action->words[1] = std::bit_cast<uint32_t>(flightTime);
    action->words[2] = effectId;
    action->words[3] = std::bit_cast<uint32_t>(target[0]);
    action->words[4] = std::bit_cast<uint32_t>(target[1]);
    action->words[5] = plane;
    m_actions.Link(action, LIST_LINK_BEFORE);
    trigger->m_actions.Link(action, LIST_LINK_BEFORE);
}

// Joins the impact trigger of a projectile in flight; when there is none, a new trigger completes
// the value without delay.
void CGadgetView::Impact(uint32_t value, uint32_t argument) {
    CTrigger* trigger = PendingTrigger(AV_TRIGGER_GADGET_IMPACT, true);
    ActionChar* action = ActionCharAlloc();
    action->code = AV_GADGET_ACTION_IMPACT;
    action->agent = m_agentId;
    action->created = TriggersClock();
    // The same value goes to AvCharAction12 below and comes back in CompleteDefaultViewAction when
    // the trigger fires.
    action->words[0] = value;
    m_actions.Link(action, LIST_LINK_BEFORE);
    trigger->m_actions.Link(action, LIST_LINK_BEFORE);
    // The struck characters' reactions wait on the default view until the
    // projectile arrives.
    AvCharAction12(m_agentId, value, argument);
}

// Turns a queued shot into a projectile from the launch point to the map's altitude at the target.
void CGadgetView::LaunchProjectile(const ActionChar* action) {
    const float flight = std::bit_cast<float>(action->words[1]);
    const uint32_t file = s_gadgetCalls.effectFile ? s_gadgetCalls.effectFile(action->words[2]) : 0;
    if (file) {
        CVector3 start{};
        GetAnchorPoint(AV_GADGET_LAUNCH_POINT, &start);
        const float x = std::bit_cast<float>(action->words[3]), y = std::bit_cast<float>(action->words[4]);
        const float end[3] = {x, y, MapGetAltitude({x, y, action->words[5], PATH_NO_TRAPEZOID}, 5.0f)};
        const float from[3] = {start.x, start.y, start.z};
        char16_t path[16];
        FormatArchiveFileId(file, path);
        ProjLaunch(path, from, end, flight, 0);
    }
    // Created even when the effect has no projectile file, so that impacts still arrive after the
    // flight time.
    m_triggers.Link(TriggerCreate(AV_TRIGGER_GADGET_IMPACT, flight, 0, nullptr, m_agentId), LIST_LINK_BEFORE);
}

void CGadgetView::OnTrigger(void* trigger) {
    auto* t = static_cast<CTrigger*>(trigger);
    switch (t->GetType()) {
    case AV_TRIGGER_GADGET_ACTIVATED:
        if (t->m_value == AV_GADGET_ACTIVATE_ANIMATION)
            AvGadgetReleaseItems(m_agentId);
        break;
    case AV_TRIGGER_GADGET_IMPACT:
        // Freeing takes the action off the trigger's list, which moves the loop on; its words must
        // be read before that.
        while (ActionChar* action = t->m_actions.Head()) {
            CompleteDefaultViewAction(action->words[0]);
            ActionCharFree(action);
        }
        break;
    case AV_TRIGGER_GADGET_LAUNCH:
        while (ActionChar* action = t->m_actions.Head()) {
            if (action->code == AV_GADGET_ACTION_LAUNCH)
                LaunchProjectile(action);
            ActionCharFree(action);
        }
        break;
    default: break;
    }
}

void CGadgetView::FlushActions() {
    // The launch and the impact both fire on a flush: what waits on them
    // happens now rather than never.
    while (CTrigger* trigger = m_triggers.Head()) {
        // Firing a launch can link a new impact trigger, which this same loop then fires too. An
        // impact links none, so the loop runs out.
        if (trigger->GetType() == AV_TRIGGER_GADGET_IMPACT || trigger->GetType() == AV_TRIGGER_GADGET_LAUNCH)
            TriggerFire(trigger);
        else
            TriggerCancel(trigger);
    }
    // Frees the actions that firing did not use up.
    while (ActionChar* action = m_actions.Head())
        ActionCharFree(action);
}

// The same green either way: alpha 0xFF when strong, 0x60 otherwise.
void CGadgetView::GetSelectArt(bool strong, AvSelectArt* out) { *out = {strong ? 0xFF00FF00u : 0x6000FF00u, 1}; }

// Either output may be null. The name is null when no name function is set.
void CGadgetView::GetLabel(AvLabelInfo* info, AvLabelExtra* extra) {
    if (info)
        *info = {s_gadgetCalls.name ? s_gadgetCalls.name(m_agentId) : nullptr, 0, 0xFFFFFF00, 0xC0FFFF00, 0};
    if (extra)
        *extra = {};
}

bool CGadgetView::Render(bool culled, float dt, TArray<HGrModel>* meshes) {
    if (culled)
        return false;
    // The fade has to be updated before m_alpha is tested; a culled gadget has returned by then
    // and does not update it here.
    UpdateFade();
    if (!m_alpha || !m_model)
        return false;
    const uint32_t before = meshes->Count();
    ModelAnimate(m_model, dt, meshes, 0);
    // Gives the list its own handle for each mesh just appended and leaves earlier entries alone:
    // with 5 before and 8 after, indices 5 to 7 are duplicated.
    for (uint32_t i = before; i < meshes->Count(); ++i)
        (*meshes)[i] = HandleDuplicate((*meshes)[i]);
    m_flags |= AV_FLAG_ANIMATED;
    return true;
}

// Either class bit is enough: 0x2 & 0x6 is nonzero, so class 0x2 matches. The priority is zeroed
// even when nothing matches.
uint32_t CGadgetView::MatchFlags(uint32_t mask, float* priority) {
    if (priority)
        *priority = 0;
    if (!(mask & AV_TYPE_GADGET) || !(m_classWord & AV_GADGET_CLASS_SELECTABLE) ||
        (m_flags & AV_FLAG_GADGET_DISABLED))
        return 0;
    return AV_TYPE_GADGET;
}

// Disabling also drops the current selection and auto mark; enabling again does not bring them
// back.
void CGadgetView::SetDisabled(bool on) {
    if (on) {
        m_flags |= AV_FLAG_GADGET_DISABLED;
        SetSelected(false);
        SetAutoMark(false);
    } else {
        m_flags &= ~AV_FLAG_GADGET_DISABLED;
    }
}

// Prefers the emblem page over the armour page. The caller must close a non-null result, and may
// use blitId only with one, as it is not written without a model.
HGrTexture CGadgetView::TeamTexture(uint32_t* blitId) const {
    if (!m_model)
        return nullptr;
    HGrTexture texture = nullptr;
    ModelGetTexture(m_model, COMPOSITE_BLIT_EMBLEM, &texture, nullptr);
    *blitId = COMPOSITE_BLIT_EMBLEM;
    if (!texture) {
        ModelGetTexture(m_model, COMPOSITE_BLIT_ARMOR, &texture, nullptr);
        *blitId = COMPOSITE_BLIT_ARMOR;
    }
    return texture;
}

void CGadgetView::SetTeamColor(uint32_t colorId) {
    uint32_t blitId = 0;
    HGrTexture texture = TeamTexture(&blitId);
    if (!texture)
        return;
    // From the page's own picture each time, so that colours never add up.
    ModelUpdateBlitTexture(m_model, blitId);
    // Colour 0 skips the adjustment and so leaves the restored picture.
    if (colorId) {
        const float* v = ConstColorGetTeamColor(colorId).c;
        GrTextureAdjust(texture, v[0], v[1], v[2], v[3], v[4]);
    }
    HandleClose(texture);
}

void CGadgetView::SetTeamParty(uint32_t colorId, const CompositeTabard* tabard) {
    uint32_t blitId = 0;
    HGrTexture texture = TeamTexture(&blitId);
    if (!texture)
        return;
    // This handle is closed first because SetTeamColor looks the page up again and closes its own.
    if (blitId != COMPOSITE_BLIT_EMBLEM || !tabard) {
        HandleClose(texture);
        SetTeamColor(colorId);
        return;
    }
    // Restores the page's picture first, so that the tabard does not go on top of an earlier tint.
    ModelUpdateBlitTexture(m_model, blitId);
    CompositeComposeTabard(texture, 0, tabard, colorId);
    HandleClose(texture);
}

void AvGadgetCreate(AgentId agent, uint32_t gadgetId) {
    // The server's second creation of one agent replaces nothing.
    if (ManagerFindAgent(agent)) {
        AvLog(2, "Gadget view for agent %u exists", agent);
        return;
    }
    // The new view is handed to the manager, and AvGadgetDestroy later ends it through the manager
    // as well.
    ManagerAddView(new CGadgetView(agent, gadgetId));
}

// Like the calls below, does nothing for an agent without a gadget view.
void AvGadgetDestroy(AgentId agent) {
    if (CGadgetView* view = GadgetViewOf(agent))
        ManagerDestroyView(view);
}

void AvGadgetActivate(AgentId agent, uint32_t state) {
    if (CGadgetView* view = GadgetViewOf(agent))
        view->Activate(state);
}

void AvGadgetDeactivate(AgentId agent, uint32_t state) {
    if (CGadgetView* view = GadgetViewOf(agent))
        view->Deactivate(state);
}

void AvGadgetLaunch(AgentId agent) {
    if (CGadgetView* view = GadgetViewOf(agent))
        view->Launch();
}

void AvGadgetFire(AgentId agent, const float target[2], uint32_t plane, float flightTime, uint32_t effectId,
                  uint32_t skill) {
    if (CGadgetView* view = GadgetViewOf(agent))
        view->Fire(target, plane, flightTime, effectId, skill);
}

void AvGadgetImpact(AgentId agent, uint32_t value, uint32_t argument) {
    if (CGadgetView* view = GadgetViewOf(agent))
        view->Impact(value, argument);
}

void AvGadgetSetDisabled(AgentId agent, bool on) {
    if (CGadgetView* view = GadgetViewOf(agent))
        view->SetDisabled(on);
}

void AvGadgetSetTeamColor(AgentId agent, uint32_t colorId) {
    if (CGadgetView* view = GadgetViewOf(agent))
        view->SetTeamColor(colorId);
}

void AvGadgetSetTeamParty(AgentId agent, uint32_t colorId, const CompositeTabard* tabard) {
    if (CGadgetView* view = GadgetViewOf(agent))
        view->SetTeamParty(colorId, tabard);
}

// 0 means either no gadget view or a gadget whose class word is 0, such as one without data.
uint32_t AvGadgetGetClass(AgentId agent) {
    CGadgetView* view = GadgetViewOf(agent);
    return view ? view->ClassWord() : 0;
}
