// The gadget client's context, its gadget table, the services it calls and
// the gadget messages' handlers.
#include "game/gadget/gadgetcli.h"

#include "base/rtl/context/prop.h"
#include "base/rtl/log/log.h"
#include "engine/agentview/objects/avgadgetview.h"
#include "engine/composite/composite.h"
#include "engine/map/mapprops.h"
#include "game/char/charworldcli.h"
#include "game/char/charworldmsg.h"
#include "game/comm/commcli.h"
#include "game/const/color.h"
#include "game/gadget/gadgetcli_internal.h"
#include "game/gadget/gadgetmsg.h"
#include "game/gadget/gadgetmsgs.h"
#include "game/mission/missionteam.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcheck.h"

#include <cstring>
#include <iterator>

namespace {

// Turns the game server's gadget messages into changes of the gadget table, the agents' records
// and the notice buffer, and into calls on views, props and dialogue. GadgetMsgHandler picks a
// handler by message id; the handler reads the raw record as its own type, checks what the server
// sent and acts. Calls to the neighbouring modules go through the table behind GadgetServices, so
// a replaced table sees them. The gadget table and the notice buffer live in the property context,
// so code that uses them must cope with there being none.
constexpr uint32_t GADGET_MSG_CHANNEL = 0;

// The server names an animation by its position here, so entries must keep their places. Positions
// 14 and 15 hold the same animation.
constexpr uint32_t s_propAnimations[GADGET_PROP_ANIMATIONS] = {
    0x00000000, 0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0, 0x3176CDA7, 0x31D9039E,
    0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4, 0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342,
    0xB303D4B2, 0x8B83B5DE, 0x33DCAD77, 0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307,
};
static_assert(std::size(s_propAnimations) == GADGET_PROP_ANIMATIONS);

// The first party of the team decides the gadget's colour and, when it
// has a guild, its tabard. A token whose team has no party (the server's
// word) leaves the gadget as it is.
void ViewTeamParty(AgentId agent, uint32_t teamToken) {
    const uint32_t party = MissionCliGetTeamParty(teamToken, 0);
    if (!party) {
        LogMsg(LOG_SEVERITY_ERROR, "Gadget agent %u: team %u has no party", agent, teamToken);
        return;
    }
    // Null here means a party without a guild; the view then gets the team alone and a null
    // tabard.
    const uint32_t* guild = MissionCliGetPartyGuildInfo(party);
    const CompositeTabard tabard =
        guild ? CompositeTabard{guild[0], guild[1], guild[2], guild[3], guild[4], guild[5], guild[6]} : CompositeTabard{};
    // The tabard is a local, so its address is good only during this call.
    AvGadgetSetTeamParty(agent, MissionCliGetPartyTeam(party), guild ? &tabard : nullptr);
}
// The map has no sight layer yet to switch a prop's solids in.
void NoSight(uint32_t, uint32_t) {}

// Reads seven values from guild with no null test; GadgetCliTeamTexture calls it only when it has
// an emblem.
void ComposeTabard(HGrTexture texture, const uint32_t* guild, uint32_t team) {
    const CompositeTabard tabard = {guild[0], guild[1], guild[2], guild[3], guild[4], guild[5], guild[6]};
    CompositeComposeTabard(texture, 0, &tabard, team);
}

void AdjustTexture(HGrTexture texture, const float values[5]) {
    GrTextureAdjust(texture, values[0], values[1], values[2], values[3], values[4]);
}

// Filled by position, so the order must be that of GadgetCliServices. Some neighbours share a
// signature, such as viewActivate and viewDeactivate, and swapping them would still compile.
const GadgetCliServices s_defaultServices = {
    AvGadgetCreate,
    AvGadgetDestroy,
    AvGadgetActivate,
    AvGadgetDeactivate,
    AvGadgetLaunch,
    AvGadgetSetDisabled,
    AvGadgetSetTeamColor,
    ViewTeamParty,
    MapPropPlaySequence,
    MapPropSetTextureVariant,
    MapPropSetColor,
    MapPropSetCallback,
    MapSetPropPathing,
    NoSight,
    CharCliAgentDialogue,
    ComposeTabard,
    AdjustTexture,
};
// Never null: GadgetCliSetServices puts the default table in place of a null one, so
// GadgetServices can dereference it untested.
const GadgetCliServices* s_services = &s_defaultServices;

// The records own their names as plain arrays and have no destructor, so dropping the table alone
// would leak them.
void FreeNames(GadgetCliContext* context) {
    for (GadgetCliData& data : context->gadgets)
        delete[] data.name;
}

void* ContextCreate() {
    auto* context = new GadgetCliContext;
    // Gadget agents are made by the agent model of the same context.
    if (PropContextGetSlot(PROP_SLOT_AGENT))
        GadgetCliRegisterAgentDefs();
    return context;
}

void ContextDestroy(void* value) {
    auto* context = static_cast<GadgetCliContext*>(value);
    FreeNames(context);
    delete context;
}

// False only for an id the table does not reach. A gap answers true with zeros: after id 5 alone
// is set, id 3 gives file 0, class word 0 and scale 0.
bool ViewData(uint32_t gadgetId, AvGadgetRecord* out) {
    const GadgetCliData* data = GadgetCliGetData(gadgetId);
    if (!data)
        return false;
    *out = {data->fileId, data->classWord, data->scale};
    return true;
}

const AvGadgetCalls s_viewCalls = {ViewData, GadgetCliGetName, nullptr};

// Grows the table to hold the id; null past the bound.
GadgetCliData* Grow(uint32_t gadgetId) {
    GadgetCliContext* context = GadgetContext();
    if (!context || gadgetId >= GADGET_CLI_MAX_GADGETS)
        return nullptr;
    // New records are zero with a null name: setting id 9 in a table of 4 makes records 4 to 9.
    // Growing may move the records, so a pointer into the table should not be kept across it.
    if (context->gadgets.size() <= gadgetId)
        context->gadgets.resize(size_t(gadgetId) + 1, GadgetCliData{0, 0, 0, nullptr});
    return &context->gadgets[gadgetId];
}

// An unchecked cast: it is right only while GadgetMsgHandler pairs each id with the handler of
// that message's type.
template <class TRecord>
const TRecord& As(const void* record) {
    return *static_cast<const TRecord*>(record);
}

int OnData(const void* record, void*) {
    const auto& msg = As<GadgetRecvData>(record);
    // The same bound that Grow applies, tested first so that a bad id is held against the message;
    // the result of the call below is not looked at.
    SERVER_CHECK(msg.id, msg.gadget < GADGET_CLI_MAX_GADGETS);
    GadgetCliSetData(msg.gadget, msg.fileId, msg.classWord, msg.scale, msg.name);
    return 1;
}

int OnHideView(const void* record, void*) {
    const auto& msg = As<GadgetRecvHideView>(record);
    SERVER_CHECK(msg.id, msg.gadget < GADGET_CLI_MAX_GADGETS);
    GadgetCliHideView(msg.gadget);
    return 1;
}

int OnText(const void* record, void*) {
    const auto& msg = As<GadgetRecvText>(record);
    // Points at the message's own text, so a listener that wants it after the broadcast has to
    // copy it.
    CharWorldUi::UiMsgNoticeText ui = {CharWorldUi::UI_NOTICE_FROM_GADGET, msg.agent, msg.text};
    CommCliBroadcast(UI_MSG_GADGET_TEXT, &ui);
    return 1;
}

int OnDialogue(const void* record, void*) {
    const auto& msg = As<GadgetRecvDialogue>(record);
    GadgetServices().agentDialogue(msg.a, msg.text, msg.b, msg.c);
    return 1;
}

int OnNoticePiece(const void* record, void*) {
    const auto& msg = As<GadgetRecvNoticePiece>(record);
    GadgetCliContext* context = GadgetContext();
    if (!context)
        return 1;
    const size_t length = std::char_traits<char16_t>::length(msg.text);
    // Tested before anything is appended. With 4000 characters collected, a piece of 96 just fits
    // and one of 97 is refused, leaving the buffer as it was.
    SERVER_CHECK(msg.id, context->notice.size() + length <= GADGET_CLI_NOTICE_MAX);
    context->notice.append(msg.text, length);
    return 1;
}

int OnNotice(const void* record, void*) {
    const auto& msg = As<GadgetRecvNotice>(record);
    GadgetCliContext* context = GadgetContext();
    std::u16string text;
    // The swap empties the buffer before the broadcast, so the next notice starts afresh, and the
    // local string keeps the text alive while listeners read it.
    if (context)
        text.swap(context->notice);
    // A notice with no pieces before it is still broadcast, with null text.
    CharWorldUi::UiMsgNoticeText ui = {CharWorldUi::UI_NOTICE_FROM_GADGET, msg.agent, text.empty() ? nullptr : text.c_str()};
    CommCliBroadcast(CharWorldUi::UI_MSG_NOTICE_TEXT, &ui);
    return 1;
}

// The record of a gadget agent that has a view; null otherwise.
GadgetAgent* ViewedGadget(AgentId agent) {
    GadgetAgent* record = GadgetAgentFind(agent);
    // Tests the class word the agent copied when it was made, not the one now in the table.
    return record && !(record->classWord & GADGET_CLASS_NO_VIEW) ? record : nullptr;
}

int OnLaunch(const void* record, void*) {
    const auto& msg = As<GadgetRecvLaunch>(record);
    if (GadgetAgent* gadget = ViewedGadget(msg.agent)) {
        GadgetServices().viewLaunch(msg.agent);
        // Clears the active bit alone, so 0x21 becomes 0x20, and makes no deactivate call to the
        // view.
        gadget->flags &= ~GADGET_FLAG_ACTIVE;
    }
    return 1;
}

int OnPropAnimation(const void* record, void*) {
    const auto& msg = As<GadgetRecvPropAnimation>(record);
    uint32_t animation = 0;
    SERVER_CHECK(msg.id, GadgetCliPropAnimation(msg.animation, &animation));
    // Bit 0 of the message becomes 3 and bit 1 becomes 4, so 1 gives 3, 2 gives 4 and 3 gives 7.
    // Other bits are ignored.
    const uint32_t flags = (msg.flags & 1 ? 3u : 0u) + (msg.flags & 2 ? 4u : 0u);
    GadgetServices().propPlaySequence(msg.prop, animation, flags);
    return 1;
}

int OnPropColor(const void* record, void*) {
    const auto& msg = As<GadgetRecvPropColor>(record);
    // Colour 0 is not looked up as a team: the prop gets texture variants 1 and 2 in place of a
    // tint.
    if (!msg.color) {
        GadgetServices().propSetTextureVariant(msg.prop, 1);
        GadgetServices().propSetTextureVariant(msg.prop, 2);
        return 1;
    }
    const ConstColorRecord& color = ConstColorGetTeamColor(msg.color);
    PropsColor prop;
    std::memcpy(prop.values, color.c, sizeof(prop.values));
    GadgetServices().propSetColor(msg.prop, prop);
    return 1;
}

int OnPropTeam(const void* record, void*) {
    const auto& msg = As<GadgetRecvPropTeam>(record);
    // The token is registered as the callback's key and comes back to GadgetCliTeamTexture as its
    // team. Token 0 passes a null callback.
    GadgetServices().propSetCallback(msg.prop, msg.teamToken, msg.teamToken ? GadgetCliTeamTexture : nullptr);
    return 1;
}

int OnPropStates(const void* record, void*) {
    const auto& msg = As<GadgetRecvPropStates>(record);
    // The mask picks the layers and the states word gives each its value. With mask 5 and states
    // 4, layer 0 gets pathing 1 and sight 1, then layer 2 gets pathing 0 and sight 2. Sight takes
    // no layer, so the highest bit in the mask has the last word on it.
    for (uint32_t n = 0; n < 32; ++n) {
        const uint32_t bit = 1u << n;
        if (!(msg.mask & bit))
            continue;
        GadgetServices().propSetPathing(msg.prop, n, msg.states & bit ? 0 : 1);
        GadgetServices().propSetSight(msg.prop, msg.states & bit ? 2 : 1);
    }
    return 1;
}

int OnTeamColor(const void* record, void*) {
    const auto& msg = As<GadgetRecvTeamColor>(record);
    if (ViewedGadget(msg.agent))
        GadgetServices().viewSetTeamColor(msg.agent, msg.color);
    return 1;
}

int OnName(const void* record, void*) {
    const auto& msg = As<GadgetRecvName>(record);
    GadgetAgent* gadget = GadgetAgentFind(msg.agent);
    // An empty name leaves the earlier one. A gadget without a view is named too, as the name is
    // kept in the agent's record.
    if (gadget && msg.name[0])
        gadget->name = msg.name;
    return 1;
}

int OnTeam(const void* record, void*) {
    const auto& msg = As<GadgetRecvTeam>(record);
    // An agent that is not a gadget ends the message before its token is checked. A known gadget's
    // token is checked even when it has no view to colour.
    if (!GadgetAgentFind(msg.agent))
        return 1;
    SERVER_CHECK(msg.id, MissionCliValidateTeam(msg.teamToken));
    if (ViewedGadget(msg.agent))
        GadgetServices().viewSetTeamParty(msg.agent, msg.teamToken);
    return 1;
}

int OnFlags(const void* record, void*) {
    const auto& msg = As<GadgetRecvFlags>(record);
    GadgetAgent* gadget = GadgetAgentFind(msg.agent);
    if (!gadget)
        return 1;
    // Kept because the disabled state is sent on only when it changes, while the active state is
    // sent with every message. Going from 0x1 to 0x21 activates the view again and then disables
    // it; a second 0x21 only activates.
    const uint32_t old = gadget->flags;
    gadget->flags = msg.flags;
    if (!(gadget->classWord & GADGET_CLASS_NO_VIEW)) {
        if (msg.flags & GADGET_FLAG_ACTIVE)
            GadgetServices().viewActivate(msg.agent, msg.flags);
        else
            GadgetServices().viewDeactivate(msg.agent, msg.flags);
    }
    if ((old ^ msg.flags) & GADGET_FLAG_DISABLED)
        GadgetServices().viewSetDisabled(msg.agent, (msg.flags & GADGET_FLAG_DISABLED) != 0);
    return 1;
}

}  // namespace

