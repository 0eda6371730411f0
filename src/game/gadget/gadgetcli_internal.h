// Shared by the gadget client's files: the context in slot 14 and the
// record every gadget agent gets.
#pragma once

#include "game/gadget/gadgetcli.h"

#include <string>
#include <vector>

struct GadgetCliContext {
    std::vector<GadgetCliData> gadgets;   // by gadget id
    // Pieces of a notice (message 270) until the notice (271) takes them.
    std::u16string notice;
};

struct GadgetAgent {
    AgentId agent;
    uint32_t classWord;   // the gadget's when the agent was made
    uint32_t gadgetId;
    uint32_t flags;
    std::u16string name;   // empty: the gadget's name
};

GadgetCliContext* GadgetContext();
// The record of a gadget agent; null for any other agent.
GadgetAgent* GadgetAgentFind(AgentId agent);
const GadgetCliServices& GadgetServices();
