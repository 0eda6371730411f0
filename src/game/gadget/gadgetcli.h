// The gadget client: the data of the world's gadgets (interactive world
// objects such as chests, doors and catapults, agents of definition
// ZV_AGENTDEF_GADGET), a record for every gadget agent, and the game
// server's gadget messages (266-280), which drive the gadget views, say the
// gadgets' words and animate, tint and open or close the map's props. It
// sends nothing. Its state lives in the property context (slot 14).
//
// Game context only.
#pragma once

#include "engine/agent/agent.h"
#include "engine/gr/gr.h"
#include "engine/map/props/props.h"
#include "game/gadget/gadgetuimsg.h"

#include <cstdint>

// Its UI message is in gadgetuimsg.h.

// Class word bits.
constexpr uint32_t GADGET_CLASS_NO_VIEW = 0x1;
// Flags word bits of a gadget agent (message 280).
constexpr uint32_t GADGET_FLAG_ACTIVE = 0x1;
constexpr uint32_t GADGET_FLAG_DISABLED = 0x20;

// Gadget ids name records of a table the server fills; ids past this are
// refused, so that one message cannot make the table any size.
constexpr uint32_t GADGET_CLI_MAX_GADGETS = 0x10000;
// The notice buffer collects at most this many characters between two
// notices; pieces past it are dropped.
constexpr uint32_t GADGET_CLI_NOTICE_MAX = 4096;
// The prop animations a server may name by index (0: none).
constexpr uint32_t GADGET_PROP_ANIMATIONS = 26;

struct GadgetCliData {
    uint32_t fileId;      // the model
    uint32_t classWord;   // GADGET_CLASS_NO_VIEW; bits 1 and 2 make it selectable
    uint32_t scale;       // percent
    char16_t* name;       // owned by the record, or null
};

// Makes the calls below reach the gadget client: the property-context slot,
// the agent definitions 2 and 3 (made with each context), and the gadget
// views' questions. Start-up thread, before the first property context.
void GadgetCliRegister();
// Registers definitions 2 and 3 with the agent model of the current
// context; making the gadget context does it.
void GadgetCliRegisterAgentDefs();
// The game channel's gadget messages (266-280).
void GadgetMsgRegister();

// The record of a gadget the table holds; null for one it does not.
const GadgetCliData* GadgetCliGetData(uint32_t gadgetId);
// The coded name of a gadget agent: its own, else its gadget's; null for an
// agent that is not a gadget or has no name.
const char16_t* GadgetCliGetName(AgentId agent);
// Grows the table to the id (new records zero) and writes the record; the
// name is replaced only by a non-empty one. False for an id past the table's
// bound.
bool GadgetCliSetData(uint32_t gadgetId, uint32_t fileId, uint32_t classWord, uint32_t scale,
                      const char16_t* name);
// Grows the table to the id and gives the gadget no view (class word 1).
bool GadgetCliHideView(uint32_t gadgetId);
// The gadget table's length (the highest id set, plus one).
uint32_t GadgetCliGetCount();
// A gadget agent's flags word (message 280); 0 for another agent.
uint32_t GadgetCliGetFlags(AgentId agent);
// The map's callback that colours a prop's texture by its team token: the
// team's guild tabard where the texture takes one, else the team colour.
void GadgetCliTeamTexture(HGrTexture texture, uint32_t teamToken, uint32_t useTabard);
// The animation of the prop animation table at an index; false past it.
bool GadgetCliPropAnimation(uint32_t index, uint32_t* animation);

// What the gadget client asks of the modules around it: the gadget views,
// the map's props and the character client's dialogue. One table, so that
// tests can watch the calls; the product runs the real services.
struct GadgetCliServices {
    void (*viewCreate)(AgentId agent, uint32_t gadgetId);
    void (*viewDestroy)(AgentId agent);
    void (*viewActivate)(AgentId agent, uint32_t flags);
    void (*viewDeactivate)(AgentId agent, uint32_t flags);
    void (*viewLaunch)(AgentId agent);
    void (*viewSetDisabled)(AgentId agent, bool on);
    void (*viewSetTeamColor)(AgentId agent, uint32_t color);
    void (*viewSetTeamParty)(AgentId agent, uint32_t teamToken);
    void (*propPlaySequence)(uint32_t prop, uint32_t animation, uint32_t flags);
    void (*propSetTextureVariant)(uint32_t prop, uint32_t variant);
    void (*propSetColor)(uint32_t prop, const PropsColor& color);
    void (*propSetCallback)(uint32_t prop, uint32_t key, PropsCallback callback);
    void (*propSetPathing)(uint32_t prop, uint32_t layer, uint32_t enable);
    void (*propSetSight)(uint32_t prop, uint32_t state);
    void (*agentDialogue)(uint32_t a, const char16_t* text, uint32_t b, uint32_t c);
    void (*composeTabard)(HGrTexture texture, const uint32_t* guild, uint32_t team);
    void (*adjustTexture)(HGrTexture texture, const float values[5]);
};
const GadgetCliServices& GadgetCliDefaultServices();
// Null restores the real services. The table must outlive its use.
void GadgetCliSetServices(const GadgetCliServices* services);