// An id with no case gives null. A new message needs its case here, with the handler that casts to
// its type.
MsgHandler GadgetMsgHandler(uint32_t id) {
    switch (id) {
    case GADGET_SMSG_DATA: return OnData;
    case GADGET_SMSG_HIDE_VIEW: return OnHideView;
    case GADGET_SMSG_TEXT: return OnText;
    case GADGET_SMSG_DIALOGUE: return OnDialogue;
    case GADGET_SMSG_NOTICE_PIECE: return OnNoticePiece;
    case GADGET_SMSG_NOTICE: return OnNotice;
    case GADGET_SMSG_LAUNCH: return OnLaunch;
    case GADGET_SMSG_PROP_ANIMATION: return OnPropAnimation;
    case GADGET_SMSG_PROP_COLOR: return OnPropColor;
    case GADGET_SMSG_PROP_TEAM: return OnPropTeam;
    case GADGET_SMSG_PROP_STATES: return OnPropStates;
    case GADGET_SMSG_TEAM_COLOR: return OnTeamColor;
    case GADGET_SMSG_NAME: return OnName;
    case GADGET_SMSG_TEAM: return OnTeam;
    case GADGET_SMSG_FLAGS: return OnFlags;
    default: return nullptr;
    }
}

// Null while the current property context has no gadget slot value; the callers test for it.
GadgetCliContext* GadgetContext() { return static_cast<GadgetCliContext*>(PropContextGetSlot(PROP_SLOT_GADGET)); }

const GadgetCliServices& GadgetServices() { return *s_services; }
const GadgetCliServices& GadgetCliDefaultServices() { return s_defaultServices; }
void GadgetCliSetServices(const GadgetCliServices* services) { s_services = services ? services : &s_defaultServices; }

// The slot's create and destroy calls go in as a pair, since what ContextCreate allocates is freed
// by ContextDestroy.
void GadgetCliRegister() {
    PropRegisterSlotCreate(PROP_SLOT_GADGET, ContextCreate);
    PropRegisterSlotDestroy(PROP_SLOT_GADGET, ContextDestroy);
    AvGadgetSetCalls(&s_viewCalls);
}

void GadgetMsgRegister() {
    // Nothing to send: the gadget client asks the game server for nothing.
    MsgChannelRegisterModule(GADGET_MSG_CHANNEL, MsgTable{nullptr, 0}, GadgetMsgRecvTable(), GadgetMsgHandler);
}

// Compares with the table's present length, not its upper bound, so ids not yet reached give null.
const GadgetCliData* GadgetCliGetData(uint32_t gadgetId) {
    const GadgetCliContext* context = GadgetContext();
    return context && gadgetId < context->gadgets.size() ? &context->gadgets[gadgetId] : nullptr;
}

uint32_t GadgetCliGetCount() {
    const GadgetCliContext* context = GadgetContext();
    return context ? uint32_t(context->gadgets.size()) : 0;
}

bool GadgetCliSetData(uint32_t gadgetId, uint32_t fileId, uint32_t classWord, uint32_t scale,
                      const char16_t* name) {
    GadgetCliData* data = Grow(gadgetId);
    if (!data)
        return false;
    data->fileId = fileId;
    data->classWord = classWord;
    // Only the low byte is kept: 0x164 is stored as 0x64, which is 100.
    data->scale = scale & 0xFF;
    if (name && name[0]) {
        const size_t length = std::char_traits<char16_t>::length(name);
        char16_t* copy = new char16_t[length + 1];
        // Copies the terminator too. The old name is freed only after the copy, so a caller may
        // pass the record's own name back in.
        std::memcpy(copy, name, (length + 1) * sizeof(char16_t));
        delete[] data->name;
        data->name = copy;
    }
    return true;
}

bool GadgetCliHideView(uint32_t gadgetId) {
    // Makes the record if it is not there yet, so the server may hide a gadget before describing
    // it.
    GadgetCliData* data = Grow(gadgetId);
    if (!data)
        return false;
    // Replaces the whole word, selectable bits included; model, scale and name stay. Agents
    // already made keep their own copy of the old word.
    data->classWord = GADGET_CLASS_NO_VIEW;
    return true;
}

bool GadgetCliPropAnimation(uint32_t index, uint32_t* animation) {
    // Past the end the output is left untouched, so it may be used only after a true result.
    if (index >= GADGET_PROP_ANIMATIONS)
        return false;
    *animation = s_propAnimations[index];
    return true;
}

void GadgetCliTeamTexture(HGrTexture texture, uint32_t teamToken, uint32_t useTabard) {
    // The map calls this for a token a message gave; the team may have gone
    // since, which leaves the texture as it is.
    // The party record is read directly: the team calls by party id are
    // for game maps only, and a prop's token can come on any map.
    const MissionTeamParty* party = MissionCliFindTeamParty(teamToken);
    if (!party) {
        LogMsg(LOG_SEVERITY_ERROR, "Gadget texture of unknown team %u", teamToken);
        return;
    }
    const uint32_t team = party->team;
    // Needs both the emblem flag and the guild record; with either missing, the party counts as
    // having no tabard.
    const uint32_t* guild =
        (party->flags & TEAM_PARTY_FLAG_EMBLEM) && party->guildInfo ? party->guildInfo->emblem : nullptr;
    if (useTabard && guild) {
        GadgetServices().composeTabard(texture, guild, team);
        return;
    }
    // Reached by textures that take no tabard and by those that do when the party has no emblem,
    // so a known team always colours the prop.
    GadgetServices().adjustTexture(texture, ConstColorGetTeamColor(team).c);
}
